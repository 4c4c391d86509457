#include "live/upkeep.h"

#include "live/lines.h"
#include "platform/text.h"

namespace mox {

bool IsCountedWaitingCall(const ActiveCall& c) {
    return c.staffedAtQueue && c.callState != kCallAnswered && c.callState != kCallOutgoing &&
           c.callState != kCallOutOfQueue && (c.callKind == kCallOnConfiguredLine || c.callKind == kCallOnTemporaryLine);
}

void RefreshOldestCalls(LiveState& state) {
    for (auto& g : state.groups) {
        g.oldestCallLine = 0;
        SetText(g.oldestCallLineName, "Nil");
        g.oldestCallQueuedAt = DateTime{};
    }
    int32_t oldest = 0;
    for (int32_t n = 1; n <= kGroupCount; ++n) {
        GroupStats& g = state.groups[n];
        for (const auto& c : state.calls) {
            if (c.callGroup != n || !IsCountedWaitingCall(c)) continue;
            const LineRecord* line = FindLine(state, c.callLineId);
            if (!line) continue;
            g.oldestCallLine = line->lineId;
            SetText(g.oldestCallLineName, TextOf(line->lineName));
            g.oldestCallQueuedAt = c.queuedAt;
            if (oldest == 0 || c.queuedAt.days < state.groups[oldest].oldestCallQueuedAt.days) oldest = n;
            break;
        }
    }
    if (oldest != 0) {
        GroupStats& sys = state.groups[0];
        const GroupStats& g = state.groups[oldest];
        sys.oldestCallLine = g.oldestCallLine;
        SetText(sys.oldestCallLineName, TextOf(g.oldestCallLineName));
        sys.oldestCallQueuedAt = g.oldestCallQueuedAt;
    }
    RecomputeServiceLevels(state);
}

namespace {

float ServiceLevel(int32_t offered, int32_t late, int32_t abandoned) {
    if (offered == 0) return 99.0f;
    float v = static_cast<float>(offered - late - abandoned) / static_cast<float>(offered) * 100.0f;
    if (v > 99.0f) return 99.0f;
    if (v < 0.0f) return 0.0f;
    return v;
}

}  // namespace

void RecomputeServiceLevels(LiveState& state) {
    for (auto& g : state.groups) {
        g.serviceQuarter = ServiceLevel(g.inCallQuarter, g.lateQuarter, g.abandonedQuarter);
        g.serviceHour = ServiceLevel(g.inCallHour, g.lateHour, g.abandonedHour);
        g.serviceDay = ServiceLevel(g.inCallDay, g.lateDay, g.abandonedDay);
        g.serviceHourCopy = g.serviceHour;
    }
}

}  // namespace mox
