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

enum { MAX_DROPS = ATS_ARRAY_SIZE, MAX_STEPS_PER_FRAME = 20, END_STOP = 100 };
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

/* What a step at each blade position needs, worked out at initialisation
 * from settings a frame cannot change: whether the blade may turn or stop
 * there (the hold position and the end stops), the drop under it and that
 * drop's panel element (-1: no drop, or one off the panel). */
struct BladeStop {
    bool turns;
    uint8_t drop;
    int16_t dropElement;
};
static BladeStop bladeStops[END_STOP + 1];
static int32_t stepInterval;

/* What the panel shows for drop k. An element outside the panel reads as
 * 0 and takes no writes: a drop there falls unseen and, never wiped off,
 * stays out of the hidden region instead of crowding the visible ones out
 * of the random choice. */
static int32_t DropElement(int32_t drop)
{
    int64_t index = int64_t{Opt(K_dropstartindex)} + drop;
    return index >= 0 && index < ATS_ARRAY_SIZE ? static_cast<int32_t>(index) : -1;
}

static void MapBladeStops()
{
    int32_t drops = Opt(K_numberofdrops);
    for (int32_t position = 0; position <= END_STOP; position++) {
        /* Whole numbers, so that an even share is never a float's rounding
         * short of it: 22 drops at position 50 give drop 11. Only the far
         * end stop reaches the count itself. */
        int32_t drop = position * drops / 100;
        drop = drop == drops ? drops - 1 : drop;
        int32_t element = drops > 0 ? DropElement(drop) : -1;
        bladeStops[position] = {false, static_cast<uint8_t>(drop), static_cast<int16_t>(element)};
    }
    bladeStops[0].turns = true;
    bladeStops[END_STOP].turns = true;
    bladeStops[holdPosition].turns = true;
}

void InitWindshield()
{
    /* A park position off the screen could never be reached again. */
    int32_t hold = Opt(K_wiperholdposition);
    holdPosition = hold < 0 ? 0 : hold > END_STOP ? END_STOP : hold;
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
    stepInterval = Opt(K_wiperrate) / 100;
    if (Opt(K_wiperindex) != -1)
        MapBladeStops();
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

/* Only a frame runs this: it writes the host's array, at an element known
 * to lie on the panel. Rare against the steps that find nothing there. */
[[gnu::cold]] static void WipeDrop(const BladeStop &stop, int32_t shown)
{
    /* A drop left on the screen from before an initialisation is hidden
     * already: it is only wiped off. */
    if (shown > 0 && dropListPos[stop.drop] >= unusedDrops) {
        SwapDrops(dropListPos[stop.drop], unusedDrops);
        unusedDrops++;
    }
    gPanel[stop.dropElement] = 0;
}

/* A 0 already under the blade needs no writing. */
static void ClearDropUnderBlade()
{
    const BladeStop &stop = bladeStops[wiperPosition];
    if (stop.dropElement == -1)
        return;
    int32_t shown = gPanel[stop.dropElement];
    if (shown != 0)
        WipeDrop(stop, shown);
}

/* At the hold position and the end stops the blade may turn, stop or start
 * its sound. Out of line: the steps between them stay short. */
[[gnu::noinline]] static void TurnBlade()
{
    if (wiperPosition == holdPosition)
        DecideAtHold();
    if (wiperPosition == 0 || wiperPosition == END_STOP) {
        wiperDirection = -wiperDirection;
        if (wiperDirection != 0 && gOpts[K_wipersound].next)
            StartWiperSound();
    }
}

/* The blade's element is read once a frame: a panel write could, as far as
 * the compiler knows, change the settings. */
static void StepBlade(int32_t bladeElement)
{
    if (bladeStops[wiperPosition].turns)
        TurnBlade();
    wiperPosition += wiperDirection;
    SetPanel(bladeElement, wiperPosition);
    ClearDropUnderBlade();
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
    int32_t firings = tFirings(wiper, gState.time, stepInterval, MAX_STEPS_PER_FRAME + 1);
    int32_t steps = firings < MAX_STEPS_PER_FRAME ? firings : MAX_STEPS_PER_FRAME;
    if (steps > 1 && Parked())
        steps = 1;
    int32_t bladeElement = Opt(K_wiperindex);
    for (int32_t step = 0; step < steps; step++)
        StepBlade(bladeElement);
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
