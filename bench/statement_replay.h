// A minimal program's replay of captured statements: each statement prepared once on its
// connection, bound with the captured values and stepped, in the order they ran (the
// transactions and savepoints with them), on a copy of the files as they were before. What
// it takes is what the engine needs for those writes, for benchmarks that set a layer or the
// whole server beside it.
#pragma once

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "db/statement_trace.h"

namespace mox::bench {

using Steady = std::chrono::steady_clock;

inline double Since(Steady::time_point t0) { return std::chrono::duration<double>(Steady::now() - t0).count(); }

// The processor time of this thread: what a loaded machine's other work leaves out.
inline double ThreadCpu() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct Timing {
    double seconds = 0;  // wall clock
    double cpu = 0;      // this thread's processor time
};

struct Timer {
    Steady::time_point wall = Steady::now();
    double cpu = ThreadCpu();
    Timing Stop() const { return {Since(wall), ThreadCpu() - cpu}; }
};

inline double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// What was captured: the connections (each a file, relative to the snapshot), the distinct
// statements of each, and the steps in order, packed one after another:
//   'o' or 'c', int32 connection          a connection opened or closed
//   'r', int32 statement, uint16 count, then each value as a kind byte (the DbValue kind)
//   followed by an int64, a double, or a uint32 length and the bytes of a text
struct Capture {
    std::vector<std::string> files;                       // by connection
    int openAtStart = 0;                                  // connections 0.. are open before the first step
    std::vector<std::pair<int, std::string>> statements;  // connection, text
    std::string steps;
    size_t runs = 0;                                      // 'r' steps
    std::string snapshot;                                 // the files as the first step found them
};

namespace replay_detail {
template <class T>
void Put(std::string& out, T v) {
    out.append(reinterpret_cast<const char*>(&v), sizeof v);
}
template <class T>
T Get(const char*& p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    p += sizeof v;
    return v;
}
}  // namespace replay_detail

inline void AddConnectionStep(Capture& cap, char op, int connection) {
    cap.steps += op;
    replay_detail::Put<int32_t>(cap.steps, connection);
}

inline void AddRunStep(Capture& cap, int statement, std::span<const DbValue> params) {
    using replay_detail::Put;
    cap.steps += 'r';
    Put<int32_t>(cap.steps, statement);
    Put<uint16_t>(cap.steps, static_cast<uint16_t>(params.size()));
    for (const DbValue& v : params) {
        const DbValue::Kind kind = v.kind == DbValue::Kind::Date ? DbValue::Kind::Text : v.kind;
        cap.steps += static_cast<char>(kind);
        switch (kind) {
            case DbValue::Kind::Null: break;
            case DbValue::Kind::Int: Put<int64_t>(cap.steps, v.i); break;
            case DbValue::Kind::Double: Put<double>(cap.steps, v.d); break;
            default:
                Put<uint32_t>(cap.steps, static_cast<uint32_t>(v.s.size()));
                cap.steps += v.s;
                break;
        }
    }
    ++cap.runs;
}

// A statement log written by the server (statement_trace.h) as a capture; the snapshot is left
// to the caller. False with the reason in `error`.
inline bool LoadStatementLog(const std::string& path, Capture& cap, std::string& error) {
    bool ok = true;
    const bool read = ReadStatementLog(
        path,
        [&](const StatementLogEntry& e) {
            if (!ok) return;
            switch (e.kind) {
                case 'o':
                    if (e.connection != static_cast<int>(cap.files.size())) ok = false;
                    cap.files.push_back(e.text);
                    AddConnectionStep(cap, 'o', e.connection);
                    break;
                case 'c':
                    if (e.connection < 0 || e.connection >= static_cast<int>(cap.files.size())) ok = false;
                    else AddConnectionStep(cap, 'c', e.connection);
                    break;
                case 's':
                    if (e.statement != static_cast<int>(cap.statements.size()) || e.connection < 0 ||
                        e.connection >= static_cast<int>(cap.files.size()))
                        ok = false;
                    else cap.statements.emplace_back(e.connection, e.text);
                    break;
                case 'r':
                    if (e.statement < 0 || e.statement >= static_cast<int>(cap.statements.size())) ok = false;
                    else AddRunStep(cap, e.statement, e.values);
                    break;
            }
            if (!ok) error = path + ": connection or statement " + std::to_string(std::max(e.connection, e.statement)) +
                             " out of order";
        },
        error);
    return read && ok;
}

inline bool IsSavepointStatement(const std::string& sql) {
    return sql.starts_with("SAVEPOINT ") || sql.starts_with("RELEASE ") || sql.starts_with("ROLLBACK TO ");
}

struct ReplayResult {
    Timing timing;
    std::vector<double> statementSeconds;  // by statement, with `perStatement`
    std::vector<size_t> statementRuns;
    size_t failed = 0;  // steps the engine refused, as it refused them to the drain
};

// The captured steps on a fresh copy of the snapshot in a scratch directory under `scratch`;
// with `savepoints` false the savepoint statements are left out.
[[gnu::noinline]] inline ReplayResult Replay(const Capture& cap, bool savepoints, bool perStatement = false,
                                             const std::string& scratch = "/tmp") {
    namespace fs = std::filesystem;
    using replay_detail::Get;
    ReplayResult result;
    std::string dir = scratch + "/mox_bench_replay_XXXXXX";
    if (!mkdtemp(dir.data())) std::abort();
    if (!cap.snapshot.empty())
        fs::copy(cap.snapshot, dir, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    std::vector<sqlite3*> dbs(cap.files.size(), nullptr);
    std::vector<sqlite3_stmt*> prepared(cap.statements.size(), nullptr);
    std::vector<bool> skip;
    for (const auto& [file, sql] : cap.statements) skip.push_back(!savepoints && IsSavepointStatement(sql));
    auto open = [&](int c) {
        if (dbs[static_cast<size_t>(c)]) return;
        sqlite3* db = nullptr;
        const std::string path = dir + "/" + cap.files[static_cast<size_t>(c)];
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "replay: cannot open %s\n", path.c_str());
            std::exit(1);
        }
        sqlite3_extended_result_codes(db, 1);
        sqlite3_busy_timeout(db, 2000);
        dbs[static_cast<size_t>(c)] = db;
    };
    auto prepare = [&](size_t k) {
        const auto& [file, sql] = cap.statements[k];
        sqlite3* db = dbs[static_cast<size_t>(file)];
        if (!db || sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &prepared[k], nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "replay: cannot prepare %s: %s\n", sql.c_str(), db ? sqlite3_errmsg(db) : "not open");
            sqlite3_finalize(prepared[k]);
            prepared[k] = nullptr;
            return false;
        }
        return true;
    };
    for (int c = 0; c < cap.openAtStart; ++c) open(c);
    for (size_t k = 0; k < cap.statements.size(); ++k)
        if (cap.statements[k].first < cap.openAtStart && !prepare(k)) std::exit(1);
    result.statementSeconds.assign(cap.statements.size(), 0);
    result.statementRuns.assign(cap.statements.size(), 0);
    const Timer timer;
    const char* p = cap.steps.data();
    const char* const end = p + cap.steps.size();
    while (p < end) {
        const char op = *p++;
        const int32_t id = Get<int32_t>(p);
        if (op == 'o') {
            open(id);
            continue;
        }
        if (op == 'c') {
            for (size_t k = 0; k < cap.statements.size(); ++k)
                if (cap.statements[k].first == id && prepared[k]) {
                    sqlite3_finalize(prepared[k]);
                    prepared[k] = nullptr;
                }
            sqlite3_close_v2(dbs[static_cast<size_t>(id)]);
            dbs[static_cast<size_t>(id)] = nullptr;
            continue;
        }
        const size_t k = static_cast<size_t>(id);
        const uint16_t count = Get<uint16_t>(p);
        sqlite3_stmt* s = skip[k] || prepared[k] || prepare(k) ? prepared[k] : nullptr;
        if (!skip[k] && !s) ++result.failed;
        const Steady::time_point t0 = perStatement ? Steady::now() : Steady::time_point{};
        for (int i = 1; i <= count; ++i) {
            const auto kind = static_cast<DbValue::Kind>(*p++);
            switch (kind) {
                case DbValue::Kind::Null:
                    if (s && !skip[k]) sqlite3_bind_null(s, i);
                    break;
                case DbValue::Kind::Int: {
                    const int64_t v = Get<int64_t>(p);
                    if (s && !skip[k]) sqlite3_bind_int64(s, i, v);
                    break;
                }
                case DbValue::Kind::Double: {
                    const double v = Get<double>(p);
                    if (s && !skip[k]) sqlite3_bind_double(s, i, v);
                    break;
                }
                default: {
                    const uint32_t n = Get<uint32_t>(p);
                    if (s && !skip[k]) sqlite3_bind_text(s, i, p, static_cast<int>(n), SQLITE_STATIC);
                    p += n;
                    break;
                }
            }
        }
        if (skip[k] || !s) continue;
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE) ++result.failed;
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
        if (perStatement) {
            result.statementSeconds[k] += Since(t0);
            ++result.statementRuns[k];
        }
    }
    result.timing = timer.Stop();
    for (sqlite3_stmt* s : prepared) sqlite3_finalize(s);
    for (sqlite3* db : dbs) sqlite3_close_v2(db);
    std::system(("rm -rf '" + dir + "'").c_str());
    return result;
}

}  // namespace mox::bench
