#include "accounting/interval_accounting.h"
#include "platform/format.h"

namespace mox {

NameLookups ConfigurationNames(const std::string& directory) {
    (void)directory;
    NameLookups n;
    n.groupName = [](int g) { return Format("Skill%02d", g); };
    n.agentGroupName = [](int, int s) { return Format("AgGp%02d", s); };
    n.lineGroupName = [](int, int s) { return Format("LnGp%02d", s); };
    n.agentName = [](int a) { return Format("Ag%02d", a); };
    n.lineName = [](int l) { return Format("Ln%02d", l); };
    n.routingTreeName = [](int t) { return Format("Table %d", t); };
    n.routingNode = [](int, int node) { return std::make_pair(std::string(" "), Format("Node %02d", node - 1)); };
    return n;
}

}  // namespace mox
