/* Windscreen wipers and rain drops.
 *
 * The drops live in a permutation of their numbers: entries below
 * unusedDrops are the drops not on the screen, the rest those on it, and
 * dropListPos is its inverse, so showing a random hidden drop and clearing
 * the one under the blade take constant time, without any search. */
#include "windshield.h"

#include "../config/confload.h"
#include "../host/atsplugin.h"
#include "../host/tools.h"

enum { MAX_DROPS = ATS_ARRAY_SIZE, MAX_STEPS_PER_FRAME = 20 };
enum { MODE_OFF, MODE_INTERMITTENT, MODE_CONTINUOUS };

static int32_t wiper;      /* blade step timer */
static int32_t holdWiper;  /* intermittent pause timer, -1 when not running */
static int32_t holdPosition;
static int32_t wiperPosition;
static int32_t wiperDirection;
static int32_t wiperMode;
static int32_t rain;
static int32_t dropTimer;
static int32_t dropInterval;
static int32_t dropList[MAX_DROPS];
static int32_t dropListPos[MAX_DROPS];
static int32_t unusedDrops;

void InitWindshield()
{
    /* A park position off the screen could never be reached again. */
    int32_t hold = Opt(K_wiperholdposition);
    holdPosition = hold < 0 ? 0 : hold > 100 ? 100 : hold;
    wiperPosition = holdPosition;
    wiper = 0;
    holdWiper = -1;
    wiperDirection = 0;
    wiperMode = MODE_OFF;
    rain = 0;
    dropTimer = 0;
    dropInterval = 0;

    int32_t &drops = gOpts[K_numberofdrops].value;
    drops = drops < 0 ? 0 : drops > MAX_DROPS ? MAX_DROPS : drops;
    unusedDrops = drops;
    /* Only the numbers of the drops configured are ever looked at. */
    for (int32_t i = 0; i < drops; i++) {
        dropList[i] = i;
        dropListPos[i] = i;
    }
}

void DestroyWindshield() {}

static int32_t Wrapped(int64_t value)
{
    return static_cast<int32_t>(static_cast<uint32_t>(value));
}

/* A pause timer that counts as already over. It must not land on the
 * stopped marker -1, nor on 0, which tOn takes for a timer not started. */
static int32_t PauseOver()
{
    int32_t timer = Wrapped(int64_t{gState.time} - Opt(K_wiperdelay) - 1);
    return timer == 0 || timer == -1 ? -2 : timer;
}

static void WiperOn()
{
    if (Opt(K_wiperdelay) == 0 || wiperMode == MODE_INTERMITTENT) {
        wiperMode = MODE_CONTINUOUS;
    } else if (wiperMode == MODE_OFF) {
        holdWiper = PauseOver();
        wiperMode = MODE_INTERMITTENT;
    }
}

static void WiperOff()
{
    if (wiperMode == MODE_OFF)
        return;
    if (Opt(K_wiperdelay) == 0) {
        wiperMode = MODE_OFF;
        return;
    }
    if (wiperMode == MODE_CONTINUOUS)
        holdWiper = -1;
    wiperMode--;
}

void WindshieldKeyPressed(int32_t key)
{
    int32_t onKey = Opt(K_wiperonkey);
    int32_t offKey = Opt(K_wiperoffkey);
    if (onKey != -1 && key == onKey)
        WiperOn();
    if (offKey != -1 && key == offKey)
        WiperOff();
}

void WindshieldBeacon(const ATS_BEACONDATA &beacon)
{
    if (beacon.type != 21 || beacon.optional < 0 || beacon.optional > 100)
        return;
    rain = beacon.optional;
    /* The first drop of new rain falls in the next frame. */
    dropInterval = 0;
    dropTimer = gState.time;
}

static void StartWiperSound()
{
    SetSound(Opt(K_wipersound), SoundPlayOnce);
}

/* Away from the hold position, towards the far end stop. */
static int32_t SweepDirection()
{
    return wiperPosition != 0 ? 1 : -1;
}

/* At the hold position the mode decides whether the blade parks, pauses
 * or starts the next sweep. */
static void DecideAtHold()
{
    switch (wiperMode) {
    case MODE_OFF:
        wiperDirection = 0;
        break;
    case MODE_INTERMITTENT:
        if (holdWiper == -1) {
            holdWiper = gState.time;
            wiperDirection = 0;
        } else if (tOn(holdWiper, gState.time, Opt(K_wiperdelay))) {
            holdWiper = -1;
            wiperDirection = SweepDirection();
        }
        break;
    default:
        wiperDirection = SweepDirection();
        break;
    }
    if (wiperDirection != 0)
        StartWiperSound();
}

/* What the panel shows for drop k. An element outside the panel reads as
 * 0 and takes no writes: a drop there falls unseen and, never wiped off,
 * stays out of the hidden region instead of crowding the visible ones out
 * of the random choice. */
static int32_t DropElement(int32_t drop)
{
    int64_t index = int64_t{Opt(K_dropstartindex)} + drop;
    return index >= 0 && index < ATS_ARRAY_SIZE ? static_cast<int32_t>(index) : -1;
}

static int32_t DropShown(int32_t element)
{
    return element == -1 ? 0 : gPanel[element];
}

/* Exchanges two entries of the permutation and keeps its inverse. */
static void SwapDrops(int32_t entryA, int32_t entryB)
{
    int32_t dropA = dropList[entryA];
    int32_t dropB = dropList[entryB];
    dropList[entryA] = dropB;
    dropList[entryB] = dropA;
    dropListPos[dropB] = entryA;
    dropListPos[dropA] = entryB;
}

static int32_t DropUnder(int32_t position)
{
    int32_t drops = Opt(K_numberofdrops);
    /* Whole numbers, so that an even share is never a float's rounding
     * short of it: 22 drops at position 50 give drop 11. */
    int32_t drop = position * drops / 100;
    return drop > drops - 1 ? drops - 1 : drop;
}

static void ClearDrop(int32_t drop)
{
    int32_t element = DropElement(drop);
    /* A drop left on the screen from before an initialisation is hidden
     * already: it is only wiped off. */
    if (DropShown(element) > 0 && dropListPos[drop] >= unusedDrops) {
        SwapDrops(dropListPos[drop], unusedDrops);
        unusedDrops++;
    }
    SetPanel(element, 0);
}

static void StepBlade()
{
    if (wiperPosition == holdPosition)
        DecideAtHold();
    if (wiperPosition == 0 || wiperPosition == 100) {
        wiperDirection = -wiperDirection;
        if (wiperDirection != 0 && gOpts[K_wipersound].next)
            StartWiperSound();
    }
    wiperPosition += wiperDirection;
    SetPanel(Opt(K_wiperindex), wiperPosition);
    if (Opt(K_numberofdrops) > 0)
        ClearDrop(DropUnder(wiperPosition));
}

/* Steps from here before the blade arrives at the hold position or an end
 * stop, where a step may turn, park or sound; 0 when this one may. */
static int32_t StraightSteps()
{
    if (wiperDirection == 0 || wiperPosition == holdPosition || wiperPosition == 0 || wiperPosition == 100)
        return 0;
    int32_t toEnd = wiperDirection > 0 ? 100 - wiperPosition : wiperPosition;
    int32_t toHold = (holdPosition - wiperPosition) * wiperDirection;
    return toHold > 0 && toHold < toEnd ? toHold : toEnd;
}

/* With the blade on one of the drops' elements, every step's write of the
 * blade shows that drop again for the clearing that follows it. */
static bool BladeOnADrop()
{
    int64_t offset = int64_t{Opt(K_wiperindex)} - Opt(K_dropstartindex);
    return offset >= 0 && offset < Opt(K_numberofdrops);
}

/* Straight steps at once. Only the last position is left on the panel;
 * a drop cleared at one step stays clear for the steps after it that are
 * over it too, so each drop is cleared once, in the order of the steps. */
static void MoveBlade(int32_t steps)
{
    bool drops = Opt(K_numberofdrops) > 0;
    int32_t cleared = -1;
    for (int32_t step = 0; step < steps; step++) {
        wiperPosition += wiperDirection;
        int32_t drop = drops ? DropUnder(wiperPosition) : -1;
        if (drop != cleared) {
            ClearDrop(drop);
            cleared = drop;
        }
    }
    SetPanel(Opt(K_wiperindex), wiperPosition);
}

/* Switched off and at rest at the hold position: a step writes what the
 * one before it wrote and leaves the blade as it was. */
static bool Parked()
{
    return wiperMode == MODE_OFF && wiperDirection == 0 && wiperPosition == holdPosition;
}

/* A frame too long for its steps loses the rest of them; the timer fires
 * once more than the steps then, as a step-by-step catch-up leaves it. */
static void AnimateBlade()
{
    int32_t firings = tFirings(wiper, gState.time, Opt(K_wiperrate) / 100, MAX_STEPS_PER_FRAME + 1);
    int32_t steps = firings < MAX_STEPS_PER_FRAME ? firings : MAX_STEPS_PER_FRAME;
    if (steps > 1 && Parked())
        steps = 1;
    while (steps > 0) {
        int32_t straight = StraightSteps();
        if (straight > steps)
            straight = steps;
        if (straight > 1 && !BladeOnADrop()) {
            MoveBlade(straight);
            steps -= straight;
        } else {
            StepBlade();
            steps--;
        }
    }
}

/* One of the drop sounds: with a count, one of that many from the first.
 * A count below one names only the first. */
static void StartDropSound()
{
    int32_t first = Opt(K_dropsound);
    if (first == -1)
        return;
    const ConfigValue *count = gOpts[K_dropsound].next;
    int64_t index = first;
    if (count)
        index += Rand() % (count->value > 1 ? count->value : 1);
    SetSound(index < ATS_ARRAY_SIZE ? static_cast<int32_t>(index) : -1, SoundPlayOnce);
}

/* Shows a random hidden drop. While more than five are hidden only the
 * front of the hidden region is eligible, so a drop just wiped off (put at
 * its end) does not fall again at once. */
static void ShowNewDrop()
{
    if (unusedDrops <= 0)
        return;
    int32_t candidates = unusedDrops * 4 / 5 + 1;
    int32_t entry = Rand() % candidates;
    int32_t element = DropElement(dropList[entry]);
    if (DropShown(element) != 0)
        return;
    SetPanel(element, 1);
    SwapDrops(entry, unusedDrops - 1);
    unusedDrops--;
}

static void NextDropInterval()
{
    int32_t spread = 8000 / rain;
    dropInterval = Rand() % (2 * spread) - spread + 20000 / rain;
}

static void AnimateDrops()
{
    if (Opt(K_numberofdrops) == 0)
        return;
    if (rain == 0) {
        dropTimer = gState.time;
        return;
    }
    if (!tOn(dropTimer, gState.time, dropInterval))
        return;
    StartDropSound();
    ShowNewDrop();
    NextDropInterval();
}

void AnimateWindshield()
{
    if (Opt(K_wiperindex) != -1)
        AnimateBlade();
    AnimateDrops();
}
