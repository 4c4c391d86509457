/*
 * Turns the server's live state into the JSON of the console's pages. Single figures are loaded
 * one by one, while the group records and the handshakes are copied under timed locks, and
 * GroupView and BoardRowView then work on copies. The views treat a busy lock differently:
 * GroupsView returns nothing, whereas WallboardsView carries on with blank group names or a
 * handshake of "busy". Windows-1252 texts must be converted before they are stored in the JSON,
 * because dumping it throws on bytes that are not valid UTF-8.
 */
#include "app/console/console_views.h"

#include <array>
#include <cmath>

#include "app/server.h"
#include "platform/cp1252.h"
#include "platform/format.h"
#include "platform/text.h"
#include "wallboard/wallboard_model.h"

namespace mox {

namespace {

using nlohmann::json;

std::string LocalText(std::time_t t) { return FormatLocalTime(t, "%Y-%m-%d %H:%M:%S"); }

// Taking the field by reference keeps it an array, with its size in the type, when it is passed on
// to TextOf; a plain pointer would lose the size.
template <size_t N>
std::string Utf8Of(const char (&field)[N]) {
    return Cp1252ToUtf8(TextOf(field));
}

json LinkView(Server& server) {
    LinkState& link = server.link;
    json j;
    j["up"] = IsLinkUp(link);
    j["numbered"] = link.numberedMode.load();
    // Rounded to one decimal: 12.34 becomes 123.4, then 123, then 12.3.
    j["recordsPerSecond"] = std::round(server.consoleFigures.recordsPerSecond.load() * 10) / 10;
    j["recordsReceived"] = link.recordsReceived.load();
    j["acksPending"] = PendingAcks(link.acks);
    const DateTime heard{link.lastHeartbeatDays.load()};
    // A day value of 0 or less counts as no heartbeat heard. The -1 then fails the test below and
    // both fields become null, so no age is reckoned from a meaningless time.
    const std::time_t at = heard.days > 0 ? heard.ToTimeT() : -1;
    if (at > 0) {
        j["lastHeartbeat"] = LocalText(at);
        j["lastHeartbeatAgeSeconds"] = server.clock.NowSeconds() - at;
    } else {
        j["lastHeartbeat"] = nullptr;
        j["lastHeartbeatAgeSeconds"] = nullptr;
    }
    return j;
}

json QueueView(Server& server) {
    json j;
    j["depth"] = QueueCount(server.queue);
    const std::time_t at = server.consoleFigures.lastDrainAt.load();
    // A time of 0 means no drain has been noted yet and is sent as null, not as a date in 1970.
    j["lastDrain"] = at > 0 ? json(LocalText(at)) : json(nullptr);
    j["lastDrainRecords"] = server.consoleFigures.lastDrainRecords.load();
    return j;
}

const char* StageName(ExitStage s) {
    // Without a default label a compiler can warn when a new stage has no name here; the return
    // after the switch covers a value outside the enum.
    switch (s) {
        case ExitStage::Running: return "running";
        case ExitStage::LoggingOut: return "loggingOut";
        case ExitStage::Ended: return "ended";
    }
    return "running";
}

// A group shows once it has anything to show: staff, lines, calls now or calls today.
bool IsActiveGroup(const GroupStats& g) {
    return g.staffed != 0 || g.agentsSignedIn > 0 || g.linesTotal > 0 || g.callsQueued > 0 || g.callsIncoming > 0 ||
           g.callsOutgoing > 0 || g.inCallDay > 0 || g.outCallDay > 0 || g.abandonedDay > 0;
}

// The fields of a group figures entry, under the names of the live state, at full width.
json GroupView(const GroupStats& g, const DateTime& now, int32_t quarterSeconds) {
    json j;
    j["number"] = g.number;
    j["name"] = Utf8Of(g.name);
    j["agentsSignedIn"] = g.agentsSignedIn;
    // Agents in wrap-up and agents on inbound calls are sent as one sum; the page cannot split
    // them again.
    j["agentsWrapUpOrInbound"] = g.agentsWrapUp + g.agentsInbound;
    j["agentsAvailable"] = g.agentsAvailable;
    j["agentsOutbound"] = g.agentsOutbound;
    j["agentsBusy"] = g.agentsBusy;
    j["callsQueued"] = g.callsQueued;
    j["waitingOverAlarm"] = g.waitingOverAlarm;
    j["callsOutgoing"] = g.callsOutgoing;
    j["callsIncoming"] = g.callsIncoming;
    j["abandonedQuarter"] = g.abandonedQuarter;
    j["inCallQuarter"] = g.inCallQuarter;
    j["lateQuarter"] = g.lateQuarter;
    j["quarterSeconds"] = quarterSeconds;
    j["staffed"] = g.staffed;
    const bool waiting = g.oldestCallLine != 0;
    j["oldestCallWaitSeconds"] = waiting ? SpanSeconds(g.oldestCallQueuedAt, now) : 0;
    j["oldestCallLineName"] = waiting ? Utf8Of(g.oldestCallLineName) : std::string();
    j["linesTotal"] = g.linesTotal;
    return j;
}

const char* ColourName(CellColour c) {
    switch (c) {
        case CellColour::Red: return "red";
        case CellColour::Green: return "green";
        case CellColour::Yellow: return "yellow";
        case CellColour::Plain: break;
    }
    return "plain";
}

// A row as the page draws it: its text, the colour letters and blink flags the wallboard
// simulator also shows, and the runs of one colour and blink.
json BoardRowView(const BoardScreen& screen, int row) {
    const std::vector<BoardCell> cells = RowCells(screen, row);
    json parts = json::array();
    // Each pass takes one run of cells alike in colour and blink. Red, red, green gives two parts:
    // the first pass stops with end at 2, the second starts there and stops at 3. The cell at the
    // start always matches itself, so every pass moves on by at least one and the loop ends.
    for (size_t at = 0; at < cells.size();) {
        size_t end = at;
        std::vector<BoardCell> run;
        while (end < cells.size() && cells[end].colour == cells[at].colour && cells[end].blink == cells[at].blink)
            run.push_back(cells[end++]);
        parts.push_back({{"text", CellsUtf8(run)}, {"colour", ColourName(cells[at].colour)}, {"blink", cells[at].blink}});
        at = end;
    }
    return json{{"text", CellsUtf8(cells)}, {"colours", CellsColours(cells)}, {"blink", CellsBlink(cells)}, {"parts", parts}};
}

// The key is named only for the four message categories; any other category shows as "figures" and
// its key is left out.
std::string ShowingText(const DisplayEntry& e) {
    switch (e.category) {
        case kCategoryBroadcast: return Format("message %d", e.key);
        case kCategoryAlarm: return Format("alarm message %d", e.key);
        case kCategorySummary: return Format("summary screen %d", e.key);
        case kCategoryScheduled: return Format("scheduled message %d", e.key);
        default: return "figures";
    }
}

// The states 1 and -1 are settled outcomes and are tested first, so the count of unanswered
// requests matters only in between. With a count of 2 the text is "no ID reply yet (2 asked)".
std::string HandshakeText(const BoardHandshake& h) {
    if (h.idState == 1) return "accepted";
    if (h.idState == -1) return "refused or given up";
    return h.noResponse > 0 ? Format("no ID reply yet (%d asked)", h.noResponse) : "not yet identified";
}

}  // namespace

json StatusView(Server& server) {
    json j;
    j["title"] = kWindowTitle;
    j["aboutTitle"] = kAboutTitle;
    j["about"] = kAboutText;
    // The port the link listens on: the setting, or the one picked for a setting of 0.
    const uint16_t bound = server.linkThread.port.load();
    // The bound port was loaded once, so the test and the value shown come from the same reading
    // even if the link thread stores a port meanwhile. While it is 0, the setting is shown.
    j["csPort"] = bound != 0 ? bound : server.settings.csPort;
    j["wallboardPort"] = server.wallboardPort.load();
    j["now"] = LocalText(server.clock.NowSeconds());
    j["link"] = LinkView(server);
    j["queue"] = QueueView(server);
    j["exit"] = {{"stage", StageName(server.exitStage.load())}, {"agentsLoggedOut", server.agentsOutSeen.load()}};
    return j;
}

std::optional<json> GroupsView(Server& server) {
    // One reading of the clock serves the "now" text, the waiting times and the seconds into the
    // quarter, so the figures of one reply agree with each other.
    const std::time_t t = server.clock.NowSeconds();
    const std::tm tm = LocalTm(t);
    const DateTime now = DateTime::FromTimeT(t);
    // The whole table is copied under the lock (a plain copy of 51 records); the JSON is built
    // after it is released.
    static_assert(std::is_trivially_copyable_v<GroupStats>);
    // The copy is allocated before the lock is taken, so the allocation does not lengthen the time
    // the lock is held, and it lies on the heap to keep the whole table off this thread's stack.
    auto groups = std::make_unique<std::array<GroupStats, kGroupRecords>>();
    {
        TimedLock lock(server.live.lock, wait::kLiveStateLink);
        if (!lock) return std::nullopt;
        std::copy(std::begin(server.live.groups), std::end(server.live.groups), groups->begin());
    }
    json list = json::array();
    for (int g = 0; g <= kGroupCount; ++g) {
        const GroupStats& s = (*groups)[static_cast<size_t>(g)];
        // Group 0 is listed even when it has nothing to show. The seconds into the quarter hour
        // follow local time: at 10:47:20 the minute leaves 2 after division by 15, so the value is
        // 2 * 60 + 20 = 140.
        if (g == 0 || IsActiveGroup(s)) list.push_back(GroupView(s, now, (tm.tm_min % 15) * 60 + tm.tm_sec));
    }
    return json{{"now", LocalText(t)}, {"groups", std::move(list)}};
}

json WallboardsView(Server& server) {
    WallboardTable& table = server.wallboards.table;
    // The group names, for the boards' headings, copied under the live-state lock; a busy lock
    // leaves them out.
    std::array<std::string, kGroupRecords> names;
    {
        TimedLock lock(server.live.lock, wait::kLiveStateLink);
        if (lock)
            for (int g = 0; g <= kGroupCount; ++g) names[static_cast<size_t>(g)] = std::string(TextOf(server.live.groups[g].name));
    }
    json boards = json::array();
    for (int slot = 0; slot < kWallboardSlots; ++slot) {
        std::optional<WallboardView> v = ViewWallboard(table, slot);   // a copy under the board's lock
        // Slots without a view or with an inactive board are left out, so a position in the list
        // is not a slot number; the "board" field identifies the entry.
        if (!v || v->displayClass == kClassInactive) continue;
        BoardHandshake hs;
        bool hsKnown = false;
        {
            // The handshake has a lock of its own, taken for this one copy and released before the
            // JSON is built. If it is busy, hsKnown stays false: the text says "busy", and
            // "handshakeState" is merely that of a freshly made BoardHandshake.
            TimedLock auth(table.authenticate, kAuthenticateWait);
            if (auth) {
                hs = table.slots[static_cast<size_t>(slot)].handshake;
                hsKnown = true;
            }
        }
        // A time of 0 means nothing has been sent: the text is then "none yet" and "lastSendOk" is
        // false, whatever the ok flag holds.
        const LastSend last = LastSendOf(server.wallboardDelivery, v->board);
        json rows = json::array();
        for (int r = 0; r < v->screen.rows; ++r) rows.push_back(BoardRowView(v->screen, r));
        std::string scrolling;
        // The cast matters where char is signed: a character above 127 would otherwise be passed
        // on as a negative number.
        for (char ch : v->screen.scrolling) scrolling += BoardCharUtf8(static_cast<unsigned char>(ch));
        // This range test guards the index into names: a board with a group outside 0 to 50 gets
        // an empty group name, but its number is still sent.
        const bool knownGroup = v->group >= 0 && v->group <= kGroupCount;
        json b{{"board", v->board},
               {"address", Cp1252ToUtf8(v->address)},
               {"group", v->group},
               {"groupName", knownGroup ? Cp1252ToUtf8(names[static_cast<size_t>(v->group)]) : std::string()},
               {"kind", v->displayClass == kClassOneLine ? "one-line" : "two-line"},
               {"type", v->type},
               {"title", Cp1252ToUtf8(v->title)},
               {"showing", ShowingText(v->current)},
               {"pending", v->pendingCount},
               {"rows", std::move(rows)},
               {"scrolling", scrolling},
               {"handshakeState", hs.idState},
               {"handshake", hsKnown ? HandshakeText(hs) : "busy"},
               {"lastSend", last.at == 0 ? std::string("none yet")
                                         : FormatLocalTime(last.at, "%H:%M:%S ") + last.result},
               {"lastSendOk", last.at != 0 && last.ok}};
        boards.push_back(std::move(b));
    }
    return json{{"boards", std::move(boards)}};
}

// Starting from json::array() makes a copy without lines give an empty list instead of null, so
// the page can loop over it either way. The two sequence numbers are passed on unchanged.
json LogView(const UiLogCopy& copy) {
    json lines = json::array();
    for (const std::string& l : copy.lines) lines.push_back(Cp1252ToUtf8(l));
    return json{{"first", copy.first}, {"next", copy.next}, {"lines", std::move(lines)}};
}

}  // namespace mox
