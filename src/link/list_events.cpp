// The list entries the CC sends in answer to the agent, line and queue list requests. Each
// entry goes into the configuration transfer list for the client that asked, and into the
// live state.
#include <cctype>
#include <new>
#include <string>

#include "link/events.h"
#include "live/agents.h"
#include "live/lines.h"
#include "platform/text.h"

namespace mox {
namespace {

void AppendEntry(LiveState& state, int32_t type, int32_t id, std::string_view name, int32_t extra) {
    ConfigEntry entry;
    entry.entryType = type;
    entry.entryId = id;
    SetText(entry.entryName, name);
    entry.entryExtra = extra;
    try {
        state.configEntries.push_back(entry);
    } catch (const std::bad_alloc&) {
    }
}

void AppendEnd(LiveState& state) { AppendEntry(state, kEntryEnd, 0, "", 0); }

bool StartsWithAgentIgnoringCase(std::string_view name) {
    static constexpr std::string_view kAgent = "agent";
    if (name.size() < kAgent.size()) return false;
    for (size_t i = 0; i < kAgent.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(name[i])) != kAgent[i]) return false;
    return true;
}

}  // namespace

void HandleAgentListEntry(LinkContext& ctx, const LinkEvent& e) {
    LiveState& state = ctx.live;
    int32_t agentId = e.Int(1);
    if (agentId <= 0) {
        AppendEnd(state);
        return;
    }
    if (agentId > 250) return;
    std::string name = e.Text(2);
    // The CC's default names would read as the server's own "Agent%03d"; they are shown
    // shortened instead.
    if (StartsWithAgentIgnoringCase(name)) name = "Agnt" + name.substr(5);
    if (name.size() > 7) name.resize(7);
    AppendEntry(state, kEntryAgent, agentId, name, 1);
    if (AgentExists(state, agentId))
        RenameAgent(state, agentId, name);
    else
        CreateAgent(state, agentId, name);
}

void HandleLineListEntry(LinkContext& ctx, const LinkEvent& e) {
    LiveState& state = ctx.live;
    int32_t lineId = e.Int(1);
    if (lineId <= 0) {
        AppendEnd(state);
        // The end of the list: configured lines the CC no longer knows go, once idle.
        std::vector<int32_t> gone;
        for (const LineRecord& l : state.lines)
            if (l.configured && !l.confirmed && l.lineState == kLineIdle) gone.push_back(l.lineId);
        for (int32_t id : gone) DeleteLine(state, id);
        return;
    }
    std::string name = e.Text(2).substr(0, 8);
    int32_t group = e.Int(3);
    if (group < 1 || group > kGroupCount) return;
    AppendEntry(state, kEntryLine, lineId, name, group);
    LineRecord* line = FindLine(state, lineId);
    if (line)
        MoveLine(state, lineId, group, name);
    else
        line = CreateLine(state, lineId, name, group, true);
    if (line) line->confirmed = 1;
}

void HandleQueueListEntry(LinkContext& ctx, const LinkEvent& e) {
    LiveState& state = ctx.live;
    int32_t group = e.Int(1);
    if (group <= 0) {
        AppendEnd(state);
        return;
    }
    if (group > kGroupCount) return;
    std::string name = e.Text(2).substr(0, 7);
    AppendEntry(state, kEntryQueue, group, name, 1);
    SetText(state.groups[group].name, name);
}

}  // namespace mox
