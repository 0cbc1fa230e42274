// The mail sender without a server: which addresses and server values it takes, and the subject
// and names of a composed message as an independent parser reads them.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "platform/standard_messages.h"
#include "services/mail_test_support.h"
#include "services/smtp_mailer.h"
#include "services/smtp_transport.h"

namespace webletter {
namespace {

using testing::ParsedMail;
using testing::ParseMail;
using namespace std::string_literals;

constexpr int kInvalid = error::kMailAddressInvalid;

// Every line ends in CR LF, none is longer than 998 characters, and every byte is 7-bit.
void ExpectSafeForSmtp(const std::string& raw) {
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    ASSERT_LT(static_cast<unsigned char>(raw[i]), 0x80u) << "at " << i;
    ASSERT_TRUE(raw[i] != '\r' || (i + 1 < raw.size() && raw[i + 1] == '\n')) << "CR at " << i;
    if (raw[i] != '\n') continue;
    ASSERT_TRUE(i > 0 && raw[i - 1] == '\r') << "bare LF at " << i;
    ASSERT_LE(i - 1 - line_start, 998u) << "line at " << line_start;
    line_start = i + 1;
  }
}

// The message as composed, read by Python's email package once it is found safe for SMTP.
ParsedMail Compose(const SmtpMailer& mailer) {
  const Result<std::string> message = mailer.ComposeMessage();
  EXPECT_TRUE(message.ok());
  const std::string raw = message.ok() ? *message : "";
  ExpectSafeForSmtp(raw);
  return ParseMail(raw);
}

struct AddressCase {
  std::string address;
  int expected;           // 0: taken
  std::string wire = {};  // the form envelope and headers carry, when taken and not as given
};

class MailAddressTest : public ::testing::TestWithParam<AddressCase> {};

// One addr-spec is taken, in ASCII; lists, groups, quoted or non-ASCII local parts, invalid
// domains and anything that could add an SMTP command or a header are refused.
TEST_P(MailAddressTest, SenderAndRecipientTakeExactlyOneAddress) {
  const AddressCase& c = GetParam();
  SmtpMailer mailer;
  EXPECT_EQ(mailer.MailFrom(c.address).number(), c.expected);
  EXPECT_EQ(mailer.AddRecipient(c.address, "Name").number(), c.expected);
  if (c.expected != 0) return;
  const std::vector<std::string> expected{c.wire.empty() ? c.address : c.wire};
  const ParsedMail mail = Compose(mailer);
  EXPECT_EQ(mail.All("from-address"), expected);
  EXPECT_EQ(mail.All("to-address"), expected);
  EXPECT_EQ(mail.One("defects"), "0");
}

const std::string kLocal64(64, 'l');
const std::string kLabel63(63, 'd');
// With kLocal64 and "@", 254 characters: the longest address taken.
const std::string kDomain189 = kLabel63 + "." + kLabel63 + "." + std::string(61, 'd');

INSTANTIATE_TEST_SUITE_P(Addresses, MailAddressTest,
                         ::testing::ValuesIn(std::vector<AddressCase>{
                             {"first.last+tag@sub.example.org", 0},
                             {"o'brien!#$%&*/=?^_`{|}~-@example.org", 0},
                             {"news@[IPv6:2001:db8::1]", 0},
                             {"news@Bücher.example", 0, "news@xn--bcher-kva.example"},
                             {" editor@example.org  ", 0, "editor@example.org"},
                             {kLocal64 + "@" + kDomain189, 0},
                             // SMTP command or header injection.
                             {"reader@example.org\r\nRCPT TO:<victim@example.com>", kInvalid},
                             {"reader@example.org\nRSET", kInvalid},
                             {"reader@example.org\0victim@example.com"s, kInvalid},
                             {"reader@example.org> SIZE=1", kInvalid},
                             // More than one address, a group, no address, a non-ASCII local part
                             // (SMTPUTF8 is left out), a domain that is no host name.
                             {"reader@example.org, boss@example.com", kInvalid},
                             {"Undisclosed: x@example.com, y@example.com;", kInvalid},
                             {"reader", kInvalid},
                             {"jürgen@example.org", kInvalid},
                             {"news@xn--examp", kInvalid},
                             // Too long: local part over 64, a label over 63, the whole over 254.
                             {kLocal64 + "l@example.org", kInvalid},
                             {"news@" + kLabel63 + "d.example", kInvalid},
                             {kLocal64 + "@" + kDomain189 + "d", kInvalid}}));

TEST(MailAddressTest, EmptyAddressesSayWhatIsMissing) {
  SmtpMailer mailer;
  EXPECT_EQ(mailer.MailFrom("  ").number(), error::kMailNoSender);
  EXPECT_EQ(mailer.AddRecipient("").number(), error::kMailNoRecipient);
}

// A server value taken apart as "tls|plain host port [user password]".
std::string Describe(const SmtpEndpoint& server) {
  std::string text =
      (server.implicit_tls ? "tls " : "plain ") + server.host + " " + std::to_string(server.port);
  return server.user.empty() ? text : text + " " + server.user + " " + server.password;
}

class SmtpServerValueTest : public ::testing::TestWithParam<std::pair<std::string, std::string>> {};

// Every value is taken apart as shown, or refused ("" below) with its number.
TEST_P(SmtpServerValueTest, TakesTheServerApartOrRefusesIt) {
  const auto& [value, expected] = GetParam();
  const int number = expected.empty() ? error::kMailServerInvalid : 0;
  EXPECT_EQ(SmtpMailer().SmtpHost(value).number(), number);
  const Result<SmtpEndpoint> endpoint = ParseSmtpServer(value);
  EXPECT_EQ(endpoint.status().number(), number);
  EXPECT_EQ(endpoint.ok() ? Describe(*endpoint) : "", expected);
}

INSTANTIATE_TEST_SUITE_P(Forms, SmtpServerValueTest,
                         ::testing::ValuesIn(std::vector<std::pair<std::string, std::string>>{
                             {"mail.example.org", "plain mail.example.org 25"},
                             {"mail.example.org:2525", "plain mail.example.org 2525"},
                             {"[::1]:1025", "plain [::1] 1025"},
                             {"smtp://mail.example.org:587/", "plain mail.example.org 587"},
                             {"smtps://mail.example.org", "tls mail.example.org 465"},
                             {"smtp://user%40example.org:p%3Ass@mail.example.org:587",
                              "plain mail.example.org 587 user@example.org p:ss"},
                             {"", ""},
                             {"http://mail.example.org", ""},
                             {"mail.example.org:0", ""},
                             {"mail.example.org:70000", ""},
                             {"smtp://mail.example.org/x", ""},
                             {"mail example.org", ""},
                             {"mail.example.org\r\nQUIT", ""}}));

struct HeaderTextCase {
  std::string subject;
  std::string from_name;
  std::string to_name;
  // As they come back: invalid UTF-8 becomes U+FFFD, control characters become blanks.
  std::string expected_subject = subject;
  std::string expected_from_name = from_name;
  std::string expected_to_name = to_name;
};

class MailHeaderTextTest : public ::testing::TestWithParam<HeaderTextCase> {};

// Whatever the subject and the names hold, they come back as they were, in lines of at most 998
// characters, and add no header.
TEST_P(MailHeaderTextTest, SubjectAndNamesAreEncodedNeverRaw) {
  const HeaderTextCase& c = GetParam();
  SmtpMailer mailer;
  mailer.MailFrom("news@example.org");
  mailer.MailFromName(c.from_name);
  mailer.AddRecipient("reader@example.net", c.to_name);
  mailer.MailSubject(c.subject);
  mailer.MailBody("text");
  const ParsedMail mail = Compose(mailer);
  EXPECT_EQ(mail.One("defects"), "0");
  EXPECT_EQ(mail.Header("Subject"), c.expected_subject);
  EXPECT_EQ(mail.One("from-name"), c.expected_from_name);
  EXPECT_EQ(mail.One("to-name"), c.expected_to_name);
  EXPECT_EQ(mail.All("header").size(), 9u);
  EXPECT_EQ(mail.One("content-type"), "text/plain");
}

std::string Repeat(std::string_view text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// Text that looks like encoded words, or holds words too long for one line, is encoded so that
// readers show exactly what was given. (Python reads a name that needs several encoded words with
// blanks between them, unlike RFC 2047 readers: the names here fit in one encoded word or are
// plain ASCII.)
INSTANTIATE_TEST_SUITE_P(
    Texts, MailHeaderTextTest,
    ::testing::ValuesIn(std::vector<HeaderTextCase>{
        {"Nieuwsbrief – café ☕ 新闻 " + std::string(120, 'x') + " ünïcödé at the end",
         "Rédaction Zoë", "山田 太郎"},
        {"Hi\r\nBcc: victim@example.com", "Eve\r\nBcc: victim@example.com",
         "Mallory\nBcc:\x01victim@example.com", "Hi  Bcc: victim@example.com",
         "Eve  Bcc: victim@example.com", "Mallory Bcc: victim@example.com"},
        {"Re: [list] 100% ; , : \"quoted\" (comment)", "Doe, Jane", "\"quoted\" <name>"},
        {"=?t?q?\x03\xff\xff\xff\n" + std::string(10, '\xff'), "=?utf-8?b?QmNjOiB4?=",
         "Daily =?utf-8?q? café", "=?t?q? \uFFFD\uFFFD\uFFFD " + Repeat("\uFFFD", 10)},
        {"Price =?utf-8?q?caf=C3=A9?= today", "Zoë =?", "?= =? ?="},
        {"=?utf-8?q?" + Repeat("ab ", 400) + "end?= " + std::string(1200, 'y'),
         Repeat("Doe, Jane ", 120) + "Doe", Repeat("word ", 300) + "end"}}));

}  // namespace
}  // namespace webletter
