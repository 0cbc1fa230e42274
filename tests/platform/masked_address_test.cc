#include "platform/masked_address.h"

#include <string_view>
#include <utility>

#include "gtest/gtest.h"

namespace webletter {
namespace {

TEST(MaskPasswordTest, HidesThePasswordAndKeepsTheRest) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"http://user:secret@host/", "http://user:***@host/"},
      {"https://user:s%40cr%3At@host:8443/a?b=c#d", "https://user:***@host:8443/a?b=c#d"},
      {"smtp://me%40example.org:pw@mail.example.org:587",
       "smtp://me%40example.org:***@mail.example.org:587"},
      {"smtps://user:pw@mail.example.org", "smtps://user:***@mail.example.org"},
      {"user:pw@mail.example.org:25", "user:***@mail.example.org:25"},
      // Raw "@", ":", "/", "?" or "#" inside the password: everything up to the host is hidden,
      // a port followed by a path with an "@" too.
      {"http://user:p@ss:w@host/", "http://user:***@host/"},
      {"http://user:pa/ss99@host/", "http://user:***@host/"},
      {"http://user:p?a#s/s@w@host/x@y", "http://user:***@host/x@y"},
      {"http://host:8080/path@x:y", "http://host:***@x:y"},
      // An address inside another (a doubled scheme, an address in the query).
      {"http://https://user:pw@host/", "http://https://user:***@host/"},
      {"http://a:b@host/?next=ftp://c:d@other/", "http://a:***@host/?next=ftp://c:***@other/"},
      // Nothing to hide.
      {"http://user@host/", "http://user@host/"},
      {"http://user:@host/", "http://user:@host/"},
      {"http://host:8080/path", "http://host:8080/path"},
      {"http://host/?q=a:b@c", "http://host/?q=a:b@c"},
      {"mail.example.org:25", "mail.example.org:25"},
      {"", ""},
  };
  for (const auto& [address, shown] : cases) EXPECT_EQ(MaskPassword(address), shown) << address;
}

TEST(ShownSafelyTest, ControlCharactersBecomeBlanks) {
  EXPECT_EQ(ShownSafely("a\r\nb\tc\x1b[31md\x7f\x01\x1f \xc2\x9b\xc2\x80\xc2\xa0\xc2"),
            "a  b c [31md      \xc2\xa0\xc2");
  EXPECT_EQ(ShownSafely(std::string_view("x\0y", 3)), "x y");
}

}  // namespace
}  // namespace webletter
