// The pending-record queue: the one way from any thread to the report databases, which only
// the UI thread touches. Producers copy a 55-byte record into a node and link it; the UI
// thread's drain (drain.h) takes them out in order.
//
// Lock order: a producer may hold the live-state lock while it enqueues; the queue lock is
// never held while another lock is taken.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "core/queue/journal.h"
#include "core/queue/pending_record.h"

namespace mox {

struct PendingNode {
    PendingRecord record;
    uint64_t sequence = 0;       // one higher for every record queued, across restarts too
    PendingNode* next = nullptr;
};

// Nodes come from blocks that the queue keeps while records are waiting and gives back to
// the system once it runs empty, so a burst leaves no memory behind.
struct PendingBlock;

struct PendingQueue {
    PendingQueue() = default;
    PendingQueue(const PendingQueue&) = delete;
    PendingQueue& operator=(const PendingQueue&) = delete;
    ~PendingQueue();

    std::mutex lock;             // the queue lock; held only to link or unlink nodes
    PendingNode* head = nullptr;
    PendingNode* tail = nullptr;
    size_t count = 0;

    PendingNode* freeNodes = nullptr;   // spare nodes of the blocks
    PendingBlock* blocks = nullptr;     // every block, for release
    size_t blockCount = 0;

    Journal* journal = nullptr;  // with a journal, every record is appended to it as it is queued
    uint64_t lastSequence = 0;   // of the last record queued (queue lock)

    // Records queued and not yet committed: waiting, in the drain's hands or held after a failed
    // commit. The link stops reading the CC when it reaches the pending limit.
    std::atomic<size_t> backlog{0};
    // The exit has begun: with a journal, the drain ends at its next commit and leaves the
    // rest in the journal for the next start.
    std::atomic<bool> stopAsked{false};

    bool draining = false;       // re-entry mark of the drain; UI thread only
    // The records after which a pass ends at its next commit (0: a pass takes everything, those
    // queued while it runs too); the server sets kPassRecords. UI thread.
    size_t passRecords = 0;
    bool passCut = false;        // the last pass ended at its size with records still waiting (UI thread)
    // Records whose commit failed, in order, ahead of every waiting record; the drain's own
    // (UI thread only), like the streak of failed commits.
    PendingNode* held = nullptr;
    bool commitFailing = false;
    uint64_t committed = 0;      // sequence number of the last record committed
    bool failNextAllocation = false;  // tests: the next block allocation fails
};

// Copies the record into the queue. 0, or -1 when no memory is left (nothing is queued).
// Any thread.
int Enqueue(PendingQueue& queue, const PendingRecord& record);

// The information-change record of a change request: kind 0, call type INFORMATION_CHANGE,
// time stamp 0, the numbers given (0 for unused ones) and the action (1 add or update,
// 0 remove). Returns what Enqueue returns. Any thread.
int EnqueueInformationChange(PendingQueue& queue, int32_t group, int32_t lineGroup, int32_t agentGroup,
                             int32_t line, int32_t agent, int32_t action);

// Queues a record read back from the journal at start-up, with its own sequence number (which
// must be higher than any queued so far); it is not written to the journal again.
int EnqueueRecovered(PendingQueue& queue, uint64_t sequence, const PendingRecord& record);

// Writes the records queued so far to the journal and flushes it (see JournalSync); true at
// once without a journal. Any thread.
bool SyncQueueJournal(PendingQueue& queue, std::string* error = nullptr);

// Records now waiting. Any thread.
size_t QueueCount(PendingQueue& queue);
// Records queued and not yet committed (see PendingQueue::backlog). Any thread.
size_t QueueBacklog(const PendingQueue& queue);
// Asks a drain that is running, and every later one, to end at its next commit. Any thread
// (the stop signal's watcher among them).
void AskDrainStop(PendingQueue& queue);
// Bytes of node memory the queue now holds from the system (blocks). Any thread.
size_t QueueHeldBytes(PendingQueue& queue);

// Takes every waiting record out in order, the chain of nodes for the caller to read and to
// give back with ReleaseNodes. Used by the drain. nullptr when none wait.
PendingNode* TakeAll(PendingQueue& queue);
// The same for the records the journal holds on the disk (all of them without a journal).
PendingNode* TakeDurable(PendingQueue& queue);
// Gives back nodes taken with TakeAll (the whole chain from `first`), none of them in use any more.
void ReleaseNodes(PendingQueue& queue, PendingNode* first);
// With no record waiting and no node taken, gives the blocks back to the system, all of them
// or all but one (kept for the next burst). Used by the drain.
void ShrinkQueueMemory(PendingQueue& queue, bool keepOneBlock);

}  // namespace mox
