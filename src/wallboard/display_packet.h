// The display packets the boards receive, and the escape sequences of their screens. Pure
// code with no dependency on the rest of the server, so the wallboard simulator shares it.
//
// Packet: 0x99, sequence letter 'A'..'Z', 0x01, 0x01, text length L (0..255), 0x00, the L
// bytes of screen text, the check byte over everything before it.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace mox {

inline constexpr uint8_t kPacketStart = 0x99;
inline constexpr size_t kPacketHeaderSize = 6;
inline constexpr size_t kMaxScreenText = 255;
inline constexpr char kFieldEscape = 0x06;   // in display templates: a field selector follows

// Attribute flags of a screen position. Their sequences are appended in the order of
// AppendAttributeSequences, not in bit order: the clear comes before the buzzer.
enum AttributeFlag : int {
    kAttrRed = 0x01,
    kAttrGreen = 0x02,
    kAttrYellow = 0x04,
    kAttrBlinkRed = 0x08,
    kAttrEraseRow = 0x10,
    kAttrBuzzer = 0x20,
    kAttrClear = 0x40,
};

// The sequences the boards understand ("\x1b" is ESC).
namespace esc {
inline constexpr std::string_view kRed = "\x1b[31;40m";
inline constexpr std::string_view kGreen = "\x1b[32;40m";
inline constexpr std::string_view kYellow = "\x1b[33;40m";
inline constexpr std::string_view kBlinkRed = "\x1b[5;31;40m";
inline constexpr std::string_view kEraseRow = "\x1b[0K";
inline constexpr std::string_view kClear = "\x1b[2J";
inline constexpr std::string_view kBuzzer = "\x1b[y";
inline constexpr std::string_view kRow1 = "\x1b[1;1H";
inline constexpr std::string_view kRow2 = "\x1b[2;1H";
inline constexpr std::string_view kScrollMode = "\x1b[0w";   // a scrolling message follows
// ESC '[' two decimal digits 'x': the length of the scrolling message that follows.
}  // namespace esc

// Appends the sequences of the set flags in the order red, green, yellow, blinking red,
// erase row, clear, buzzer.
void AppendAttributeSequences(std::string& out, int flags);

// The check byte: start with 0; for each byte rotate left by one bit and XOR the byte in;
// at the end rotate left once more. "abc" gives 0x44.
uint8_t PacketCheckByte(std::string_view bytes);

// The process-wide sequence letter: 'A' first, 'Z' followed by 'A' again. Safe to share
// between threads; no letter is lost or given twice in a row of 26.
class PacketSequence {
public:
    char Next();

private:
    std::atomic<int> last_{0};
};

// The packet carrying `text`, cut to 255 bytes.
std::string BuildDisplayPacket(char letter, std::string_view text);

enum class PacketFault {
    None,
    TooShort,       // fewer than 7 bytes, or fewer than the length byte announces
    BadStart,       // the first byte is not 0x99
    BadLetter,      // the sequence letter is not 'A'..'Z'
    BadHeader,      // bytes 2, 3 and 5 are not 01 01 .. 00
    BadCheckByte,
    TrailingBytes,  // more bytes than the length byte announces
};
const char* PacketFaultText(PacketFault fault);

struct DisplayPacketView {
    char letter = 0;
    std::string_view text;   // points into the checked bytes
};

// Checks the layout and the check byte of one whole packet.
PacketFault ParseDisplayPacket(std::string_view bytes, DisplayPacketView& out);

}  // namespace mox
