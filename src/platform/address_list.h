// Lists of IPv4 addresses and CIDR ranges, for the settings that say who may connect.
// Addresses are held in host byte order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mox {

struct AddressRange {
    uint32_t network = 0;
    uint32_t mask = 0;
};

struct AddressList {
    bool any = true;  // no list given: every address
    std::vector<AddressRange> ranges;

    bool Allows(uint32_t address) const;
};

// A dotted IPv4 address ("127.0.0.2"), nullopt when the text is not one.
std::optional<uint32_t> ParseIpv4(const std::string& text);
// The dotted text of an address.
std::string Ipv4Text(uint32_t address);

// Parses "127.0.0.2, 10.0.0.0/8 192.168.1.0/24" (commas or blanks between entries). An empty
// text gives the list of every address. Entries that are neither an address nor a range are
// left out and named in `bad`; a text with no good entry allows no address at all, so a
// mistyped list never opens the port to everyone.
AddressList ParseAddressList(const std::string& text, std::vector<std::string>* bad = nullptr);

}  // namespace mox
