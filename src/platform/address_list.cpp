/*
 * Cuts a text into entries, turns each into a network and mask in host byte order, and matches an
 * address by masking it and comparing. The network is masked once while parsing, so a match costs
 * one AND per range.
 */
#include "platform/address_list.h"

#include <arpa/inet.h>
#include <cctype>

namespace mox {

bool AddressList::Allows(uint32_t address) const {
    if (any) return true;
    for (const AddressRange& r : ranges)
        if ((address & r.mask) == r.network) return true;
    return false;
}

std::optional<uint32_t> ParseIpv4(const std::string& text) {
    in_addr a{};
    // inet_pton takes only the four-part dotted form, never "10.1" or octal.
    if (::inet_pton(AF_INET, text.c_str(), &a) != 1) return std::nullopt;
    return ntohl(a.s_addr);
}

std::string Ipv4Text(uint32_t address) {
    in_addr a{};
    a.s_addr = htonl(address);
    char buf[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &a, buf, sizeof buf);
    return buf;
}

namespace {

std::optional<AddressRange> ParseEntry(const std::string& entry) {
    size_t slash = entry.find('/');
    // Without a slash, find gives npos and substr takes the whole entry.
    auto address = ParseIpv4(entry.substr(0, slash));
    if (!address) return std::nullopt;
    int bits = 32;
    if (slash != std::string::npos) {
        std::string b = entry.substr(slash + 1);
        // At most two digits keeps stoi within range.
        if (b.empty() || b.size() > 2) return std::nullopt;
        for (char c : b)
            if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
        bits = std::stoi(b);
        if (bits > 32) return std::nullopt;
    }
    uint32_t mask = bits == 0 ? 0 : ~uint32_t{0} << (32 - bits);
    return AddressRange{*address & mask, mask};
}

}  // namespace

AddressList ParseAddressList(const std::string& text, std::vector<std::string>* bad) {
    AddressList list;
    size_t at = 0;
    bool sawEntry = false;
    while (at < text.size()) {
        auto separator = [](char c) { return c == ',' || std::isspace(static_cast<unsigned char>(c)); };
        while (at < text.size() && separator(text[at])) ++at;
        size_t end = at;
        while (end < text.size() && !separator(text[end])) ++end;
        // Only separators were left, as after a trailing comma.
        if (end == at) break;
        std::string entry = text.substr(at, end - at);
        at = end;
        // Set before parsing, so a bad entry also counts as a list given.
        sawEntry = true;
        if (auto r = ParseEntry(entry))
            list.ranges.push_back(*r);
        else if (bad)
            bad->push_back(entry);
    }
    list.any = !sawEntry;
    return list;
}

}  // namespace mox
