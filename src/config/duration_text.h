// Durations the configuration keeps as text "M:S".
#pragma once

#include <cstdint>
#include <string_view>

namespace mox {

// Minutes and seconds: M is the decimal number at the start of the text, S the number after
// the first colon that follows those digits (0 when there is none); the result is M*60 + S.
// "01:30" gives 90, "2" gives 120, "" gives 0; a result past 2^31-1 is 2^31-1. The same rule reads the hour and minute of a
// schedule time ("08:30"): see SplitColonNumbers.
int32_t ParseDurationText(std::string_view text);
// The leading number and the number after the first colon that follows it (0 when absent).
void SplitColonNumbers(std::string_view text, int32_t& first, int32_t& second);

}  // namespace mox
