// The allow lists of "CC Allow", "MOX Allow" and "MOX Admin Allow".
#include <gtest/gtest.h>

#include "platform/address_list.h"

namespace mox {
namespace {

uint32_t A(const char* text) { return *ParseIpv4(text); }

TEST(AddressList, AddressesAndRangesAllowWhatTheyCover) {
    struct Case {
        const char* list;
        const char* address;
        bool allowed;
    } cases[] = {
        {"", "203.0.113.9", true},                  // no list: any address
        {"127.0.0.2", "127.0.0.2", true},
        {"127.0.0.2", "127.0.0.3", false},
        {"10.1.0.0/16, 127.0.0.2", "10.1.255.7", true},
        {"10.1.0.0/16 127.0.0.2", "10.2.0.1", false},
        {"10.1.2.3/16", "10.1.9.9", true},          // host bits of a range are ignored
        {"0.0.0.0/0", "198.51.100.1", true},
        {"192.168.1.128/25", "192.168.1.127", false},
        {"192.168.1.128/25", "192.168.1.200", true},
        {"bogus", "127.0.0.1", false},               // a list with no usable entry allows no one
        {"10.1/8, 1.2.3.4/33, 1.2.3.4/x, 127.0.0.1", "127.0.0.1", true},
        {"10.1/8, 1.2.3.4/33, 1.2.3.4/x, 127.0.0.1", "10.1.0.0", false},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseAddressList(c.list).Allows(A(c.address)), c.allowed) << c.list << " " << c.address;
}

TEST(AddressList, BadEntriesAreNamed) {
    std::vector<std::string> bad;
    AddressList l = ParseAddressList(" 127.0.0.1,,10.1/8 , 1.2.3.4/33 ", &bad);
    EXPECT_EQ(bad, (std::vector<std::string>{"10.1/8", "1.2.3.4/33"}));
    EXPECT_FALSE(l.any);
    EXPECT_EQ(l.ranges.size(), 1u);
    EXPECT_EQ(Ipv4Text(A("127.0.0.2")), "127.0.0.2");
    EXPECT_FALSE(ParseIpv4("127.1").has_value());
}

}  // namespace
}  // namespace mox
