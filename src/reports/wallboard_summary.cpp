/*
 * Turns two grouped queries per report file into one fixed array of group entries.
 * ReportStoreSummary opens the hourly and then the daily file read-only and hands each its own
 * half of the array, which WallBoardSummary fills. The line query creates the entries and has to
 * run first, because the agent query only adds outgoing-call figures to entries that exist.
 */
#include "reports/wallboard_summary.h"

#include "db/cursor.h"
#include "reports/rollups.h"

namespace mox {

void WallBoardSummary(Database& db, PeriodType kind, std::time_t time,
                      std::span<WallboardGroupSummary, kSummaryEntriesPerFile> out, ServerLog& log) {
    if (kind != PeriodType::Hourly && kind != PeriodType::Daily) return;
    // Rows are matched by equality, so the key has to be the start of the interval: in the hourly
    // file 14:35 asks for the rows stamped 14:00.
    const DbValue key = DateParam(IntervalStart(kind, time));
    Cursor lines;
    DbStatus st = OpenQuery(db, lines,
                            "SELECT groupNumber, SUM(inCall) AS sumInCall, SUM(abandonCall) AS sumAbandonCall, "
                            "SUM(noCallAnswer) AS sumNoCallAnswer, SUM(noCallABT) AS sumNoCallABT FROM [Line Report] "
                            "WHERE datetime = ? GROUP BY groupNumber ORDER BY groupNumber",
                            CursorMode::ForwardOnly, {key});
    size_t filled = 0;
    // `st` is tested first, so the cursor is not examined after a failed query or step. Once 50
    // entries are filled the remaining rows, the highest group numbers, are dropped; unfilled
    // entries keep what the caller put in them.
    for (; st && !IsEOF(lines) && filled < out.size(); st = MoveNext(lines)) {
        WallboardGroupSummary& e = out[filled++];
        e.group = static_cast<int32_t>(FieldInt(lines, "groupNumber"));
        e.inCall = static_cast<int32_t>(FieldInt(lines, "sumInCall"));
        e.abandonCall = static_cast<int32_t>(FieldInt(lines, "sumAbandonCall"));
        e.noCallAnswer = static_cast<int32_t>(FieldInt(lines, "sumNoCallAnswer"));
        e.noCallABT = static_cast<int32_t>(FieldInt(lines, "sumNoCallABT"));
    }
    Cursor agents;
    if (st)
        st = OpenQuery(db, agents,
                       "SELECT groupNumber, agentSubgroupNumber, SUM(noOutcall) AS sumNoOutcall FROM [Agent Report] "
                       "WHERE datetime = ? GROUP BY groupNumber, agentSubgroupNumber "
                       "ORDER BY groupNumber, agentSubgroupNumber",
                       CursorMode::ForwardOnly, {key});
    // Both results are in group order, so one walk through the entries matches them.
    size_t at = 0;
    for (; st && !IsEOF(agents); st = MoveNext(agents)) {
        int64_t group = FieldInt(agents, "groupNumber");
        while (at < filled && out[at].group != group) ++at;
        if (at == filled) break;
        int64_t subgroup = FieldInt(agents, "agentSubgroupNumber");
        // Subgroups 1 to 4 map to indexes 0 to 3; another value, such as 0, would index outside
        // the array.
        if (subgroup >= 1 && subgroup <= 4)
            out[at].outCall[subgroup - 1] = static_cast<int32_t>(FieldInt(agents, "sumNoOutcall"));
    }
    if (!st) WriteServerLogF(log, "Wall Board Summary: %s", st.description.c_str());
}

bool ReportStoreSummary(const std::string& reportDir, std::time_t time,
                        std::span<WallboardGroupSummary, kSummaryEntries> out, ServerLog& log) {
    const PeriodType kinds[] = {PeriodType::Hourly, PeriodType::Daily};
    bool read = true;
    for (int i = 0; i < 2; ++i) {
        Database db;
        DbStatus st = OpenDatabase(db, LocatePeriodFile(reportDir, kinds[i], time).path, DbAccess::ReadOnly);
        if (!st) {
            WriteServerLogF(log, "Wall Board Summary: %s", st.description.c_str());
            // The loop goes on, so the daily half is still filled when the hourly file cannot be
            // opened.
            read = false;
            continue;
        }
        // i = 0 passes entries 0..49, i = 1 entries 50..99. A query that fails in here is logged
        // but leaves `read` true.
        WallBoardSummary(db, kinds[i], time,
                         out.subspan(static_cast<size_t>(i) * kSummaryEntriesPerFile).first<kSummaryEntriesPerFile>(),
                         log);
    }
    return read;
}

}  // namespace mox
