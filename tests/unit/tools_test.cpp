/*
 * Checks the timer, lamp, array-write, random and arithmetic helpers against worked values. The
 * timer tests feed tOn a scripted clock and compare result and timer after each call; tFirings is
 * then held to the same behaviour as repeated tOn calls. The lamp tests set a settings entry, move
 * gState.time and read what ShowIndicator left in the panel array. Settings and array pointers are
 * globals shared between tests, so a test that redirects them has to put them back before its own
 * storage goes.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "plugin/host/atsplugin.h"
#include "plugin/host/tools.h"

/* A sequence of tOn calls on one timer: the clock, the expected result and
 * the expected timer afterwards. */
struct TimerStep {
    int32_t now;
    bool fires;
    int32_t timerAfter;
};

// The timer is a local copy that tOn changes in place, so each step starts from what the previous
// one left.
static void RunTimer(int32_t timer, int32_t interval, std::initializer_list<TimerStep> steps)
{
    for (const TimerStep &step : steps) {
        EXPECT_EQ(tOn(timer, step.now, interval), step.fires) << "at " << step.now;
        EXPECT_EQ(timer, step.timerAfter) << "at " << step.now;
    }
}

// A timer at 0 is stopped: the first call only sets it to the clock. The firing at 450 moves it
// from 300 to 400, not to 450, so a late call does not shift later firings.
TEST(Timer, StartsAtFirstCallAndAdvancesByTheInterval)
{
    RunTimer(0, 100, {{200, false, 200}, {299, false, 200}, {300, true, 300},
                      {450, true, 400}, {460, false, 400}});
}

// 2000 ms have passed at 500 ms each, so four calls at the same time fire and the fifth does not.
TEST(Timer, CatchesUpOneIntervalPerCallAfterAPause)
{
    RunTimer(1000, 500, {{3000, true, 1500}, {3000, true, 2000}, {3000, true, 2500},
                         {3000, true, 3000}, {3000, false, 3000}});
}

// Starting at time 0 stores 0, which still reads as stopped. The call at 50 starts it again, so it
// fires at 150 rather than at 100.
TEST(Timer, StartedAtTimeZeroStartsAgainOnTheNextCall)
{
    RunTimer(0, 100, {{0, false, 0}, {50, false, 50}, {149, false, 50}, {150, true, 150}});
}

TEST(Timer, ClockGoingBackDoesNotFire)
{
    RunTimer(1000, 100, {{500, false, 1000}, {1099, false, 1000}, {1100, true, 1100}});
}

TEST(Timer, ZeroIntervalFiresOnEveryCallOnceRunning)
{
    RunTimer(0, 0, {{10, false, 10}, {10, true, 10}, {11, true, 10}});
}

// The elapsed time would already satisfy an interval of -5, but a stopped timer is started before
// any comparison.
TEST(Timer, NonPositiveIntervalOnAStoppedTimerOnlyStartsIt)
{
    RunTimer(0, -5, {{10, false, 10}});
}

// Only 0 means stopped. From -1 to 1000 is 1001 ms, which reaches an interval of 1001 but not one
// of 1002.
TEST(Timer, MinusOneCountsAsRunning)
{
    RunTimer(-1, 1001, {{1000, true, 1000}});
    RunTimer(-1, 1002, {{1000, false, -1}});
}

// Eleven steps lead from INT32_MAX - 10 to INT32_MIN and 89 more to the clock, exactly the
// interval of 100.
TEST(Timer, WrapsWithoutOverflowAtTheEndOfTheClock)
{
    RunTimer(INT32_MAX - 10, 100, {{INT32_MIN + 89, true, INT32_MIN + 89}});
}

/* tFirings against tOn called in a row until it does not fire or the
 * limit is reached: the same count and the same timer, for timers not
 * started, intervals of 0 and below, pauses longer than the limit, a clock
 * that wraps or goes back, and a timer below 0 whose catch-up lands on 0,
 * where calls in a row start it again and stop (a blade started at -100 ms
 * makes 10 steps of 10 ms by a frame at 100 ms, not 20). */
TEST(Timer, FiringsInOneCallMatchCallsInARow)
{
    const struct {
        int32_t timer, now, interval, limit;
    } cases[] = {
        {1000, 1000, 10, 21},    {1000, 1009, 10, 21},     {1000, 1010, 10, 21},
        {1000, 1205, 10, 21},    {1000, 1210, 10, 21},     {1000, 11000, 10, 21},
        {1000, 11000, 40, 101},  {1000, 4999, 40, 101},    {1000, 5040, 40, 101},
        {0, 5000, 40, 101},      {1000, 900, 10, 21},      {1000, 2000, 0, 21},
        {1000, 2000, -5, 21},    {1000, 500, -600, 21},    {1, 1, 1, 1},
        {INT32_MAX - 15, INT32_MIN + 25, 10, 21},           {-2, 2000, 7, 5},
        {INT32_MIN, INT32_MAX, 1000000, 3000},              {1000, 1100, 10, 0},
        {1000, INT32_MIN + 999, 1, 1000},                   {1000, 1100, INT32_MAX, 21},
        {-100, 100, 10, 21},     {-1000, 5000, 40, 101},   {-40, 0, 40, 101},
        {-35, 100, 10, 21},      {-1, 5000, 1, 100},
    };
    for (const auto &c : cases) {
        int32_t stepwise = c.timer, firings = 0;
        // The limit is tested first, because one more tOn call could move the timer after the
        // count is full. From -35 to 100 in steps of 10 the timer passes over 0, fires 13 times
        // and ends at 95.
        while (firings < c.limit && tOn(stepwise, c.now, c.interval))
            firings++;
        int32_t timer = c.timer;
        EXPECT_EQ(tFirings(timer, c.now, c.interval, c.limit), firings)
            << c.timer << " " << c.now << " " << c.interval << " " << c.limit;
        EXPECT_EQ(timer, stepwise) << c.timer << " " << c.now << " " << c.interval;
    }
}

class IndicatorTest : public ::testing::Test {
protected:
    /* Lamps show in frames, which write into the host's array. */
    void SetUp() override
    {
        // Load puts the writers on the private arrays, so gPanel can be pointed at hostPanel only
        // after it.
        SetDefaults();
        Load();
        gPanel = hostPanel;
    }
    int32_t hostPanel[ATS_ARRAY_SIZE] = {};
    /* The writers go back to the private arrays before this one goes. */
    void TearDown() override
    {
        ScrapConfig();
        Load();
    }
    void At(int32_t time) { gState.time = time; }
};

TEST_F(IndicatorTest, NewLampShowsNothingUntilLit)
{
    gOpts[K_tpwsindicator].value = 7;
    // A leftover value proves that an unlit lamp writes 0 instead of leaving its cell alone.
    gPanel[7] = 99;
    Indicator lamp = NewIndicator(K_tpwsindicator, 3);
    ShowIndicator(lamp);
    EXPECT_EQ(gPanel[7], 0);
    lamp.lit = true;
    ShowIndicator(lamp);
    EXPECT_EQ(gPanel[7], 3);
}

TEST_F(IndicatorTest, BlinksWithTheSecondValueAsPeriod)
{
    gOpts[K_tpwsindicator].value = 7;
    ConfigValue period = {500, nullptr};
    gOpts[K_tpwsindicator].next = &period;
    Indicator lamp = NewIndicator(K_tpwsindicator, 1);
    lamp.lit = true;
    lamp.blinkTimer = 1000;
    // The frame at 2010 comes late, but the timer advances to 2000, so the next change is due at
    // 2500 and not at 2510.
    const struct { int32_t time, shown; } frames[] = {
        {1000, 1}, {1499, 1}, {1500, 0}, {1999, 0}, {2010, 1}, {2499, 1}, {2500, 0}};
    for (const auto &frame : frames) {
        At(frame.time);
        ShowIndicator(lamp);
        EXPECT_EQ(gPanel[7], frame.shown) << "at " << frame.time;
    }
    // The entry points at a local variable, so it is unhooked before the test returns and TearDown
    // scraps the settings.
    gOpts[K_tpwsindicator].next = nullptr;
}

// The clock stands still at 100, yet zero elapsed time reaches a zero period. The change comes
// before the write, so the first frame already shows 0.
TEST_F(IndicatorTest, ZeroPeriodChangesOnEveryFrame)
{
    gOpts[K_tpwsindicator].value = 7;
    ConfigValue period = {0, nullptr};
    gOpts[K_tpwsindicator].next = &period;
    Indicator lamp = NewIndicator(K_tpwsindicator, 1);
    lamp.lit = true;
    lamp.blinkTimer = 100;
    int32_t shown[4];
    for (int i = 0; i < 4; i++) {
        At(100);
        ShowIndicator(lamp);
        shown[i] = gPanel[7];
    }
    EXPECT_EQ(shown[0], 0);
    EXPECT_EQ(shown[1], 1);
    EXPECT_EQ(shown[2], 0);
    EXPECT_EQ(shown[3], 1);
    gOpts[K_tpwsindicator].next = nullptr;
}

TEST_F(IndicatorTest, WithoutPeriodBlinkingLampIsSteady)
{
    gOpts[K_tpwsindicator].value = 7;
    Indicator lamp = NewIndicator(K_tpwsindicator, 4);
    lamp.lit = true;
    lamp.blinkTimer = 1000;
    for (int32_t time : {1000, 1600, 2200, 9000}) {
        At(time);
        ShowIndicator(lamp);
        EXPECT_EQ(gPanel[7], 4);
    }
}

TEST_F(IndicatorTest, LampWithoutPanelIndexWritesAndChangesNothing)
{
    ConfigValue period = {100, nullptr};
    gOpts[K_tpwsindicator].next = &period;
    Indicator lamp = NewIndicator(K_tpwsindicator, 1);
    lamp.lit = true;
    // A timer at 0 would be started by the first tOn call at 5000; finding it still 0 shows that
    // the lamp's timer was not run.
    lamp.blinkTimer = 0;
    int32_t before[ATS_ARRAY_SIZE];
    std::copy(gPanel, gPanel + ATS_ARRAY_SIZE, before);
    At(5000);
    ShowIndicator(lamp);
    EXPECT_TRUE(std::equal(before, before + ATS_ARRAY_SIZE, gPanel));
    EXPECT_EQ(lamp.blinkTimer, 0);
    EXPECT_TRUE(lamp.lit);
    gOpts[K_tpwsindicator].next = nullptr;
}

TEST_F(IndicatorTest, FollowsTheSettingsEntryNotACopy)
{
    Indicator lamp = NewIndicator(K_tpwsindicator, 5);
    lamp.lit = true;
    gOpts[K_tpwsindicator].value = 9;
    ShowIndicator(lamp);
    EXPECT_EQ(gPanel[9], 5);
}

TEST(GuardedWrites, IndicesOutsideTheArraysWriteNothing)
{
    int32_t panel[ATS_ARRAY_SIZE + 2], sound[ATS_ARRAY_SIZE + 2];
    std::fill(panel, panel + ATS_ARRAY_SIZE + 2, 7);
    std::fill(sound, sound + ATS_ARRAY_SIZE + 2, 7);
    // One spare cell lies on either side: index -1 would hit panel[0] and index 256 panel[257],
    // which must keep their 7.
    gPanel = panel + 1;
    gSound = sound + 1;
    for (int32_t index : {-1, -2, 256, 257, INT32_MIN, INT32_MAX}) {
        SetPanel(index, 1);
        SetSound(index, 1);
    }
    SetPanel(0, 2);
    SetPanel(255, 3);
    SetSound(255, 4);
    EXPECT_EQ(panel[0], 7);
    EXPECT_EQ(panel[1], 2);
    EXPECT_EQ(panel[256], 3);
    EXPECT_EQ(panel[257], 7);
    EXPECT_EQ(sound[0], 7);
    EXPECT_EQ(sound[256], 4);
    EXPECT_EQ(sound[257], 7);
    // Takes the writers off the local arrays before these go out of scope.
    Load();
}

// The exact values hold only from the generator's starting state; a draw ahead of them would shift
// the sequence.
TEST(Random, FollowsTheClassicSequenceWithinRange)
{
    /* The first values of the classic unseeded generator. */
    EXPECT_EQ(Rand(), 41);
    EXPECT_EQ(Rand(), 18467);
    EXPECT_EQ(Rand(), 6334);
    for (int i = 0; i < 1000; i++) {
        int32_t value = Rand();
        ASSERT_GE(value, 0);
        ASSERT_LE(value, 32767);
    }
}

TEST(Arithmetic, SaturatesAndTruncatesIntoThe32BitRange)
{
    // The braces widen the limit to 64 bits before 1 is added or taken away, since the 32-bit sum
    // would overflow.
    const struct { int64_t value; int32_t saturated; } wide[] = {
        {0, 0}, {-7, -7}, {INT32_MAX, INT32_MAX}, {int64_t{INT32_MAX} + 1, INT32_MAX},
        {INT64_MIN, INT32_MIN}, {int64_t{INT32_MIN} - 1, INT32_MIN}};
    for (const auto &w : wide)
        EXPECT_EQ(Saturate(w.value), w.saturated) << w.value;
    // Fractions are cut towards zero, so -2147483648.5 gives INT32_MIN. A plain cast of NaN or
    // 1e30 is undefined in C++, so Truncate has to settle these itself.
    const struct { double value; int32_t truncated; } real[] = {
        {2.9, 2}, {-2.9, -2}, {0.0, 0}, {1e30, INT32_MAX}, {-1e30, INT32_MIN},
        {2147483647.5, INT32_MAX}, {-2147483648.5, INT32_MIN}, {NAN, 0}, {INFINITY, INT32_MAX}};
    for (const auto &r : real)
        EXPECT_EQ(Truncate(r.value), r.truncated) << r.value;
}
