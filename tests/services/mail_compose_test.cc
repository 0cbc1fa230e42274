// The mail sender without a server: which addresses and server values it takes, how callers see
// its failures, and the composed message as an independent parser reads it.
#include <string>
#include <string_view>
#include <vector>

#include "gtest/gtest.h"
#include "platform/error_continuation.h"
#include "platform/standard_messages.h"
#include "services/mail_test_support.h"
#include "services/smtp_mailer.h"
#include "services/smtp_transport.h"

namespace webletter {
namespace {

using testing::ParsedMail;
using testing::ParseMail;

using namespace std::string_literals;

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
  const Result<std::string> wire = WireMailAddress(c.address);
  EXPECT_EQ(wire.status().number(), c.expected);
  if (!wire.ok()) return;
  const std::string expected = c.wire.empty() ? c.address : c.wire;
  EXPECT_EQ(*wire, expected);
  const ParsedMail mail = ParseMail(*mailer.ComposeMessage());
  EXPECT_EQ(mail.All("from-address"), std::vector<std::string>{expected});
  EXPECT_EQ(mail.All("to-address"), std::vector<std::string>{expected});
}

const std::string kLocal64(64, 'l');
const std::string kLabel63(63, 'd');
// With kLocal64 and "@", 254 characters: the longest address taken.
const std::string kDomain189 = kLabel63 + "." + kLabel63 + "." + std::string(61, 'd');

INSTANTIATE_TEST_SUITE_P(
    Addresses, MailAddressTest,
    ::testing::Values(
        AddressCase{"reader@example.org", 0}, AddressCase{"first.last+tag@sub.example.org", 0},
        AddressCase{"o'brien!#$%&*/=?^_`{|}~-@example.org", 0}, AddressCase{"news@[192.0.2.1]", 0},
        AddressCase{"news@[IPv6:2001:db8::1]", 0}, AddressCase{"news@xn--bcher-kva.example", 0},
        AddressCase{"news@Bücher.example", 0, "news@xn--bcher-kva.example"},
        AddressCase{kLocal64 + "@" + kDomain189, 0},
        // Line breaks, NUL and other control characters: SMTP command or header injection.
        AddressCase{"reader@example.org\r\nRCPT TO:<victim@example.com>",
                    error::kMailAddressInvalid},
        AddressCase{"reader@example.org\nRSET", error::kMailAddressInvalid},
        AddressCase{"reader@example.org\r", error::kMailAddressInvalid},
        AddressCase{"reader@example.org\0victim@example.com"s, error::kMailAddressInvalid},
        AddressCase{"reader\t@example.org", error::kMailAddressInvalid},
        AddressCase{"reader\x7f@example.org", error::kMailAddressInvalid},
        AddressCase{"<reader@example.org>", error::kMailAddressInvalid},
        AddressCase{"reader@example.org> SIZE=1", error::kMailAddressInvalid},
        // More than one address, a group, or no address at all.
        AddressCase{"reader@example.org, boss@example.com", error::kMailAddressInvalid},
        AddressCase{"Undisclosed: x@example.com, y@example.com;", error::kMailAddressInvalid},
        AddressCase{"a;b:c", error::kMailAddressInvalid},
        AddressCase{"Reader reader@example.org", error::kMailAddressInvalid},
        AddressCase{"reader@@example.org", error::kMailAddressInvalid},
        AddressCase{"@example.org", error::kMailAddressInvalid},
        AddressCase{"reader@", error::kMailAddressInvalid},
        AddressCase{"reader", error::kMailAddressInvalid},
        // Forms left out: quoted or non-ASCII local parts (SMTPUTF8), bad dots.
        AddressCase{"\"a b\"@example.org", error::kMailAddressInvalid},
        AddressCase{"jürgen@example.org", error::kMailAddressInvalid},
        AddressCase{".reader@example.org", error::kMailAddressInvalid},
        AddressCase{"first..last@example.org", error::kMailAddressInvalid},
        // Domains that are no host name, or that would change on the way.
        AddressCase{"news@xn--examp", error::kMailAddressInvalid},
        AddressCase{"news@\xff.example.org", error::kMailAddressInvalid},
        AddressCase{"news@-example.org", error::kMailAddressInvalid},
        AddressCase{"news@example.org.", error::kMailAddressInvalid},
        AddressCase{"news@exa_mple.org", error::kMailAddressInvalid},
        AddressCase{"news@[192.0.2.300]", error::kMailAddressInvalid},
        AddressCase{"news@[2001:db8::1]", error::kMailAddressInvalid},
        // Too long: local part over 64, a label over 63, the whole over 254.
        AddressCase{kLocal64 + "l@example.org", error::kMailAddressInvalid},
        AddressCase{"news@" + kLabel63 + "d.example", error::kMailAddressInvalid},
        AddressCase{kLocal64 + "@" + kDomain189 + "d", error::kMailAddressInvalid},
        AddressCase{std::string(1000, 'a') + "@example.org", error::kMailAddressInvalid}));

TEST(MailAddressTest, TypedAddressesLoseSurroundingBlanksAndEmptyOnesSayWhatIsMissing) {
  SmtpMailer mailer;
  EXPECT_EQ(mailer.MailFrom("  ").number(), error::kMailNoSender);
  EXPECT_EQ(mailer.AddRecipient("").number(), error::kMailNoRecipient);
  ASSERT_TRUE(mailer.MailFrom(" editor@example.org ").ok());
  ASSERT_TRUE(mailer.AddRecipient("readers@example.org  ").ok());
  const Result<std::string> message = mailer.ComposeMessage();
  ASSERT_TRUE(message.ok());
  EXPECT_NE(message->find("From: editor@example.org\r\n"), std::string::npos) << *message;
  EXPECT_NE(message->find("To: readers@example.org\r\n"), std::string::npos) << *message;
}

struct ServerCase {
  std::string value;
  bool implicit_tls;
  std::string host;
  int port;
  std::string user = {};
  std::string password = {};
};

class SmtpServerValueTest : public ::testing::TestWithParam<ServerCase> {};

TEST_P(SmtpServerValueTest, TakesTheServerApart) {
  const ServerCase& c = GetParam();
  const Result<SmtpEndpoint> endpoint = ParseSmtpServer(c.value);
  ASSERT_TRUE(endpoint.ok()) << c.value;
  EXPECT_EQ(endpoint->implicit_tls, c.implicit_tls);
  EXPECT_EQ(endpoint->host, c.host);
  EXPECT_EQ(endpoint->port, c.port);
  EXPECT_EQ(endpoint->user, c.user);
  EXPECT_EQ(endpoint->password, c.password);
  EXPECT_TRUE(SmtpMailer().SmtpHost(c.value).ok());
}

INSTANTIATE_TEST_SUITE_P(
    Forms, SmtpServerValueTest,
    ::testing::Values(ServerCase{"mail.example.org", false, "mail.example.org", 25},
                      ServerCase{"mail.example.org:2525", false, "mail.example.org", 2525},
                      ServerCase{"127.0.0.1:1025", false, "127.0.0.1", 1025},
                      ServerCase{"[::1]:1025", false, "[::1]", 1025},
                      ServerCase{"smtp://mail.example.org", false, "mail.example.org", 25},
                      ServerCase{"smtp://mail.example.org:587/", false, "mail.example.org", 587},
                      ServerCase{"smtps://mail.example.org", true, "mail.example.org", 465},
                      ServerCase{"smtps://mail.example.org:1465", true, "mail.example.org", 1465},
                      ServerCase{"smtp://user%40example.org:p%3Ass@mail.example.org:587", false,
                                 "mail.example.org", 587, "user@example.org", "p:ss"}));

class SmtpServerInvalidTest : public ::testing::TestWithParam<std::string> {};

TEST_P(SmtpServerInvalidTest, IsRefusedAndSendMailSendsNothing) {
  SmtpMailer mailer;
  EXPECT_EQ(mailer.SmtpHost(GetParam()).number(), error::kMailServerInvalid);
  mailer.MailFrom("news@example.org");
  mailer.AddRecipient("reader@example.org");
  EXPECT_EQ(mailer.SendMail().number(), error::kMailServerInvalid);
}

INSTANTIATE_TEST_SUITE_P(Values, SmtpServerInvalidTest,
                         ::testing::Values("", "http://mail.example.org", "ftp://mail.example.org",
                                           "mail.example.org:0", "mail.example.org:70000",
                                           "mail.example.org:smtp", "smtp://mail.example.org/x",
                                           "smtp://mail.example.org?a=1", "smtp://", "smtp://:25",
                                           "mail example.org", "mail.example.org\r\nQUIT"));

// The callers' sequence: every step runs, the last failure counts, and a failed step keeps
// SendMail from sending a message without that part.
TEST(SmtpMailerSequenceTest, FailedStepIsReportedAgainBySendMailAndNothingIsSent) {
  SmtpMailer mailer;
  ErrorContinuation steps;
  std::vector<Status> outcomes;
  const auto run = [&](auto step) {
    outcomes.push_back(step());
    steps.Note(outcomes.back());
  };
  run([&] { return mailer.SmtpHost("127.0.0.1:9"); });
  run([&] { return mailer.MailFrom("news@example.org\r\nRCPT TO:<victim@example.com>"); });
  run([&] { return mailer.MailFromName("News"); });
  run([&] { return mailer.AddRecipient("reader@example.org", "Reader"); });
  run([&] { return mailer.MailSubject("Subject"); });
  run([&] { return mailer.MailBody("<p>page</p>"); });
  run([&] { return mailer.AsHtml(true); });
  run([&] { return mailer.SendMail(); });
  ASSERT_EQ(outcomes.size(), 8u);
  EXPECT_EQ(outcomes[1].number(), error::kMailAddressInvalid);
  EXPECT_EQ(outcomes[7].number(), error::kMailAddressInvalid);  // port 9 was never tried
  EXPECT_EQ(steps.last_error().number(), error::kMailAddressInvalid);
  EXPECT_EQ(steps.last_error().message(),
            "An e-mail address is not one valid address such as name@example.org");
}

TEST(SmtpMailerSequenceTest, MissingPartsHaveTheirOwnNumbers) {
  SmtpMailer no_server;
  no_server.MailFrom("news@example.org");
  no_server.AddRecipient("reader@example.org");
  EXPECT_EQ(no_server.SendMail().number(), error::kMailServerInvalid);

  SmtpMailer no_sender;
  no_sender.SmtpHost("127.0.0.1:9");
  no_sender.AddRecipient("reader@example.org");
  EXPECT_EQ(no_sender.SendMail().number(), error::kMailNoSender);

  SmtpMailer no_recipient;
  no_recipient.SmtpHost("127.0.0.1:9");
  no_recipient.MailFrom("news@example.org");
  EXPECT_EQ(no_recipient.SendMail().number(), error::kMailNoRecipient);
}

// ---- Composition, read back by Python's email package.

ParsedMail Compose(SmtpMailer& mailer, std::string* raw = nullptr) {
  const Result<std::string> message = mailer.ComposeMessage();
  EXPECT_TRUE(message.ok());
  if (raw != nullptr) *raw = message.ok() ? *message : "";
  return ParseMail(message.ok() ? *message : "");
}

// Every line ends in CR LF, none is longer than 998 characters, and every byte is 7-bit.
void ExpectSafeForSmtp(const std::string& raw) {
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    ASSERT_LT(static_cast<unsigned char>(raw[i]), 0x80u) << "at " << i;
    if (raw[i] == '\r') {
      ASSERT_TRUE(i + 1 < raw.size() && raw[i + 1] == '\n') << "bare CR at " << i;
    } else if (raw[i] == '\n') {
      ASSERT_TRUE(i > 0 && raw[i - 1] == '\r') << "bare LF at " << i;
      ASSERT_LE(i - 1 - line_start, 998u);
      line_start = i + 1;
    }
  }
}

TEST(MailCompositionTest, CarriesTheHeadersWithDisplayNames) {
  SmtpMailer mailer;
  mailer.MailFrom("news@example.org");
  mailer.MailFromName("Webletter Desk");
  mailer.AddRecipient("reader@example.net", "Doe, John \"JD\"");
  mailer.AddRecipient("second@example.net");
  mailer.MailSubject("Weekly news");
  mailer.MailBody("<p>Hello</p>\r\n");
  mailer.AsHtml(true);
  std::string raw;
  const ParsedMail mail = Compose(mailer, &raw);
  ExpectSafeForSmtp(raw);

  EXPECT_EQ(mail.One("defects"), "0");
  EXPECT_EQ(mail.One("parts"), "1");
  EXPECT_EQ(mail.All("from-name"), std::vector<std::string>{"Webletter Desk"});
  EXPECT_EQ(mail.All("from-address"), std::vector<std::string>{"news@example.org"});
  EXPECT_EQ(mail.All("to-name"), (std::vector<std::string>{"Doe, John \"JD\"", ""}));
  EXPECT_EQ(mail.All("to-address"),
            (std::vector<std::string>{"reader@example.net", "second@example.net"}));
  EXPECT_EQ(mail.Header("Subject"), "Weekly news");
  EXPECT_EQ(mail.Header("X-Mailer"), "Webletter 2.00");
  EXPECT_EQ(mail.Header("MIME-Version"), "1.0");
  EXPECT_FALSE(mail.Header("Date").empty());
  EXPECT_TRUE(mail.Header("Message-ID").ends_with("@example.org>")) << mail.Header("Message-ID");
  EXPECT_EQ(mail.One("content-type"), "text/html");
  EXPECT_EQ(mail.One("charset"), "utf-8");
  for (const char* name : {"Date", "Message-ID", "MIME-Version", "From", "To", "Subject",
                           "X-Mailer", "Content-Type", "Content-Transfer-Encoding"}) {
    EXPECT_EQ(mail.HeaderCount(name), 1) << name;
  }
}

struct HeaderTextCase {
  std::string subject;
  std::string from_name;
  std::string to_name;
  // As they come back: line breaks and other control characters become blanks.
  std::string expected_subject = subject;
  std::string expected_from_name = from_name;
  std::string expected_to_name = to_name;
};

class MailHeaderTextTest : public ::testing::TestWithParam<HeaderTextCase> {};

// Whatever the subject and the names hold, they come back as they were (on one line) and add no
// header.
TEST_P(MailHeaderTextTest, SubjectAndNamesAreEncodedNeverRaw) {
  const HeaderTextCase& c = GetParam();
  SmtpMailer mailer;
  mailer.MailFrom("news@example.org");
  mailer.MailFromName(c.from_name);
  mailer.AddRecipient("reader@example.net", c.to_name);
  mailer.MailSubject(c.subject);
  mailer.MailBody("text");
  std::string raw;
  const ParsedMail mail = Compose(mailer, &raw);
  ExpectSafeForSmtp(raw);
  EXPECT_EQ(mail.One("defects"), "0");
  EXPECT_EQ(mail.Header("Subject"), c.expected_subject);
  EXPECT_EQ(mail.One("from-name"), c.expected_from_name);
  EXPECT_EQ(mail.One("to-name"), c.expected_to_name);
  EXPECT_EQ(mail.HeaderCount("Bcc"), 0);
  EXPECT_EQ(mail.HeaderCount("Subject"), 1);
  EXPECT_EQ(mail.All("header").size(), 9u);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, MailHeaderTextTest,
    ::testing::Values(HeaderTextCase{"Nieuwsbrief week 12 – café, crème brûlée ☕", "Rédaction Zoë",
                                     "Jürgen Müller"},
                      HeaderTextCase{"新闻 " + std::string(120, 'x') + " ünïcödé at the end",
                                     "山田 太郎", "Ελένη"},
                      HeaderTextCase{
                          "Hi\r\nBcc: victim@example.com", "Eve\r\nBcc: victim@example.com",
                          "Mallory\nBcc:\x01victim@example.com", "Hi  Bcc: victim@example.com",
                          "Eve  Bcc: victim@example.com", "Mallory Bcc: victim@example.com"},
                      HeaderTextCase{"Re: [list] 100% ; , : \"quoted\" (comment)", "Doe, Jane",
                                     "\"quoted\" <name>"},
                      HeaderTextCase{"tab\there", "", "A\tB", "tab here", "", "A B"}));

std::string Repeat(std::string_view text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// Text that looks like encoded words, or holds words too long for one line, is encoded so that
// readers show exactly what was given, in lines of at most 998 characters. (Python reads a name
// that needs several encoded words with blanks between them, unlike RFC 2047 readers: the names
// here fit in one encoded word or are plain ASCII.)
INSTANTIATE_TEST_SUITE_P(
    EncodedWordLookalikes, MailHeaderTextTest,
    ::testing::Values(
        HeaderTextCase{"=?t?q?\x03\xff\xff\xff\n" + std::string(10, '\xff'),
                       "=?utf-8?b?QmNjOiB4?=", "Daily =?utf-8?q? café",
                       "=?t?q? \uFFFD\uFFFD\uFFFD " + Repeat("\uFFFD", 10)},
        HeaderTextCase{"Price =?utf-8?q?caf=C3=A9?= today", "Price =?utf-8?q?caf=C3=A9?= today",
                       " Lead and trail "},
        HeaderTextCase{"=?utf-8?q?" + Repeat("ab ", 400) + "end?=", "Zoë =?", "?= =? ?="},
        HeaderTextCase{std::string(1200, 'y') + " then café", Repeat("Doe, Jane ", 120) + "Doe",
                       Repeat("word ", 300) + "end"}));

TEST(MailCompositionTest, InvalidUtf8InTheSubjectIsReplacedNotPassedOn) {
  SmtpMailer mailer;
  mailer.MailFrom("news@example.org");
  mailer.AddRecipient("reader@example.net");
  mailer.MailSubject("caf\xe9 news");
  mailer.MailBody("text");
  const ParsedMail mail = Compose(mailer);
  EXPECT_EQ(mail.Header("Subject"), "caf\uFFFD news");
}

TEST(MailCompositionTest, PlainTextUnlessHtmlAndAnOddCharsetNameIsRefused) {
  SmtpMailer mailer;
  mailer.MailFrom("news@example.org");
  mailer.AddRecipient("reader@example.net");
  mailer.MailBody("report");
  EXPECT_EQ(Compose(mailer).One("content-type"), "text/plain");
  mailer.AsHtml(true);
  EXPECT_EQ(Compose(mailer).One("content-type"), "text/html");
  EXPECT_EQ(mailer.MailBody("x", "utf-8\"; name=evil").number(), error::kMailComposeFailed);
}

TEST(MailCompositionTest, MessageIdFallsBackToAValidDomain) {
  SmtpMailer mailer;
  mailer.MailFrom("news@[192.0.2.1]");
  mailer.AddRecipient("reader@example.net");
  const std::string id = Compose(mailer).Header("Message-ID");
  EXPECT_TRUE(id.ends_with("@localhost.localdomain>")) << id;
}

}  // namespace
}  // namespace webletter
