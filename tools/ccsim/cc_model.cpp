/*
 * Builds a made-up call centre from three sizes and feeds it to a session. One CcConfig is the
 * source for both the lists the session answers with and the sign-in and sign-out records, so the
 * ids in them agree.
 */
#include "cc_model.h"

#include "config/config_create.h"
#include "platform/format.h"

namespace ccsim {

CcConfig DefaultConfig(int groups, int agents, int linesPerGroup) {
    static const char* kDemoNames[] = {"Sales", "Support", "Billing", "Returns", "Service"};
    CcConfig c;
    // At least one group is needed, since the agents are spread with i % groups.
    if (groups < 1) groups = 1;
    if (groups > 50) groups = 50;
    if (linesPerGroup > 9) linesPerGroup = 9;
    for (int g = 1; g <= groups; ++g) c.groups.push_back({g, g <= 5 ? kDemoNames[g - 1] : mox::Format("Group%02d", g)});
    for (int i = 0; i < agents; ++i) {
        SimAgent a{101 + i, mox::Format("Agnt%03d", 101 + i), 2101 + i, {1 + i % groups}};
        // For i = 2 and five groups, agent 103 works in groups 3 and 4; the last group wraps round
        // to 1.
        if (groups > 1 && i % 3 == 2) a.groups.push_back(1 + (i + 1) % groups);
        c.agents.push_back(a);
    }
    for (int g = 1; g <= groups; ++g)
        for (int k = 1; k <= linesPerGroup; ++k) {
            int line = 200 + (g - 1) * 10 + k;
            c.lines.push_back({line, mox::DemoLineName(g, k), g});
        }
    return c;
}

void FillLists(const CcConfig& config, SessionModel& model) {
    model.agents.clear();
    model.lines.clear();
    model.queues.clear();
    for (const auto& a : config.agents) model.agents.push_back({a.id, a.name, 0});
    for (const auto& l : config.lines) model.lines.push_back({l.id, l.name, l.group});
    for (const auto& g : config.groups) model.queues.push_back({g.id, g.name, 0});
}

// An agent in two groups sends two records, one for each.
void SignInAll(CcSession& session, const CcConfig& config) {
    for (const auto& a : config.agents)
        for (int g : a.groups) session.SendRecord(1, mox::Format("%d,%d,1,%d", a.id, g, a.set));
}

void SignOutAll(CcSession& session, const CcConfig& config) {
    for (const auto& a : config.agents)
        for (int g : a.groups) session.SendRecord(2, mox::Format("%d,%d", a.id, g));
}

}  // namespace ccsim
