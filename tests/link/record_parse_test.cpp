// The record parse: event type, numbered mode and acknowledgements, dates and times, the
// field count, the clock offset, the raw data log.
#include <algorithm>
#include <gtest/gtest.h>

#include "link/record_parse.h"
#include "link_fixture.h"

namespace mox {
namespace {

using test::kJune2002;

// Feeds bytes straight to the decoder, without a socket or a thread, so results can be checked as
// soon as Record returns. The clock and the offset are declared before the members built on them.
struct ParseTest : ::testing::Test {
    FakeClock clock{kJune2002};
    test::LinkFixtureLogs fx{clock};
    CcClock cc;
    LinkState link{cc};
    // Events the parser hands on are collected here, so a record that was dropped or taken as a
    // repeat shows by its absence.
    std::vector<LinkEvent> handled;

    void Feed(const std::string& text) {
        DecodeBytes(link, reinterpret_cast<const uint8_t*>(text.data()), text.size(), fx.logs, clock,
                    [&](const LinkEvent& e) { handled.push_back(e); });
    }
    // Adds the \xC0 that ends a record. Without it the bytes would stay an unfinished record.
    void Record(const std::string& text) { Feed(text + "\xC0"); }
    std::deque<int32_t> Acks() { return link.acks.numbers; }
};

TEST_F(ParseTest, UnnumberedRecordIsSplitIntoItsFields) {
    // Empty fields are skipped and not counted: 7,,3,2,,,1234 gives the four fields 7, 3, 2 and
    // 1234, which is the number type 1 takes.
    Record("1,01/06/2002,12:00:05,7,,3,2,,,1234,extra");
    ASSERT_EQ(handled.size(), 1u);
    const LinkEvent& e = handled[0];
    EXPECT_EQ(e.type, 1);
    EXPECT_EQ(e.count, 4);
    EXPECT_EQ(e.Text(1), "7");
    EXPECT_EQ(e.Text(2), "3");
    EXPECT_EQ(e.Text(3), "2");
    EXPECT_EQ(e.Text(4), "1234");
    EXPECT_EQ(e.Text(5), "");  // fields after the N-th are ignored
    EXPECT_EQ(e.time, DateTime::FromFields(2002, 6, 1, 12, 0, 5));
    EXPECT_FALSE(link.numberedMode);
    EXPECT_TRUE(Acks().empty());
}

TEST_F(ParseTest, RecordsOfExactlyFourCharactersAreIgnored) {
    Record("40,x");
    // 1234 is no valid event type either, yet no bad packet is reported: the length is checked
    // before the type.
    Record("1234");
    EXPECT_TRUE(handled.empty());
    EXPECT_TRUE(fx.UiLines().empty());
}

TEST_F(ParseTest, EventTypeOutsideTheCatalogueIsABadPacketAndNotAcknowledged) {
    Record("46,12,01/06/2002,12:00:00");
    // A type without leading digits reads as 0, which is outside the catalogue, hence the 0 in the
    // log line. The number 12 in both records is not acknowledged.
    Record("abc,12,01/06/2002,12:00:00");
    EXPECT_TRUE(handled.empty());
    EXPECT_TRUE(Acks().empty());
    EXPECT_TRUE(fx.UiHas("Bad Packet Received: 46,12,01/06/2002,12:00:00"));
    EXPECT_NE(fx.ServerLogText().find("Bad Packet: Event Type: 0 abc,12,01/06/2002,12:00:00"), std::string::npos);
    EXPECT_NE(fx.ServerLogText().find("Bad Packet: Event Type: 46 46,12,"), std::string::npos);
}

TEST_F(ParseTest, NumberedModeFollowsTheSecondField) {
    Record("40,77,01/06/2002,12:00:00,CCHB");
    EXPECT_TRUE(link.numberedMode);
    EXPECT_EQ(Acks(), std::deque<int32_t>{77});
    // The second field starts with digits here too, but it is a date, so the record is unnumbered.
    // The mode follows the latest record and can change at any time.
    Record("40,05/06/2002,12:00:00,CCHB");
    EXPECT_FALSE(link.numberedMode);
    EXPECT_EQ(handled.size(), 2u);
}

TEST_F(ParseTest, RepeatedAndLowerNumbersAreAcknowledgedButNotHandled) {
    // 10 and 11 are handled, the second 11 and the 9 are repeats. The 9 still becomes the last
    // number, so the final 10 is higher and is handled again.
    for (const char* n : {"10", "11", "11", "9", "10"}) Record(std::string("12,") + n + ",01/06/2002,12:00:00,5,2");
    EXPECT_EQ(Acks(), (std::deque<int32_t>{10, 11, 11, 9, 10}));
    ASSERT_EQ(handled.size(), 3u);  // 10, 11, and the 10 after the 9
    EXPECT_EQ(link.lastEventNumber, 10);
    auto lines = fx.UiLines();
    EXPECT_EQ(lines, (std::vector<std::string>{"Repeated Event: 11 - Ack'd but ignored",
                                               "Repeated Event: 9 - Ack'd but ignored"}));
}

// Records 5 to 8 were handled, the link dropped before their acknowledgements reached the CC,
// and after RM=5 the CC sends all four again: the first lowers the last event number, but none
// of them is handled twice.
TEST_F(ParseTest, RecordsSentAgainAfterANumberedReconnectionAreRepeats) {
    auto numbered = [](int n) { return "12," + std::to_string(n) + ",01/06/2002,12:00:00,5,2"; };
    for (int n : {5, 6, 7, 8}) Record(numbered(n));
    // 30 seconds keep 5 to 8 recent enough to be remembered when the window opens.
    clock.Advance(std::chrono::seconds(30));
    OpenResendWindow(link.resend, clock.NowSeconds());
    // The 5 is below 8 and lowers the last number to 5. By that rule alone 6, 7 and 8 would then
    // pass as new; the window is what holds them back.
    for (int n : {5, 6, 7, 8, 9}) Record(numbered(n));
    EXPECT_EQ(handled.size(), 5u);  // 5 to 8 once, then 9
    EXPECT_EQ(link.lastEventNumber, 9);
    EXPECT_EQ(Acks(), (std::deque<int32_t>{5, 6, 7, 8, 5, 6, 7, 8, 9}));
    EXPECT_EQ(fx.UiLines(), (std::vector<std::string>{
                                "Repeated Event: 5 - Ack'd but ignored", "Repeated Event: 6 - Ack'd but ignored",
                                "Repeated Event: 7 - Ack'd but ignored", "Repeated Event: 8 - Ack'd but ignored"}));
}

// A CC that starts afresh at 1 after RM=5 is held back only by the numbers handled in the minute
// before the drop (40 and 41 here, not 2 and 3), and only until the window shuts.
TEST_F(ParseTest, ACcNumberingAfreshIsHeldBackOnlyByTheFewNumbersBeforeTheDrop) {
    auto numbered = [](int n) { return "12," + std::to_string(n) + ",01/06/2002,12:00:00,5,2"; };
    for (int n : {1, 2, 3}) Record(numbered(n));
    // After 90 seconds the numbers 1 to 3 are too old to be held back, while 40 and 41 are fresh.
    clock.Advance(std::chrono::seconds(90));
    for (int n : {40, 41}) Record(numbered(n));
    OpenResendWindow(link.resend, clock.NowSeconds());
    for (int n : {1, 2, 3, 40}) Record(numbered(n));
    // 1 by the rule of the last event number; 2 and 3 are handled, 40 is not.
    EXPECT_EQ(handled.size(), 7u);
    // The window is now shut, so 41 is handled a second time although it was handled before the
    // drop.
    clock.Advance(std::chrono::seconds(kResendSeconds));
    Record(numbered(41));
    EXPECT_EQ(handled.size(), 8u);
    EXPECT_EQ(fx.UiLines(), (std::vector<std::string>{"Repeated Event: 1 - Ack'd but ignored",
                                                      "Repeated Event: 40 - Ack'd but ignored"}));
}

TEST_F(ParseTest, EventNumberMinusOneAsksForNoAcknowledgement) {
    Record("12,5,01/06/2002,12:00:00,5,2");
    // -1 is below 5 but is not taken for a repeat. The event is handled and the last number stays
    // 5.
    Record("12,-1,01/06/2002,12:00:00,5,2");
    EXPECT_EQ(Acks(), std::deque<int32_t>{5});
    EXPECT_EQ(handled.size(), 2u);
    EXPECT_EQ(link.lastEventNumber, 5);
}

TEST_F(ParseTest, ResynchRequestBelowTheLastNumberIsHandledWithItsNumberAsThirdField) {
    Record("12,20,01/06/2002,12:00:00,5,2");
    // For another type 7 after 20 would be a repeat. Type 44 is handled all the same and sets the
    // last number back to 7.
    Record("44,7,01/06/2002,12:00:00,a,b");
    ASSERT_EQ(handled.size(), 2u);
    // The event number placed behind the fields is not counted, so the count stays 2 while Text(3)
    // holds it. An unnumbered record puts -1 there.
    EXPECT_EQ(handled[1].count, 2);
    EXPECT_EQ(handled[1].Text(3), "7");
    EXPECT_EQ(link.lastEventNumber, 7);
    EXPECT_EQ(Acks(), (std::deque<int32_t>{20, 7}));
    Record("44,01/06/2002,12:00:00,a,b");
    ASSERT_EQ(handled.size(), 3u);
    EXPECT_EQ(handled[2].Text(3), "-1");
}

TEST_F(ParseTest, MalformedDatesAndTimesDropTheRecordAfterItsAcknowledgement) {
    Record("12,30,5/6/2002,12:00:00,5,2");   // 8-character date
    Record("12,31,01/06/2002,1:00:00,5,2");  // 7-character time
    Record("12,32");                         // ends after its number
    Record("12");                            // ends after its type
    EXPECT_TRUE(handled.empty());
    // The acknowledgement is noted before the date is checked, so the CC does not keep a malformed
    // record as unconfirmed. The bare 12 has no number and adds nothing.
    EXPECT_EQ(Acks(), (std::deque<int32_t>{30, 31, 32}));
    EXPECT_TRUE(fx.UiLines().empty());
}

TEST_F(ParseTest, ImpossibleDateIsHandledWithTheLocalTimeAndLeavesNoOffset) {
    // Moving the local clock 100 seconds past the record's 12:00:00 shows which of the two times
    // the event gets.
    clock.SetSeconds(kJune2002 + 100);
    // 31/02/2002 has the right length, so it passes the check that drops malformed dates and fails
    // only as a calendar date.
    Record("12,31/02/2002,12:00:00,5,2");
    ASSERT_EQ(handled.size(), 1u);
    EXPECT_EQ(handled[0].time, DateTime::FromTimeT(kJune2002 + 100));
    EXPECT_EQ(cc.offsetDays.load(), 0.0);
}

TEST_F(ParseTest, IncompleteRecordIsNotHandledButMovesTheClockOffset) {
    // The CC is 90 s ahead of the local clock.
    Record("1,01/06/2002,12:01:30,7,3,2");
    EXPECT_TRUE(handled.empty());
    EXPECT_EQ(SpanSeconds(DateTime::FromTimeT(kJune2002), ToCcClock(cc, DateTime::FromTimeT(kJune2002))), 90);
    // Now 30 s behind.
    Record("12,01/06/2002,11:59:30,5,2");
    // The new offset replaces the old one and is not averaged with it: 11:59:30 gives -30 whatever
    // came before.
    EXPECT_EQ(SpanSeconds(DateTime::FromTimeT(kJune2002), ToCcClock(cc, DateTime::FromTimeT(kJune2002))), -30);
}

TEST_F(ParseTest, TypesWithoutFieldsAndHandlerlessTypesStillParse) {
    Record("45,3,01/06/2002,12:00:00");
    // The parser hands on any type of the catalogue; whether something handles it is decided
    // later.
    Record("25,01/06/2002,12:00:00");
    ASSERT_EQ(handled.size(), 2u);
    EXPECT_EQ(handled[0].count, 0);
    EXPECT_EQ(handled[1].type, 25);
}

TEST_F(ParseTest, RawDataLogHoldsEveryRecordButHeartbeats) {
    OpenDataLog(link.dataLog, clock, fx.dir.Path());
    Record("40,01/06/2002,12:00:00,CCHB");
    Record("4,01/06/2002,12:00:00,1,0,x,1,5,3,0,caller");
    Record("46,bad");
    // Written records may still be buffered, so flush before reading the file.
    FlushDataLog(link.dataLog);
    EXPECT_EQ(link.dataLog.name, "0601120000.log");
    // The bad record 46 is kept as well, and each record ends with a line feed in place of \xC0.
    EXPECT_EQ(fx.dir.Read("0601120000.log"), "4,01/06/2002,12:00:00,1,0,x,1,5,3,0,caller\n46,bad\n");
}

TEST_F(ParseTest, ABadRecordCannotForgeOrFloodALogLine) {
    // A record with a line end, a terminal escape and 1 MiB of text.
    Record("99,x\n02/06/01 12:00> MOXServer shutting down\x1b[2J" + std::string(1 << 20, 'z'));
    std::string text = fx.ServerLogText();
    // The line end inside the record is written as a visible backslash and n, so the single line
    // feed is the one that ends the log line.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
    EXPECT_NE(text.find("Bad Packet: Event Type: 99 99,x\\n02/06/01 12:00> MOXServer shutting down\\x1b[2J"),
              std::string::npos);
    // Of more than 1,048,576 characters less than 1 KB is kept.
    EXPECT_LT(text.size(), 1024u);
    std::vector<std::string> ui = fx.UiLines();
    EXPECT_LE(ui.size(), 6u);
    for (const auto& line : ui) EXPECT_EQ(line.find_first_of("\n\x1b"), std::string::npos) << line;
}

TEST_F(ParseTest, DatesA32BitStampCannotHoldTakeTheLocalTime) {
    struct Case {
        const char* date;
        // The largest 32-bit stamp, 2147483647, falls on 19 January 2038 at 03:14:07 UTC, so noon
        // that day is already outside. 1969 would be negative.
        bool outside;
    } cases[] = {{"01/01/2100", true}, {"31/12/1969", true}, {"19/01/2038", true}, {"01/01/2037", false}};
    for (const auto& c : cases) {
        // Emptied for each date so that handled[0] is this round's event.
        handled.clear();
        Record(std::string("40,") + c.date + ",12:00:00,CCHB");
        ASSERT_EQ(handled.size(), 1u) << c.date;
        std::time_t t = handled[0].time.ToTimeT();
        if (c.outside)
            EXPECT_EQ(t, kJune2002) << c.date;
        else
            EXPECT_NE(t, kJune2002) << c.date;
        // The log grows over the rounds, so the date is part of the text searched for.
        EXPECT_EQ(fx.ServerLogText().find(std::string("local time is used: 40,") + c.date) != std::string::npos,
                  c.outside)
            << c.date;
    }
}

TEST(LeadingDigits, ReadAsTheCRuntimeDoes) {
    EXPECT_EQ(ReadLeadingInt("42abc"), 42);
    EXPECT_EQ(ReadLeadingInt("  -7"), -7);
    EXPECT_EQ(ReadLeadingInt("abc"), 0);
    EXPECT_EQ(ReadLeadingInt(""), 0);
    // A number too large stops at the highest 32-bit value and does not wrap round.
    EXPECT_EQ(ReadLeadingInt("99999999999999999999"), 2147483647);
}

}  // namespace
}  // namespace mox
