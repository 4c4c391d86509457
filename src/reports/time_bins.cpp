/*
 * Loads the abandon and answer thresholds, in seconds, from the first row of a configuration
 * table. A single status runs through opening, querying and reading, so the first failure skips
 * the rest and defaults replace the whole set.
 */
#include "reports/time_bins.h"

#include <cctype>

#include "platform/format.h"
#include "reports/db/cursor.h"

namespace mox {
namespace {

// "M:S" in seconds: M the leading digits, S the number after the first colon that follows them.
int32_t DurationSeconds(const std::string& text) {
    // "1:30" gives 90, "45" without a colon counts as minutes and gives 2700, and an empty text
    // gives 0.
    size_t i = 0;
    int64_t minutes = 0, seconds = 0;
    // The bound stops each number at 9999999 at most, so the largest result, 609999939, still fits
    // an int32_t.
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && minutes < 1000000; ++i)
        minutes = minutes * 10 + (text[i] - '0');
    size_t colon = text.find(':', i);
    if (colon != std::string::npos)
        for (size_t j = colon + 1; j < text.size() && std::isdigit(static_cast<unsigned char>(text[j])) && seconds < 1000000; ++j)
            seconds = seconds * 10 + (text[j] - '0');
    return static_cast<int32_t>(minutes * 60 + seconds);
}

}  // namespace

TimeBins LoadTimeBins(ServerLog& log, const std::string& configPath) {
    TimeBins bins;
    Database db;
    Cursor rows;
    DbStatus st = OpenDatabase(db, configPath, DbAccess::ReadOnly);
    if (st) st = OpenQuery(db, rows, "SELECT * FROM MANAGER_STATUS_BIN", CursorMode::Snapshot);
    if (st && IsEOF(rows)) st = DbStatus::Error(kDbNoCurrentRecord, "No current record.");
    for (int k = 1; st && k <= kThresholdCount; ++k) {
        DbValue abandon, answer;
        st = GetField(rows, Format("abandon_bin%02d", k), abandon);
        if (st) st = GetField(rows, Format("answer_bin%02d", k), answer);
        if (!st) break;
        // Column numbers start at 01 and the arrays at 0.
        bins.abandon[k - 1] = DurationSeconds(abandon.AsText());
        bins.answer[k - 1] = DurationSeconds(answer.AsText());
    }
    CloseCursor(rows);
    CloseDatabase(db);
    if (!st) {
        // Drops thresholds already read, so stored and default values never mix.
        bins = TimeBins{};
        WriteServerLog(log, "Unable to read time bin from database. Using default");
    }
    return bins;
}

}  // namespace mox
