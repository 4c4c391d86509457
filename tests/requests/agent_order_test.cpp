// The agent lists of the replies keep the order the agents were added in, whatever numbers,
// sets and calls they hold and however those change.
#include "live/agents.h"
#include "request_fixture.h"

namespace mox {
namespace {

std::vector<std::string> Names(const test::Answer& a) {
    std::vector<std::string> names;
    for (size_t n = 0; n < a.reply[0]; ++n) {
        const uint8_t* name = a.reply.data() + 1 + n * 14 + 1;
        names.emplace_back(reinterpret_cast<const char*>(name), strnlen(reinterpret_cast<const char*>(name), 9));
    }
    return names;
}

TEST(AgentListOrder, IsTheOrderTheAgentsWereAddedInThroughChangesOfSetAndCall) {
    test::RequestFixture f;
    f.Agent(30, "Thirty", kAvailable, {2});
    f.Agent(10, "Ten", kAvailable, {2});
    f.Agent(20, "Twenty", kAvailable, {2});
    f.Agent(5, "Five", kAvailable, {2});
    // Sets and calls in the opposite order to the list, one agent deleted and added again.
    SetAgentSet(f.live, *FindAgent(f.live, 5), 2001);
    SetAgentSet(f.live, *FindAgent(f.live, 30), 2004);
    SetAgentCall(f.live, *FindAgent(f.live, 20), 1);
    SetAgentCall(f.live, *FindAgent(f.live, 30), 2);
    FindAgent(f.live, 10)->state = kSignedOut;
    ASSERT_TRUE(DeleteAgent(f.live, 10));
    f.Agent(10, "TenAgain", kBusy, {2});
    SetAgentSet(f.live, *FindAgent(f.live, 10), 2000);

    const std::vector<std::string> expected{"Thirty", "Twenty", "Five", "TenAgain"};
    test::Answer one = f.Ask(50, {2});
    ASSERT_EQ(one.result, 0);
    EXPECT_EQ(Names(one), expected);
    test::Answer all = f.Ask(52);
    ASSERT_EQ(all.result, 0);
    EXPECT_EQ(Names(all), expected);
}

}  // namespace
}  // namespace mox
