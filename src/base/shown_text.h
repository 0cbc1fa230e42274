// Texts as the program may show them. A password written into an address (a page address
// such as http://user:secret@host/ or a mail server value such as smtp://user:secret@host:587)
// never reaches a message box, the log or an error mail.
#ifndef WEBLETTER_BASE_SHOWN_TEXT_H_
#define WEBLETTER_BASE_SHOWN_TEXT_H_

#include <string>
#include <string_view>

namespace webletter {

// What a password shows as.
inline constexpr std::string_view kMask = "***";

// `address` with the password of every "user:password@" part replaced by "***"; the user name
// and everything else are kept. Applies to "scheme://user:password@host..." and to an address
// without a scheme ("user:password@host"); text without a password comes back unchanged.
std::string MaskPassword(std::string_view address);

// `text` with every control character (C0, DEL and C1) as a blank, for a name or an address
// that goes into the log, an error mail or standard error: it can then neither break a line
// nor send a terminal an escape sequence. C1 controls are blanked in their UTF-8 form and, in
// text that is not valid UTF-8, as single bytes 0x80 to 0x9F (0x9B is a terminal's CSI).
std::string ShownSafely(std::string_view text);

}  // namespace webletter

#endif  // WEBLETTER_BASE_SHOWN_TEXT_H_
