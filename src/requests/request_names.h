// The names of the 77 request IDs, in ID order. The table is shared with the client programs:
// an ID is a row's position, so neither the names nor their order may change.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace mox {

inline constexpr uint32_t kRequestCount = 77;

// The name of each ID; ID 54 is reserved and has the empty name.
extern const std::array<std::string_view, kRequestCount> kRequestNames;

// The ID of a name (exact spelling), nullopt when no ID has it.
std::optional<uint32_t> RequestIdByName(std::string_view name);

}  // namespace mox
