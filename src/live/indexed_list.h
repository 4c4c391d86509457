// The lists of the live state: records in the order they were added (the order every walk over
// them keeps), with an index on each of a few numbers of the record (an agent's number, set
// and current call; a line's number and group; a call's number, line and agent), so that the
// first record in list order holding a number is found without a walk, with 10 records as with
// 30,000. Records keep their addresses until they are removed.
//
// The indexed numbers are IndexKey fields: read like an int32_t, changed only through the list
// (Set), so that no change can leave an index behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <new>
#include <set>
#include <unordered_map>
#include <tuple>
#include <utility>

namespace mox {

template <class Record, auto... Keys>
class IndexedList;

// A number a list is indexed on. A copy of a whole record copies it; nothing else writes it.
class IndexKey {
public:
    IndexKey() = default;
    operator int32_t() const { return value_; }

private:
    template <class Record, auto... Keys>
    friend class IndexedList;
    int32_t value_ = 0;
};

template <class Record, auto... Keys>
class IndexedList {
    static constexpr size_t kKeys = sizeof...(Keys);
    static_assert(kKeys > 0, "an indexed list has at least one key");

public:
    using List = std::list<Record>;
    using iterator = typename List::iterator;
    using const_iterator = typename List::const_iterator;

    IndexedList() = default;
    IndexedList(const IndexedList&) = delete;
    IndexedList& operator=(const IndexedList&) = delete;

    iterator begin() { return list_.begin(); }
    iterator end() { return list_.end(); }
    const_iterator begin() const { return list_.begin(); }
    const_iterator end() const { return list_.end(); }
    size_t size() const { return list_.size(); }
    bool empty() const { return list_.empty(); }
    Record& front() { return list_.front(); }
    const Record& front() const { return list_.front(); }
    Record& back() { return list_.back(); }
    const Record& back() const { return list_.back(); }

    // The first record in list order whose `Key` holds `value`, or nullptr.
    template <auto Key>
    Record* First(int32_t value) const {
        const Bucket* b = BucketOf<Key>(value);
        return b ? b->begin()->second : nullptr;
    }
    // The first record in list order whose `Key` holds `value` and for which `pred` is true, or
    // nullptr; only the records holding `value` are looked at.
    template <auto Key, class Pred>
    Record* FirstWhere(int32_t value, Pred pred) const {
        if (const Bucket* b = BucketOf<Key>(value))
            for (const Entry& e : *b)
                if (pred(*e.second)) return e.second;
        return nullptr;
    }
    // How many records' `Key` holds `value`.
    template <auto Key>
    size_t Count(int32_t value) const {
        const Bucket* b = BucketOf<Key>(value);
        return b ? b->size() : 0;
    }
    // Whether this very record is in the list (the pointer is never followed).
    bool Contains(const Record* record) const { return where_.count(record) != 0; }

    // Appends a default record, every key 0. Throws std::bad_alloc when memory runs out,
    // leaving the list as it was.
    Record& Append() {
        list_.emplace_back();
        iterator it = std::prev(list_.end());
        Record* r = &*it;
        const uint64_t seq = nextSeq_++;
        size_t done = 0;
        try {
            where_.emplace(r, Place{seq, it});
            for (; done < kKeys; ++done) Insert(done, 0, Entry{seq, r});
        } catch (...) {
            for (size_t k = 0; k < done; ++k) Remove(k, 0, Entry{seq, r});
            where_.erase(r);
            list_.pop_back();
            throw;
        }
        return *r;
    }
    // Gives the record's `Key` a new value. Throws std::bad_alloc when memory runs out, leaving
    // the record and the index as they were.
    template <auto Key>
    void Set(Record& record, int32_t value) {
        constexpr size_t k = Slot<Key>();
        IndexKey& key = record.*Key;
        if (key.value_ == value) return;
        const Entry e{where_.at(&record).seq, &record};
        Insert(k, value, e);
        Remove(k, key.value_, e);
        key.value_ = value;
    }
    // Set, for callers that carry on without the change when memory runs out: false then, the
    // record and the index as they were.
    template <auto Key>
    bool TrySet(Record& record, int32_t value) noexcept {
        try {
            Set<Key>(record, value);
            return true;
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    // Gives the record the contents of a default record in place, but for its keys, which keep
    // their values.
    void Refill(Record& record) {
        int32_t kept[kKeys] = {(record.*Keys).value_...};
        record = Record{};
        size_t i = 0;
        ((void)((record.*Keys).value_ = kept[i++]), ...);
    }
    // Removes this record (which must be in the list).
    void Erase(Record& record) {
        auto w = where_.find(&record);
        const Entry e{w->second.seq, &record};
        EraseKeys<0>(record, e);
        iterator it = w->second.node;
        where_.erase(w);
        list_.erase(it);
    }
    void clear() {
        for (Buckets& b : index_) b.clear();
        where_.clear();
        list_.clear();
    }

private:
    // A record in a bucket, ordered by when it was appended: list order.
    using Entry = std::pair<uint64_t, Record*>;
    using Bucket = std::set<Entry>;
    using Buckets = std::unordered_map<int32_t, Bucket>;
    struct Place {
        uint64_t seq;
        iterator node;
    };

    template <auto Key>
    static constexpr size_t Slot() {
        size_t slot = kKeys, i = 0;
        ((Key == Keys ? (slot = i, ++i) : ++i), ...);
        static_assert(((Key == Keys) || ...), "not a key of this list");
        return slot;
    }
    template <auto Key>
    const Bucket* BucketOf(int32_t value) const {
        const Buckets& b = index_[Slot<Key>()];
        auto it = b.find(value);
        return it == b.end() ? nullptr : &it->second;
    }
    // No empty bucket is ever left behind: First takes a bucket's first entry unchecked.
    void Insert(size_t k, int32_t value, const Entry& e) {
        auto it = index_[k].try_emplace(value).first;
        try {
            it->second.insert(e);
        } catch (...) {
            if (it->second.empty()) index_[k].erase(it);
            throw;
        }
    }
    void Remove(size_t k, int32_t value, const Entry& e) {
        auto it = index_[k].find(value);
        if (it == index_[k].end()) return;
        it->second.erase(e);
        if (it->second.empty()) index_[k].erase(it);
    }
    template <size_t K>
    void EraseKeys(Record& record, const Entry& e) {
        if constexpr (K < kKeys) {
            constexpr auto key = std::get<K>(std::make_tuple(Keys...));
            Remove(K, (record.*key).value_, e);
            EraseKeys<K + 1>(record, e);
        }
    }

    List list_;
    std::unordered_map<const Record*, Place> where_;
    Buckets index_[kKeys];
    uint64_t nextSeq_ = 0;
};

}  // namespace mox
