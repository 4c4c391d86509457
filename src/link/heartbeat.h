// Heartbeat supervision: the CC's heartbeats are noted by the link, and a watchdog on the UI
// thread asks for a poll every second and probes the connection after 60 silent seconds.
#pragma once

#include "core/log/logs.h"
#include "link/link_state.h"
#include "platform/clock.h"

namespace mox {

// The last-heartbeat time becomes now, under the "Heart Beat Mutex" (waiting up to 250 ms;
// the time is set also when the wait fails). Any thread.
void NoteHeartbeat(LinkState& link, const Clock& clock);
// The last-heartbeat time becomes now without the mutex (accept, sent reboot, watchdog).
void ResetHeartbeatTime(LinkState& link, const Clock& clock);

// The watchdog, every second on the UI thread (timer 8001): with the link down it keeps the
// last-heartbeat time at now; with it up it clears the probe flag and, after more than 59
// seconds without a heartbeat, writes "Re-starting Socket (Heart Beat count: %d)" and "PXU
// LINK: RE-SETTING: Time Since Last Heart Beat: %d" and sets the probe flag, else sets the
// poll flag.
void CheckHeartbeat(LinkState& link, const Clock& clock, Logs& logs);

}  // namespace mox
