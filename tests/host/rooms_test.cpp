/* The run's rooms over the real plug-in, on every backend: the observers
 * see nothing but the frames they are given, so a recording played back
 * to them gives the run again; and any driver works the same controls in
 * the same loop as the route's script. */
#include <fstream>
#include <sstream>

#include "atshost/run/loop.h"
#include "atshost/run/runner.h"
#include "atshost/train/folder.h"
#include "host_fixture.h"

namespace {

/* A frame kept whole, its arrays by value, as a recording keeps it. */
struct KeptFrame {
    size_t number;
    int32_t time, elapsed;
    double location, distance;
    int segment;
    float speed;
    HandleCommand returned, applied, driver;
    std::vector<int32_t> panel, previousPanel, sound;
    std::vector<SoundCommand> commands;
    std::vector<HostSound> playing;
    std::vector<AtsRequest> requests;
    bool causesKnown;
    Happenings happened;

    FrameView View() const
    {
        return FrameView{number, time, elapsed, location, distance, segment, speed, returned,
                         applied, driver, panel.data(), previousPanel.data(), sound.data(),
                         commands.data(), playing.data(), requests, causesKnown, happened};
    }
};

class Recorder : public FrameObserver {
public:
    void OnFrame(const FrameView &f) override
    {
        auto copy = [](const auto *from) { return std::vector(from, from + ATS_ARRAY_SIZE); };
        frames.push_back(KeptFrame{f.number, f.time, f.elapsed, f.location, f.distance, f.segment,
                                   f.speed, f.returned, f.applied, f.driver, copy(f.panel),
                                   copy(f.previousPanel), copy(f.sound), copy(f.commands),
                                   copy(f.playing), f.requests, f.causesKnown, f.happened});
    }
    std::vector<KeptFrame> frames;
};

/* The route's departure and its first reaction, decided in code as a live
 * driver decides: each input once its time has come, the acknowledgement
 * after its delay whenever the warning starts. */
class LiveDriver : public Driver {
public:
    LiveDriver(const Route &script, const World &world, Controls &controls)
        : script_(script), world_(world), controls_(controls)
    {
    }
    void Act() override
    {
        for (; next_ < script_.actions.size() &&
               world_.Seconds() >= script_.actions[next_].when.value;
             next_++)
            controls_.Apply(script_.actions[next_].action, "driver");
        controls_.ApplyDue();
    }
    void OnFrame(const FrameView &frame) override
    {
        const Reaction &answer = script_.reactions[0];
        if (frame.commands[answer.element.index] == SOUND_LOOP &&
            frame.elapsed / 1000.0 <= answer.until)
            controls_.Later(answer.action, answer.after,
                            "reaction (line " + std::to_string(answer.line) + ")");
    }

private:
    const Route &script_;
    const World &world_;
    Controls &controls_;
    size_t next_ = 0;
};

std::string Lines(const RunResult &run)
{
    std::string all;
    for (const TimelineEntry &e : run.timeline)
        all += FormatTimelineEntry(e) + " @" + std::to_string(e.frame) + "\n";
    for (const Mark &m : run.marks)
        all += "mark " + m.label + " " + std::to_string(m.distance) + " " + std::to_string(m.time) + "\n";
    for (const ExpectResult &r : run.expectations)
        all += std::to_string(r.passed) + " " + r.message + " @" + std::to_string(r.frame) + "\n";
    return all;
}

class Rooms : public HostTest {
protected:
    /* The EMU's example, its first 100 s: departure, an AWS warning
     * answered, one missed at red, the TPWS train stop. */
    Route Emu()
    {
        TrainFolder train = ReadTrainFolder(std::string(EXAMPLES_DIR) + "/emu");
        Route route = LoadRoute(std::string(EXAMPLES_DIR) + "/emu.toml", train.cfgPath, &train.train);
        std::ifstream in(route.cfgPath);
        std::stringstream cfg;
        cfg << in.rdbuf();
        EXPECT_FALSE(cfg.str().empty()) << route.cfgPath << " cannot be read";
        WriteConfig(cfg.str());
        LoadPlugin();
        route.untilTime = 100;
        return route;
    }
};

} // namespace

HOST_TEST_SUITE(Rooms);

TEST_P(Rooms, ARecordingPlayedBackToTheObserversGivesTheRunAgain)
{
    Route route = Emu();
    Recorder recorder;
    RunOptions options;
    options.observers.push_back(&recorder);
    RunResult live = RunRoute(route, *host, options);
    ASSERT_GT(live.timeline.size(), 10u);

    RunResult again;
    again.columns = live.columns;
    RunOptions plain;
    RunObservers observers(route, plain, again);
    for (const KeptFrame &f : recorder.frames)
        for (FrameObserver *o : observers.All())
            o->OnFrame(f.View());
    for (FrameObserver *o : observers.All())
        o->OnEnd();

    EXPECT_EQ(Lines(again), Lines(live));
    ASSERT_EQ(again.frames.size(), live.frames.size());
    for (size_t i = 0; i < live.frames.size(); i++) {
        const TraceFrame &a = again.frames[i], &b = live.frames[i];
        ASSERT_EQ(a.events, b.events) << "frame " << i;
        ASSERT_EQ(a.columns, b.columns) << "frame " << i;
        ASSERT_EQ(a.distance, b.distance) << "frame " << i;
        ASSERT_EQ(a.checked, b.checked) << "frame " << i;
        ASSERT_EQ(a.brakeCause + a.powerCause + a.reverserCause,
                  b.brakeCause + b.powerCause + b.reverserCause)
            << "frame " << i;
    }
}

TEST_P(Rooms, ALiveDriverInTheRoutesWorldRunsAsTheScriptThatDecidesAlike)
{
    Route script = Emu();
    script.actions.resize(2);   /* the start-up test and the departure */
    script.reactions.resize(1); /* the AWS warning answered */
    RunResult scripted = RunRoute(script, *host);
    Unload();
    LoadPlugin();

    Route route = script;
    route.actions.clear();
    route.reactions.clear();
    RunResult live;
    live.columns = TraceColumnsOf(route);
    RunOptions options;
    RunObservers observers(route, options, live);
    Happenings happened;
    HostCalls calls(*host, route, options.causes);
    World world(route, *host, happened);
    Controls controls(route, calls, world, happened);
    LiveDriver driver(script, world, controls);
    RunRooms rooms{world, calls, controls, driver, happened, observers.All()};
    RunLoop(route, rooms);

    /* The horn answered at caution stops without a brake; at red, the
     * train stop brakes. */
    std::string lines = Lines(scripted);
    std::string answered = "reaction (line " + std::to_string(script.reactions[0].line) + "): key";
    EXPECT_NE(lines.find(answered), std::string::npos) << lines;
    EXPECT_NE(lines.find("awswarningsound= stop"), std::string::npos) << lines;
    EXPECT_NE(lines.find("(TPWS train stop)  brake 8 (emergency"), std::string::npos) << lines;
    EXPECT_EQ(Lines(live), lines);
}
