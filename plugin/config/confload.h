/* Configuration file and settings table.
 *
 * The key table below is the one list of every setting the plug-in knows:
 * its position identifies the setting everywhere, the tools around the
 * plug-in read it for their documentation and checks. */
#pragma once
#include <cstdint>

#include "../host/platform.h"

/* X(name, default, list, form): the key text is name followed by '='.
 * "list" marks keys whose owner reads further comma-separated values. */
#define CONFIG_KEY_TABLE(X) \
    X(system, 0, false, "choice") \
    X(awsindicator, -1, false, "panel index") \
    X(awswarningsound, -1, false, "sound index") \
    X(awsclearsound, -1, false, "sound index") \
    X(awsacknowledgekey, 0, true, "key code, panel index") \
    X(awsminspeed, 0, false, "km/h") \
    X(awsdelay, 3000, false, "ms") \
    X(awsindicatorappear, 0, false, "choice") \
    X(awsbrakecancel, 0, false, "choice") \
    X(tpwsindicator, -1, true, "panel index, blink period ms") \
    X(tpwsindicator2, -1, true, "panel index, blink period ms") \
    X(tpwsindicator3, -1, false, "panel index") \
    X(tpwswarningsound, -1, false, "sound index") \
    X(tpwsresetkey, 0, false, "key code") \
    X(tpwsoverridekey, -1, false, "key code") \
    X(tpwsstopdelay, 60, false, "s") \
    X(tpwsoverridelifetime, 60, false, "s") \
    X(tpwsbrakecancel, 0, false, "choice") \
    X(startuptest, 0, false, "choice") \
    X(overspeedcontrol, 0, false, "switch") \
    X(warningspeed, -1, false, "km/h") \
    X(overspeed, 1000, false, "km/h") \
    X(safespeed, 0, false, "km/h") \
    X(overspeedindicator, -1, false, "panel index") \
    X(overspeedalarm, -1, false, "sound index") \
    X(vigilance, 0, false, "switch") \
    X(vigilancelamp, -1, false, "panel index") \
    X(vigilancealarm, -1, false, "sound index") \
    X(vigilancekey, 2, false, "key code") \
    X(vigilanceinterval, 60000, true, "ms per power notch") \
    X(vigilancedelay1, 3000, false, "ms") \
    X(vigilancedelay2, 3000, false, "ms") \
    X(independentvigilance, 0, false, "switch") \
    X(vigilanceinactivespeed, 0, false, "km/h") \
    X(vigilancecancellable, 0, false, "choice") \
    X(vigilanceautorelease, 0, false, "choice") \
    X(powergapbehaviour, 0, false, "choice") \
    X(powerpickuppoints, 0, true, "m per pickup") \
    X(powerindicator, -1, false, "panel index") \
    X(doorpowerlock, 0, false, "choice") \
    X(doorapplybrake, 0, false, "choice") \
    X(tractioninterlock, 0, false, "choice") \
    X(neutralrvrbrake, 0, false, "choice") \
    X(reversercontrol, 0, false, "choice") \
    X(reverserindex, -1, false, "panel index") \
    X(effectivervrindex, -1, false, "panel index") \
    X(reminderindicator, -1, false, "panel index") \
    X(reminderkey, -1, false, "key code") \
    X(wiperindex, -1, false, "panel index") \
    X(wiperrate, 1000, false, "ms") \
    X(wiperholdposition, 0, false, "position 0 … 100") \
    X(wiperdelay, 0, false, "ms") \
    X(wiperonkey, 5, false, "key code") \
    X(wiperoffkey, 6, false, "key code") \
    X(wipersound, -1, true, "sound index, flag") \
    X(dropstartindex, 0, false, "panel index") \
    X(numberofdrops, 0, false, "count") \
    X(dropsound, -1, true, "sound index, count") \
    X(travelmetermode, -1, false, "choice") \
    X(travelmeter100, -1, false, "panel index") \
    X(travelmeter10, -1, false, "panel index") \
    X(travelmeter1, -1, false, "panel index") \
    X(travelmeter01, -1, false, "panel index") \
    X(travelmeter001, -1, false, "panel index") \
    X(traction, 0, false, "choice") \
    X(automatic, -1, false, "key code") \
    X(automaticindicator, -1, false, "panel index") \
    X(ammeter, -1, false, "panel index") \
    X(ammetervalues, 0, true, "per power notch") \
    X(fuelconsumption, 0, true, "per power notch") \
    X(fuelcapacity, 1, false, "quantity") \
    X(fuelstartamount, 1, false, "quantity") \
    X(fuelfillspeed, 50, false, "quantity") \
    X(fuelindicator, -1, true, "panel index, percent") \
    X(gearratios, 0, true, "per gear") \
    X(gearfadeinrange, 0, true, "per gear") \
    X(gearfadeoutrange, 0, true, "per gear") \
    X(gearindicator, -1, false, "panel index") \
    X(gearupkey, 3, false, "key code") \
    X(geardownkey, 4, false, "key code") \
    X(gearchangesound, -1, true, "sound index, sound index") \
    X(tachometer, -1, false, "panel index") \
    X(heatingpart, 0, false, "choice") \
    X(heatingrate, 0, true, "per notch or load step") \
    X(overheatwarn, 0, false, "quantity") \
    X(overheat, 0, false, "quantity") \
    X(overheatresult, 0, false, "choice") \
    X(thermometer, -1, false, "panel index") \
    X(overheatindicator, -1, false, "panel index") \
    X(overheatalarm, -1, false, "sound index") \
    X(cutoffmax, 75, false, "quantity") \
    X(cutoffmin, -55, false, "quantity") \
    X(cutoffineffective, 15, false, "quantity") \
    X(cutoffratiobase, 30, false, "quantity") \
    X(cutoffratio, 10, false, "quantity") \
    X(cutoffdeviation, 8, false, "quantity") \
    X(cutoffincreasekey, 5, false, "key code") \
    X(cutoffdecreasekey, 6, false, "key code") \
    X(cutoffchangespeed, 40, false, "ms") \
    X(cutoffindicator, -1, false, "panel index") \
    X(regulatorpressureuse, 32, false, "quantity") \
    X(boilermaxpressure, 20000, false, "quantity") \
    X(boilerminpressure, 12000, false, "quantity") \
    X(boilerblowoffpressure, 21000, false, "quantity") \
    X(boilerpressureindicator, -1, false, "panel index") \
    X(boilermaxwaterlevel, 16000, false, "quantity") \
    X(boilerwatertosteamrate, 1500, false, "quantity") \
    X(boilerwaterlevelindicator, -1, false, "panel index") \
    X(injectorrate, 100, false, "quantity") \
    X(injectorindicator, -1, false, "panel index") \
    X(injectortogglekey, -1, false, "key code") \
    X(doorindicator, -1, true, "panel index, panel index") \
    X(klaxonindicator, -1, true, "panel index, ms, ms") \
    X(gearloopsound, -1, true, "sound index, ms") \
    X(fuelfillindicator, -1, false, "panel index")

enum ConfigKey {
#define CONFIG_KEY_ENUM(name, dflt, list, form) K_##name,
    CONFIG_KEY_TABLE(CONFIG_KEY_ENUM)
#undef CONFIG_KEY_ENUM
    CONFIG_KEY_COUNT
};

enum { CONFIG_KEY_TEXT_SIZE = 40 };

struct ConfigValue {
    int32_t value;
    ConfigValue *next;
};

/* Key texts, '=' included, zero-padded to a fixed field. */
extern const char commands[CONFIG_KEY_COUNT][CONFIG_KEY_TEXT_SIZE];
extern const int32_t configDefaults[CONFIG_KEY_COUNT];
extern const bool configIsList[CONFIG_KEY_COUNT];
extern const char *const configForms[CONFIG_KEY_COUNT];

/* One entry per key; further list values hang off next. Entries never move. */
extern ConfigValue gOpts[CONFIG_KEY_COUNT];

void ScrapConfig();
void SetDefaults();
void LoadConfig();

/* How much of the file one platform read fetches. */
enum { CONFIG_READ_CHUNK = 4096 };

/* Reads settings from the file at path, chunkSize (at least 1) bytes per
 * platform read; false when it cannot be opened. */
bool ReadConfigFile(const PlatformChar *path, uint32_t chunkSize = CONFIG_READ_CHUNK);

/* The first value of a setting. */
inline int32_t Opt(ConfigKey key) { return gOpts[key].value; }

/* The n-th value (0 = first) of a setting's list, or fallback when the
 * list is shorter. */
int32_t OptAt(ConfigKey key, int n, int32_t fallback);

/* Number of values a setting holds (1 for a plain value). */
int OptCount(ConfigKey key);

/* A list setting copied out of its nodes, so that a frame reads the value
 * it needs without walking the list. A line of the file holds fewer values
 * than the capacity, so every list read from a file fits whole. */
enum { CONFIG_LIST_CAPACITY = 1024 };

struct ConfigList {
    int32_t count; /* at least 1: the first value always exists */
    int32_t values[CONFIG_LIST_CAPACITY];
};

void ResolveList(ConfigKey key, ConfigList &list);

/* The value at index (0 = first); beyond the end the last value, before
 * the start the first. */
inline int32_t ListAt(const ConfigList &list, int64_t index)
{
    int64_t last = list.count - 1;
    return list.values[index < 0 ? 0 : index > last ? last : index];
}
