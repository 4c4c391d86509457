// A CC whose clock is not the server's: every record the server cuts, those of the CC's events
// and those it makes itself (idle, busy and wrap-up times, the per-minute sign-in time, the
// sign-outs of a dropped link), is stamped on the CC's clock and measures spans on one clock.
#include <gtest/gtest.h>

#include "link/live_reset.h"
#include "link_harness.h"
#include "live/emission/call_records.h"
#include "live/lines.h"
#include "platform/clock.h"

namespace mox {
namespace {

struct Stamped {
    CallRecord c;
    int32_t stamp;
};

struct OtherCcClock : ::testing::TestWithParam<int> {
    test::LinkHarness h;
    int seconds = 0;  // since the start, on both clocks
    std::time_t CcTime() const { return test::kJune2002 + GetParam() + seconds; }
    // One record "type,dd/mm/yyyy,hh:mm:ss,fields" at `at` seconds, on the CC's clock.
    void At(int at, int type, const std::string& fields) {
        seconds = at;
        h.clock.SetSeconds(test::kJune2002 + at);
        h.Feed(std::to_string(type) + "," + FormatLocalTime(CcTime(), "%d/%m/%Y,%H:%M:%S") + "," + fields + "\xC0");
    }
    std::vector<Stamped> Records() {
        std::vector<Stamped> out;
        PendingNode* first = TakeAll(h.queue);
        for (PendingNode* n = first; n; n = n->next)
            if (RecordKind(n->record) == kKindCallRecord)
                out.push_back({UnpackCallRecord(n->record), RecordTimeStamp(n->record)});
        if (first) ReleaseNodes(h.queue, first);
        return out;
    }
};

TEST_P(OtherCcClock, EveryRecordOfAnAgentsDayIsOnTheCcClock) {
    CreateLine(h.live, 301, "L301", 3, true);
    At(0, 1, "7,3,1,2007");               // signs in
    At(20, 3, "1,301,0,3,0,01610001");    // a call queued
    At(25, 4, "1,0,T,1,301,3,0,01610001");
    At(30, 5, "1,7,2007,0");              // answered by agent 7
    h.clock.SetSeconds(test::kJune2002 + 75);
    seconds = 75;
    ASSERT_TRUE(ReportSignInMinutes(h.live));  // the clock step's minute work
    At(90, 6, "1,7,0");                    // released: wrap-up
    At(100, 16, "7,0");                    // end of wrap-up
    At(110, 14, "7,0");                    // busy
    At(150, 15, "7,0");                    // busy ends
    h.clock.SetSeconds(test::kJune2002 + 200);
    seconds = 200;
    {
        TimedLock lock(h.live.lock, wait::kLiveStateLink);
        ResetLiveStateLocked(h.ctx);       // the link drops: the server signs the agent out
    }

    const auto recs = Records();
    ASSERT_GE(recs.size(), 12u);
    int32_t signedIn = 0;
    int32_t previous = static_cast<int32_t>(test::kJune2002 + GetParam());
    for (const Stamped& r : recs) {
        SCOPED_TRACE(CallTypeName(r.c.callType));
        EXPECT_GE(r.stamp, previous) << "in the order of the stream";
        previous = r.stamp;
        EXPECT_LE(r.stamp, CcTime() + 1);
        for (int32_t span : {r.c.waitTime, r.c.talkTime, r.c.wrapUpTime}) {
            EXPECT_GE(span, 0);
            EXPECT_LE(span, 201);
        }
        if (r.c.callType == AGENT_SIGNIN_TIME) signedIn += r.c.talkTime;
    }
    EXPECT_EQ(signedIn, 201) << "from the sign-in to the reset's sign-out, one second after it began";
}

INSTANTIATE_TEST_SUITE_P(Offsets, OtherCcClock, ::testing::Values(3 * 86400, -30, 0));

}  // namespace
}  // namespace mox
