/*
 * Builds the set of name lookups for the accounting from the configuration databases. Each
 * function holds its own copy of config, so none refers to the caller's variable after the return.
 */
#include "accounting/interval_accounting.h"
#include "config/name_lookup.h"

namespace mox {

NameLookups ConfigurationNames(const ConfigDatabases& config) {
    NameLookups n;
    n.groupName = [config](int g) { return LookupGroupName(config, g); };
    n.agentGroupName = [config](int g, int s) { return LookupAgentGroupName(config, g, s); };
    n.lineGroupName = [config](int g, int s) { return LookupLineGroupName(config, g, s); };
    n.agentName = [config](int a) { return LookupAgentName(config, a); };
    n.lineName = [config](int l) { return LookupLineName(config, l); };
    n.routingTreeName = [config](int t) { return LookupRoutingTreeName(config, t); };
    // Repacks the node as a pair: sequence first, then description.
    n.routingNode = [config](int t, int node) {
        RoutingNode r = LookupRoutingNode(config, t, node);
        return std::make_pair(r.sequence, r.description);
    };
    return n;
}

}  // namespace mox
