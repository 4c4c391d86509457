// The wallboards, their stored messages, alarms and schedules as configured in four tables
// of "ACDConfig.mdb", read once at start-up and converted to the values the wallboard model
// takes. UI thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "config/config_files.h"

namespace mox {

inline constexpr int kConfigWallboardRows = 16;   // further rows are not loaded

// ACD_VIREO_WALLBOARD. An inactive row keeps only its type; every other field is cleared.
struct WallboardBoardRow {
    bool active = false;
    int32_t type = 0;
    int32_t group = 0;              // group_key - 999 for keys of 1000 and more, else 0
    bool titleOn = false;
    std::string title;              // title on: cut to 16 characters; else empty
    std::string address;            // cut to 29 characters
    bool summary = false;
    bool buzzer = false;
    std::array<int32_t, 6> figures{};   // parm_n - 100 (15 none); inactive rows 0
};

// ACD_WALLBOARD_MESSAGE; only keys 0..31 are taken.
struct WallboardMessageRow {
    int32_t key = 0;
    std::string text;               // cut to 79 characters
};

// ACD_WALLBOARD_ALARM; rows whose message key is 32 or more, or below -1, are not taken.
struct WallboardAlarmRow {
    uint8_t alarmKey = 0;           // low byte
    uint8_t messageKey = 32;        // -1 reads as 32, none
    uint8_t group = 0;              // 900 the whole system (0), else group_key - 999
    int32_t figure = 0;             // parameter - 100
    int32_t comparison = 0;         // function - 100
    int32_t threshold = 0;          // the text's leading decimal number
};

// ACD_WALLBOARD_SCHEDULE.
struct WallboardScheduleRow {
    uint8_t scheduleKey = 0;        // low byte
    uint8_t messageKey = 32;        // 0..31 as read, any other value none
    uint8_t group = 0;              // 900 gives 0, else group_key - 999
    int32_t day = 0;                // 0..9 as read
    uint8_t hour = 0;               // "HH:MM": the leading number
    uint8_t minute = 0;             // the number after the first ':'; 0 without one
};

struct WallboardConfig {
    std::vector<WallboardBoardRow> boards;   // at most 16; the n-th drives slot n
    std::vector<WallboardMessageRow> messages;
    std::vector<WallboardAlarmRow> alarms;
    std::vector<WallboardScheduleRow> schedules;
};

// Reads the four tables in the order wallboards, messages, alarms, schedules, each from its
// first row to its last. A database error while a table is read ends that table (the rows
// read so far stay) and the next table is read; a missing database gives an empty
// configuration. Every error and skipped row gets one line in the configuration's log.
WallboardConfig LoadWallboardConfig(const ConfigDatabases& config);

// The conversions of single columns, shared with the tests.
int32_t LeadingNumber(const std::string& text);          // "02:30" gives 2, "" 0
void ParseScheduleTime(const std::string& text, uint8_t& hour, uint8_t& minute);

}  // namespace mox
