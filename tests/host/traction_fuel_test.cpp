/* Fuel tank as the host sees it: consumption per notch, the empty-tank cut,
 * gauge and low-level lamp, filling points in both directions. */
#include "host_fixture.h"

class FuelTank : public HostTest {
protected:
    void Drive(int32_t reverser, int32_t power, int32_t brake)
    {
        host->SetReverser(reverser);
        host->SetPower(power);
        host->SetBrake(brake);
    }
    /* Passes a filling-point beacon at the given speed. */
    void PassFillingPoint(float speed, int32_t optional)
    {
        Frame(now_ + 20, speed, location_);
        host->SetBeaconData(Beacon(22, 0, optional));
    }
};
HOST_TEST_SUITE(FuelTank);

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
    int32_t pause = now_ + 3000;
    for (int32_t frame = 0; frame < 4; frame++) {
        Frame(pause + frame);
        fuel -= frame < 3 ? 8 : 0;
        EXPECT_EQ(Panel(30), fuel) << "frame " << frame << " after the pause";
    }
}

TEST_P(FuelTank, NoConsumptionWithoutAnIdleRate)
{
    Start("traction=2\nfuelconsumption=0,5,10\nfuelstartamount=100\nfuelcapacity=100\n"
          "fuelindicator=30\n");
    Frame(1000, 10.0f, 0.0);
    Drive(1, 2, 0);
    RunUntil(6000, 250);
    EXPECT_EQ(Panel(30), 100);
}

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
    Frame(5000);
    EXPECT_EQ(Panel(30), 100) << "never above the capacity";
}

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
            RunUntil(1500 + step * 1000, 100);
            EXPECT_EQ(Panel(30), 100) << "traction=" << model << ", step " << step;
            EXPECT_EQ(Panel(31), 1) << "traction=" << model << ", step " << step;
        }
    }
}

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

    Start("traction=1\nfuelstartamount=210\ninjectorrate=10\ninjectortogglekey=9\n" + lamp);
    Frame(1000);
    EXPECT_EQ(Panel(30), 0);
    host->KeyDown(9);
    Frame(1999);
    EXPECT_EQ(Panel(30), 0);
    Frame(2000);
    EXPECT_EQ(Panel(30), 1) << "the injector took it down to 200";
}
