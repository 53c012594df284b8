/*
 * Decides which timeline items are shown under the "only" and "hide" lists. ReadFilterNames turns
 * the comma-separated lists into names, each a kind, a device or a configuration key.
 * TimelineFilter then works out what an item is about from its opening words and, for panel and
 * sound elements, from the configuration, and matches the names against that. Items are known by
 * their text alone, so a change in how they begin must be made in SubjectOf too.
 */
#include "run/filter.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "check/checker.h"

namespace {

// Indexed by item kind, so the names must stand in the order of the kinds' values.
const char *const KIND_NAMES[ITEM_KIND_COUNT] = {"handles", "lamps",   "gauges", "sounds",
                                                 "beacons", "signals", "driver"};

/* The device of a key, by the first prefix of its name that matches. */
const struct {
    // The first match wins, so a longer prefix must stand before a shorter one that it begins
    // with: "powerlamp" placed after "power" would never be reached.
    const char *prefix, *device;
} DEVICE_PREFIXES[] = {
    {"aws", "aws"},           {"tpws", "tpws"},           {"overspeed", "overspeed"},
    {"vigilance", "vigilance"}, {"power", "powergap"},    {"reminder", "reminder"},
    {"reverser", "reverser"}, {"effectivervr", "reverser"}, {"wiper", "wiper"},
    {"drop", "drops"},        {"door", "doors"},          {"klaxon", "horn"},
    {"travelmeter", "travelmeter"}, {"ammeter", "ammeter"}, {"automatic", "gearbox"},
    {"gear", "gearbox"},      {"tachometer", "gearbox"},  {"fuel", "fuel"},
    {"thermometer", "temperature"}, {"overheat", "temperature"}, {"cutoff", "cutoff"},
    {"boiler", "boiler"},     {"injector", "boiler"},
};

/* The devices a beacon speaks to, by its type. */
std::set<std::string> BeaconDevices(long type)
{
    switch (type) {
    case 20: return {"powergap"};
    case 21: return {"wiper", "drops"};
    case 22: return {"fuel"};
    case 23: return {"doors"};
    case 44000: case 44001: return {"aws"};
    case 44002: case 44003: case 44004: return {"tpws"};
    }
    // A beacon of any other type belongs to no device, so only the kind "beacons" can pick it out.
    return {};
}

bool NamesElement(ConfigKey key)
{
    return KeyHasSlot(key, SLOT_PANEL) || KeyHasSlot(key, SLOT_SOUND);
}

// Several prefixes may share a device, as "gear" and "tachometer" do; each device is listed once,
// in table order.
std::vector<std::string> DeviceNames()
{
    std::vector<std::string> names;
    for (const auto &d : DEVICE_PREFIXES)
        if (std::find(names.begin(), names.end(), d.device) == names.end())
            names.push_back(d.device);
    return names;
}

bool StartsWith(const std::string &text, const char *prefix)
{
    // compare stops at the end of a text shorter than the prefix, which then simply differs.
    return text.compare(0, strlen(prefix), prefix) == 0;
}

/* The number after the prefix ("panel 12 ..."), or -1 when none follows. */
long NumberAfter(const std::string &item, const char *prefix)
{
    // When the item ends with the prefix, the index reads the string's closing null, which is no
    // digit. A sign is refused as well, so "panel -3" gives -1 for "no number" and not -3.
    if (!StartsWith(item, prefix) || !isdigit(static_cast<unsigned char>(item[strlen(prefix)])))
        return -1;
    return std::strtol(item.c_str() + strlen(prefix), nullptr, 10);
}

// Tries kinds first, then devices, then configuration keys, so a word that is both a device and a
// key means the device. A key that names no element gets a message of its own; for an unknown word
// the error offers the nearest known name, if there is one.
bool ReadName(const std::string &name, FilterName &out, std::string &error)
{
    for (int k = 0; k < ITEM_KIND_COUNT; k++)
        if (name == KIND_NAMES[k]) {
            out = {FilterName::KIND, name, ConfigKey(0)};
            return true;
        }
    std::vector<std::string> devices = DeviceNames();
    if (std::find(devices.begin(), devices.end(), name) != devices.end()) {
        out = {FilterName::DEVICE, name, ConfigKey(0)};
        return true;
    }
    int key = FindKey(name);
    if (key >= 0 && NamesElement(static_cast<ConfigKey>(key))) {
        out = {FilterName::KEY, "", static_cast<ConfigKey>(key)};
        return true;
    }
    if (key >= 0) {
        error = "'" + name + "': " + KeyText(static_cast<ConfigKey>(key)) +
                " names no panel or sound element";
        return false;
    }
    std::vector<std::string> known(KIND_NAMES, KIND_NAMES + ITEM_KIND_COUNT);
    known.insert(known.end(), devices.begin(), devices.end());
    for (int k = 0; k < CONFIG_KEY_COUNT; k++)
        if (NamesElement(static_cast<ConfigKey>(k))) {
            std::string text = KeyText(static_cast<ConfigKey>(k));
            // Drops the last character of the key's text, so that the suggestion is the name
            // without its ending.
            known.push_back(text.substr(0, text.size() - 1));
        }
    std::string nearest = NearestName(name, known);
    error = (name.empty() ? "an empty name" : "'" + name + "'") +
            " is no kind, device or element setting" +
            (nearest.empty() ? "" : " (did you mean '" + nearest + "'?)") +
            ": a name is " + FilterNamesText();
    return false;
}

bool Matches(const FilterName &name, const ItemSubject &s)
{
    switch (name.what) {
    case FilterName::KIND: return name.name == KIND_NAMES[s.kind];
    case FilterName::DEVICE: return s.devices.count(name.name) > 0;
    case FilterName::KEY: return s.keys.count(name.key) > 0;
    }
    return false;
}

// An empty list matches nothing. That suits "hide", but Shows has to test for an empty "only"
// itself.
bool AnyMatches(const std::vector<FilterName> &names, const ItemSubject &s)
{
    return std::any_of(names.begin(), names.end(),
                       [&s](const FilterName &n) { return Matches(n, s); });
}

} // namespace

std::string FilterNamesText()
{
    auto joined = [](const std::vector<std::string> &names) {
        std::string text;
        for (const std::string &n : names)
            text += (text.empty() ? "" : ", ") + n;
        return text;
    };
    return "a kind (" + joined({KIND_NAMES, KIND_NAMES + ITEM_KIND_COUNT}) + "), a device (" +
           joined(DeviceNames()) + ") or an element setting (a configuration key that names a "
           "panel or sound element, such as awsindicator)";
}

// Gives null for a key that no prefix fits; callers must test for it before making a string of it.
const char *DeviceOfKey(ConfigKey key)
{
    std::string name = KeyText(key);
    for (const auto &d : DEVICE_PREFIXES)
        if (StartsWith(name, d.prefix))
            return d.device;
    return nullptr;
}

bool ReadFilterNames(const std::vector<std::string> &lists, std::vector<FilterName> &names,
                     std::string &error)
{
    for (const std::string &list : lists) {
        size_t begin = 0;
        for (;;) {
            // When no comma is left, min turns "not found" into the list's length, so the last
            // name runs to the end. "a,b" gives "a" and "b", while "a," gives "a" and an empty
            // name. On an error the names already read stay in the output.
            size_t end = std::min(list.find(',', begin), list.size());
            FilterName name;
            if (!ReadName(list.substr(begin, end - begin), name, error))
                return false;
            names.push_back(name);
            if (end == list.size())
                break;
            begin = end + 1;
        }
    }
    return true;
}

TimelineFilter::TimelineFilter(const Route &route, std::vector<FilterName> only,
                               std::vector<FilterName> hide)
    : uses_(CfgUses(route.cfg)), only_(std::move(only)), hide_(std::move(hide))
{
}

// An element takes the keys and devices of all the settings that point at it, so one shared by two
// devices answers to either name. If none points at it, it stays a plain lamp or sound, with no
// device or key to match.
ItemSubject TimelineFilter::ElementSubject(bool sound, int index) const
{
    ItemSubject s{sound ? ITEM_SOUNDS : ITEM_LAMPS, {}, {}};
    SlotKind kind = sound ? SLOT_SOUND : SLOT_PANEL;
    for (const CfgUse &use : uses_) {
        if (use.kind != kind || use.index != index)
            continue;
        s.keys.insert(use.key);
        if (const char *device = DeviceOfKey(use.key))
            s.devices.insert(device);
        /* As the timeline folds it: a gauge by the gauge interval. */
        if (InfoOf(use.key).flags & KEY_GAUGE)
            s.kind = ITEM_GAUGES;
    }
    return s;
}

// Reads the subject from the item's start: "panel 12 ..." asks for panel element 12, and the
// prefix's first letter tells sound from panel. Text that fits no form gives no subject.
std::optional<ItemSubject> TimelineFilter::SubjectOf(const std::string &item) const
{
    for (const char *prefix : {"panel ", "sound "}) {
        long index = NumberAfter(item, prefix);
        if (index >= 0)
            return ElementSubject(prefix[0] == 's', static_cast<int>(index));
    }
    long beacon = NumberAfter(item, "beacon ");
    if (beacon >= 0)
        return ItemSubject{ITEM_BEACONS, BeaconDevices(beacon), {}};
    if (StartsWith(item, "signal "))
        return ItemSubject{ITEM_SIGNALS, {}, {}};
    for (const char *handle : {"brake ", "power ", "reverser "})
        if (StartsWith(item, handle))
            return ItemSubject{ITEM_HANDLES, {}, {}};
    for (const char *driver : {"driver:", "start:", "reaction ("})
        if (StartsWith(item, driver))
            return ItemSubject{ITEM_DRIVER, {}, {}};
    return std::nullopt;
}

bool TimelineFilter::Shows(const std::string &item) const
{
    std::optional<ItemSubject> subject = SubjectOf(item);
    if (!subject)
        return true; /* a filter hides only what it can tell */
    // "hide" wins over "only": with only "aws" and hide "lamps", an aws sound is shown and an aws
    // lamp is not.
    return (only_.empty() || AnyMatches(only_, *subject)) && !AnyMatches(hide_, *subject);
}

// Copies the entry and filters only its items, which may leave none; the entry is still returned,
// and the caller has to deal with an empty one.
TimelineEntry TimelineFilter::Shown(const TimelineEntry &entry) const
{
    TimelineEntry shown = entry;
    shown.items.clear();
    for (const std::string &item : entry.items)
        if (Shows(item))
            shown.items.push_back(item);
    return shown;
}
