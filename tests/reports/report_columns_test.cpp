// Every column of every report table: a distinct value written through the table's writer is
// read back by the column's name from the file, from a copy of the file's rows and from the
// roll-up sums, so a column filled from the wrong figure, or not at all, fails here.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "reports/report_writers.h"
#include "reports/rollups.h"
#include "support/report_reader.h"
#include "support/temp_dir.h"

namespace mox {
namespace {

using test::LocalTime;
using test::QueryRows;
using Expected = std::map<std::string, DbValue>;

// The int32 figures of a struct and the columns that hold them, written down here apart from
// the table descriptors so that the two are checked against each other.
template <class F>
struct FigureColumns {
    // The list order decides the values, because Fill walks it from front to back. The name must
    // match the table's column letter for letter, since CheckRow looks it up in a case-sensitive
    // map.
    std::vector<std::pair<const char*, int32_t F::*>> ints;
    // Each member here is a whole array of kBinCount figures, and one stem stands for that many
    // columns.
    std::vector<std::pair<const char*, int32_t (F::*)[kBinCount]>> bins;  // "<stem>0" .. "<stem>6"

    // Gives every figure its own value and notes what its column must hold.
    F Fill(int& next, Expected& expect) const {
        // Fill assigns just the members listed. Any other member keeps what default construction
        // gives it, so number and name fields have to be set on the returned struct afterwards.
        F f;
        // The chain runs from right to left: the counter's value goes into the struct member, then
        // the same value into the expectation. With next at 1000 the first figure and its column
        // both get 1000, and next becomes 1001.
        for (auto [column, member] : ints) expect[column] = f.*member = next++;
        // Bins are numbered after the plain figures. In the Line Report the 17 plain figures take
        // 1014 to 1030, so ansCallBin0 to ansCallBin6 take 1031 to 1037 and abnCallBin0 to
        // abnCallBin6 take 1038 to 1044.
        for (auto [stem, member] : bins)
            for (int i = 0; i < kBinCount; ++i) expect[stem + std::to_string(i)] = (f.*member)[i] = next++;
        return f;
    }
};

// What one table must hold after its writer has run, and which of the later stages its row takes
// part in. The cases are collected first and then checked against the daily, the copied and the
// weekly file in turn.
struct TableCase {
    // The table's name as it stands in the database. Several names contain spaces, so CheckRow
    // puts it in brackets or quotes when it builds SQL.
    const char* table;
    Expected expect;     // every column of the row
    bool copied = true;  // the row is carried by the copy of a period's rows
    // An empty list means that the weekly file is not checked for this table.
    std::vector<std::string> summed;  // the columns a sum step carries into the weekly file
};

// The three report files of the test, opened for the same moment. The order of the members
// matters: the log is built on the clock and the report files on the log, so each must be declared
// after what it uses. The directory comes first and is therefore destroyed last.
struct Files {
    test::TempDir dir;
    FakeClock clock{0};
    ServerLog log{clock};
    ReportFile daily{PeriodType::Daily, log};
    ReportFile copy{PeriodType::Daily, log};
    ReportFile weekly{PeriodType::Weekly, log};
    // The start of the daily interval, and the lower end of the range that is copied and summed.
    const std::time_t day = LocalTime(2002, 3, 13);  // a Wednesday
    // 10:40 is chosen so that the half hour starts at 10:30 and the day at 00:00. A row stamped
    // with the wrong one of the two then shows up in its datetime column.
    const std::time_t at = LocalTime(2002, 3, 13, 10, 40);
    Files() {
        OpenServerLog(log, dir.File("mox.log"));
        daily.reportDir = dir.Path() + "/a/";
        // The copy is a daily file of the same month, so it would get the same file name as the
        // daily one. A directory of its own keeps the two apart.
        copy.reportDir = dir.Path() + "/b/";
        weekly.reportDir = dir.Path() + "/a/";
        // OpenPeriod gives a positive result on success. The checks are EXPECT and not ASSERT
        // because googletest's ASSERT macros return from the function, which does not compile in a
        // constructor.
        EXPECT_GT(OpenPeriod(daily, at), 0);
        EXPECT_GT(OpenPeriod(copy, at), 0);
        EXPECT_GT(OpenPeriod(weekly, at), 0);
        // The Summary and Customer Route rows are expected at 10:30:00, the start of the half hour
        // that holds 10:40.
        SetHalfHour(daily, at);
    }
};

// Checks the one row of the table: every column has an expected value and holds it.
void CheckRow(const ReportFile& file, const TableCase& c, const std::vector<std::string>* only = nullptr) {
    // The checks below are shared by all the tables and files, so a failure has to say which table
    // in which file it belongs to.
    SCOPED_TRACE(std::string(c.table) + " in " + file.path);
    // The column names come from the database and not from the expectation, so a column the test
    // knows nothing about is found too. They arrive in declared order, the order SELECT * also
    // uses, and index i therefore means the same column in both results.
    auto columns = QueryRows(file.path, std::string("SELECT name FROM pragma_table_info('") + c.table + "')");
    auto rows = QueryRows(file.path, std::string("SELECT * FROM [") + c.table + "]");
    // Exactly one row is required, so a row that was never written fails as well as one written
    // twice. ASSERT leaves this function only; the caller goes on to the next table.
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_EQ(rows[0].size(), columns.size());
    for (size_t i = 0; i < columns.size(); ++i) {
        const std::string name = columns[i][0].AsText();
        // With a list given, the columns outside it are passed over. The weekly rows are compared
        // this way, in their figures and not in their dates, keys and names.
        if (only && std::find(only->begin(), only->end(), name) == only->end()) continue;
        auto e = c.expect.find(name);
        // A column added to a table without an expected value stops here, before the iterator is
        // used.
        ASSERT_NE(e, c.expect.end()) << "no value is expected in column " << name;
        // NULL is tested before the kinds, so that columns such as notes in the Report and numDays
        // in the Total Report must really be NULL and are not compared through a conversion.
        if (e->second.IsNull())
            EXPECT_TRUE(rows[0][i].IsNull()) << name;
        else if (e->second.kind == DbValue::Kind::Text)
            EXPECT_EQ(rows[0][i].AsText(), e->second.AsText()) << name;
        else
            EXPECT_EQ(rows[0][i].AsInt(), e->second.AsInt()) << name;
    }
    // Without a list, each column has been found in the expectation by now, so equal sizes mean
    // that the two sets of names are the same. This count is made with a list too, because expect
    // still describes the whole row.
    EXPECT_EQ(c.expect.size(), columns.size()) << "an expected column is missing from the table";
}

// The names come out in the map's sorted order, not in column order. That does no harm, as
// CheckRow just searches the list.
std::vector<std::string> Keys(const Expected& e) {
    std::vector<std::string> k;
    for (const auto& [name, v] : e) k.push_back(name);
    return k;
}

TEST(ReportColumns, EveryColumnOfEveryTableReadsBackByName) {
    Files f;
    // One counter serves all the tables and is never reset. It gives out 1000 to 1115 in the order
    // of the blocks below, so no two figures share a value, even across tables, and a figure in
    // the wrong column cannot match by chance.
    int next = 1000;
    std::vector<TableCase> cases;
    const std::string day = "2002-03-13 00:00:00", halfHour = "2002-03-13 10:30:00";
    // Collects a case after its writer has succeeded. The figures are passed apart from the rest
    // of the row because just the figures can be summed.
    auto add = [&](const char* table, Expected figures, Expected rest, bool copied = true, bool summed = true) {
        // The list of summed columns is taken from figures before rest is merged in. Merging first
        // would put dates, keys and names among the sums.
        TableCase c{table, figures, copied, summed ? Keys(figures) : std::vector<std::string>{}};
        // insert leaves existing entries alone, so a name given in both maps would keep its figure
        // value.
        c.expect.insert(rest.begin(), rest.end());
        cases.push_back(std::move(c));
    };

    {
        Expected e;
        // The six figures take 1000 to 1005. The thresholds are left out of the bins and set by
        // hand below, because their last element does not reach the file as it stands in the
        // struct.
        ReportFigures r = FigureColumns<ReportFigures>{{{"incomingTalkTime", &ReportFigures::incomingTalkTime},
                                                        {"busyTime", &ReportFigures::busyTime},
                                                        {"allAgentBusyCount", &ReportFigures::allAgentBusyCount},
                                                        {"allLineBusyCount", &ReportFigures::allLineBusyCount},
                                                        {"totalTimeAllAgentBusy", &ReportFigures::totalTimeAllAgentBusy},
                                                        {"totalTimeAllLineBusy", &ReportFigures::totalTimeAllLineBusy}},
                                                       {}}
                              .Fill(next, e);
        // With LiveEndDate() as the end, datetimeEnd is expected to equal the start of the
        // interval. notes is given no text and must be NULL.
        Expected rest{{"datetime", day}, {"datetimeEnd", day}, {"reportType", static_cast<int>(PeriodType::Daily)}, {"version", 4}, {"notes", DbValue()}};
        // The thresholds of the first six bins; the seventh has none.
        for (int i = 0; i < kBinCount; ++i) {
            // The struct gets a value in all seven places, the last ones being 70 and 77, so that
            // a writer which stored the seventh would be noticed.
            r.ansTime[i] = 10 * (i + 1);
            r.abnTime[i] = 11 * (i + 1);
            // For i = 0 the column must hold 10 and for i = 5 it must hold 60, but for i = 6 it
            // must hold 0 although the struct has 70 there.
            rest["ansTime" + std::to_string(i)] = i < kBinCount - 1 ? 10 * (i + 1) : 0;
            rest["abnTime" + std::to_string(i)] = i < kBinCount - 1 ? 11 * (i + 1) : 0;
        }
        ASSERT_EQ(UpdateReport(f.daily, r, LiveEndDate(), false), Status::Ok);
        // The thresholds are in rest and not in e, so the weekly check covers the six figures and
        // leaves the thresholds out.
        add("Report", e, rest);
    }
    {
        Expected e;
        GroupFigures g = FigureColumns<GroupFigures>{{{"numAllLineBusy", &GroupFigures::numAllLineBusy},
                                                      {"totalTimeAllLineBusy", &GroupFigures::totalTimeAllLineBusy},
                                                      {"numAllAgentBusy", &GroupFigures::numAllAgentBusy},
                                                      {"totalTimeAllAgentBusy", &GroupFigures::totalTimeAllAgentBusy}},
                                                     {}}
                             .Fill(next, e);
        // Number and name are set after Fill, which returns a newly made struct. They end up in
        // the key columns of the row.
        g.number = 7;
        g.name.Set("Sales");
        ASSERT_EQ(UpdateGroup(f.daily, g, true, false), Status::Ok);
        add("Group Report", e, {{"datetime", day}, {"groupNumber", 7}, {"groupName", "Sales"}});
    }
    // Line and agent subgroups share one struct but have a table and a writer each, so the same
    // steps run once for either kind.
    for (bool lines : {true, false}) {
        Expected e;
        // The same two members go to differently named columns. busyCount is 1010 under
        // numAllLineBusy in the first pass and 1012 under numAllAgentBusy in the second, so a
        // writer that used the other table's row would fail.
        SubgroupFigures s = FigureColumns<SubgroupFigures>{{{lines ? "numAllLineBusy" : "numAllAgentBusy",
                                                             &SubgroupFigures::busyCount},
                                                            {lines ? "totalTimeAllLineBusy" : "totalTimeAllAgentBusy",
                                                             &SubgroupFigures::busyTime}},
                                                           {}}
                                .Fill(next, e);
        s.number = 4;
        s.name.Set(lines ? "LnGp04" : "AgGp04");
        Expected rest{{"datetime", day}, {"groupNumber", 7}};
        if (lines) {
            // The group number 7 is an argument of its own, as the struct here is given just the
            // subgroup's number and name.
            ASSERT_EQ(UpdateLineSubgroup(f.daily, 7, s, true, false), Status::Ok);
            rest.insert({{"lineSubgroupNumber", 4}, {"lineSubgroupName", "LnGp04"}});
            add("Line Subgroup Report", e, rest);
        } else {
            ASSERT_EQ(UpdateAgentSubgroup(f.daily, 7, s, true, false), Status::Ok);
            rest.insert({{"agentSubgroupNumber", 4}, {"agentSubgroupName", "AgGp04"}});
            add("Agent Subgroup Report", e, rest);
        }
    }
    {
        using L = LineFigures;
        Expected e;
        // The column is spelled noOutCall here but noOutcall in the Agent Report, while the member
        // is noOutcall in both structs. The strings follow the tables, not the members.
        L l = FigureColumns<L>{{{"noAnsOther", &L::noAnsOther},
                                {"noOverflow", &L::noOverflow},
                                {"inCall", &L::inCall},
                                {"noCallAnswer", &L::noCallAnswer},
                                {"noOutCall", &L::noOutcall},
                                {"abandonCall", &L::abandonCall},
                                {"noCallAD", &L::noCallAD},
                                {"noCallABT", &L::noCallABT},
                                {"noHelpcall", &L::noHelpcall},
                                {"noTxcall", &L::noTxcall},
                                {"noNtcall", &L::noNtcall},
                                {"totalInNormalTime", &L::totalInNormalTime},
                                {"totalOutNormalTime", &L::totalOutNormalTime},
                                {"totalHoldNormalTime", &L::totalHoldNormalTime},
                                {"totalAbandonTime", &L::totalAbandonTime},
                                {"totalLineBusyTime", &L::totalLineBusyTime},
                                {"totalTransTime", &L::totalTransTime}},
                               {{"ansCallBin", &L::ansCallBin}, {"abnCallBin", &L::abnCallBin}}}
                  .Fill(next, e);
        l.number = 201;
        l.name.Set("Ln201");
        ASSERT_EQ(UpdateLine(f.daily, 7, 4, l, true, false), Status::Ok);
        add("Line Report", e,
            {{"datetime", day}, {"groupNumber", 7}, {"lineSubgroupNumber", 4}, {"lineNumber", 201}, {"lineName", "Ln201"}});

        // The summary takes the line-shaped figures of a group, under names of its own.
        Expected s;
        // A second struct with fresh values is used, so that the two tables cannot be confused:
        // inCall is 1016 in the Line Report and 1045 here. Members that have no summary column are
        // not listed.
        L sum = FigureColumns<L>{{{"inCall", &L::inCall},
                                  {"noCallAnswer", &L::noCallAnswer},
                                  {"noCallABT", &L::noCallABT},
                                  {"noOutgoingCall", &L::noOutcall},
                                  {"noAbandonCall", &L::abandonCall},
                                  {"noNtCall", &L::noNtcall},
                                  {"noOverflow", &L::noOverflow},
                                  {"totalTimeAllLineBusy", &L::totalLineBusyTime},
                                  {"totalHoldTime", &L::totalHoldNormalTime},
                                  {"totalInTime", &L::totalInNormalTime},
                                  {"totalAbandonTime", &L::totalAbandonTime}},
                                 {}}
                    .Fill(next, s);
        ASSERT_EQ(UpdateSummary(f.daily, 7, sum, false), Status::Ok);
        // The row is stamped with the half hour, not the day. It is carried by the copy, but its
        // figures are not looked for in the weekly file.
        add("Summary Report", s, {{"datetime", halfHour}, {"groupNumber", 7}}, true, false);
    }
    {
        using A = AgentFigures;
        Expected e;
        // The 16 plain figures take 1056 to 1071 and the answer bins 1072 to 1078. There are no
        // bins for abandoned calls in this table.
        A a = FigureColumns<A>{{{"noOverflow", &A::noOverflow},
                                {"inCall", &A::inCall},
                                {"noCallAnswer", &A::noCallAnswer},
                                {"noOutcall", &A::noOutcall},
                                {"noCallAD", &A::noCallAD},
                                {"noCallABT", &A::noCallABT},
                                {"noHelpcall", &A::noHelpcall},
                                {"noTxcall", &A::noTxcall},
                                {"totalInNormalTime", &A::totalInNormalTime},
                                {"totalSigninTime", &A::totalSigninTime},
                                {"totalOutNormalTime", &A::totalOutNormalTime},
                                {"totalActiveTime", &A::totalActiveTime},
                                {"totalBusyTime", &A::totalBusyTime},
                                {"totalWrapupTime", &A::totalWrapupTime},
                                {"totalHelpTime", &A::totalHelpTime},
                                {"totalTransTime", &A::totalTransTime}},
                               {{"ansCallBin", &A::ansCallBin}}}
                  .Fill(next, e);
        a.number = 1101;
        a.name.Set("Alice");
        ASSERT_EQ(UpdateAgent(f.daily, 7, 4, a, true, false), Status::Ok);
        add("Agent Report", e,
            {{"datetime", day}, {"groupNumber", 7}, {"agentSubgroupNumber", 4}, {"agentNum", 1101}, {"agentName", "Alice"}});
    }
    {
        using D = DetailAgentFigures;
        Expected e;
        D d = FigureColumns<D>{{{"noOverflow", &D::noOverflow},
                                {"freeTime", &D::freeTime},
                                {"busyTime", &D::busyTime},
                                {"inCall", &D::inCall},
                                {"inCallTime", &D::inCallTime},
                                {"outCall", &D::outCall},
                                {"outCallTime", &D::outCallTime},
                                {"wrapupTime", &D::wrapupTime}},
                               {}}
                  .Fill(next, e);
        // This row takes its dates from the struct and not from the file's interval. The end has
        // 30 seconds in it so that a time cut to the minute would show.
        d.startTime = LocalTime(2002, 3, 13, 9, 15);
        d.endTime = LocalTime(2002, 3, 13, 9, 45, 30);
        d.number = 1101;
        // These 15 characters fit the column's TEXT(16) and must come back whole, unlike the
        // shortened account and customer names below.
        d.name.Set("Alice Long Name");
        ASSERT_EQ(UpdateDetailAgent(f.daily, d, true, false), Status::Ok);
        // The start of 09:15 lies inside the day that is copied, so the copy must hold the row. It
        // is not summed.
        add("Detail Agent Report", e,
            {{"datetime", "2002-03-13 09:15:00"},
             {"datetimeEnd", "2002-03-13 09:45:30"},
             {"agentNum", 1101},
             {"agentName", "Alice Long Name"}},
            true, false);
    }
    {
        using A = AccountFigures;
        Expected e;
        A a = FigureColumns<A>{{{"noAccountBusy", &A::noAccountBusy},
                                {"noSingleAccountBusy", &A::noSingleAccountBusy},
                                {"totalTalkTime", &A::totalTalkTime}},
                               {}}
                  .Fill(next, e);
        // The group, subgroup and agent numbers are members of the struct here, where the line and
        // agent writers take theirs as arguments.
        a.groupNumber = 7;
        a.agentSubgroupNumber = 4;
        a.agentNumber = 1101;
        a.accountNumber = 123456;
        // The name has 19 characters, so exactly the final "c" is lost.
        a.accountName.Set("Account name of 20c");  // stored by its first 18 characters
        ASSERT_EQ(UpdateAccount(f.daily, a, false), Status::Ok);
        add("Account Report", e,
            {{"datetime", day},
             {"groupNumber", 7},
             {"agentSubgroupNumber", 4},
             {"agentNumber", 1101},
             {"accountNumber", 123456},
             {"accountName", "Account name of 20"}});
    }
    {
        using C = CustomerFigures;
        Expected e;
        C c = FigureColumns<C>{{{"answer", &C::answer},
                                {"abandon", &C::abandon},
                                {"night", &C::night},
                                {"totalTalkTime", &C::totalTalkTime},
                                {"totalAbandonTime", &C::totalAbandonTime}},
                               {}}
                  .Fill(next, e);
        // The shortened name is part of the table's key, so two customers of a group whose names
        // agree in the first 8 characters have the same key within a day.
        c.name.Set("Customer10");  // stored by its first 8 characters
        ASSERT_EQ(UpdateCustomer(f.daily, 7, c, false), Status::Ok);
        add("Customer Report", e, {{"datetime", day}, {"groupNumber", 7}, {"customerName", "Customer"}});
    }
    {
        using R = CustomerRouteFigures;
        Expected e;
        // The member is called defaultRoute because default is a reserved word in C++. It is one
        // in SQL as well, so the column name has to be quoted wherever it is used in a statement.
        R r = FigureColumns<R>{{{"inCall", &R::inCall},
                                {"abandon", &R::abandon},
                                {"message", &R::message},
                                {"disconnect", &R::disconnect},
                                {"acd", &R::acd},
                                {"transfer", &R::transfer},
                                {"recept", &R::recept},
                                {"default", &R::defaultRoute},
                                {"waitTime", &R::waitTime}},
                               {}}
                  .Fill(next, e);
        r.tableNumber = 12;
        r.tableName.Set("Route table twelve");
        ASSERT_EQ(UpdateCustomerRoute(f.daily, r, false), Status::Ok);
        add("Customer Route Report", e, {{"datetime", halfHour}, {"tableNumber", 12}, {"tableName", "Route table twelve"}});
    }
    {
        using N = NodeTrafficFigures;
        Expected e;
        // The table has a single figure, which gets 1104.
        N n = FigureColumns<N>{{{"count", &N::count}}, {}}.Fill(next, e);
        n.tableNumber = 12;
        n.nodeNumber = 3;
        n.name.Set("Node three");
        n.description.Set("The third node");
        ASSERT_EQ(UpdateNodeTraffic(f.daily, n, false), Status::Ok);
        add("Node Traffic Report", e,
            {{"datetime", day}, {"tableNumber", 12}, {"nodeNumber", 3}, {"name", "Node three"}, {"desc", "The third node"}});
    }
    {
        using T = TotalFigures;
        Expected e;
        // answerAfterThres is a DOUBLE column filled from an int32 figure. It gets 1108 and is
        // compared as an integer like the others.
        T t = FigureColumns<T>{{{"inCall", &T::inCall},
                                {"outCall", &T::outCall},
                                {"answer", &T::answer},
                                {"answerAfterThres", &T::answerAfterThres},
                                {"abandon", &T::abandon},
                                {"night", &T::night},
                                {"noOverflow", &T::noOverflow},
                                {"answerTime", &T::answerTime},
                                {"abandonTime", &T::abandonTime},
                                {"inCallDuration", &T::inCallDuration},
                                {"outCallDuration", &T::outCallDuration}},
                               {}}
                  .Fill(next, e);
        t.groupNumber = 7;
        ASSERT_EQ(UpdateTotalReport(f.daily, t, f.at, false), Status::Ok);
        // weekDay counts from Sunday as 1, so Wednesday is 4. numDays must be NULL in a daily row.
        // The table takes part in neither the copy nor the sums, so it is checked in the daily
        // file alone.
        add("Total Report", e,
            {{"datetime", day}, {"groupNumber", 7}, {"type", 0}, {"weekDay", 4}, {"numDays", DbValue()}}, false, false);
    }
    // A table added to the reports without a case here fails at this point, so the checks below
    // cannot silently skip it.
    ASSERT_EQ(cases.size(), static_cast<size_t>(kReportTableCount));

    for (const TableCase& c : cases) CheckRow(f.daily, c);

    // The copy of a period's rows reads each stored row back into its figures and writes them again.
    const std::time_t dayEnd = f.day + 86399;
    // The rows come from the daily file's open database and go to a file that nothing else has
    // written to, so the single row found there must be the copied one.
    ASSERT_EQ(CopyPeriodRows(f.copy, f.daily.database, f.day, dayEnd), Status::Ok);
    for (const TableCase& c : cases)
        if (c.copied) CheckRow(f.copy, c);

    // The sum steps read the sums back by their aliases: one row summed is the row itself.
    ASSERT_TRUE(CommitBatch(f.daily));
    ASSERT_EQ(RunSumSteps(f.daily, f.weekly, f.day, dayEnd), Status::Ok);
    // With one row in the range, a sum equals its figure: inCall of the Line Report must be 1016
    // in the weekly file as well. Each summed table must again hold exactly one row.
    for (const TableCase& c : cases)
        if (!c.summed.empty()) CheckRow(f.weekly, c, &c.summed);
}

}  // namespace
}  // namespace mox
