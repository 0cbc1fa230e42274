// Composes one message and sends it through an SMTP server. An instance serves one message:
// set it up with the operations below in any order, then call SendMail (or WriteMail) once.
// Every operation can fail with an error number of the standard-message table. The mailer keeps
// the last failure: a failing step is abandoned, the next still runs, and SendMail then sends
// nothing and returns that failure again, so a message missing a part that failed never goes
// out.
//
// Not copyable: an instance is one message being built.
#ifndef WEBLETTER_SERVICES_MAIL_SMTP_MAILER_H_
#define WEBLETTER_SERVICES_MAIL_SMTP_MAILER_H_

#include <memory>
#include <string>
#include <string_view>

#include "base/status.h"
#include "services/mail/mail_limits.h"
#include "services/mail/mail_stream.h"
#include "services/mail/smtp_endpoint.h"
#include "services/mail/smtp_transport.h"

namespace webletter {

class SmtpMailer {
 public:
  explicit SmtpMailer(MailLimits limits = {});
  ~SmtpMailer();
  SmtpMailer(const SmtpMailer&) = delete;
  SmtpMailer& operator=(const SmtpMailer&) = delete;

  // The server: "host" (port 25), "host:port", "smtp://host[:port]" or "smtps://host[:port]"
  // (TLS from the first byte, port 465 by default), optionally with percent-encoded credentials
  // ("smtp://user:password@host:587"); error::kMailServerInvalid otherwise.
  Status SmtpHost(std::string_view server);
  // The envelope and From address: exactly one plain address (see MailAddress), blanks around it
  // ignored; anything else (a list, a group, a line break) is refused with
  // error::kMailAddressInvalid, an empty one with error::kMailNoSender (kMailNoRecipient for
  // AddRecipient).
  Status MailFrom(std::string_view address);
  Status MailFromName(std::string_view name);
  Status AddRecipient(std::string_view address, std::string_view name = {});
  Status MailSubject(std::string_view subject);
  // The body: UTF-8 text, or a page's bytes in their own charset, taken over (move a large page
  // in: the message is encoded from it as it is sent, never copied whole).
  Status MailBody(std::string body, std::string_view charset = "utf-8");
  Status AsHtml(bool html);
  // A UTF-8 rendering of the body to send with it as its text/plain alternative.
  Status MailPlainText(std::string text);
  // The mailing list the message goes to (its List-* headers); an empty one adds none.
  Status MailList(MailingList list);
  // Counts the outcome of a step of the caller's own (a subject it could not make) as one of
  // the message's: a failure is kept as the last. Returns `outcome`.
  Status Note(Status outcome);
  // Composes the message and sends it; returns once the server has taken it or it failed.
  // Success means the server accepted the whole message.
  // With `session` (opened by OpenSession), the message goes on it where it can, else on a
  // fresh session as without one.
  Status SendMail(SmtpSession* session = nullptr);
  // Opens a session on `driver` for the message's server, sender and recipients before its body
  // is there (see SmtpSession); nothing when a step failed or the message would not be sent.
  std::unique_ptr<SmtpSession> OpenSession(CurlDriver& driver) const;
  // Composes the message as SendMail would and writes it to `fd` (a dry run), sending nothing:
  // the bytes that the server would be given, with CR LF line ends, before SMTP's own escaping
  // of lines that start with ".". Fails as SendMail would before it connects, or with the
  // standard message of a failed write.
  Status WriteMail(int fd);

  // The message as it would go on the wire (CR LF line ends), for tests and fuzzing.
  Result<std::string> ComposeMessage() const;

 private:
  // Success when every step succeeded and the message has a server, a sender and a recipient.
  Status ReadyToSend() const;

  MailLimits limits_;
  SmtpEndpoint server_;
  bool has_server_ = false;
  MailContent content_;
  Status last_failure_;
};

}  // namespace webletter

#endif  // WEBLETTER_SERVICES_MAIL_SMTP_MAILER_H_
