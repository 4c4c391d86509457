// Whole calls fed into the call-event handlers: the group counters of the group and of record 0,
// the agent and line states and the exact call records each scenario must leave.
#include <gtest/gtest.h>

#include <map>
#include <ostream>

#include "call_scenarios.h"
#include "core/queue/call_record.h"
#include "core/queue/pending_queue.h"
#include "live/agents.h"
#include "live/calls.h"
#include "live/lines.h"
#include "live/index_check.h"
#include "scenario_fixture.h"

namespace mox::test {

// EXPECT_EQ on the two record vectors compares element by element through this operator, so a
// field left out here would go unchecked in every scenario.
bool operator==(const ExpectedRecord& a, const ExpectedRecord& b) {
    return a.type == b.type && a.cls == b.cls && a.group == b.group && a.lineSubgroup == b.lineSubgroup &&
           a.lineId == b.lineId && a.agentSubgroup == b.agentSubgroup && a.agentId == b.agentId && a.wait == b.wait &&
           a.talk == b.talk;
}
void PrintTo(const ExpectedRecord& r, std::ostream* os) {
    *os << "{type " << r.type << " (" << CallTypeName(r.type) << "), class " << r.cls << ", group " << r.group
        << ", line " << r.lineSubgroup << "/" << r.lineId << ", agent " << r.agentSubgroup << "/" << r.agentId
        << ", wait " << r.wait << ", talk " << r.talk << "}";
}
void PrintTo(const CallScenario& s, std::ostream* os) { *os << s.name; }

namespace {

// Judges the type of the step just fed, not that of the record it cut: 3 to 10, 13 and 17 to 19
// pass, while records cut by a step of type 1 or 16 are left out of the comparison.
bool IsCallEventType(int type) { return (type >= 3 && type <= 10) || type == 13 || (type >= 17 && type <= 19); }

class CallScenarioTest : public testing::TestWithParam<CallScenario> {};

TEST_P(CallScenarioTest, LeavesItsCountersStatesAndRecords) {
    const CallScenario& sc = GetParam();
    ScenarioFixture f;
    for (int line : sc.temporaryLinesInGroup9) CreateLine(f.state, line, "Ex_Trans", 9, false);

    std::vector<ExpectedRecord> records;
    // Records are taken after every step, even one whose records are dropped, so that each is
    // judged by the step that has just run.
    for (size_t i = 0; i < sc.steps.size(); ++i) {
        f.Feed(sc.steps[i]);
        test::ExpectIndexesMatchWalk(f.state, "after step " + std::to_string(i));
        for (const auto& r : f.TakeRecords())
            if (IsCallEventType(sc.steps[i].type)) records.push_back(r);
        // Pairs a zero-based step index with a counter, checked right after that step; an index
        // past the last step would never be checked.
        for (const auto& [at, c] : sc.during) {
            if (at != i) continue;
            EXPECT_EQ(f.Counter(c.group, c.field), c.value) << "after step " << i << ": group " << c.group << " " << c.field;
        }
    }
    EXPECT_EQ(records, sc.records);

    for (const auto& c : sc.counters)
        EXPECT_EQ(f.Counter(c.group, c.field), c.value) << "group " << c.group << " " << c.field;
    for (const auto& a : sc.agents) {
        AgentRecord* agent = FindAgent(f.state, a.agentId);
        ASSERT_NE(agent, nullptr) << "agent " << a.agentId;
        EXPECT_EQ(agent->state, a.state) << "agent " << a.agentId;
        // The call id is compared for available agents alone; in other states it is left open.
        if (a.state == kAvailable) {
            EXPECT_EQ(agent->currentCallId, 0) << "agent " << a.agentId;
        }
    }
    for (const auto& l : sc.lines) {
        LineRecord* line = FindLine(f.state, l.lineId);
        // A scenario may expect the line to be gone, so a null pointer is a valid result here. A
        // line that stays must hold no call.
        EXPECT_EQ(line != nullptr, l.exists) << "line " << l.lineId;
        if (line && l.exists) {
            EXPECT_EQ(line->lineState, l.state) << "line " << l.lineId;
            EXPECT_EQ(line->lineCallId, 0) << "line " << l.lineId;
        }
    }
    f.ExpectSettled();
}

std::string ScenarioName(const testing::TestParamInfo<CallScenario>& info) {
    std::string n;
    // gtest accepts only letters, digits and underscores in these names, so "a-b c" becomes
    // "a_b_c"; names that differ only in punctuation would collide. The cast keeps a negative char
    // out of isalnum, where it is undefined.
    for (char c : info.param.name) n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return n;
}

INSTANTIATE_TEST_SUITE_P(WholeCalls, CallScenarioTest, testing::ValuesIn(CallScenarios()), ScenarioName);

}  // namespace
}  // namespace mox::test
