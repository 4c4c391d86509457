/*
 * Builds and reads the messages exchanged with a wallboard, for both ends of the line. The asking
 * end draws a challenge, sends it, cuts the complete reply out of the received text and compares
 * the answer with its table. The answering end classifies the incoming bytes and frames its ID or
 * authentication reply. Both derive the table index through ExpectedAnswerIndex, so they agree
 * just when they hold the same table. The functions keep no state between calls, and returned
 * views point into the caller's text.
 */
#include "wallboard/board_protocol.h"

#include <cctype>
#include <cstdio>
#include <strings.h>

namespace mox {

const AuthTable kDefaultAuthTable{0x3A71, 0x0C5E, 0x91B4, 0x47D2, 0xE60F, 0x2B98, 0x7F03, 0xD4A6,
                                  0x185C, 0xA3E1, 0x6C2F, 0xF09B, 0x5D47, 0x0E8A, 0xB276, 0x83C9};

// Reads numbers parted by commas or white space, decimal or with 0x: "10, 0x1F" gives 10 and 31. A
// malformed item, a value over 0xFFFF or a wrong number of items refuses the whole text.
std::optional<AuthTable> ParseAuthTable(std::string_view text) {
    AuthTable table{};
    int count = 0;
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == ',' || std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < text.size() && text[end] != ',' && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
        std::string_view item = text.substr(i, end - i);
        int base = 10;
        if (item.size() > 2 && item[0] == '0' && (item[1] == 'x' || item[1] == 'X')) {
            base = 16;
            item.remove_prefix(2);
        }
        // At most six digits keep `v` far from overflowing 32 bits before its range is tested. The
        // count test protects the write to the table below.
        if (item.empty() || item.size() > 6 || count == kAuthTableSize) return std::nullopt;
        uint32_t v = 0;
        for (char d : item) {
            int digit = std::isdigit(static_cast<unsigned char>(d)) ? d - '0'
                        : base == 16 && std::isxdigit(static_cast<unsigned char>(d))
                            ? std::tolower(static_cast<unsigned char>(d)) - 'a' + 10
                            : -1;
            if (digit < 0) return std::nullopt;
            v = v * static_cast<uint32_t>(base) + static_cast<uint32_t>(digit);
        }
        if (v > 0xFFFF) return std::nullopt;
        table[static_cast<size_t>(count++)] = static_cast<uint16_t>(v);
        i = end;
    }
    if (count != kAuthTableSize) return std::nullopt;
    return table;
}

namespace {
uint8_t IntoRange(uint32_t v, size_t i) {
    auto [lo, hi] = kChallengeRanges[i];
    // Both ends of the range can come up, hence the + 1: for a range of 3 to 7, a draw of 12 gives
    // 3 + 12 % 5 = 5.
    return static_cast<uint8_t>(lo + v % static_cast<uint32_t>(hi - lo + 1));
}
}  // namespace

AuthChallenge ChallengeFrom(const std::array<uint32_t, kChallengeSize>& draw) {
    AuthChallenge c{};
    for (size_t i = 0; i < kChallengeSize; ++i) c[i] = IntoRange(draw[i], i);
    return c;
}

int ExpectedAnswerIndex(const AuthChallenge& raw) {
    AuthChallenge c{};
    // A byte in its range is kept as it is; one outside is reduced like a draw.
    for (size_t i = 0; i < kChallengeSize; ++i) {
        auto [lo, hi] = kChallengeRanges[i];
        c[i] = raw[i] >= lo && raw[i] <= hi ? raw[i] : IntoRange(raw[i], i);
    }
    // With bytes 2, 3, 4, 5, 6, all within their ranges, the sum is 2 * 4 + 3 * 5 + 6 = 29, which
    // is index 13 in a table of 16.
    return (c[0] * c[2] + c[1] * c[3] + c[4]) % kAuthTableSize;
}

AuthRequest BuildAuthRequest(const AuthChallenge& c) {
    // ClassifyRequest tests the first seven of these bytes, and AuthReplyText reads the challenge
    // from offset 8, so all three must change together.
    AuthRequest r{0x99, 0x01, 0x01, 0x01, 0x01, 0x00, 0x02, 0x06};
    for (size_t i = 0; i < kChallengeSize; ++i) r[8 + i] = c[i];
    return r;
}

// Gives the number at the start of a reply, -1 when more text is needed to tell, -2 when it is no
// number: "7," gives 7, "12" gives 12, "1" gives -1 and "x" gives -2.
int ReplyLength(std::string_view text) {
    auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    if (text.empty()) return -1;
    if (!digit(text[0])) return -2;
    if (text.size() < 2) return -1;
    if (text[1] == ',') return text[0] - '0';
    if (!digit(text[1])) return -2;
    return (text[0] - '0') * 10 + (text[1] - '0');
}

std::optional<std::string_view> CompleteReply(std::string_view text) {
    int n = ReplyLength(text);
    // The number counts one character less than the whole reply: "5,1,23" has six. Text after the
    // reply is left out of the view, for the caller to keep.
    if (n < 0 || text.size() < static_cast<size_t>(n) + 1) return std::nullopt;
    return text.substr(0, static_cast<size_t>(n) + 1);
}

// Field 0 is the length. Empty fields are kept, so a reply ending in a comma has an empty last
// field, and even an empty reply gives one field.
std::vector<std::string_view> ReplyFields(std::string_view reply) {
    std::vector<std::string_view> fields;
    size_t at = 0;
    for (;;) {
        size_t comma = reply.find(',', at);
        if (comma == std::string_view::npos) {
            fields.push_back(reply.substr(at));
            return fields;
        }
        fields.push_back(reply.substr(at, comma - at));
        at = comma + 1;
    }
}

// Reads the first and third characters whatever stands between them: "2.4" gives 24. "12.5" gives
// 0, as its third character is no digit, and 0 is below both limits of AcceptIdReply.
int ReplyVersionTenths(std::string_view field) {
    auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    if (field.size() < 3 || !digit(field[0]) || !digit(field[2])) return 0;
    return (field[0] - '0') * 10 + (field[2] - '0');
}

// A board of type "SoftBoard", in any letter case, needs version 1.2, any other 2.4. A reply
// without a version field is refused.
bool AcceptIdReply(std::string_view reply) {
    auto fields = ReplyFields(reply);
    int version = fields.size() > 1 ? ReplyVersionTenths(fields[1]) : 0;
    bool softBoard = fields.size() > 3 && fields[3].size() == 9 &&
                     strncasecmp(fields[3].data(), "SoftBoard", 9) == 0;
    return softBoard ? version >= 12 : version >= 24;
}

namespace {
// A field as the C library's atol reads it, saturating instead of overflowing.
int64_t Decimal(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    int64_t v = 0;
    // Once the value reaches 100000000000000, further digits are passed over, so it stays below
    // ten times that. A field without leading digits reads as 0.
    for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i)
        v = v < 100000000000000LL ? v * 10 + (s[i] - '0') : v;
    return neg ? -v : v;
}
}  // namespace

// Fields are numbered from 1 here, the length being field 1. The gap between fields 5 and 6 tells
// which field holds the answer: 40 and 42 differ by 2, so it is field 3; a gap of 3 means field 4,
// any other field 2. If both are missing, the defaults give a gap of 1.
int64_t AuthReplyAnswer(std::string_view reply) {
    auto fields = ReplyFields(reply);
    auto field = [&](size_t n, int64_t missing) { return fields.size() >= n ? Decimal(fields[n - 1]) : missing; };
    int64_t diff = field(6, 2) - field(5, 1);
    if (diff == 2) return field(3, 1);
    if (diff == 3) return field(4, 1);
    return field(2, 1);
}

bool AuthAnswerRight(int64_t answer, int expectedIndex, const AuthTable& table) {
    if (expectedIndex < 0 || expectedIndex >= kAuthTableSize) return false;
    // Bits outside the mask are ignored, which lets a reply fill them with anything.
    return (static_cast<uint64_t>(answer) & kAuthMask) == table[static_cast<size_t>(expectedIndex)];
}

BoardRequest ClassifyRequest(std::string_view bytes) {
    static constexpr uint8_t kHead[] = {0x99, 0x01, 0x01, 0x01, 0x01, 0x00};
    // A wrong first or second byte settles it at once, so display data need not wait for more.
    // From there on nothing is decided until seven bytes are in; empty input is Incomplete.
    for (size_t i = 0; i < bytes.size() && i < 2; ++i)
        if (static_cast<uint8_t>(bytes[i]) != kHead[i]) return BoardRequest::Display;
    if (bytes.size() < 7) return BoardRequest::Incomplete;
    for (size_t i = 2; i < 6; ++i)
        if (static_cast<uint8_t>(bytes[i]) != kHead[i]) return BoardRequest::Display;
    if (bytes[6] == 0x01) return bytes.size() >= kIdRequest.size() ? BoardRequest::Id : BoardRequest::Incomplete;
    if (bytes[6] == 0x02) return bytes.size() >= kAuthRequestSize ? BoardRequest::Auth : BoardRequest::Incomplete;
    return BoardRequest::Display;
}

std::string FrameReply(std::string_view rest) {
    // The whole reply is N + 1 characters: N's own digits, the ',' and the rest.
    size_t n = 1 + rest.size();
    // The second digit of N lengthens the reply by one. Eight characters of rest give 9, nine give
    // 11. The rest may have at most 97 characters, as ReplyLength reads two digits.
    if (n > 9) n = 2 + rest.size();
    return std::to_string(n) + "," + std::string(rest);
}

std::string IdReplyText(std::string_view version, std::string_view serial, std::string_view type) {
    return FrameReply(std::string(version) + "," + std::string(serial) + "," + std::string(type));
}

std::string AuthReplyText(const AuthRequest& request, const AuthTable& table, bool right, uint32_t noise) {
    AuthChallenge c{};
    for (size_t i = 0; i < kChallengeSize; ++i) c[i] = request[8 + i];
    uint32_t answer = table[static_cast<size_t>(ExpectedAnswerIndex(c))];
    // The offset runs from 1 to 0xFFFE, so it is neither zero nor a full turn of 16 bits.
    if (!right) answer = (answer + 1 + noise % 0xFFFE) & kAuthMask;
    answer |= ((noise >> 8) & 0x7FFF) << 16;
    unsigned place = noise % 3;
    unsigned f5 = (noise >> 4) % 100;
    // The gap must match what AuthReplyAnswer expects: noise 1 gives place 1 with 0 and 2, a gap
    // of 2, so the reader takes field 3, which is f[1].
    unsigned f6 = place == 1 ? f5 + 2 : place == 2 ? f5 + 3 : f5 + 5;
    unsigned decoy1 = (noise * 2654435761u) & kAuthMask, decoy2 = (noise * 40503u + 7) & kAuthMask;
    unsigned f[3] = {decoy1, decoy1 ^ 0x55, decoy2};
    f[place] = answer;
    // The longest text has 39 characters: three numbers of up to ten digits, one of two, one of
    // three and four commas.
    char rest[96];
    std::snprintf(rest, sizeof rest, "%u,%u,%u,%u,%u", f[0], f[1], f[2], f5, f6);
    return FrameReply(rest);
}

}  // namespace mox
