// The SMTP delivery of a composed message with libcurl: where the server is, the name the client
// gives itself, and the dialogue that hands the message over. Every failure becomes an error
// number of the standard-message table; a step the server refused also keeps the server's own
// reply as the failure's detail. No text of libcurl is kept.
#ifndef WEBLETTER_SERVICES_MAIL_SMTP_TRANSPORT_H_
#define WEBLETTER_SERVICES_MAIL_SMTP_TRANSPORT_H_

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"

namespace webletter {

struct MailLimits {
  std::chrono::milliseconds connect_timeout{std::chrono::seconds(30)};
  std::chrono::milliseconds total_timeout{std::chrono::minutes(5)};
  // Told each warning for the user about the sign-in (a ~/.netrc that others can read); may be
  // empty.
  std::function<void(std::string_view)> warn;
  // Called while the message is handed over, after each wait on the server of at most
  // kMailWaitSlice (sooner when the server answers); must not throw. Empty: the send blocks.
  // The window keeps itself painted through it.
  std::function<void()> keep_alive;
};
inline constexpr std::chrono::milliseconds kMailWaitSlice{20};

// A mail server as the user wrote it, taken apart.
struct SmtpEndpoint {
  bool implicit_tls = false;  // smtps://: TLS from the first byte
  std::string host;           // as libcurl takes it: a name, an IPv4 address or "[IPv6]"
  int port = 25;
  std::string user;  // percent-decoded; empty when the address carries no credentials
  std::string password;
};

// "host" (port 25), "host:port", "smtp://host[:port]" or "smtps://host[:port]" (port 465), with
// optional credentials "scheme://user:password@host". Anything else, a path, a query or a port
// outside 1..65535 included, fails with error::kMailServerInvalid; credentials that decode to a
// control character fail with error::kMailLoginUnusable.
Result<SmtpEndpoint> ParseSmtpServer(std::string_view server);

struct SmtpEnvelope {
  std::string from;             // bare address, already checked
  std::vector<std::string> to;  // at least one
};

// Where the EHLO name can come from. The lookups run only when the sources before them gave no
// fully qualified name.
struct EhloSources {
  std::string host_name;                        // this machine's host name
  std::function<std::string()> canonical_name;  // the resolver's canonical name of host_name
  std::string sender;                           // the envelope sender's address
  std::function<std::string()> local_address;   // the local end's IPv4 or IPv6 address, or ""
};

// The name for EHLO, never a bare single label: the first fully qualified name (letters, digits,
// "-" and ".", with a dot between labels) of the host name, its canonical name and the domain of
// the sender's address; else the local address as a literal ("[127.0.0.1]", "[IPv6:::1]"),
// "[127.0.0.1]" when that is unknown.
std::string ChooseEhloName(const EhloSources& sources);

// The failure's detail for a server's reply: "CODE TEXT" from `code` and the reply's last line,
// `password` (when not empty) as "***", cut at 200 characters, control characters (its line end
// too) as blanks, blanks at the end dropped, and other bytes than ASCII as "?" (replies are ASCII
// text; the log and the boxes stay valid UTF-8).
std::string ServerReplyDetail(long code, std::string_view line, std::string_view password);

// Copies the next bytes of a message, at most `size`, into `buffer`: how many, 0 at its end, or
// the failure that stops the send.
using MessageReader = std::function<Result<std::size_t>(char* buffer, std::size_t size)>;

// Hands the message that `message` reads (CR LF line ends, 7-bit, `size` bytes or -1 where that
// is not known) to the server as it is read; succeeds only once the server has taken it after the
// final ".". A failure of the reader ends the send with its error::kMailComposeFailed.
// Through smtp:// STARTTLS is used whenever the server offers it.
// The sign-in uses the endpoint's credentials, else the user's ~/.netrc entry for the host;
// with credentials from either, the connection must be encrypted or nothing is sent
// (error::kMailNoEncryption): a password never crosses the wire in clear. A user name or
// password with a control character is error::kMailLoginUnusable, before any connection.
// Certificates are always verified, against the system's trust store or the one that SSL_CERT_FILE
// / SSL_CERT_DIR name; a failing one is error::kMailCertificateInvalid. EHLO gives the name that
// ChooseEhloName picks. A refusal by the server (of the connection, the sign-in, the sender, a
// recipient or the message) carries the server's reply as its detail (see ServerReplyDetail).
Status SendSmtp(const SmtpEndpoint& endpoint, const SmtpEnvelope& envelope,
                const MessageReader& message, long long size, const MailLimits& limits);

}  // namespace webletter

#endif  // WEBLETTER_SERVICES_MAIL_SMTP_TRANSPORT_H_
