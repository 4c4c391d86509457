/*
 * Ties a figure index to its code strings, width and period, and reads its value from the live
 * state. The row number in kFigures and the case number in SourceValue are the same index, so the
 * two must change together. Readers take the timed live-state lock, fetch the raw number through
 * SourceValue and cut it to the figure's width. An empty optional means the lock was not had,
 * which callers must keep apart from a real 0.
 */
#include "wallboard/figure_codes.h"

#include <cmath>

#include "platform/text.h"

namespace mox {
namespace {

struct FigureEntry {
    int width;
    FigurePeriod period;
    const char* codes[5];   // languages 1..5
};

// A code means something only together with its language: "(AO)" is index 8 in language 1, index
// 11 in language 3 and index 3 in language 4. Within one language no code appears twice, so a text
// search for a code finds the right figure.
constexpr FigureEntry kFigures[16] = {
    {4, FigurePeriod::Day, {"(ID)", "(AJ)", "(ED)", "(EG)", "(ET)"}},
    {4, FigurePeriod::Hour, {"(IH)", "(AH)", "(EH)", "(EO)", "(ES)"}},
    {3, FigurePeriod::Day, {"(AD)", "(BJ)", "(AD)", "(AG)", "(UT)"}},
    {3, FigurePeriod::Hour, {"(AH)", "(BH)", "(AH)", "(AO)", "(US)"}},
    {4, FigurePeriod::Day, {"(OD)", "(DJ)", "(SD)", "(UG)", "(AT)"}},
    {4, FigurePeriod::Hour, {"(OH)", "(DH)", "(SH)", "(UO)", "(AS)"}},
    {2, FigurePeriod::Day, {"(SD)", "(SJ)", "(GD)", "(SG)", "(ST)"}},
    {2, FigurePeriod::Hour, {"(SH)", "(SH)", "(GH)", "(SO)", "(SS)"}},
    {2, FigurePeriod::Live, {"(AO)", "(PD)", "(AS)", "(AU)", "(BA)"}},
    {2, FigurePeriod::Live, {"(AI)", "(PA)", "(AE)", "(AE)", "(BE)"}},
    {2, FigurePeriod::Live, {"(AA)", "(PL)", "(AL)", "(AD)", "(VB)"}},
    {2, FigurePeriod::Live, {"(AN)", "(PP)", "(AO)", "(AN)", "(NB)"}},
    {2, FigurePeriod::Live, {"(AL)", "(PC)", "(AC)", "(AC)", "(AB)"}},
    {2, FigurePeriod::Live, {"(QL)", "(LF)", "(LC)", "(LC)", "(LW)"}},
    {4, FigurePeriod::Live, {"(QT)", "(DA)", "(TC)", "(TC)", "(DW)"}},
    {0, FigurePeriod::None, {"(EOP", "(EOP", "(EOP", "(EOP", "(EOP"}},
};

constexpr int kOldestCallLimit = 999;

int EntryOf(int index) { return index < 0 || index > 14 ? 15 : index; }

// Converting NaN or infinity to an integer is undefined, so those become 0; other values lose
// their fraction, 87.9 giving 87.
int32_t Truncated(float v) { return std::isfinite(v) ? static_cast<int32_t>(std::trunc(v)) : 0; }

// The raw value of a figure; the caller holds the live-state lock.
int64_t SourceValue(const LiveState& live, const GroupStats& g, int index, bool prev) {
    switch (index) {
        case 0: return g.inCallDay;
        // The flag matters to the hour figures alone; day and live figures return the same field
        // either way.
        case 1: return prev ? g.inCallPrevHour : g.inCallHour;
        case 2: return g.abandonedDay;
        case 3: return prev ? g.abandonedPrevHour : g.abandonedHour;
        case 4: return g.outCallDay;
        case 5: return prev ? g.outCallPrevHour : g.outCallHour;
        case 6: return Truncated(g.serviceDay);
        case 7: return Truncated(prev ? g.serviceHourCopy : g.serviceHour);
        case 8: return g.agentsOutbound;
        case 9: return g.agentsInbound;
        case 10: return g.agentsAvailable;
        case 11: return g.agentsBusy;
        case 12: return g.agentsSignedIn;
        case 13: return g.callsQueued;
        case 14: {
            // No call waits while the date is not set.
            if (!g.oldestCallQueuedAt.IsValid() || g.oldestCallQueuedAt.days <= 0) return 0;
            int64_t s = SpanSeconds(g.oldestCallQueuedAt, LocalNow(live));
            // This cap is tighter than the figure's four-digit width: a call waiting 1200 seconds
            // shows 999, not 1200.
            return s > kOldestCallLimit ? kOldestCallLimit : s;
        }
        default: return 0;
    }
}

}  // namespace

std::string_view FigureCodeString(int language, int index) {
    // Languages count from 1 and the code array from 0, hence the lang - 1 below.
    int lang = language >= 2 && language <= 5 ? language : 1;
    int e = index < 0 || index > 15 ? 15 : index;
    return kFigures[e].codes[lang - 1];
}

std::string FigureLetters(int language, int index) { return std::string(FigureCodeString(language, index).substr(1, 2)); }

int FigureWidth(int index) { return kFigures[EntryOf(index)].width; }

FigurePeriod FigurePeriodOf(int index) { return kFigures[EntryOf(index)].period; }

int32_t ClampToWidth(int64_t value, int width) {
    // The comparison runs in 64 bits, before narrowing, so a large count cannot wrap: 1200 at
    // width 3 gives 999, and -5 gives 0.
    int64_t limit = width == 1 ? 9 : width == 2 ? 99 : width == 3 ? 999 : width == 4 ? 9999 : INT32_MAX;
    if (value < 0) return 0;
    return static_cast<int32_t>(value > limit ? limit : value);
}

std::optional<int32_t> ReadFigure(LiveState& live, int group, int index, bool previousHour) {
    // These bounds also protect the indexing of groups and kFigures below. A bad request is
    // answered with 0 without waiting for the lock.
    if (index < 0 || index > 14 || group < 0 || group >= kGroupRecords) return 0;
    TimedLock lock(live.lock, wait::kLiveStateLink);
    if (!lock) return std::nullopt;
    int64_t v = SourceValue(live, live.groups[group], index, previousHour);
    lock.Release();
    return ClampToWidth(v, kFigures[index].width);
}

int32_t FigureValue(LiveState& live, int group, int index, bool previousHour) {
    return ReadFigure(live, group, index, previousHour).value_or(0);
}

bool LiveSnapshot::AnyGroupStaffed() const {
    for (int g = 1; g < kGroupRecords; ++g)
        if (staffed[g]) return true;
    return false;
}

std::optional<LiveSnapshot> ReadLiveSnapshot(LiveState& live, std::span<const FigureRequest> figures) {
    LiveSnapshot snap;
    // Room is reserved before the lock is taken, so the pushes below do not allocate while it is
    // held.
    snap.values.reserve(figures.size());
    TimedLock lock(live.lock, wait::kLiveStateLink);
    if (!lock) return std::nullopt;
    for (int g = 0; g < kGroupRecords; ++g) snap.staffed[g] = live.groups[g].staffed != 0;
    for (const FigureRequest& f : figures) {
        if (f.index < 0 || f.index > 14 || f.group < 0 || f.group >= kGroupRecords) {
            // The 0 keeps the values in step with the requests; skipping the entry would shift all
            // later ones.
            snap.values.push_back(0);
            continue;
        }
        snap.values.push_back(ClampToWidth(SourceValue(live, live.groups[f.group], f.index, false), kFigures[f.index].width));
    }
    return snap;
}

std::optional<std::string> ReadGroupName(LiveState& live, int group) {
    if (group < 0 || group >= kGroupRecords) return std::string();
    TimedLock lock(live.lock, wait::kLiveStateLink);
    if (!lock) return std::nullopt;
    // The string is built before the lock is let go, so the caller gets its own copy of the name.
    return std::string(TextOf(live.groups[group].name).substr(0, 9));
}

std::optional<bool> ReadGroupStaffed(LiveState& live, int group) {
    if (group < 0 || group >= kGroupRecords) return false;
    TimedLock lock(live.lock, wait::kLiveStateLink);
    if (!lock) return std::nullopt;
    return live.groups[group].staffed != 0;
}

}  // namespace mox
