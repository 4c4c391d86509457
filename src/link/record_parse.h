// The record parse: one deframed record checked and split into a LinkEvent, its event number
// queued for acknowledgement, the CC's clock offset tracked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/log/logs.h"
#include "link/link_event.h"
#include "link/link_state.h"
#include "platform/clock.h"

namespace mox {

enum class ParseOutcome {
    Ignored,     // exactly 4 characters
    BadType,     // event type outside 1..45, logged, not acknowledged
    Dropped,     // malformed date or time, or too few fields (acknowledged when numbered)
    NotHandled,  // a repeated event number, or one sent again after RM=5: acknowledged and logged, not handled
    Handle,      // `event` is complete: hand it to the dispatcher
};

// Parses one record into `event`. Link thread.
ParseOutcome ParseRecord(LinkState& link, std::string_view record, Logs& logs, const Clock& clock, LinkEvent& event);

// The handler the decoded events go to (the dispatcher in the server, a recorder in tests).
template <class F>
concept EventSink = requires(F f, const LinkEvent& e) { f(e); };

// Writes one completed record to the raw data log unless it is a heartbeat (text beginning
// with "40").
void LogRawRecord(LinkState& link, std::string_view record);

// Feeds one received chunk through the deframer; each completed record goes to the raw data
// log, is parsed, and when complete and new is handed to `sink`. A record that parses (new or
// repeated) marks the peer as a working CC (link.lastValidRecord). Caller holds the live-state
// lock (the sink changes the live state).
template <EventSink F>
void DecodeBytes(LinkState& link, const uint8_t* bytes, size_t len, Logs& logs, const Clock& clock, F&& sink) {
    LinkEvent event;
    Deframe(link.deframer, bytes, len, [&](std::string_view record) {
        LogRawRecord(link, record);
        ParseOutcome outcome = ParseRecord(link, record, logs, clock, event);
        if (outcome == ParseOutcome::Handle || outcome == ParseOutcome::NotHandled)
            link.lastValidRecord = clock.NowSeconds();
        if (outcome == ParseOutcome::Handle) sink(static_cast<const LinkEvent&>(event));
    });
}

}  // namespace mox
