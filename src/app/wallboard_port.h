// The IP wallboard port dialog's Apply: the operator's new port, kept in "moxport.dat".
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "core/log/ui_log.h"
#include "core/settings/settings.h"

namespace mox {

// The longest new-port text the dialog reads.
inline constexpr size_t kWallboardPortTextMax = 18;

// Apply after a change, with the new-port text as entered (the caller has checked it holds at
// most kWallboardPortTextMax digits). The text converts as its leading digits, kept as 16 bits.
// An empty text or the value 0 changes nothing. Otherwise `path` is created or overwritten with
// the text; when that succeeds the number becomes the port, when it fails the port becomes
// 3500. A port that differs from before is logged "IP Wallboard Port: %d". Returns the port now
// in use. UI thread.
uint16_t ApplyWallboardPort(std::atomic<uint16_t>& port, UiLog& ui, const std::string& text,
                            const std::string& path = kWallboardPortFile);

}  // namespace mox
