/*
 * Turns the TOML text of a scenario into a Route, or throws a RouteError with the mistakes found.
 * Parse runs the steps in an order that matters: syntax is mended line by line, then the train is
 * read before notches are checked, the configuration before key and element names, signals before
 * beacons and stations before jumps. One Reader serves all steps and adds to a shared list of
 * problems, and a route is returned only when that list stays empty. UseTrainDat and TractionOf
 * stand beside this: they convert the figures of train.dat and give the acceleration of a power
 * notch.
 */
#include "run/route.h"

#include "check/checker.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <set>
#include <toml++/toml.h>

#include "run/causes.h"
#include "utf8path.h"

namespace fs = std::filesystem;

namespace {

std::string AtLine(const std::string &file, int line, const std::string &message)
{
    return file + (line ? ":" + std::to_string(line) : "") + ": " + message;
}

std::string Joined(const std::string &file, const std::vector<RouteProblem> &problems)
{
    std::string text;
    for (const RouteProblem &p : problems)
        text += (text.empty() ? "" : "\n") + AtLine(file, p.line, p.message);
    return text;
}

} // namespace

// The base class is built before the members, so what() already holds the finished text when
// messages takes it.
RouteError::RouteError(const std::string &file, int line, const std::string &message)
    : std::runtime_error(AtLine(file, line, message)), messages{what()}
{
}

// what() carries all problems joined by newlines, while messages holds the same texts one by one,
// both in the order given; FailWith sorts them beforehand.
RouteError::RouteError(const std::string &file, const std::vector<RouteProblem> &problems)
    : std::runtime_error(Joined(file, problems))
{
    for (const RouteProblem &p : problems)
        messages.push_back(AtLine(file, p.line, p.message));
}

// An unknown name leaves profile untouched, so Parse keeps the route's default while it notes the
// mistake.
bool HostProfileNamed(const std::string &name, HostProfile &profile)
{
    if (name != "bve4" && name != "openbve")
        return false;
    profile = name == "bve4" ? PROFILE_BVE4 : PROFILE_OPENBVE;
    return true;
}

const char *HostProfileName(HostProfile profile)
{
    return profile == PROFILE_BVE4 ? "bve4" : "openbve";
}

// Any number other than the first two reads as "music". HornType compares a scenario's words with
// these names, so a changed name here also changes what a scenario may write.
const char *HornName(int32_t horn)
{
    return horn == HORN_PRIMARY ? "primary" : horn == HORN_SECONDARY ? "secondary" : "music";
}

namespace {

using Names = std::initializer_list<const char *>;

// The fields that Action reads, for [[action]] and [[reaction]] alike. A field added to Action
// must be added here too, or Known reports it as unknown.
const Names ACTION_FIELDS = {"reverser", "brake", "power", "key", "key_down", "key_up",
                             "hold", "horn", "doors", "initialize", "jump", "restart", "note"};

/* The host's key codes: S, A1 ... L, and the further keys of openBVE. */
const int32_t KEY_CODE_MAX = 38;

/* " (did you mean 'X'?)" for the known name nearest to a mistyped one. */
std::string DidYouMean(const std::string &name, const std::vector<std::string> &known)
{
    std::string nearest = NearestName(name, known);
    return nearest.empty() ? "" : " (did you mean '" + nearest + "'?)";
}

/* The configuration's keys that have a value of the kind ("awsindicator="). */
std::vector<std::string> KeysWith(SlotKind kind)
{
    std::vector<std::string> keys;
    for (int k = 0; k < CONFIG_KEY_COUNT; k++)
        if (KeyHasSlot(static_cast<ConfigKey>(k), kind))
            keys.push_back(KeyText(static_cast<ConfigKey>(k)));
    return keys;
}

/* Reads a scenario's tables field by field. A mistake is noted at its
 * line and the reading goes on with a stand-in value, so that one run
 * names every mistake; a scenario with any is never run. */
class Reader {
public:
    // The configuration, train and stations are held by reference and may be filled later: Parse
    // builds the reader while they still have their initial values, and each check sees what has
    // been read by then. They must outlive the reader.
    Reader(const std::string &file, const CfgFile &cfg, const Train &train,
           const std::vector<Station> &stations, std::vector<RouteProblem> &problems)
        : file_(file), cfg_(cfg), train_(train), stations_(stations), problems_(problems)
    {
    }

    // Const although it adds a problem, since the list belongs to the caller and is only referred
    // to here.
    void Fail(const toml::node &node, const std::string &message) const
    {
        problems_.push_back({static_cast<int>(node.source().begin.line), message});
    }

    /* Every field of a table must be one this reader knows: a typo in a
     * scenario should not pass as silence. A table with a field unknown is
     * not also said to lack one: that is most often the field misspelt. */
    void Known(const toml::table &table, Names names, Names more = {}) const
    {
        for (const auto &entry : table) {
            std::string key(entry.first.str());
            auto same = [&key](const char *name) { return key == name; };
            if (std::none_of(names.begin(), names.end(), same) &&
                std::none_of(more.begin(), more.end(), same)) {
                std::vector<std::string> known(names.begin(), names.end());
                known.insert(known.end(), more.begin(), more.end());
                Fail(entry.second, "unknown field '" + key + "'" + DidYouMean(key, known));
                // The table is remembered by its address, so the parsed tree must stay in place
                // while the reader is in use. Known has to run on a table before anything that may
                // call Lacks on it, or the misspelt field is reported a second time as a missing
                // one.
                misspelt_.insert(&table);
            }
        }
    }

    double Number(const toml::table &t, const char *name, double fallback) const
    {
        const toml::node *node = t.get(name);
        if (!node)
            return fallback;
        // An integer is accepted as well, so "at = 100" reads as 100.0.
        if (auto v = node->value<double>())
            return *v;
        Fail(*node, std::string("'") + name + "' must be a number");
        return fallback;
    }

    std::optional<double> OptionalNumber(const toml::table &t, const char *name) const
    {
        if (!t.get(name))
            return std::nullopt;
        // The 0 is used only for a field of the wrong type. The mistake is noted and the value
        // still counts as given, so an expectation with such a speed limit is not also said to
        // check nothing.
        return Number(t, name, 0);
    }

    // The fallback serves an absent field alone. A field of the wrong type comes back from InRange
    // as 0, so a later check may note it again: frame = "x" is no whole number and is then also
    // below 1 ms.
    int32_t Integer(const toml::table &t, const char *name, int32_t fallback) const
    {
        const toml::node *node = t.get(name);
        if (!node)
            return fallback;
        return InRange(*node, name, INT32_MIN, INT32_MAX);
    }

    /* A whole number between min and max, else an error that says which. */
    int32_t InRange(const toml::node &node, const std::string &name, int64_t min, int64_t max) const
    {
        // Only a TOML integer passes: 2.0 is refused although its value is whole.
        const toml::value<int64_t> *v = node.as_integer();
        if (!v) {
            Fail(node, "'" + name + "' must be a whole number");
            // The value nearest to 0 that is not below min, so a range such as -1 ... 1 gives 0
            // and a range from 1 upwards gives its lower end.
            return static_cast<int32_t>(std::max<int64_t>(min, 0));
        }
        if (v->get() < min || v->get() > max)
            Fail(node, "'" + name + "' = " + std::to_string(v->get()) + " is outside " +
                           std::to_string(min) + " ... " + std::to_string(max));
        // Clamped in 64 bits before the cast, so the narrowing cannot wrap. With 8 brake notches
        // the range is 0 ... 9, and brake = 20 is noted and read as 9.
        return static_cast<int32_t>(std::clamp(v->get(), min, max));
    }

    std::string Text(const toml::table &t, const char *name, const std::string &fallback) const
    {
        const toml::node *node = t.get(name);
        if (!node)
            return fallback;
        if (auto v = node->value<std::string>())
            return *v;
        Fail(*node, std::string("'") + name + "' must be text");
        return fallback;
    }

    /* A table's own mistake of what it lacks, unless a field of it is
     * unknown. */
    void Lacks(const toml::table &t, const std::string &message) const
    {
        if (!misspelt_.count(&t))
            Fail(t, message);
    }

    /* The field, or null when it is missing (a mistake noted). */
    const toml::node *Required(const toml::table &t, const char *name) const
    {
        const toml::node *node = t.get(name);
        if (!node)
            Lacks(t, std::string("'") + name + "' is missing");
        return node;
    }

    // When both fields are given 'at' wins, and when neither is the trigger stands at time 0; both
    // cases are noted. The unit of the number therefore depends on the flag beside it: metres for
    // a place, seconds for a time.
    Trigger When(const toml::table &t) const
    {
        bool time = t.contains("time"), place = t.contains("at");
        if (time && place)
            Fail(t, "give either 'time' (s) or 'at' (m)");
        else if (!time && !place)
            Lacks(t, "give either 'time' (s) or 'at' (m)");
        return Trigger{place, Number(t, place ? "at" : "time", 0)};
    }

    /* A host key: its name (S, A1 ... L), its code, or a configuration key
     * such as "awsacknowledgekey" that holds the code. */
    int32_t HostKey(const toml::node &node) const
    {
        if (node.is_integer())
            return InRange(node, "key code", 0, KEY_CODE_MAX);
        std::string name = node.value<std::string>().value_or("");
        int32_t code = HostKeyCode(name);
        if (code > KEY_CODE_MAX)
            Fail(node, "key code " + name + " is outside 0 ... " + std::to_string(KEY_CODE_MAX));
        // Only a negative code, meaning no host key of that name, goes on to the configuration's
        // settings. One above the maximum has been noted already and is cut back here, so it is
        // not reported twice.
        if (code >= 0)
            return std::min(code, KEY_CODE_MAX);
        int key = FindKey(name);
        // The first value of the setting must be a key code. A panel or sound setting is known to
        // FindKey too, but ends in the message below.
        if (key >= 0 && SlotKindOf(static_cast<ConfigKey>(key), 0) == SLOT_KEYCODE) {
            int32_t set = cfg_.First(static_cast<ConfigKey>(key));
            if (set < 0 || set > KEY_CODE_MAX)
                Fail(node, KeyText(static_cast<ConfigKey>(key)) + " is " + std::to_string(set) +
                               " in the configuration: no key the host can press");
            // Brings a code already noted as unusable back into range, so that the callers get a
            // key code in every case.
            return std::clamp(set, 0, KEY_CODE_MAX);
        }
        std::vector<std::string> known = KeysWith(SLOT_KEYCODE);
        for (int32_t c = 0; c < HOST_KEY_COUNT; c++)
            known.push_back(HostKeyName(c));
        Fail(node, "'" + name + "' is neither a host key (S, A1, A2, B1, B2, C1, C2, D ... L), " +
                       "a key code nor a key setting of the configuration" +
                       DidYouMean(name, known));
        return 0;
    }

    // A single key and a list are both taken: key = "S" gives one entry, key = ["S", "A1"] gives
    // two in the order written. A refused item still adds an entry, with the code HostKey falls
    // back to.
    std::vector<int32_t> HostKeys(const toml::table &t, const char *name) const
    {
        std::vector<int32_t> keys;
        const toml::node *node = t.get(name);
        if (!node)
            return keys;
        if (const toml::array *list = node->as_array())
            for (const toml::node &item : *list)
                keys.push_back(HostKey(item));
        else
            keys.push_back(HostKey(*node));
        return keys;
    }

    // Nothing comes back both for an absent field and for an unknown word; only the noted mistake
    // tells the two apart. ReadStartAndRun turns either into neutral.
    std::optional<int32_t> Reverser(const toml::table &t) const
    {
        const toml::node *node = t.get("reverser");
        if (!node)
            return std::nullopt;
        if (node->is_integer())
            return InRange(*node, "reverser", -1, 1);
        std::string s = node->value<std::string>().value_or("");
        if (s == "forward")
            return 1;
        if (s == "neutral")
            return 0;
        if (s == "reverse")
            return -1;
        Fail(*node, "'reverser' is -1, 0, 1, \"reverse\", \"neutral\" or \"forward\"");
        return std::nullopt;
    }

    // The words depend on the train: with 8 brake notches "released" is 0, "full service" is 8 and
    // "emergency" is 9, one above the last notch. The train must be final before this is called,
    // otherwise the words map to wrong notches.
    std::optional<int32_t> Brake(const toml::table &t) const
    {
        const toml::node *node = t.get("brake");
        if (!node)
            return std::nullopt;
        if (node->is_integer())
            return InRange(*node, "brake", 0, train_.brakeNotches + 1);
        std::string s = node->value<std::string>().value_or("");
        if (s == "emergency")
            return train_.brakeNotches + 1;
        if (s == "full service")
            return train_.brakeNotches;
        if (s == "released")
            return 0;
        Fail(*node, "'brake' is a notch, \"released\", \"full service\" or \"emergency\"");
        return std::nullopt;
    }

    std::optional<int32_t> OptionalInteger(const toml::table &t, const char *name) const
    {
        if (!t.get(name))
            return std::nullopt;
        return Integer(t, name, 0);
    }

    // Power has no named positions, so text is refused by InRange and gives notch 0 rather than
    // nothing.
    std::optional<int32_t> Power(const toml::table &t) const
    {
        const toml::node *node = t.get("power");
        if (!node)
            return std::nullopt;
        return InRange(*node, "power", 0, train_.powerNotches);
    }

    /* "primary", "secondary", "music", or BVE 4's number 0, 1, 2. */
    std::optional<int32_t> HornType(const toml::table &t) const
    {
        const toml::node *node = t.get("horn");
        if (!node)
            return std::nullopt;
        if (node->is_integer())
            return InRange(*node, "horn", HORN_PRIMARY, HORN_MUSIC);
        std::string s = node->value<std::string>().value_or("");
        for (int32_t horn : {HORN_PRIMARY, HORN_SECONDARY, HORN_MUSIC})
            if (s == HornName(horn))
                return horn;
        Fail(*node, "'horn' is \"primary\", \"secondary\", \"music\" or 0, 1, 2");
        return std::nullopt;
    }

    // The result is an index into the stations in the order they were read, so they must all be
    // read before the first action and must not be reordered afterwards.
    std::optional<size_t> Jump(const toml::table &t) const
    {
        const toml::node *node = t.get("jump");
        if (!node)
            return std::nullopt;
        std::string name = node->value<std::string>().value_or("");
        for (size_t i = 0; i < stations_.size(); i++)
            if (stations_[i].name == name)
                return i;
        Fail(*node, "'jump' names '" + name + "', which no [[station]] defines");
        return std::nullopt;
    }
    // Notches are checked against the train, key names against the configuration and jumps against
    // the stations, so all three must be complete by now. Fields that are absent stay unset or
    // keep the defaults of DriverAction.
    DriverAction Action(const toml::table &t) const
    {
        DriverAction a;
        a.reverser = Reverser(t);
        a.brake = Brake(t);
        a.power = Power(t);
        a.horn = HornType(t);
        a.initialize = OptionalInteger(t, "initialize");
        a.jump = Jump(t);
        if (const toml::node *restart = t.get("restart")) {
            // Text holds no boolean and becomes false through value_or, so it is refused together
            // with restart = false.
            if (!restart->value<bool>().value_or(false))
                Fail(*restart, "'restart' can only be true");
            a.restart = true;
        }
        if (a.jump && a.restart)
            Fail(t, "give either 'jump' or 'restart'");
        a.keyPresses = HostKeys(t, "key");
        a.keysDown = HostKeys(t, "key_down");
        a.keysUp = HostKeys(t, "key_up");
        a.hold = Number(t, "hold", a.hold);
        a.note = Text(t, "note", "");
        if (const toml::node *doors = t.get("doors")) {
            std::string s = doors->value<std::string>().value_or("");
            if (s != "open" && s != "close")
                Fail(*doors, "'doors' is \"open\" or \"close\"");
            // Only "open" gives 1. "close" gives -1, and so does a refused word, whose mistake is
            // noted above.
            a.doors = s == "open" ? 1 : -1;
        }
        return a;
    }

    /* panel = 40 or panel = "tpwsindicator" (item = 2 for its second value). */
    ElementRef Element(const toml::table &t) const
    {
        bool sound = t.contains("sound");
        ElementRef e;
        e.sound = sound;
        // The two flags are equal when both fields are given or neither is, so this one comparison
        // catches both cases. Past it exactly one field exists, which is why the get() below can
        // be dereferenced.
        if (sound == t.contains("panel")) {
            Fail(t, "give either 'panel' or 'sound'");
            return e;
        }
        const toml::node &node = *t.get(sound ? "sound" : "panel");
        std::string kind = sound ? "sound" : "panel";
        std::string name;
        if (auto index = node.value<int64_t>()) {
            e.index = static_cast<int32_t>(*index);
        } else if (!KeyElement(t, node, e, name)) {
            // KeyElement has noted the reason, and without an index there is no label to build.
            return e;
        }
        // Checked for both ways of naming an element, since an index taken from the configuration
        // can lie outside the array just as a written one can.
        if (e.index < 0 || e.index >= ATS_ARRAY_SIZE)
            Fail(node, kind + " element " + std::to_string(e.index) + name +
                           " is outside 0 ... 255");
        e.label = kind + " " + std::to_string(e.index) + name;
        return e;
    }

    /* panel = "tpwsindicator": the index the configuration gives the key;
     * false when there is none (a mistake noted). */
    bool KeyElement(const toml::table &t, const toml::node &node, ElementRef &e,
                    std::string &name) const
    {
        std::string kind = e.sound ? "sound" : "panel";
        SlotKind wanted = e.sound ? SLOT_SOUND : SLOT_PANEL;
        name = node.value<std::string>().value_or("");
        int key = FindKey(name);
        if (key < 0) {
            Fail(node, "'" + name + "' is no configuration key" + DidYouMean(name, KeysWith(wanted)));
            return false;
        }
        // A scenario counts items from 1, the slots and values count from 0: item = 2 asks for the
        // kind of slot 1 and reads values[1]. Without 'item' the first value is meant.
        int item = Integer(t, "item", 1);
        ConfigKey k = static_cast<ConfigKey>(key);
        // K_dropstartindex is accepted as a panel element whatever kind its slot has; as a sound
        // element it gets no such exception.
        if (SlotKindOf(k, item - 1) != wanted && !(k == K_dropstartindex && !e.sound)) {
            Fail(node, KeyText(k) + " (value " + std::to_string(item) + ") is no " + kind +
                           " index");
            return false;
        }
        std::vector<int32_t> values = cfg_.Values(k);
        // A key may have fewer values in the configuration than it has slots, so the kind check
        // above does not make the index valid. The test for item < 1 comes first because a
        // negative number cast to size_t would turn into a huge one.
        if (item < 1 || size_t(item) > values.size()) {
            Fail(node, KeyText(k) + " has no value " + std::to_string(item) +
                           " in the configuration");
            return false;
        }
        e.index = values[size_t(item - 1)];
        // The leading space lets Element append the name directly to the index. The suffix "#2"
        // marks a second value; a first value gets none.
        name = " " + KeyText(k) + (item > 1 ? "#" + std::to_string(item) : "");
        return true;
    }

    /* A panel value is a number; a sound value may be "loop", "once", "stop". */
    int32_t ElementValue(const toml::table &t, const char *name, bool sound) const
    {
        // An absent field gives 0, and Required notes it unless the table already has an unknown
        // field that is probably this one misspelt.
        const toml::node *found = Required(t, name);
        if (!found)
            return 0;
        const toml::node &node = *found;
        if (auto v = node.value<int64_t>())
            return static_cast<int32_t>(*v);
        std::string s = node.value<std::string>().value_or("");
        if (sound && s == "loop")
            return SoundPlayLooping;
        if (sound && s == "once")
            return SoundPlayOnce;
        if (sound && s == "stop")
            return SoundStop;
        Fail(node, std::string("'") + name + "' is a number" +
                       (sound ? " or \"loop\", \"once\", \"stop\"" : ""));
        return 0;
    }

private:
    std::string file_;
    const CfgFile &cfg_;
    const Train &train_;
    const std::vector<Station> &stations_;
    std::vector<RouteProblem> &problems_;
    // Mutable because Known is const like the other readers, yet has to leave word for Lacks.
    mutable std::set<const toml::table *> misspelt_;
};

// An absent section reads as an empty table, so its fields all take their fallbacks without a test
// at each caller. The empty table is static because a reference to it is returned.
const toml::table &Section(const toml::table &root, const char *name)
{
    static const toml::table empty;
    const toml::table *t = root[name].as_table();
    return t ? *t : empty;
}

/* Calls each(table) for every entry of an array of tables. */
template <typename Each>
void ForEach(const Reader &reader, const toml::table &root, const char *name, Each each)
{
    const toml::node *node = root.get(name);
    if (!node)
        return;
    // Single brackets, as in [beacon], make one table and not an array; the message then shows the
    // form with double brackets.
    const toml::array *list = node->as_array();
    if (!list) {
        reader.Fail(*node, std::string("'") + name + "' must be written [[" + name + "]]");
        return;
    }
    for (const toml::node &item : *list) {
        const toml::table *t = item.as_table();
        if (t)
            each(*t);
        else
            reader.Fail(item, std::string("each '") + name + "' must be a table");
    }
}

// Binary mode leaves line ends as they are in the file, and LineAt allows for the '\r' before a
// newline. An empty file counts as read, with empty text.
bool ReadFile(const std::string &path, std::string &text)
{
    std::ifstream in(PathFromUtf8(path), std::ios::binary);
    if (!in)
        return false;
    text.assign(std::istreambuf_iterator<char>(in), {});
    return true;
}

/* With a train folder, train.dat gives the notch counts: [train] may
 * then give the rest alone. */
Train ReadTrain(const Reader &r, const toml::table &t, bool fromFolder)
{
    r.Known(t, {"brake_notches", "power_notches", "acceleration", "service_deceleration",
                "emergency_deceleration", "resistance", "resistance_top", "top_speed",
                "init_mode"});
    Train train;
    // An absent [train] arrives here as an empty table and is noted once by Parse. Asking for the
    // two fields here as well would report the same mistake three times.
    if (!t.empty() && !fromFolder) {
        r.Required(t, "brake_notches");
        r.Required(t, "power_notches");
    }
    train.brakeNotches = r.Integer(t, "brake_notches", train.brakeNotches);
    train.powerNotches = r.Integer(t, "power_notches", train.powerNotches);
    train.acceleration = r.Number(t, "acceleration", train.acceleration);
    train.serviceDeceleration = r.Number(t, "service_deceleration", train.serviceDeceleration);
    train.emergencyDeceleration =
        r.Number(t, "emergency_deceleration", train.emergencyDeceleration);
    train.resistance = r.Number(t, "resistance", train.resistance);
    train.resistanceTop = r.Number(t, "resistance_top", train.resistanceTop);
    train.topSpeed = r.Number(t, "top_speed", train.topSpeed);
    train.initMode = r.Integer(t, "init_mode", train.initMode);
    if (train.brakeNotches < 1 || train.powerNotches < 1 || train.topSpeed <= 0) {
        r.Fail(t, "the train needs at least one brake and one power notch and a top speed");
        // Raised so that the notch checks that follow have a proper range. With -3 brake notches
        // Brake would otherwise clamp between 0 and -2, and std::clamp needs its lower bound not
        // to exceed the upper.
        train.brakeNotches = std::max(train.brakeNotches, 1);
        train.powerNotches = std::max(train.powerNotches, 1);
    }
    return train;
}

// Signals are read ahead of beacons because a beacon's signal name is looked up among those
// already read; the file itself may list them in either order. Rain, gaps, fillings and door sides
// all join the one list of beacons, grouped by kind and not sorted by place here.
void ReadRouteItems(const Reader &r, const toml::table &root, Route &route)
{
    ForEach(r, root, "signal", [&](const toml::table &t) {
        r.Known(t, {"name", "aspect", "changes"});
        RouteSignal s{r.Text(t, "name", ""), r.Integer(t, "aspect", 0), {}};
        if (s.name.empty())
            r.Fail(t, "a signal needs a 'name'");
        // The changes are tables nested in the signal, [[signal.changes]], so the signal's own
        // table takes the place of the root. They keep the order of the file.
        ForEach(r, t, "changes", [&](const toml::table &c) {
            r.Known(c, {"time", "aspect"});
            s.changes.push_back({r.Number(c, "time", 0), r.Integer(c, "aspect", 0)});
        });
        // Beacons refer to signals by name, so a name must be unique. The comparison runs before
        // the signal is added, or it would find itself.
        for (const RouteSignal &other : route.signals)
            if (other.name == s.name)
                r.Fail(t, "a second signal named '" + s.name + "'");
        route.signals.push_back(s);
    });
    ForEach(r, root, "beacon", [&](const toml::table &t) {
        r.Known(t, {"at", "type", "signal", "optional"});
        // The signal number starts at 0 and is set below only when 'signal' is not text. With text
        // it stays 0 and signalName is filled instead, so a beacon has one or the other.
        RouteBeacon b{r.Number(t, "at", 0), r.Integer(t, "type", 0), 0,
                      r.Integer(t, "optional", 0), ""};
        r.Required(t, "at");
        r.Required(t, "type");
        const toml::node *signal = t.get("signal");
        if (signal && signal->is_string()) {
            b.signalName = r.Text(t, "signal", "");
            if (std::none_of(route.signals.begin(), route.signals.end(),
                             [&b](const RouteSignal &s) { return s.name == b.signalName; }))
                r.Fail(*signal, "the beacon names signal '" + b.signalName +
                                    "', which no [[signal]] defines");
        } else {
            b.signal = r.Integer(t, "signal", 0);
        }
        route.beacons.push_back(b);
    });
    ForEach(r, root, "rain", [&](const toml::table &t) {
        r.Known(t, {"at", "intensity"});
        // Rain is stored as a beacon of type 21 with the intensity as its optional value; nothing
        // but these numbers sets it apart from a written [[beacon]].
        route.beacons.push_back({r.Number(t, "at", 0), 21, 0, r.Integer(t, "intensity", 0), ""});
    });
    ForEach(r, root, "gap", [&](const toml::table &t) {
        r.Known(t, {"at", "length"});
        route.beacons.push_back({r.Number(t, "at", 0), 20, 0, r.Integer(t, "length", 0), ""});
    });
    ForEach(r, root, "filling", [&](const toml::table &t) {
        r.Known(t, {"from", "to"});
        // A stretch becomes two beacons of type 22: from = 500 and to = 800 give one with the
        // value 1 at 500 m, which begins it, and one with 0 at 800 m, which ends it.
        route.beacons.push_back({r.Number(t, "from", 0), 22, 0, 1, ""});
        route.beacons.push_back({r.Number(t, "to", 0), 22, 0, 0, ""});
    });
    ForEach(r, root, "door_side", [&](const toml::table &t) {
        r.Known(t, {"at", "side"});
        route.beacons.push_back({r.Number(t, "at", 0), 23, 0, r.Integer(t, "side", 0), ""});
    });
    ForEach(r, root, "gradient", [&](const toml::table &t) {
        r.Known(t, {"at", "permille"});
        route.gradients.push_back({r.Number(t, "at", 0), r.Number(t, "permille", 0)});
    });
    // Ordered by place, whatever the order in the file. The sort is not stable, so two gradients
    // at the same place may end up either way round.
    std::sort(route.gradients.begin(), route.gradients.end(),
              [](const Gradient &a, const Gradient &b) { return a.at < b.at; });
    ForEach(r, root, "station", [&](const toml::table &t) {
        r.Known(t, {"name", "at", "time"});
        Station s{r.Text(t, "name", ""), r.Number(t, "at", 0), r.Number(t, "time", 0)};
        r.Required(t, "at");
        r.Required(t, "time");
        if (s.name.empty())
            r.Fail(t, "a station needs a 'name'");
        // Jump takes the first station with a matching name, so a second one of that name could
        // never be reached.
        for (const Station &other : route.stations)
            if (other.name == s.name)
                r.Fail(t, "a second station named '" + s.name + "'");
        route.stations.push_back(s);
    });
}

void ReadDriver(const Reader &r, const toml::table &root, Route &route)
{
    // Actions keep the order of the file and are not sorted by their triggers, which may mix times
    // and places.
    ForEach(r, root, "action", [&](const toml::table &t) {
        r.Known(t, ACTION_FIELDS, {"time", "at"});
        route.actions.push_back(
            {r.When(t), r.Action(t), static_cast<int>(t.source().begin.line)});
    });
    ForEach(r, root, "reaction", [&](const toml::table &t) {
        r.Known(t, ACTION_FIELDS, {"panel", "sound", "item", "becomes", "after", "from", "until",
                                   "times"});
        Reaction re;
        re.element = r.Element(t);
        // The element is read first because its kind decides whether the words "loop", "once" and
        // "stop" are allowed here.
        re.becomes = r.ElementValue(t, "becomes", re.element.sound);
        re.after = r.Number(t, "after", 0);
        re.from = r.Number(t, "from", re.from);
        re.until = r.Number(t, "until", re.until);
        re.times = r.Integer(t, "times", re.times);
        re.action = r.Action(t);
        re.line = static_cast<int>(t.source().begin.line);
        route.reactions.push_back(re);
    });
    ForEach(r, root, "expect", [&](const toml::table &t) {
        r.Known(t, {"time", "at", "brake", "power", "reverser", "panel", "sound", "item",
                    "value", "value_min", "value_max", "speed_min", "speed_max", "stopped", "cause",
                    "note"});
        Expectation e;
        e.when = r.When(t);
        e.brake = r.Brake(t);
        e.power = r.Power(t);
        e.reverser = r.Reverser(t);
        if (t.contains("panel") || t.contains("sound")) {
            e.element = r.Element(t);
            bool range = t.contains("value_min") || t.contains("value_max");
            if (range && t.contains("value"))
                r.Fail(t, "give either 'value' or 'value_min' and 'value_max'");
            // Without a range, 'value' becomes required through ElementValue. One bound alone
            // leaves the other empty, and if 'value' is given as well, the range is the one that
            // is kept.
            if (range) {
                e.valueMin = r.OptionalInteger(t, "value_min");
                e.valueMax = r.OptionalInteger(t, "value_max");
            } else {
                e.value = r.ElementValue(t, "value", e.element->sound);
            }
        } else if (t.contains("value") || t.contains("value_min") || t.contains("value_max")) {
            r.Fail(t, "a value needs the 'panel' or 'sound' element it is read from");
        }
        e.speedMin = r.OptionalNumber(t, "speed_min");
        e.speedMax = r.OptionalNumber(t, "speed_max");
        if (const toml::node *stopped = t.get("stopped")) {
            if (!stopped->value<bool>().value_or(false))
                r.Fail(*stopped, "'stopped' can only be true");
            // A stop is expressed as both speed limits at 0, replacing any limits the same table
            // gave.
            e.speedMin = e.speedMax = 0.0;
        }
        if (const toml::node *cause = t.get("cause")) {
            int source = CauseSourceByName(cause->value<std::string>().value_or(""));
            if (source < 0)
                r.Fail(*cause, "'cause' names a device: one of " + CauseSourceNames());
            e.cause = source;
        }
        e.note = r.Text(t, "note", "");
        e.line = static_cast<int>(t.source().begin.line);
        // A 'cause' or 'note' alone does not count as a check. An element that was refused does,
        // since e.element is set in any case, so a wrong element is not also reported as an empty
        // expectation.
        if (!e.brake && !e.power && !e.reverser && !e.element && !e.speedMin && !e.speedMax)
            r.Lacks(t, "this expectation checks nothing: give a handle, an element's value or "
                       "the speed");
        route.expectations.push_back(e);
    });
}

/* Where line number n (from 1) of the text begins and ends; false when
 * there is no such line. */
bool LineAt(const std::string &text, int n, size_t &begin, size_t &end)
{
    begin = 0;
    for (int line = 1; line < n && begin != std::string::npos; line++) {
        begin = text.find('\n', begin);
        begin = begin == std::string::npos ? begin : begin + 1;
    }
    // A text that ends in a newline has no further line after it, so an error reported there finds
    // nothing to mend.
    if (begin == std::string::npos || begin >= text.size())
        return false;
    // When no newline follows, find gives npos, the largest size_t, and min picks the size of the
    // text.
    end = std::min(text.find('\n', begin), text.size());
    if (end > begin && text[end - 1] == '\r')
        end--;
    return true;
}

/* Mends line n after a syntax error there, as the author most likely
 * meant it: a table header with its brackets wrong ("[train", "[[action]")
 * is written again with its name alone; any other line, or a header still
 * wrong (again), is blanked. False when there is nothing left to mend. */
bool MendLine(std::string &text, int n, bool again)
{
    size_t begin, end;
    if (!LineAt(text, n, begin, end))
        return false;
    std::string line = text.substr(begin, end - begin);
    size_t first = line.find_first_not_of(" \t");
    // A line already blank cannot be mended further. The false returned here is what ends
    // ParseToml's loop if the error stays.
    if (first == std::string::npos)
        return false;
    // A line of brackets alone gives npos, which min turns into the line's length; the name is
    // then empty and the line is blanked below.
    size_t nameAt = std::min(line.find_first_not_of('[', first), line.size());
    size_t brackets = nameAt - first;
    // Without a ']' the count is far too large and substr stops at the end of the line. For
    // "[[signal] x" the name is "signal" with two brackets, and the x is dropped when the header
    // is rewritten.
    std::string name = line.substr(nameAt, line.find(']', nameAt) - nameAt);
    // For a name of blanks alone npos + 1 wraps to 0, so all of it is erased.
    name.erase(name.find_last_not_of(" \t") + 1);
    if (!again && (brackets == 1 || brackets == 2) && !name.empty()) {
        text.replace(begin, end - begin,
                     std::string(brackets, '[') + name + std::string(brackets, ']'));
        return true;
    }
    // Only the content goes and the line break stays, so later lines keep their numbers and later
    // mistakes are reported where the author finds them.
    text.erase(begin, end - begin);
    return true;
}

/* The TOML of the scenario. A line that is no TOML is noted and read as
 * its author most likely meant it, so that the mistakes after it are
 * found too; false when the text cannot be read even so. */
bool ParseToml(std::string text, const std::string &fileName, toml::table &root,
               std::vector<RouteProblem> &problems)
{
    // The lines already mended once. A line can fail at most three times: it is rewritten as a
    // header, then blanked, then MendLine finds it empty and gives up. This is what makes the loop
    // end.
    std::set<int> mended;
    for (;;) {
        try {
            root = toml::parse(text, fileName);
            return true;
        } catch (const toml::parse_error &e) {
            int line = static_cast<int>(e.source().begin.line);
            bool again = !mended.insert(line).second;
            // Only the first error of a line is noted; a later one concerns the text as mended and
            // not as the author wrote it.
            if (!again)
                problems.push_back({line, std::string(e.description())});
            if (!MendLine(text, line, again))
                return false;
        }
    }
}

/* The configuration the scenario's names are read through; false when
 * there is none to read (a mistake noted). */
bool ReadCfg(const Reader &top, const toml::table &root, const std::string &fileName,
             const std::string &cfgOverride, const std::string *cfgText, Route &route,
             std::vector<RouteProblem> &problems)
{
    // A text handed in wins over everything else: neither the scenario's 'cfg' nor the override is
    // looked at, and cfgPath is left as it was.
    if (cfgText) {
        route.cfg = ParseCfg(*cfgText);
        return true;
    }
    std::string named = top.Text(root, "cfg", "");
    if (cfgOverride.empty() && named.empty()) {
        problems.push_back({0, "no configuration: give 'cfg = \"FILE.cfg\"' or --cfg"});
        return false;
    }
    // A name in the scenario is relative to the scenario's folder: routes/a.toml with cfg =
    // "x.cfg" reads x.cfg in routes, while an absolute path replaces the folder. The override is
    // used as given, so a relative one starts at the working directory.
    route.cfgPath = cfgOverride.empty()
                        ? PathToUtf8(PathFromUtf8(fileName).parent_path() / PathFromUtf8(named))
                        : cfgOverride;
    std::string text;
    if (!ReadFile(route.cfgPath, text)) {
        // The mistake points at the 'cfg' field only when the path came from there. A path from
        // the override belongs to no line and gets 0.
        const toml::node *cfg = cfgOverride.empty() ? root.get("cfg") : nullptr;
        problems.push_back({cfg ? static_cast<int>(cfg->source().begin.line) : 0,
                            route.cfgPath + ": the configuration cannot be read"});
        return false;
    }
    route.cfg = ParseCfg(text);
    return true;
}

// Needs the final train, as the starting notches are checked against it. Handles that are not
// given start at neutral, released and no power.
void ReadStartAndRun(const Reader &top, const toml::table &root, Route &route)
{
    const toml::table &start = Section(root, "start");
    top.Known(start, {"location", "speed", "time", "reverser", "brake", "power"});
    route.startLocation = top.Number(start, "location", 0);
    route.startSpeed = top.Number(start, "speed", 0);
    route.startTime = top.Number(start, "time", 0);
    route.startReverser = top.Reverser(start).value_or(0);
    route.startBrake = top.Brake(start).value_or(0);
    route.startPower = top.Power(start).value_or(0);

    const toml::table &run = Section(root, "run");
    top.Known(run, {"frame", "jitter", "seed", "until_time", "until_location"});
    route.frameMs = top.Integer(run, "frame", route.frameMs);
    route.jitterMs = top.Integer(run, "jitter", route.jitterMs);
    route.seed = static_cast<uint32_t>(top.Integer(run, "seed", 1));
    route.untilTime = top.Number(run, "until_time", route.untilTime);
    route.untilLocation = top.OptionalNumber(run, "until_location");
    // The jitter is checked only once the frame is valid, because the frame is its limit: with
    // frame = 20 it may be 0 ... 19.
    if (route.frameMs < 1)
        top.Fail(*run.get("frame"), "'frame' must be at least 1 ms");
    else if (route.jitterMs < 0 || route.jitterMs >= route.frameMs)
        top.Fail(*run.get("jitter"), "'jitter' must be at least 0 and below 'frame' (" +
                                         std::to_string(route.frameMs) + " ms)");
    // Negated as a whole so that nan, which TOML allows, is refused too: it fails every comparison
    // and would slip past a test for values outside the range.
    if (!(route.untilTime > 0 && route.untilTime <= ROUTE_MAX_SECONDS))
        top.Fail(*run.get("until_time"), "'until_time' must be above 0 and at most " +
                                             std::to_string(int(ROUTE_MAX_SECONDS)) + " s (a day)");
}

/* Every mistake, in the order of the file; those of the file as a whole
 * last, as they are checked last. */
[[noreturn]] void FailWith(const std::string &fileName, std::vector<RouteProblem> problems)
{
    std::stable_sort(problems.begin(), problems.end(),
                     [](const RouteProblem &a, const RouteProblem &b) {
                         return unsigned(a.line - 1) < unsigned(b.line - 1);
                     });
    throw RouteError(fileName, problems);
}

Route Parse(const std::string &tomlText, const std::string &fileName,
            const std::string &cfgOverride, const std::string *cfgText, const TrainDat *trainDat)
{
    Route route;
    route.file = fileName;
    std::vector<RouteProblem> problems;
    toml::table root;
    // Errors that could be mended stay in problems, so the scenario is refused at the end even if
    // all the rest reads well. If mending fails, only the syntax errors are reported.
    if (!ParseToml(tomlText, fileName, root, problems))
        FailWith(fileName, problems);
    // Built before anything is read, on the route's own members. The steps below must assign into
    // these same objects, as the reader's checks look at them.
    Reader top(fileName, route.cfg, route.train, route.stations, problems);
    top.Known(root, {"title", "cfg", "host", "train", "start", "run", "beacon", "rain", "gap",
                     "filling", "door_side", "gradient", "signal", "station", "action", "reaction",
                     "expect"});
    route.title = top.Text(root, "title", "");
    const toml::table &host = Section(root, "host");
    top.Known(host, {"profile"});
    if (const toml::node *profile = host.get("profile"))
        if (!HostProfileNamed(top.Text(host, "profile", ""), route.profile))
            top.Fail(*profile, "'profile' is \"bve4\" or \"openbve\"");
    route.train = ReadTrain(top, Section(root, "train"), trainDat != nullptr);
    /* A train folder's train.dat decides the notches before the driver's
     * actions are checked against them. */
    if (trainDat)
        UseTrainDat(route.train, *trainDat);
    /* Without the configuration the scenario's element and key names
     * cannot be read: the reading ends there. */
    if (!ReadCfg(top, root, fileName, cfgOverride, cfgText, route, problems))
        FailWith(fileName, problems);
    ReadStartAndRun(top, root, route);
    ReadRouteItems(top, root, route);
    ReadDriver(top, root, route);
    // Asked of the root itself, because Section makes an absent [train] look the same as an empty
    // one. Train folder data supplies the notches, so then none is needed.
    if (!root.get("train") && !trainDat)
        problems.push_back({0, "no [train]: give at least 'brake_notches' and 'power_notches', "
                               "which decide every notch of the run"});
    if (!problems.empty())
        FailWith(fileName, problems);
    return route;
}

} // namespace

Route LoadRoute(const std::string &path, const std::string &cfgOverride, const TrainDat *trainDat)
{
    std::string text;
    if (!ReadFile(path, text))
        throw RouteError(path, 0, "the route scenario cannot be read");
    return Parse(text, path, cfgOverride, nullptr, trainDat);
}

// Reads no file: the configuration comes as text, and fileName serves as the route's name and in
// the messages.
Route ParseRoute(const std::string &tomlText, const std::string &cfgText,
                 const std::string &fileName, const TrainDat *trainDat)
{
    return Parse(tomlText, fileName, "", &cfgText, trainDat);
}

// Runs after ReadTrain and overwrites what train.dat decides, including decelerations and
// resistances given in [train]. The acceleration, the top speed and the init mode keep their
// values from there.
void UseTrainDat(Train &train, const TrainDat &dat)
{
    const double KMH = 3.6, GRAVITY = 9.80665, AIR_DENSITY = 1.2;
    VehicleSpec spec = VehicleSpecOf(dat);
    train.brakeNotches = spec.brakeNotches;
    train.powerNotches = spec.powerNotches;
    train.atsNotch = spec.atsNotch;
    train.b67Notch = spec.b67Notch;
    train.cars = spec.cars;
    train.curves = dat.curves;
    // Converts km/h per second to m/s²: 2.7 becomes 0.75. The emergency value follows from it by
    // the ratio of the pressures, so a ratio of 1.2 gives 0.9.
    train.serviceDeceleration = dat.deceleration / KMH;
    /* The emergency brake fills the cylinders to a pressure of its own. */
    train.emergencyDeceleration = train.serviceDeceleration * dat.emergencyPressure / dat.servicePressure;
    // The coefficient times gravity gives a deceleration in m/s² that does not depend on the mass:
    // 0.0025 gives about 0.0245.
    train.resistance = dat.rollingResistance * GRAVITY;
    // The top speed is in km/h and comes from [train] or its default; the formula below needs m/s.
    double top = train.topSpeed / KMH;
    // Adds the air drag at top speed, a force divided by the mass, which is turned from tonnes
    // into kilograms. A drag coefficient of 1, an area of 10 m² and 30 m/s give 5400 N; on 100 t
    // that adds 0.054 m/s².
    train.resistanceTop = train.resistance + 0.5 * AIR_DENSITY * dat.dragCoefficient *
                                                 FrontalArea(dat) * top * top /
                                                 (TrainMass(dat) * 1000);
}

// Takes the speed in m/s and gives m/s². The sign of the speed is ignored, so a train rolling
// backwards gets the traction of the same speed forwards.
double TractionOf(const Train &train, int notch, double speed)
{
    if (notch <= 0)
        return 0;
    // Without curves the acceleration grows evenly with the notch and ends at top speed: at 0.8
    // m/s², notch 2 of 4 gives 0.4. A notch above the last counts as the last. With curves the top
    // speed sets no limit here.
    if (train.curves.empty())
        return std::fabs(speed) >= train.topSpeed / 3.6
                   ? 0
                   : train.acceleration * std::min(notch, train.powerNotches) / train.powerNotches;
    /* A notch without a curve gives no traction, as in the simulator. */
    size_t n = size_t(std::min(notch, train.powerNotches)) - 1;
    // Curves count from 0, so notch 1 uses the first. They work in km/h and km/h per second, hence
    // the factor on the way in and the division on the way out. With no power notches at all, n
    // wraps to the largest size_t and the result is 0 too.
    return n < train.curves.size() ? CurveAcceleration(train.curves[n], std::fabs(speed) * 3.6) / 3.6 : 0;
}
