// moxctl report export over the files the real server wrote from ccsim's traffic: the CSV of a
// day's tables is byte for byte what the sqlite3 shell prints for the same query, and wrong
// requests are refused with a clear word.
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>

#include "config/config_create.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/format.h"
#include "db/text_rows.h"
#include "reports/report_query.h"
#include "support/child_process.h"
#include "support/logged_port.h"
#include "support/temp_dir.h"

namespace mox {
namespace {

using std::chrono::milliseconds;

// What a finished child process leaves behind: its exit status and everything it wrote to stdout
// and stderr, kept apart so that a test can compare one and require the other to be empty.
struct Ran {
    int status;
    std::string out, err;
};

// Runs one program to its end, waiting at most 30 seconds. The output is read only after Wait, so
// a caller sees the whole of it and not a part written so far.
Ran Program(const test::TempDir& dir, const std::vector<std::string>& argv, const std::string& name) {
    test::ChildProcess p(argv, dir.Path(), name);
    const int status = p.Wait(milliseconds(30000));
    return {status, p.Stdout(), p.Stderr()};
}

TEST(ReportExportEndToEnd, ADaysTablesEqualWhatTheSqliteShellPrints) {
    // The shell is the reference for the comparison, so without it on the PATH the test has
    // nothing to check against and is skipped instead of failing.
    if (std::system("command -v sqlite3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "sqlite3 is not installed (scripts/deps.sh)";
    test::TempDir dir;
    ASSERT_TRUE(CreateConfigDatabases(dir.Path(), true, false).ok);
    // Port 0 lets the system pick free ports, so runs side by side do not collide. The port ccsim
    // needs is therefore known only from the server's log, through WaitForLoggedPort.
    dir.Write("moxserver.ini", "[Settings]\nCS Port=0\nMOX Port=0\nConsole Port=0\n");
    const std::time_t started = std::time(nullptr);
    {
        test::ChildProcess server({MOXSERVER_BIN}, dir.Path(), "moxserver");
        const std::string port = test::WaitForLoggedPort(server);
        ASSERT_FALSE(port.empty());
        // Short calls and impatient callers, so that answered and abandoned calls both reach the files.
        Ran cc = Program(dir,
                         {CCSIM_BIN, "--port", port, "--heartbeat", "1", "generate", "--duration", "6", "--call-rate",
                          "600", "--talk", "2", "--wrap", "1", "--ring", "1", "--patience", "3"},
                         "ccsim");
        ASSERT_EQ(cc.status, 0) << cc.out << cc.err;
        // The export and the shell both read after the server has ended with status 0, so neither
        // can see rows change between the two reads that are compared.
        server.Signal(SIGTERM);
        ASSERT_EQ(server.Wait(milliseconds(15000)), 0);
    }
    const std::tm tm = LocalTm(started);
    const std::string day = DayText(DayOf(started));
    const std::string next = DayText(AddDays(DayOf(started), 1));
    // tm_year counts from 1900 and tm_mon from 0, hence the additions. A run in December 2026
    // gives stats/2026/12/D1226.MDB: month, then the last two digits of the year.
    const std::string file = Format("stats/%04d/%02d/D%02d%02d.MDB", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mon + 1,
                                    (tm.tm_year + 1900) % 100);
    // The key is the ORDER BY of the shell's query. The outputs are compared byte for byte, so it
    // has to give the same row order as the export, not merely the same rows.
    const struct {
        const char* table;
        const char* key;
    } tables[] = {
        {"Summary Report", "datetime, groupNumber"},
        {"Agent Report", "datetime, groupNumber, agentSubgroupNumber, agentNum, agentName"},
        {"Line Report", "datetime, groupNumber, lineSubgroupNumber, lineNumber, lineName"},
    };
    for (const auto& t : tables) {
        // The range is half open: for 2026-12-05 it takes datetime from 2026-12-05 00:00:00 up to
        // but not including 2026-12-06 00:00:00. That matches an export whose --from and --to name
        // the same day. The brackets are needed because the table names contain a space.
        const std::string sql = Format("SELECT * FROM [%s] WHERE datetime >= '%s 00:00:00' AND datetime < '%s 00:00:00' "
                                       "ORDER BY %s",
                                       t.table, day.c_str(), next.c_str(), t.key);
        for (bool header : {true, false}) {
            std::vector<std::string> ours = {MOXCTL_BIN, "report", "export", "--dir", dir.Path(), "--table", t.table,
                                             "--from", day, "--to", day, "--csv"};
            std::vector<std::string> shell = {"/usr/bin/env", "sqlite3", "-csv", file, sql};
            // The defaults are opposite: moxctl prints the header unless told not to, sqlite3 only
            // when asked. Inserting at position 2 puts -header right after "sqlite3", since its
            // options must come before the file name.
            if (!header) ours.push_back("--no-header");
            if (header) shell.insert(shell.begin() + 2, "-header");
            Ran a = Program(dir, ours, "moxctl");
            Ran b = Program(dir, shell, "sqlite3");
            ASSERT_EQ(a.status, 0) << a.err;
            ASSERT_EQ(b.status, 0) << b.err;
            EXPECT_EQ(a.out, b.out) << t.table;
            EXPECT_EQ(a.err, "");
            // Figures, not only a header: the traffic reached this table.
            EXPECT_GE(std::count(a.out.begin(), a.out.end(), '\n'), header ? 2 : 1) << t.table << "\n" << a.out;
        }
    }
    // The table name is in lower case and --to is left out; the request must still find the
    // Summary Report rows of that day.
    Ran summary = Program(dir, {MOXCTL_BIN, "report", "export", "--dir", dir.Path(), "--table", "summary report", "--from",
                                day, "--csv"}, "moxctl");
    EXPECT_EQ(summary.out.rfind("datetime,groupNumber,inCall,noCallAnswer,", 0), 0u) << summary.out;
    EXPECT_NE(summary.out.find("\n\"" + day + " "), std::string::npos) << "date keys have a space, so are quoted";
}

// A report page's read holds a read transaction on the daily file (here: a query stopped in the
// middle of its rows) while ccsim's calls come in: the server's drain passes still commit, and
// the reader keeps the file as it was when its query began.
TEST(ReportExportEndToEnd, AReaderHoldingTheDailyFileDoesNotHoldUpTheDrain) {
    test::TempDir dir;
    ASSERT_TRUE(CreateConfigDatabases(dir.Path(), true, false).ok);
    dir.Write("moxserver.ini", "[Settings]\nCS Port=0\nMOX Port=0\nConsole Port=0\n");
    test::ChildProcess server({MOXSERVER_BIN}, dir.Path(), "moxserver");
    const std::string port = test::WaitForLoggedPort(server);
    ASSERT_FALSE(port.empty());
    const std::time_t now = std::time(nullptr);
    const std::tm tm = LocalTm(now);
    const std::string daily = dir.File(Format("stats/%04d/%02d/D%02d%02d.MDB", tm.tm_year + 1900, tm.tm_mon + 1,
                                              tm.tm_mon + 1, (tm.tm_year + 1900) % 100));
    // SUM over no rows is NULL, so IFNULL turns it into 0 and the callbacks can dereference the
    // cell and parse a number.
    const std::string offered = "SELECT IFNULL(SUM(inCall), 0) FROM [Summary Report]";
    // Opens a new connection on each call, so it sees the latest commit and not the snapshot the
    // long reader holds. It returns -1 when the file cannot be opened or gives no row, which the
    // wait for a value above 0 treats as not yet.
    auto committed = [&] {
        Database db;
        int64_t n = -1;
        std::vector<std::string> columns;
        if (OpenForReading(db, daily).ok())
            (void)ReadTextRows(db, offered, {}, columns, [&](std::span<const TextCell> row) {
                n = std::stoll(std::string(*row[0]));
                return false;
            });
        return n;
    };
    ASSERT_EQ(committed(), 0);

    Database reader;
    ASSERT_TRUE(OpenForReading(reader, daily).ok());
    std::vector<std::string> columns;
    int64_t seenDuring = -1;
    size_t rows = 0;
    // SQLite keeps the read transaction open until the statement has finished, so whatever the
    // callback does happens while the daily file is being read.
    ASSERT_TRUE(ReadTextRows(reader, "SELECT groupName FROM [Group Report] ORDER BY groupNumber", {}, columns,
                             [&](std::span<const TextCell>) {
                                 // Only the first row runs the traffic; the second and later rows
                                 // are just counted.
                                 if (++rows > 1) return true;
                                 // The read transaction is open: the traffic and the drain run now.
                                 Ran cc = Program(dir,
                                                  {CCSIM_BIN, "--port", port, "--heartbeat", "1", "generate", "--duration",
                                                   "3", "--call-rate", "600", "--talk", "1", "--ring", "1"},
                                                  "ccsim");
                                 EXPECT_EQ(cc.status, 0) << cc.out << cc.err;
                                 EXPECT_TRUE(test::WaitUntil([&] { return committed() > 0; }, milliseconds(10000)));
                                 // Read once more after the wait, as further calls may have been
                                 // committed since the value that ended it.
                                 seenDuring = committed();
                                 return true;
                             })
                    .ok());
    EXPECT_GT(seenDuring, 0) << "the drain committed while the reader held the file";
    EXPECT_EQ(rows, 50u);  // the reader read on to the end of its own snapshot
    std::vector<std::string> c;
    int64_t afterwards = -1;
    // The first statement has ended, and with it its snapshot, so this query on the same
    // connection starts from the current state of the file.
    ASSERT_TRUE(ReadTextRows(reader, offered, {}, c, [&](std::span<const TextCell> row) {
                    afterwards = std::stoll(std::string(*row[0]));
                    return true;
                }).ok());
    EXPECT_GE(afterwards, seenDuring);  // a new read of the same connection sees the commits
    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(milliseconds(15000)), 0);
    // Checked after the server has exited, so that the log covers its last commits at shutdown
    // too.
    EXPECT_EQ(server.Stdout().find("Unable to commit report file"), std::string::npos) << server.Stdout();
}

TEST(ReportExportEndToEnd, WrongRequestsAreRefusedInWords) {
    test::TempDir dir;
    // The month's directory exists but holds no report file. The cases expecting 64 must therefore
    // be refused for the request itself, and only the well-formed one gets as far as finding no
    // file, with status 1.
    ASSERT_TRUE(MakeDirectories(dir.File("stats/2026/12")));
    // Each case gives the arguments after the common "report export --dir", the exit status, and a
    // part of the message expected on stderr. 2026-02-30 has the right shape but is no real day,
    // so checking the digits alone would not refuse it.
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* says;
    } cases[] = {
        {{"--table", "Summary Report", "--from", "2026-02-30", "--csv"}, 64, "--from and --to take a day written YYYY-MM-DD"},
        {{"--table", "No Such Report", "--from", "2026-12-01", "--csv"}, 64, "no report table is named \"No Such Report\""},
        {{"--table", "Summary Report", "--from", "2026-12-05", "--to", "2026-12-01", "--csv"}, 64, "before it starts"},
        {{"--table", "Summary Report", "--kind", "hourly", "--from", "2026-12-01", "--csv"}, 64,
         "an hourly report file has no table \"Summary Report\""},
        {{"--table", "Summary Report", "--from", "2026-12-01", "--csv"}, 1, "no report file holds those days"},
        {{"--table", "Summary Report", "--from", "2026-12-01"}, 64, "--csv is required"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {MOXCTL_BIN, "report", "export", "--dir", dir.Path()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        Ran r = Program(dir, argv, "moxctl");
        EXPECT_EQ(r.status, c.status) << c.says;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        // A refused request leaves stdout empty, so a caller who redirects it to a file gets no
        // partial CSV or message in it.
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
}  // namespace mox
