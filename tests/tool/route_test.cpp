/* Reading a route scenario: every mistake of a file in one reading, each at
 * its own line, with the nearest known name where one was misspelt. */
#include <gtest/gtest.h>

#include "run/route.h"
#include "train/trainfile.h"

namespace {

// The numbers are the indices these names resolve to. vigilancelamp and vigilance stand side by
// side, so the misspelt 'vigilancelmp' has two similar names to choose from and the nearer one,
// vigilancelamp, must be suggested.
const char CFG[] = "awsindicator=3\nawsacknowledgekey=4\nvigilancelamp=5\nvigilance=1\n";

/* The messages of the mistakes in a scenario; none when it is read. */
std::vector<std::string> Mistakes(const std::string &toml, const TrainDat *dat = nullptr)
{
    // The route itself is thrown away: what counts is whether ParseRoute throws. An exception
    // other than RouteError is not caught here and fails the test.
    try {
        ParseRoute(toml, CFG, "planted.toml", dat);
    } catch (const RouteError &e) {
        return e.messages;
    }
    return {};
}

// Each message ends in a newline, so the result serves as failure output and, in the top speed
// test, as one string against which the whole list is compared. An empty list gives an empty
// string.
std::string Listed(const std::vector<std::string> &messages)
{
    std::string text;
    for (const std::string &m : messages)
        text += m + "\n";
    return text;
}

/* Each planted mistake must come out once, at its line, in the file's
 * order, and nothing else: no mistake of the reader's own making. */
void ExpectMistakes(const std::string &toml, const std::vector<std::string> &wanted)
{
    std::vector<std::string> got = Mistakes(toml);
    // The sizes must agree before the loop indexes both lists by i. A failed ASSERT returns from
    // this helper alone; the calling test goes on with its next statement.
    ASSERT_EQ(got.size(), wanted.size()) << Listed(got);
    // rfind limited to position 0 can match only at the very start, so a wanted text is a prefix.
    // A bare "planted.toml:8: " pins the file and line and leaves the wording free.
    for (size_t i = 0; i < wanted.size(); i++)
        EXPECT_EQ(got[i].rfind(wanted[i], 0), 0u) << "wanted " << wanted[i] << "\n" << Listed(got);
}

TEST(RouteMistakes, EveryPlantedMistakeAtItsLineInOneReading)
{
    ExpectMistakes("title = \"planted\"\n"                          // 1
                   "[train]\n"                                      // 2
                   "brake_notches = 7\n"                            // 3
                   "power_notchs = 4\n"                             // 4
                   "[run]\n"                                        // 5
                   "until_time = 30\n"                              // 6
                   "frame = 0\n"                                    // 7
                   "[[beacon]]\n"                                   // 8
                   "at = 100\n"                                     // 9
                   "type = 44000\n"                                 // 10
                   "signal = \"S9\"\n"                              // 11
                   "[[action]]\n"                                   // 12
                   "time = 1\n"                                     // 13
                   "key = \"awsacknowledgkey\"\n"                   // 14
                   "[[action]]\n"                                   // 15
                   "time = 2\n"                                     // 16
                   "brake = 12\n"                                   // 17
                   "[[reaction]]\n"                                 // 18
                   "panel = \"vigilancelmp\"\n"                     // 19
                   "becomes = 1\n"                                  // 20
                   "key = \"vigilancekey\"\n"                       // 21
                   "[[expect]]\n"                                   // 22
                   "time = 5\n"                                     // 23
                   "panel = \"awsindicator\"\n"                     // 24
                   "value = \"on\"\n"                               // 25
                   "[[expect]]\n"                                   // 26
                   "time = 6\n"                                     // 27
                   "speed_mn = 3\n"                                 // 28
                   "[[expect]]\n"                                   // 29
                   "time = 7\n"                                     // 30
                   "at = 70\n"                                      // 31
                   "stopped = true\n",                              // 32
                   {
                       "planted.toml:4: unknown field 'power_notchs' (did you mean 'power_notches'?)",
                       "planted.toml:7: 'frame' must be at least 1 ms",
                       "planted.toml:11: the beacon names signal 'S9', which no [[signal]]",
                       "planted.toml:14: 'awsacknowledgkey' is neither a host key",
                       "planted.toml:17: 'brake' = 12 is outside 0 ... 8",
                       "planted.toml:19: 'vigilancelmp' is no configuration key (did you mean "
                       "'vigilancelamp='?)",
                       "planted.toml:25: 'value' is a number",
                       "planted.toml:28: unknown field 'speed_mn' (did you mean 'speed_min'?)",
                       "planted.toml:29: give either 'time' (s) or 'at' (m)",
                   });
    // The suggestion for the key stands behind the part of the message that the prefix above
    // covers. It is therefore read again in a route with no other mistake, and looked for with
    // find.
    std::vector<std::string> got = Mistakes("[train]\nbrake_notches = 7\npower_notches = 4\n"
                                            "[[action]]\ntime = 1\nkey = \"awsacknowledgkey\"\n");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NE(got[0].find("(did you mean 'awsacknowledgekey='?)"), std::string::npos) << got[0];
}

TEST(RouteMistakes, SyntaxErrorsAreMendedAndTheReadingGoesOn)
{
    /* A header with its brackets wrong is read as the table it names: its
     * fields stay in it, so nothing else is reported for them. */
    ExpectMistakes("[train\n"                  // 1
                   "brake_notches = 7\n"       // 2
                   "power_notches = 4\n"       // 3
                   "[[action]\n"               // 4
                   "time = 1\n"                // 5
                   "power = 9\n"               // 6
                   "[run]\n"                   // 7
                   "seed = = 3\n"              // 8
                   "frame = 0\n",              // 9
                   {"planted.toml:1: ", "planted.toml:4: ", "planted.toml:6: 'power' = 9 is outside 0 ... 4",
                    "planted.toml:8: ", "planted.toml:9: 'frame' must be at least 1 ms"});
    /* A string left open to the end: nothing after it can be read. */
    ExpectMistakes("[train]\nbrake_notches = 7\npower_notches = 4\ntitle = \"open\n",
                   {"planted.toml:4: "});
}

TEST(RouteMistakes, EachRunFieldPointsAtItsOwnLine)
{
    ExpectMistakes("[train]\nbrake_notches = 7\npower_notches = 4\n[run]\nuntil_time = 3\n"
                   "jitter = 20\nframe = 20\n",
                   {"planted.toml:6: 'jitter' must be at least 0 and below 'frame' (20 ms)"});
    // A missing table has no line to point at, so its message carries the file name alone and
    // comes after the one that has a line.
    ExpectMistakes("[run]\nuntil_time = 3\nframe = -1\n",
                   {"planted.toml:3: 'frame' must be at least 1 ms", "planted.toml: no [train]"});
}

TEST(RouteMistakes, TopSpeedAloneIsATrainWhereTrainDatGivesTheRest)
{
    std::string bytes;
    ASSERT_TRUE(TrainReadFile(std::string(TEST_TRAINFOLDERS_DIR) + "/cab2d/train.dat", bytes))
        << "the planted folder cab2d is missing";
    TrainDat dat = ParseTrainDat(bytes);
    ASSERT_TRUE(dat.accepted);
    const char toml[] = "[train]\ntop_speed = 90\n[start]\npower = 1\n";
    // With dat given, [train] may leave out the notch counts, which must then equal those
    // VehicleSpecOf takes from the same data. top_speed still comes from the route.
    Route route = ParseRoute(toml, CFG, "planted.toml", &dat);
    EXPECT_EQ(route.train.topSpeed, 90);
    EXPECT_EQ(route.train.brakeNotches, VehicleSpecOf(dat).brakeNotches);
    EXPECT_EQ(route.train.powerNotches, VehicleSpecOf(dat).powerNotches);
    std::vector<std::string> without = Mistakes(toml);
    EXPECT_EQ(Listed(without), "planted.toml:1: 'brake_notches' is missing\n"
                               "planted.toml:1: 'power_notches' is missing\n");
}

} // namespace
