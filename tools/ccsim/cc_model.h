// The call centre ccsim plays: groups, agents with their sets and groups, lines with their
// groups. The defaults match the demo configuration of "moxctl config init --demo".
#pragma once

#include <string>
#include <vector>

#include "cc_session.h"

namespace ccsim {

struct SimAgent {
    int id;
    std::string name;
    int set;
    std::vector<int> groups;
};
struct SimLine {
    int id;
    std::string name;
    int group;
};
struct SimGroup {
    int id;
    std::string name;
};

struct CcConfig {
    std::vector<SimGroup> groups;
    std::vector<SimAgent> agents;
    std::vector<SimLine> lines;
};

// `groups` groups (the first five named as in the demonstration), `agents` agents numbered
// from 101 (set 2000 + number), each in one group and every third also in the next, and
// `linesPerGroup` lines per group numbered 201.., 211.., ... (at most 9 per group).
CcConfig DefaultConfig(int groups, int agents, int linesPerGroup);

// The groups, agents (with every group they work in) and lines of a configuration database
// named "ACDConfig.mdb"; false with the reason when it cannot be read or holds none of one.
bool LoadCcConfig(const std::string& path, CcConfig& out, std::string& error);

// The list answers of the session from the configuration.
void FillLists(const CcConfig& config, SessionModel& model);

// Sends the sign-in records (type 1) of every agent to each of its groups.
void SignInAll(CcSession& session, const CcConfig& config);
// Sends the sign-out records (type 2).
void SignOutAll(CcSession& session, const CcConfig& config);

}  // namespace ccsim
