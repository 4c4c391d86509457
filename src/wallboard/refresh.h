// The refresh of one board, run slot after slot by the tick thread: the hold of a message or
// summary screen, the advance of the display queue, and the screen the board is to show, sent
// only when it differs from the last one sent.
#pragma once

#include "wallboard/wallboards.h"

namespace mox {

// 1 when a changed screen was handed over; 0 when nothing was (unchanged screen, hold not
// over, slot inactive, a one-line board given a message, board busy, the live state not to
// be had); -1 when the board's address is not usable. Tick thread only.
int RefreshWallboard(Wallboards& wb, int slot);

// The screen of the current entry (category 0: figures or signed-out screen; 1, 2, 4: the
// message; 3: a summary screen). Applies the language at the first call after start-up.
// Same results as RefreshWallboard.
int BuildScreen(Wallboards& wb, LockedBoard& board);

// One step of the tick thread: refreshes the slot the counter holds and moves the counter on
// (0..15 in turn). Returns the pause before the next step: 0 ms after a screen was sent,
// otherwise 10 ms.
int TickStep(Wallboards& wb, int& slotCounter);

}  // namespace mox
