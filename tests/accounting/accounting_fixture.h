// A report set and an accounting over fresh report files and empty configuration databases.
#pragma once

#include <gtest/gtest.h>

#include "accounting/account_call_record.h"
#include "accounting/interval_accounting.h"
#include "config/config_create.h"
#include "support/report_reader.h"
#include "support/temp_dir.h"

namespace mox::test {

// Member order matters: log is built from clock, reports from log, and acc from both reports and
// log. Destruction runs backwards, so the directory goes last.
struct AccountingFixture {
    TempDir dir;
    FakeClock clock{0};
    ServerLog log{clock};
    ReportSet reports{log, dir.Path() + "/stats/"};
    Accounting acc{reports, log, ConfigDatabases{dir.Path(), &log, &clock}};
    std::time_t now;

    explicit AccountingFixture(bool demo = false, std::time_t start = LocalTime(2002, 3, 13, 10, 40)) : now(start) {
        EXPECT_TRUE(CreateConfigDatabases(dir.Path(), demo, false).ok);
        OpenServerLog(log, dir.File("mox.log"));
        // Both periods are opened before the bins are loaded, because the reload writes the
        // thresholds into their rows.
        EXPECT_GT(OpenPeriod(reports.hourly, now), 0);
        EXPECT_GT(OpenPeriod(reports.daily, now), 0);
        ReloadTimeBins(acc);
    }
    std::string Log() const { return dir.Read("mox.log"); }
    size_t Count(const std::string& text) const {
        std::string log = Log();
        size_t n = 0;
        // Restarts one character after each hit, so overlapping hits count too.
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    }
    const std::string& Hourly() const { return reports.hourly.path; }
    const std::string& Daily() const { return reports.daily.path; }
    // Uses the fixed time in now; a test that needs time to pass calls AccountCallRecord itself.
    Status Account(const CallRecord& r) { return AccountCallRecord(acc, r, now); }
};

// Numbers a record type does not use are passed as 0. Wrap-up time has no parameter and is set on
// the returned record.
inline CallRecord Record(int32_t type, int group, int lineSubgroup, int line, int agentSubgroup, int agent,
                         int wait = 0, int talk = 0, int cls = 0) {
    CallRecord r;
    r.callType = type;
    r.cls = cls;
    r.group = group;
    r.lineSubgroup = lineSubgroup;
    r.lineId = line;
    r.agentSubgroup = agentSubgroup;
    r.agentId = agent;
    r.waitTime = wait;
    r.talkTime = talk;
    return r;
}

}  // namespace mox::test
