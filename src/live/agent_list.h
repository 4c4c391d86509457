// The agent list: the agents in creation order (the order every walk over them keeps), with an
// index from agent number to record beside it, so a lookup by number or a membership check
// costs the same with 10 agents as with 30,000. Records keep their addresses until they are
// removed. The list holds at most one agent per number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <unordered_map>
#include <unordered_set>

namespace mox {

template <class Record>
class IndexedAgentList {
public:
    using List = std::list<Record>;
    using iterator = typename List::iterator;
    using const_iterator = typename List::const_iterator;

    iterator begin() { return list_.begin(); }
    iterator end() { return list_.end(); }
    const_iterator begin() const { return list_.begin(); }
    const_iterator end() const { return list_.end(); }
    size_t size() const { return list_.size(); }
    bool empty() const { return list_.empty(); }
    Record& front() { return list_.front(); }
    const Record& front() const { return list_.front(); }
    Record& back() { return list_.back(); }

    // The agent with this number, or nullptr.
    Record* Find(int32_t agentId) const {
        auto it = byId_.find(agentId);
        return it == byId_.end() ? nullptr : &*it->second;
    }
    // Whether this very record is in the list (the pointer is never followed).
    bool Contains(const Record* agent) const { return members_.count(agent) != 0; }

    // Appends a default record numbered `agentId`; the number must not be in the list yet.
    // Throws std::bad_alloc when memory runs out, leaving the list as it was.
    Record& Append(int32_t agentId) {
        list_.emplace_back();
        iterator it = std::prev(list_.end());
        it->agentId = agentId;
        try {
            members_.insert(&*it);
            byId_.emplace(agentId, it);
        } catch (...) {
            members_.erase(&*it);
            list_.pop_back();
            throw;
        }
        return *it;
    }
    // Removes the agent with this number; false when there is none.
    bool Erase(int32_t agentId) {
        auto it = byId_.find(agentId);
        if (it == byId_.end()) return false;
        members_.erase(&*it->second);
        list_.erase(it->second);
        byId_.erase(it);
        return true;
    }
    void clear() {
        byId_.clear();
        members_.clear();
        list_.clear();
    }

private:
    List list_;
    std::unordered_map<int32_t, iterator> byId_;
    std::unordered_set<const Record*> members_;
};

}  // namespace mox
