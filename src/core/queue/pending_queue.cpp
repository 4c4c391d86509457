#include "core/queue/pending_queue.h"

#include <sys/mman.h>

#include "core/queue/call_record.h"

namespace mox {

// A block is one mapping of the system, so that giving it back really returns the memory
// (small heap chunks would stay in the allocator's bins after a burst).
struct PendingBlock {
    PendingBlock* next;
    size_t nodes;
    // PendingNode nodes[] follow
};

namespace {

constexpr size_t kBlockBytes = 256 * 1024;
constexpr size_t kNodesPerBlock = (kBlockBytes - sizeof(PendingBlock)) / sizeof(PendingNode);

PendingNode* BlockNodes(PendingBlock* b) {
    return reinterpret_cast<PendingNode*>(reinterpret_cast<char*>(b) + sizeof(PendingBlock));
}

// Adds one block's nodes to the spare list. Caller holds the queue lock.
bool AddBlock(PendingQueue& q) {
    if (q.failNextAllocation) {
        q.failNextAllocation = false;
        return false;
    }
    void* mem = mmap(nullptr, kBlockBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mem == MAP_FAILED) return false;
    auto* b = static_cast<PendingBlock*>(mem);
    b->next = q.blocks;
    b->nodes = kNodesPerBlock;
    q.blocks = b;
    ++q.blockCount;
    PendingNode* nodes = BlockNodes(b);
    for (size_t i = 0; i < kNodesPerBlock; ++i) {
        nodes[i].next = i + 1 < kNodesPerBlock ? &nodes[i + 1] : q.freeNodes;
    }
    q.freeNodes = nodes;
    return true;
}

// Gives every block back but `keep`; with `keep` 1 the first block's nodes become the spare
// list again. Only while no record waits, so every node is spare. Caller holds the queue lock.
void ReleaseBlocks(PendingQueue& q, size_t keep) {
    PendingBlock* kept = nullptr;
    while (q.blocks) {
        PendingBlock* b = q.blocks;
        q.blocks = b->next;
        if (keep > 0 && !kept) {
            kept = b;
            continue;
        }
        munmap(b, kBlockBytes);
    }
    q.blocks = kept;
    q.blockCount = kept ? 1 : 0;
    q.freeNodes = nullptr;
    if (kept) {
        kept->next = nullptr;
        PendingNode* nodes = BlockNodes(kept);
        for (size_t i = 0; i < kept->nodes; ++i) nodes[i].next = i + 1 < kept->nodes ? &nodes[i + 1] : nullptr;
        q.freeNodes = nodes;
    }
}

}  // namespace

PendingQueue::~PendingQueue() { ReleaseBlocks(*this, 0); }

namespace {

// Links a new node with the record at the tail. Caller holds the queue lock.
PendingNode* Link(PendingQueue& q, const PendingRecord& record, uint64_t sequence) {
    if (!q.freeNodes && !AddBlock(q)) return nullptr;
    PendingNode* n = q.freeNodes;
    q.freeNodes = n->next;
    n->record = record;
    n->sequence = sequence;
    n->next = nullptr;
    if (q.head && q.tail && q.count) {
        q.tail->next = n;
        q.tail = n;
    } else {
        q.head = q.tail = n;
    }
    ++q.count;
    q.backlog.fetch_add(1, std::memory_order_relaxed);
    q.lastSequence = sequence;
    return n;
}

}  // namespace

int Enqueue(PendingQueue& q, const PendingRecord& record) {
    std::lock_guard lk(q.lock);
    const uint64_t sequence = q.lastSequence + 1;
    if (!Link(q, record, sequence)) return -1;
    // Under the queue lock, so that the journal holds the records in the order of their numbers.
    if (q.journal) JournalAppend(*q.journal, sequence, record);
    return 0;
}

int EnqueueRecovered(PendingQueue& q, uint64_t sequence, const PendingRecord& record) {
    std::lock_guard lk(q.lock);
    if (sequence <= q.lastSequence) return -1;
    return Link(q, record, sequence) ? 0 : -1;
}

bool SyncQueueJournal(PendingQueue& q, std::string* error) {
    return q.journal ? JournalSync(*q.journal, error) : true;
}

int EnqueueInformationChange(PendingQueue& q, int32_t group, int32_t lineGroup, int32_t agentGroup, int32_t line,
                             int32_t agent, int32_t action) {
    CallRecord c;
    c.callType = INFORMATION_CHANGE;
    c.cls = action;
    c.group = group;
    c.lineSubgroup = lineGroup;
    c.lineId = line;
    c.agentSubgroup = agentGroup;
    c.agentId = agent;
    return Enqueue(q, PackCallRecord(c, 0));
}

size_t QueueCount(PendingQueue& q) {
    std::lock_guard lk(q.lock);
    return q.count;
}

size_t QueueBacklog(const PendingQueue& q) { return q.backlog.load(std::memory_order_relaxed); }

void AskDrainStop(PendingQueue& q) { q.stopAsked = true; }

size_t QueueHeldBytes(PendingQueue& q) {
    std::lock_guard lk(q.lock);
    return q.blockCount * kBlockBytes;
}

PendingNode* TakeAll(PendingQueue& q) {
    std::lock_guard lk(q.lock);
    PendingNode* first = q.head;
    q.head = q.tail = nullptr;
    q.count = 0;
    return first;
}

PendingNode* TakeDurable(PendingQueue& q) {
    if (!q.journal) return TakeAll(q);
    const uint64_t durable = JournalDurable(*q.journal);
    std::lock_guard lk(q.lock);
    PendingNode* first = q.head;
    if (!first || first->sequence > durable) return nullptr;
    PendingNode* last = first;
    size_t taken = 1;
    while (last->next && last->next->sequence <= durable) {
        last = last->next;
        ++taken;
    }
    q.head = last->next;
    if (!q.head) q.tail = nullptr;
    last->next = nullptr;
    q.count -= taken;
    return first;
}

void ReleaseNodes(PendingQueue& q, PendingNode* first) {
    if (!first) return;
    PendingNode* last = first;
    while (last->next) last = last->next;
    std::lock_guard lk(q.lock);
    last->next = q.freeNodes;
    q.freeNodes = first;
}

void ShrinkQueueMemory(PendingQueue& q, bool keepOneBlock) {
    std::lock_guard lk(q.lock);
    if (q.count != 0 || q.head || q.held) return;
    if (q.blockCount <= (keepOneBlock ? 1u : 0u)) return;
    ReleaseBlocks(q, keepOneBlock ? 1 : 0);
}

}  // namespace mox
