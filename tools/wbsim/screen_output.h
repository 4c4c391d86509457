// What wbsim shows: the board drawn in the terminal (redrawn in place), a copy of that drawing
// in a file for watching from another terminal, and the rows as JSON texts.
#pragma once

#include <string>
#include <vector>

#include "wallboard/board_screen.h"

namespace wbsim {

struct BoardStatus {
    std::string address;
    int port = 0;
    std::string identity;   // "SoftBoard 1.2", or "no ID reply"
    long packets = 0, bad = 0, idRequests = 0, authRequests = 0;
    std::string last;       // the last event, one line
};

// The cells of a row as shown `scrollStep` characters after a scrolling message began: the
// message runs through row 1 from right to left, two characters a second.
std::vector<mox::BoardCell> VisibleRow(const mox::BoardScreen& screen, int row, long scrollStep);
// The board with its frame and status lines, with colours when `colour`.
std::string DrawBoard(const mox::BoardScreen& screen, long scrollStep, const BoardStatus& status, bool colour);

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
