// The SMTP delivery of a composed message with libcurl: where the server is, and the dialogue
// that hands the message over. Every failure becomes an error number of the standard-message
// table; no text of libcurl or of the server is kept.
#ifndef WEBLETTER_SERVICES_SMTP_TRANSPORT_H_
#define WEBLETTER_SERVICES_SMTP_TRANSPORT_H_

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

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
// / SSL_CERT_DIR name; a failing one is error::kMailCertificateInvalid.
Status SendSmtp(const SmtpEndpoint& endpoint, const SmtpEnvelope& envelope,
                const MessageReader& message, long long size, const MailLimits& limits);

}  // namespace webletter

#endif  // WEBLETTER_SERVICES_SMTP_TRANSPORT_H_
