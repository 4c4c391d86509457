// The one read other subsystems make of the report files: per group the figures of the hour
// and of the day so far, with which the live hour and day counters are restored after a
// start or a lost link.
#pragma once

#include <cstdint>
#include <ctime>
#include <span>
#include <string>

#include "core/log/server_log.h"
#include "db/database.h"
#include "reports/report_period.h"

namespace mox {

struct WallboardGroupSummary {
    int32_t group = 0;
    int32_t inCall = 0;
    int32_t abandonCall = 0;
    int32_t outCall[4] = {};  // noOutcall of agent subgroups 1..4
    int32_t noCallAnswer = 0;
    int32_t noCallABT = 0;
};

inline constexpr int kSummaryEntriesPerFile = 50;
inline constexpr int kSummaryEntries = 2 * kSummaryEntriesPerFile;  // the hour's, then the day's

// Fills up to 50 entries, in group order, from the hourly file (rows of the hour of `time`) or
// the daily file (rows of its day); nothing for other kinds. A failure logs
// "Wall Board Summary: %s"; the entries filled so far stay.
void WallBoardSummary(Database& db, PeriodType kind, std::time_t time,
                      std::span<WallboardGroupSummary, kSummaryEntriesPerFile> out, ServerLog& log);

// The 100 entries: the hourly file's into 0..49, the daily file's into 50..99, each read
// through a connection of its own (the files run in WAL mode, so this never blocks the UI
// thread's writes and sees what it has committed). False when a file could not be opened
// (logged). Any thread.
bool ReportStoreSummary(const std::string& reportDir, std::time_t time,
                        std::span<WallboardGroupSummary, kSummaryEntries> out, ServerLog& log);

}  // namespace mox
