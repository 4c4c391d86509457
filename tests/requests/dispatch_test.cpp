// The request table and the dispatcher's rules.
#include <set>

#include "live/live_snapshot.h"
#include "request_fixture.h"
#include "requests/request_names.h"

namespace mox {
namespace {

using test::Bytes;

// Checks the table that maps request numbers to names and operations, and how the dispatcher
// answers a number that is out of range, has no operation or comes with the wrong length. Names
// are looked up by position and by text, while the dispatch tests send requests through a
// RequestFixture and look at result, reply, queue and output text.
TEST(RequestNames, SeventySevenNamesInTheirOrder) {
    ASSERT_EQ(kRequestNames.size(), 77u);
    EXPECT_EQ(kRequestNames[0], "Min");
    EXPECT_EQ(kRequestNames[7], "RPCEnableLogFile");
    EXPECT_EQ(kRequestNames[26], "DeleteWallBoardMsg");
    EXPECT_EQ(kRequestNames[28], "sendAll");
    EXPECT_EQ(kRequestNames[53], "RPCGeneralStatus");
    EXPECT_EQ(kRequestNames[54], "");
    EXPECT_EQ(kRequestNames[75], "RPCLIneConfigDataRequest");
    EXPECT_EQ(kRequestNames[76], "RPCQueueConfigDataRequest");
    std::set<std::string_view> unique(kRequestNames.begin(), kRequestNames.end());
    // Entry 54 is the one empty name; a second would bring the set below 77.
    EXPECT_EQ(unique.size(), 77u);
    EXPECT_EQ(RequestIdByName("RPCAddAgent"), 43u);
    EXPECT_EQ(RequestIdByName("rpcaddagent"), std::nullopt);
    // The empty text finds nothing, even though entry 54 holds it.
    EXPECT_EQ(RequestIdByName(""), std::nullopt);
}

TEST(Dispatch, RefusedAndEmptyAnswers) {
    struct Case {
        uint32_t id;
        Bytes data;
        int result;
    } cases[] = {
        {0, {}, 1},            // below the table
        {77, {}, 1},           // beyond it
        {0xFFFFFFFF, {1}, 1},
        {3, {}, 0},            // RPCDeactivateGroup: no operation, empty success
        {54, {}, 0},
        {7, {1, 0}, 1},        // the log switch is exactly one byte
        {49, {}, 1},           // group figures need the group
        {53, Bytes(21), 1},    // general status needs 22 bytes
        {46, Bytes(54), 1},    // a client record is 55 bytes
    };
    for (const Case& c : cases) {
        // A fresh fixture per case keeps one case's queue and state out of the next.
        test::RequestFixture f;
        test::Answer a = f.Ask(c.id, c.data);
        EXPECT_EQ(a.result, c.result) << "ID " << c.id;
        EXPECT_TRUE(a.reply.empty()) << "ID " << c.id;
        EXPECT_TRUE(f.Taken().empty()) << "ID " << c.id;
    }
}

TEST(Dispatch, EveryIdWithoutAnOperationAnswersEmptySuccessAndChangesNothing) {
    test::RequestFixture f;
    for (uint32_t id = 1; id < kRequestCount; ++id) {
        // The table itself selects the numbers, so one that gains an operation drops out of this
        // test.
        if (kRequestTable[id].operation != nullptr) continue;
        // A hundred bytes of 3 would name the valid group 3, so an operation run by mistake could
        // leave a trace below.
        test::Answer a = f.Ask(id, Bytes(100, 3));
        EXPECT_EQ(a.result, 0) << "ID " << id;
        EXPECT_TRUE(a.reply.empty()) << "ID " << id;
    }
    for (int g = 1; g <= 50; ++g) {
        EXPECT_EQ(TextOf(f.live.groups[g].name), "");
        EXPECT_EQ(f.live.groups[g].alarmThreshold, 0);
    }
    EXPECT_TRUE(f.live.agents.empty());
    EXPECT_TRUE(f.live.lines.empty());
    EXPECT_TRUE(f.Taken().empty());
    EXPECT_EQ(f.out, "");
}

TEST(Dispatch, AFailedOperationWritesTheFailureTextButARefusedLengthDoesNot) {
    test::RequestFixture f;
    EXPECT_EQ(f.Ask(49, {}).result, 1);
    EXPECT_EQ(f.out, "");
    EXPECT_EQ(f.Ask(49, {51}).result, 1);
    EXPECT_EQ(f.out, " **** Function Failed ***\n");
    EXPECT_EQ(f.Ask(7, {1, 1}).result, 1);
    // The output accumulates. Request 7 adds the text for its two bytes because its operation, not
    // the dispatcher, refuses that length.
    EXPECT_EQ(f.out, " **** Function Failed ***\n **** Function Failed ***\n");
}

// The workers answer only what never waits: every change and every request that takes the
// live-state lock or waits for the UI thread goes to a connection's own thread, and the live
// queries do too until a copy is published (the first one may wait for the lock).
TEST(Dispatch, OnlyRequestsThatNeverWaitAreAnsweredAtOnce) {
    test::RequestFixture f;
    const std::set<uint32_t> live = {49, 50, 51, 52};
    const std::set<uint32_t> always = {0, 18, 19, 53, 61, 72, 77};
    for (const bool published : {false, true}) {
        if (published) {
            TimedLock lock(f.live.lock, wait::kLiveStateLink);
            PublishLiveSnapshot(f.live);
        }
        for (uint32_t id = 0; id <= 77; ++id) {
            const bool expected = always.count(id) > 0 ||
                                  (id < kRequestCount && kRequestTable[id].operation == nullptr) ||
                                  (published && live.count(id) > 0);
            EXPECT_EQ(AnswersAtOnce(f.ctx, id), expected) << "ID " << id << (published ? " after a publish" : "");
        }
        EXPECT_TRUE(AnswersAtOnce(f.ctx, 1000));
    }
}

}  // namespace
}  // namespace mox
