/*
 * Measures how long the CC has been silent and turns that into flags; the sending is left to the
 * link thread, which reads poll and probe in its pass.
 */
#include "link/heartbeat.h"

namespace mox {
namespace {
double NowDays(const Clock& clock) { return DateTime::FromTimeT(clock.NowSeconds()).days; }
}  // namespace

void NoteHeartbeat(LinkState& link, const Clock& clock) {
    TimedLock lk(link.heartbeatMutex, wait::kHeartbeatNote);
    link.lastHeartbeatDays = NowDays(clock);
}

void ResetHeartbeatTime(LinkState& link, const Clock& clock) { link.lastHeartbeatDays = NowDays(clock); }

void CheckHeartbeat(LinkState& link, const Clock& clock, Logs& logs) {
    if (!link.linkUp) {
        // Time spent without a connection must not count as silence once the link is up again.
        ResetHeartbeatTime(link, clock);
        return;
    }
    link.probe = false;
    double last;
    {
        TimedLock lk(link.heartbeatMutex, wait::kHeartbeatNote);
        // With the mutex busy the age is not judged, so this tick asks for a poll only.
        if (!lk) {
            link.poll = true;
            return;
        }
        last = link.lastHeartbeatDays;
    }
    const DateTime now = DateTime::FromTimeT(clock.NowSeconds());
    int32_t elapsed = SpanSeconds(DateTime{last, DateTime::Status::Valid}, now);
    // A last heartbeat at 12:00:00 gives a poll at 12:00:59 and a probe at 12:01:00; the reset
    // below then starts a new period.
    if (elapsed > 59 && link.linkUp) {
        AddUiLine(logs.ui, Format("Re-starting Socket (Heart Beat count: %d)", elapsed));
        WriteServerLogF(logs.server, "PXU LINK: RE-SETTING: Time Since Last Heart Beat: %d", elapsed);
        link.probe = true;
        link.heartbeatsMissed.Add();
        ResetHeartbeatTime(link, clock);
    } else {
        link.poll = true;
    }
}

}  // namespace mox
