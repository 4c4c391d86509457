// The indexed lists under the live state: the first record holding a number in list order,
// whatever order the numbers were given in, and the index in step through every change.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "live/index_check.h"
#include "live_fixture.h"

namespace mox {
namespace {

struct Rec {
    IndexKey id, group;
    int payload = 0;
};
using RecList = IndexedList<Rec, &Rec::id, &Rec::group>;

Rec& Add(RecList& list, int32_t id, int32_t group) {
    Rec& r = list.Append();
    list.Set<&Rec::id>(r, id);
    list.Set<&Rec::group>(r, group);
    return r;
}

std::vector<int> Ids(const RecList& list) {
    std::vector<int> v;
    for (const Rec& r : list) v.push_back(r.id);
    return v;
}

TEST(IndexedList, TheFirstHolderIsTheFirstInListOrderNotTheFirstToTakeTheNumber) {
    RecList list;
    Rec& a = Add(list, 1, 0);
    Rec& b = Add(list, 2, 7);
    Rec& c = Add(list, 3, 7);
    EXPECT_EQ(list.First<&Rec::group>(7), &b);
    EXPECT_EQ(list.Count<&Rec::group>(7), 2u);
    // a joins group 7 last, yet it stands before b and c in the list.
    list.Set<&Rec::group>(a, 7);
    EXPECT_EQ(list.First<&Rec::group>(7), &a);
    EXPECT_EQ(list.First<&Rec::group>(0), nullptr);
    EXPECT_EQ(list.FirstWhere<&Rec::group>(7, [](const Rec& r) { return r.id != 1; }), &b);
    list.Set<&Rec::group>(b, 9);
    EXPECT_EQ(list.FirstWhere<&Rec::group>(7, [](const Rec& r) { return r.id != 1; }), &c);

    // Refill keeps the keys and their place; everything else starts again.
    c.payload = 5;
    list.Refill(c);
    EXPECT_EQ(c.payload, 0);
    EXPECT_EQ(c.group, 7);
    EXPECT_EQ(list.First<&Rec::id>(3), &c);

    list.Erase(a);
    EXPECT_FALSE(list.Contains(&a));
    EXPECT_EQ(list.First<&Rec::id>(1), nullptr);
    EXPECT_EQ(list.First<&Rec::group>(7), &c);
    // A record appended after an erase goes to the end, behind every earlier one.
    Rec& d = Add(list, 1, 9);
    EXPECT_EQ(Ids(list), (std::vector<int>{2, 3, 1}));
    EXPECT_EQ(list.First<&Rec::group>(9), &b);
    list.Set<&Rec::group>(b, 0);
    EXPECT_EQ(list.First<&Rec::group>(9), &d);

    list.clear();
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.First<&Rec::id>(2), nullptr);
    EXPECT_EQ(list.Count<&Rec::group>(0), 0u);
}

using LiveIndexes = LiveFixture;

// Agents numbered out of order, sharing sets, moving sets and calls, deleted and added again:
// after every change each lookup answers what a walk of the list in its order answers.
TEST_F(LiveIndexes, AgentLookupsAgreeWithTheWalkThroughEveryChange) {
    for (int id : {30, 10, 20, 40}) CreateAgent(live, id, "a");
    auto set = [&](int id, int setId) { SetAgentSet(live, *FindAgent(live, id), setId); };
    auto call = [&](int id, int callId) { SetAgentCall(live, *FindAgent(live, id), callId); };
    const std::pair<const char*, std::function<void()>> steps[] = {
        {"signed in at sets", [&] { set(30, 2001), set(10, 2002); }},
        {"a second agent at a set", [&] { set(20, 2001); }},
        {"the first moves to another set", [&] { set(30, 2003); }},
        {"and back", [&] { set(30, 2001); }},
        {"calls answered", [&] { call(10, 5), call(40, 5); }},
        {"transferred", [&] { call(10, 0), call(20, 5); }},
        {"signed out", [&] { set(30, 0); }},
        {"deleted", [&] { set(20, 0), call(20, 0), DeleteAgent(live, 20); }},
        {"added again at the end", [&] { CreateAgent(live, 20, "b"), set(20, 2002); }},
        {"re-created in place", [&] { CreateAgent(live, 10, "c"); }},
    };
    for (const auto& [what, change] : steps) {
        change();
        test::ExpectIndexesMatchWalk(live, what);
    }
    EXPECT_EQ(FindAgentBySet(live, 2002), 20);
    EXPECT_EQ(FindAgentBySet(live, 2001), 0);
    EXPECT_EQ(FindAgentByCall(live, 5), 40);
    EXPECT_EQ(FindAgent(live, 10)->setId, 0);  // re-created: a new record's set and call
    std::vector<int> order;
    for (const AgentRecord& a : live.agents) order.push_back(a.agentId);
    EXPECT_EQ(order, (std::vector<int>{30, 10, 40, 20}));
}

// Lines counted by group through moves, pending moves, temporary lines and calls queued from a
// line of another group; calls found by number, line and agent through renumbering.
TEST_F(LiveIndexes, LineAndCallLookupsAgreeWithTheWalkThroughEveryChange) {
    CreateLine(live, 101, "a", 1, true);
    CreateLine(live, 102, "b", 1, true);
    CreateLine(live, 201, "c", 2, true);
    CreateLine(live, 900, "tmp", 2, false);
    test::ExpectIndexesMatchWalk(live, "created");
    EXPECT_EQ(live.groups[1].linesTotal, 2);
    EXPECT_EQ(live.groups[2].linesTotal, 2);
    EXPECT_EQ(live.groups[0].linesTotal, 4);

    MoveLine(live, 102, 2, "b");
    test::ExpectIndexesMatchWalk(live, "moved while idle");
    EXPECT_EQ(live.groups[1].linesTotal, 1);
    EXPECT_EQ(live.groups[2].linesTotal, 3);

    SetLineState(live, 101, kLineQueued, Now());
    MoveLine(live, 101, 3, "a");
    EXPECT_EQ(live.groups[1].linesTotal, 1);  // moves once idle
    SetLineState(live, 101, kLineIdle, Now());
    test::ExpectIndexesMatchWalk(live, "moved once idle");
    EXPECT_EQ(live.groups[1].linesTotal, 0);
    EXPECT_EQ(live.groups[3].linesTotal, 1);

    // A call in group 3 on line 201 of group 2 brings its line along.
    ActiveCall* c = CreateCall(live, 7, 201, 3, "x", Now());
    CreateCall(live, 8, 201, 2, "y", Now());
    RecountGroupLines(live, 3);
    EXPECT_EQ(live.groups[3].linesTotal, 2);
    SetCallAgent(live, *c, 10);
    RenumberCall(live, *c, 9);
    test::ExpectIndexesMatchWalk(live, "calls");
    EXPECT_EQ(FindCall(live, 7), nullptr);
    EXPECT_EQ(FindCall(live, 9), c);
    EXPECT_EQ(FindCallByLine(live, 201), 9);  // first in the list, whatever its number
    EXPECT_EQ(FindOtherCallOfAgent(live, 10, 8), c);
    EXPECT_EQ(FindOtherCallOfAgent(live, 10, 9), nullptr);

    CreateCall(live, 9, 0, 0, "", Now());  // re-initialised in place: no line, no agent
    DeleteCall(live, 8);
    ASSERT_TRUE(DeleteLine(live, 900));
    test::ExpectIndexesMatchWalk(live, "re-initialised and deleted");
    EXPECT_EQ(FindCallByLine(live, 201), -1);
    EXPECT_EQ(FindOtherCallOfAgent(live, 10, 0), nullptr);
    EXPECT_EQ(live.groups[2].linesTotal, 2);
    EXPECT_EQ(live.groups[0].linesTotal, 3);
}

}  // namespace
}  // namespace mox
