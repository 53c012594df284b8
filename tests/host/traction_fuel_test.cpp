/* Fuel tank as the host sees it: consumption per notch, the empty-tank cut,
 * gauge and low-level lamp, filling points in both directions. */
#include <string>

#include "host_fixture.h"

// Follows the fuel in a tank through the panel: tests set amounts and rates, run frames at chosen
// milliseconds and read the indicator, the filling lamp and the returned power. Burning and
// filling go in one-second steps, so checks just before and on a step pin down the timing. Filling
// needs a fixed order: a type 22 beacon passed while moving enters the area, then a stop starts
// it. In the diesel, running empty cuts the power and a filling step gives it back.
const int TACHO = 10, FUEL = 20, FILL_LAMP = 21;
const int UP = 3, DOWN = 4;

class FuelTank : public HostTest {
protected:
    /* Passes a filling-point beacon at the given speed. */
    void PassFillingPoint(float speed, int32_t optional)
    {
        // The frame has to come first, because the beacon is judged by the speed of the last
        // frame. It also moves the clock on by 20 ms.
        Frame(now_ + 20, speed, location_);
        host->SetBeaconData(Beacon(22, 0, optional));
    }
};
HOST_TEST_SUITE(FuelTank);

// The list is indexed by the notch in effect, so the first value is the idle rate, which also
// applies while braking or in neutral. Each row starts on a step and ends on the next one, 1000 ms
// later.
TEST_P(FuelTank, ConsumptionFollowsTheEffectiveNotchOncePerSecond)
{
    Start("traction=2\nfuelconsumption=2,4,6,8\nfuelstartamount=1000\nfuelcapacity=1000\n"
          "fuelindicator=30\n");
    Frame(1000, 10.0f, 0.0);
    EXPECT_EQ(Panel(30), 1000);
    struct Row {
        int32_t reverser, power, brake, used;
    } rows[] = {
        {1, 2, 0, 6},  /* notch 2: third value */
        {1, 2, 1, 2},  /* braking: idle rate */
        {0, 2, 0, 2},  /* neutral: idle rate */
        {1, 5, 0, 8},  /* beyond the list: last value */
        {1, 0, 0, 2},
        {-1, 1, 0, 4},
    };
    int32_t fuel = 1000;
    for (const Row &row : rows) {
        Drive(row.reverser, row.power, row.brake);
        int32_t step = now_ + 1000;
        Frame(step - 1);
        EXPECT_EQ(Panel(30), fuel) << "the frame before the step";
        Frame(step);
        fuel -= row.used;
        EXPECT_EQ(Panel(30), fuel) << row.reverser << " " << row.power << " " << row.brake;
    }
    /* After a pause the missed steps follow, one per frame. */
    Drive(1, 5, 0);
    // Three steps are due at once after 3000 ms. They are taken in three frames only 1 ms apart, 8
    // units each, and the fourth frame finds none left.
    int32_t pause = now_ + 3000;
    for (int32_t frame = 0; frame < 4; frame++) {
        Frame(pause + frame);
        fuel -= frame < 3 ? 8 : 0;
        EXPECT_EQ(Panel(30), fuel) << "frame " << frame << " after the pause";
    }
}

// Notch 2 would burn 10 a second, but the first value is 0 and that switches consumption off
// altogether: the tank is still at 100 after five seconds.
TEST_P(FuelTank, NoConsumptionWithoutAnIdleRate)
{
    Start("traction=2\nfuelconsumption=0,5,10\nfuelstartamount=100\nfuelcapacity=100\n"
          "fuelindicator=30\n");
    Frame(1000, 10.0f, 0.0);
    Drive(1, 2, 0);
    RunUntil(6000, 250);
    EXPECT_EQ(Panel(30), 100);
}

// The 3 units left are less than one step of 5, so the tank stops at 0 instead of going negative.
// Filling shares the step clock that runs from 1000: the train stops at 2500 and the first 50
// units arrive at 3000, not at 3500.
TEST_P(FuelTank, EmptyTankCutsPowerUntilTheFirstFillingStep)
{
    Start("traction=2\nfuelconsumption=5\nfuelstartamount=3\nfuelcapacity=100\nfuelfillspeed=50\n"
          "fuelindicator=30\nfuelfillindicator=31\n");
    Frame(1000, 10.0f, 0.0);
    Drive(1, 5, 0);
    PassFillingPoint(10.0f, 1);
    EXPECT_EQ(Frame(1999).power, 5);
    HandleCommand out = Frame(2000);
    EXPECT_EQ(out.power, 0) << "emptied: power cut in the same frame";
    EXPECT_EQ(Panel(30), 0);
    EXPECT_EQ(Panel(31), 0) << "still moving";
    out = Frame(2500, 0.0f, 0.0);
    EXPECT_EQ(Panel(31), 1);
    EXPECT_EQ(out.power, 0);
    EXPECT_EQ(Frame(2999).power, 0);
    out = Frame(3000);
    EXPECT_EQ(out.power, 5) << "the first filling step withdraws the cut";
    EXPECT_EQ(Panel(30), 50);
    Frame(4000);
    EXPECT_EQ(Panel(30), 95) << "consumption first, then filling";
    // This step settles the order of burning and filling: 95 less 5 plus 50 is held at 100,
    // whereas filling first would leave 95. At 4000 both orders give 95.
    Frame(5000);
    EXPECT_EQ(Panel(30), 100) << "never above the capacity";
}

// The cut belongs to the moment of running empty, which never comes here, so power 5 passes
// although there is no fuel. Once 50 units are in, the tachometer shows 20 km/h times 30, that is
// 600.
TEST_P(FuelTank, TankStartedEmptyPlacesNoCut)
{
    Start("traction=2\ngearratios=30\nfuelconsumption=5\nfuelstartamount=0\nfuelcapacity=100\n"
          "fuelfillspeed=50\nfuelindicator=30\ntachometer=40\n");
    Frame(1000, 20.0f, 0.0);
    host->KeyDown(3);
    Drive(1, 5, 0);
    HandleCommand out = RunUntil(3000);
    EXPECT_EQ(out.power, 5);
    EXPECT_EQ(Panel(40), 0) << "no fuel: the tachometer rests";
    PassFillingPoint(20.0f, 1);
    Frame(3500, 0.0f, 0.0);
    Frame(4000);
    EXPECT_EQ(Panel(30), 50);
    EXPECT_EQ(Frame(4020, 20.0f, 0.0).power, 5);
    EXPECT_EQ(Panel(40), 600);
}

// With a second value of 20 the indicator is a lamp instead of a gauge. The percentage is cut to a
// whole number before it is compared, and 20 itself still lights the lamp, so it comes on at 209
// of 1000 and not only at 200.
TEST_P(FuelTank, LowLevelLampByPercentageOfTheCapacity)
{
    Start("traction=2\nfuelconsumption=1\nfuelstartamount=211\nfuelcapacity=1000\n"
          "fuelindicator=30,20\n");
    Frame(1000, 10.0f, 0.0);
    EXPECT_EQ(Panel(30), 0) << "211: 21 %";
    struct Row {
        int32_t time, lamp;
    } rows[] = {{2000, 0} /* 210 */, {3000, 1} /* 209: 20.9 truncated */, {12000, 1} /* 200 */};
    for (const Row &row : rows) {
        RunUntil(row.time, 500);
        EXPECT_EQ(Panel(30), row.lamp) << row.time;
    }
}

// The rows form one journey and keep their order: each starts inside or outside the area as the
// row before left it. That is why the same beacon at a stand shows 0 in the fifth row and the last
// row still shows 1.
TEST_P(FuelTank, FillingAreaFollowsTheDirectionOfTravel)
{
    Start("traction=2\nfuelfillindicator=31\n");
    Frame(1000, 0.0f, 0.0);
    struct Row {
        float speed;
        int32_t optional;
        int32_t lamp; /* shown once stopped */
    } rows[] = {
        {10.0f, 1, 1},  /* entering forwards */
        {-5.0f, 1, 0},  /* the entry beacon read backwards is an exit */
        {-5.0f, 0, 1},  /* and the exit beacon an entry */
        {5.0f, 7, 0},   /* any other value marks the exit */
        {0.0f, 1, 0},   /* at a stand nothing changes */
        {10.0f, 1, 1},
        {0.0f, 0, 1},
    };
    for (const Row &row : rows) {
        PassFillingPoint(row.speed, row.optional);
        Frame(now_ + 20, 0.0f, 0.0);
        EXPECT_EQ(Panel(31), row.lamp) << row.speed << " km/h, optional " << row.optional;
    }
}

// Even 0.01 km/h counts as moving, so two seconds inside the area add nothing. The step clock runs
// on meanwhile, which puts the first fill at 6000, 980 ms after the stop at 5020.
TEST_P(FuelTank, FillsOnlyAtAStandOfExactlyZero)
{
    Start("traction=2\nfuelstartamount=0\nfuelcapacity=1000\nfuelfillspeed=50\nfuelindicator=30\n"
          "fuelfillindicator=31\n");
    Frame(1000, 10.0f, 0.0);
    PassFillingPoint(10.0f, 1);
    RunUntil(3000, 100);
    for (int32_t time = 3100; time <= 5000; time += 100)
        Frame(time, 0.01f, 0.0);
    EXPECT_EQ(Panel(31), 0);
    EXPECT_EQ(Panel(30), 0);
    Frame(5020, 0.0f, 0.0);
    EXPECT_EQ(Panel(31), 1);
    EXPECT_EQ(Panel(30), 0);
    Frame(5999);
    EXPECT_EQ(Panel(30), 0);
    Frame(6000);
    EXPECT_EQ(Panel(30), 50);
}

// Steam times its filling differently from the diesel. More than a second has passed since 1000,
// so the stop at 10500 fills at once, but only one step, and the next second counts from that
// fill.
TEST_P(FuelTank, SteamFillingStartsAtTheStopWithoutCatchingUp)
{
    Start("traction=1\nfuelstartamount=0\nfuelcapacity=1000\nfuelfillspeed=50\nfuelindicator=30\n"
          "fuelfillindicator=31\n");
    Frame(1000, 10.0f, 0.0);
    host->Initialize(2); /* the filling timer now runs from 1000 */
    RunUntil(10000, 500);
    PassFillingPoint(10.0f, 1);
    Frame(10500, 0.0f, 0.0);
    EXPECT_EQ(Panel(31), 1);
    EXPECT_EQ(Panel(30), 50) << "the first standstill frame fills";
    Frame(11480);
    EXPECT_EQ(Panel(30), 50);
    Frame(11500);
    EXPECT_EQ(Panel(30), 100);
    // Three and a half seconds without a frame still give a single fill, and the timer starts over
    // at 15000. The diesel would make up the missed steps in the following frames.
    Frame(15000);
    EXPECT_EQ(Panel(30), 150);
    Frame(15001);
    EXPECT_EQ(Panel(30), 150) << "no catching up";
    Frame(15999);
    EXPECT_EQ(Panel(30), 150);
    Frame(16000);
    EXPECT_EQ(Panel(30), 200);
}

TEST_P(FuelTank, SteamFillingTimerStartsAtTheFirstStopAfterStart)
{
    /* Initialised before any frame: the timer has not started, and the
     * first standstill frame in the area starts it. */
    Start("traction=1\nfuelstartamount=0\nfuelcapacity=1000\nfuelfillspeed=50\nfuelindicator=30\n");
    Frame(1000, 10.0f, 0.0);
    PassFillingPoint(10.0f, 1);
    // Starts the timer without filling, unlike the test above, where Initialize had already set
    // it. The first 50 units follow a full second later, at 6000.
    Frame(5000, 0.0f, 0.0);
    EXPECT_EQ(Panel(30), 0);
    Frame(5999);
    EXPECT_EQ(Panel(30), 0);
    Frame(6000);
    EXPECT_EQ(Panel(30), 50);
}

TEST_P(FuelTank, FillingHoldsTheTankAtItsCapacity)
{
    /* Started above the capacity: the first filling step brings it down. */
    for (const char *model : {"1", "2"}) {
        Start(std::string("traction=") + model +
              "\nfuelstartamount=150\nfuelcapacity=100\nfuelfillspeed=50\nfuelindicator=30\n"
              "fuelfillindicator=31\nboilerwatertosteamrate=0\n");
        Frame(1000, 10.0f, 0.0);
        PassFillingPoint(10.0f, 1);
        Frame(1500, 0.0f, 0.0);
        EXPECT_EQ(Panel(30), 150) << "traction=" << model;
        for (int32_t step = 1; step <= 3; step++) {
            // The diesel fills on the clock from 1000 and steam a second after its stop at 1500,
            // so by 2500 both have made their first step. The later rounds show that the tank then
            // stays at 100 with the lamp on.
            RunUntil(1500 + step * 1000, 100);
            EXPECT_EQ(Panel(30), 100) << "traction=" << model << ", step " << step;
            EXPECT_EQ(Panel(31), 1) << "traction=" << model << ", step " << step;
        }
    }
}

// The lamp has to be worked out again after each kind of step, not just after burning. In the
// first half a fill raises 200 to 210, or 21 %, and the lamp goes out.
TEST_P(FuelTank, LowLevelLampFollowsFillingAndInjectorSteps)
{
    /* Capacity 1000, lamp at 20 % or less. */
    const std::string lamp = "fuelcapacity=1000\nfuelindicator=30,20\n";
    Start("traction=2\nfuelstartamount=200\nfuelfillspeed=10\n" + lamp);
    Frame(1000, 10.0f, 0.0);
    EXPECT_EQ(Panel(30), 1);
    PassFillingPoint(10.0f, 1);
    Frame(1500, 0.0f, 0.0);
    Frame(2000);
    EXPECT_EQ(Panel(30), 0) << "filled to 210";

    // The second half starts afresh at 1000 with steam, where the injector draws on the same tank:
    // 10 units at 2000 bring 210 down to 20 % and light the lamp.
    Start("traction=1\nfuelstartamount=210\ninjectorrate=10\ninjectortogglekey=9\n" + lamp);
    Frame(1000);
    EXPECT_EQ(Panel(30), 0);
    host->KeyDown(9);
    Frame(1999);
    EXPECT_EQ(Panel(30), 0);
    Frame(2000);
    EXPECT_EQ(Panel(30), 1) << "the injector took it down to 200";
}

/* Corners: the empty-tank cut over repeated fills and initialisations, the
 * indicator without a capacity, filling point beacons that do not count. */
TEST_P(FuelTank, NoConsumptionWithoutAPositiveIdleRateNorOutsideTheDiesel)
{
    // A negative idle rate switches consumption off just as 0 does, and the other two models
    // ignore the setting. Five seconds at notch 2 would otherwise show on the gauge.
    const char *configs[] = {
        "traction=2\nfuelconsumption=-3,5,10\n",
        "traction=1\nfuelconsumption=5\n",
        "traction=0\nfuelconsumption=5\n",
    };
    for (const char *config : configs) {
        SCOPED_TRACE(config);
        Start(std::string(config) + "fuelcapacity=1000\nfuelstartamount=100\nfuelindicator=20\n");
        Frame(1000, 30.0f, 0.0);
        Drive(1, 2, 0);
        RunUntil(6000, 100);
        EXPECT_EQ(Panel(FUEL), 100);
    }
}

TEST_P(FuelTank, EveryEmptyingCutsAgainAfterFillsAndInitialisations)
{
    Start("traction=2\nfuelconsumption=5\nfuelstartamount=5\nfuelcapacity=5\n"
          "fuelfillspeed=5\n");
    Frame(1000, 10.0f, 0.0);
    Drive(1, 3, 0);
    struct Case {
        int32_t time;
        float speed;
        int power;
    };
    /* Empty at 2000; a fill at 3000 (after the empty tank burnt nothing);
     * moving off, empty again at 4000; reinitialised full, empty at 6000. */
    const Case cases[] = {
        {1999, 10, 3}, {2000, 10, 0}, {2500, 0, 0}, {3000, 0, 3},
        {3500, 10, 3}, {4000, 10, 0}, {4999, 10, 0},
    };
    for (const Case &c : cases) {
        // Sent before the standing frame, while the last known speed is still 10 km/h; at a stand
        // the beacon would not count as an entry.
        if (c.time == 2500)
            host->SetBeaconData(Beacon(22, 0, 1));
        if (c.time == 3500)
            host->SetBeaconData(Beacon(22, 0, 0));
        EXPECT_EQ(Frame(c.time, c.speed, 0.0).power, c.power) << "at " << c.time;
    }
    // Fills the tank to 5 again and withdraws the cut. The next step is due at 5999, and its 5
    // units empty the tank once more, so the cut must work a second time after a restart.
    host->Initialize(2); /* the fuel clock from 4999 */
    Drive(1, 3, 0);
    EXPECT_EQ(Frame(5998).power, 3);
    EXPECT_EQ(Frame(5999).power, 0);
    // Moving the handle to 0 and back to another notch must not lift the cut; without a fill it
    // stays.
    host->SetPower(0);
    host->SetPower(4);
    EXPECT_EQ(Frame(6100).power, 0);
}

TEST_P(FuelTank, FillOfATankStartedEmptyWithdrawsNothing)
{
    Start("traction=2\ngearratios=10\ntachometer=10\nfuelconsumption=5\nfuelstartamount=0\n"
          "fuelcapacity=100\nfuelfillspeed=50\nfuelindicator=20\n");
    Frame(1000, 20.0f, 0.0);
    host->KeyDown(UP);
    Drive(1, 3, 0);
    EXPECT_EQ(Frame(1100).power, 3);
    EXPECT_EQ(Panel(TACHO), 0);
    RunUntil(2500, 100);
    EXPECT_EQ(Panel(FUEL), 0);
    host->SetBeaconData(Beacon(22, 0, 1));
    Frame(2600, 0.0f, 0.0);
    EXPECT_EQ(Frame(3000).power, 3);
    EXPECT_EQ(Panel(FUEL), 50);
    /* The fill withdrew nothing: neutral still cuts the power. */
    host->SetPower(0);
    // The handle was put to 0 first because the key is refused with power taken. Neutral now
    // places a cut of its own, which must hold: a fill that withdrew a cut never placed could
    // upset it.
    host->KeyDown(DOWN);
    host->SetPower(3);
    EXPECT_EQ(Frame(3100).power, 0);
}

// At 20 km/h and ratio 10 the engine turns at 200. One unit is left at 2000 and is enough to keep
// it turning; the step at 3000 takes the tank to 0, and the tachometer falls in that same frame.
TEST_P(FuelTank, TachometerRestsFromTheFrameTheTankEmpties)
{
    Start("traction=2\ngearratios=10\ntachometer=10\nfuelconsumption=5\nfuelstartamount=6\n"
          "fuelcapacity=100\n");
    Frame(1000, 20.0f, 0.0);
    host->KeyDown(UP);
    Frame(1100);
    EXPECT_EQ(Panel(TACHO), 200);
    Frame(2000); /* 1 left */
    EXPECT_EQ(Panel(TACHO), 200);
    Frame(3000);
    EXPECT_EQ(Panel(TACHO), 0);
}

TEST_P(FuelTank, IndicatorAtInitialisationInEveryModelAndWithoutACapacity)
{
    struct Case {
        const char *traction;
        int indicatorThreshold; /* -1: gauge */
        int capacity, start, shown;
    };
    // The lamp needs a share of the capacity, which cannot be formed from 0 or less, so the
    // indicator is left alone there. 209 of 1000 is 20.9 %, cut to 20, and lights it. The gauge
    // needs no capacity and passes on even -7.
    const Case cases[] = {
        {"0", 20, 1000, 0, 1},    {"1", 20, 1000, 1000, 0}, {"3", 20, 1000, 209, 1},
        {"2", 20, 0, 0, 0},       {"2", 20, -5, 0, 0},      /* no capacity: not written */
        {"2", -1, 1000, 345, 345}, {"0", -1, 1, -7, -7},    /* a gauge shows it as it is */
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "traction " << c.traction << ", threshold "
                                        << c.indicatorThreshold << ", " << c.start << " of "
                                        << c.capacity);
        std::string indicator = "fuelindicator=20";
        // The gauge form has a single value, so the threshold is added only for the lamp.
        if (c.indicatorThreshold != -1)
            indicator += "," + std::to_string(c.indicatorThreshold);
        Start(std::string("traction=") + c.traction + "\n" + indicator +
              "\nfuelcapacity=" + std::to_string(c.capacity) +
              "\nfuelstartamount=" + std::to_string(c.start) + "\n");
        Frame(1000, 0.0f, 0.0);
        EXPECT_EQ(Panel(FUEL), c.shown);
    }
}

TEST_P(FuelTank, OnlyMovingPastAFillingPointBeaconCounts)
{
    struct Case {
        bool inside;
        float speed;
        int type, optional;
        int lamp;
    };
    // Other beacon types change nothing, inside or outside. An optional value of -1 marks the exit
    // like any value but 1, so read backwards it is an entry. Negative zero counts as a stand:
    // taken as backwards, the exit beacon would enter the area and the entry beacon would leave
    // it.
    const Case cases[] = {
        {false, 10, 21, 1, 0},    {true, 10, 20, 0, 1},    {true, 10, 44000, 0, 1},
        {false, 10, 22, -1, 0},   {false, -10, 22, -1, 1}, {false, -0.0f, 22, 0, 0},
        {true, -0.0f, 22, 1, 1},  {true, -0.0f, 22, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << (c.inside ? "inside" : "outside") << ", speed "
                                        << c.speed << ", type " << c.type << ", optional "
                                        << c.optional);
        Start("traction=2\nfuelfillindicator=21\n");
        Frame(1000, 10.0f, 0.0);
        // Enters the area at the 10 km/h of the first frame, before the speed under test is set.
        if (c.inside)
            host->SetBeaconData(Beacon(22, 0, 1));
        Frame(1100, c.speed, 0.0);
        host->SetBeaconData(Beacon(c.type, 0, c.optional));
        Frame(1200, 0.0f, 0.0);
        EXPECT_EQ(Panel(FILL_LAMP), c.lamp);
    }
}
