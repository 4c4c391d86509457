#include <gtest/gtest.h>

#include <fstream>

#include "core/queue/call_record.h"
#include "core/queue/drain.h"
#include "core/queue/journal.h"
#include "core/queue/pending_queue.h"
#include "platform/file.h"
#include "support/temp_dir.h"

namespace mox {
namespace {

PendingRecord Rec(int32_t group) {
    CallRecord c;
    c.callType = ANSWERCALL;
    c.group = group;
    return PackCallRecord(c, 1000 + group);
}

std::vector<uint64_t> Sequences(const JournalContents& c) {
    std::vector<uint64_t> out;
    for (const JournalEntry& e : c.entries) out.push_back(e.sequence);
    return out;
}

JournalContents Read(const std::string& path) {
    JournalContents c;
    std::string error;
    EXPECT_TRUE(ReadJournal(path, c, error)) << error;
    return c;
}

struct JournalFixture : testing::Test {
    test::TempDir dir;
    std::string path = dir.File("pending.journal");
    Journal journal;
    PendingQueue queue;

    void Open(uint64_t next = 1) {
        std::string error;
        ASSERT_TRUE(OpenJournal(journal, path, Read(path), next, error)) << error;
        queue.journal = &journal;
        queue.lastSequence = next - 1;
    }
};

TEST(JournalFormat, AnEntryCarriesItsNumberAndRecordAndAnyChangedByteIsNoticed) {
    std::string image = EncodeJournalEntry(0x0102030405060708ull, Rec(7));
    ASSERT_EQ(image.size(), kJournalEntrySize);
    JournalEntry e;
    ASSERT_TRUE(DecodeJournalEntry(reinterpret_cast<const uint8_t*>(image.data()), image.size(), e));
    EXPECT_EQ(e.sequence, 0x0102030405060708ull);
    EXPECT_EQ(UnpackCallRecord(e.record).group, 7);
    EXPECT_EQ(RecordTimeStamp(e.record), 1007);
    for (size_t at : {size_t(0), size_t(20), kJournalEntrySize - 1}) {
        std::string bad = image;
        bad[at] ^= 0x40;
        EXPECT_FALSE(DecodeJournalEntry(reinterpret_cast<const uint8_t*>(bad.data()), bad.size(), e)) << at;
    }
    EXPECT_FALSE(DecodeJournalEntry(reinterpret_cast<const uint8_t*>(image.data()), image.size() - 1, e));
}

// Only what was synced is durable, and only durable records are drained; a reopened journal
// gives back every synced record in order and goes on numbering after them.
TEST_F(JournalFixture, SyncedRecordsSurviveAndTheQueueTakesOnlyThose) {
    Open();
    Enqueue(queue, Rec(1));
    Enqueue(queue, Rec(2));
    EXPECT_EQ(TakeDurable(queue), nullptr);
    ASSERT_TRUE(SyncQueueJournal(queue));
    Enqueue(queue, Rec(3));
    PendingNode* taken = TakeDurable(queue);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->sequence, 1u);
    ASSERT_NE(taken->next, nullptr);
    EXPECT_EQ(taken->next->sequence, 2u);
    EXPECT_EQ(taken->next->next, nullptr);
    EXPECT_EQ(QueueCount(queue), 1u);
    ReleaseNodes(queue, taken);

    JournalContents back = Read(path);
    EXPECT_EQ(Sequences(back), (std::vector<uint64_t>{1, 2}));  // 3 was never synced
    EXPECT_EQ(UnpackCallRecord(back.entries[1].record).group, 2);
    ASSERT_TRUE(SyncQueueJournal(queue));
    EXPECT_EQ(Sequences(Read(path)), (std::vector<uint64_t>{1, 2, 3}));
}

// A crash in the middle of a write leaves a torn entry over the zeros ahead: the entries before
// it are whole and kept, the torn bytes are cut off at the next open, and the numbering goes on.
TEST_F(JournalFixture, ATornTailIsCutAndTheIntactEntriesKept) {
    Open();
    for (int i = 1; i <= 3; ++i) Enqueue(queue, Rec(i));
    ASSERT_TRUE(SyncQueueJournal(queue));
    CloseJournal(journal);
    const std::string torn = EncodeJournalEntry(4, Rec(4)).substr(0, 30);
    {
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(static_cast<std::streamoff>(kJournalHeaderSize + 3 * kJournalEntrySize));
        f << torn;
    }
    JournalContents found = Read(path);
    EXPECT_EQ(Sequences(found), (std::vector<uint64_t>{1, 2, 3}));
    // Counted to its last byte that is not zero: the zeros after it may be the file's own.
    EXPECT_EQ(found.droppedBytes, static_cast<int64_t>(torn.find_last_not_of('\0') + 1));
    std::string error;
    ASSERT_TRUE(OpenJournal(journal, path, found, 4, error)) << error;
    JournalAppend(journal, 4, Rec(40));
    ASSERT_TRUE(JournalSync(journal));
    JournalContents after = Read(path);
    EXPECT_EQ(Sequences(after), (std::vector<uint64_t>{1, 2, 3, 4}));
    EXPECT_EQ(after.droppedBytes, 0);
    EXPECT_EQ(UnpackCallRecord(after.entries[3].record).group, 40);
}

// The file runs on with zeros a step ahead of its entries, so that most flushes leave its size
// as it was; the zeros are neither entries nor a loss, and an open cuts them off.
TEST_F(JournalFixture, ZerosAheadOfTheEntriesReadAsTheirEnd) {
    Open();
    for (int i = 1; i <= 3; ++i) Enqueue(queue, Rec(i));
    ASSERT_TRUE(SyncQueueJournal(queue));
    EXPECT_EQ(FileSize(path), kJournalAheadBytes);
    EXPECT_EQ(JournalBytes(journal), static_cast<int64_t>(kJournalHeaderSize + 3 * kJournalEntrySize));
    JournalContents found = Read(path);
    EXPECT_EQ(Sequences(found), (std::vector<uint64_t>{1, 2, 3}));
    EXPECT_EQ(found.droppedBytes, 0);

    std::string error;
    ASSERT_TRUE(OpenJournal(journal, path, found, 4, error)) << error;
    EXPECT_EQ(FileSize(path), static_cast<int64_t>(kJournalHeaderSize + 3 * kJournalEntrySize));
    // Entries beyond the first step take the file a step further, and every one reads back.
    const int more = static_cast<int>(kJournalAheadBytes / static_cast<int64_t>(kJournalEntrySize));
    for (int i = 0; i < more; ++i) JournalAppend(journal, 4 + static_cast<uint64_t>(i), Rec(i % 50));
    ASSERT_TRUE(JournalSync(journal));
    EXPECT_EQ(FileSize(path), 2 * kJournalAheadBytes);
    JournalContents after = Read(path);
    EXPECT_EQ(after.count, static_cast<size_t>(3 + more));
    EXPECT_EQ(after.last, static_cast<uint64_t>(3 + more));
    EXPECT_EQ(after.droppedBytes, 0);
}

TEST_F(JournalFixture, AFileThatIsNoJournalIsRefused) {
    dir.Write("pending.journal", "SQLite format 3 and more bytes");
    JournalContents c;
    std::string error;
    EXPECT_FALSE(ReadJournal(path, c, error));
    EXPECT_NE(error, "");
}

// A write that fails keeps the records: nothing is durable, and the next sync writes them all.
TEST_F(JournalFixture, AFailedWriteKeepsTheRecordsForTheNextSync) {
    Open();
    Enqueue(queue, Rec(1));
    journal.failWrites = true;
    std::string error;
    EXPECT_FALSE(SyncQueueJournal(queue, &error));
    EXPECT_NE(error.find("No space left"), std::string::npos) << error;
    Enqueue(queue, Rec(2));
    EXPECT_FALSE(SyncQueueJournal(queue));
    EXPECT_EQ(JournalDurable(journal), 0u);
    journal.failWrites = false;
    ASSERT_TRUE(SyncQueueJournal(queue));
    EXPECT_EQ(JournalDurable(journal), 2u);
    EXPECT_EQ(Sequences(Read(path)), (std::vector<uint64_t>{1, 2}));
}

// A grown journal is rewritten with what is not yet committed; the numbers carry on, also
// through a restart with nothing left (the header keeps the last number).
TEST_F(JournalFixture, CompactionKeepsOnlyWhatIsNotCommitted) {
    Open(100);
    for (int i = 0; i < 10; ++i) Enqueue(queue, Rec(i));
    ASSERT_TRUE(SyncQueueJournal(queue));
    // Less than half of it committed: a rewrite would copy more than it drops.
    ASSERT_TRUE(CompactJournal(journal, 103, 0));
    EXPECT_EQ(Read(path).count, 10u);
    ASSERT_TRUE(CompactJournal(journal, 106, 0));
    EXPECT_EQ(Sequences(Read(path)), (std::vector<uint64_t>{107, 108, 109}));
    Enqueue(queue, Rec(10));
    ASSERT_TRUE(SyncQueueJournal(queue));
    EXPECT_EQ(Sequences(Read(path)), (std::vector<uint64_t>{107, 108, 109, 110}));
    ASSERT_TRUE(CompactJournal(journal, 110, 0));
    JournalContents empty = Read(path);
    EXPECT_TRUE(empty.entries.empty());
    EXPECT_EQ(empty.before, 110u);
    EXPECT_EQ(JournalBytes(journal), static_cast<int64_t>(kJournalHeaderSize));
}

}  // namespace
}  // namespace mox

namespace mox {
namespace {

// A stop asked of the drain: with a journal it ends at its next commit and what it has not
// reached waits, counted in the backlog; without one it must write everything. Without a stop a
// pass ends at its size.
TEST_F(JournalFixture, ADrainEndsAtACommitWhenStoppedOrAtItsSize) {
    UiLog ui;
    ui.echoStdout = false;
    DrainHandlers handlers;
    std::vector<uint64_t> written;
    handlers.recordBegin = [&](uint64_t sequence) { written.push_back(sequence); };
    handlers.accountCall = [](const PendingRecord&, int32_t) { return Status::Ok; };
    const size_t total = kCommitEvery * 2 + 5;

    Open();
    for (size_t i = 0; i < total; ++i) ASSERT_EQ(Enqueue(queue, Rec(1)), 0);
    EXPECT_EQ(QueueBacklog(queue), total);
    AskDrainStop(queue);
    EXPECT_EQ(Drain(queue, ui, handlers), kCommitEvery);
    EXPECT_EQ(QueueBacklog(queue), total - kCommitEvery);
    EXPECT_EQ(queue.committed, kCommitEvery);
    // The next pass goes on where the last one ended, in order.
    EXPECT_EQ(Drain(queue, ui, handlers), kCommitEvery);
    EXPECT_EQ(Drain(queue, ui, handlers), 5u);
    EXPECT_EQ(QueueBacklog(queue), 0u);
    ASSERT_EQ(written.size(), total);
    for (size_t i = 0; i < total; ++i) ASSERT_EQ(written[i], i + 1);

    // A pass ends at its size, and says whether records still wait.
    for (size_t i = 0; i < kPassRecords + 1; ++i) ASSERT_EQ(Enqueue(queue, Rec(1)), 0);
    queue.stopAsked = false;
    queue.passRecords = kPassRecords;
    EXPECT_EQ(Drain(queue, ui, handlers), kPassRecords);
    EXPECT_TRUE(queue.passCut);
    EXPECT_EQ(Drain(queue, ui, handlers), 1u);
    EXPECT_FALSE(queue.passCut);
    EXPECT_EQ(written.back(), total + kPassRecords + 1);

    PendingQueue memoryOnly;
    for (size_t i = 0; i < total; ++i) ASSERT_EQ(Enqueue(memoryOnly, Rec(1)), 0);
    AskDrainStop(memoryOnly);
    memoryOnly.passRecords = kCommitEvery;
    EXPECT_EQ(DrainAll(memoryOnly, ui, handlers), total);
    EXPECT_EQ(QueueBacklog(memoryOnly), 0u);
}

}  // namespace
}  // namespace mox
