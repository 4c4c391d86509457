// The handshake's replies and the Auth check, as a board maker reads them in
// docs/wallboard-protocol.md.
#include <gtest/gtest.h>

#include "wallboard/board_protocol.h"

namespace mox {
namespace {

// The limits sit right between neighbouring cases: SoftBoard passes from 1.2 on and Hardware from
// 2.4, whatever the case of the type. A reply without a type is held to the 2.4 limit, so
// 9,2.3,0001 is refused.
TEST(BoardProtocol, IdReplyAcceptance) {
    struct Case {
        const char* reply;
        bool accepted;
    } cases[] = {
        {"20,1.2,0001,SoftBoard", true},  {"20,1.1,0001,SoftBoard", false}, {"20,1.3,0001,softboard", true},
        {"19,2.3,0001,Hardware", false},  {"19,2.4,0001,Hardware", true},   {"9,2.4,0001", true},
        {"9,2.3,0001", false},            {"1,", false},                    {"21,1.2,0001,SoftBoardX", false},
        {"20,1x2,0001,SoftBoard", true},  {"19,12,0001,SoftBoard", false},
    };
    for (const Case& c : cases) {
        auto reply = CompleteReply(c.reply);
        // ASSERT, because the next line dereferences the reply.
        ASSERT_TRUE(reply) << c.reply;
        EXPECT_EQ(AcceptIdReply(*reply), c.accepted) << c.reply;
    }
}

TEST(BoardProtocol, ReplyFraming) {
    // -1 means that more characters are needed: after "7" a comma or a second digit may come. Two
    // digits settle the length without the comma, and -2 marks text that cannot be a length.
    EXPECT_EQ(ReplyLength(""), -1);
    EXPECT_EQ(ReplyLength("7"), -1);
    EXPECT_EQ(ReplyLength("7,"), 7);
    EXPECT_EQ(ReplyLength("42"), 42);
    EXPECT_EQ(ReplyLength("x1"), -2);
    EXPECT_EQ(ReplyLength("4x"), -2);
    // The number counts the whole reply less one character. 9 calls for ten characters and only
    // seven are here; 3 calls for four, so "3,ab" is cut off and the rest ignored.
    EXPECT_FALSE(CompleteReply("9,12345"));
    EXPECT_EQ(*CompleteReply("3,ab and more"), "3,ab");
    EXPECT_EQ(IdReplyText("1.2", "0001", "SoftBoard"), "20,1.2,0001,SoftBoard");
    EXPECT_EQ(FrameReply("abcdefg"), "8,abcdefg");   // 9 characters, the last with one digit
    EXPECT_EQ(FrameReply("abcdefgh"), "9,abcdefgh");
    // The length digits count too. Nine letters with a one-digit length would make eleven
    // characters, so 10, which needs two digits; then there are twelve characters and the number
    // is 11.
    EXPECT_EQ(FrameReply("abcdefghi"), "11,abcdefghi");
}

// The difference f6 - f5 says which field holds the answer, the length being f1: 2 picks field 3,
// 3 picks field 4, and the other differences tried here (4, 1 and -4) pick field 2.
TEST(BoardProtocol, AuthAnswerPlacesAndMask) {
    // The challenge of the protocol page: index 14, answer 0xB276 = 45686.
    AuthChallenge c{3, 10, 7, 2, 5};
    EXPECT_EQ(ExpectedAnswerIndex(c), 14);
    struct Case {
        const char* reply;
        int64_t answer;
    } cases[] = {
        {"18,45686,17,9,40,44", 45686},   // f6 - f5 = 4: field 2
        {"18,17,45686,9,40,42", 45686},   // 2: field 3
        {"18,17,9,45686,40,43", 45686},   // 3: field 4
        {"6,45686", 45686},               // missing f5 (1) and f6 (2): field 2
        {"8,1,2,3,0", 2},                 // missing f6 counts as 2, 2 - 0: field 3
        {"10,1,2,3,4,", 1},               // an empty f6 reads 0
    };
    for (const Case& k : cases) {
        auto reply = CompleteReply(k.reply);
        ASSERT_TRUE(reply) << k.reply;
        EXPECT_EQ(AuthReplyAnswer(*reply), k.answer) << k.reply;
    }
    EXPECT_TRUE(AuthAnswerRight(45686, 14, kDefaultAuthTable));
    EXPECT_TRUE(AuthAnswerRight(45686 + (123LL << 16), 14, kDefaultAuthTable));   // the mask takes the high bits
    EXPECT_FALSE(AuthAnswerRight(45687, 14, kDefaultAuthTable));
    // The table has sixteen entries, so index 16 is one past the end and must be refused even with
    // an answer that is right elsewhere.
    EXPECT_FALSE(AuthAnswerRight(45686, 16, kDefaultAuthTable));
    // A board's replies, right and wrong, whatever field it chooses.
    AuthRequest req = BuildAuthRequest(c);
    // The noise runs from 0 to 229651 in steps of 7919. Each value is tried with a right and a
    // wrong reply, so a decoy field taken for the answer would show up in either direction.
    for (uint32_t noise = 0; noise < 30; ++noise) {
        EXPECT_TRUE(AuthAnswerRight(AuthReplyAnswer(*CompleteReply(AuthReplyText(req, kDefaultAuthTable, true, noise * 7919))), 14,
                                    kDefaultAuthTable));
        EXPECT_FALSE(AuthAnswerRight(AuthReplyAnswer(*CompleteReply(AuthReplyText(req, kDefaultAuthTable, false, noise * 7919))), 14,
                                     kDefaultAuthTable));
    }
}

TEST(BoardProtocol, ChallengesStayInTheirRangesAndTablesParse) {
    // For 0xFFFFFFFF the unsigned additions wrap, giving 0, 1, 2 and 3 after it, so one challenge
    // mixes the largest and smallest inputs. Both ends of a range are allowed.
    for (uint32_t v : {0u, 1u, 7u, 255u, 0xFFFFFFFFu}) {
        AuthChallenge c = ChallengeFrom({v, v + 1, v + 2, v + 3, v + 4});
        for (size_t i = 0; i < kChallengeSize; ++i) {
            EXPECT_GE(c[i], kChallengeRanges[i].first);
            EXPECT_LE(c[i], kChallengeRanges[i].second);
        }
    }
    // Sixteen values, hexadecimal and decimal mixed, parted by commas, blanks or both. Refused
    // below are three values, a last value that does not fit in 16 bits, and seventeen values.
    auto t = ParseAuthTable("0x3A71, 3166 37300 0x47D2,1,2,3,4,5,6,7,8,9,10,11,65535");
    ASSERT_TRUE(t);
    EXPECT_EQ((*t)[1], 3166);
    EXPECT_EQ((*t)[15], 65535);
    EXPECT_FALSE(ParseAuthTable("1,2,3"));
    EXPECT_FALSE(ParseAuthTable("0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,65536"));
    EXPECT_FALSE(ParseAuthTable("0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16"));
}

}  // namespace
}  // namespace mox
