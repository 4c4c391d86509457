#include "screen_output.h"

#include <cstdio>

namespace wbsim {
namespace {

const char* Sgr(char colour, bool blink) {
    if (blink) return "\x1b[5;31;40m";
    switch (colour) {
        case 'G': return "\x1b[0;32;40m";
        case 'Y': return "\x1b[0;33;40m";
        default: return "\x1b[0;31;40m";
    }
}

}  // namespace

std::string DrawBoard(const BoardScreen& screen, long step, const BoardStatus& st, bool colour) {
    std::string out;
    char head[200];
    std::snprintf(head, sizeof head, "wbsim %s:%d  %s  %s\n", st.address.c_str(), st.port, st.identity.c_str(),
                  screen.rows == 1 ? "one line" : "two lines");
    out += head;
    out += "+" + std::string(kColumns, '-') + "+\n";
    for (const auto& row : VisibleRows(screen, step)) {
        out += "|";
        if (colour) {
            for (const Cell& c : row) {
                out += Sgr(c.colour, c.blink);
                out += CellText(c.ch);
            }
            out += "\x1b[0m";
        } else {
            out += RowText(row);
        }
        out += "|\n";
    }
    out += "+" + std::string(kColumns, '-') + "+\n";
    std::snprintf(head, sizeof head, "packets %ld  bad %ld  ID %ld  Auth %ld  buzzer %d%s\n", st.packets, st.bad,
                  st.idRequests, st.authRequests, st.buzzes, screen.message.empty() ? "" : "  scrolling");
    out += head;
    out += st.last.substr(0, 76) + "\n";
    return out;
}

void TerminalView::Draw(const std::string& drawing) {
    std::string out;
    if (lines_ > 0) out += "\x1b[" + std::to_string(lines_) + "A";
    int lines = 0;
    size_t at = 0;
    while (at < drawing.size()) {
        size_t nl = drawing.find('\n', at);
        if (nl == std::string::npos) nl = drawing.size();
        out += "\r\x1b[2K";
        out += drawing.substr(at, nl - at);
        out += "\n";
        ++lines;
        at = nl + 1;
    }
    lines_ = lines;
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
}

void WriteScreenFile(const std::string& path, const std::string& drawing) {
    std::string tmp = path + ".tmp";
    std::FILE* f = std::fopen(tmp.c_str(), "w");
    if (!f) return;
    std::fwrite(drawing.data(), 1, drawing.size(), f);
    std::fclose(f);
    std::rename(tmp.c_str(), path.c_str());
}

}  // namespace wbsim
