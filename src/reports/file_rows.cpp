/*
 * Reads rows back from an open report file as plain vectors. The line and agent readers share
 * RowsOfInterval and differ only in their query, while OpenSignInRows walks the detail rows in
 * agent order and keeps the last row of an agent when it has no end. A file that is not open gives
 * an empty vector without a log line.
 */
#include "reports/file_rows.h"

#include <string>

namespace mox {
namespace {

void LogFailure(ReportFile& file, const DbStatus& st) {
    if (!st && file.log) WriteServerLog(*file.log, "Read Known Rows: " + st.description);
}

// The query must name its columns g, s, n and name, and have a single placeholder, which receives
// the file's interval text.
std::vector<KnownRow> RowsOfInterval(ReportFile& file, const char* sql) {
    std::vector<KnownRow> rows;
    if (!IsOpen(file)) return rows;
    Cursor c;
    DbStatus st = OpenQuery(file.database, c, sql, CursorMode::ForwardOnly, {file.intervalText});
    // A failed MoveNext ends the loop with its error in st, so the rows gathered so far are
    // returned and the failure is logged below.
    for (; st && !IsEOF(c); st = MoveNext(c)) {
        KnownRow r;
        r.group = static_cast<int>(FieldInt(c, "g"));
        r.subgroup = static_cast<int>(FieldInt(c, "s"));
        r.number = static_cast<int>(FieldInt(c, "n"));
        r.name.Set(FieldText(c, "name"));
        rows.push_back(r);
    }
    LogFailure(file, st);
    return rows;
}

}  // namespace

std::vector<KnownRow> LineRowsOfInterval(ReportFile& file) {
    return RowsOfInterval(file,
                          "SELECT groupNumber AS g, lineSubgroupNumber AS s, lineNumber AS n, lineName AS name "
                          "FROM [Line Report] WHERE datetime = ? ORDER BY rowid");
}

std::vector<KnownRow> AgentRowsOfInterval(ReportFile& file) {
    return RowsOfInterval(file,
                          "SELECT groupNumber AS g, agentSubgroupNumber AS s, agentNum AS n, agentName AS name "
                          "FROM [Agent Report] WHERE datetime = ? ORDER BY rowid");
}

std::vector<OpenSignInRow> OpenSignInRows(ReportFile& file) {
    std::vector<OpenSignInRow> open;
    if (!IsOpen(file)) return open;
    Cursor c;
    // Each agent's rows in the order of their start: the last one tells whether it is signed in.
    DbStatus st = OpenQuery(file.database, c,
                            "SELECT agentNum, agentName, datetime, datetimeEnd FROM [Detail Agent Report] "
                            "ORDER BY agentNum, datetime",
                            CursorMode::ForwardOnly);
    OpenSignInRow last;
    bool lastOpen = false;
    auto keep = [&] {
        if (lastOpen) open.push_back(last);
    };
    for (; st && !IsEOF(c); st = MoveNext(c)) {
        const int agent = static_cast<int>(FieldInt(c, "agentNum"));
        // A change of agent closes the previous one. If agent 7 has a row 08:00 to 12:00 and one
        // from 13:00 without end, only the 13:00 row is kept. Before the first row lastOpen is
        // false, so nothing is added.
        if (agent != last.agent) keep();
        const DateTime start = FieldDate(c, "datetime");
        last.agent = agent;
        last.name.Set(FieldText(c, "agentName"));
        last.start = start.IsValid() ? start.ToTimeT() : 0;
        lastOpen = start.IsValid() && !FieldDate(c, "datetimeEnd").IsValid();
    }
    // The last agent has no following row to trigger keep. After a failed read it is dropped,
    // since an unread later row might show another state.
    if (st) keep();
    LogFailure(file, st);
    return open;
}

}  // namespace mox
