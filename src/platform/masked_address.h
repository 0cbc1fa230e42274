// Addresses as the program may show them: a password written into an address (a page address
// such as http://user:secret@host/ or a mail server value such as smtp://user:secret@host:587)
// never reaches a message box, the log or an error mail.
#ifndef WEBLETTER_PLATFORM_MASKED_ADDRESS_H_
#define WEBLETTER_PLATFORM_MASKED_ADDRESS_H_

#include <string>
#include <string_view>

namespace webletter {

// `address` with the password of every "user:password@" part replaced by "***"; the user name
// and everything else are kept. Applies to "scheme://user:password@host..." and to an address
// without a scheme ("user:password@host"); text without a password comes back unchanged.
std::string MaskPassword(std::string_view address);

}  // namespace webletter

#endif  // WEBLETTER_PLATFORM_MASKED_ADDRESS_H_
