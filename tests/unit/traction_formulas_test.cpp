/* Tables of cases for the traction formulas: gear allowance, automatic gear
 * thresholds, load steps, cut-off and pressure allowances, fuel lamp. */
#include <gtest/gtest.h>

#include <initializer_list>

#include "plugin/config/confload.h"
#include "plugin/control/traincontrol.h"
#include "plugin/host/atsplugin.h"
#include "plugin/traction/traction.h"
#include "plugin/traction/traction_internal.h"

namespace {

/* The automatic gear timer outlives every initialisation, so each case
 * runs later on the clock than the one before. */
int32_t unitClock = 100000;

// Runs the traction model one row at a time. The tests call SetUp again for each row, which brings
// back default settings, a zeroed vehicle state and a later clock; Begin then renews the
// arbitration before the row's handles and keys are set.
class TractionFormulas : public ::testing::Test {
protected:
    void SetUp() override
    {
        ScrapConfig();
        SetDefaults();
        gState = ATS_VEHICLESTATE{};
        gState.time = unitClock += 100000;
        /* The steps run in frames, which write into the host's arrays. */
        gPanel = hostPanel;
        gSound = hostSound;
    }
    // Static, so the pointers stay valid after a fixture object is gone. Nothing clears the arrays
    // between rows; a test that expects an entry to stay unwritten has to fill it first.
    static inline int32_t hostPanel[ATS_ARRAY_SIZE];
    static inline int32_t hostSound[ATS_ARRAY_SIZE];
    void TearDown() override
    {
        DestroyTrainControl();
        ScrapConfig();
    }

    // Replaces the whole value list of a setting. The first value goes into the table entry itself
    // and the others into new nodes behind it: {30, 20} gives 30 in the entry and 20 in its next
    // node. An empty list keeps the first value and drops the rest.
    static void Set(ConfigKey key, std::initializer_list<int32_t> values)
    {
        // Without this, a shorter list would keep old values at its end, and a longer one would
        // lose the old nodes without freeing them.
        ScrapValues(key);
        ConfigValue *node = &gOpts[key];
        bool first = true;
        for (int32_t value : values) {
            if (!first) {
                node->next = new ConfigValue{0, nullptr};
                node = node->next;
            }
            node->value = value;
            first = false;
        }
    }
    // Frees only the nodes behind the entry, because the entry is an element of gOpts and not a
    // heap node.
    static void ScrapValues(ConfigKey key)
    {
        for (ConfigValue *node = gOpts[key].next; node;) {
            // The link has to be read before its node is deleted.
            ConfigValue *following = node->next;
            delete node;
            node = following;
        }
        gOpts[key].next = nullptr;
    }
    /* Initialises arbitration and traction for a train of this many notches. */
    static void Begin(int32_t powerNotches)
    {
        // The notch counts are taken over when the arbitration is initialised, so they are set
        // first. InitTraction comes last because requests made before the counters exist are
        // dropped.
        gTrainspecs = ATS_VEHICLESPEC{8, powerNotches, 0, 0, 1};
        DestroyTrainControl();
        // Mode 2 starts with the brake released, so no brake request is in force when a row
        // begins.
        InitTrainControl(2);
        InitTraction();
    }
    static void RunAt(int32_t time, float speed)
    {
        gState.time = time;
        gState.speed = speed;
        RunTraction();
    }
};

TEST_F(TractionFormulas, GearAllowance)
{
    // The expected values follow from engine speed = speed * ratio with a top of 1000. In the
    // first row 5 * 30 = 150 is half of the fade-in range of 300, and half of 5 notches is 2.5,
    // cut to 2. At 31 the engine runs at 930, and 70 of the fade-out range of 200 leave 1.75, cut
    // to 1.
    struct Row {
        int32_t ratio, fadeIn, fadeOut;
        float speed;
        // The notches the gear does not allow are taken off the driver's notch: with 3 of 4
        // allowed, a driver's 3 becomes 2. It is not the lower of the two values.
        int32_t notches, driver, power;
    } rows[] = {
        {30, 300, 200, 5.0f, 5, 5, 2},
        {30, 300, 200, 20.0f, 5, 5, 5},
        {30, 300, 200, 31.0f, 5, 5, 1},
        {30, 300, 200, 40.0f, 5, 5, 0},
        {10, 0, 0, 50.0f, 5, 5, 5},       /* no ranges: full power */
        {10, 0, 0, 100.0f, 5, 5, 5},      /* at the top without fade-out */
        {10, 500, 600, 45.0f, 5, 5, 4},   /* overlapping: fade-in wins (4.5) */
        {10, 0, 2000, 0.0f, 5, 5, 2},     /* fade-out wider than the range */
        {1, 1000, 0, 999.0f, 8, 8, 7},    /* 7.992 */
        {25, 400, 0, 12.0f, 4, 3, 2},     /* allowance 3 of 4: one notch off */
        {100, 0, 100, 9.5f, 10, 10, 5},
        {100, 0, 100, 10.0f, 10, 10, 0},
        {30, 300, 200, 20.0f, 5, 2, 2},
    };
    for (const Row &row : rows) {
        SetUp();
        Set(K_traction, {2});
        Set(K_gearratios, {row.ratio});
        Set(K_gearfadeinrange, {row.fadeIn});
        Set(K_gearfadeoutrange, {row.fadeOut});
        Begin(row.notches);
        SetReverserHandle(1);
        // One press leads from neutral into the first gear, the only one configured here.
        TractionKeyPressed(Opt(K_gearupkey));
        SetPowerHandle(row.driver);
        RunAt(gState.time + 20, row.speed);
        EXPECT_EQ(gHandles.power, row.power)
            << row.ratio << " " << row.fadeIn << " " << row.fadeOut << " at " << row.speed;
    }
}

TEST_F(TractionFormulas, AutomaticGearThresholds)
{
    struct Row {
        // The rows expect a change up above 1000 minus half the fade-out range and a change down
        // below half the fade-in range, with 200 as the least distance from either end. A fade-out
        // of 600 gives 700, while 200 would give 900 and is held at 800. Both limits are
        // exclusive: 800 stays in gear and 801 changes.
        int32_t fadeIn, fadeOut, engineSpeed, gear; /* from gear 2 of 3 */
    } rows[] = {
        {0, 0, 801, 3},     {0, 0, 800, 2},     {0, 200, 801, 3},  {0, 200, 800, 2},
        {0, 600, 701, 3},   {0, 600, 700, 2},   {0, 1000, 501, 3}, {0, -2000, 800, 2},
        {300, 0, 199, 1},   {300, 0, 200, 2},   {500, 0, 249, 1},  {500, 0, 250, 2},
        {100, 0, 199, 1},   {100, 0, 200, 2},   /* never below 200 */
    };
    for (const Row &row : rows) {
        SetUp();
        Set(K_traction, {2});
        // With ratios of 1 the engine speed equals the vehicle speed, so the rows can hand it to
        // RunAt directly. Three gears leave room for a change either way from the second.
        Set(K_gearratios, {1, 1, 1});
        Set(K_gearfadeinrange, {row.fadeIn});
        Set(K_gearfadeoutrange, {row.fadeOut});
        Set(K_automatic, {10});
        Set(K_gearindicator, {41});
        Begin(5);
        SetReverserHandle(1);
        TractionKeyPressed(Opt(K_gearupkey));
        TractionKeyPressed(Opt(K_gearupkey));
        // Key 10 was assigned to the automatic gearbox above; it is pressed after the two manual
        // changes, so the row starts in gear 2.
        TractionKeyPressed(10);
        SetPowerHandle(1);
        int32_t start = gState.time;
        RunAt(start, 400.0f); /* starts or restarts the decision timer, no change */
        RunAt(start + 1999, static_cast<float>(row.engineSpeed));
        // One millisecond before the decision is due the gear still has to be 2. This also proves
        // the starting gear, without which the next check would mean little.
        ASSERT_EQ(gPanel[41], 2);
        RunAt(start + 2000, static_cast<float>(row.engineSpeed));
        EXPECT_EQ(gPanel[41], row.gear)
            << "fade-in " << row.fadeIn << ", fade-out " << row.fadeOut << ", " << row.engineSpeed;
    }
}

TEST_F(TractionFormulas, LoadStep)
{
    // The step is engine speed * notch / (notches * 100), rounded down: 800 * 3 / 400 = 6 and 550
    // * 4 / 500 = 4.4, so 4. It runs from 0 to 10.
    struct Row {
        int32_t notches, engineSpeed, driver, step;
    } rows[] = {
        {4, 800, 3, 6}, {5, 1000, 5, 10}, {5, 999, 5, 9}, {5, 1000, 1, 2},
        {3, 500, 2, 3}, {10, 99, 10, 0},  {5, 550, 4, 4}, {1, 300, 1, 3},
    };
    for (const Row &row : rows) {
        SetUp();
        Set(K_traction, {2});
        Set(K_gearratios, {1});
        Set(K_heatingpart, {2});
        // Eleven rates, one for each step, each 100 plus its position. After a single heating the
        // thermometer thus names the step that was used: 106 means step 6.
        Set(K_heatingrate, {100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110});
        Set(K_thermometer, {50});
        Begin(row.notches);
        SetReverserHandle(1);
        TractionKeyPressed(Opt(K_gearupkey));
        SetPowerHandle(row.driver);
        int32_t start = gState.time;
        /* The load step sees the power that the gearbox let through in the
         * frame before. */
        RunAt(start + 20, static_cast<float>(row.engineSpeed));
        RunAt(start + 1000, static_cast<float>(row.engineSpeed));
        EXPECT_EQ(gPanel[50], 100 + row.step)
            << row.engineSpeed << ", notch " << row.driver << " of " << row.notches;
    }
}

TEST_F(TractionFormulas, CutoffAllowance)
{
    // The best cut-off is 75 forward and -55 in reverse up to a speed of 30, and comes one closer
    // to zero with each unit of speed above that. Each deviation's worth of distance from it costs
    // one notch: at 50 the best is 55, so 75 is 20 away, and 5 - 20 / 8 = 2.5 gives 2.
    struct Row {
        int32_t cutoff;
        float speed;
        int32_t deviation, power;
    } rows[] = {
        {75, 20.0f, 8, 5},   {40, 20.0f, 8, 0},   {55, 50.0f, 8, 5},   {75, 50.0f, 8, 2},
        {-55, -50.0f, 8, 2}, {60, 45.0f, 8, 5},   {65, 45.0f, 8, 4},   {16, 20.0f, 8, 0},
        {75, 30.5f, 8, 4},   /* just above the base: 4.9375 */
        {-20, -40.0f, 8, 1}, /* best -45: 1.875 */
        {75, 20.0f, 0, 0},   /* no deviation: no power, no direction */
        {40, 20.0f, -8, 5},  /* a negative deviation never passes the pressure allowance */
        {75, 20.0f, 100, 5}, {20, 20.0f, 100, 4}, /* 5 - 0.55 */
    };
    for (const Row &row : rows) {
        SetUp();
        Set(K_traction, {1});
        Set(K_boilerwatertosteamrate, {0});
        Set(K_cutoffdeviation, {row.deviation});
        Begin(5);
        SetReverserHandle(row.cutoff > 0 ? 1 : -1);
        SetPowerHandle(5);
        // Written straight into the model's variable after Begin, so that initialisation cannot
        // replace the row's value before the frame uses it.
        cutoff = row.cutoff;
        RunAt(gState.time + 20, row.speed);
        EXPECT_EQ(gHandles.power, row.power) << row.cutoff << " at " << row.speed << ", D " << row.deviation;
        EXPECT_EQ(gHandles.reverser, row.deviation == 0 ? 0 : row.cutoff > 0 ? 1 : -1);
    }
}

TEST_F(TractionFormulas, PressureAllowance)
{
    // The pressure counts as whole percent of the range, rounded down, and the notches from it are
    // rounded up. 12080 is 1 percent of the way from 12000 to 20000 and gives 1 notch, 12079 gives
    // none. With 10 notches, 17680 is 71 percent and gives 8, while 17679 is 70 percent and gives
    // 7.
    struct Row {
        int32_t notches, minimum, maximum, pressure, power;
    } rows[] = {
        {5, 12000, 20000, 20000, 5}, {5, 12000, 20000, 16000, 3}, {5, 12000, 20000, 12000, 0},
        {5, 12000, 20000, 0, 0},     {5, 12000, 20000, 12080, 1}, {5, 12000, 20000, 12079, 0},
        {4, 12000, 20000, 12080, 1}, {10, 12000, 20000, 17680, 8}, {10, 12000, 20000, 17679, 7},
        {1, 0, 100, 1, 1},           {1, 0, 100, 0, 0},
        {5, 20000, 20000, 20000, 0}, {5, 20000, 20000, 20001, 5}, /* one working pressure */
        {5, 20000, 12000, 16000, 0},                               /* limits the wrong way round */
    };
    for (const Row &row : rows) {
        SetUp();
        Set(K_traction, {1});
        Set(K_boilerwatertosteamrate, {0});
        Set(K_boilerminpressure, {row.minimum});
        Set(K_boilermaxpressure, {row.maximum});
        Begin(row.notches);
        SetReverserHandle(1);
        SetPowerHandle(row.notches);
        // The best cut-off at standstill, so it takes no notch away and the pressure alone limits
        // the power.
        cutoff = Opt(K_cutoffmax);
        stm_boilerPressure = row.pressure;
        RunAt(gState.time + 20, 0.0f);
        EXPECT_EQ(gHandles.power, row.power)
            << row.pressure << " in " << row.minimum << " ... " << row.maximum << ", P " << row.notches;
    }
}

TEST_F(TractionFormulas, LowFuelLampNeedsACapacity)
{
    struct Row {
        int32_t capacity, amount, shown;
    } rows[] = {{1000, 200, 1}, {1000, 210, 0}, {0, 5, 77}, {-10, 5, 77}};
    for (const Row &row : rows) {
        SetUp();
        // Panel index 30 with a limit of 20 percent: 200 of 1000 lights the lamp and 210 does not.
        Set(K_fuelindicator, {30, 20});
        Set(K_fuelcapacity, {row.capacity});
        Set(K_fuelstartamount, {row.amount});
        // No frame is run, so Begin alone has to write the lamp. With a capacity of 0 or below no
        // share can be worked out, and the 77 has to survive.
        gPanel[30] = 77;
        Begin(5);
        EXPECT_EQ(gPanel[30], row.shown) << row.amount << " of " << row.capacity;
    }
}

} // namespace
