// The handshake both ends of an IP wallboard connection speak: the ID and Auth requests, the
// replies' framing and fields, the acceptance rule, and the Auth challenge with its answer.
// Pure functions, shared by the server and by boards (the simulator); docs/wallboard-protocol.md
// describes the same for board makers.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mox {

// The ID request: tells the board to answer with its firmware version and type name.
inline constexpr std::array<uint8_t, 8> kIdRequest{0x99, 0x01, 0x01, 0x01, 0x01, 0x00, 0x01, 0x00};
inline constexpr size_t kChallengeSize = 5;
inline constexpr size_t kAuthRequestSize = 13;
using AuthChallenge = std::array<uint8_t, kChallengeSize>;
using AuthRequest = std::array<uint8_t, kAuthRequestSize>;

// The Auth check: 16 expected answers, compared with the board's answer reduced by the mask.
inline constexpr int kAuthTableSize = 16;
inline constexpr uint32_t kAuthMask = 0xFFFF;
using AuthTable = std::array<uint16_t, kAuthTableSize>;
// The table the boards are delivered with; a site may set its own ("Wallboard Auth Table").
extern const AuthTable kDefaultAuthTable;
// Reads a table written as 16 numbers separated by ',' or blanks (decimal, or hexadecimal with
// 0x); nullopt unless there are exactly 16, each 0..65535.
std::optional<AuthTable> ParseAuthTable(std::string_view text);

// The inclusive range of each challenge byte.
inline constexpr std::array<std::pair<uint8_t, uint8_t>, kChallengeSize> kChallengeRanges{
    {{0, 15}, {0, 15}, {1, 9}, {1, 9}, {0, 7}}};
// A challenge from random numbers: byte i is draw[i] reduced into its range.
AuthChallenge ChallengeFrom(const std::array<uint32_t, kChallengeSize>& draw);
// The index into the table of the answer a challenge expects: (c0*c2 + c1*c3 + c4) mod 16.
// Bytes outside their ranges are reduced into them first, so any five bytes give an index.
int ExpectedAnswerIndex(const AuthChallenge& c);
// 99 01 01 01 01 00 02 06 followed by the five challenge bytes.
AuthRequest BuildAuthRequest(const AuthChallenge& c);

// Replies are ASCII texts of ','-separated fields; the first field is N, one or two digits, and
// the reply is complete with N + 1 characters. N from the text so far: -1 while too short to
// tell (fewer than two characters), -2 when the text cannot be a reply (no digit where N must be).
inline constexpr size_t kReplyLimit = 1023;
int ReplyLength(std::string_view text);
// The reply cut to its N + 1 characters; nullopt while incomplete or when it is no reply.
std::optional<std::string_view> CompleteReply(std::string_view text);
// The fields of a complete reply, field 1 (N) first.
std::vector<std::string_view> ReplyFields(std::string_view reply);

// The version of field 2 in tenths ("1.2" gives 12): three characters, the middle one read as
// the decimal point; 0 when the field is missing, shorter, or its outer characters not digits.
int ReplyVersionTenths(std::string_view field);
// The acceptance rule over a complete ID reply: a "SoftBoard" (any case) of version 1.2 or
// later, or any other type (a missing type name included) of version 2.4 or later.
bool AcceptIdReply(std::string_view reply);
// The answer a complete Auth reply gives: field 2, or field 3 when field 6 minus field 5 is 2,
// or field 4 when it is 3 (missing fields count as 1, a missing field 6 as 2).
int64_t AuthReplyAnswer(std::string_view reply);
// True when the answer, reduced by the mask, is the table's entry at the expected index.
bool AuthAnswerRight(int64_t answer, int expectedIndex, const AuthTable& table);

// The board's side. Which request a connection's first bytes are; a display packet otherwise.
enum class BoardRequest { Id, Auth, Display, Incomplete };
BoardRequest ClassifyRequest(std::string_view bytes);
// A complete reply text "N,<rest>" with N counted for it (rest of at most 98 characters).
std::string FrameReply(std::string_view rest);
// The ID reply of a board: "N,<v.v>,<serial>,<type>".
std::string IdReplyText(std::string_view version, std::string_view serial, std::string_view type);
// An Auth reply answering the challenge of the request (or answering wrongly): `noise` chooses
// whether the answer stands in field 2, 3 or 4, the high bits the mask takes off, and the
// numbers of the other fields.
std::string AuthReplyText(const AuthRequest& request, const AuthTable& table, bool right, uint32_t noise);

}  // namespace mox
