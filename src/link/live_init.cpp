/*
 * Rebuilds the shared live state for a new run, then opens its raw log. Under the live-state lock
 * the lists are emptied and refilled from the configuration before the counters are restored. The
 * log files, clock offset and banner follow once that lock is released.
 */
#include "link/live_init.h"

#include <cstdlib>

#include "live/agents.h"
#include "live/lines.h"
#include "live/live_snapshot.h"
#include "platform/format.h"
#include "platform/text.h"

namespace mox {

// The date and time are those of this file's compilation, so rebuilding other files alone leaves
// them unchanged.
std::string VersionBanner() { return Format("Ardenvale ZTL 2.5.060 [Cmp: %s %s]", __DATE__, __TIME__); }

void InitLiveState(LinkContext& ctx, const LiveStartup& start) {
    LiveState& state = ctx.live;
    LinkState& link = ctx.link;
    {
        TimedLock lock(state.lock, wait::kLiveStateReset);
        state.agents.clear();
        NoteAgentListReordered(state);
        state.lines.clear();
        state.calls.clear();
        state.configEntries.clear();
        ClearAcks(link.acks);
        ResetLinkForStart(link);

        InitGroupRecords(state);
        for (const auto& a : start.config.agents) CreateAgent(state, a.id, a.name);
        for (const auto& l : start.config.lines) CreateLine(state, l.id, l.name, l.group, true);
        // Runs with the live-state lock held, unlike recordDataLog below.
        if (start.registerGroups) start.registerGroups();

        // Defaults go in first, so a group absent from the configuration, or listed without
        // thresholds, keeps 45.
        for (int g = 1; g <= kGroupCount; ++g) {
            state.groups[g].alarmThreshold = kDefaultThreshold;
            state.groups[g].serviceThreshold = kDefaultThreshold;
        }
        for (const auto& g : start.config.groups) {
            // The number indexes the group array directly, so 0 or kGroupCount + 1 is skipped.
            if (g.number < 1 || g.number > kGroupCount) continue;
            GroupStats& rec = state.groups[g.number];
            SetText(rec.name, g.name);
            if (g.hasThresholds) {
                rec.alarmThreshold = g.alarmThreshold;
                rec.serviceThreshold = g.serviceThreshold;
            }
        }

        std::srand(static_cast<unsigned>(state.clock.NowSeconds()));
        RestoreCounters(state, ctx.totals, state.clock.NowSeconds());
        link.firstConnection = true;
        RecomputeServiceLevels(state);
        link.numberedMode = false;
    }

    // Every start makes a new raw log; without this they pile up, callers' numbers and all.
    std::vector<std::string> removed = PruneDataLogs(start.dataLogDir, start.rawLogsKept);
    if (!removed.empty())
        WriteServerLogF(state.logs.server, "Removed %zu raw data logs of earlier runs (oldest %s), keeping %u",
                        removed.size(), removed.front().c_str(), start.rawLogsKept);
    // Opened after the pruning, so with rawLogsKept at 10 up to 11 logs can remain, this run's
    // included.
    std::string name = OpenDataLog(link.dataLog, state.clock, start.dataLogDir);
    if (start.recordDataLog) start.recordDataLog(name);

    // One reading serves as both times, so the two cannot differ.
    const DateTime now = LocalNow(state);
    SetCcClockOffset(state.ccClock, now, now);
    AddUiLine(state.logs.ui, VersionBanner());
}

}  // namespace mox
