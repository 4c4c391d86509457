// The server's statement trace, the benchmarking aid: what it records of a real drain is enough
// to write the same report rows again from nothing, through the database layer alone; a trace
// file that cannot be written leaves the server running without it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "app/server.h"
#include "config/config_create.h"
#include "core/queue/call_record.h"
#include "db/statement_trace.h"
#include "support/report_reader.h"
#include "server_in_dir.h"
#include "support/temp_dir.h"

namespace mox {
namespace {

constexpr int kCalls = 30;

// A query's rows as texts, null apart from empty text, for comparing two files.
std::vector<std::string> RowTexts(const std::string& path, const std::string& sql) {
    std::vector<std::string> out;
    for (const auto& row : test::QueryRows(path, sql)) {
        std::string line;
        for (const DbValue& v : row) {
            if (v.IsNull()) {
                line.append("NULL,");
                continue;
            }
            line.push_back('\'');
            line.append(v.AsText());
            line.append("',");
        }
        out.push_back(line);
    }
    return out;
}

struct StatementTraceTest : test::ServerInDir {
    StatementTraceTest() : ServerInDir(1797552000 + 10 * 3600) {}  // 18 December 2026, 10:00 UTC (tests run with TZ=UTC)

    void Start(const std::string& tracePath) {
        server->traceStatementsPath = tracePath;
        ASSERT_TRUE(StartServer(*server));
    }
    void Stop() { StopServer(); }
    // Answered calls of agent 101 on line 201, drained by the queue timer.
    void DrainCalls(int calls) {
        for (int i = 0; i < calls; ++i) {
            ASSERT_EQ(Enqueue(server->queue, PackCallRecord(test::AnsweredCallOnLine201(), static_cast<int32_t>(clock.NowSeconds()))), 0);
        }
        clock.Advance(std::chrono::seconds(1));
        server->loop.RunOnce();
    }
    std::string DailyFile(const std::string& root) {
        for (const auto& e : std::filesystem::recursive_directory_iterator(root + "/stats"))
            if (e.path().filename().string().starts_with("D") && e.path().extension() == ".MDB") return e.path().string();
        return "";
    }
    bool LogHas(const std::string& text) { return dir.Read("mox.log").find(text) != std::string::npos; }
};

TEST_F(StatementTraceTest, TheTraceOfADrainWritesTheSameReportRowsAgain) {
    Start("statements.trace");
    DrainCalls(kCalls);
    Stop();
    EXPECT_TRUE(LogHas("Statement trace: "));

    // The trace from the server's start, files created and all, replayed into an empty
    // directory: each connection opened as the server opened it, each statement run with its
    // recorded values.
    const std::string replay = dir.File("replay");
    std::vector<Database> connections;
    std::vector<std::pair<int, std::string>> statements;
    std::map<std::string, int> opened;
    size_t runs = 0, savepoints = 0;
    std::string error;
    ASSERT_TRUE(ReadStatementLog(
        "statements.trace",
        [&](const StatementLogEntry& e) {
            switch (e.kind) {
                case 'o': {
                    ASSERT_EQ(e.connection, static_cast<int>(connections.size()));
                    const std::string path = replay + "/" + e.text;
                    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
                    Database& db = connections.emplace_back();
                    if (std::filesystem::exists(path)) ASSERT_TRUE(OpenDatabase(db, path, DbAccess::ReadWrite));
                    else ASSERT_TRUE(CreateDatabase(db, path));
                    ++opened[std::filesystem::path(e.text).filename().string()];
                    break;
                }
                case 's':
                    ASSERT_EQ(e.statement, static_cast<int>(statements.size()));
                    statements.emplace_back(e.connection, e.text);
                    break;
                case 'r': {
                    ASSERT_LT(e.statement, static_cast<int>(statements.size()));
                    const auto& [connection, sql] = statements[static_cast<size_t>(e.statement)];
                    ASSERT_TRUE(IsOpen(connections[static_cast<size_t>(connection)])) << sql;
                    static_cast<void>(Execute(connections[static_cast<size_t>(connection)], sql, e.values));
                    ++runs;
                    if (sql.starts_with("SAVEPOINT ")) ++savepoints;
                    break;
                }
                case 'c': CloseDatabase(connections[static_cast<size_t>(e.connection)]); break;
            }
        },
        error))
        << error;
    // Every connection the server opened on its files was closed again, and what each closing
    // wrote is in the replayed files.
    for (const Database& db : connections) EXPECT_FALSE(IsOpen(db));
    connections.clear();
    EXPECT_GE(opened["ACD_Abn.mdb"], 1);
    EXPECT_GE(savepoints, static_cast<size_t>(kCalls));
    EXPECT_GT(runs, savepoints);

    const std::string daily = DailyFile(dir.Path()), replayed = DailyFile(replay);
    ASSERT_FALSE(replayed.empty());
    for (const char* sql : {"SELECT * FROM [Summary Report] ORDER BY 1, 2", "SELECT * FROM [Agent Report] ORDER BY 1, 2, 3",
                            "SELECT * FROM [Line Report] ORDER BY 1, 2, 3"}) {
        const auto rows = RowTexts(daily, sql);
        EXPECT_FALSE(rows.empty()) << sql;
        EXPECT_EQ(RowTexts(replayed, sql), rows) << sql;
    }
    EXPECT_EQ(test::QueryValue(replayed, "SELECT total(noCallAnswer) FROM [Summary Report]").AsInt(), kCalls);
}

TEST_F(StatementTraceTest, ATraceThatCannotBeWrittenIsLoggedAndTheServerRunsWithout) {
    Start(dir.File("no/such/folder/statements.trace"));
    EXPECT_TRUE(LogHas("Statement trace: cannot write "));
    EXPECT_TRUE(LogHas("the server runs without the trace"));
    DrainCalls(kCalls);
    Stop();
    EXPECT_EQ(test::QueryValue(DailyFile(dir.Path()), "SELECT total(noCallAnswer) FROM [Summary Report]").AsInt(), kCalls);
}

}  // namespace
}  // namespace mox
