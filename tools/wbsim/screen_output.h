// What wbsim shows: the board drawn in the terminal (redrawn in place), a copy of that drawing
// in a file for watching from another terminal, and one JSON line per packet or request.
#pragma once

#include <cstdio>
#include <string>

#include "board_screen.h"

namespace wbsim {

struct BoardStatus {
    std::string address;
    int port = 0;
    std::string identity;   // "SoftBoard 1.2", or "no ID reply"
    long packets = 0, bad = 0, idRequests = 0, authRequests = 0;
    int buzzes = 0;         // buzzer sounds so far
    std::string last;       // the last event, one line
};

// The board with its frame and status lines, with colours when `colour`.
std::string DrawBoard(const BoardScreen& screen, long scrollStep, const BoardStatus& status, bool colour);

// Redraws the board in place on a terminal: the cursor goes back over the previous drawing.
class TerminalView {
public:
    void Draw(const std::string& drawing);

private:
    int lines_ = 0;
};

// Writes the drawing to `path` whole (a temporary file renamed over it).
void WriteScreenFile(const std::string& path, const std::string& drawing);

}  // namespace wbsim
