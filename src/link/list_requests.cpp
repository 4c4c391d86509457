/*
 * Readies the shared transfer list before raising a request flag, so the answers start from an
 * empty list.
 */
#include "link/list_requests.h"

namespace mox {

bool RequestConfigList(LiveState& state, LinkState& link, ConfigList list) {
    if (!IsLinkUp(link)) return false;
    state.configEntries.clear();
    switch (list) {
        case ConfigList::Agents: link.sendAgentList = true; break;
        case ConfigList::Lines:
            // HandleLineListEntry marks the listed lines again; at the end entry, configured idle
            // lines still at 0 are deleted.
            for (LineRecord& l : state.lines) l.confirmed = 0;
            link.sendLineList = true;
            break;
        case ConfigList::Queues: link.sendQueueList = true; break;
    }
    return true;
}

}  // namespace mox
