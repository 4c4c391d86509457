// Putting the configured wallboards, messages, alarms and schedules into the model at start-up.
#pragma once

#include "config/wallboard_config.h"
#include "wallboard/wallboards.h"

namespace mox {

// Empties the lists, clears the 16 slots and fills them from the rows (the n-th row slot n),
// gives every slot with a display class its display state, loads the messages (use count 1,
// figures parsed), alarms and schedules, sets the staffed markers of groups 1..50 and ends
// every busy window. An inactive row keeps only its type and display class. Start-up only,
// before the tick thread runs.
void InstallWallboardConfig(Wallboards& wb, const WallboardConfig& config);

}  // namespace mox
