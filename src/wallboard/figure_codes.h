// The 15 figures a board can show (index 0..14, 15 the end entry), their code strings in the
// five languages, and the reading of their values from the live state.
//
// Every read takes the live-state lock for that one value only, so a board's screen never
// holds the lock across its figures; the values of one screen may come from successive
// moments, which is what a board shows anyway.
#pragma once

#include <cstdint>
#include <array>
#include <optional>
#include <span>
#include <vector>
#include <string>
#include <string_view>

#include "live/live_state.h"

namespace mox {

enum class FigurePeriod { Day, Hour, Live, None };

// Code string (four characters, the letters in brackets) of a figure in a language; a
// language other than 2..5 is language 1, an index outside 0..15 the end entry "(EOP".
std::string_view FigureCodeString(int language, int index);
// The two letters a screen shows for the figure ("(QL)" gives "QL").
std::string FigureLetters(int language, int index);
// Width in digits: 4, 3 or 2; the end entry 0.
int FigureWidth(int index);
FigurePeriod FigurePeriodOf(int index);
// The largest value a width shows: 9, 99, 999, 9999; no limit for other widths.
int32_t ClampToWidth(int64_t value, int width);

// Summary pairs: (hour figure, day figure) of offered, outgoing, abandoned calls and service.
struct SummaryPair {
    int hourFigure;
    int dayFigure;
};
inline constexpr int kSummaryPairs = 4;
inline constexpr SummaryPair kSummaryPairTable[kSummaryPairs] = {{1, 0}, {5, 4}, {3, 2}, {7, 6}};

// The figure's value for the group: index 15 or outside 0..14 gives 0, a group outside 0..50
// gives 0, a negative value 0, and the value is clamped to the figure's width. With
// `previousHour` set an hour figure reads its previous-hour field. Nothing when the live-state
// lock could not be had within its wait (the caller keeps what the board shows).
std::optional<int32_t> ReadFigure(LiveState& live, int group, int index, bool previousHour);
// The same, 0 when the lock could not be had.
int32_t FigureValue(LiveState& live, int group, int index, bool previousHour);

// The staffed flags of groups 0..50 and the values of several figures, read under one hold of
// the live-state lock (one pass of the alarms asks for all its figures at once).
struct FigureRequest {
    int group;
    int index;
};
struct LiveSnapshot {
    std::array<bool, kGroupRecords> staffed{};
    std::vector<int32_t> values;   // FigureValue of each request, in order, previous hour flag clear
    bool AnyGroupStaffed() const;  // one of the groups 1..50
};
// Nothing when the lock could not be had within its wait.
std::optional<LiveSnapshot> ReadLiveSnapshot(LiveState& live, std::span<const FigureRequest> figures);

// The first 9 characters of the group's name; empty for a group outside 0..50. Nothing when
// the lock could not be had.
std::optional<std::string> ReadGroupName(LiveState& live, int group);
// The group's staffed flag; a group outside 0..50 is not staffed.
std::optional<bool> ReadGroupStaffed(LiveState& live, int group);

}  // namespace mox
