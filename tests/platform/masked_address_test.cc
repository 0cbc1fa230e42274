#include "platform/masked_address.h"

#include <string>

#include "gtest/gtest.h"

namespace webletter {
namespace {

struct MaskCase {
  std::string address;
  std::string shown;
};

class MaskPasswordTest : public ::testing::TestWithParam<MaskCase> {};

TEST_P(MaskPasswordTest, HidesThePasswordAndKeepsTheRest) {
  EXPECT_EQ(MaskPassword(GetParam().address), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, MaskPasswordTest,
    ::testing::Values(
        MaskCase{"http://user:secret@host/", "http://user:***@host/"},
        MaskCase{"https://user:s%40cr%3At@host:8443/a?b=c#d", "https://user:***@host:8443/a?b=c#d"},
        MaskCase{"smtp://me%40example.org:pw@mail.example.org:587",
                 "smtp://me%40example.org:***@mail.example.org:587"},
        MaskCase{"smtps://user:pw@mail.example.org", "smtps://user:***@mail.example.org"},
        MaskCase{"user:pw@mail.example.org:25", "user:***@mail.example.org:25"},
        // A raw "@" or ":" inside the password: everything up to the host is hidden.
        MaskCase{"http://user:p@ss:w@host/", "http://user:***@host/"},
        // An address inside another (a doubled scheme, an address in the query).
        MaskCase{"http://https://user:pw@host/", "http://https://user:***@host/"},
        MaskCase{"http://a:b@host/?next=ftp://c:d@other/",
                 "http://a:***@host/?next=ftp://c:***@other/"},
        // Nothing to hide.
        MaskCase{"http://user@host/", "http://user@host/"},
        MaskCase{"http://user:@host/", "http://user:@host/"},
        MaskCase{"http://host:8080/path@x:y", "http://host:8080/path@x:y"},
        MaskCase{"http://host/?q=a:b@c", "http://host/?q=a:b@c"},
        MaskCase{"mail.example.org:25", "mail.example.org:25"}, MaskCase{"", ""}));

}  // namespace
}  // namespace webletter
