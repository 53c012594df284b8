/* AWS and TPWS train protection: magnets and sensors on the track (beacons
 * 44000 to 44004), the cab's horn, bell and lamps, and the two emergency
 * brake requests, each placed and withdrawn through the arbitration. */
#include "br_safety.h"

#include <cstdint>

#include "../config/confload.h"
#include "../control/traincontrol.h"
#include "../host/atsplugin.h"
#include "../host/refusals.h"
#include "../host/tools.h"

enum { AWS_IDLE = -1, AWS_BRAKE = -2 }; /* markers of awsTimer */
enum { TEST_NONE = 0, TEST_PENDING = 1, TEST_RUNNING = 2 };
static const int32_t TIMER_STOPPED = -1;

static int32_t awsTimer;
static bool awsStop;    /* the AWS emergency request is in force */
static bool awsRelease; /* acknowledged while moving: release at standstill */
static bool tpwsTrainstop; /* the TPWS emergency request is in force */
static bool tpwsRelease;   /* reset while moving: release after the stop delay */
static int8_t tpwsStartupTest;
static Indicator brakeDemand;
static int32_t stopTimer;
static int32_t overrideTimer;
static Indicator stopOverride;

static bool AtStandstill() { return gState.speed == 0.0f; }

/* The float speed against a whole-number setting, exactly for any value. */
static double Speed() { return gState.speed; }

/* -1 in a key setting leaves the key unassigned, whatever code arrives. */
static bool IsKey(int32_t key, int32_t setting) { return setting != -1 && key == setting; }

/* Seconds as milliseconds; a delay too long for the clock never ends and
 * one too negative ends at once, as their signs say. */
static int32_t Milliseconds(int32_t seconds)
{
    return Saturate(int64_t{seconds} * 1000);
}

static void SetSteady(Indicator &lamp, int32_t value)
{
    lamp.showValue = value;
    lamp.blinkTimer = -1;
    lamp.lit = true;
}

static void SetBlinking(Indicator &lamp, int32_t value)
{
    lamp.showValue = value;
    lamp.blinkTimer = gState.time;
    lamp.lit = true;
}

/* The flag and the request change together; every caller has tested the
 * flag first, so each request is placed once and withdrawn once. Both are
 * rare, and kept out of the frame's way. */
[[gnu::cold]] static void AwsBrake(bool on)
{
    awsStop = on;
    OperateBrake(EmergencyBrakeNotch(), on, ATS_BY_AWS, Opt(K_awsdelay));
}

/* The sensor that tripped, and its limit, go with the request. */
[[gnu::cold]] static void TpwsBrake(bool on, int32_t sensor = 0, int32_t limit = 0)
{
    tpwsTrainstop = on;
    OperateBrake(EmergencyBrakeNotch(), on, ATS_BY_TPWS, sensor, limit);
}

static void AwsIndicator(int32_t value) { SetPanel(Opt(K_awsindicator), value); }
static void Horn(int32_t command) { SetSound(Opt(K_awswarningsound), command); }
static void Bell(int32_t command) { SetSound(Opt(K_awsclearsound), command); }
static void TpwsAlarm(int32_t command) { SetSound(Opt(K_tpwswarningsound), command); }

static bool AwsCountdownRunning() { return awsTimer != AWS_IDLE && awsTimer != AWS_BRAKE; }

void InitBRSafety()
{
    awsTimer = AWS_IDLE;
    awsStop = false;
    awsRelease = false;
    tpwsTrainstop = false;
    tpwsRelease = false;
    tpwsStartupTest = static_cast<int8_t>(Opt(K_startuptest) <= 1 ? Opt(K_startuptest) : 1);
    Horn(SoundStop);
    Bell(SoundStop);
    brakeDemand = NewIndicator(K_tpwsindicator, 0);
    stopTimer = TIMER_STOPPED;
    overrideTimer = TIMER_STOPPED;
    stopOverride = NewIndicator(K_tpwsindicator2, 0);
}

void DestroyBRSafety() {}

static void ReleaseAws()
{
    AwsBrake(false);
    AwsIndicator(0);
    Horn(SoundStop);
    awsTimer = AWS_IDLE;
    awsRelease = false;
}

static void ReleaseTpws()
{
    TpwsBrake(false);
    SetSteady(brakeDemand, 0);
    tpwsRelease = false;
}

static void EndOverride()
{
    overrideTimer = TIMER_STOPPED;
    SetSteady(stopOverride, 0);
}

static bool StopDelayPassed()
{
    return stopTimer != TIMER_STOPPED &&
           tOn(stopTimer, gState.time, Milliseconds(Opt(K_tpwsstopdelay)));
}

static void AwsMagnet(bool warning)
{
    if (warning) {
        AwsIndicator(Opt(K_awsindicatorappear) == 1 ? 1 : 0);
        Horn(SoundPlayLooping);
        Bell(SoundStop);
        /* A warning during a countdown does not give the driver more time. */
        if (awsTimer == AWS_IDLE)
            awsTimer = gState.time;
    } else {
        AwsIndicator(0);
        Horn(SoundStop);
        Bell(SoundPlayOnce);
        /* A clear magnet does not undo a brake already applied. */
        if (AwsCountdownRunning())
            awsTimer = AWS_IDLE;
    }
}

static void TripTpws(const ATS_BEACONDATA &beacon)
{
    SetBlinking(brakeDemand, 1);
    TpwsAlarm(SoundPlayLooping);
    TpwsBrake(true, beacon.type, beacon.optional);
    stopTimer = TIMER_STOPPED;
    tpwsRelease = false;
}

/* A train-stop sensor trips at danger; an overspeed sensor trips when the
 * train is faster than its limit, the one of a signal only at danger. */
static bool TpwsTrips(const ATS_BEACONDATA &beacon)
{
    switch (beacon.type) {
    case 44003: return beacon.signal <= 0;
    case 44002: return beacon.signal <= 0 && Speed() > beacon.optional;
    case 44004: return Speed() > beacon.optional;
    default: return false;
    }
}

static void TpwsSensor(const ATS_BEACONDATA &beacon)
{
    if (tpwsTrainstop)
        return;
    /* The override lets the train pass one train-stop sensor, whatever its
     * signal shows, and blinds the overspeed sensors until then. */
    if (overrideTimer != TIMER_STOPPED) {
        if (beacon.type == 44003)
            EndOverride();
        return;
    }
    if (TpwsTrips(beacon))
        TripTpws(beacon);
}

void SetBRSafetyStatus(const ATS_BEACONDATA &beacon)
{
    /* Equipment is fitted by system=: 1 AWS, 2 AWS and TPWS, 3 only the
     * TPWS train-stop sensors. A beacon passed backwards means nothing. */
    int32_t system = Opt(K_system);
    if (beacon.type < 44000 || beacon.type > 44004 || gState.speed < 0.0f)
        return;
    bool awsFitted = system == 1 || system == 2;
    if (awsFitted && (beacon.type == 44000 || beacon.type == 44001))
        AwsMagnet(beacon.type == 44001 || beacon.signal <= 3 || Speed() <= Opt(K_awsminspeed));
    if (system == 2 || (system == 3 && beacon.type == 44003))
        TpwsSensor(beacon);
}

void BRSafety()
{
    if (Opt(K_system) == 0)
        return;
    int32_t now = gState.time;
    if (AwsCountdownRunning() && tOn(awsTimer, now, Opt(K_awsdelay)) && !awsStop) {
        awsTimer = AWS_BRAKE;
        AwsBrake(true);
        awsRelease = false;
    }
    ShowIndicator(brakeDemand);
    ShowIndicator(stopOverride);
    if (AtStandstill()) {
        if (stopTimer == TIMER_STOPPED)
            stopTimer = now;
        if (awsRelease)
            ReleaseAws();
        if (tpwsRelease && StopDelayPassed())
            ReleaseTpws();
    }
    if (overrideTimer != TIMER_STOPPED &&
        tOn(overrideTimer, now, Milliseconds(Opt(K_tpwsoverridelifetime))))
        EndOverride();
}

static void EndStartupTest()
{
    AwsIndicator(1);
    Horn(SoundStop);
    if (Opt(K_startuptest) == 2) {
        Bell(SoundPlayOnce);
        SetSteady(brakeDemand, 0);
        SetSteady(stopOverride, 0);
        SetPanel(Opt(K_tpwsindicator3), 0);
    }
    tpwsStartupTest = TEST_NONE;
}

/* An acknowledge that does nothing is worth a note where AWS is fitted,
 * unless the same key is at the same time resetting a TPWS demand. */
static void RefuseAcknowledge(bool resetsTpws)
{
    int32_t system = Opt(K_system);
    if (resetsTpws || (system != 1 && system != 2))
        return;
    NoteRefusal(awsStop ? ATS_REFUSED_AWS_BRAKE_MOVING : ATS_REFUSED_AWS_NO_WARNING);
}

static void AcknowledgeAws(bool resetsTpws)
{
    if (OptCount(K_awsacknowledgekey) > 1)
        SetPanel(OptAt(K_awsacknowledgekey, 1, -1), 1);
    if (tpwsStartupTest == TEST_RUNNING) {
        EndStartupTest();
    } else if (AwsCountdownRunning()) {
        AwsIndicator(1);
        Horn(SoundStop);
        awsTimer = AWS_IDLE;
    } else if (awsTimer == AWS_BRAKE && awsStop &&
               (AtStandstill() || Opt(K_awsbrakecancel) != 0)) {
        if (Opt(K_awsbrakecancel) == 1)
            awsRelease = true;
        else
            ReleaseAws();
    } else {
        RefuseAcknowledge(resetsTpws);
    }
}

/* What the stop delay still asks, read without running its timer again:
 * all of it until a frame at a stand has started it, more than all of it
 * when the clock has jumped back since. */
static void RefuseEarlyReset()
{
    int32_t delay = Milliseconds(Opt(K_tpwsstopdelay));
    int32_t waited = stopTimer == TIMER_STOPPED || stopTimer == 0
                         ? 0
                         : static_cast<int32_t>(static_cast<uint32_t>(gState.time) -
                                                static_cast<uint32_t>(stopTimer));
    NoteRefusal(ATS_REFUSED_TPWS_RESET_EARLY, Saturate(int64_t{delay} - waited));
}

static void ResetTpws()
{
    SetSteady(brakeDemand, 1);
    switch (Opt(K_tpwsbrakecancel)) {
    case 0:
        if (!AtStandstill()) {
            NoteRefusal(ATS_REFUSED_TPWS_RESET_MOVING);
            return;
        }
        if (!StopDelayPassed()) {
            RefuseEarlyReset();
            return;
        }
        break;
    case 1:
        tpwsRelease = true;
        TpwsAlarm(SoundStop);
        return;
    default:
        break;
    }
    ReleaseTpws();
    TpwsAlarm(SoundStop);
}

static void ToggleOverride()
{
    if (overrideTimer != TIMER_STOPPED) {
        EndOverride();
    } else {
        overrideTimer = gState.time;
        SetBlinking(stopOverride, 1);
    }
}

void BRSafetyKeyPressed(int32_t key)
{
    /* One key may serve several functions; each acts in turn. */
    bool resetsTpws = IsKey(key, Opt(K_tpwsresetkey)) && tpwsTrainstop;
    if (IsKey(key, Opt(K_awsacknowledgekey)))
        AcknowledgeAws(resetsTpws);
    if (resetsTpws)
        ResetTpws();
    if (IsKey(key, Opt(K_tpwsoverridekey))) {
        if (!tpwsTrainstop && tpwsStartupTest == TEST_NONE)
            ToggleOverride();
        else
            NoteRefusal(ATS_REFUSED_TPWS_OVERRIDE, tpwsTrainstop ? 1 : 2);
    }
}

void BRSafetyKeyReleased(int32_t key)
{
    if (IsKey(key, Opt(K_awsacknowledgekey)) && OptCount(K_awsacknowledgekey) > 1)
        SetPanel(OptAt(K_awsacknowledgekey, 1, -1), 0);
}

void BRSafetyReverserMovedOff()
{
    if (tpwsStartupTest != TEST_PENDING)
        return;
    Horn(SoundPlayLooping);
    if (Opt(K_startuptest) == 2) {
        SetSteady(brakeDemand, 1);
        SetSteady(stopOverride, 1);
        SetPanel(Opt(K_tpwsindicator3), 1);
    }
    tpwsStartupTest = TEST_RUNNING;
}
