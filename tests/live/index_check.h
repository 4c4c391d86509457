// Checks that every index of the live state's lists answers what a walk of the list in its
// order answers: for each number a record holds, the first record holding it and how many do.
#pragma once

#include <gtest/gtest.h>

#include <map>

#include "live/agents.h"
#include "live/calls.h"
#include "live/lines.h"
#include "live/live_state.h"

namespace mox::test {

// The first record holding each value of `key`, and how many hold it, by walking `list`.
template <class List, class Key>
std::map<int32_t, std::pair<const void*, size_t>> WalkIndex(const List& list, Key key) {
    std::map<int32_t, std::pair<const void*, size_t>> seen;
    for (const auto& r : list) {
        auto [it, added] = seen.try_emplace(key(r), &r, 0);
        ++it->second.second;
    }
    return seen;
}

inline void ExpectIndexesMatchWalk(LiveState& s, const std::string& where = "") {
    SCOPED_TRACE(where);
    for (auto& [id, first] : WalkIndex(s.agents, [](const AgentRecord& a) { return int32_t{a.agentId}; }))
        EXPECT_EQ(FindAgent(s, id), first.first) << "agent " << id;
    for (auto& [set, first] : WalkIndex(s.agents, [](const AgentRecord& a) { return int32_t{a.setId}; })) {
        EXPECT_EQ(FindAgentBySet(s, set), static_cast<const AgentRecord*>(first.first)->agentId) << "set " << set;
        EXPECT_EQ(s.agents.Count<&AgentRecord::setId>(set), first.second) << "set " << set;
    }
    for (auto& [call, first] : WalkIndex(s.agents, [](const AgentRecord& a) { return int32_t{a.currentCallId}; })) {
        EXPECT_EQ(FindAgentByCall(s, call), static_cast<const AgentRecord*>(first.first)->agentId) << "call " << call;
        EXPECT_EQ(s.agents.Count<&AgentRecord::currentCallId>(call), first.second) << "agent call " << call;
    }
    for (const AgentRecord& a : s.agents) {
        EXPECT_TRUE(AgentInList(s, &a));
        // The agent's other calls, as a walk of the calls finds them.
        for (const ActiveCall& skip : s.calls) {
            const ActiveCall* walked = nullptr;
            for (const ActiveCall& c : s.calls)
                if (c.callAgentId == a.agentId && c.callId != skip.callId) {
                    walked = &c;
                    break;
                }
            EXPECT_EQ(FindOtherCallOfAgent(s, a.agentId, skip.callId), walked) << "agent " << a.agentId;
        }
    }

    for (auto& [id, first] : WalkIndex(s.lines, [](const LineRecord& l) { return int32_t{l.lineId}; })) {
        EXPECT_EQ(FindLine(s, id), first.first) << "line " << id;
        EXPECT_EQ(first.second, 1u) << "line " << id << " is in the list more than once";
    }
    auto byGroup = WalkIndex(s.lines, [](const LineRecord& l) { return int32_t{l.lineGroup}; });
    for (int g = 0; g < kGroupRecords; ++g) {
        size_t walked = byGroup.count(g) ? byGroup[g].second : 0;
        EXPECT_EQ(s.lines.Count<&LineRecord::lineGroup>(g), walked) << "lines of group " << g;
    }

    for (auto& [id, first] : WalkIndex(s.calls, [](const ActiveCall& c) { return int32_t{c.callId}; }))
        EXPECT_EQ(FindCall(s, id), first.first) << "call " << id;
    for (auto& [line, first] : WalkIndex(s.calls, [](const ActiveCall& c) { return int32_t{c.callLineId}; }))
        EXPECT_EQ(FindCallByLine(s, line), static_cast<const ActiveCall*>(first.first)->callId) << "call on line " << line;
    for (const ActiveCall& c : s.calls) EXPECT_TRUE(CallInList(s, &c));
    // Numbers nobody holds are found nowhere.
    EXPECT_EQ(FindAgent(s, -7), nullptr);
    EXPECT_EQ(FindAgentBySet(s, -7), 0);
    EXPECT_EQ(FindLine(s, -7), nullptr);
    EXPECT_EQ(FindCall(s, -7), nullptr);
    EXPECT_EQ(FindCallByLine(s, -7), -1);
}

}  // namespace mox::test
