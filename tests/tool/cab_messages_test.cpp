/* The page's messages as atshost cab reads them: the train's own range is
 * the edge, a value beyond it is refused with the reason, never clamped. */
#include <gtest/gtest.h>

#include "cab/messages.h"

namespace {

// One row of the table below. The `why` text is looked up as a substring and only for refused
// rows, so accepted rows leave it empty.
struct Case {
    const char *text;
    bool read;
    const char *why; /* part of the reason when refused */
};

TEST(CabMessages, TheTrainsRangeIsTheEdge)
{
    // The two ranges end differently. With 4 power notches the highest power read is 4, but with 7
    // brake notches 8 is still read and 9 is the first brake refused.
    Train train;
    train.powerNotches = 4;
    train.brakeNotches = 7;
    // 18446744073709551615 is 2^64 - 1, which would turn into -1 if it were forced into a signed
    // 64-bit number, so the row wants a refusal that still names the key.
    const Case cases[] = {
        {R"({"type":"handles","power":4})", true, ""},
        {R"({"type":"handles","power":5})", false, "'power' 5 is outside 0 … 4"},
        {R"({"type":"handles","brake":8})", true, ""},
        {R"({"type":"handles","brake":9})", false, "'brake' 9 is outside 0 … 8"},
        {R"({"type":"handles","reverser":-2})", false, "'reverser' -2"},
        {R"({"type":"handles","power":1.5})", false, "no whole number"},
        {R"({"type":"handles"})", false, "no 'power', 'brake' or 'reverser'"},
        {R"({"type":"key","key":38,"down":false})", true, ""},
        {R"({"type":"key","key":-1,"down":true})", false, "'key' -1"},
        {R"({"type":"key","key":18446744073709551615,"down":true})", false, "'key'"},
        {R"({"type":"key","key":0,"down":1})", false, "neither true nor false"},
        {R"({"type":"horn","horn":3,"down":true})", false, "'horn' 3"},
        {R"({"type":"rate","rate":8})", true, ""},
        {R"({"type":"rate","rate":6})", false, "none of 1, 2, 4, 8"},
        {R"({"type":"place","what":"beacon","ahead":10000,"beaconType":44000})", true, ""},
        {R"({"type":"place","what":"beacon","ahead":10000.5,"beaconType":44000})", false, "'ahead'"},
        {R"({"type":"place","what":"rain","ahead":1})", false, "no 'intensity'"},
        {R"({"type":"place","what":"signal","aspect":"red"})", false, "'aspect' is no whole number"},
        {R"({"kind":"key"})", false, "no 'type'"},
        {R"({"type":"key","key":0,"down":true)", false, "not JSON"},
    };
    for (const Case &c : cases) {
        // A fresh string for each row, so a reason left by an earlier refusal cannot satisfy a
        // later one.
        std::string why;
        std::optional<PageMessage> message = ReadPageMessage(c.text, train, why);
        EXPECT_EQ(message.has_value(), c.read) << c.text << ": " << why;
        if (!c.read) {
            EXPECT_NE(why.find(c.why), std::string::npos) << c.text << ": " << why;
        }
    }
}

TEST(CabMessages, WhatAMessageAsksFor)
{
    Train train;
    std::string why;
    std::optional<PageMessage> up = ReadPageMessage(R"({"type":"key","key":7,"down":false})", train, why);
    // The assertion ends the test on a refusal, because the lines after it dereference the
    // optional.
    ASSERT_TRUE(up);
    EXPECT_EQ(up->action.keysUp, std::vector<int32_t>{7});
    EXPECT_TRUE(up->action.keysDown.empty());
    std::optional<PageMessage> held = ReadPageMessage(R"({"type":"horn","horn":2,"down":false})", train, why);
    ASSERT_TRUE(held);
    EXPECT_EQ(held->kind, PageMessage::HORN);
    EXPECT_FALSE(held->action.horn); /* HornBlow only on press */
    std::optional<PageMessage> rain =
        ReadPageMessage(R"({"type":"place","what":"rain","ahead":25,"intensity":60})", train, why);
    ASSERT_TRUE(rain);
    // Rain has no type of its own in the message: it comes back as a beacon of type 21, with the
    // intensity in `optional`. On a default Train, 25 ahead gives position 25.
    EXPECT_EQ(rain->beacon.type, 21);
    EXPECT_EQ(rain->beacon.optional, 60);
    EXPECT_DOUBLE_EQ(rain->beacon.at, 25);
}

} // namespace
