// Where the mail server is, as the user wrote it, taken apart: the scheme, the host and port,
// and the credentials the address may carry.
#ifndef WEBLETTER_SERVICES_MAIL_SMTP_ENDPOINT_H_
#define WEBLETTER_SERVICES_MAIL_SMTP_ENDPOINT_H_

#include <string>
#include <string_view>

#include "base/status.h"

namespace webletter {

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

}  // namespace webletter

#endif  // WEBLETTER_SERVICES_MAIL_SMTP_ENDPOINT_H_
