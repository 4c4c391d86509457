// The journal of pending records, "pending.journal" in the working directory: every record is
// written here before anything that depends on it (the CC's acknowledgement, a client's reply)
// goes out, so a record the server has answered for survives a crash. Records are appended to
// a memory buffer as they are queued; JournalSync writes the buffer and flushes it to the disk
// with one fdatasync, however many records it holds (group commit).
//
// The file: a 16-byte header, "MOXJRNL1" and the sequence number before its first entry
// (little-endian 64-bit), then entries of 68 bytes: the record's sequence number (64-bit), the
// 55-byte record, a zero byte and the CRC-32 of the 64 bytes before it. Sequence numbers grow
// by one from entry to entry and never repeat, across restarts too. What is committed lives in
// the report files themselves (journal_mark.h), never here, so the two cannot disagree.
//
// Lock order: the queue lock may be held while the buffer lock is taken (JournalAppend); the
// sync lock may be held while the buffer lock is taken; nothing is taken under the buffer lock.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/queue/pending_record.h"

namespace mox {

inline constexpr const char* kJournalFile = "pending.journal";
inline constexpr size_t kJournalHeaderSize = 16;
inline constexpr size_t kJournalEntrySize = 68;
// A journal larger than this is rewritten with only the records not yet committed.
inline constexpr int64_t kJournalCompactBytes = 8 * 1024 * 1024;
// How far ahead of its entries the file is written with zeros, at most.
inline constexpr int64_t kJournalAheadBytes = 1024 * 1024;

struct JournalEntry {
    uint64_t sequence = 0;
    PendingRecord record;
};

struct Journal {
    Journal() = default;
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;
    ~Journal();

    std::string path;
    int fd = -1;

    std::mutex bufferLock;
    std::string buffer;             // entries queued, not yet handed to a sync (bufferLock)
    uint64_t bufferLast = 0;        // sequence number of the buffer's last entry (bufferLock)

    std::mutex syncLock;            // one writer of the file at a time
    std::string unsynced;           // entries handed to a sync that has not yet succeeded (syncLock)
    uint64_t unsyncedLast = 0;
    int64_t durableBytes = 0;       // the file's size up to its last flushed entry (syncLock)
    int64_t writtenBytes = 0;       // the file's size, the zeros ahead of the entries included (syncLock)
    uint64_t firstInFile = 1;       // sequence number the file's first entry has or will have (syncLock)
    std::atomic<uint64_t> durable{0};   // every record up to here is on the disk

    std::atomic<bool> failWrites{false};  // tests and fault runs: every write fails as a full disk does
};

// Entry and header images, for the file and for tests.
std::string EncodeJournalEntry(uint64_t sequence, const PendingRecord& record);
// False when the bytes are no whole, intact entry.
bool DecodeJournalEntry(const uint8_t* bytes, size_t size, JournalEntry& out);
std::string EncodeJournalHeader(uint64_t before);

// What an existing journal held: its intact entries in order and the sequence number before
// its first entry. A torn or damaged tail (a crash in the middle of a write) ends the entries;
// `droppedBytes` says how much of the file was left over, up to its last byte that is not zero
// (zeros written ahead of the entries are no loss).
struct JournalContents {
    bool existed = false;
    uint64_t before = 0;
    size_t count = 0;                   // intact entries
    uint64_t last = 0;                  // sequence number of the last intact entry (`before` when none)
    std::vector<JournalEntry> entries;  // the entries, unless they went to a reader's function
    int64_t droppedBytes = 0;
};
// Reads the journal at `path` (a missing file is an empty journal), a part at a time. With
// `each`, every intact entry is handed to it in order and `entries` stays empty, so that a long
// journal is never held in memory whole. False with `error` when it exists but cannot be read
// or its header is not a journal's (entries handed on before a failed read stay handed on).
bool ReadJournal(const std::string& path, JournalContents& out, std::string& error,
                 const std::function<void(const JournalEntry&)>& each = {});

// Opens the journal for appending after what ReadJournal found (a missing file is created with
// its header; a torn tail and the zeros ahead are cut off). `next` is the sequence number the
// next record will get. False with `error` when the file cannot be opened or written.
bool OpenJournal(Journal& journal, const std::string& path, const JournalContents& found, uint64_t next,
                 std::string& error);
void CloseJournal(Journal& journal);

// Adds one record to the buffer. The caller gives sequence numbers one higher each time, and
// holds the queue lock so that the buffer keeps their order. Any thread.
void JournalAppend(Journal& journal, uint64_t sequence, const PendingRecord& record);
// Writes and flushes everything appended so far, first writing zeros up to a step ahead of it
// when the file is short of the room (where that fails, as on a full disk, the entries are
// written all the same). True when it is on the disk (also when there was nothing to write);
// false with `error` when the write or the flush failed, in which case the records stay and the
// next sync writes them again. Any thread.
bool JournalSync(Journal& journal, std::string* error = nullptr);
// The highest sequence number known to be on the disk. Any thread.
uint64_t JournalDurable(const Journal& journal);
// Once the file has grown past `limitBytes` and at least half of it is committed: rewrites it
// with only the entries after `committed`, through a temporary file renamed over it, copied a
// part at a time. A long backlog is thus copied only as often as as much again has been
// committed. False with `error` when that failed (the old file stays in use). Any thread.
bool CompactJournal(Journal& journal, uint64_t committed, int64_t limitBytes, std::string* error = nullptr);
// The file's size as far as it has been flushed.
int64_t JournalBytes(Journal& journal);

}  // namespace mox
