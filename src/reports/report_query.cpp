/*
 * Answers a range of calendar days with the files to read and the key bounds to use in each, and
 * opens those files for reading. Day arithmetic goes through a serial day number, so adding days,
 * counting them and finding the weekday need no time zone or clock change. Local time comes in at
 * two points: DayOf, and the noon that RangeFiles hands to LocatePeriodFile. Key bounds are
 * half-open texts in the layout DateKeyOf writes, so they compare in date order.
 */
#include "reports/report_query.h"

#include <cstdio>

#include "platform/clock.h"
#include "platform/format.h"

namespace mox {
namespace {

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
long DaysFromCivil(int y, int m, int d) {
    // January and February count as months of the year before, which puts the leap day at the end
    // of the counted year.
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yoe = y - era * 400;
    // Day of a year that begins on 1 March: 1 March gives 0 and 1 January gives (153 * 10 + 2) / 5
    // = 306.
    const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01 the era is 4 and the day in it 135080, so 584388 + 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

// The inverse of DaysFromCivil; ParseReportDay and AddDays rely on the two agreeing exactly.
ReportDay CivilFromDays(long z) {
    z += 719468;
    // Division rounds toward zero, so a negative count is shifted first to get the era below it.
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long doe = z - era * 146097;
    // Takes the leap days out of the day count before dividing by 365; without that, the last days
    // of an era would land in the wrong year.
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    return ReportDay{static_cast<int>(yoe + era * 400 + (m <= 2)), m, d};
}

long Serial(const ReportDay& d) { return DaysFromCivil(d.year, d.month, d.day); }

// Noon of the day, local time: a time inside the day whatever the clock change.
std::time_t NoonOf(const ReportDay& d) {
    std::tm tm{};
    tm.tm_year = d.year - 1900;
    tm.tm_mon = d.month - 1;
    tm.tm_mday = d.day;
    tm.tm_hour = 12;
    tm.tm_isdst = -1;
    return FromLocalTm(tm);
}

ReportDay FirstOfMonth(const ReportDay& d) { return {d.year, d.month, 1}; }
ReportDay NextMonth(const ReportDay& d) { return d.month == 12 ? ReportDay{d.year + 1, 1, 1} : ReportDay{d.year, d.month + 1, 1}; }

}  // namespace

std::optional<ReportDay> ParseReportDay(std::string_view t) {
    if (t.size() != 10 || t[4] != '-' || t[7] != '-') return std::nullopt;
    for (size_t k : {0, 1, 2, 3, 5, 6, 8, 9})
        if (t[k] < '0' || t[k] > '9') return std::nullopt;
    auto num = [&](size_t at, size_t n) {
        int v = 0;
        for (size_t k = at; k < at + n; ++k) v = v * 10 + (t[k] - '0');
        return v;
    };
    ReportDay d{num(0, 4), num(5, 2), num(8, 2)};
    if (d.year < 1900 || d.month < 1 || d.month > 12 || d.day < 1) return std::nullopt;
    // A day past the end of its month comes back as a different date: 31 April returns as 1 May
    // and is refused.
    if (CivilFromDays(Serial(d)) != d) return std::nullopt;  // 31 April, 29 February of 2025
    return d;
}

std::string DayText(const ReportDay& d) { return Format("%04d-%02d-%02d", d.year, d.month, d.day); }
std::string DayKey(const ReportDay& d) { return DayText(d) + " 00:00:00"; }
ReportDay AddDays(const ReportDay& d, int days) { return CivilFromDays(Serial(d) + days); }
int DaysBetween(const ReportDay& from, const ReportDay& to) { return static_cast<int>(Serial(to) - Serial(from)); }

int WeekDayOf(const ReportDay& d) {
    // 1970-01-01 was a Thursday (5).
    const long s = Serial(d);
    // The remainder of a negative serial is negative, hence the added 7. Day 0 gives 4 + 1 = 5,
    // and day -1 gives 3 + 1 = 4, a Wednesday.
    return static_cast<int>(((s % 7) + 7 + 4) % 7) + 1;
}

ReportDay WeekSunday(const ReportDay& d) { return AddDays(d, 1 - WeekDayOf(d)); }

ReportDay DayOf(std::time_t t) {
    const std::tm tm = LocalTm(t);
    return ReportDay{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

std::vector<FileSpan> RangeFiles(const std::string& reportDir, PeriodType kind, const ReportDay& from,
                                 const ReportDay& to) {
    std::vector<FileSpan> files;
    if (to < from) return files;
    const ReportDay end = AddDays(to, 1);
    // Hourly and daily files step by month like the monthly ones, because LocatePeriodFile names
    // all three by month. The first period may begin before `from`.
    ReportDay start = kind == PeriodType::Weekly ? WeekSunday(from) : FirstOfMonth(from);
    while (start < end) {
        const ReportDay next = kind == PeriodType::Weekly ? AddDays(start, 7) : NextMonth(start);
        FileSpan f;
        f.path = LocatePeriodFile(reportDir, kind, NoonOf(start)).path;
        // The outer periods are clipped to the range. For months, 2002-03-15 to 2002-04-10 gives
        // March from 03-15 up to 04-01, then April from 04-01 up to 04-11.
        f.fromKey = DayKey(from < start ? start : from);
        f.toKey = DayKey(end < next ? end : next);
        files.push_back(std::move(f));
        start = next;
    }
    return files;
}

DbStatus OpenForReading(Database& db, const std::string& path) {
    DbOpenOptions options;
    options.busyTimeoutMs = 250;
    return OpenDatabase(db, path, DbAccess::ReadOnly, options);
}

std::string ReadFailureText(const std::string& path, const DbStatus& status) {
    switch (status.code) {
        case kDbFileNotFound: return "There is no report file " + path + " yet.";
        case kDbLocked:
            return "The report file " + path + " is being written and could not be read just now; try again in a moment.";
        case kDbTableNotFound:
            return "The report file " + path + " is still being made (" + status.description + "); try again in a moment.";
        default: return "The report file " + path + " could not be read: " + status.description;
    }
}

}  // namespace mox
