/* Handle arbitration. */
#include "traincontrol.h"

#include <new>

#include "../config/confload.h"
#include "../host/atsplugin.h"
#include "../host/refusals.h"
#include "../host/tools.h"

/* Counts beyond this are no train's; the cap keeps the counter arrays and
 * the notch arithmetic bounded whatever the host sends. */
static const int32_t MAX_NOTCHES = 1000;

// Indexed by position + 1: slot 0 counts requests for -1, slot 1 for neutral and slot 2 for +1.
static int32_t reverserLock[3];
static int32_t *powerLock = nullptr;
static int32_t *brakeLock = nullptr;
static int32_t brakeCount = 0; /* full-service notch the counters are sized for */
static int32_t powerCount = 0;
// Latched by OperateBrake whenever a brake notch above 0 is in effect, whatever the setting.
// Releasing the brake does not clear it; SetPowerHandle does, when the driver's power handle moves
// to or from 0.
static bool tractionInterlock = false;
static bool initialized = false;
/* The neutral-reverser brake notch requested, or -1: one request at most. */
static int32_t neutralBrakeNotch = -1;

/* Who asked for what: one note per source and notch, fixed in size so that
 * noting never allocates. A source holds a few notches at a time; should
 * the table fill, the listing misses the further notes, never the counters
 * their requests. */
enum { MAX_NOTES = 64 };
// Only the first noteCount entries are valid, and their order means nothing, since dropping a note
// moves the last one into its place.
static AtsRequest notes[MAX_NOTES];
static int32_t noteCount = 0;

static int32_t ClampNotches(int32_t count)
{
    return count < 0 ? 0 : count > MAX_NOTCHES ? MAX_NOTCHES : count;
}

int32_t ServiceBrakeNotch() { return brakeCount; }
int32_t EmergencyBrakeNotch() { return brakeCount + 1; }
int32_t PowerNotchCount() { return powerCount; }

int32_t BrakeRequests(int32_t notch)
{
    // The counters run from 0 to brakeCount + 1, the top one being emergency. With 7 service
    // notches, 8 is still valid and 9 gives 0.
    return brakeLock && notch >= 0 && notch <= brakeCount + 1 ? brakeLock[notch] : 0;
}

int32_t PowerRequests(int32_t notch)
{
    return powerLock && notch >= 0 && notch <= powerCount ? powerLock[notch] : 0;
}

int32_t ReverserRequests(int32_t position)
{
    return position >= -1 && position <= 1 ? reverserLock[position + 1] : 0;
}

static AtsRequest *FindNote(int32_t kind, int32_t notch, int32_t source)
{
    for (int32_t i = 0; i < noteCount; i++)
        if (notes[i].kind == kind && notes[i].notch == notch && notes[i].source == source)
            return &notes[i];
    return nullptr;
}

/* A withdrawal without a request is noted too (count below 0), as the
 * counters count it; a note that falls back to 0 is dropped. */
static void Note(int32_t kind, int32_t notch, bool on, AtsRequestSource source, int32_t value,
                 int32_t of)
{
    AtsRequest *note = FindNote(kind, notch, source);
    if (!note) {
        if (noteCount == MAX_NOTES)
            return;
        note = &notes[noteCount++];
        *note = AtsRequest{kind, notch, 0, source, 0, 0};
    }
    note->count += on ? 1 : -1;
    if (on) {
        note->value = value;
        note->of = of;
    }
    // The last note fills the hole, so a pointer from an earlier FindNote may now show a different
    // note.
    if (note->count == 0)
        *note = notes[--noteCount];
}

// The whole note moves, count included, so the later withdrawal has to name the new source.
// Nothing happens if the new source already has a note at this notch: two notes with the same key
// would leave FindNote seeing only the first.
void RetagPowerRequest(int32_t notch, AtsRequestSource from, AtsRequestSource to, int32_t value,
                       int32_t of)
{
    AtsRequest *note = FindNote(ATS_REQUEST_POWER, notch, from);
    if (!note || FindNote(ATS_REQUEST_POWER, notch, to))
        return;
    note->source = to;
    note->value = value;
    note->of = of;
}

static bool InterlockCutsPower()
{
    return tractionInterlock && Opt(K_tractioninterlock) == 1;
}

// The highest notch with a positive count wins. With the driver at 3 and a device at 8, the brake
// is 8; once the device withdraws, the scan falls back to 3. If no count is positive, the handle
// keeps its last value.
void OperateBrake(int32_t notch, bool on, AtsRequestSource source, int32_t value, int32_t of)
{
    if (!brakeLock || notch < 0 || notch > brakeCount + 1)
        return;
    Note(ATS_REQUEST_BRAKE, notch, on, source, value, of);
    brakeLock[notch] += on ? 1 : -1;
    int32_t effective = brakeCount + 1;
    while (effective >= 0 && brakeLock[effective] <= 0)
        effective--;
    if (effective < 0)
        return;
    gHandles.brake = effective;
    if (effective > 0) {
        tractionInterlock = true;
        if (Opt(K_tractioninterlock) == 1)
            gHandles.power = 0;
    }
}

// The lowest requested notch wins, the reverse of the brake: the driver at 4 and a limit at 2 give
// 2, and a request for 0 cuts power. The counters are updated even while the interlock holds power
// at 0, so requests and withdrawals stay paired for when it lets go.
void OperatePower(int32_t notch, bool on, AtsRequestSource source, int32_t value, int32_t of)
{
    if (!powerLock || notch < 0 || notch > powerCount)
        return;
    Note(ATS_REQUEST_POWER, notch, on, source, value, of);
    powerLock[notch] += on ? 1 : -1;
    if (InterlockCutsPower()) {
        gHandles.power = 0;
        return;
    }
    for (int32_t effective = 0; effective <= powerCount; effective++) {
        if (powerLock[effective] > 0) {
            gHandles.power = effective;
            return;
        }
    }
}

void OperateReverser(int32_t position, bool on, AtsRequestSource source)
{
    if (position < -1 || position > 1)
        return;
    Note(ATS_REQUEST_REVERSER, position, on, source, 0, 0);
    reverserLock[position + 1] += on ? 1 : -1;
    // Neutral beats both directions, and +1 beats -1. With no positive count the reverser stays
    // where it was.
    if (reverserLock[1] > 0)
        gHandles.reverser = 0;
    else if (reverserLock[2] > 0)
        gHandles.reverser = 1;
    else if (reverserLock[0] > 0)
        gHandles.reverser = -1;
    SetPanel(Opt(K_effectivervrindex), gHandles.reverser == -1 ? 2 : gHandles.reverser);
}

void SetBrakeHandle(int32_t notch)
{
    // The old notch must be withdrawn while gDriver still holds it; otherwise its count would stay
    // behind and keep the brake on.
    OperateBrake(gDriver.brake, false, ATS_BY_DRIVER);
    OperateBrake(notch, true, ATS_BY_DRIVER);
    gDriver.brake = notch;
}

void SetPowerHandle(int32_t notch)
{
    // This comes before the two requests so that they already see the latch open and can set the
    // power. A move from 3 to 2 leaves it latched, while 3 to 0 or 0 to 1 clears it.
    if (notch == 0 || gDriver.power == 0)
        tractionInterlock = false;
    OperatePower(gDriver.power, false, ATS_BY_DRIVER);
    OperatePower(notch, true, ATS_BY_DRIVER);
    gDriver.power = notch;
    // The driver's request stands all the same; the doors' request at 0 outranks it, and this only
    // reports why no power comes.
    if (notch > 0 && FindNote(ATS_REQUEST_POWER, 0, ATS_BY_DOORS))
        NoteRefusal(ATS_REFUSED_POWER_DOORS_OPEN, notch);
}

/* The neutral-reverser brake follows the driver's reverser, but as one
 * request: a repeated report of the same position neither stacks nor
 * withdraws what was never placed. */
static void FollowNeutralBrake(int32_t position)
{
    int32_t setting = Opt(K_neutralrvrbrake);
    bool wanted = setting != 0 && position == 0;
    if (neutralBrakeNotch != -1 && !wanted) {
        OperateBrake(neutralBrakeNotch, false, ATS_BY_NEUTRAL_REVERSER);
        neutralBrakeNotch = -1;
    } else if (neutralBrakeNotch == -1 && wanted) {
        // The notch is remembered so that the withdrawal names the one that was requested.
        neutralBrakeNotch = setting == 1 ? ServiceBrakeNotch() : EmergencyBrakeNotch();
        OperateBrake(neutralBrakeNotch, true, ATS_BY_NEUTRAL_REVERSER);
    }
}

void SetReverserHandle(int32_t position)
{
    bool moving = gState.speed != 0.0f;
    int32_t control = Opt(K_reversercontrol);
    // Refused before anything changes, so the earlier request and gDriver stay in step. Neutral is
    // still accepted while moving.
    if (control == 1 && moving && position != 0) {
        NoteRefusal(ATS_REFUSED_REVERSER_MOVING, position);
        return;
    }
    OperateReverser(gDriver.reverser, false, ATS_BY_DRIVER);
    OperateReverser(position, true, ATS_BY_DRIVER);
    gDriver.reverser = position;
    FollowNeutralBrake(position);
    if (control == 2 && moving)
        OperateReverser(0, true, ATS_BY_REVERSER_LOCK);
}

static int32_t InitialBrakeNotch(int32_t mode)
{
    if (mode == 1)
        return EmergencyBrakeNotch();
    if (mode == 0)
        return ServiceBrakeNotch();
    return 0;
}

// The counts and gDriver are set first because the requests below depend on them. The arrays start
// zeroed, and if one cannot be allocated, requests for that handle are ignored. A starting brake
// notch above 0 also sets the interlock latch, which the first power handle report clears because
// gDriver.power is 0.
void InitTrainControl(int32_t initialBrakeMode)
{
    brakeCount = ClampNotches(gTrainspecs.brakeNotches);
    powerCount = ClampNotches(gTrainspecs.powerNotches);
    gDriver = DriverHandles{InitialBrakeNotch(initialBrakeMode), 0, 0};
    tractionInterlock = false;
    neutralBrakeNotch = -1;
    powerLock = new (std::nothrow) int32_t[powerCount + 1]();
    // Two more than the service notches: one for notch 0 and one for emergency.
    brakeLock = new (std::nothrow) int32_t[brakeCount + 2]();
    reverserLock[0] = reverserLock[1] = reverserLock[2] = 0;
    noteCount = 0;

    OperateReverser(0, true, ATS_BY_DRIVER);
    OperatePower(0, true, ATS_BY_DRIVER);
    OperateBrake(gDriver.brake, true, ATS_BY_DRIVER);
    FollowNeutralBrake(0);
    initialized = true;
}

void DestroyTrainControl()
{
    if (!initialized)
        return;
    delete[] powerLock;
    delete[] brakeLock;
    powerLock = nullptr;
    brakeLock = nullptr;
}

// Counting goes on past capacity while writing stops, so the result can exceed what was written: 5
// requests with a capacity of 3 fill 3 records and return 5. Notes with a negative count are left
// out.
int32_t ListRequests(AtsRequest *out, int32_t capacity)
{
    int32_t listed = 0;
    for (int32_t i = 0; i < noteCount; i++)
        if (notes[i].count > 0 && listed++ < capacity)
            out[listed - 1] = notes[i];
    if (InterlockCutsPower() && listed++ < capacity)
        out[listed - 1] = AtsRequest{ATS_REQUEST_POWER, 0, 1, ATS_BY_TRACTION_INTERLOCK, 0, 0};
    return listed;
}
