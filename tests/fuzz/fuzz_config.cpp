// The settings file and the configuration databases under arbitrary contents. The first byte
// chooses: even, the rest is "moxserver.ini" (and the two small number files); odd, the rest
// is a list of changes to the rows of a valid demonstration "ACDConfig.mdb" (any value of any
// kind into any column, new rows, deleted rows) before the loads the server runs at start-up.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <string>
#include <vector>
#include <unistd.h>

#include "config/config_load.h"
#include "config/name_lookup.h"
#include "config/config_create.h"
#include "core/log/server_log.h"
#include "core/settings/settings.h"
#include "db/database.h"
#include "platform/clock.h"
#include "platform/file.h"

namespace {

using namespace mox;

struct Workspace {
    ~Workspace() {
        for (const char* sub : {"/template", "/run"})
            for (const char* f : {kConfigDbName, kRoutingDbName, kSharedDbName, "moxserver.ini", "moxport.dat",
                                  "language.dat"})
                ::unlink((dir + sub + "/" + f).c_str());
        ::rmdir((dir + "/template").c_str());
        ::rmdir((dir + "/run").c_str());
        ::rmdir(dir.c_str());
    }
    Workspace() {
        // In memory where the machine has it: the loads open and stat their files many times.
        char tmpl[] = "/dev/shm/mox-fuzz-config-XXXXXX";
        if (!IsDirectory("/dev/shm")) std::memcpy(tmpl, "/tmp/mox-fuzz-config-XXXXXX", sizeof "/tmp/mox-fuzz-config-XXXXXX");
        dir = ::mkdtemp(tmpl);
        (void)CreateConfigDatabases(dir + "/template", true, true);
        pristine = *ReadWholeFile(dir + "/template/" + kConfigDbName);
        ::mkdir((dir + "/run").c_str(), 0700);
    }
    std::string dir;
    std::string pristine;
};

// A plain write: no sync, the files are thrown away.
void PutFile(const std::string& path, const std::string& contents) {
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(contents.data(), 1, contents.size(), f);
        std::fclose(f);
    }
}

Workspace& Space() {
    static Workspace w;
    return w;
}

void FuzzSettings(const uint8_t* data, size_t size, const std::string& dir) {
    std::string text(reinterpret_cast<const char*>(data), size);
    PutFile(dir + "/moxserver.ini", text);
    (void)LoadSettings(dir + "/moxserver.ini");
    PutFile(dir + "/moxport.dat", text.substr(0, 16));
    (void)ReadWallboardPort(dir + "/moxport.dat");
    PutFile(dir + "/language.dat", text.substr(0, 16));
    (void)ReadLanguageNumber(dir + "/language.dat");
}

// One change: table, column, kind, row and a value of up to 63 bytes.
DbValue ValueOf(uint8_t kind, const uint8_t* p, size_t n) {
    std::string bytes(reinterpret_cast<const char*>(p), n);
    // Built unsigned, so any eight bytes give a number without overflow.
    uint64_t bits = 0;
    for (size_t i = 0; i < n && i < 8; ++i) bits = (bits << 8) | p[i];
    const auto number = static_cast<int64_t>(bits);
    switch (kind % 5) {
        case 0: return DbValue();
        case 1: return DbValue(number);
        case 2: return DbValue(static_cast<double>(number) / 7.0);
        case 3: return DbValue(bytes);
        default: return DbValue(std::to_string(static_cast<int64_t>(bits - (uint64_t{1} << 40))));
    }
}

void FuzzConfig(const uint8_t* data, size_t size, const std::string& dir) {
    std::string path = dir + "/" + kConfigDbName;
    PutFile(path, Space().pristine);
    {
        Database db;
        if (OpenDatabase(db, path, DbAccess::ReadWrite).code != kDbOk) return;
        // One transaction, no syncs: the file is thrown away after the run.
        (void)Execute(db, "PRAGMA synchronous=OFF");
        (void)BeginTrans(db);
        const auto& tables = ConfigTableDefs();
        size_t at = 0;
        while (at + 5 <= size) {
            const DbTableDef& t = tables[data[at] % tables.size()];
            if (t.fields.empty()) break;
            const DbField& f = t.fields[data[at + 1] % t.fields.size()];
            uint8_t kind = data[at + 2];
            uint8_t row = data[at + 3];
            size_t n = data[at + 4] % 64;
            at += 5;
            if (n > size - at) n = size - at;
            DbValue v = ValueOf(kind, data + at, n);
            at += n;
            // Identifiers come from the table definitions, never from the input.
            std::string table = "\"" + t.name + "\"", column = "\"" + f.name + "\"";
            if (kind / 5 % 4 == 3) {
                (void)Execute(db, "DELETE FROM " + table + " WHERE rowid IN (SELECT rowid FROM " + table +
                                      " LIMIT 1 OFFSET ?)", {DbValue(row % 8)});
            } else if (kind / 5 % 4 == 2) {
                (void)Execute(db, "INSERT INTO " + table + " (" + column + ") VALUES (?)", {v});
            } else {
                (void)Execute(db, "UPDATE " + table + " SET " + column + " = ? WHERE rowid IN (SELECT rowid FROM " +
                                      table + " LIMIT 1 OFFSET ?)", {v, DbValue(row % 16)});
            }
        }
        (void)CommitTrans(db);
        CloseDatabase(db);
    }
    static FakeClock clock(1797590262);
    ConfigDatabases config{dir, nullptr, &clock};
    // The reads of the server's start-up: every agent and line, and the name and thresholds of
    // the groups the changes can reach (all 50 would open the file a hundred times a run).
    std::vector<ConfigAgentRow> agents;
    (void)LoadConfigAgents(config, agents);
    std::vector<ConfigLineRow> lines;
    (void)LoadConfigLines(config, lines);
    for (int g : {1, 2, 50}) {
        (void)LoadGroupThresholds(config, g);
        (void)LookupGroupName(config, g);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string dir = Space().dir + "/run";
    if (data[0] % 2 == 0)
        FuzzSettings(data + 1, size - 1, dir);
    else
        FuzzConfig(data + 1, size - 1, dir);
    return 0;
}
