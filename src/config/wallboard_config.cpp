/*
 * Turns the rows of four database tables into plain structs. LoadWallboardConfig opens the
 * database and hands ReadTable one SQL statement and one callback per table; the callback reads
 * the columns of the current row, converts them and appends the result to its own vector. The
 * tables share nothing but the open database and the log, so no callback depends on what another
 * has read. Stored numbers carry an offset that is taken off here: groups start at 1000, figures
 * and comparisons at 100.
 */
#include "config/wallboard_config.h"

#include <cstdlib>

#include "config/config_query.h"

namespace mox {
namespace {

constexpr int kSystemGroupKey = 900;
constexpr int kFirstGroupKey = 1000;
constexpr int kFigureOffset = 100;

// The arguments pass through a C variadic call, so each must match its conversion in `format`;
// keys are therefore cast to long long for %lld. Without a log in `config` the line is dropped.
void Log(const ConfigDatabases& config, const char* format, auto... args) {
    if (config.log) WriteServerLogF(*config.log, format, args...);
}

// A group key of an alarm or a schedule: 900 the whole system, 1000..1049 groups 1..50.
bool ListGroup(int64_t key, uint8_t& group) {
    if (key == kSystemGroupKey) {
        group = 0;
        return true;
    }
    // Key 1000 gives group 1 and key 1049 group 50. On false `group` is left as it was, and the
    // callers drop the row.
    if (key < kFirstGroupKey || key > kFirstGroupKey + 49) return false;
    group = static_cast<uint8_t>(key - 999);
    return true;
}

// Reads every row of one statement; a database error ends the table and is logged.
template <class Row>
void ReadTable(const ConfigDatabases& config, Database& db, const char* table, const char* sql, Row row) {
    Cursor rows;
    DbStatus st = OpenQuery(db, rows, sql, CursorMode::Dynaset);
    // `st` carries the result of the open as well as of each move, so a failed open skips the loop
    // and still reaches the log line below. A callback that returns early skips just its own row,
    // because the move happens here.
    while (st && !IsEOF(rows)) {
        row(rows);
        st = MoveNext(rows);
    }
    if (!st) Log(config, "Load Wallboards - %s: %s", table, st.description.c_str());
}

}  // namespace

int32_t LeadingNumber(const std::string& text) {
    // strtol skips leading blanks and stops at the first character that is not a digit, so "12abc"
    // gives 12 and text without a number gives 0.
    long v = std::strtol(text.c_str(), nullptr, 10);
    // Clamps rather than wraps where long has 64 bits: "3000000000" gives 2147483647.
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

void ParseScheduleTime(const std::string& text, uint8_t& hour, uint8_t& minute) {
    const std::string t = text.empty() ? "00:00" : text;
    // For "08:45" the number stops at the colon and gives 8; base 10 keeps the leading zero from
    // meaning octal. The minute comes from "45", the text after the colon.
    hour = static_cast<uint8_t>(LeadingNumber(t));
    size_t colon = t.find(':');
    minute = colon == std::string::npos ? 0 : static_cast<uint8_t>(LeadingNumber(t.substr(colon + 1)));
}

WallboardConfig LoadWallboardConfig(const ConfigDatabases& config) {
    WallboardConfig out;
    Database db;
    if (DbStatus st = OpenConfigDb(config, kConfigDbName, db); !st) {
        Log(config, "Load Wallboards - Unable to open configuration database: %s", st.description.c_str());
        return out;
    }
    ReadTable(config, db, "ACD_VIREO_WALLBOARD",
              "SELECT wallboard_key, group_key, title_on, title, type, ip_address, summary, buzzar, parm_1, parm_2, "
              "parm_3, parm_4, parm_5, parm_6, active_wallboard FROM ACD_VIREO_WALLBOARD",
              [&, seen = 0](Cursor& c) mutable {
                  // `seen` lives in the callback and counts inactive rows too. Row 17 logs the one
                  // message, later rows pass silently, and the cursor still runs to the end.
                  if (++seen > kConfigWallboardRows) {
                      if (seen == kConfigWallboardRows + 1)
                          Log(config, "Load Wallboards - more than %d wallboard rows, the rest are not loaded",
                              kConfigWallboardRows);
                      return;
                  }
                  WallboardBoardRow r;
                  r.type = static_cast<int32_t>(FieldInt(c, "type"));
                  r.active = FieldInt(c, "active_wallboard") != 0;
                  // An inactive row is appended all the same: the position in `boards` is the
                  // slot, so leaving the row out would shift the boards after it.
                  if (r.active) {
                      int64_t key = FieldInt(c, "group_key");
                      // Key 1004 gives group 5; a key below 1000, such as 900, gives 0.
                      r.group = key >= kFirstGroupKey ? static_cast<int32_t>(key - 999) : 0;
                      if (r.group > 50)
                          Log(config, "Load Wallboards - wallboard %lld: group key %lld names no group",
                              static_cast<long long>(FieldInt(c, "wallboard_key")), static_cast<long long>(key));
                      r.titleOn = FieldInt(c, "title_on") != 0;
                      if (r.titleOn) r.title = FieldText(c, "title").substr(0, 16);
                      r.address = FieldText(c, "ip_address").substr(0, 29);
                      r.summary = FieldInt(c, "summary") != 0;
                      r.buzzer = FieldInt(c, "buzzar") != 0;
                      static const char* kParms[6] = {"parm_1", "parm_2", "parm_3", "parm_4", "parm_5", "parm_6"};
                      // A stored 100 becomes figure 0 and a stored 103 figure 3.
                      for (int i = 0; i < 6; ++i)
                          r.figures[i] = static_cast<int32_t>(FieldInt(c, kParms[i]) - kFigureOffset);
                  }
                  out.boards.push_back(std::move(r));
              });

    ReadTable(config, db, "ACD_WALLBOARD_MESSAGE", "SELECT message_key, message FROM ACD_WALLBOARD_MESSAGE",
              [&](Cursor& c) {
                  int64_t key = FieldInt(c, "message_key");
                  // The upper bound keeps 32 free, which alarms and schedules use for "no
                  // message".
                  if (key < 0 || key > 31) {
                      Log(config, "Load Wallboards - message key %lld is not 0..31, skipped", static_cast<long long>(key));
                      return;
                  }
                  out.messages.push_back({static_cast<int32_t>(key), FieldText(c, "message").substr(0, 79)});
              });

    ReadTable(config, db, "ACD_WALLBOARD_ALARM",
              "SELECT group_key, alarm_key, parameter, function, threshold, message_key FROM ACD_WALLBOARD_ALARM",
              [&](Cursor& c) {
                  int64_t message = FieldInt(c, "message_key");
                  int64_t key = FieldInt(c, "alarm_key");
                  // -1 is let through because it stands for an alarm without a message. The test
                  // works on the full 64-bit value, before the narrowing to a byte that would turn
                  // 256 into 0.
                  if (message >= 32 || message < -1) {
                      Log(config, "Load Wallboards - alarm %lld: message key %lld is not -1..31, skipped",
                          static_cast<long long>(key), static_cast<long long>(message));
                      return;
                  }
                  WallboardAlarmRow r;
                  if (!ListGroup(FieldInt(c, "group_key"), r.group)) {
                      Log(config, "Load Wallboards - alarm %lld: group key %lld is neither 900 nor a group, skipped",
                          static_cast<long long>(key), static_cast<long long>(FieldInt(c, "group_key")));
                      return;
                  }
                  r.alarmKey = static_cast<uint8_t>(key);
                  r.messageKey = message == -1 ? 32 : static_cast<uint8_t>(message);
                  r.figure = static_cast<int32_t>(FieldInt(c, "parameter") - kFigureOffset);
                  r.comparison = static_cast<int32_t>(FieldInt(c, "function") - kFigureOffset);
                  r.threshold = LeadingNumber(FieldText(c, "threshold"));   // empty reads as 0
                  out.alarms.push_back(r);
              });

    ReadTable(config, db, "ACD_WALLBOARD_SCHEDULE",
              "SELECT group_key, schedule_key, day, time, message_key FROM ACD_WALLBOARD_SCHEDULE", [&](Cursor& c) {
                  WallboardScheduleRow r;
                  int64_t key = FieldInt(c, "schedule_key");
                  if (!ListGroup(FieldInt(c, "group_key"), r.group)) {
                      Log(config, "Load Wallboards - schedule %lld: group key %lld is neither 900 nor a group, skipped",
                          static_cast<long long>(key), static_cast<long long>(FieldInt(c, "group_key")));
                      return;
                  }
                  r.scheduleKey = static_cast<uint8_t>(key);
                  int64_t message = FieldInt(c, "message_key");
                  // A message key out of range does not cost the row here, as it does for an
                  // alarm: 40 becomes 32 and the schedule stays.
                  r.messageKey = message >= 0 && message <= 31 ? static_cast<uint8_t>(message) : 32;
                  r.day = static_cast<int32_t>(FieldInt(c, "day"));
                  ParseScheduleTime(FieldText(c, "time"), r.hour, r.minute);
                  out.schedules.push_back(r);
              });
    return out;
}

}  // namespace mox
