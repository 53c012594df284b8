/*
 * Describes every configuration key for people and for checks: a table gives each key its section,
 * unit, limits, flags and help text, while its name, default, list flag and form are read from the
 * plug-in's own arrays under the same key number. The form, a short text such as "key code, panel
 * index", is what the slot functions take apart to tell what the value at each position stands
 * for. SlotForm does the splitting, SlotKindOf classifies its answer, and KeyHasSlot runs over the
 * positions that SlotCount reports. Two further lookups turn written names of keys and of host
 * keys into numbers, with -1 for an unknown one. The tables are constant; the one thing that
 * changes at run time is the index InfoOf builds on its first call.
 */
#include "check/keyinfo.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

/* Names, defaults, list flags and forms come from the plug-in's own key
 * table (commands, configDefaults, configIsList, configForms). */

const int32_t ANY_MIN = INT32_MIN, ANY_MAX = INT32_MAX;

// Section headings, one for each device. The table's entries refer to these constants, so a
// heading is reworded in one place. The entries of a section stand together, in the same order as
// the constants here: a new key belongs beside the others of its section, or a walk through the
// table would meet the same heading twice.
const char AWS[] = "AWS and TPWS";
const char OVERSPEED[] = "Overspeed control";
const char VIGILANCE[] = "Vigilance device";
const char GAPS[] = "Power gaps and driver's reminder";
const char HANDLES[] = "Doors, handles and reverser";
const char WIPERS[] = "Windscreen wipers and rain";
const char CAB[] = "Door and horn lamps, travel meter";
const char TRACTION[] = "Traction model and diesel gearbox";
const char FUEL[] = "Fuel tank and filling points";
const char HEAT[] = "Engine temperature";
const char CUTOFF[] = "Steam cut-off and regulator";
// In the table below, the two numbers after the unit are the lowest and highest value, and the
// flags follow them. Where a key mixes an index with a plain value, unit and limits describe the
// plain value: tpwsindicator has "ms" and 0 upwards, which fits its blink period and not its lamp,
// and dropsound has 1 to 256 for the number of sounds, not for the sound index. Keys that take
// nothing but panel, sound or key numbers carry 0 for both limits.
const char BOILER[] = "Steam boiler and injector";

/* Grouped by device, in the order the documentation shows them. */
const KeyInfo infos[] = {
    {K_system, AWS, "", 0, 3, 0,
     "Which equipment is fitted: 0 none, 1 AWS only, 2 AWS and TPWS, 3 TPWS train stops only."},
    {K_awsindicator, AWS, "", 0, 0, 0,
     "AWS visual indicator (the 'sunflower'): 0 after a clear bell, 1 once a warning is acknowledged."},
    {K_awswarningsound, AWS, "", 0, 0, 0,
     "AWS warning horn: loops from a warning until it is acknowledged."},
    {K_awsclearsound, AWS, "", 0, 0, 0, "AWS clear bell: played once at a clear magnet."},
    {K_awsacknowledgekey, AWS, "", 0, 0, 0,
     "Key that acknowledges an AWS warning (and ends the start-up test); an optional second "
     "value is a panel element that shows 1 while the key is held down."},
    {K_awsminspeed, AWS, "km/h", 0, ANY_MAX, 0,
     "At or below this speed every AWS magnet warns, even for a clear signal."},
    {K_awsdelay, AWS, "ms", 0, ANY_MAX, KEY_UNIT_SLIP,
     "Time from an AWS warning to the emergency brake when the driver does not acknowledge."},
    {K_awsindicatorappear, AWS, "", 0, 1, 0,
     "1: the indicator shows 1 already at the warning; 0: only once acknowledged."},
    {K_awsbrakecancel, AWS, "", 0, 2, 0,
     "How an acknowledgement releases an AWS brake: 0 only at a stand, at once; 1 at any speed, "
     "released at the next stand; 2 at any speed, at once."},
    {K_tpwsindicator, AWS, "ms", 0, ANY_MAX, 0,
     "TPWS brake-demand lamp; the optional second value is its blink period."},
    {K_tpwsindicator2, AWS, "ms", 0, ANY_MAX, 0,
     "TPWS train-stop override lamp; the optional second value is its blink period."},
    {K_tpwsindicator3, AWS, "", 0, 0, 0,
     "Third TPWS lamp, lit only during the lamp test of startuptest=2."},
    {K_tpwswarningsound, AWS, "", 0, 0, 0,
     "TPWS alarm: loops from a brake demand until the reset key is accepted."},
    {K_tpwsresetkey, AWS, "", 0, 0, 0, "Key that resets a TPWS brake demand."},
    {K_tpwsoverridekey, AWS, "", 0, 0, 0,
     "Key that engages (or cancels) the train-stop override, to pass one signal at danger."},
    {K_tpwsstopdelay, AWS, "s", 0, ANY_MAX, KEY_UNIT_SLIP,
     "How long the train must stand before a TPWS brake demand can be released."},
    {K_tpwsoverridelifetime, AWS, "s", 0, ANY_MAX, KEY_UNIT_SLIP,
     "An engaged override lapses after this time if no train-stop sensor used it."},
    {K_tpwsbrakecancel, AWS, "", 0, 2, 0,
     "How the reset key releases a TPWS brake demand: 0 only at a stand after tpwsstopdelay=; "
     "1 at any speed, released at a stand after tpwsstopdelay=; 2 at any time, at once."},
    {K_startuptest, AWS, "", 0, 2, 0,
     "Start-up test when the reverser first leaves neutral: 0 none, 1 AWS horn, 2 horn and "
     "TPWS lamps; ended by the acknowledge key."},

    {K_overspeedcontrol, OVERSPEED, "", 0, 1, 0, "1 switches overspeed control on."},
    {K_warningspeed, OVERSPEED, "km/h", -1, ANY_MAX, 0,
     "From this speed the overspeed indicator and alarm come on (-1: at any speed above "
     "safespeed=)."},
    {K_overspeed, OVERSPEED, "km/h", 0, ANY_MAX, 0,
     "From this speed the full service brake is applied."},
    {K_safespeed, OVERSPEED, "km/h", 0, ANY_MAX, 0,
     "At or below this speed indicator, alarm and brake go off again."},
    {K_overspeedindicator, OVERSPEED, "", 0, 0, 0, "Overspeed indicator lamp."},
    {K_overspeedalarm, OVERSPEED, "", 0, 0, 0, "Overspeed alarm, looping while on."},

    {K_vigilance, VIGILANCE, "", 0, 1, 0, "1 switches the vigilance device on."},
    {K_vigilancelamp, VIGILANCE, "", 0, 0, 0, "Vigilance lamp: lit when the device asks for a sign."},
    {K_vigilancealarm, VIGILANCE, "", 0, 0, 0,
     "Vigilance alarm: loops vigilancedelay1= after the lamp."},
    {K_vigilancekey, VIGILANCE, "", 0, 0, 0,
     "Vigilance key: resets the device, and releases its brake."},
    {K_vigilanceinterval, VIGILANCE, "ms", 0, ANY_MAX, KEY_UNIT_SLIP,
     "Time without driver activity before the lamp lights: one value per effective power notch "
     "from notch 0; later notches use the last value."},
    {K_vigilancedelay1, VIGILANCE, "ms", 0, ANY_MAX, KEY_UNIT_SLIP,
     "Time from the lamp to the alarm."},
    {K_vigilancedelay2, VIGILANCE, "ms", 0, ANY_MAX, KEY_UNIT_SLIP,
     "Time from the alarm to the emergency brake."},
    {K_independentvigilance, VIGILANCE, "", 0, 1, 0,
     "0: every handle movement, key and horn resets the device; 1: only the vigilance key."},
    {K_vigilanceinactivespeed, VIGILANCE, "km/h", -2, ANY_MAX, 0,
     "At or below this speed the device rests; -2: it rests while the reverser is in neutral."},
    {K_vigilancecancellable, VIGILANCE, "", 0, 1, 0,
     "1: the vigilance key releases the brake at any speed; 0: only at a stand."},
    {K_vigilanceautorelease, VIGILANCE, "", 0, 1, 0,
     "1: the vigilance brake releases by itself once the train stands."},

    {K_powergapbehaviour, GAPS, "", 0, 3, 0,
     "Power gaps (beacon 20): 0 ignored; 1 power limited in proportion to the pickups in gaps; "
     "2 cut while any pickup is in a gap; 3 cut while all pickups are."},
    {K_powerpickuppoints, GAPS, "m", ANY_MIN, ANY_MAX, 0,
     "Current pickups: one value per pickup, its distance behind the train's reported position."},
    {K_powerindicator, GAPS, "", 0, 0, 0, "Power-available lamp."},
    {K_reminderindicator, GAPS, "", 0, 0, 0, "Driver's reminder lamp."},
    {K_reminderkey, GAPS, "", 0, 0, 0,
     "Key that sets and clears the driver's reminder, which holds the power off."},

    {K_doorpowerlock, HANDLES, "", 0, 1, 0, "1: no power while the doors are open."},
    {K_doorapplybrake, HANDLES, "", 0, 2, 0,
     "Brake while the doors are open: 0 none, 1 full service, 2 emergency."},
    {K_tractioninterlock, HANDLES, "", 0, 1, 0,
     "1: applying a brake cuts the power until the power handle is returned to 0."},
    {K_neutralrvrbrake, HANDLES, "", 0, 2, 0,
     "Brake while the reverser is in neutral: 0 none, 1 full service, 2 (any other) emergency."},
    {K_reversercontrol, HANDLES, "", 0, 2, 0,
     "0 reverser free; 1 only neutral can be chosen while moving; 2 moving it while moving "
     "locks the reverser in neutral until the train is re-initialised."},
    {K_reverserindex, HANDLES, "", 0, 0, 0,
     "Shows the driver's reverser: 0 neutral, 1 forward, 2 reverse."},
    {K_effectivervrindex, HANDLES, "", 0, 0, 0,
     "Shows the effective reverser after every device's request: 0, 1, 2 as above."},

    {K_wiperindex, WIPERS, "", 0, 0, KEY_GAUGE,
     "Wiper blade position 0 ... 100 (-1: no wipers, and the drops are never cleared)."},
    {K_wiperrate, WIPERS, "ms", 0, ANY_MAX, KEY_UNIT_SLIP, "Time of one stroke from 0 to 100."},
    {K_wiperholdposition, WIPERS, "", 0, 100, 0,
     "Blade position where it parks and each sweep starts, 0 ... 100."},
    {K_wiperdelay, WIPERS, "ms", 0, ANY_MAX, KEY_UNIT_SLIP,
     "Pause at the hold position in intermittent mode; 0: no intermittent mode."},
    {K_wiperonkey, WIPERS, "", 0, 0, 0, "Key that steps the wipers up: off, intermittent, continuous."},
    {K_wiperoffkey, WIPERS, "", 0, 0, 0, "Key that steps the wipers down."},
    {K_wipersound, WIPERS, "", ANY_MIN, ANY_MAX, 0,
     "Wiper sound at the start of each sweep; with a second value (any) also at each end stop."},
    {K_dropstartindex, WIPERS, "", 0, 0, KEY_GAUGE,
     "First of numberofdrops= consecutive panel elements, one per rain drop (1 shown)."},
    {K_numberofdrops, WIPERS, "", 0, 256, 0, "Number of rain drops, 0 ... 256."},
    {K_dropsound, WIPERS, "", 1, 256, 0,
     "Sound of a drop; a second value n picks one of n consecutive sounds at random."},

    {K_doorindicator, CAB, "", 0, 0, 0,
     "Door lamps: the first value for door side -1 (left), the second for side 1 (right); a "
     "type-23 beacon names the side (2: both). A side's lamp is lit while the doors are open, "
     "and the doors count as open from every initialisation until the next door close: after "
     "a start, a jump or a restart the lamps of the side last named light at once (with no "
     "side named yet, both stay dark)."},
    {K_klaxonindicator, CAB, "ms", 0, ANY_MAX, 0,
     "Horn lamp, then how long it stays lit after horn 0 and after horn 1; without a duration "
     "it never lights."},
    {K_travelmetermode, CAB, "", ANY_MIN, ANY_MAX, 0,
     "Travel meter: -1 none, 1 miles, any other value kilometres. It shows the route position, "
     "not the distance run: a jump to a station adds the distance jumped, a restart sets it "
     "back, running backwards counts down, and behind the route's origin it is negative."},
    {K_travelmeter100, CAB, "", 0, 0, KEY_GAUGE,
     "Travel meter: the route position in whole hundreds of units, a count and not a digit "
     "(1234.5 km gives 12): show its last digit with a d0 suffix (atsNd0)."},
    {K_travelmeter10, CAB, "", 0, 0, KEY_GAUGE,
     "Travel meter: the route position in whole tens of units (1234.5 km gives 123)."},
    {K_travelmeter1, CAB, "", 0, 0, KEY_GAUGE,
     "Travel meter: the route position in whole units (1234.5 km gives 1234)."},
    {K_travelmeter01, CAB, "", 0, 0, KEY_GAUGE,
     "Travel meter: the route position in whole tenths of a unit (1234.5 km gives 12345)."},
    {K_travelmeter001, CAB, "", 0, 0, KEY_GAUGE,
     "Travel meter: the route position in whole hundredths of a unit (1234.5 km gives 123450)."},

    {K_traction, TRACTION, "", 0, 2, 0, "Traction model: 0 none, 1 steam, 2 diesel."},
    {K_automatic, TRACTION, "", 0, 0, 0,
     "Key that switches automatic mode: automatic gears (diesel), automatic cut-off and "
     "injector (steam)."},
    {K_automaticindicator, TRACTION, "", 0, 0, 0, "Automatic-mode lamp."},
    {K_ammeter, TRACTION, "", 0, 0, KEY_GAUGE, "Ammeter needle."},
    {K_ammetervalues, TRACTION, "", ANY_MIN, ANY_MAX, 0,
     "Ammeter reading per effective power notch, from notch 0 (0 with a brake or in neutral)."},
    {K_gearratios, TRACTION, "rpm units per km/h", 0, ANY_MAX, 0,
     "Diesel gearbox: engine speed (0 ... 1000) per km/h, one value per gear; 0 switches the "
     "gearbox off."},
    {K_gearfadeinrange, TRACTION, "rpm units", 0, 1000, 0,
     "Per gear: engine-speed range above 0 over which the gear's power builds up."},
    {K_gearfadeoutrange, TRACTION, "rpm units", 0, 1000, 0,
     "Per gear: engine-speed range below 1000 over which the gear's power falls away."},
    {K_gearindicator, TRACTION, "", 0, 0, 0, "Shows the gear: 0 neutral, 1, 2 ..."},
    {K_gearupkey, TRACTION, "", 0, 0, 0, "Key for one gear up (with the power handle at 0)."},
    {K_geardownkey, TRACTION, "", 0, 0, 0, "Key for one gear down (with the power handle at 0)."},
    {K_gearchangesound, TRACTION, "", 0, 0, 0,
     "Played once at every gear change; with a second value, the first going up and the "
     "second going down."},
    {K_tachometer, TRACTION, "", 0, 0, KEY_GAUGE, "Engine speed 0 ... 1000."},
    {K_gearloopsound, TRACTION, "ms", 0, ANY_MAX, 0,
     "Engine running sound, stopped at each gear change and started again after the pause "
     "given as second value (without it the sound is never driven)."},

    {K_fuelconsumption, FUEL, "per second", ANY_MIN, ANY_MAX, 0,
     "Diesel fuel used each second per effective power notch, from notch 0 (idle, also with "
     "a brake or in neutral); a first value of 0 means no consumption."},
    {K_fuelcapacity, FUEL, "", 1, ANY_MAX, 0, "Tank capacity."},
    {K_fuelstartamount, FUEL, "", 0, ANY_MAX, 0, "Amount in the tank at the start."},
    {K_fuelfillspeed, FUEL, "per second", 0, ANY_MAX, 0,
     "Amount added each second while standing at a filling point."},
    {K_fuelindicator, FUEL, "percent", 0, 100, KEY_GAUGE,
     "Without a second value, a gauge of the amount in the tank (the steam model's feed "
     "water). With a second value P it is a low-level lamp, 0 or 1 and nothing between: 1 "
     "while amount x 100 / fuelcapacity=, rounded down, is at or below P; show it on a lamp, "
     "not on a needle or a bar."},
    {K_fuelfillindicator, FUEL, "", 0, 0, 0, "Lamp lit while standing at a filling point."},

    {K_heatingpart, HEAT, "", 0, 2, 0,
     "Engine temperature: 0 off, 1 by effective power notch, 2 by diesel engine load."},
    {K_heatingrate, HEAT, "per second", ANY_MIN, ANY_MAX, 0,
     "Temperature change each second, from idle: per power notch (heatingpart=1) or per load "
     "step 0 ... 10 (heatingpart=2); negative values cool."},
    {K_overheatwarn, HEAT, "", 0, ANY_MAX, 0,
     "From this temperature the warning lamp and alarm are on."},
    {K_overheat, HEAT, "", 0, ANY_MAX, 0, "Temperature at which overheatresult= acts."},
    {K_overheatresult, HEAT, "", 0, 1, 0,
     "1: reaching overheat= cuts the power until the train is re-initialised."},
    {K_thermometer, HEAT, "", 0, 0, KEY_GAUGE, "Engine temperature."},
    {K_overheatindicator, HEAT, "", 0, 0, 0, "Overheat warning lamp."},
    {K_overheatalarm, HEAT, "", 0, 0, 0, "Overheat warning alarm."},

    {K_cutoffmax, CUTOFF, "percent", 1, 100, 0,
     "Forward limit of the cut-off, and the best cut-off at low speed."},
    {K_cutoffmin, CUTOFF, "percent", -100, 0, 0,
     "Backward limit of the cut-off (negative)."},
    {K_cutoffineffective, CUTOFF, "percent", 0, 100, 0,
     "Half-width of the band around 0 in which the cut-off gives neither direction nor power."},
    {K_cutoffratiobase, CUTOFF, "km/h", 0, ANY_MAX, 0,
     "Speed above which the best cut-off moves towards 0."},
    {K_cutoffratio, CUTOFF, "tenths per km/h", 0, ANY_MAX, 0,
     "How fast the best cut-off moves towards 0 above cutoffratiobase=."},
    {K_cutoffdeviation, CUTOFF, "percent per notch", 1, ANY_MAX, 0,
     "Cut-off distance from the best cut-off that costs one power notch (0: no power at all)."},
    {K_cutoffincreasekey, CUTOFF, "", 0, 0, 0, "Key: cut-off one step forwards."},
    {K_cutoffdecreasekey, CUTOFF, "", 0, 0, 0, "Key: cut-off one step backwards."},
    {K_cutoffchangespeed, CUTOFF, "ms", 0, ANY_MAX, 0, "Least time between two cut-off steps."},
    {K_cutoffindicator, CUTOFF, "", 0, 0, KEY_GAUGE, "Shows the cut-off."},

    {K_regulatorpressureuse, BOILER, "per second", 0, ANY_MAX, 0,
     "Pressure used each second with the regulator full open at full cut-off, at rest; grows "
     "with speed."},
    {K_boilermaxpressure, BOILER, "", 1, ANY_MAX, 0,
     "Working pressure: the start value and the top of the power range."},
    {K_boilerminpressure, BOILER, "", 0, ANY_MAX, 0,
     "Pressure at or below which the engine gives no power."},
    {K_boilerblowoffpressure, BOILER, "", 0, ANY_MAX, 0,
     "Above this pressure the safety valves blow off."},
    {K_boilerpressureindicator, BOILER, "", 0, 0, KEY_GAUGE, "Boiler pressure gauge."},
    {K_boilermaxwaterlevel, BOILER, "", 1, ANY_MAX, 0,
     "Water level at the start; the injector works only below it."},
    {K_boilerwatertosteamrate, BOILER, "per minute", 1, 60000, 0,
     "Water turned into steam pressure per minute."},
    {K_boilerwaterlevelindicator, BOILER, "", 0, 0, KEY_GAUGE, "Boiler water gauge."},
    {K_injectorrate, BOILER, "per second", 0, ANY_MAX, 0,
     "Water the injector moves from the tank each second, costing a quarter of it in pressure."},
    {K_injectorindicator, BOILER, "", 0, 0, 0, "Injector lamp."},
    {K_injectortogglekey, BOILER, "", 0, 0, 0, "Key that switches the injector on and off."},
};

// This catches a key added to the plug-in without an entry here, but it compares totals only. Each
// key must also appear exactly once: with one key entered twice and another left out the total
// still agrees, and InfoOf would then find a null pointer for the one left out.
static_assert(sizeof infos / sizeof *infos == CONFIG_KEY_COUNT, "one entry per key");

// The position is the key code: "S" is 0, "A1" is 1 and "L" is 15. Reordering the names changes
// what both host key lookups answer. A larger HOST_KEY_COUNT needs a name for each new code, since
// an entry left out would be null and HostKeyCode compares against every entry.
const char *const hostKeyNames[HOST_KEY_COUNT] = {"S", "A1", "A2", "B1", "B2", "C1", "C2", "D",
                                                  "E", "F",  "G",  "H",  "I",  "J",  "K",  "L"};

/* Splits a form such as "key code, panel index" at its commas. */
std::string FormPart(const char *form, int pos)
{
    // Positions count from 0, and a position past the last part gives "". For "key code, panel
    // index", position 0 gives "key code", position 1 gives "panel index" and position 2 gives "".
    const char *p = form;
    for (; pos > 0; pos--) {
        p = strchr(p, ',');
        if (!p)
            return "";
        // Steps over the comma and the one space after it. Forms must therefore be written with
        // exactly ", " between parts: a second space would stay at the front of the part and spoil
        // the exact comparisons in SlotKindOf, and a form may not end in a comma.
        p += 2;
    }
    const char *end = strchr(p, ',');
    // The last part has no comma after it and runs to the end of the text.
    return end ? std::string(p, end) : std::string(p);
}

// True when the form describes one value per notch, gear or the like, so that the list has no
// fixed length. The spaces in the patterns matter: "per " at the start or " per " further on is
// found, but a word such as "percent" is not.
bool PerEntryList(ConfigKey key)
{
    return strncmp(configForms[key], "per ", 4) == 0 || strstr(configForms[key], " per ") != nullptr;
}

} // namespace

// The key indexes the array unchecked, so it must be a real key: test the result of FindKey for -1
// before passing it on. The reference points into the constant table and stays valid for the whole
// run.
const KeyInfo &InfoOf(ConfigKey key)
{
    static const KeyInfo *byKey[CONFIG_KEY_COUNT] = {};
    // One slot is enough to tell whether the index exists, because a single pass fills all of
    // them. It relies on the table having an entry for key number 0; without one the index would
    // be rebuilt on every call.
    if (!byKey[0])
        for (const KeyInfo &info : infos)
            byKey[info.key] = &info;
    return *byKey[key];
}

// Gives the table itself, in documentation order, for callers that go through all the keys. A
// position in it is not a key number: read the entry's key field, or use InfoOf to get from a key
// to its entry.
const KeyInfo *KeyInfos(int &count)
{
    count = CONFIG_KEY_COUNT;
    return infos;
}

// The text includes the closing "=", as it is stored in the plug-in's table; FindKey depends on
// the same spelling. Like the three accessors below it takes the key as an array index without a
// check.
std::string KeyText(ConfigKey key) { return commands[key]; }
int32_t KeyDefault(ConfigKey key) { return configDefaults[key]; }
bool KeyIsList(ConfigKey key) { return configIsList[key]; }
const char *KeyForm(ConfigKey key) { return configForms[key]; }

// What the value at a position, counted from 0, stands for; "" when the key has no such position.
std::string SlotForm(ConfigKey key, int pos)
{
    // Each value of such a list means the same, so the whole form answers for every position,
    // however high. This has to come before the splitting, which would cut the form at a comma and
    // find nothing for later positions.
    if (PerEntryList(key))
        return configForms[key];
    // A key that is not a list holds one value, so nothing is looked up beyond position 0, even if
    // its form contains a comma.
    if (pos > 0 && !configIsList[key])
        return "";
    return FormPart(configForms[key], pos);
}

// The form must match one of the three index names exactly; all else is a plain value. That
// includes the empty form of a position the key does not have, so SLOT_VALUE is no sign that the
// position exists. SlotCount answers that.
SlotKind SlotKindOf(ConfigKey key, int pos)
{
    std::string form = SlotForm(key, pos);
    if (form == "panel index")
        return SLOT_PANEL;
    if (form == "sound index")
        return SLOT_SOUND;
    if (form == "key code")
        return SLOT_KEYCODE;
    return SLOT_VALUE;
}

// The number of values a key can take, where 0 means a list of open length and not a key without
// values. Callers that loop up to this count have to treat 0 separately, as KeyHasSlot does.
int SlotCount(ConfigKey key)
{
    if (!configIsList[key])
        return 1;
    if (PerEntryList(key))
        return 0;
    // A fixed list has one part more than it has commas: "key code, panel index" has one comma and
    // so gives 2.
    int count = 1;
    // The step moves past the comma just found; without it the search would find the same one
    // again and never end.
    for (const char *p = configForms[key]; (p = strchr(p, ',')) != nullptr; p++)
        count++;
    return count;
}

bool KeyHasSlot(ConfigKey key, SlotKind kind)
{
    // An open list reports 0 slots, which would skip the loop altogether. Looking at position 0 is
    // enough there, because SlotForm gives the same form for every position.
    for (int pos = 0; pos < std::max(SlotCount(key), 1); pos++)
        if (SlotKindOf(key, pos) == kind)
            return true;
    return false;
}

// The key's number, or -1 for an unknown name. The result is an int to leave room for the -1, so
// it needs that test and then a cast before it can serve as a ConfigKey.
int FindKey(const std::string &name)
{
    // The stored names end in "=", so the sign is added when the caller left it out: "system" and
    // "system=" find the same key. The comparison covers the whole text and is exact about upper
    // and lower case, so "overheat" is not taken for "overheatwarn".
    std::string text = !name.empty() && name.back() == '=' ? name : name + "=";
    for (int key = 0; key < CONFIG_KEY_COUNT; key++)
        if (text == commands[key])
            return key;
    return -1;
}

// Null for a code outside the named range, negative ones included, so the result has to be tested
// before it is printed or made into a string.
const char *HostKeyName(int32_t code)
{
    return code >= 0 && code < HOST_KEY_COUNT ? hostKeyNames[code] : nullptr;
}

// Reads a host key written as a name or as a decimal number, and gives -1 for anything else. "A1"
// gives 1 and so does "1"; "a1" gives -1, because names are matched exactly.
int32_t HostKeyCode(const std::string &name)
{
    for (int code = 0; code < HOST_KEY_COUNT; code++)
        if (name == hostKeyNames[code])
            return code;
    // Nine digits are at most 999999999, which fits 32 bits, so the conversion below cannot
    // overflow and throw. As only digits pass, a sign or a space is refused too, and no accepted
    // text can give a negative number that would be mistaken for the failure value.
    if (name.empty() || name.size() > 9 || name.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    // The number is not held to the named codes: "99" gives 99, for which HostKeyName has no name
    // and returns null.
    return std::stoi(name);
}
