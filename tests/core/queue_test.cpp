/*
 * Follows records from the producers through the pending queue to the drain, which hands each one
 * to the handler for its kind and writes a line to the UI log. A pass runs `passBegin`, then the
 * records' handlers, then `passEnd`, whose result says whether the work was committed; `passUndo`
 * follows a failed commit. The tests set only the handlers they need and use lambdas that record
 * what was called and when. They also pin down the byte layout of records, the memory the queue
 * holds, and order under several producer threads.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <thread>

#include "core/queue/call_record.h"
#include "core/queue/drain.h"
#include "core/queue/pending_queue.h"
#include "platform/format.h"

namespace mox {
namespace {

// No journal is attached, so the queue lives in memory alone. The handlers start out empty, and a
// test that leaves one unset gets the behaviour for a missing handler.
struct QueueFixture : testing::Test {
    PendingQueue queue;
    UiLog ui;
    DrainHandlers handlers;

    void SetUp() override {
        ui.echoStdout = false;
        OpenUiLog(ui);
    }
    std::vector<std::string> Lines() { return UiLogLines(ui, 0, nullptr); }
};

// Sets only the kind and the time stamp, which is enough for kinds whose body the test does not
// look at.
PendingRecord Kind(int32_t kind, int32_t timeStamp = 0) {
    PendingRecord r;
    SetRecordKind(r, kind);
    SetRecordTimeStamp(r, timeStamp);
    return r;
}

PendingRecord Call(int32_t type, int32_t timeStamp = 0, int32_t group = 0) {
    CallRecord c;
    c.callType = type;
    c.group = group;
    return PackCallRecord(c, timeStamp);
}

// 2002-05-31 09:23:00 UTC
constexpr int32_t kT = 1022836980;

TEST(PendingRecordLayout, CallRecordFieldsSitAtTheirOffsetsLittleEndian) {
    // The values differ in their bytes so that a swapped field or byte order shows up: 1000 is
    // 0x03E8 and must be stored as E8 03, 300 is 0x012C and must be stored as 2C 01.
    CallRecord c{ANSWERCALL, 2, 7, 1, 0x01020304, 1, 1000, 45, 300, 9, 12};
    PendingRecord r = PackCallRecord(c, 0x11223344);
    // Kind and time stamp take four bytes each and the eleven call fields follow at four bytes
    // each, 52 bytes in all. The tail after them must be zero.
    const uint8_t expected[kPendingRecordSize] = {
        0, 0, 0, 0,  0x44, 0x33, 0x22, 0x11,  1, 0, 0, 0,  2, 0, 0, 0,  7, 0, 0, 0,  1, 0, 0, 0,
        4, 3, 2, 1,  1, 0, 0, 0,  0xE8, 3, 0, 0,  45, 0, 0, 0,  0x2C, 1, 0, 0,  9, 0, 0, 0,  12, 0, 0, 0,
        0, 0, 0};
    EXPECT_EQ(0, std::memcmp(r.bytes, expected, kPendingRecordSize));
    CallRecord back = UnpackCallRecord(r);
    EXPECT_EQ(back.lineId, 0x01020304);
    EXPECT_EQ(back.wrapUpTime, 12);
    EXPECT_EQ(CallTypeName(INFORMATION_CHANGE), "INFORMATION_CHANGE");
    // A type without a name gives an empty string, both for 17 and for 40.
    EXPECT_EQ(CallTypeName(17), "");
    EXPECT_EQ(CallTypeName(40), "");
}

TEST(PendingRecordLayout, PeakTotalResetIsPackedWithoutPadding) {
    PendingRecord r = PackPeakTotalReset({5, 1, 2}, 0);
    // The first field is a single byte at offset 8, so the next two start at 9 and 13. Those
    // offsets are not aligned, and the values are read through `ReadI32`.
    EXPECT_EQ(r.bytes[8], 5);
    EXPECT_EQ(ReadI32(r, 9), 1);
    EXPECT_EQ(ReadI32(r, 13), 2);
}

TEST_F(QueueFixture, InformationChangeRecordCarriesItsNumbersAndAction) {
    // The arguments are group, line subgroup, agent subgroup, line, agent and action. The action
    // has no field of its own and travels in `cls`.
    ASSERT_EQ(EnqueueInformationChange(queue, 3, 4, 5, 66, 777, 1), 0);
    // `TakeAll` hands the whole chain to the caller, who gives it back with `ReleaseNodes`.
    PendingNode* n = TakeAll(queue);
    ASSERT_NE(n, nullptr);
    CallRecord c = UnpackCallRecord(n->record);
    EXPECT_EQ(RecordKind(n->record), kKindCallRecord);
    EXPECT_EQ(RecordTimeStamp(n->record), 0);
    EXPECT_EQ(c.callType, INFORMATION_CHANGE);
    EXPECT_EQ(c.cls, 1);
    EXPECT_EQ(c.group, 3);
    EXPECT_EQ(c.lineSubgroup, 4);
    EXPECT_EQ(c.agentSubgroup, 5);
    EXPECT_EQ(c.lineId, 66);
    EXPECT_EQ(c.agentId, 777);
    EXPECT_EQ(c.waitTime + c.talkTime + c.extraTime + c.wrapUpTime, 0);
    ReleaseNodes(queue, n);
}

TEST_F(QueueFixture, EveryKindGetsItsLineAndItsHandler) {
    std::vector<std::string> calls;
    int resetGroup = -1, reloads = 0;
    int32_t callerTime = 0;
    handlers.accountCall = [&](const PendingRecord& r, int32_t t) {
        calls.push_back(Format("%d@%d", ReadI32(r, callrec::kCallType), t));
        // Group 99 stands for a call whose accounting fails, which lets one run show both results.
        return StatusOf(ReadI32(r, callrec::kGroup) != 99);
    };
    handlers.accountRecord = [](const PendingRecord&) { return Status::Ok; };
    handlers.storeCaller = [&](const PendingRecord& r) {
        callerTime = ReadI32(r, caller::kTime);
        return Status::Ok;
    };
    handlers.resetPeakTotal = [&](const PeakTotalReset& p) { resetGroup = p.group; };
    handlers.reloadTimeBins = [&] { ++reloads; };

    Enqueue(queue, Call(ANSWERCALL, kT));
    Enqueue(queue, Call(OUTCALL, kT, 99));
    // This type has no name, so it gets the "Invalid Call Type" line and its handler is not
    // called.
    Enqueue(queue, Call(40, kT));
    Enqueue(queue, Kind(kKindAccountRecord, kT));
    Enqueue(queue, Kind(kKindCallerRecord, kT + 1));
    Enqueue(queue, PackPeakTotalReset({12, 1, 0}, kT));
    Enqueue(queue, Kind(kKindTimeBinReload, kT));
    Enqueue(queue, Kind(kKindWallboardInfo, kT));
    Enqueue(queue, Kind(7, kT));
    // Records with an unknown type or kind are consumed too and count towards the nine.
    EXPECT_EQ(Drain(queue, ui, handlers), 9u);

    const std::string p = "May-31-02 09:23:00 - ";
    EXPECT_EQ(Lines(), (std::vector<std::string>{
                           p + "Call Info( ANSWERCALL ) > Success",
                           p + "Call Info( OUTCALL ) > FAILED!",
                           p + "Invalid Call Type",
                           p + "Account Info > Success",
                           "May-31-02 09:23:01 - CLID Info > Success",
                           p + "Reset Peak/Total",
                           p + "Reload Time Bin",
                           p + "Load Wallboard Info",
                           p + "Invalid Record Type!",
                       }));
    // Type 40 is not accounted; the caller record carries its time stamp in its body.
    EXPECT_EQ(calls, (std::vector<std::string>{Format("1@%d", kT), Format("4@%d", kT)}));
    EXPECT_EQ(callerTime, kT + 1);
    EXPECT_EQ(resetGroup, 12);
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(QueueCount(queue), 0u);
}

// Where a handler would return a status, its absence counts as a failure. The peak reset and the
// time bin reload have no result to report, so their lines look the same with or without a
// handler.
TEST_F(QueueFixture, MissingHandlersFailWhereTheKindReportsAResult) {
    Enqueue(queue, Call(HELP_CALL, 0));
    Enqueue(queue, Kind(kKindAccountRecord));
    Enqueue(queue, Kind(kKindCallerRecord));
    Enqueue(queue, Kind(kKindPeakTotalReset));
    Enqueue(queue, Kind(kKindTimeBinReload));
    Drain(queue, ui, handlers);
    const std::string p = "Jan-01-70 00:00:00 - ";
    EXPECT_EQ(Lines(), (std::vector<std::string>{p + "Call Info( HELP_CALL ) > FAILED!", p + "Account Info > FAILED!",
                                                 p + "CLID Info > FAILED!", p + "Reset Peak/Total",
                                                 p + "Reload Time Bin"}));
}

TEST_F(QueueFixture, RecordsEnqueuedDuringTheDrainAreDrainedInTheSamePassInOrder) {
    std::vector<int32_t> seen;
    handlers.accountCall = [&](const PendingRecord& r, int32_t) {
        int32_t g = ReadI32(r, callrec::kGroup);
        seen.push_back(g);
        // Groups 1 and 2 each add one record, 11 and 12, which go behind those already waiting.
        // The limit of 3 stops the added records from adding more.
        if (g < 3) Enqueue(queue, Call(ANSWERCALL, 0, g + 10));
        return Status::Ok;
    };
    Enqueue(queue, Call(ANSWERCALL, 0, 1));
    Enqueue(queue, Call(ANSWERCALL, 0, 2));
    EXPECT_EQ(Drain(queue, ui, handlers), 4u);
    EXPECT_EQ(seen, (std::vector<int32_t>{1, 2, 11, 12}));
}

// Producers that keep the drain busy: it goes on, committing every kCommitEvery records, so
// that a pass that never runs dry still leaves its writes committed.
TEST_F(QueueFixture, ALongPassCommitsEverySoManyRecordsAndGoesOn) {
    std::vector<std::string> events;
    size_t handled = 0;
    // Each event carries the number of records handled so far, so the list shows where every
    // commit fell.
    handlers.passBegin = [&] { events.push_back("begin@" + std::to_string(handled)); };
    handlers.passEnd = [&] {
        events.push_back("end@" + std::to_string(handled));
        return DrainCommit{};
    };
    handlers.accountCall = [&](const PendingRecord&, int32_t) {
        // Each record brings another while the pass lasts, as a busy link does.
        if (++handled < 2 * kCommitEvery + 5) Enqueue(queue, Call(ANSWERCALL));
        return Status::Ok;
    };
    Enqueue(queue, Call(ANSWERCALL));
    EXPECT_EQ(Drain(queue, ui, handlers), 2 * kCommitEvery + 5);
    const std::string k = std::to_string(kCommitEvery), k2 = std::to_string(2 * kCommitEvery),
                      last = std::to_string(2 * kCommitEvery + 5);
    // With 2 * kCommitEvery + 5 records there are two full stretches and a last one of five, each
    // opened and closed.
    EXPECT_EQ(events, (std::vector<std::string>{"begin@0", "end@" + k, "begin@" + k, "end@" + k2, "begin@" + k2,
                                                "end@" + last}));
    // A pass of exactly kCommitEvery records commits once and opens nothing more.
    events.clear();
    // Sets the counter so that the handler stops adding records after exactly kCommitEvery of
    // them.
    handled = 2 * kCommitEvery + 5 - kCommitEvery;
    Enqueue(queue, Call(ANSWERCALL));
    EXPECT_EQ(Drain(queue, ui, handlers), kCommitEvery);
    // One begin and one end: with the queue empty at the commit boundary, no empty stretch is
    // opened.
    EXPECT_EQ(events.size(), 2u);
}

// A record's line says "Success" only once its pass is committed: a crash before the commit
// leaves no line claiming a record that the files do not hold.
TEST_F(QueueFixture, LinesGoOutOnlyAfterTheirPassIsCommitted) {
    handlers.accountCall = [](const PendingRecord&, int32_t) { return Status::Ok; };
    std::vector<size_t> linesAtCommit;
    handlers.passEnd = [&] {
        // Counts the lines as seen from inside the commit. Zero here and two after the drain show
        // that lines are held until `passEnd` has returned.
        linesAtCommit.push_back(Lines().size());
        return DrainCommit{};
    };
    Enqueue(queue, Call(ANSWERCALL));
    Enqueue(queue, Call(ABANDONCALL));
    EXPECT_EQ(Drain(queue, ui, handlers), 2u);
    EXPECT_EQ(linesAtCommit, std::vector<size_t>{0});
    EXPECT_EQ(Lines().size(), 2u);
}

// A full disk: the pass's commit fails. Its records are kept, in order and ahead of the ones
// that arrive meanwhile, run again (in memory from the same start) at every pass until the
// commit works, and then written once. The operator hears of the streak once, and of the
// catch-up once.
TEST_F(QueueFixture, ACommitThatFailsKeepsItsRecordsAndRetriesThemInOrder) {
    bool diskFull = true;
    std::vector<int32_t> handled, written, pending;
    int undone = 0;
    // `handled` logs every run of the handler, `pending` is the work of the current attempt, and
    // `written` stands for the disk.
    handlers.accountCall = [&](const PendingRecord& r, int32_t) {
        int32_t g = ReadI32(r, callrec::kGroup);
        handled.push_back(g);
        pending.push_back(g);
        return StatusOf(g != 3);  // its own operation fails: FAILED! whatever the commit does
    };
    // Each attempt starts from nothing. Without this, records run again after a failed commit
    // would be written twice.
    handlers.passBegin = [&] { pending.clear(); };
    handlers.passEnd = [&] {
        if (diskFull) return DrainCommit{false, "database or disk is full"};
        written.insert(written.end(), pending.begin(), pending.end());
        return DrainCommit{};
    };
    handlers.passUndo = [&] { ++undone; };
    Enqueue(queue, Call(ANSWERCALL, kT, 1));
    Enqueue(queue, Call(ANSWERCALL, kT, 2));
    Enqueue(queue, Call(ANSWERCALL, kT, 3));
    // Records whose commit failed are not counted as drained, so the pass returns 0 although three
    // handlers ran.
    EXPECT_EQ(Drain(queue, ui, handlers), 0u);
    Enqueue(queue, Call(ANSWERCALL, kT, 4));
    EXPECT_EQ(Drain(queue, ui, handlers), 0u);  // still full: nothing more is said
    EXPECT_EQ(undone, 2);
    const std::string p = "May-31-02 09:23:00 - Call Info( ANSWERCALL ) > ";
    // The first failed pass marks all three records as FAILED!, whatever their own result, and
    // gives the reason once. The second adds no line, not even for record 4.
    EXPECT_EQ(Lines(), (std::vector<std::string>{
                           p + "FAILED!", p + "FAILED!", p + "FAILED!",
                           "Unable to commit 3 records: database or disk is full. They are kept and written "
                           "again at the next pass.",
                       }));
    ClearUiLog(ui);
    diskFull = false;
    EXPECT_EQ(Drain(queue, ui, handlers), 4u);
    EXPECT_EQ(written, (std::vector<int32_t>{1, 2, 3, 4}));
    // Handlers run again for kept records: 1 to 3 run three times and 4 twice. An accounting
    // handler must therefore put off lasting effects until the commit.
    EXPECT_EQ(handled, (std::vector<int32_t>{1, 2, 3, 1, 2, 3, 4, 1, 2, 3, 4}));
    // Record 3 keeps its FAILED! because its own operation failed. That does not hold up the
    // commit, and the record is not tried again.
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Commits resumed: 4 records caught up.", p + "Success",
                                                 p + "Success", p + "FAILED!", p + "Success"}));
    EXPECT_EQ(QueueHeldBytes(queue), 256u * 1024);  // nothing left held
}

TEST_F(QueueFixture, ADrainRunningReturnsAtOnceWhenEnteredAgain) {
    // Starts at a value `Drain` would not return here, so the 0 at the end must come from the
    // inner call.
    size_t inner = 99;
    handlers.accountCall = [&](const PendingRecord&, int32_t) {
        inner = Drain(queue, ui, handlers);  // as a timer fired while the record is accounted
        return Status::Ok;
    };
    Enqueue(queue, Call(ANSWERCALL));
    Enqueue(queue, Call(ANSWERCALL));
    EXPECT_EQ(Drain(queue, ui, handlers), 2u);
    EXPECT_EQ(inner, 0u);
}

TEST_F(QueueFixture, AnOperationThatThrowsFailsOnlyItsRecord) {
    handlers.accountCall = [](const PendingRecord& r, int32_t) -> Status {
        // The exception is caught around this one record and becomes its FAILED! line. The record
        // still counts as drained, and the next one runs as usual.
        if (ReadI32(r, callrec::kGroup) == 1) throw std::runtime_error("boom");
        return Status::Ok;
    };
    Enqueue(queue, Call(ANSWERCALL, 0, 1));
    Enqueue(queue, Call(ANSWERCALL, 0, 2));
    EXPECT_EQ(Drain(queue, ui, handlers), 2u);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Jan-01-70 00:00:00 - Call Info( ANSWERCALL ) > FAILED!",
                                                 "Jan-01-70 00:00:00 - Call Info( ANSWERCALL ) > Success"}));
    Enqueue(queue, Call(ANSWERCALL, 0, 2));
    // The mark against re-entry must be cleared after a throw as well, or this later drain would
    // return 0.
    EXPECT_EQ(Drain(queue, ui, handlers), 1u);  // not stuck in the re-entry mark
}

TEST_F(QueueFixture, LogListOf301LinesIsCutTo150AfterTheNextRecord) {
    // The 300 old lines and the drained record's line make 301. The cut keeps the newest 150, so
    // the new line is the last.
    for (int i = 0; i < 300; ++i) AddUiLine(ui, "old");
    Enqueue(queue, Kind(kKindWallboardInfo));
    Drain(queue, ui, handlers);
    auto lines = Lines();
    ASSERT_EQ(lines.size(), 150u);
    EXPECT_EQ(lines.back(), "Jan-01-70 00:00:00 - Load Wallboard Info");
}

TEST_F(QueueFixture, NoMemoryQueuesNothingAndReportsMinusOne) {
    // The flag covers one allocation: the next `Enqueue` fails and leaves the queue as it was, and
    // the one after it works again.
    queue.failNextAllocation = true;
    EXPECT_EQ(Enqueue(queue, Call(ANSWERCALL)), -1);
    EXPECT_EQ(QueueCount(queue), 0u);
    EXPECT_EQ(Enqueue(queue, Call(ANSWERCALL)), 0);
    EXPECT_EQ(QueueCount(queue), 1u);
}

TEST_F(QueueFixture, MemoryGoesBackOnceTheQueueRunsEmpty) {
    EXPECT_EQ(QueueHeldBytes(queue), 0u);
    for (int i = 0; i < 20000; ++i) ASSERT_EQ(Enqueue(queue, Call(ANSWERCALL)), 0);
    EXPECT_GT(QueueHeldBytes(queue), 20000u * kPendingRecordSize);
    // No handler is set, so these calls end as failed, yet their memory is released like that of
    // any drained record.
    EXPECT_EQ(Drain(queue, ui, handlers), 20000u);
    size_t kept = QueueHeldBytes(queue);
    EXPECT_LE(kept, 256u * 1024);  // one block stays for the next burst
    // Giving back the last block takes a drain that finds nothing to do; the drain that emptied
    // the queue keeps it.
    Drain(queue, ui, handlers);    // an idle tick gives it back
    EXPECT_EQ(QueueHeldBytes(queue), 0u);
}

TEST_F(QueueFixture, ProducersOnManyThreadsLoseNothingAndKeepTheirOrder) {
    constexpr int kThreads = 4, kEach = 5000;
    // Starts at -1 so that a thread's first record, number 0, passes the check for the next number
    // in turn.
    std::vector<int32_t> last(kThreads, -1);
    bool ordered = true;
    size_t seen = 0;
    // Handlers run on the thread that calls `Drain`, here the test's own, so the counters need no
    // lock. The group carries the producer's number and the agent id its running count; order is
    // checked within each producer, not between them.
    handlers.accountCall = [&](const PendingRecord& r, int32_t) {
        int32_t t = ReadI32(r, callrec::kGroup), n = ReadI32(r, callrec::kAgentId);
        ordered = ordered && n == last[t] + 1;
        last[t] = n;
        ++seen;
        return Status::Ok;
    };
    std::vector<std::thread> producers;
    for (int t = 0; t < kThreads; ++t)
        producers.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                CallRecord c;
                c.group = t;
                c.agentId = i;
                Enqueue(queue, PackCallRecord(c, 0));
            }
        });
    while (seen < size_t(kThreads) * kEach) Drain(queue, ui, handlers);
    for (auto& p : producers) p.join();
    // After the producers have ended, this drain finds the queue empty and releases the block
    // still held, which the last check relies on.
    Drain(queue, ui, handlers);
    EXPECT_EQ(seen, size_t(kThreads) * kEach);
    EXPECT_TRUE(ordered);
    EXPECT_EQ(QueueHeldBytes(queue), 0u);
}

}  // namespace
}  // namespace mox
