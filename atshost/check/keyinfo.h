/* What the desk host knows about each configuration key: the plug-in's own
 * key table (name, default, list flag, form) and, in keyinfo.cpp, the one
 * table of plain-word meanings, units, groups and documented ranges. */
#pragma once
#include <cstdint>
#include <string>

#include "plugin/config/confload.h"

/* What one value of a setting stands for, taken from the key's form. */
enum SlotKind { SLOT_VALUE, SLOT_PANEL, SLOT_SOUND, SLOT_KEYCODE };

enum KeyFlags {
    KEY_GAUGE = 1,     /* drives a needle or counter that changes often */
    KEY_UNIT_SLIP = 2, /* a delay that authors easily write in the wrong unit */
};

struct KeyInfo {
    ConfigKey key;
    const char *group;
    const char *unit; /* "" where the value has no unit */
    int32_t min, max; /* documented range of the plain values */
    int flags;
    const char *meaning;
};

/* The entry of a key; every key has exactly one. */
const KeyInfo &InfoOf(ConfigKey key);
/* Entries in documentation order: grouped by device. */
const KeyInfo *KeyInfos(int &count);

/* "awsdelay=" */
std::string KeyText(ConfigKey key);
int32_t KeyDefault(ConfigKey key);
bool KeyIsList(ConfigKey key);
const char *KeyForm(ConfigKey key);

/* The form of the value at position pos (0 = first) as written in the key
 * table, or "" where the plug-in reads no value there. */
std::string SlotForm(ConfigKey key, int pos);
SlotKind SlotKindOf(ConfigKey key, int pos);
/* Number of values the plug-in reads: 1, or how many the form names for a
 * list (0 meaning "as many as given"). */
int SlotCount(ConfigKey key);
/* Whether any value of the key is of that kind: an element or a key code. */
bool KeyHasSlot(ConfigKey key, SlotKind kind);

/* The key of "awsdelay=" or "awsdelay", or -1. */
int FindKey(const std::string &name);

/* The host's sixteen ATS keys: codes 0 ... 15 named S, A1, ... L. */
enum { HOST_KEY_COUNT = 16 };
const char *HostKeyName(int32_t code);
/* A host key name or a decimal code; -1 when it is neither. */
int32_t HostKeyCode(const std::string &name);
