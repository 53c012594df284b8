/*
 * Checks the HTML report of a run from the inside out: the lane segments that ReportLane makes of
 * one element's values, the JSON text that ReportData makes of the whole run, and the page that
 * WriteReport puts around that text. The runs are built in memory, mostly by OneColumn, which
 * spreads held values over frames of equal length. ThinFrames picks the frames to keep, and its
 * result must come from the run it is passed on with. The JSON is parsed back, so its values are
 * compared and not its layout.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

#include "output/report.h"

namespace {

/* One element's values, each held for a number of 100 ms frames. */
struct Hold {
    int32_t value;
    int frames;
};

// The frame counts in the lane cases depend on this: 20 frames are 2 s, which is exactly the gap
// within which a change still counts as a flip.
const int32_t FRAME_MS = 100;

// Makes a run with a single column for element 3. blinks says whether quick flips of a lamp may be
// joined into one blinking segment.
RunResult OneColumn(bool sound, const std::vector<Hold> &holds, const std::string &label = "panel 3 x=",
                    bool blinks = false)
{
    RunResult run;
    run.columns.push_back({sound, 3, label, false, blinks});
    for (const Hold &h : holds)
        for (int i = 0; i < h.frames; i++) {
            TraceFrame f{};
            // The size is read before the frame is added, so frame n lies at n * 100 ms. Clock and
            // run time agree because these runs have no jump.
            f.time = f.runTime = static_cast<int32_t>(run.frames.size()) * FRAME_MS;
            f.columns = {h.value};
            run.frames.push_back(f);
        }
    return run;
}

// The parts of a LaneSegment that the cases name. to is the frame after the last one, so {10, 40}
// covers 30 frames.
struct Segment {
    size_t from, to;
    LaneState state;
    int32_t value;
    bool operator==(const Segment &o) const
    {
        return from == o.from && to == o.to && state == o.state && value == o.value;
    }
};

// Lets googletest print a segment readably when two lanes differ.
std::ostream &operator<<(std::ostream &out, const Segment &s)
{
    return out << "[" << s.from << "," << s.to << ") state " << s.state << " value " << s.value;
}

// Reads column 0, the only one OneColumn makes.
std::vector<Segment> Lane(const RunResult &run)
{
    std::vector<Segment> out;
    for (const LaneSegment &s : ReportLane(run, 0))
        out.push_back({s.from, s.to, s.state, s.value});
    return out;
}

// holds is the input and lane the wanted result. A dark lamp or a stopped sound has no segment, so
// the holes between segments are part of what is checked.
struct LaneCase {
    const char *what;
    bool sound, blinks;
    std::vector<Hold> holds;
    std::vector<Segment> lane;
};

// googletest finds this through the namespace of its argument, so it has to stay beside LaneCase.
void PrintTo(const LaneCase &c, std::ostream *out) { *out << c.what; }

class ReportLaneTest : public testing::TestWithParam<LaneCase> {};

TEST_P(ReportLaneTest, SegmentsFollowTheValues)
{
    const LaneCase &c = GetParam();
    EXPECT_EQ(Lane(OneColumn(c.sound, c.holds, "panel 3 x=", c.blinks)), c.lane) << c.what;
}

// Frame numbers are the sums of the holds before them. In the flipping case the lamp is lit from
// 10 to 40, seven holds of 5 frames then reach 75, and the last hold ends at 105; the blinking
// part carries the lit value 1, not 0. In the long sound case the value 2 fills frames 21 to 30
// and draws nothing: the sound played once keeps its single frame 20, and the next segment begins
// at 31.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReportLaneTest,
    testing::Values(
        LaneCase{"a dark lamp has an empty lane", false, true, {{0, 50}}, {}},
        LaneCase{"lit, then dark", false, true, {{0, 10}, {1, 30}, {0, 10}}, {{10, 40, LANE_LIT, 1}}},
        LaneCase{"flipping within the gap is blinking, until it settles",
                 false, true,
                 {{0, 10}, {1, 30}, {0, 5}, {1, 5}, {0, 5}, {1, 5}, {0, 5}, {1, 5}, {0, 5}, {1, 30}},
                 {{10, 40, LANE_LIT, 1}, {40, 75, LANE_BLINKING, 1}, {75, 105, LANE_LIT, 1}}},
        LaneCase{"a lamp that blinks from dark names its lit value",
                 false, true,
                 {{0, 5}, {2, 5}, {0, 5}, {2, 5}, {0, 40}},
                 {{0, 20, LANE_BLINKING, 2}}},
        LaneCase{"one short flash is not blinking", false, true, {{0, 20}, {1, 5}, {0, 20}},
                 {{20, 25, LANE_LIT, 1}}},
        LaneCase{"three values in turn are not blinking",
                 false, true,
                 {{1, 5}, {2, 5}, {3, 5}, {1, 30}},
                 {{0, 5, LANE_LIT, 1}, {5, 10, LANE_LIT, 2}, {10, 15, LANE_LIT, 3}, {15, 45, LANE_LIT, 1}}},
        LaneCase{"a change exactly at the gap still counts as a flip",
                 false, true,
                 {{0, 30}, {1, 20}, {0, 20}, {1, 20}, {0, 30}},
                 {{30, 90, LANE_BLINKING, 1}}},
        LaneCase{"a lamp without a blink period shows each flash",
                 false, false,
                 {{0, 10}, {1, 5}, {0, 5}, {1, 5}, {0, 5}, {1, 30}},
                 {{10, 15, LANE_LIT, 1}, {20, 25, LANE_LIT, 1}, {30, 60, LANE_LIT, 1}}},
        LaneCase{"a sound: looping, stopped, once, continue, looping softer, another value",
                 true, false,
                 {{SoundStop, 5}, {SoundPlayLooping, 10}, {SoundStop, 5}, {SoundPlayOnce, 1}, {2, 10},
                  {-3000, 10}, {7, 3}},
                 {{5, 15, LANE_LOOPING, 0},
                  {20, 21, LANE_ONCE, 1},
                  {31, 41, LANE_LOOPING, -3000},
                  {41, 44, LANE_OTHER, 7}}},
        LaneCase{"a sound that starts and stops quickly is never blinking",
                 true, false,
                 {{SoundStop, 5}, {0, 2}, {SoundStop, 2}, {0, 2}, {SoundStop, 2}, {0, 2}, {SoundStop, 5}},
                 {{5, 7, LANE_LOOPING, 0}, {9, 11, LANE_LOOPING, 0}, {13, 15, LANE_LOOPING, 0}}}));

// Binary, so that the data within the page can be compared byte for byte with what ReportData
// returns.
std::string ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The title needs escaping in HTML, and the file name reappears in front of the text of each
// expectation.
Route SmallRoute()
{
    Route route;
    route.file = "r.toml";
    route.title = "A <route> & \"its\" title";
    return route;
}

/* A label may hold anything a configuration key or a note can: none of it
 * may end the script element that carries the data, or break the JSON. */
TEST(ReportData, LabelsCannotBreakOutOfThePage)
{
    // Joins what could end a script element or open a comment with a quote, a backslash and a
    // character beyond ASCII, so that escaping for the page and for JSON are tried together.
    const std::string label = "panel 3 </script><script>alert(1)</script><!-- \"q\" \\ →";
    RunResult run = OneColumn(false, {{0, 3}, {1, 3}}, label);
    run.timeline.push_back({FRAME_MS * 3, 0, 0, {"note </SCRIPT> here"}, 3});
    std::string data = ReportData(SmallRoute(), run, ThinFrames(run));
    // Asking for no '<' at all covers </script> in any mix of capitals, such as the one in the
    // note.
    EXPECT_EQ(data.find('<'), std::string::npos);
    nlohmann::json parsed = nlohmann::json::parse(data);
    // The escaping must be one that a JSON parser undoes, so the label comes back unchanged.
    EXPECT_EQ(parsed["columns"][0]["label"], label);
    EXPECT_EQ(parsed["events"][0]["items"][0], "note </SCRIPT> here");
    EXPECT_EQ(parsed["events"][0]["frame"], 3);
    // Values are kept as pairs of frame and value, one pair for each change: 0 from frame 0, then
    // 1 from frame 3.
    EXPECT_EQ(parsed["columns"][0]["values"], nlohmann::json({0, 0, 3, 1}));
}

TEST(ReportData, CausesAsTheyChange)
{
    RunResult run = OneColumn(false, {{0, 4}});
    // Frames 1 and 2 share a brake cause and frame 3 has none again, so pairs are due at frames 0,
    // 1 and 3 but not at 2.
    run.frames[1].brakeCause = run.frames[2].brakeCause = "emergency: AWS warning not acknowledged";
    run.frames[3].powerCause = "doors open: power lock";
    nlohmann::json causes = nlohmann::json::parse(ReportData(SmallRoute(), run, ThinFrames(run)))["causes"];
    EXPECT_EQ(causes["brake"],
              nlohmann::json({0, "", 1, "emergency: AWS warning not acknowledged", 3, ""}));
    EXPECT_EQ(causes["power"], nlohmann::json({0, "", 3, "doors open: power lock"}));
    // A cause that never changes still has its pair for frame 0.
    EXPECT_EQ(causes["reverser"], nlohmann::json({0, ""}));
}

TEST(ReportData, ExpectationsKeepTheirFrameAndWhatTheyWanted)
{
    RunResult run = OneColumn(false, {{0, 10}});
    // The results below take the addresses of these two, so they must live until ReportData has
    // run.
    Expectation met, never;
    met.line = 12;
    met.brake = 8;
    met.element = ElementRef{true, 4, "sound 4 x="};
    met.valueMin = -100;
    never.line = 20;
    run.expectations.push_back({&met, true, true, "at 0.50 s 0.0 m: brake 8", 5});
    run.expectations.push_back({&never, false, false, "never reached: the run ended first", 0});
    nlohmann::json parsed = nlohmann::json::parse(ReportData(SmallRoute(), run, ThinFrames(run)));
    const nlohmann::json &e = parsed["expectations"];
    EXPECT_EQ(e[0]["frame"], 5);
    EXPECT_EQ(e[0]["passed"], true);
    // Only what was set is listed: valueMin appears as min, and there is no max.
    EXPECT_EQ(e[0]["want"], nlohmann::json::parse(
                                R"({"brake": 8, "element": {"sound": true, "index": 4, "min": -100}})"));
    EXPECT_EQ(e[0]["text"], "r.toml:12: ok at 0.50 s 0.0 m: brake 8");
    // The result carries frame 0, but as it was never reached the data says null, so it cannot be
    // mistaken for the first frame.
    EXPECT_TRUE(e[1]["frame"].is_null());
    EXPECT_EQ(e[1]["passed"], false);
}

/* A long run's page holds the kept frames: each moment of the timeline and
 * each expectation points at its own frame, a jump begins a segment, and a
 * gauge keeps its least and greatest value of every bucket. */
TEST(ReportData, ALongRunPointsEveryMomentAtItsOwnFrame)
{
    RunResult run;
    run.columns.push_back({false, 7, "panel 7 needle=", true, false});
    // 50000 frames of 20 ms make 1000 s. At frame 25000 the clock falls from about 36500 s to 501
    // s and a new segment begins, while the run time goes on. The value climbs from 0 to 976 and
    // starts again, so the extremes of any stretch can be worked out from the frame numbers alone.
    for (int i = 0; i < 50000; i++) {
        TraceFrame f{};
        f.runTime = i * 20;
        f.time = (i < 25000 ? 36000000 : 1000) + i * 20;
        f.segment = i < 25000 ? 0 : 1;
        f.columns = {i % 977};
        f.events = i == 33333 ? "beacon" : "";
        f.checked = i == 44444;
        run.frames.push_back(f);
    }
    run.timeline.push_back({run.frames[33333].time, 0, 0, {"beacon"}, 33333});
    Expectation e;
    e.line = 3;
    run.expectations.push_back({&e, true, true, "at 888.88 s", 44444});
    nlohmann::json data = nlohmann::json::parse(ReportData(SmallRoute(), run, ThinFrames(run, 64)));
    EXPECT_EQ(data["frames"], 50000);
    // frames gives the length of the full run, t holds the kept frames only.
    EXPECT_LT(data["t"].size(), 600u);
    // Frame numbers in the data count the kept frames, so 33333 itself cannot be expected there.
    // This turns such a number into its run time in seconds, which can be compared: 33333 * 0.02 =
    // 666.66 s.
    auto at = [&](const nlohmann::json &k) { return data["t"][k.get<size_t>()].get<double>(); };
    EXPECT_DOUBLE_EQ(at(data["events"][0]["frame"]), 33333 * 0.02);
    EXPECT_DOUBLE_EQ(at(data["expectations"][0]["frame"]), 44444 * 0.02);
    // Lists only the starts brought about by a jump, so two segments give one entry.
    ASSERT_EQ(data["segments"].size(), 1u);
    EXPECT_DOUBLE_EQ(at(data["segments"][0]), 25000 * 0.02);
    // The clock is in seconds as well: 1 + 500 = 501 at the jump, where the run time is 500.
    EXPECT_EQ(data["clock"][data["segments"][0].get<size_t>()], 1.0 + 25000 * 0.02);
    const nlohmann::json &gauge = data["columns"][0];
    ASSERT_EQ(gauge["low"].size(), data["buckets"].size());
    ASSERT_EQ(gauge["high"].size(), data["buckets"].size());
    const nlohmann::json &starts = data["buckets"];
    for (size_t b = 0; b < starts.size(); b++) {
        // Goes back from a kept frame to its number in the full run. Rounding is needed because
        // the quotient may fall just short of a whole number, and a plain cast would then give the
        // frame before.
        int first = int(std::lround(at(starts[b]) / 0.02));
        // A bucket ends where the next one starts, the last one with the run.
        int end = b + 1 < starts.size() ? int(std::lround(at(starts[b + 1]) / 0.02)) : 50000;
        // Both start outside 0 to 976, so the first value of the bucket replaces them.
        int low = 977, high = -1;
        for (int i = first; i < end; i++) {
            low = std::min(low, i % 977);
            high = std::max(high, i % 977);
        }
        EXPECT_EQ(gauge["low"][b], low) << "bucket from frame " << first;
        EXPECT_EQ(gauge["high"][b], high) << "bucket from frame " << first;
    }
}

/* The page stands alone: everything inlined, every part filled in, the data
 * the same as ReportData gives. */
TEST(WriteReport, WritesOneSelfContainedPage)
{
    RunResult run = OneColumn(true, {{SoundStop, 4}, {0, 4}});
    std::string path = testing::TempDir() + "report_test.html";
    std::string error;
    ASSERT_TRUE(WriteReport(SmallRoute(), run, ThinFrames(run), path, error)) << error;
    std::string page = ReadFile(path);
    std::remove(path.c_str());
    EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
    // A script or style sheet fetched by address would tie the page to other files.
    EXPECT_FALSE(std::regex_search(page, std::regex("<script[^>]+src=|<link[^>]+href=")));
    // A name left between two @ signs would be a part of the page that was not filled in.
    EXPECT_FALSE(std::regex_search(page, std::regex("@[A-Z_]+@")));
    EXPECT_NE(page.find("<title>A &lt;route&gt; &amp; &quot;its&quot; title"), std::string::npos);
    EXPECT_NE(page.find("uPlot"), std::string::npos);
    // These words belong to the MIT licence, whose notice has to go along with copies of the
    // library.
    EXPECT_NE(page.find("Permission is hereby granted"), std::string::npos);
    const std::string open = "<script type=\"application/json\" id=\"run-data\">";
    size_t from = page.find(open);
    ASSERT_NE(from, std::string::npos);
    // Steps over the opening tag. The next </script> is sure to be the end of the data only
    // because ReportData lets no '<' through.
    from += open.size();
    EXPECT_EQ(page.substr(from, page.find("</script>", from) - from), ReportData(SmallRoute(), run, ThinFrames(run)));
}

TEST(WriteReport, SaysWhenTheFileCannotBeWritten)
{
    std::string error;
    // The run is built twice with the same holds, so the frames picked from one fit the other.
    EXPECT_FALSE(WriteReport(SmallRoute(), OneColumn(false, {{0, 1}}), ThinFrames(OneColumn(false, {{0, 1}})),
                             "/nonexistent/dir/r.html", error));
    EXPECT_EQ(error, "/nonexistent/dir/r.html: cannot be written");
}

} // namespace
