// Nine days of a simulated call centre (Friday 1 to Saturday 9 March 2002, a whole week from
// Sunday 3 March among them) played as pending records through the real drain, accounting
// and report scheduler, with the fake clock following the records. The hourly, daily, weekly
// and monthly files must then hold the figures summed independently from the records.
#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

#include "config/config_create.h"
#include "platform/file.h"
#include "platform/format.h"
#include "support/report_reader.h"
#include "support/temp_dir.h"
#include "week_simulation.h"

namespace mox {
namespace {

using test::LocalTime;
using test::QueryRows;
using test::QueryValue;
using test::SimSums;
using test::SimTable;

// Groups whose figures are all zero (the empty rows of each interval) are left out on both sides.
SimTable NonZero(const SimTable& t) {
    SimTable out;
    for (const auto& [key, sums] : t)
        for (int64_t v : sums)
            if (v != 0) {
                out[key] = sums;
                break;
            }
    return out;
}

// The line and agent figures per interval and group, as the file holds them.
SimTable ReadFile(const std::string& path) {
    SimTable t;
    for (auto& r : QueryRows(path,
                             "SELECT datetime, groupNumber, SUM(inCall), SUM(noCallAnswer), SUM(abandonCall), "
                             "SUM(noOutcall), SUM(totalInNormalTime), SUM(totalHoldNormalTime), "
                             "SUM(totalAbandonTime), SUM(totalLineBusyTime), SUM(noCallABT) FROM [Line Report] "
                             "GROUP BY datetime, groupNumber")) {
        SimSums& s = t[{r[0].AsDate().ToTimeT(), static_cast<int>(r[1].AsInt())}];
        for (int f = test::kSimLineInCall; f <= test::kSimLineLate; ++f) s[f] = r[2 + f].AsInt();
    }
    for (auto& r : QueryRows(path,
                             "SELECT datetime, groupNumber, SUM(inCall), SUM(noOutcall), SUM(totalSigninTime) "
                             "FROM [Agent Report] GROUP BY datetime, groupNumber")) {
        SimSums& s = t[{r[0].AsDate().ToTimeT(), static_cast<int>(r[1].AsInt())}];
        s[test::kSimAgentInCall] = r[2].AsInt();
        s[test::kSimAgentOutCalls] = r[3].AsInt();
        s[test::kSimAgentSignIn] = r[4].AsInt();
    }
    return NonZero(t);
}

// The period totals of the file's "Total Report", in the line figures they come from.
SimTable ReadPeriodTotals(const std::string& path) {
    SimTable t;
    for (auto& r : QueryRows(path,
                             "SELECT datetime, groupNumber, inCall, answer, abandon, outCall, inCallDuration, "
                             "answerTime, abandonTime, answerAfterThres FROM [Total Report] WHERE type = 0")) {
        SimSums& s = t[{r[0].AsDate().ToTimeT(), static_cast<int>(r[1].AsInt())}];
        s[test::kSimLineInCall] = r[2].AsInt();
        s[test::kSimLineAnswered] = r[3].AsInt();
        s[test::kSimLineAbandoned] = r[4].AsInt();
        s[test::kSimLineOutCalls] = r[5].AsInt();
        s[test::kSimLineTalk] = r[6].AsInt();
        s[test::kSimLineHold] = r[7].AsInt();
        s[test::kSimLineAbandonTime] = r[8].AsInt();
        s[test::kSimLineLate] = r[9].AsInt();
    }
    return NonZero(t);
}

SimTable OnlyTotals(const SimTable& t) {
    SimTable out;
    for (auto [key, sums] : t) {
        sums[test::kSimLineBusyTime] = 0;
        for (int f = test::kSimAgentInCall; f < test::kSimFigureCount; ++f) sums[f] = 0;
        out[key] = sums;
    }
    return NonZero(out);
}

SimTable Within(const SimTable& t, std::time_t from, std::time_t to) {
    SimTable out;
    for (const auto& [key, sums] : t)
        if (key.first >= from && key.first < to) out[key] = sums;
    return NonZero(out);
}

std::string Describe(const SimTable& t) {
    std::string s;
    for (const auto& [key, sums] : t) {
        s += Format("%s g%d:", FormatLocalTime(key.first, "%Y-%m-%d %H:%M").c_str(), key.second);
        for (int64_t v : sums) s += Format(" %lld", static_cast<long long>(v));
        s += "\n";
    }
    return s;
}

struct WorkingDir {
    test::TempDir dir;
    std::string old;
    WorkingDir() {
        char buf[4096];
        old = getcwd(buf, sizeof buf) ? buf : ".";
        EXPECT_EQ(chdir(dir.Path().c_str()), 0);
    }
    ~WorkingDir() { EXPECT_EQ(chdir(old.c_str()), 0); }
};

TEST(WeekAccounting, EveryFileAgreesWithTheRecords) {
    test::SimParams params;
    params.start = LocalTime(2002, 3, 1);  // a Friday
    params.days = 9;
    const test::WeekSimulation sim(params);

    WorkingDir wd;
    ASSERT_TRUE(CreateConfigDatabases(".", true, false).ok);
    test::SimServer server(params.start);
    ASSERT_TRUE(server.started);
    const double seconds = server.Play(sim);
    ASSERT_GE(seconds, 0.0);
    std::printf("[ week     ] %zu records (%lld abandoned calls) over %d days accounted in %.2f s\n",
                sim.records.size(), static_cast<long long>(sim.abandonedCalls), params.days, seconds);
    CloseReports(server.reports);
    const std::string log = ReadWholeFile("mox.log").value_or("");

    EXPECT_EQ(log.find("rolling back"), std::string::npos) << log;
    EXPECT_EQ(log.find("Throwing exception"), std::string::npos) << log;
    EXPECT_EQ(log.find("has not been added yet"), std::string::npos) << log;
    EXPECT_EQ(log.find("Out of order"), std::string::npos) << log;

    const std::time_t march = LocalTime(2002, 3, 1), tenth = LocalTime(2002, 3, 10);
    SimTable hours = ReadFile("stats/2002/03/H0302.MDB");
    EXPECT_EQ(Describe(hours), Describe(NonZero(sim.hour)));
    SimTable days = ReadFile("stats/2002/03/D0302.MDB");
    EXPECT_EQ(Describe(days), Describe(NonZero(sim.day)));
    EXPECT_EQ(days.size(), 9u * 5u);

    // Friday and Saturday belong to the week of Sunday 24 February; the whole week of 3 March.
    SimTable weeks = ReadFile("stats/2002/W240202.MDB");
    for (auto& [key, sums] : ReadFile("stats/2002/W030302.MDB")) weeks[key] = sums;
    EXPECT_EQ(Describe(weeks), Describe(NonZero(sim.week)));
    EXPECT_EQ(weeks.size(), 2u * 5u);
    EXPECT_EQ(Describe(ReadFile("stats/2002/03/M0302.MDB")), Describe(NonZero(sim.month)));

    // The period totals: per day in the daily file, per week and month in the others.
    EXPECT_EQ(Describe(Within(ReadPeriodTotals("stats/2002/03/D0302.MDB"), march, tenth)),
              Describe(OnlyTotals(sim.day)));
    SimTable weekTotals = ReadPeriodTotals("stats/2002/W240202.MDB");
    for (auto& [key, sums] : Within(ReadPeriodTotals("stats/2002/W030302.MDB"), LocalTime(2002, 3, 3), tenth))
        weekTotals[key] = sums;
    EXPECT_EQ(Describe(Within(weekTotals, LocalTime(2002, 2, 24), tenth)), Describe(OnlyTotals(sim.week)));
    EXPECT_EQ(Describe(Within(ReadPeriodTotals("stats/2002/03/M0302.MDB"), march, tenth)),
              Describe(OnlyTotals(sim.month)));

    // The weekly file's half-hour summary rows add up to the week's calls.
    int64_t weekCalls = 0;
    for (const auto& [key, sums] : sim.week)
        if (key.first == LocalTime(2002, 3, 3)) weekCalls += sums[test::kSimLineInCall];
    EXPECT_EQ(QueryValue("stats/2002/W030302.MDB", "SELECT SUM(inCall) FROM [Summary Report]").AsInt(), weekCalls);
    auto report = QueryRows("stats/2002/W030302.MDB", "SELECT datetime, datetimeEnd, reportType FROM [Report]");
    ASSERT_EQ(report.size(), 1u);
    EXPECT_EQ(report[0][1].AsText(), "2002-03-09 23:59:59");
    EXPECT_EQ(report[0][2].AsInt(), 3);

    // The abandoned-call store keeps the seven days before its last clean-up at midnight.
    int64_t kept = 0;
    for (const PendingRecord& r : sim.records)
        if (RecordKind(r) == kKindCallerRecord && RecordTimeStamp(r) >= LocalTime(2002, 3, 3)) ++kept;
    EXPECT_EQ(QueryValue("ACD_Abn.mdb", "SELECT count(*) FROM [Abandon Report]").AsInt(), kept);
    EXPECT_GT(kept, 0);
}

// The week of Sunday 28 April 2002 ends in May: its weekly file is summed from April's daily
// file until the month changes and from May's (which holds the last days of April) after it.
TEST(WeekAccounting, AWeekAcrossTheMonthEnd) {
    test::SimParams params;
    params.start = LocalTime(2002, 4, 28);
    params.days = 7;
    params.groups = 3;
    const test::WeekSimulation sim(params);

    WorkingDir wd;
    ASSERT_TRUE(CreateConfigDatabases(".", true, false).ok);
    test::SimServer server(params.start);
    ASSERT_TRUE(server.started);
    ASSERT_GE(server.Play(sim), 0.0);
    CloseReports(server.reports);
    const std::string log = ReadWholeFile("mox.log").value_or("");
    EXPECT_EQ(log.find("rolling back"), std::string::npos) << log;
    EXPECT_EQ(log.find("Throwing exception"), std::string::npos) << log;

    const std::time_t april = LocalTime(2002, 4, 1), may = LocalTime(2002, 5, 1), june = LocalTime(2002, 6, 1);
    EXPECT_EQ(Describe(ReadFile("stats/2002/04/H0402.MDB")), Describe(Within(sim.hour, april, may)));
    EXPECT_EQ(Describe(ReadFile("stats/2002/05/H0502.MDB")), Describe(Within(sim.hour, may, june)));
    EXPECT_EQ(Describe(ReadFile("stats/2002/04/D0402.MDB")), Describe(Within(sim.day, april, may)));
    EXPECT_EQ(Describe(ReadFile("stats/2002/05/D0502.MDB")), Describe(NonZero(sim.day)))
        << "May's daily file with the last days of April copied in";
    EXPECT_EQ(Describe(ReadFile("stats/2002/W280402.MDB")), Describe(NonZero(sim.week)));
    EXPECT_EQ(Describe(ReadFile("stats/2002/04/M0402.MDB")), Describe(Within(sim.month, april, may)));
    EXPECT_EQ(Describe(ReadFile("stats/2002/05/M0502.MDB")), Describe(Within(sim.month, may, june)));

    EXPECT_EQ(Describe(ReadPeriodTotals("stats/2002/W280402.MDB")), Describe(OnlyTotals(sim.week)));
    EXPECT_EQ(Describe(ReadPeriodTotals("stats/2002/04/M0402.MDB")), Describe(OnlyTotals(Within(sim.month, april, may))));
    EXPECT_EQ(Describe(Within(ReadPeriodTotals("stats/2002/05/M0502.MDB"), may, june)),
              Describe(OnlyTotals(Within(sim.month, may, june))));
}

}  // namespace
}  // namespace mox
