/*
 * Runs small route scenarios, written as TOML, against a simulated plug-in and checks what the
 * runner told the plug-in and what it recorded. ParseRoute turns the text and a configuration into
 * a Route, RunRoute drives it frame by frame through the PluginHost interface, and the RunResult
 * holds the frames, timeline, expectations and marks to compare. FakePlugin answers the calls,
 * logs them with the time and place of the last frame, and lets a test change panel, sounds or
 * handles through its onCall hook during the run. Further tests cover parser messages, the host's
 * sound and handle rules, two plug-ins in step, and streaming in bounded memory. Frames are 20 ms
 * apart unless a route sets frame, and the frame indices in the checks depend on that.
 */
#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <sstream>

#include "output/trace.h"
#include "run/hostside.h"
#include "run/runner.h"
#include "train/trainfile.h"

namespace {

/* A host-side stand-in for the plug-in: its handles are the driver's, and
 * a test may give it behaviour of its own. Every call is recorded. */
class FakePlugin : public PluginHost {
public:
    // Time and location are copied from the last state seen, so a call made before the first
    // Elapse carries zeros. A call between two frames carries the earlier one: an event due at
    // 2500 ms shows 2480 with 20 ms frames.
    struct Call {
        std::string what;
        int32_t arg;
        int32_t time;    /* of the last frame before the call */
        double location; /* likewise */
    };
    std::vector<Call> calls;
    // Runs at the end of a recorded call, after the fake has updated its own fields. What the hook
    // writes to panel, sound or handles therefore overrides what the call itself set.
    std::function<void(FakePlugin &, const Call &)> onCall;
    int32_t panel[ATS_ARRAY_SIZE] = {}, sound[ATS_ARRAY_SIZE] = {};
    HandleCommand handles = {};
    ATS_VEHICLESTATE last = {};

    // Returns copies in call order, so the result stays usable whatever happens to calls
    // afterwards. It is empty when keepCalls is off, because nothing was stored then.
    std::vector<Call> Named(const std::string &what) const
    {
        std::vector<Call> out;
        for (const Call &c : calls)
            if (c.what == what)
                out.push_back(c);
        return out;
    }

    void Load() override { Record("Load", 0); }
    void Dispose() override { Record("Dispose", 0); }
    int32_t GetPluginVersion() override { return ATS_VERSION; }
    ATS_VEHICLESPEC spec = {};
    // The whole structure is kept for tests that compare its fields; the log entry holds the brake
    // notches alone.
    void SetVehicleSpec(const ATS_VEHICLESPEC &s) override
    {
        spec = s;
        Record("SetVehicleSpec", s.brakeNotches);
    }
    void Initialize(int32_t mode) override { Record("Initialize", mode); }
    // The state is stored before recording, so an Elapse entry carries its own frame's time and
    // not the one before. The handles are returned after recording, so a change made in onCall
    // takes effect in this same frame.
    HandleCommand Elapse(const ATS_VEHICLESTATE &state) override
    {
        last = state;
        Record("Elapse", state.time);
        return handles;
    }
    // The handle is set first and recorded second. A hook that answers SetPower can thus replace
    // the driver's notch with one of its own, as the test of handles out of range does with power
    // 9.
    void SetPower(int32_t n) override { handles.power = n; Record("SetPower", n); }
    void SetBrake(int32_t n) override { handles.brake = n; Record("SetBrake", n); }
    void SetReverser(int32_t p) override { handles.reverser = p; Record("SetReverser", p); }
    void KeyDown(int32_t k) override { Record("KeyDown", k); }
    void KeyUp(int32_t k) override { Record("KeyUp", k); }
    void HornBlow(int32_t h) override { Record("HornBlow", h); }
    void DoorOpen() override { Record("DoorOpen", 0); }
    void DoorClose() override { Record("DoorClose", 0); }
    void SetSignal(int32_t a) override { Record("SetSignal", a); }
    void SetBeaconData(const ATS_BEACONDATA &b) override { Record("SetBeaconData", b.type); }
    // Fills both arrays from end to end and bypasses Record, so onCall is not run for it. Values
    // that must hold during a run are therefore best written from the hook at Elapse, after the
    // host has filled the arrays.
    void NewArrays(int32_t p, int32_t s) override
    {
        std::fill(panel, panel + ATS_ARRAY_SIZE, p);
        std::fill(sound, sound + ATS_ARRAY_SIZE, s);
    }
    const int32_t *Panel() const override { return panel; }
    const int32_t *Sound() const override { return sound; }
    // This is the host writing into the plug-in's sound array. Being recorded, the write-backs can
    // be counted and dated apart from the values the hook writes directly.
    void SetSound(int index, int32_t value) override
    {
        sound[index] = value;
        Record("SetSound", value);
    }
    std::string backend = "fake";
    std::string Backend() const override { return backend; }

    /* Refusals a test notes from onCall, told once, as a plug-in that
     * lists them tells them. */
    bool tellsRefusals = false;
    std::vector<AtsRefusal> refused;
    // The list is handed over and emptied in one go, so a refusal is told once even if the host
    // asks again. The return value says whether the plug-in can list refusals at all; out is
    // filled even when it is false, which lets a test check that such a list is disregarded.
    bool Refusals(std::vector<AtsRefusal> &out) override
    {
        out = refused;
        refused.clear();
        return tellsRefusals;
    }

private:
    // The entry is built as a local value and a copy goes into the log, so the reference given to
    // onCall stays valid whatever the hook does to calls. The hook runs with keepCalls off too:
    // that switch stops the storing, not the behaviour.
    void Record(const std::string &what, int32_t arg)
    {
        Call call{what, arg, last.time, last.location};
        if (keepCalls)
            calls.push_back(call);
        if (onCall)
            onCall(*this, call);
    }

public:
    bool keepCalls = true; /* off for long runs that measure memory */
};

// Round figures with no resistance make the runs easy to work out by hand: full power gives 1
// m/s², so 5 s from a stand bring 5 m/s, which is 18 km/h. With 8 brake notches, position 9 is
// emergency. The text ends in a newline so that further fields or tables can follow directly.
const char TRAIN[] = "[train]\nbrake_notches = 8\npower_notches = 5\nacceleration = 1.0\n"
                     "service_deceleration = 1.0\nemergency_deceleration = 1.5\n"
                     "resistance = 0.0\nresistance_top = 0.0\ntop_speed = 100\n";

} // namespace

TEST(Runner, BeaconIsPassedOncePerCrossingInEitherDirection)
{
    // The train starts at 0, runs past 50 m, brakes and then drives back. Fifteen seconds at no
    // more than 1 m/s² take it back at most 112.5 m, and stopping from 15 m/s at 1.5 m/s² at most
    // 75 m more. From beyond 50 m it therefore ends above -137.5 m, and the beacon at -200 m stays
    // out of reach.
    Route route = ParseRoute(std::string(TRAIN) +
                                 "[run]\nuntil_time = 80\n"
                                 "[[beacon]]\nat = 50\ntype = 44000\n"
                                 "[[beacon]]\nat = -200\ntype = 44001\n"
                                 "[[action]]\ntime = 0\nreverser = 1\npower = 5\n"
                                 "[[action]]\ntime = 12\npower = 0\nbrake = 8\n"
                                 "[[action]]\ntime = 30\nreverser = -1\nbrake = 0\npower = 5\n"
                                 "[[action]]\ntime = 45\npower = 0\nbrake = 9\n",
                             "");
    FakePlugin fake;
    double before = 0;
    std::vector<double> moving;
    // The direction cannot be read from the beacon call itself. The hook notes 1e9 as a mark for
    // "not known yet", and the next Elapse replaces it with the distance moved since the frame
    // before: positive when running forwards, negative when running back.
    fake.onCall = [&](FakePlugin &f, const FakePlugin::Call &c) {
        if (c.what == "Elapse") {
            if (!moving.empty() && moving.back() == 1e9)
                moving.back() = f.last.location - before;
            before = f.last.location;
        } else if (c.what == "SetBeaconData") {
            moving.push_back(1e9);
        }
    };
    RunResult run = RunRoute(route, fake);
    std::vector<FakePlugin::Call> beacons = fake.Named("SetBeaconData");
    ASSERT_EQ(beacons.size(), 2u) << "forwards past 50 m, back past it; never to -200 m";
    // The logged location is that of the last frame before the call. It still lies short of 50 m
    // on the way out and still beyond 50 m on the way back, which shows that the beacon comes
    // before the frame that has crossed it.
    EXPECT_LT(beacons[0].location, 50);
    EXPECT_GT(beacons[1].location, 50);
    ASSERT_EQ(moving.size(), 2u);
    EXPECT_GT(moving[0], 0) << "passed running forwards";
    EXPECT_LT(moving[1], 0) << "passed running backwards";
    EXPECT_EQ(run.Failed(), 0);
}

TEST(Runner, ReactionActsAfterItsDelayAndOnlyAsOftenAsAllowed)
{
    Route route = ParseRoute(std::string(TRAIN) +
                                 "[run]\nuntil_time = 20\n"
                                 "[[action]]\ntime = 1\nhorn = 0\n"
                                 "[[action]]\ntime = 5\nhorn = 0\n"
                                 "[[action]]\ntime = 9\nhorn = 0\n"
                                 "[[reaction]]\nsound = 1\nbecomes = \"loop\"\nafter = 1.5\n"
                                 "key = \"A1\"\ntimes = 2\nhold = 0.1\n",
                             "");
    FakePlugin fake;
    /* The horn starts sound 1; key A1 stops it. */
    fake.onCall = [](FakePlugin &f, const FakePlugin::Call &c) {
        if (c.what == "HornBlow")
            f.sound[1] = SoundPlayLooping;
        if (c.what == "KeyDown" && c.arg == 1)
            f.sound[1] = SoundStop;
    };
    RunRoute(route, fake);
    std::vector<FakePlugin::Call> down = fake.Named("KeyDown"), up = fake.Named("KeyUp");
    // Horns sound at 1, 5 and 9 s, but times = 2 allows two answers. The second key follows the
    // same sum as the first: 5000 + 1500 = 6500 ms, so the last frame before it is the one at
    // 6480.
    ASSERT_EQ(down.size(), 2u) << "the third horn finds the reaction used up";
    /* The horn at 1000 ms shows in the frame at 1000; the key follows 1500 ms
     * later, before the frame at 2500, and is released 100 ms after. */
    EXPECT_EQ(down[0].time, 2480);
    EXPECT_EQ(down[1].time, 6480);
    ASSERT_EQ(up.size(), 2u);
    EXPECT_EQ(up[0].time, 2580);
}

TEST(Runner, ExpectationsPassFailAndMayNeverBeReached)
{
    // Of the four expectations, two fail in different ways. The emergency brake is asked for while
    // the brake stands at 0, and the message gives both numbers, emergency being 9 with 8 notches.
    // The place at 5000 m cannot be reached within 10 s, and an expectation never reached counts
    // in Failed() as well, which makes 2.
    Route route = ParseRoute(std::string(TRAIN) +
                                 "[run]\nuntil_time = 10\n"
                                 "[[action]]\ntime = 1\nreverser = \"forward\"\npower = 5\n"
                                 "[[expect]]\ntime = 2\npower = 5\nreverser = 1\n"
                                 "[[expect]]\ntime = 2\nbrake = \"emergency\"\n"
                                 "[[expect]]\ntime = 6\nspeed_min = 17\nspeed_max = 19\n"
                                 "[[expect]]\nat = 5000\nstopped = true\n",
                             "");
    FakePlugin fake;
    RunResult run = RunRoute(route, fake);
    ASSERT_EQ(run.expectations.size(), 4u);
    EXPECT_TRUE(run.expectations[0].passed) << run.expectations[0].message;
    EXPECT_FALSE(run.expectations[1].passed);
    EXPECT_NE(run.expectations[1].message.find("brake 0 (expected 9)"), std::string::npos)
        << run.expectations[1].message;
    EXPECT_TRUE(run.expectations[2].passed) << "5 s at 1 m/s²: 18 km/h; " << run.expectations[2].message;
    EXPECT_FALSE(run.expectations[3].reached);
    EXPECT_EQ(run.Failed(), 2);
}

TEST(Runner, GaugeExpectationsTakeARange)
{
    // The bounds are inclusive: 350 passes between 350 and 350, while 351 as the least or 349 as
    // the most fails. A failing message names the bounds that were given, one or both. The text
    // "panel 7 tachometer=" also shows that the name was resolved through the configuration.
    const struct { const char *bounds; bool passed; const char *says; } cases[] = {
        {"value_min = 300\nvalue_max = 400\n", true, "panel 7 tachometer= 350"},
        {"value_min = 350\nvalue_max = 350\n", true, "panel 7 tachometer= 350"},
        {"value_min = 351\n", false, "tachometer= 350 (expected at least 351)"},
        {"value_max = 349\n", false, "tachometer= 350 (expected at most 349)"},
        {"value_min = 100\nvalue_max = 200\n", false, "(expected at least 100 and at most 200)"},
    };
    for (const auto &c : cases) {
        Route route = ParseRoute(std::string(TRAIN) + "[run]\nuntil_time = 3\n"
                                     "[[expect]]\ntime = 2\npanel = \"tachometer\"\n" + c.bounds,
                                 "tachometer=7\n");
        FakePlugin fake;
        fake.panel[7] = 350;
        // The value is written at each frame as well as before the run, so the gauge reads 350 at
        // 2 s whatever NewArrays has put into the array in between.
        fake.onCall = [](FakePlugin &f, const FakePlugin::Call &call) {
            if (call.what == "Elapse")
                f.panel[7] = 350;
        };
        RunResult run = RunRoute(route, fake);
        ASSERT_EQ(run.expectations.size(), 1u);
        EXPECT_EQ(run.expectations[0].passed, c.passed) << c.bounds << run.expectations[0].message;
        EXPECT_NE(run.expectations[0].message.find(c.says), std::string::npos)
            << run.expectations[0].message;
    }
}

TEST(Runner, BrakesStopTheTrainAndGradientsPullIt)
{
    // From 100 km/h, 27.78 m/s, emergency needs 27.78² / (2 × 1.5) = 257.2 m; the range leaves
    // room for steps of 20 ms. A rise of 20 per mille pulls back with about 0.2 m/s². The gradient
    // begins at -1000 m, so the train stands on it at 0 and stays on it while rolling back. In the
    // held case both limits are 0: not the slightest creep is allowed.
    const struct { const char *setup; double minLocation, maxLocation; bool stopped; } cases[] = {
        /* 100 km/h, emergency 1.5 m/s²: stops in 257 m. */
        {"[start]\nspeed = 100\nreverser = 1\nbrake = 9\n", 256, 258.5, true},
        /* Released on a 20 per mille rise: rolls back. */
        {"[start]\nbrake = 0\n[[gradient]]\nat = -1000\npermille = 20\n", -1e9, -1, false},
        /* The same held by the brake. */
        {"[start]\nbrake = 2\n[[gradient]]\nat = -1000\npermille = 20\n", 0, 0, true},
    };
    for (const auto &c : cases) {
        Route route = ParseRoute(std::string(TRAIN) + "[run]\nuntil_time = 30\n" + c.setup, "");
        FakePlugin fake;
        RunResult run = RunRoute(route, fake);
        const TraceFrame &end = run.frames.back();
        EXPECT_GE(end.location, c.minLocation) << c.setup;
        EXPECT_LE(end.location, c.maxLocation) << c.setup;
        // The comparison with zero is exact on purpose: a train that has stopped must have a speed
        // of 0, not a small remainder swinging about it.
        EXPECT_EQ(end.speed == 0.0f, c.stopped) << c.setup << end.speed;
    }
}

TEST(Runner, TimelineNamesElementsAfterTheirKeys)
{
    // The configuration gives awsacknowledgekey two numbers. The first is the key code the action
    // presses, 7, shown as key D; the second is a panel element, 30, shown as "=#2" after its
    // place in the list.
    Route route = ParseRoute(std::string(TRAIN) +
                                 "[run]\nuntil_time = 2\n"
                                 "[[action]]\ntime = 1\nkey = \"awsacknowledgekey\"\n",
                             "awsacknowledgekey=7,30\ntpwswarningsound=12\n");
    FakePlugin fake;
    fake.onCall = [](FakePlugin &f, const FakePlugin::Call &c) {
        if (c.what == "KeyDown" && c.arg == 7) {
            f.panel[30] = 1;
            f.sound[12] = SoundPlayLooping;
        }
    };
    RunResult run = RunRoute(route, fake);
    std::string all;
    for (const TimelineEntry &e : run.timeline)
        all += FormatTimelineEntry(e) + "\n";
    EXPECT_NE(all.find("driver: key D pressed  panel 30 awsacknowledgekey=#2 0→1  sound 12 "
                       "tpwswarningsound= loop"),
              std::string::npos)
        << all;
    EXPECT_NE(all.find("    1.00 s"), std::string::npos) << all;
    // elementNames is keyed by a pair: false with an index means a panel element, true a sound.
    // The name goes in brackets behind the configuration key, so the first run's text changes at
    // those places.
    RunOptions named;
    named.elementNames[{false, 30}] = "PilotLamp aws_button.bmp";
    named.elementNames[{true, 12}] = "ats\\tpws.wav";
    // A second plug-in object with the same hook starts from cleared arrays and an empty log, so
    // nothing the first run left behind can affect the lines compared.
    FakePlugin again;
    again.onCall = fake.onCall;
    all.clear();
    for (const TimelineEntry &e : RunRoute(route, again, named).timeline)
        all += FormatTimelineEntry(e) + "\n";
    EXPECT_NE(all.find("panel 30 awsacknowledgekey=#2 (PilotLamp aws_button.bmp) 0→1  sound 12 "
                       "tpwswarningsound= (ats\\tpws.wav) loop"),
              std::string::npos)
        << all;
}

TEST(RouteFile, ErrorsNameTheirLine)
{
    // With no file name passed, messages start with "route.toml". Many of these texts have no
    // [train] table, which may be a mistake of its own, so each case looks for its own message
    // somewhere in what() and does not compare the whole. Ranges are tried one step outside: with
    // 8 brake notches 9 is still emergency and 10 is refused. A panel name absent from the
    // configuration has index -1 and is refused as outside the array.
    const struct { const char *toml; const char *cfg; const char *says; } cases[] = {
        {"[train]\nbrake_notchs = 8\n", "", "route.toml:2: unknown field 'brake_notchs'"},
        {"[[action]]\npower = 1\n", "", "route.toml:1: give either 'time' (s) or 'at' (m)"},
        {"[[action]]\ntime = 1\nkey = \"X9\"\n", "", "neither a host key"},
        {"[[expect]]\ntime = 1\npanel = \"awsindicator\"\nvalue = 1\n", "",
         "panel element -1 awsindicator= is outside"},
        {"[[expect]]\ntime = 1\npanel = \"awswarningsound\"\nvalue = 1\n", "awswarningsound=3\n",
         "is no panel index"},
        {"[[beacon]]\nat = 1\ntype = 44000\nsignal = \"S9\"\n", "", "which no [[signal]] defines"},
        {"[run]\nframe = 0\n", "", "'frame' must be at least 1 ms"},
        {"[[expect]]\ntime = 1\npanel = 7\nvalue = 1\nvalue_max = 2\n", "",
         "give either 'value' or 'value_min' and 'value_max'"},
        {"[[expect]]\ntime = 1\nvalue_min = 2\n", "", "needs the 'panel' or 'sound' element"},
        {"title = 3\n", "", "'title' must be text"},
        {"[train\n", "", "route.toml:1:"},
        {"[train]\nbrake_notches = 8\npower_notchs = 5\n", "",
         "unknown field 'power_notchs' (did you mean 'power_notches'?)"},
        {"[[expect]]\ntime = 1\nspeed_mn = 3\n", "", "(did you mean 'speed_min'?)"},
        {"[run]\nuntil_time = 600\n", "", "no [train]: give at least 'brake_notches'"},
        {"[train]\ntop_speed = 90\n", "", "route.toml:1: 'brake_notches' is missing"},
        {"[train]\nbrake_notches = 8\npower_notches = 5\n[[action]]\ntime = 1\nbrake = 10\n", "",
         "route.toml:6: 'brake' = 10 is outside 0 ... 9"},
        {"[train]\nbrake_notches = 8\npower_notches = 5\n[[action]]\ntime = 1\npower = 6\n", "",
         "route.toml:6: 'power' = 6 is outside 0 ... 5"},
        {"[train]\nbrake_notches = 8\npower_notches = 5\n[start]\npower = -1\n", "",
         "'power' = -1 is outside 0 ... 5"},
        {"[[action]]\ntime = 1\nreverser = 2\n", "", "'reverser' = 2 is outside -1 ... 1"},
        {"[[action]]\ntime = 1\nkey = 99\n", "", "route.toml:3: 'key code' = 99 is outside 0 ... 38"},
        {"[[action]]\ntime = 1\nkey = \"77\"\n", "", "route.toml:3: key code 77 is outside 0 ... 38"},
        {"[[action]]\ntime = 1\nkey = \"awsacknowledgekey\"\n", "awsacknowledgekey=-1\n",
         "awsacknowledgekey= is -1 in the configuration: no key the host can press"},
        {"[[action]]\ntime = 1\nhorn = 3\n", "", "'horn' = 3 is outside 0 ... 2"},
        {"[[action]]\ntime = 1\nhorn = \"tertiary\"\n", "", "'horn' is \"primary\""},
        {"[[expect]]\ntime = 1\nnote = \"nothing\"\n", "", "route.toml:1: this expectation checks nothing"},
        {"[run]\nuntil_time = 1e12\n", "", "route.toml:2: 'until_time' must be above 0 and at most 86400 s"},
        {"[run]\nuntil_time = -5\n", "", "'until_time' must be above 0"},
        {"[run]\nseed = 5000000000\n", "", "'seed' = 5000000000 is outside"},
        {"[run]\nseed = 1.5\n", "", "'seed' must be a whole number"},
        {"[[signal]]\nname = \"S1\"\n[[signal]]\nname = \"S1\"\n", "",
         "route.toml:3: a second signal named 'S1'"},
        {"[[action]]\ntime = 1\njump = \"Nowhere\"\n", "", "which no [[station]] defines"},
        {"[[station]]\nname = \"A\"\nat = 1\n", "", "'time' is missing"},
        {"[[action]]\ntime = 1\nrestart = false\n", "", "'restart' can only be true"},
        {"[host]\nprofile = \"bve5\"\n", "", "route.toml:2: 'profile' is \"bve4\" or \"openbve\""},
    };
    for (const auto &c : cases) {
        try {
            ParseRoute(c.toml, c.cfg);
            // ADD_FAILURE notes that a text was wrongly accepted and lets the loop go on, so one
            // run shows the results of the remaining cases too.
            ADD_FAILURE() << "accepted: " << c.toml;
        } catch (const RouteError &e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
}

TEST(RouteFile, NamesResolveThroughTheConfiguration)
{
    // Keys may be given by configuration name, by host key name or by number, mixed in one list:
    // tpwsresetkey gives 11, B2 gives 4, and 9 stays 9. Without 'item' the first number of a
    // configuration entry is used, so dropsound=40,3 means sound 40; item = 2 picks the second,
    // panel 20, and adds "#2" to the label.
    Route route = ParseRoute(std::string(TRAIN) +
                             "[[action]]\ntime = 1\nkey = [\"tpwsresetkey\", \"B2\", 9]\n"
                             "[[expect]]\ntime = 1\nsound = \"dropsound\"\nvalue = \"once\"\n"
                             "[[expect]]\ntime = 1\npanel = \"doorindicator\"\nitem = 2\nvalue = 0\n"
                             "[[filling]]\nfrom = 100\nto = 150\n",
                             "tpwsresetkey=11\ndropsound=40,3\ndoorindicator=19,20\n");
    EXPECT_EQ(route.actions[0].action.keyPresses, (std::vector<int32_t>{11, 4, 9}));
    EXPECT_EQ(route.expectations[0].element->index, 40);
    EXPECT_EQ(route.expectations[0].value, SoundPlayOnce);
    EXPECT_EQ(route.expectations[1].element->index, 20);
    EXPECT_EQ(route.expectations[1].element->label, "panel 20 doorindicator=#2");
    // One [[filling]] becomes two beacons, one at each end. They differ in their optional value, 1
    // on entering and 0 on leaving.
    ASSERT_EQ(route.beacons.size(), 2u);
    EXPECT_EQ(route.beacons[0].optional, 1) << "entering the filling area";
    EXPECT_EQ(route.beacons[1].optional, 0);
}

/* With a train folder's train.dat, the plug-in is told the vehicle data a
 * simulator would send, and the train accelerates by the curve of the
 * notch in force: the example EMU's P2 and the air-braked 1.22 fixture's
 * P3 (its exponent converted and capped at 4), worked out by hand. */
TEST(Runner, TrainDatGivesVehicleDataAndDynamics)
{
    // The specification lists brake notches, power notches, ATS notch, B67 notch and cars, in that
    // order. The curve values are accelerations in km/h per second at the five speeds listed
    // below, for the notch given beside them.
    const struct { std::string file; ATS_VEHICLESPEC spec; int notch; double curve[5]; } samples[] = {
        {std::string(EXAMPLES_DIR) + "/emu/train.dat", {7, 4, 1, 5, 4}, 2,
         {2.0000, 2.0000, 2.0000, 0.6147, 0.1998}},
        {std::string(TEST_TRAINFOLDERS_DIR) + "/airbrake/train.dat", {2, 3, 1, 1, 4}, 3,
         {1.2000, 1.1667, 1.1000, 0.5500, 0.0713}},
    };
    const double speeds[] = {0, 10, 30, 60, 100};
    for (const auto &c : samples) {
        const char *sample = c.file.c_str();
        std::string bytes;
        ASSERT_TRUE(TrainReadFile(c.file, bytes)) << c.file << " cannot be read";
        // TRAIN declares 8 brake and 5 power notches, while the two files have 7 and 4, and 2 and
        // 3. Since UseTrainDat is applied after parsing, finding the files' numbers in fake.spec
        // shows that they replaced those of the route.
        Route route = ParseRoute(std::string(TRAIN) + "[run]\nuntil_time = 1\n"
                                 "[start]\nreverser = 1\nbrake = 0\npower = " + std::to_string(c.notch) + "\n", "");
        UseTrainDat(route.train, ParseTrainDat(bytes));
        // TractionOf works in m/s and m/s², the tables in km/h: the speed is divided by 3.6 on the
        // way in and the acceleration multiplied by 3.6 on the way out. The tolerance of 0.0005
        // matches four decimals.
        for (int v = 0; v < 5; v++)
            EXPECT_NEAR(TractionOf(route.train, c.notch, speeds[v] / 3.6) * 3.6, c.curve[v], 0.0005)
                << sample << " at " << speeds[v] << " km/h";
        FakePlugin fake;
        RunResult run = RunRoute(route, fake);
        EXPECT_EQ(fake.spec.brakeNotches, c.spec.brakeNotches) << sample;
        EXPECT_EQ(fake.spec.powerNotches, c.spec.powerNotches) << sample;
        EXPECT_EQ(fake.spec.atsNotch, c.spec.atsNotch) << sample;
        EXPECT_EQ(fake.spec.b67Notch, c.spec.b67Notch) << sample;
        EXPECT_EQ(fake.spec.cars, c.spec.cars) << sample;
        /* One second from a stand: the curve at the start, less rolling
         * resistance (the air's is negligible so slowly). */
        double gained = run.frames.back().speed;
        // Over one second the acceleration in km/h per second equals the speed gained in km/h, so
        // no further factor for time is needed. The resistance is held in m/s² and has to be
        // converted.
        double expected = c.curve[0] - route.train.resistance * 3.6;
        EXPECT_NEAR(gained, expected, 0.02 * expected) << sample;
    }
}

TEST(Runner, InStepRunStopsAtTheFirstFrameWhoseArraysDiffer)
{
    Route route = ParseRoute(std::string(TRAIN) + "[run]\nuntil_time = 10\nframe = 100\n", "");
    /* The companion as each platform has it: the native library beside
     * the DLL under Wine, the code linked into atshost.exe on Windows. */
    const struct { const char *backend, *named; } companions[] = {
        {"native", "1 from the native library"},
        {"linked", "1 from the plug-in's code in atshost.exe"},
    };
    for (const auto &c : companions) {
        SCOPED_TRACE(c.backend);
        // InStep takes ownership of both plug-ins, so new ones are made for each companion. The
        // first argument is the truth, the second the companion measured against it. Nothing reads
        // either object after the move.
        auto truth = std::make_unique<FakePlugin>();
        auto companion = std::make_unique<FakePlugin>();
        companion->backend = c.backend;
        // The companion alone sets panel 17, from 4 s on; the truth leaves it at 0. Frames come
        // every 100 ms beginning at 0, and the message counts from 1, so the frame at 4000 ms is
        // number 4000 / 100 + 1 = 41.
        companion->onCall = [](FakePlugin &f, const FakePlugin::Call &call) {
            if (call.what == "Elapse" && call.arg >= 4000)
                f.panel[17] = 1;
        };
        std::unique_ptr<PluginHost> both = InStep(std::move(truth), std::move(companion));
        try {
            RunRoute(route, *both);
            ADD_FAILURE() << "the run went on past the difference";
        } catch (const StepMismatch &e) {
            std::string message = e.what();
            EXPECT_NE(message.find("frame 41 at 4.000 s"), std::string::npos) << message;
            EXPECT_NE(message.find("panel 17 is 0"), std::string::npos) << message;
            EXPECT_NE(message.find(c.named), std::string::npos) << message;
        }
    }
}

TEST(Runner, InStepRunPassesEveryCallToBothAndTheTruthsHandlesOn)
{
    Route route = ParseRoute(std::string(TRAIN) + "[run]\nuntil_time = 3\n"
                                                  "[[action]]\ntime = 1\nbrake = 4\nkey = \"S\"\n",
                             "");
    auto truth = std::make_unique<FakePlugin>();
    auto companion = std::make_unique<FakePlugin>();
    // The plain pointers are taken before the moves, as the unique pointers are empty afterwards.
    // They stay valid as long as both lives, because it owns the two objects.
    FakePlugin *t = truth.get(), *c = companion.get();
    std::unique_ptr<PluginHost> both = InStep(std::move(truth), std::move(companion));
    RunResult run = RunRoute(route, *both);
    // The brake is reported twice, once at the start of the run and once by the action at 1 s.
    // Equal counts on both sides, for the frames too, show that neither plug-in misses a call the
    // other gets.
    EXPECT_EQ(t->Named("SetBrake").size(), 2u);
    EXPECT_EQ(c->Named("SetBrake").size(), 2u);
    EXPECT_EQ(c->Named("KeyDown").size(), 1u);
    EXPECT_EQ(c->Named("Elapse").size(), t->Named("Elapse").size());
    EXPECT_EQ(run.frames.back().handles.brake, 4);
}

TEST(Runner, ACauseCannotPassWithoutAPlugInThatListsItsRequests)
{
    // The brake really does stand at 0 at 1 s, so the expectation would pass without its cause. It
    // has to fail because this plug-in gives no list of its requests: a cause that cannot be known
    // must not count as met.
    Route route = ParseRoute(std::string(TRAIN) + "[run]\nuntil_time = 2\n"
                                                  "[[expect]]\ntime = 1\nbrake = 0\ncause = \"driver\"\n",
                             "");
    FakePlugin fake;
    RunResult run = RunRoute(route, fake);
    ASSERT_EQ(run.expectations.size(), 1u);
    EXPECT_FALSE(run.expectations[0].passed);
    EXPECT_NE(run.expectations[0].message.find("causes unknown"), std::string::npos);
}

/* A plug-in that refuses a power notch with the doors open and the reset
 * key A1 before its stop delay, as the devices note them. */
static void RefuseLikeThePlugIn(FakePlugin &f, const FakePlugin::Call &c)
{
    // Recording stores a call before the hook runs, so the size of the log is the number of the
    // current call, counted from 1. The refusal carries it so that it can be matched to the call
    // refused. This needs keepCalls to be on. The 1100 is in milliseconds and reappears in the
    // timeline as "1.1 s left".
    int32_t serial = static_cast<int32_t>(f.calls.size());
    if (c.what == "SetPower" && c.arg == 3)
        f.refused.push_back({serial, ATS_REFUSED_POWER_DOORS_OPEN, 3, 0});
    if (c.what == "KeyDown" && c.arg == 1)
        f.refused.push_back({serial, ATS_REFUSED_TPWS_RESET_EARLY, 1100, 0});
}

TEST(Runner, RefusalsFollowTheActionRefusedAndOnlyWhereCausesAreTold)
{
    Route route = ParseRoute(std::string(TRAIN) + "[run]\nuntil_time = 2\n"
                                                  "[[action]]\ntime = 1\npower = 3\n"
                                                  "key = [\"A1\", \"S\"]\n",
                             "");
    // One action makes three calls, and two of them are refused. Each reason must stand in
    // brackets behind its own item: power 3 and key A1 have one, key S has none.
    const std::string told = "driver: power 3 (power refused: doors open, the power lock holds 0), "
                             "key A1 pressed (TPWS reset refused: stop delay 1.1 s left), "
                             "key S pressed";
    // Returns the first item of the line at a given time, which is where the driver's action
    // stands. "no line" keeps a missing line apart from a line without items, so a failed
    // comparison shows which it was.
    auto lineAt = [](const RunResult &run, int32_t time) {
        for (const TimelineEntry &e : run.timeline)
            if (e.time == time)
                return e.items.empty() ? std::string() : e.items[0];
        return std::string("no line");
    };
    // The plug-in lists refusals in both rounds; only the option differs. With causes off, the
    // line must read as if nothing had been refused. Frame 50 is the one at 1000 ms, 50 × 20.
    for (bool causes : {true, false}) {
        SCOPED_TRACE(causes ? "with causes" : "--no-causes");
        FakePlugin fake;
        fake.tellsRefusals = true;
        fake.onCall = RefuseLikeThePlugIn;
        RunOptions options;
        options.causes = causes;
        RunResult run = RunRoute(route, fake, options);
        EXPECT_EQ(lineAt(run, 1000),
                  causes ? told : "driver: power 3, key A1 pressed, key S pressed");
        EXPECT_NE(run.frames.at(50).events.find(causes ? "stop delay 1.1 s left" : "key A1 pressed"),
                  std::string::npos)
            << "the trace's events carry them too: " << run.frames.at(50).events;
    }

    /* In step the companion tells them; the truth (a DLL) cannot. */
    auto truth = std::make_unique<FakePlugin>();
    auto companion = std::make_unique<FakePlugin>();
    // The truth notes an empty refusal at each call but answers false when asked for its list.
    // Were that list used all the same, the line would differ from told.
    truth->onCall = [](FakePlugin &f, const FakePlugin::Call &) { f.refused.push_back({}); };
    companion->tellsRefusals = true;
    companion->onCall = RefuseLikeThePlugIn;
    std::unique_ptr<PluginHost> both = InStep(std::move(truth), std::move(companion));
    EXPECT_EQ(lineAt(RunRoute(route, *both), 1000), told);
}

TEST(Runner, AnUnknownCauseIsARouteError)
{
    EXPECT_THROW(ParseRoute(std::string(TRAIN) + "[[expect]]\ntime = 1\ncause = \"gremlins\"\n", ""),
                 RouteError);
}

namespace {

/* The timeline's lines that mention text, as "time: item". */
std::vector<std::string> LinesWith(const RunResult &run, const std::string &text)
{
    std::vector<std::string> out;
    for (const TimelineEntry &e : run.timeline)
        for (const std::string &item : e.items)
            if (item.find(text) != std::string::npos)
                out.push_back(std::to_string(e.time) + ": " + item);
    return out;
}

/* A plug-in that writes panel element index from a function of the time. */
void DrivePanel(FakePlugin &fake, int index, std::function<int32_t(int32_t)> value)
{
    fake.onCall = [index, value](FakePlugin &f, const FakePlugin::Call &c) {
        if (c.what == "Elapse")
            f.panel[index] = value(f.last.time);
    };
}

std::string Timeline(const RunResult &run)
{
    std::string all;
    for (const TimelineEntry &e : run.timeline)
        all += FormatTimelineEntry(e) + "\n";
    return all;
}

// The search goes on one character after each match, so overlapping matches would be counted as
// well.
size_t Count(const std::string &text, const std::string &part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        n++;
    return n;
}

} // namespace

TEST(Runner, GaugeLinesShowTheFrameWhereTheValueChangedAndFollowEachOther)
{
    /* The ammeter changes at 1 s, 2 s, 14.14 s and then stays. */
    Route route = ParseRoute(std::string(TRAIN) + "[run]\nuntil_time = 60\nframe = 20\n",
                             "ammeter=31\n");
    FakePlugin fake;
    DrivePanel(fake, 31, [](int32_t t) {
        return t >= 14140 ? 0 : t >= 2000 ? 150 : t >= 1000 ? 100 : 0;
    });
    RunResult run = RunRoute(route, fake);
    std::vector<std::string> lines = LinesWith(run, "ammeter");
    // The line at 1 s starts an interval during which further changes are held back. The 150 shown
    // by the gauge from 2 s is gone before the interval is over and gets no line. The old value in
    // the second line is thus 100, the last one shown, and not 150, the last one reached.
    std::vector<std::string> expected = {"1000: panel 31 ammeter= 0→100",
                                         "14140: panel 31 ammeter= 100→0"};
    EXPECT_EQ(lines, expected) << "2 s is within the interval of 1 s and overtaken at 14.14 s";

    /* A change held back by the interval and never overtaken is shown at
     * its own frame, not when the interval ends. */
    DrivePanel(fake, 31, [](int32_t t) { return t >= 2000 ? 150 : t >= 1000 ? 100 : 0; });
    run = RunRoute(route, fake);
    expected = {"1000: panel 31 ammeter= 0→100", "2000: panel 31 ammeter= 100→150"};
    EXPECT_EQ(LinesWith(run, "ammeter"), expected);
    // Frame 100 is the one at 2000 ms with 20 ms frames. The held-back line is written into that
    // frame's events too, so timeline and trace agree on where the change belongs.
    const TraceFrame &at2 = run.frames[100];
    ASSERT_EQ(at2.time, 2000);
    EXPECT_NE(at2.events.find("ammeter= 100→150"), std::string::npos) << "the CSV's frame too";
}

TEST(Runner, OnlyLampsWithABlinkPeriodFoldAsBlinking)
{
    const char *toggle = "[run]\nuntil_time = 10\nframe = 100\n";
    // The value flips every 200 ms up to 4 s and then stays at 1. In tpwsindicator=3,400 the
    // second number is the blink period of 400 ms, one full cycle of this flicker. The four lines
    // are two plain changes, the blinking and the steady end.
    auto flicker = [](int32_t t) { return t < 4000 ? (t / 200) % 2 : 1; };
    Route lamp = ParseRoute(std::string(TRAIN) + toggle, "tpwsindicator=3,400\n");
    FakePlugin fake;
    DrivePanel(fake, 3, flicker);
    std::vector<std::string> lines = LinesWith(RunRoute(lamp, fake), "panel 3");
    ASSERT_EQ(lines.size(), 4u) << ::testing::PrintToString(lines);
    EXPECT_NE(lines[2].find("blinking"), std::string::npos);
    EXPECT_NE(lines[3].find("steady at 1"), std::string::npos);

    /* The same flicker on a lamp without a blink period is every change. */
    Route plain = ParseRoute(std::string(TRAIN) + toggle, "tpwsindicator3=3\n");
    // Changes fall at 200, 400 and so on to 3800 ms: 3800 / 200 = 19 lines. At 4 s the value is 1
    // already, so the end of the flicker adds none.
    lines = LinesWith(RunRoute(plain, fake), "panel 3");
    EXPECT_EQ(lines.size(), 19u) << "a change every 200 ms to 3.8 s; " << ::testing::PrintToString(lines);
    for (const std::string &l : lines)
        EXPECT_EQ(l.find("blinking"), std::string::npos) << l;
    for (const std::string &l : lines)
        EXPECT_EQ(l.find("steady"), std::string::npos) << l;
}

TEST(Runner, ChatteringHandleIsOneLineWithItsCount)
{
    Route route = ParseRoute(std::string(TRAIN) + "[run]\nuntil_time = 20\nframe = 100\n"
                                                  "[[action]]\ntime = 12\npower = 3\n",
                             "");
    FakePlugin fake;
    /* Power flips 0/1 every 100 ms from 2 s to 8 s, then stays at 1. */
    fake.onCall = [](FakePlugin &f, const FakePlugin::Call &c) {
        if (c.what == "Elapse" && c.arg >= 2000 && c.arg <= 8000)
            f.handles.power = (c.arg / 100) % 2 ? 0 : 1;
        else if (c.what == "Elapse" && c.arg > 8000 && c.arg < 12000)
            f.handles.power = 1;
    };
    RunResult run = RunRoute(route, fake);
    /* Two changes before it is known to chatter; nothing more until the
     * driver moves the handle. */
    std::vector<std::string> expected = {
        "0: start: reverser neutral, brake 0, power 0",
        "0: power 0",
        "2000: power 1",
        "2100: power 0",
        "2200: power chattered between 0 and 1: 59 changes in 5.8 s, then power 1",
        "12000: driver: power 3",
        "12000: power 3",
    };
    // The fold begins with the third change, at 2200 ms, and takes in those up to 8000: 5800 / 100
    // + 1 = 59 changes in 5.8 s. The single line stands at the frame where the fold began, not
    // where the chatter ended.
    EXPECT_EQ(LinesWith(run, "power"), expected);
    EXPECT_EQ(run.frames[21].handles.power, 0) << "the trace keeps every frame";
    EXPECT_EQ(run.frames[22].handles.power, 1);
}

TEST(Runner, TraceNamesSoundValues)
{
    Route route = ParseRoute(std::string(TRAIN) + "[run]\nuntil_time = 1\nframe = 500\n",
                             "awswarningsound=4\nawsclearsound=5\n");
    FakePlugin fake;
    fake.onCall = [](FakePlugin &f, const FakePlugin::Call &c) {
        if (c.what == "Elapse") {
            f.sound[4] = c.arg == 0 ? SoundStop : SoundPlayLooping;
            f.sound[5] = SoundPlayOnce;
        }
    };
    RunResult run = RunRoute(route, fake);
    std::stringstream in;
    // Header and rows must be written with the same run.columns, or values would land under the
    // wrong names. The sound columns follow in order of their number, ahead of the causes.
    WriteTraceCsvHeader(run.columns, in);
    for (const TraceFrame &f : run.frames)
        WriteTraceCsvFrame(run.columns, f, in);
    std::string header, first, second;
    std::getline(in, header);
    std::getline(in, first);
    std::getline(in, second);
    EXPECT_NE(header.find("sound 4 awswarningsound=,sound 5 awsclearsound=,brake_cause"),
              std::string::npos)
        << header;
    // With frames of 500 ms the first row is time 0, where sound 4 is stopped, and the second is
    // 500 ms, where it loops. The commas in the searched text make sure that whole cells are
    // matched, one beside the other.
    EXPECT_NE(first.find(",stop,once,"), std::string::npos) << first;
    EXPECT_NE(second.find(",loop,once,"), std::string::npos) << second;
    EXPECT_EQ(second.find("-10000"), std::string::npos) << second;
}

TEST(HostSide, PlayOnceBecomesContinueAndEveryStartIsAnEvent)
{
    // Bells ring at 1 s and 3 s. The three expectations ask at 2, 2.5 and 4 s: the first uses up
    // the bell of 1 s, so the second finds no new one and fails, and the third is met by the bell
    // of 3 s.
    Route route = ParseRoute(std::string(TRAIN) +
                                 "[run]\nuntil_time = 5\n"
                                 "[[action]]\ntime = 1\nhorn = 0\n"
                                 "[[action]]\ntime = 3\nhorn = 0\n"
                                 "[[reaction]]\nsound = \"awsclearsound\"\nbecomes = \"once\"\n"
                                 "after = 0.2\nkey = \"A1\"\n"
                                 "[[expect]]\ntime = 2\nsound = 5\nvalue = \"once\"\n"
                                 "[[expect]]\ntime = 2.5\nsound = 5\nvalue = \"once\"\n"
                                 "[[expect]]\ntime = 4\nsound = 5\nvalue = \"once\"\n",
                             "awsclearsound=5\n");
    FakePlugin fake;
    std::vector<int32_t> seenAtElapse;
    fake.onCall = [&](FakePlugin &f, const FakePlugin::Call &c) {
        if (c.what == "Elapse")
            seenAtElapse.push_back(f.sound[5]);
        if (c.what == "HornBlow")
            f.sound[5] = SoundPlayOnce;
    };
    RunResult run = RunRoute(route, fake);
    // After a frame in which the plug-in asks for "play once", the host overwrites the element
    // with 2, continue. Without that, the second bell would write 1 over 1 and could not be told
    // from the first. The write is dated 1000 ms because it follows that frame's Elapse and comes
    // before the next one.
    std::vector<FakePlugin::Call> writes = fake.Named("SetSound");
    ASSERT_EQ(writes.size(), 2u) << "one write-back per bell";
    EXPECT_EQ(writes[0].arg, 2);
    EXPECT_EQ(writes[0].time, 1000);
    EXPECT_EQ(writes[1].time, 3000);
    ASSERT_GT(seenAtElapse.size(), 52u);
    // Index 51 is the frame at 1020 ms, the first one after the bell's frame at index 50. The hook
    // reads the sound on entering Elapse, so this is the value as the host left it.
    EXPECT_EQ(seenAtElapse[51], 2) << "the plug-in finds continue at the frame after the bell";
    /* The trace shows the plug-in's 1 at the bell's frame, 2 after it. */
    ASSERT_EQ(run.columns.size(), 1u);
    EXPECT_EQ(run.frames[50].columns[0], SoundPlayOnce);
    EXPECT_EQ(run.frames[51].columns[0], 2);
    EXPECT_NE(run.frames[50].events.find("sound 5 awsclearsound= plays once"), std::string::npos);
    EXPECT_EQ(Count(Timeline(run), "awsclearsound= plays once"), 2u) << Timeline(run);
    EXPECT_EQ(fake.Named("KeyDown").size(), 2u) << "the reaction answers each bell";
    ASSERT_EQ(run.expectations.size(), 3u);
    EXPECT_TRUE(run.expectations[0].passed) << run.expectations[0].message;
    EXPECT_NE(run.expectations[0].message.find("played once at 1.00 s"), std::string::npos);
    EXPECT_FALSE(run.expectations[1].passed) << "the first bell was met already";
    EXPECT_NE(run.expectations[1].message.find("not played"), std::string::npos);
    EXPECT_TRUE(run.expectations[2].passed) << run.expectations[2].message;
}

TEST(HostSide, SoundCommandsAsEachSimulatorActsOnThem)
{
    const int32_t S = SoundStop, ONCE = SoundPlayOnce;
    // Each row feeds one sound element frame by frame and names the command the host derives from
    // it. A stop with nothing playing is no command, and neither is a loop that already plays. A
    // negative volume value changes a running loop but starts one that is silent. An invalid 7 is
    // reported once, and the stop after it has nothing to end.
    const struct {
        HostProfile profile;
        std::vector<int32_t> values; /* the plug-in's, frame by frame */
        std::vector<SoundCommand> commands;
    } cases[] = {
        /* A loop standing from the start: BVE 4 plays what the element says,
         * openBVE sees no change from its initial 0. */
        {PROFILE_BVE4, {0, 0}, {SOUND_LOOP, SOUND_NOTHING}},
        {PROFILE_OPENBVE, {0, 0, S, 0}, {SOUND_NOTHING, SOUND_NOTHING, SOUND_NOTHING, SOUND_LOOP}},
        {PROFILE_BVE4, {S, ONCE, 2, ONCE, 2}, {SOUND_NOTHING, SOUND_ONCE, SOUND_NOTHING, SOUND_ONCE, SOUND_NOTHING}},
        {PROFILE_OPENBVE, {S, ONCE, 2, ONCE}, {SOUND_NOTHING, SOUND_ONCE, SOUND_NOTHING, SOUND_ONCE}},
        /* A 1 written every frame starts the sound every frame. */
        {PROFILE_OPENBVE, {ONCE, ONCE, ONCE}, {SOUND_ONCE, SOUND_ONCE, SOUND_ONCE}},
        {PROFILE_BVE4, {S, 0, 0, -5000, S, S}, {SOUND_NOTHING, SOUND_LOOP, SOUND_NOTHING, SOUND_VOLUME, SOUND_STOP, SOUND_NOTHING}},
        {PROFILE_OPENBVE, {S, -2500, -2500, S}, {SOUND_NOTHING, SOUND_LOOP, SOUND_NOTHING, SOUND_STOP}},
        {PROFILE_BVE4, {7, 7, S}, {SOUND_INVALID, SOUND_NOTHING, SOUND_NOTHING}},
    };
    for (const auto &c : cases) {
        // HostSound remembers the state from one step to the next, since a command depends on what
        // went before. A fresh one for each case stands for a host that has just started.
        HostSound sound;
        for (size_t i = 0; i < c.values.size(); i++)
            EXPECT_EQ(HostSoundStep(c.profile, sound, c.values[i]), c.commands[i])
                << HostProfileName(c.profile) << " frame " << i << " value " << c.values[i];
    }
    // The value is an attenuation from 0 for full volume down to -10000 for silence, in hundredths
    // of a percent: (10000 - 5000) / 100 gives 50 %, and -2500 gives 75 %.
    EXPECT_EQ(SoundCommandText(SOUND_LOOP, -5000), "loop at 50 %");
    EXPECT_EQ(SoundCommandText(SOUND_VOLUME, -2500), "volume 75 %");
}

TEST(HostSide, HornNumberingAndHandlesOutOfRangeFollowTheProfile)
{
    // The openBVE numbers are one higher than those of BVE 4: the primary horn is 1 instead of 0,
    // the music horn 3 instead of 2.
    EXPECT_EQ(HornTypeFor(PROFILE_BVE4, HORN_PRIMARY), 0);
    EXPECT_EQ(HornTypeFor(PROFILE_BVE4, HORN_MUSIC), 2);
    EXPECT_EQ(HornTypeFor(PROFILE_OPENBVE, HORN_PRIMARY), 1);
    EXPECT_EQ(HornTypeFor(PROFILE_OPENBVE, HORN_MUSIC), 3);
    // The order is brake, power, reverser, so the driver has brake 3, power 2 and reverser 1. With
    // 8 brake and 5 power notches, BVE 4 clamps to the nearest valid position: brake 12 becomes 9
    // (emergency), power 7 becomes 5, reverser 2 becomes 1. Under openBVE an invalid power or
    // reverser falls back to the driver's position.
    const HandleCommand driver{3, 2, 1, 0};
    const struct {
        HostProfile profile;
        HandleCommand returned, applied;
    } cases[] = {
        {PROFILE_BVE4, {4, 3, -1, 0}, {4, 3, -1, 0}},
        {PROFILE_OPENBVE, {9, 5, 0, 0}, {9, 5, 0, 0}},
        {PROFILE_BVE4, {12, 7, 2, 0}, {9, 5, 1, 0}},
        {PROFILE_BVE4, {-1, -3, -2, 0}, {0, 0, -1, 0}},
        /* openBVE takes the driver's power and reverser; the brake passes. */
        {PROFILE_OPENBVE, {12, 7, 2, 0}, {12, 2, 1, 0}},
        {PROFILE_OPENBVE, {-1, -3, -2, 0}, {-1, 2, 1, 0}},
    };
    for (const auto &c : cases) {
        HandleCommand a = AppliedHandles(c.profile, c.returned, driver, 8, 5);
        EXPECT_EQ(a.brake, c.applied.brake) << HostProfileName(c.profile) << " " << c.returned.brake;
        EXPECT_EQ(a.power, c.applied.power) << HostProfileName(c.profile) << " " << c.returned.power;
        EXPECT_EQ(a.reverser, c.applied.reverser) << HostProfileName(c.profile) << " " << c.returned.reverser;
    }
}

TEST(HostSide, HandleOutOfRangeIsShownOnceAndDrivesTheTrainAsApplied)
{
    for (HostProfile profile : {PROFILE_BVE4, PROFILE_OPENBVE}) {
        Route route = ParseRoute(std::string(TRAIN) + "[run]\nuntil_time = 4\n"
                                     "[start]\nreverser = 1\npower = 2\n",
                                 "");
        route.profile = profile;
        FakePlugin fake;
        // The driver's power 2 is replaced by 9, beyond the 5 notches, and goes back to the host
        // in every frame that follows. It is nevertheless to be reported in one line, not once a
        // frame.
        fake.onCall = [](FakePlugin &f, const FakePlugin::Call &c) {
            if (c.what == "SetPower")
                f.handles.power = 9;
        };
        RunResult run = RunRoute(route, fake);
        std::string timeline = Timeline(run);
        std::string applied = profile == PROFILE_BVE4 ? "5" : "2";
        EXPECT_EQ(Count(timeline, "power 9 returned out of range: the host applies " + applied), 1u)
            << timeline;
        EXPECT_EQ(run.frames.back().handles.power, std::stoi(applied));
        /* 4 s at full (5 of 5) or 2 of 5 notches of 1 m/s². */
        EXPECT_NEAR(run.frames.back().speed, profile == PROFILE_BVE4 ? 14.4 : 5.76, 0.1);
    }
}

TEST(HostSide, UnloadDisposesOnlyUnderBve4)
{
    for (HostProfile profile : {PROFILE_BVE4, PROFILE_OPENBVE}) {
        FakePlugin fake;
        UnloadPlugin(fake, profile);
        EXPECT_EQ(fake.Named("Dispose").size(), profile == PROFILE_BVE4 ? 1u : 0u)
            << HostProfileName(profile);
    }
}

TEST(HostSide, BeaconsOnTheWayToTheStartArriveBeforeTheFirstFrame)
{
    // The beacons are given out of order and must come in order of place: 0 m, 120 m, 300 m. The
    // [[door_side]] table arrives as a beacon of type 23. One lying exactly at the start counts as
    // passed on the way there.
    Route route = ParseRoute(std::string(TRAIN) +
                                 "[start]\nlocation = 300\nspeed = 36\nreverser = 1\n"
                                 "[run]\nuntil_time = 30\n"
                                 "[[beacon]]\nat = -50\ntype = 1\n"
                                 "[[door_side]]\nat = 0\nside = 1\n"
                                 "[[beacon]]\nat = 300\ntype = 2\n"
                                 "[[beacon]]\nat = 120\ntype = 3\n"
                                 "[[beacon]]\nat = 500\ntype = 4\n",
                             "");
    FakePlugin fake;
    RunRoute(route, fake);
    std::vector<std::string> order;
    // Elapse is noted only while the list has fewer than four entries. The first frame therefore
    // shows up behind the three early beacons, and the later frames do not flood the list. An
    // Elapse that came too early would push itself between the beacons and fail the comparison.
    for (const FakePlugin::Call &c : fake.calls)
        if (c.what == "SetBeaconData" || (c.what == "Elapse" && order.size() < 4))
            order.push_back(c.what == "Elapse" ? "Elapse" : std::to_string(c.arg));
    /* -50 lies before the route's origin; 500 comes at 20 s. */
    EXPECT_EQ(order, (std::vector<std::string>{"23", "3", "2", "Elapse", "4"}));
    auto named = [&fake](const char *what) {
        return std::find_if(fake.calls.begin(), fake.calls.end(),
                            [what](const FakePlugin::Call &c) { return c.what == what; });
    };
    // Both iterators point into the same log, so comparing them compares the order of the calls.
    EXPECT_LT(named("Initialize"), named("SetBeaconData")) << "after the initialisation";
}

TEST(HostSide, JumpsAndRestartsAsTheSimulatorMakesThem)
{
    const struct {
        const char *actions;
        double beacon; /* m: crossed on the way */
        std::vector<std::string> calls; /* from the jump to the next frame */
        double location;
    } cases[] = {
        /* Driving: brake and power change, so both are reported; the
         * reverser is not; the clock goes back to the station's time. */
        {"[[action]]\ntime = 10\njump = \"B\"\n", 500,
         {"Initialize 2", "SetBeaconData 44000", "SetBrake 8", "SetPower 0", "Elapse 50000"}, 900},
        /* Standing at full service with power 0: neither is reported
         * again; the train goes back past the beacon to the start. */
        {"[[action]]\ntime = 5\nbrake = 8\npower = 0\n[[action]]\ntime = 10\nrestart = true\n", 20,
         {"Initialize 2", "SetBeaconData 44000", "Elapse 60000"}, 0},
    };
    for (const auto &c : cases) {
        // The start sets the clock to 60 s, while the actions count from the start of the run:
        // time = 10 is reached when the clock shows 70 s. In the second case the train runs 12.5 m
        // in 5 s and needs another 12.5 m to stop. Standing at 25 m, it is beyond the beacon at 20
        // m, which it meets again on the way back.
        Route route = ParseRoute(std::string(TRAIN) +
                                     "[start]\ntime = 60\nreverser = 1\npower = 5\n"
                                     "[run]\nuntil_time = 12\n"
                                     "[[station]]\nname = \"B\"\nat = 900\ntime = 50\n"
                                     "[[beacon]]\nat = " + std::to_string(c.beacon) +
                                     "\ntype = 44000\n" + c.actions,
                                 "");
        FakePlugin fake;
        RunResult run = RunRoute(route, fake);
        std::vector<std::string> after;
        bool jumped = false;
        for (const FakePlugin::Call &call : fake.calls) {
            // The Initialize at the start of the run is logged before any frame and carries time
            // 0. The one made by a jump carries the time of the last frame, above 60000, which
            // tells the two apart. From there as many calls are collected as the case lists.
            jumped = jumped || (call.what == "Initialize" && call.time > 60000);
            if (jumped && after.size() < c.calls.size())
                after.push_back(call.what + " " + std::to_string(call.arg));
        }
        EXPECT_EQ(after, c.calls) << c.actions;
        EXPECT_EQ(fake.Named("SetReverser").size(), 1u) << "the reverser only at the start";
        EXPECT_EQ(run.frames.back().speed, 0.0f) << "standing at the station";
        EXPECT_NEAR(run.frames.back().location, c.location, 1e-9);
    }
}

/* The host's clock and the route position go back at a jump and a
 * restart; the run's own time and distance do not, and each jump begins a
 * new segment: the trace, the plot's marks and its labels follow them. */
TEST(Runner, RunTimeAndDistanceRunGrowAcrossJumpsAndRestarts)
{
    Route route = ParseRoute(std::string(TRAIN) +
                                 "[start]\ntime = 60\nreverser = 1\npower = 5\n"
                                 "[run]\nuntil_time = 30\n"
                                 "[[station]]\nname = \"B\"\nat = 900\ntime = 50\n"
                                 "[[action]]\ntime = 10\njump = \"B\"\n"
                                 "[[action]]\ntime = 12\nbrake = 0\npower = 5\n"
                                 "[[action]]\ntime = 20\nrestart = true\n"
                                 "[[action]]\ntime = 22\nbrake = 0\npower = 5\n",
                             "");
    FakePlugin fake;
    RunResult run = RunRoute(route, fake);
    const std::vector<TraceFrame> &f = run.frames;
    // 30 s at 20 ms are 1500 steps, plus the frame at 0. The jump at 10 s falls on frame 500 and
    // the restart at 20 s on frame 1000, where the segment number goes up by one.
    ASSERT_EQ(f.size(), 1501u);
    for (size_t i = 0; i < f.size(); i++) {
        ASSERT_EQ(f[i].runTime, int32_t(i * 20));
        int segment = i < 500 ? 0 : i < 1000 ? 1 : 2;
        ASSERT_EQ(f[i].segment, segment) << "frame " << i;
        if (i == 0)
            continue;
        /* Into a jump's frame the train ran a step before it was moved. */
        double ran = f[i].distance - f[i - 1].distance;
        if (f[i].segment == f[i - 1].segment)
            ASSERT_NEAR(ran, std::fabs(f[i].location - f[i - 1].location), 1e-6) << "frame " << i;
        else
            ASSERT_TRUE(ran >= 0 && ran < 0.6) << "frame " << i << " ran " << ran;
    }
    EXPECT_EQ(f[500].time, 50000);
    EXPECT_EQ(f[500].location, 900);
    EXPECT_EQ(f[1000].time, 60000);
    EXPECT_EQ(f[1000].location, 0);
    // After the jump the train stands until 12 s and then runs for 8 s at 1 m/s², about 32 m, so
    // the distance must have grown by clearly more than 10 m.
    EXPECT_GT(f[1000].distance, f[500].distance + 10) << "the train ran between jump and restart";
    std::ostringstream csv;
    WriteTraceCsvHeader({}, csv);
    WriteTraceCsvFrame({}, f[1000], csv);
    char row[80];
    // The row expected for frame 1000 holds run time, distance and segment, then the host's clock,
    // the location and the speed. The first two go on counting, while the clock is back at 60 s
    // and the place at 0. The newline put in front in the search ties the text to the start of a
    // row.
    snprintf(row, sizeof row, "20.000,%.3f,2,60.000,0.000,0.000,", f[1000].distance);
    EXPECT_EQ(csv.str().substr(0, 58),
              "run_time_s,run_distance_m,segment,time_s,location_m,speed_");
    EXPECT_NE(csv.str().find(std::string("\n") + row), std::string::npos) << csv.str();

    std::vector<Mark> jumps;
    // Marks for jumps are labelled with the station's name, and the one for a restart with "the
    // start". Their time is that of the run in seconds, 10 and 20, not the clock, which went back.
    for (const Mark &m : run.marks)
        if (m.label == "B" || m.label == "the start")
            jumps.push_back(m);
    ASSERT_EQ(jumps.size(), 2u);
    EXPECT_EQ(jumps[0].time, 10);
    EXPECT_EQ(jumps[0].distance, f[500].distance);
    EXPECT_EQ(jumps[1].time, 20);
    EXPECT_EQ(jumps[1].distance, f[1000].distance);
    std::vector<PlotLabel> labels = PlotLabels(run, PlotOptions{}, 0.01);
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[1].text, "the start");
    EXPECT_EQ(labels[1].x, f[1000].distance) << "not at the route's 0 m";
}

TEST(Runner, StreamedRunKeepsNothingAndMemoryStaysFlatInItsLength)
{
    /* The live heap at the run's end, with the timeline and the trace
     * streamed: a run ten times as long needs no more. */
    auto liveAtEnd = [](int seconds, long &frames, long &lines) {
        Route route = ParseRoute(std::string(TRAIN) + "[run]\nuntil_time = " +
                                     std::to_string(seconds) +
                                     "\n[start]\nreverser = 1\npower = 1\n"
                                     "[[action]]\ntime = 1\nkey = \"S\"\n",
                                 "awsindicator=3\n");
        FakePlugin fake;
        // The fake's own log would grow with each frame and hide what the runner keeps, so it is
        // switched off. The hook goes on working.
        fake.keepCalls = false;
        int32_t frame = 0;
        fake.onCall = [&frame](FakePlugin &f, const FakePlugin::Call &c) {
            if (c.what == "Elapse")
                f.panel[3] = frame++ / 50; /* a change once a second: a timeline line each */
        };
        size_t peak = 0;
        RunOptions options;
        options.onTimeline = [&lines](const TimelineEntry &) { lines++; };
        options.onFrame = [&](const TraceFrame &) {
            // uordblks is the number of bytes allocated and not yet freed. It is read at each
            // thousandth frame, starting with the first, and the highest reading is kept, so
            // memory that piles up during the run shows even if it is freed before the run ends.
            if (frames++ % 1000 == 0)
                peak = std::max(peak, mallinfo2().uordblks);
        };
        RunResult run = RunRoute(route, fake, options);
        EXPECT_TRUE(run.frames.empty());
        EXPECT_TRUE(run.timeline.empty());
        return peak;
    };
    // The counters are passed by reference and start at 0 for each run. 2000 s give 100000 steps
    // and the first frame, 100001 in all, which proves that the long run was not cut short.
    long shortFrames = 0, shortLines = 0, longFrames = 0, longLines = 0;
    size_t shortPeak = liveAtEnd(200, shortFrames, shortLines);
    size_t longPeak = liveAtEnd(2000, longFrames, longLines);
    EXPECT_EQ(longFrames, 100001);
    EXPECT_GT(longLines, 1900) << "every line reached the sink";
    EXPECT_LT(long(longPeak) - long(shortPeak), 64 * 1024)
        << "kept per frame, 90 000 more frames would add megabytes";
}

namespace {

/* A run of the given length, 20 ms frames, with a plug-in whose ammeter
 * steps up every 7 s (the interval holds its lines back) and whose power
 * chatters between 0 and 1 from 2.1 s to the end (the fold writes to the
 * frame where it began). */
RunResult RunGaugeAndChatter(int seconds, const RunOptions &options = {})
{
    Route route = ParseRoute(std::string(TRAIN) + "[run]\nuntil_time = " +
                                 std::to_string(seconds) + "\nframe = 20\n",
                             "ammeter=31\n");
    FakePlugin fake;
    fake.keepCalls = false;
    fake.onCall = [](FakePlugin &f, const FakePlugin::Call &c) {
        if (c.what != "Elapse")
            return;
        // The whole-number division makes steps: 0 up to 7 s, then 10, and 50 from 35 s. The power
        // changes with each tenth of a second, that is every fifth frame, beginning with 1 at 2100
        // ms.
        f.panel[31] = c.arg / 7000 * 10;
        f.handles.power = c.arg >= 2000 ? (c.arg / 100) % 2 : 0;
    };
    return RunRoute(route, fake, options);
}

} // namespace

TEST(Runner, StreamedTimelineAndTraceAreTheOnesKeptWithEditsAtEarlierFrames)
{
    // The same run is made twice, once with the result kept and once handed to the two callbacks.
    // Since the kept result takes late additions to earlier frames, a streamed frame can only
    // equal it if it was held back until nothing more could be written to it.
    RunResult whole = RunGaugeAndChatter(150);
    std::vector<TimelineEntry> lines;
    std::vector<TraceFrame> frames;
    RunOptions options;
    options.onTimeline = [&lines](const TimelineEntry &e) { lines.push_back(e); };
    options.onFrame = [&frames](const TraceFrame &f) { frames.push_back(f); };
    RunGaugeAndChatter(150, options);
    ASSERT_EQ(frames.size(), whole.frames.size());
    for (size_t i = 0; i < frames.size(); i++) {
        ASSERT_EQ(frames[i].time, int32_t(i) * 20) << "in order, each frame once";
        ASSERT_EQ(frames[i].events, whole.frames[i].events) << "frame " << i;
        ASSERT_EQ(frames[i].powerCause, whole.frames[i].powerCause) << "frame " << i;
    }
    ASSERT_EQ(lines.size(), whole.timeline.size());
    for (size_t i = 0; i < lines.size(); i++) {
        EXPECT_EQ(lines[i].frame, whole.timeline[i].frame);
        EXPECT_EQ(lines[i].items, whole.timeline[i].items) << "line " << i;
        if (i > 0) {
            EXPECT_LT(lines[i - 1].frame, lines[i].frame) << "a line per frame, in order";
        }
    }
    /* The edits really went to earlier frames: a gauge line held back by
     * the interval sits at its own frame, the chatter's at its start. */
    std::vector<std::string> chatter = LinesWith(whole, "chattered");
    ASSERT_FALSE(chatter.empty());
    EXPECT_EQ(chatter[0].rfind("2300: power chattered between 0 and 1: ", 0), 0u) << chatter[0];
    std::vector<std::string> gauge = LinesWith(whole, "ammeter");
    ASSERT_GE(gauge.size(), 3u);
    EXPECT_EQ(gauge[0], "7000: panel 31 ammeter= 0→10");
    // After the line at 7 s the next one may be written at 37 s, 30 s later. The gauge has then
    // stood at 50 since 35 s, so the line goes there; the steps at 14, 21 and 28 s were overtaken.
    // The next one, due at 67 s, finds 90, reached at 63 s.
    EXPECT_EQ(gauge[1], "35000: panel 31 ammeter= 10→50") << "written at 37 s, at its own frame";
    EXPECT_EQ(gauge[2], "63000: panel 31 ammeter= 50→90");
}

TEST(Runner, StreamedRunStillNamesTheFrameOfEachExpectation)
{
    /* The report finds an expectation's frame among those it kept. */
    Route route = ParseRoute(std::string(TRAIN) + "[run]\nuntil_time = 3\nframe = 20\n"
                                                  "[[expect]]\ntime = 1\npower = 0\n",
                             "");
    FakePlugin fake;
    std::vector<TraceFrame> frames;
    RunOptions options;
    options.onFrame = [&frames](const TraceFrame &f) { frames.push_back(f); };
    RunResult run = RunRoute(route, fake, options);
    ASSERT_EQ(run.expectations.size(), 1u);
    // The expectation holds an index and not a pointer to a frame. It fits the streamed list
    // because that receives each frame once and in order. The size is checked first, before the
    // index is used; time 1 s is frame 50.
    ASSERT_LT(run.expectations[0].frame, frames.size());
    EXPECT_EQ(frames[run.expectations[0].frame].time, 1000);
}

TEST(Runner, ChatterLongerThanAMinuteIsALineAMinute)
{
    std::vector<std::string> lines = LinesWith(RunGaugeAndChatter(150), "power");
    /* Folded from 2.3 s, a change every 100 ms: a line for each minute,
     * the last one up to the end. */
    std::vector<std::string> expected = {
        "0: start: reverser neutral, brake 0, power 0",
        "0: power 0",
        "2100: power 1",
        "2200: power 0",
        "2300: power chattered between 0 and 1: 600 changes in 59.9 s, goes on",
        "62300: power chattered between 0 and 1: 600 changes in 59.9 s, goes on",
        "122300: power chattered between 0 and 1: 278 changes in 27.7 s, then power 0",
    };
    EXPECT_EQ(lines, expected);
}

TEST(Runner, StreamedRunHoldsABoundedWindowHoweverLongGaugesAndChatterGoOn)
{
    /* Every frame is held back for as long as a gauge line or the chatter
     * may still be written to it; that window must not grow with the run. */
    auto peakOf = [](int seconds, long &frames) {
        size_t peak = 0;
        RunOptions options;
        options.onTimeline = [](const TimelineEntry &) {};
        options.onFrame = [&](const TraceFrame &) {
            if (frames++ % 1000 == 0)
                peak = std::max(peak, mallinfo2().uordblks);
        };
        RunGaugeAndChatter(seconds, options);
        return peak;
    };
    long shortFrames = 0, longFrames = 0;
    // The shorter run of 300 s is already much longer than the 30 s a gauge line waits and the
    // minute of a chatter line. Its peak therefore includes a full window, and the run ten times
    // as long may add hardly anything to it.
    size_t shortPeak = peakOf(300, shortFrames);
    size_t longPeak = peakOf(3000, longFrames);
    EXPECT_EQ(longFrames, 150001);
    EXPECT_LT(long(longPeak) - long(shortPeak), 64 * 1024)
        << "frames held from the chatter's start would add megabytes";
}

TEST(HostSide, LoopStandingFromTheFirstFrameIsHeardOnlyUnderBve4)
{
    const struct { HostProfile profile; const char *says; } cases[] = {
        {PROFILE_BVE4, "sound 4 gearloopsound= loop"},
        {PROFILE_OPENBVE, "sound 4 gearloopsound= loop from the start: not heard"},
    };
    for (const auto &c : cases) {
        Route route = ParseRoute(std::string(TRAIN) + "[run]\nuntil_time = 1\n"
                                     "[[expect]]\ntime = 0.5\nsound = 4\nvalue = \"loop\"\n",
                                 "gearloopsound=4\n");
        route.profile = c.profile;
        FakePlugin fake;
        // The loop is there from the first frame and never changes, so BVE 4 starts it from the
        // value alone, while openBVE waits for a change that does not come. The expectation at 0.5
        // s follows what is heard and not what the element holds, so it passes under BVE 4 and
        // fails under openBVE.
        fake.onCall = [](FakePlugin &f, const FakePlugin::Call &call) {
            if (call.what == "Elapse")
                f.sound[4] = SoundPlayLooping;
        };
        RunResult run = RunRoute(route, fake);
        EXPECT_NE(Timeline(run).find(c.says), std::string::npos) << Timeline(run);
        ASSERT_EQ(run.expectations.size(), 1u);
        EXPECT_EQ(run.expectations[0].passed, c.profile == PROFILE_BVE4) << run.expectations[0].message;
    }
}

TEST(HostSide, GaugesAndBlinkingGoOnAfterTheClockJumpsBack)
{
    // The clock starts at 600 s and drops to 0 with the jump at 5 s. An interval measured by that
    // clock would not be over until it had passed 600 s again, long after the run has ended.
    Route route = ParseRoute(std::string(TRAIN) +
                                 "[start]\ntime = 600\n[run]\nuntil_time = 10\n"
                                 "[[station]]\nname = \"A\"\nat = 100\ntime = 0\n"
                                 "[[action]]\ntime = 5\njump = \"A\"\n",
                             "tachometer=7\n");
    FakePlugin fake;
    int32_t frame = 0;
    fake.onCall = [&frame](FakePlugin &f, const FakePlugin::Call &c) {
        if (c.what == "Elapse")
            f.panel[7] = frame++;
    };
    RunOptions options;
    // With an interval of 1 s and a gauge that changes at each frame, about one line a second is
    // due. Lines with a time below 600000 ms can only come from after the jump, and there must be
    // at least 4 of them in the 5 s that remain.
    options.gaugeInterval = 1;
    RunResult run = RunRoute(route, fake, options);
    int afterJump = 0;
    for (const TimelineEntry &e : run.timeline)
        if (e.time < 600000)
            for (const std::string &item : e.items)
                afterJump += item.find("tachometer=") != std::string::npos;
    EXPECT_GE(afterJump, 4) << "a line a second for the 5 s after the jump\n" << Timeline(run);
}
