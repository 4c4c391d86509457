/*
 * Keeps pending records in an append-only file, so that they can be read back at the next start.
 * JournalAppend encodes entries into a memory buffer, and JournalSync moves them through
 * `unsynced` to the file and raises `durable` once they are flushed. At a start ReadJournal
 * collects the intact entries, and OpenJournal takes that result to keep the file or begin a new
 * one. CompactJournal drops committed entries from the front by copying the rest. The sync lock
 * guards the file and its sizes, the buffer lock only the buffer; where both are needed, the sync
 * lock is taken first.
 */
#include "core/queue/journal.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include "platform/file.h"

namespace mox {
namespace {

constexpr char kMagic[8] = {'M', 'O', 'X', 'J', 'R', 'N', 'L', '1'};
// The checksum fills the last four bytes of an entry and covers everything before it.
constexpr size_t kCrcOffset = kJournalEntrySize - 4;

// Lowest byte first whatever the machine's own order: 0x0102 becomes 02 01 and six zero bytes.
void PutU64(std::string& out, uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}
void PutU32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}
uint64_t GetU64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
    return v;
}
uint32_t GetU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
uint32_t Crc(const void* data, size_t size) {
    return static_cast<uint32_t>(crc32(0L, static_cast<const Bytef*>(data), static_cast<uInt>(size)));
}

// Reads errno, so it must run before a close or unlink that could overwrite it.
std::string ErrnoText(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// Goes on after short writes and interrupted calls until all of `data` is written. On failure part
// of it may already be in the file, and errno holds the reason.
bool WriteAllAt(int fd, std::string_view data, int64_t offset) {
    const char* p = data.data();
    size_t left = data.size();
    while (left > 0) {
        ssize_t n = ::pwrite(fd, p, left, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) {
            // A write of zero bytes sets no errno; without this the caller's error text would name
            // some older error.
            errno = ENOSPC;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
        offset += n;
    }
    return true;
}

// The directory entry of a renamed or created file reaches the disk too.
void SyncDirectoryOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    // "a/b" gives "a", "/b" gives "/" and a bare "b" gives the current directory.
    std::string dir = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

Journal::~Journal() { CloseJournal(*this); }

// Layout: sequence number (8 bytes), the record, one zero byte, checksum (4). kJournalEntrySize
// must equal this sum, because readers step through the file by it.
std::string EncodeJournalEntry(uint64_t sequence, const PendingRecord& record) {
    std::string out;
    out.reserve(kJournalEntrySize);
    PutU64(out, sequence);
    out.append(reinterpret_cast<const char*>(record.bytes), kPendingRecordSize);
    out.push_back('\0');
    PutU32(out, Crc(out.data(), out.size()));
    return out;
}

// Leaves `out` untouched when it returns false. Zeros written ahead of the entries do not pass as
// an entry, as the CRC-32 of so short a run of zeros is not zero.
bool DecodeJournalEntry(const uint8_t* bytes, size_t size, JournalEntry& out) {
    if (size < kJournalEntrySize) return false;
    if (bytes[kCrcOffset - 1] != 0 || GetU32(bytes + kCrcOffset) != Crc(bytes, kCrcOffset)) return false;
    out.sequence = GetU64(bytes);
    std::memcpy(out.record.bytes, bytes + 8, kPendingRecordSize);
    return true;
}

// `before` is the sequence number just ahead of the first entry: with 100 the first entry must be
// 101.
std::string EncodeJournalHeader(uint64_t before) {
    std::string out(kMagic, sizeof kMagic);
    PutU64(out, before);
    return out;
}

namespace {

// Entries read or copied at a time: about a megabyte.
constexpr size_t kChunkEntries = 16384;

// Reads up to `size` bytes at `offset`; the count read (short only at the end of the file), or
// -1 on an error.
ssize_t ReadAt(int fd, char* into, size_t size, int64_t offset) {
    size_t got = 0;
    while (got < size) {
        ssize_t n = ::pread(fd, into + got, size - got, offset + static_cast<int64_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

// The offset of the last byte from `from` to the end of the file that is not zero, or -1 when
// there is none; -2 when the file cannot be read.
int64_t LastNonZero(int fd, int64_t from, std::string& buffer) {
    // Each chunk is searched backwards, and a hit in a later chunk replaces the earlier one. The
    // buffer must not be empty, or the loop would never see a short read and end.
    int64_t last = -1;
    for (int64_t at = from;;) {
        const ssize_t n = ReadAt(fd, buffer.data(), buffer.size(), at);
        if (n < 0) return -2;
        for (ssize_t i = n; i > 0; --i)
            if (buffer[static_cast<size_t>(i - 1)] != 0) {
                last = at + i - 1;
                break;
            }
        if (static_cast<size_t>(n) < buffer.size()) return last;
        at += n;
    }
}

}  // namespace

// A missing file, a cut header or a damaged tail is still a success; false means a read error or a
// file of another kind. With `each` the entries are handed over as they are read and `out.entries`
// stays empty, so a later read error can follow entries already delivered.
bool ReadJournal(const std::string& path, JournalContents& out, std::string& error,
                 const std::function<void(const JournalEntry&)>& each) {
    out = JournalContents{};
    if (!FileExists(path)) return true;
    out.existed = true;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        error = ErrnoText("cannot read the journal");
        if (fd >= 0) ::close(fd);
        return false;
    }
    const int64_t size = st.st_size;
    std::string buffer(std::max(kJournalHeaderSize, kChunkEntries * kJournalEntrySize), '\0');
    ssize_t n = ReadAt(fd, buffer.data(), kJournalHeaderSize, 0);
    if (n < 0) {
        error = ErrnoText("cannot read the journal");
        ::close(fd);
        return false;
    }
    // A file cut before its header was whole is a journal that never got its first record.
    if (static_cast<size_t>(n) < kJournalHeaderSize) {
        out.droppedBytes = n;
        ::close(fd);
        return true;
    }
    if (std::memcmp(buffer.data(), kMagic, sizeof kMagic) != 0) {
        error = "the file is not a journal of pending records";
        ::close(fd);
        return false;
    }
    out.before = GetU64(reinterpret_cast<const uint8_t*>(buffer.data()) + sizeof kMagic);
    out.last = out.before;
    int64_t at = kJournalHeaderSize;
    bool intact = true;
    JournalEntry e;
    while (intact) {
        n = ReadAt(fd, buffer.data(), kChunkEntries * kJournalEntrySize, at);
        if (n < 0) {
            error = ErrnoText("cannot read the journal");
            ::close(fd);
            return false;
        }
        const auto* bytes = reinterpret_cast<const uint8_t*>(buffer.data());
        size_t used = 0;
        while (used + kJournalEntrySize <= static_cast<size_t>(n)) {
            // Reading ends at the first bad entry or gap, even if intact entries follow: after 101
            // and 102, an entry 104 is not taken. This keeps the sequence numbers consecutive,
            // which the offset arithmetic in CompactJournal relies on.
            if (!DecodeJournalEntry(bytes + used, kJournalEntrySize, e) || e.sequence != out.last + 1) {
                intact = false;
                break;
            }
            if (each)
                each(e);
            else
                out.entries.push_back(e);
            ++out.count;
            out.last = e.sequence;
            used += kJournalEntrySize;
        }
        at += static_cast<int64_t>(used);
        if (static_cast<size_t>(n) < kChunkEntries * kJournalEntrySize) break;
    }
    const int64_t last = size > at ? LastNonZero(fd, at, buffer) : -1;
    ::close(fd);
    if (last == -2) {
        error = ErrnoText("cannot read the journal");
        return false;
    }
    // Counts up to the last non-zero byte, so zeros written ahead are not reported as lost. With
    // `at` 1000 and the last such byte at 1009 the count is 10; with only zeros it is 0.
    out.droppedBytes = last >= at ? last + 1 - at : 0;
    return true;
}

bool OpenJournal(Journal& j, const std::string& path, const JournalContents& found, uint64_t next,
                 std::string& error) {
    CloseJournal(j);
    j.path = path;
    // A journal whose records are all behind `next` (or none at all) starts afresh at `next`;
    // otherwise the intact entries stay and the next record follows them.
    const bool keep = found.existed && found.count > 0 && found.last + 1 == next && found.before + 1 + found.count == next;
    // With `before` 100 and three entries, the file is kept only if `next` is 104. For any other
    // `next` it is replaced by a bare header, and its old entries are gone.
    if (!keep) {
        if (!WriteFileAtomic(path, EncodeJournalHeader(next - 1))) {
            error = ErrnoText("cannot write the journal");
            return false;
        }
        SyncDirectoryOf(path);
    }
    j.fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (j.fd < 0) {
        error = ErrnoText("cannot open the journal");
        return false;
    }
    // Worked out from the intact entries, not the file size, so the cut below also removes zeros
    // written ahead.
    j.durableBytes = static_cast<int64_t>(kJournalHeaderSize + (keep ? found.count * kJournalEntrySize : 0));
    j.firstInFile = keep ? found.before + 1 : next;
    // A torn tail is cut, so the file is whole entries to its end.
    if (::ftruncate(j.fd, j.durableBytes) != 0) {
        error = ErrnoText("cannot cut the journal's torn tail");
        CloseJournal(j);
        return false;
    }
    j.writtenBytes = j.durableBytes;
    j.durable = next - 1;
    // Everything before `next` counts as durable from the start.
    j.bufferLast = j.unsyncedLast = next - 1;
    j.buffer.clear();
    j.unsynced.clear();
    return true;
}

// Does not flush: entries not yet synced do not reach the file. Closing twice does no harm, as the
// descriptor is reset.
void CloseJournal(Journal& j) {
    if (j.fd >= 0) ::close(j.fd);
    j.fd = -1;
}

// Touches memory only and takes just the buffer lock, so it does not wait for a disk flush.
// Callers must append consecutive sequence numbers.
void JournalAppend(Journal& j, uint64_t sequence, const PendingRecord& record) {
    std::lock_guard lk(j.bufferLock);
    j.buffer += EncodeJournalEntry(sequence, record);
    j.bufferLast = sequence;
}

namespace {

// Makes the file at least `need` bytes long, writing zeros up to the next step of
// kJournalAheadBytes past it. Where a write fails the file keeps what was written. Caller holds
// the sync lock.
void WriteAhead(Journal& j, int64_t need) {
    if (need <= j.writtenBytes) return;
    static const std::string zeros(64 * 1024, '\0');
    // Ends past `need` even on an exact multiple: with a step of 100, a need of 99 gives 100 and a
    // need of 100 gives 200. Syncs within that room overwrite existing bytes, so their flush has
    // no new file size to record.
    const int64_t to = (need / kJournalAheadBytes + 1) * kJournalAheadBytes;
    while (j.writtenBytes < to) {
        const auto n = static_cast<size_t>(std::min<int64_t>(to - j.writtenBytes, std::ssize(zeros)));
        if (!WriteAllAt(j.fd, std::string_view(zeros).substr(0, n), j.writtenBytes)) {
            struct stat st {};
            // The failure is not reported here; the write of the entries that follows decides
            // whether the sync succeeds.
            if (::fstat(j.fd, &st) == 0) j.writtenBytes = std::max(j.durableBytes, static_cast<int64_t>(st.st_size));
            return;
        }
        j.writtenBytes += static_cast<int64_t>(n);
    }
}

// Writes and flushes what is unsynced. Caller holds the sync lock.
bool SyncLocked(Journal& j, std::string* error) {
    {
        // Held only while the entries change hands, not during the disk work. What a failed
        // attempt left in `unsynced` stays in front, which keeps the order.
        std::lock_guard lk(j.bufferLock);
        if (!j.buffer.empty()) {
            if (j.unsynced.empty())
                j.unsynced.swap(j.buffer);
            else
                j.unsynced += j.buffer;
            j.buffer.clear();
            j.unsyncedLast = j.bufferLast;
        }
    }
    if (j.unsynced.empty()) return true;
    if (j.fd < 0) {
        if (error) *error = "the journal is not open";
        return false;
    }
    if (j.failWrites) {
        errno = ENOSPC;
        if (error) *error = ErrnoText("cannot write the journal");
        return false;
    }
    const int64_t end = j.durableBytes + static_cast<int64_t>(j.unsynced.size());
    WriteAhead(j, end);
    // After a failed flush the kernel may have dropped the pages, so each attempt writes every
    // entry not yet known to be on the disk again.
    if (!WriteAllAt(j.fd, j.unsynced, j.durableBytes)) {
        if (error) *error = ErrnoText("cannot write the journal");
        return false;
    }
    if (::fdatasync(j.fd) != 0) {
        if (error) *error = ErrnoText("cannot flush the journal");
        return false;
    }
    // Moved only after the flush, so a failed attempt is repeated at the same offset.
    j.durableBytes = end;
    j.writtenBytes = std::max(j.writtenBytes, end);
    j.unsynced.clear();
    // Not `bufferLast`: entries appended during the flush are not on the disk yet.
    j.durable = j.unsyncedLast;
    return true;
}

}  // namespace

bool JournalSync(Journal& j, std::string* error) {
    std::lock_guard lk(j.syncLock);
    return SyncLocked(j, error);
}

uint64_t JournalDurable(const Journal& j) { return j.durable.load(); }

// Leaves out buffered entries and zeros written ahead.
int64_t JournalBytes(Journal& j) {
    std::lock_guard lk(j.syncLock);
    return j.durableBytes;
}

bool CompactJournal(Journal& j, uint64_t committed, int64_t limitBytes, std::string* error) {
    std::lock_guard lk(j.syncLock);
    if (j.durableBytes <= limitBytes) return true;
    // Afterwards `durable` is the number of the file's last entry, which the limits below depend
    // on.
    if (!SyncLocked(j, error)) return false;
    // Both limits keep the cut inside the file: with a first entry of 101, a `committed` of 50
    // becomes 100 and nothing is skipped.
    if (committed + 1 < j.firstInFile) committed = j.firstInFile - 1;
    const uint64_t last = j.durable.load();
    if (committed > last) committed = last;
    // The entries after `committed` are the file's tail: every sequence number has its entry.
    const int64_t from = static_cast<int64_t>(kJournalHeaderSize + (committed + 1 - j.firstInFile) * kJournalEntrySize);
    // With entries 101 to 110 and `committed` 107, seven go and three are copied; with 103 only
    // three would go, so the file stays as it is.
    const int64_t tail = j.durableBytes - from;
    // Less than half of the file would go: the copy would cost more than it saves.
    if (from - static_cast<int64_t>(kJournalHeaderSize) < tail) return true;
    const std::string tmp = j.path + ".tmp";
    // The error text is made before the close and unlink, which may change errno.
    auto fail = [&](const char* what, int fd) {
        if (error) *error = ErrnoText(what);
        if (fd >= 0) ::close(fd);
        ::unlink(tmp.c_str());
        return false;
    };
    if (j.failWrites) {
        errno = ENOSPC;
        return fail("cannot rewrite the journal", -1);
    }
    int out = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0 || !WriteAllAt(out, EncodeJournalHeader(committed), 0)) return fail("cannot rewrite the journal", out);
    std::string chunk(kChunkEntries * kJournalEntrySize, '\0');
    for (int64_t done = 0; done < tail;) {
        const size_t want = static_cast<size_t>(std::min<int64_t>(tail - done, static_cast<int64_t>(chunk.size())));
        ssize_t n = ReadAt(j.fd, chunk.data(), want, from + done);
        if (n != static_cast<ssize_t>(want)) return fail("cannot read the journal", out);
        // Trims the last, shorter chunk so that no stale bytes are written after the tail.
        chunk.resize(want);
        if (!WriteAllAt(out, chunk, static_cast<int64_t>(kJournalHeaderSize) + done))
            return fail("cannot rewrite the journal", out);
        chunk.resize(kChunkEntries * kJournalEntrySize);
        done += static_cast<int64_t>(want);
    }
    // Must come before the rename, or a crash could leave the journal's name on contents that
    // never reached the disk.
    if (::fsync(out) != 0) return fail("cannot flush the journal", out);
    if (::close(out) != 0) return fail("cannot rewrite the journal", -1);
    if (::rename(tmp.c_str(), j.path.c_str()) != 0) return fail("cannot rewrite the journal", -1);
    SyncDirectoryOf(j.path);
    // The old descriptor still refers to the replaced file, and `out` was write-only, while later
    // compactions also read.
    int fd = ::open(j.path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        if (error) *error = ErrnoText("cannot open the journal");
        return false;
    }
    ::close(j.fd);
    j.fd = fd;
    j.firstInFile = committed + 1;
    // The new file has no zeros ahead; the next sync that writes entries adds them.
    j.durableBytes = j.writtenBytes = static_cast<int64_t>(kJournalHeaderSize) + tail;
    return true;
}

}  // namespace mox
