/* Which items of the timeline a run prints: `--only` and `--hide` pick
 * them by kind (handles, lamps, gauges, sounds, beacons, signals, driver),
 * by device (aws, wiper, drops, ...: the device of an element is read from
 * the key that names it) or by the element setting that names a panel or
 * sound element (awsindicator). The run, its expectations, the trace and
 * the report see everything: a filter changes only what is printed. */
#pragma once
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "run/route.h"
#include "run/runner.h"

enum ItemKind {
    ITEM_HANDLES, ITEM_LAMPS, ITEM_GAUGES, ITEM_SOUNDS, ITEM_BEACONS, ITEM_SIGNALS, ITEM_DRIVER,
    ITEM_KIND_COUNT
};

/* What one item of a timeline line is about. */
struct ItemSubject {
    ItemKind kind;
    std::set<std::string> devices;
    std::set<ConfigKey> keys; /* the settings that name the element */
};

/* "aws" for awsindicator=, "drops" for dropsound=; null for a key that
 * belongs to no device with elements of its own. */
const char *DeviceOfKey(ConfigKey key);

/* One name of a filter list, read: which kind, device or key it selects. */
struct FilterName {
    enum { KIND, DEVICE, KEY } what;
    std::string name; /* the kind's or the device's */
    ConfigKey key;
};

/* "a kind (handles, ...), a device (aws, ...) or an element setting
 * (a configuration key that names a panel or sound element)" */
std::string FilterNamesText();

/* The names of --only or --hide arguments, each a comma-separated list;
 * false with the error (naming the nearest known name) at the first name
 * that is none. */
bool ReadFilterNames(const std::vector<std::string> &lists, std::vector<FilterName> &names,
                     std::string &error);

class TimelineFilter {
public:
    /* Elements are known by the route's configuration. Without names in
     * either list every item is shown. */
    TimelineFilter(const Route &route, std::vector<FilterName> only, std::vector<FilterName> hide);

    /* The subject of an item as the runner writes it; nothing for an item
     * of another form. */
    std::optional<ItemSubject> SubjectOf(const std::string &item) const;
    /* Shown when it matches a name of --only (or there is none) and no
     * name of --hide; an item of no known form is always shown. */
    bool Shows(const std::string &item) const;
    /* The entry with the items shown alone: none when nothing is. */
    TimelineEntry Shown(const TimelineEntry &entry) const;

private:
    ItemSubject ElementSubject(bool sound, int index) const;

    std::vector<CfgUse> uses_;
    std::vector<FilterName> only_, hide_;
};
