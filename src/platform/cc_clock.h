// The CC's clock as seen from here: the offset between the CC's clock and the local clock.
// Times carried by link records are on the CC's clock; records stamped with "now" are moved
// onto it so that they sort with the event times.
//
// The link owns the offset: after every parsed record it calls SetCcClockOffset with the
// record's event time and the local time (the link thread is the only writer). The UI thread
// (per-minute and hourly records) and the request threads only read it, hence the atomic.
#pragma once

#include <atomic>

#include "platform/datetime.h"

namespace mox {

struct CcClock {
    // CC time minus local time, in days: positive or zero when the CC is ahead or equal,
    // negative when it is behind.
    std::atomic<double> offsetDays{0.0};
};

// The offset from one event time on the CC's clock and the local time it arrived at. An
// invalid time on either side leaves the offset as it was.
inline void SetCcClockOffset(CcClock& cc, const DateTime& ccTime, const DateTime& localNow) {
    if (!ccTime.IsValid() || !localNow.IsValid()) return;
    cc.offsetDays.store(ccTime.days - localNow.days, std::memory_order_relaxed);
}

// A local time moved onto the CC's clock. An invalid time stays invalid.
inline DateTime ToCcClock(const CcClock& cc, const DateTime& local) {
    if (!local.IsValid()) return local;
    return DateTime{local.days + cc.offsetDays.load(std::memory_order_relaxed), DateTime::Status::Valid};
}

}  // namespace mox
