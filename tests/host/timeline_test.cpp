/* The desk host's timeline over the real plug-in, on every backend: lines
 * that tell what happened when it happened, folded only where folding is
 * true. */
#include <fstream>
#include <sstream>

#include "atshost/run/runner.h"
#include "host_fixture.h"

namespace {

class Timeline : public HostTest {
protected:
    // The same configuration text goes to the route parser and into the plug-in's file, so
    // settings named in the route agree with those the plug-in runs on. The file is written before
    // the plug-in is loaded.
    RunResult Run(const std::string &toml, const std::string &cfg)
    {
        route_ = ParseRoute(toml, cfg);
        WriteConfig(cfg);
        LoadPlugin();
        return RunRoute(route_, *host);
    }

    Route route_;
};

std::string ReadExample(const std::string &name)
{
    std::string path = std::string(EXAMPLES_DIR) + "/" + name;
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    // ASSERT macros need a function returning void, so an unreadable file is recorded as a failure
    // here and the empty text is still returned.
    if (text.str().empty())
        ADD_FAILURE() << path << " cannot be read";
    return text.str();
}

const char TRAIN[] = "[train]\nbrake_notches = 7\npower_notches = 4\nacceleration = 1.0\n"
                     "service_deceleration = 1.0\nemergency_deceleration = 1.5\n"
                     "top_speed = 60\n";

/* Every gauge line "label a→b" stands at a frame where the gauge became b,
 * and a is what the line before it said. */
void ExpectGaugeLinesTrue(const RunResult &run)
{
    // One last-shown value per column, starting from 0, so the first line of a gauge has to read
    // "0→" something.
    std::vector<int32_t> shown(run.columns.size(), 0);
    for (const TimelineEntry &e : run.timeline) {
        for (const std::string &item : e.items) {
            for (size_t c = 0; c < run.columns.size(); c++) {
                const TraceColumn &column = run.columns[c];
                std::string head = column.label + " ";
                // The space after the label is part of the compared head, so a label that is only
                // the beginning of a longer one does not match.
                if (!column.gauge || item.compare(0, head.size(), head) != 0)
                    continue;
                std::string change = item.substr(head.size());
                size_t arrow = change.find("→");
                // Ends this helper only; the calling test carries on after it.
                ASSERT_NE(arrow, std::string::npos) << item;
                int32_t from = std::stoi(change.substr(0, arrow));
                // The arrow takes several bytes in UTF-8, so its string size is skipped and not
                // one character. For "0→3" this gives from 0 and to 3.
                int32_t to = std::stoi(change.substr(arrow + std::string("→").size()));
                EXPECT_EQ(from, shown[c]) << "at " << e.time << " ms: " << item;
                EXPECT_EQ(run.frames[e.frame].columns[c], to) << "at " << e.time << " ms: " << item;
                // Frame 0 has no predecessor, and the index e.frame - 1 below would fall outside
                // the frames.
                ASSERT_GT(e.frame, 0u);
                // Together with the check above, this pins the line to the very frame of the
                // change: the value is b here and was not b one frame earlier.
                EXPECT_NE(run.frames[e.frame - 1].columns[c], to)
                    << "at " << e.time << " ms the value did not change: " << item;
                // The next line of this gauge must start from the value just shown, so a change
                // left out of the timeline breaks the chain at the following line.
                shown[c] = to;
            }
        }
    }
}

} // namespace

HOST_TEST_SUITE(Timeline);

TEST_P(Timeline, RainDropsAreNoBlinkingLampsAndGaugeLinesShowWhenTheyChanged)
{
    RunResult run = Run(std::string(TRAIN) +
                            "[start]\nreverser = \"forward\"\npower = 2\n"
                            "[run]\nuntil_time = 100\n"
                            "[[beacon]]\nat = 10\ntype = 21\noptional = 100\n",
                        ReadExample("emu/Varn_Zad1.cfg"));
    size_t dropLines = 0;
    for (const TimelineEntry &e : run.timeline)
        for (const std::string &item : e.items)
            if (item.find("dropstartindex=") != std::string::npos) {
                dropLines++;
                // A drop element changes again and again like a lamp, so the fold into "blinking"
                // or "steady" must not be applied to it.
                EXPECT_EQ(item.find("blinking"), std::string::npos) << e.time << ": " << item;
                EXPECT_EQ(item.find("steady"), std::string::npos) << e.time << ": " << item;
            }
    EXPECT_GE(dropLines, 16u) << "every drop falls at least once";
    ExpectGaugeLinesTrue(run);
}

TEST_P(Timeline, ChatterAtAGearsTopSpeedIsOneLineWithItsCount)
{
    std::string diesel = ReadExample("diesel/Varn_Zad1.cfg");
    RunResult run = Run("[train]\nbrake_notches = 8\npower_notches = 5\nacceleration = 0.5\n"
                        "service_deceleration = 0.8\nemergency_deceleration = 1.1\n"
                        "resistance = 0.02\nresistance_top = 0.2\ntop_speed = 110\n"
                        "[start]\nbrake = 8\n[run]\nuntil_time = 60\n"
                        "[[action]]\ntime = 1\nreverser = \"forward\"\n"
                        "[[action]]\ntime = 2\nkey = \"gearupkey\"\n"
                        "[[action]]\ntime = 3\nbrake = 0\npower = 5\n",
                        diesel);
    size_t powerLines = 0, folded = 0;
    for (const TimelineEntry &e : run.timeline)
        for (const std::string &item : e.items) {
            // The comparison adds 1 for an item that begins with "power ", so a folded line
            // beginning that way counts here as well as in folded.
            powerLines += item.compare(0, 6, "power ") == 0;
            folded += item.find("power chattered between 1 and 0: ") != std::string::npos;
        }
    size_t changes = 0;
    // Counts changes in the recorded frames, independently of the timeline. More than 100 changes
    // against fewer than 12 lines shows that there was chatter and that it was folded, not that
    // the power stayed still.
    for (size_t i = 1; i < run.frames.size(); i++)
        changes += run.frames[i].handles.power != run.frames[i - 1].handles.power;
    EXPECT_EQ(folded, 1u);
    EXPECT_GT(changes, 100u) << "the gearbox takes the last notch on and off";
    EXPECT_LT(powerLines, 12u) << "the chatter is folded";
    ExpectGaugeLinesTrue(run);
}
