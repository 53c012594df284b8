#include "check/checker.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <map>
#include <optional>
#include <set>

namespace {

using Diagnostics = std::vector<Diagnostic>;

std::string Lower(std::string s)
{
    // tolower is undefined for negative values, which a plain char above 127 can be; hence the
    // cast.
    for (char &c : s)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return s;
}

bool Blank(char c) { return c == ' ' || c == '\t'; }

std::string Name(ConfigKey key) { return KeyText(key); }

std::string KeyCodeText(int64_t code)
{
    const char *name = HostKeyName(static_cast<int32_t>(code));
    return std::to_string(code) + (name ? std::string(" (") + name + ")" : "");
}

} // namespace

size_t EditDistance(const std::string &a, const std::string &b)
{
    // One row of the edit distance table is enough. It starts as the cost of building each prefix
    // of b from nothing.
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); j++)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); i++) {
        // The cell up and to the left is overwritten before it is needed, so it is carried along.
        // For "ab" and "b" the row goes from 0 1 to 1 1 to 2 1, and the distance is 1: one letter
        // removed.
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); j++) {
            size_t above = row[j];
            // The three costs are dropping a letter of a, inserting one of b, and replacing one,
            // which is free when the letters agree.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

std::string NearestName(const std::string &name, const std::vector<std::string> &known)
{
    std::string best;
    size_t bestDistance = SIZE_MAX;
    for (const std::string &candidate : known) {
        size_t d = EditDistance(name, candidate);
        // Strictly less, so that of equally near names the first in the list wins.
        if (d < bestDistance) {
            best = candidate;
            bestDistance = d;
        }
    }
    /* A name changed all through is another name, not a typo. */
    bool near = bestDistance <= std::max<size_t>(2, name.size() / 3) && bestDistance < name.size();
    // A name of 9 letters may differ in 3 places. One of 2 letters may differ in 1, since the
    // distance must stay below its length. With no known names the distance is still SIZE_MAX and
    // the result is empty.
    return near ? best : "";
}

namespace {

/* The known key nearest to a name, or -1 when none is near enough to be
 * what the author meant. */
int NearestKey(const std::string &name)
{
    int best = -1;
    size_t bestDistance = SIZE_MAX;
    for (int key = 0; key < CONFIG_KEY_COUNT; key++) {
        std::string text = KeyText(static_cast<ConfigKey>(key));
        // The key's text without its '=', because the name to compare has none.
        size_t d = EditDistance(name, text.substr(0, text.size() - 1));
        if (d < bestDistance) {
            best = key;
            bestDistance = d;
        }
    }
    // Stricter than NearestName for long names: 12 letters allow 3 changes here and 4 there.
    return bestDistance <= std::max<size_t>(2, name.size() / 4) ? best : -1;
}

/* A line that sets nothing although it was probably meant to. */
void CheckIgnoredLine(const CfgLine &line, Diagnostics &out)
{
    // Lines keep the carriage return of a Windows file; left in, it would end up in the quoted
    // name or the suggested line.
    std::string text = line.text;
    if (!text.empty() && text.back() == '\r')
        text.pop_back();
    size_t lead = 0;
    while (lead < text.size() && Blank(text[lead]))
        lead++;
    // Empty lines and indented comments are no mistake, and CheckLines reports the rest of an
    // overlong line itself.
    if (lead == text.size() || text[lead] == ';' || line.continuation)
        return;
    std::string rest = text.substr(lead);
    // Takes the line apart so that each slip can be named. " AwsDelay = 3000" has lead 1, the name
    // "AwsDelay" and its '=' one place after the name's end: three reasons, and the suggestion
    // "awsdelay=3000".
    size_t nameEnd = rest.find_first_of("= \t");
    std::string name = rest.substr(0, nameEnd);
    size_t afterName = nameEnd == std::string::npos ? rest.size() : nameEnd;
    size_t eq = afterName;
    while (eq < rest.size() && Blank(rest[eq]))
        eq++;
    bool hasEquals = eq < rest.size() && rest[eq] == '=';

    // Looked up in lower case, so that capitals alone do not make a key unknown. A line that
    // begins with '=' has an empty name and is left to the cases below.
    int key = FindKey(Lower(name));
    if (key >= 0 && !name.empty()) {
        std::vector<std::string> reasons;
        if (lead > 0)
            reasons.push_back("a blank before the key");
        if (name != Lower(name))
            reasons.push_back("capital letters (keys are lower case)");
        if (hasEquals && eq > afterName)
            reasons.push_back("a blank before '='");
        if (!hasEquals)
            reasons.push_back("no '=' after the key");
        // Without a '=' whatever follows the name is taken as the value, so "awsdelay 3000" also
        // gets a complete suggestion.
        std::string value = hasEquals ? rest.substr(eq + 1) : rest.substr(afterName);
        size_t start = value.find_first_not_of(" \t");
        value = start == std::string::npos ? "" : value.substr(start);
        std::string message = "line ignored by the plug-in: ";
        for (size_t i = 0; i < reasons.size(); i++)
            message += (i ? ", " : "") + reasons[i];
        out.push_back({line.number, SEV_ERROR,
                       message + "; write '" + Name(static_cast<ConfigKey>(key)) + value + "'"});
        return;
    }
    /* "awsdelay3000": a key run into its value. */
    std::string lower = Lower(rest);
    for (int k = CONFIG_KEY_COUNT - 1; k >= 0; k--) {
        std::string bare = Name(static_cast<ConfigKey>(k));
        bare.pop_back();
        // The length is tested before the character after the key is read. A digit or '-' must
        // follow directly, else words that merely begin like a key would count. Lower keeps the
        // length, so the offset also holds in rest, from which the value is quoted.
        if (lower.compare(0, bare.size(), bare) == 0 && lower.size() > bare.size() &&
            (isdigit(static_cast<unsigned char>(lower[bare.size()])) || lower[bare.size()] == '-') &&
            rest.find('=') == std::string::npos) {
            out.push_back({line.number, SEV_ERROR,
                           "line ignored by the plug-in: no '=' after the key; write '" + bare +
                               "=" + rest.substr(bare.size()) + "'"});
            return;
        }
    }
    // A '=' shows that a setting was meant, even when other words stand before it, so this is an
    // error; a line without one is probably stray text and gets the warning below.
    if (hasEquals || rest.find('=') != std::string::npos) {
        int near = NearestKey(Lower(name));
        out.push_back({line.number, SEV_ERROR,
                       "unknown key '" + name + "='" +
                           (near >= 0 ? "; did you mean '" + Name(static_cast<ConfigKey>(near)) + "'?"
                                      : "")});
        return;
    }
    out.push_back({line.number, SEV_WARNING,
                   "not a setting and not a comment (comments start with ';'): the line is "
                   "ignored"});
}

/* How the value of the line in force reads. */
void CheckValueText(ConfigKey key, const CfgSetting &s, Diagnostics &out)
{
    std::string name = Name(key);
    const std::string &text = s.text;
    size_t from = name.size();
    std::string shown = std::to_string(s.values.front().value);
    // The value ended where it began: the character after '=' was no digit, '-' or ',', or the
    // line stops there. "key= 5" is an error, since the number is there but is not read; "key=" is
    // a warning.
    if (s.valueEnd == from) {
        bool numberLater = text.find_first_of("0123456789", from) != std::string::npos;
        if (from < text.size() && Blank(text[from]) && numberLater)
            out.push_back({s.line, SEV_ERROR,
                           "a blank after '=' ends the value: " + name + " reads 0, not the "
                           "number after the blank"});
        else
            out.push_back({s.line, SEV_WARNING,
                           name + " has no number: it reads 0, not its default " +
                               std::to_string(KeyDefault(key))});
        return;
    }
    std::string valueText = text.substr(from, s.valueEnd - from);
    // ReadValues made one value per comma, so walking the same commas pairs each piece of text
    // with its value. The last piece has no comma and runs to the end.
    size_t elementStart = 0;
    for (size_t i = 0; i < s.values.size(); i++) {
        size_t comma = valueText.find(',', elementStart);
        std::string element = valueText.substr(elementStart, comma - elementStart);
        elementStart = comma == std::string::npos ? valueText.size() : comma + 1;
        const CfgValue &v = s.values[i];
        std::string which = s.values.size() > 1 ? "value " + std::to_string(i + 1) + " of " : "";
        // A '-' in front is the ordinary case and passes; one further on, as in "5-3", which reads
        // -53, gets the warning.
        if (!v.digits)
            out.push_back({s.line, SEV_WARNING, which + name + " is empty and reads 0"});
        else if (element.find('-', 1) != std::string::npos || std::count(element.begin(), element.end(), '-') > 1)
            out.push_back({s.line, SEV_WARNING,
                           which + name + " '" + element + "' reads " + std::to_string(v.value) +
                               ": any '-' in a number makes it negative"});
        if (v.overflow)
            out.push_back({s.line, SEV_WARNING,
                           which + name + " '" + element + "' does not fit 32 bits and reads " +
                               std::to_string(v.value)});
    }
    // A blank, a carriage return or a ';' ends a value in the usual way. "12.5" ends at the '.'
    // and reads 12, which the author should hear about.
    if (s.valueEnd < text.size()) {
        char end = text[s.valueEnd];
        if (!Blank(end) && end != '\r' && end != ';')
            out.push_back({s.line, SEV_WARNING,
                           std::string("the value of ") + name + " ends at '" + end +
                               "': it reads " + shown + " and the rest of the line is ignored"});
    }
    // An open list, slot count 0, has no further values to complain about.
    size_t reads = SlotCount(key) == 0 ? s.values.size() : size_t(SlotCount(key));
    if (s.values.size() > reads)
        out.push_back({s.line, SEV_WARNING,
                       name + (reads == 1 ? " reads one value"
                                          : " reads at most " + std::to_string(reads) + " values") +
                           "; the further values are ignored"});
}

const char BYTE_ORDER_MARK[] = "\xEF\xBB\xBF";

/* An editor that saves "UTF-8 with BOM" puts three bytes before the first
 * key, which then matches nothing. */
void CheckByteOrderMark(const CfgLine &line, Diagnostics &out)
{
    // Behind the three bytes of the mark the line is matched as the parser would have done it, to
    // tell whether a setting is lost.
    std::string rest = line.text.substr(3);
    int key = -1;
    for (int k = 0; k < CONFIG_KEY_COUNT && key < 0; k++)
        if (rest.compare(0, KeyText(static_cast<ConfigKey>(k)).size(), KeyText(static_cast<ConfigKey>(k))) == 0)
            key = k;
    if (key >= 0)
        out.push_back({line.number, SEV_ERROR,
                       "the file starts with a byte-order mark, so the plug-in ignores its first "
                       "line (" + Name(static_cast<ConfigKey>(key)) +
                           "): save it without one (plain ANSI or UTF-8 without BOM)"});
    else
        out.push_back({line.number, SEV_WARNING,
                       "the file starts with a byte-order mark, which the plug-in reads as part "
                       "of the first line: save it without one"});
}

void CheckLines(const CfgFile &file, Diagnostics &out)
{
    std::set<int> longLines;
    for (size_t i = 0; i < file.lines.size(); i++) {
        const CfgLine &line = file.lines[i];
        // insert reports true only the first time, so a line of 5000 characters, which comes in
        // five pieces, gives one warning.
        if (line.continuation && longLines.insert(line.number).second)
            out.push_back({line.number, SEV_WARNING,
                           "line longer than 1022 characters: the plug-in reads the rest as a "
                           "line of its own"});
        // Tested before the general case, which would report the marked line as an unknown key.
        if (i == 0 && line.text.compare(0, 3, BYTE_ORDER_MARK) == 0)
            CheckByteOrderMark(line, out);
        else if (file.lineKeys[i] < 0)
            CheckIgnoredLine(line, out);
    }
    for (int k = 0; k < CONFIG_KEY_COUNT; k++) {
        ConfigKey key = static_cast<ConfigKey>(k);
        const CfgSetting &s = file.settings[k];
        // A key that is not in the file has neither text nor values, and CheckValueText needs
        // both.
        if (!s.line)
            continue;
        std::string lines;
        for (int earlier : s.earlierLines)
            lines += (lines.empty() ? "" : ", ") + std::to_string(earlier);
        if (!lines.empty())
            out.push_back({s.line, SEV_WARNING,
                           Name(key) + " was already given on line " + lines +
                               "; this last one wins"});
        CheckValueText(key, s, out);
    }
}

/* Whether the device that reads a key setting is switched on: a key of a
 * device that is off does nothing, so it clashes with nothing. */
bool KeyInUse(const CfgFile &file, ConfigKey key)
{
    // First falls back to the default, so a device counts as on or off even when the file does not
    // mention its switch.
    int32_t system = file.First(K_system), traction = file.First(K_traction);
    switch (key) {
    case K_awsacknowledgekey: return system == 1 || system == 2;
    case K_tpwsresetkey:
    case K_tpwsoverridekey: return system == 2 || system == 3;
    case K_vigilancekey: return file.First(K_vigilance) == 1;
    case K_automatic:
    case K_gearupkey:
    case K_geardownkey: return traction == 2;
    case K_cutoffincreasekey:
    case K_cutoffdecreasekey:
    case K_injectortogglekey: return traction == 1;
    // These keys serve the wiper and the drops, so either of them is enough.
    case K_wiperonkey:
    case K_wiperoffkey: return file.First(K_wiperindex) != -1 || file.First(K_numberofdrops) > 0;
    default: return true;
    }
}

/* Indices outside the arrays, one line per key: numberofdrops=300 puts
 * 44 drops beyond the panel, which is one mistake. */
void CheckOutside(const std::map<std::pair<int, ConfigKey>, std::vector<const CfgUse *>> &outside,
                  const CfgFile &file, Diagnostics &out)
{
    for (const auto &entry : outside) {
        const std::vector<const CfgUse *> &uses = entry.second;
        std::string what = entry.first.first == SLOT_PANEL ? "panel" : "sound";
        // A single index is named with its label, several with the first and last in the order of
        // CfgUses, which for drops is ascending.
        std::string which = uses.size() == 1
                                ? what + " index " + std::to_string(uses[0]->index) + " of " + uses[0]->label
                                : std::to_string(uses.size()) + " " + what + " indices of " +
                                      Name(entry.first.second) + " (" +
                                      std::to_string(uses.front()->index) + " ... " +
                                      std::to_string(uses.back()->index) + ")";
        // The uses of a group share one key and with it the line, so the first can speak for all.
        out.push_back({CfgUseLine(file, *uses[0]), SEV_ERROR,
                       which + (uses.size() == 1 ? " lies" : " lie") +
                           " outside 0 ... 255: that output is never driven"});
    }
}

// Sorts the uses into two maps: those outside the arrays by key, for CheckOutside, and the others
// by element, where two or more users of one element are a clash. The maps hold pointers into
// uses, so that vector must not change after they are filled.
void CheckUses(const CfgFile &file, Diagnostics &out)
{
    std::vector<CfgUse> uses = CfgUses(file);
    std::map<std::pair<int, int64_t>, std::vector<const CfgUse *>> byElement;
    std::map<std::pair<int, ConfigKey>, std::vector<const CfgUse *>> outside;
    for (const CfgUse &use : uses) {
        int line = CfgUseLine(file, use);
        if (use.kind == SLOT_KEYCODE) {
            // A line of 0 means that the use comes from a default, which the author did not write
            // and cannot correct there.
            if (line && (use.index < 0 || use.index >= HOST_KEY_COUNT))
                out.push_back({line, SEV_WARNING,
                               "key code " + std::to_string(use.index) + " of " + use.label +
                                   " is none of the host's keys 0 ... 15 (S ... L): the "
                                   "function cannot be used"});
            // Comes after the check of the code itself: a bad key code is reported even for a
            // device that is off, but takes no part in clashes.
            if (!KeyInUse(file, use.key))
                continue;
        } else if (use.index < 0 || use.index >= ATS_ARRAY_SIZE) {
            if (line)
                outside[{use.kind, use.key}].push_back(&use);
            // An element outside the arrays is not driven, so it cannot clash and stays out of
            // byElement.
            continue;
        }
        byElement[{use.kind, use.index}].push_back(&use);
    }
    CheckOutside(outside, file, out);
    for (const auto &entry : byElement) {
        const std::vector<const CfgUse *> &users = entry.second;
        if (users.size() < 2)
            continue;
        int line = 0;
        std::string names;
        for (const CfgUse *use : users) {
            // The finding goes to the last line involved. Defaults count as 0, so the line stays 0
            // when no user of the element is set in the file.
            line = std::max(line, CfgUseLine(file, *use));
            names += (names.empty() ? "" : ", ") + use->label +
                     (CfgUseLine(file, *use) ? "" : " (by default)");
        }
        int kind = entry.first.first;
        // One key for several functions can be intended, hence a note, and it is given even among
        // defaults. Panel and sound clashes are warnings, and need at least one setting from the
        // file.
        if (kind == SLOT_KEYCODE)
            out.push_back({line, SEV_NOTE,
                           "key " + KeyCodeText(entry.first.second) + " is bound to " + names +
                               ": one press does each"});
        else if (line)
            out.push_back({line, SEV_WARNING,
                           std::string(kind == SLOT_PANEL ? "panel element " : "sound ") +
                               std::to_string(entry.first.second) + " is driven by " + names +
                               ": they overwrite each other"});
    }
}

/* A further value of a list whose form gives milliseconds, such as a blink
 * period or a lamp's duration: authors write these in seconds. */
bool InMilliseconds(ConfigKey key, int pos)
{
    // Matches a form that is "ms" or ends in " ms"; the blank keeps out a longer word with the
    // same ending. The first value is left to the unit of the key itself.
    std::string form = SlotForm(key, pos);
    return pos > 0 && (form == "ms" || (form.size() > 3 && form.compare(form.size() - 3, 3, " ms") == 0));
}

void CheckRange(ConfigKey key, const CfgFile &file, Diagnostics &out)
{
    const KeyInfo &info = InfoOf(key);
    const CfgSetting &s = file.settings[key];
    // Values beyond those read are reported by CheckValueText and have no effect, so their range
    // does not matter.
    size_t reads = SlotCount(key) == 0 ? s.values.size() : size_t(SlotCount(key));
    for (size_t pos = 0; pos < s.values.size() && pos < reads; pos++) {
        // Element numbers and key codes have limits of their own, which CheckUses applies.
        if (SlotKindOf(key, int(pos)) != SLOT_VALUE)
            continue;
        int32_t v = s.values[pos].value;
        std::string which = s.values.size() > 1 ? "value " + std::to_string(pos + 1) + " of " : "";
        std::string what = which + Name(key) + " " + std::to_string(v);
        // INT32_MIN and INT32_MAX stand for no limit. A value out of range gets this finding
        // alone; the unit is looked at only for values within it.
        if ((info.min != INT32_MIN || info.max != INT32_MAX) && (v < info.min || v > info.max)) {
            std::string range = std::to_string(info.min) + " ... " +
                                (info.max == INT32_MAX ? "" : std::to_string(info.max));
            if (info.max == INT32_MAX)
                range = "at least " + std::to_string(info.min);
            out.push_back({s.line, SEV_WARNING, what + " is outside its range (" + range + ")"});
        } else if ((info.flags & KEY_UNIT_SLIP) || InMilliseconds(key, int(pos))) {
            bool ms = strcmp(info.unit, "ms") == 0 || InMilliseconds(key, int(pos));
            // 3 in a setting of milliseconds suggests 3000. 0 is left alone, as it is the same in
            // both units.
            if (ms && v > 0 && v < 100)
                out.push_back({s.line, SEV_WARNING,
                               what + ": the unit is milliseconds; for " + std::to_string(v) +
                                   (v == 1 ? " second" : " seconds") + " write " +
                                   std::to_string(int64_t(v) * 1000)});
            else if (!ms && v >= 1000)
                out.push_back({s.line, SEV_WARNING,
                               what + ": the unit is seconds (" + std::to_string(v / 60) +
                                   " minutes); for " + std::to_string(v) +
                                   " milliseconds write " + std::to_string(v / 1000)});
        }
    }
}

void CheckListLength(ConfigKey key, size_t limit, const std::string &why, const CfgFile &file,
                     Diagnostics &out)
{
    const CfgSetting &s = file.settings[key];
    // Only lists from the file are measured; a default has no line to report.
    if (s.line && s.values.size() > limit)
        out.push_back({s.line, SEV_WARNING,
                       Name(key) + " holds " + std::to_string(s.values.size()) +
                           " values, but " + why + " reads at most " + std::to_string(limit)});
}

void CheckLists(const CfgFile &file, const CheckOptions &options, Diagnostics &out)
{
    // The gear count is the length of gearratios in force, the default's when the key is not
    // given.
    size_t gears = file.Values(K_gearratios).size();
    std::string gearsWhy = "a gearbox of " + std::to_string(gears) + " gear" +
                           (gears == 1 ? "" : "s") + " (gearratios=)";
    CheckListLength(K_gearfadeinrange, gears, gearsWhy, file, out);
    CheckListLength(K_gearfadeoutrange, gears, gearsWhy, file, out);
    // The meaning of the heatingrate list depends on heatingpart: with 2 it has the fixed 11 load
    // steps, with 1 it goes by power notch and is checked at the end.
    if (file.First(K_heatingpart) == 2)
        CheckListLength(K_heatingrate, 11, "the load steps 0 ... 10 (heatingpart=2)", file, out);
    // Without a notch count the lists cannot be judged. One note says so, and only when a list
    // with more than one value is there to be checked; the break keeps it to one.
    if (options.powerNotches <= 0) {
        for (ConfigKey key : {K_vigilanceinterval, K_ammetervalues, K_fuelconsumption, K_heatingrate})
            if (file.settings[key].values.size() > 1) {
                out.push_back({0, SEV_NOTE,
                               "the lengths of the lists per power notch were not checked: give "
                               "the train's notch count (--power-notches N, --route R.toml or "
                               "--train DIR)"});
                break;
            }
        return;
    }
    // Notch 0 has a value too: a train of 5 power notches reads up to 6.
    size_t notches = size_t(options.powerNotches) + 1;
    std::string why = "a train of " + std::to_string(options.powerNotches) +
                      " power notches (0 ... " + std::to_string(options.powerNotches) + ")";
    for (ConfigKey key : {K_vigilanceinterval, K_ammetervalues, K_fuelconsumption})
        CheckListLength(key, notches, why, file, out);
    if (file.First(K_heatingpart) == 1)
        CheckListLength(K_heatingrate, notches, why, file, out);
}

/* Two settings of one device that must keep an order: low below high (or
 * at most high), else the device does not work as meant. */
struct Contradiction {
    ConfigKey low, high;
    // True when equal values are already wrong, false when low may reach high.
    bool equalFails;
    ConfigKey device; /* the switch of the device, CONFIG_KEY_COUNT for none */
    int32_t deviceOn;
    // Optional because each number could be a real value: the table uses both -1 and 0 as the
    // value that means off.
    std::optional<int32_t> lowOff; /* a value of low that switches the check off */
    const char *why;
};

// A row applies only while its device is switched on, and its last text completes the warning. A
// safespeed of 100 with an overspeed of 100 is reported, as equal values fail there; a
// warningspeed of 100 with the same overspeed is not.
const Contradiction CONTRADICTIONS[] = {
    {K_safespeed, K_overspeed, true, K_overspeedcontrol, 1, std::nullopt,
     "the brake is released as soon as it is applied, and chatters on and off"},
    {K_warningspeed, K_overspeed, false, K_overspeedcontrol, 1, -1,
     "the brake comes on before the warning"},
    {K_boilerminpressure, K_boilermaxpressure, true, CONFIG_KEY_COUNT, 0, std::nullopt,
     "the steam engine has no pressure range to give power in"},
    {K_boilermaxpressure, K_boilerblowoffpressure, false, K_traction, 1, std::nullopt,
     "the safety valves start blowing off below the pressure at which they close again"},
    {K_cutoffineffective, K_cutoffmax, true, K_traction, 1, std::nullopt,
     "every cut-off lies in the ineffective band and gives no power"},
    {K_fuelstartamount, K_fuelcapacity, false, CONFIG_KEY_COUNT, 0, std::nullopt,
     "the tank starts with more fuel than it holds"},
    {K_overheatwarn, K_overheat, false, CONFIG_KEY_COUNT, 0, 0,
     "the overheat warning comes only after the engine has overheated"},
};

/* Settings that are each in range but do not work together. */
void CheckCombinations(const CfgFile &file, Diagnostics &out)
{
    const CfgSetting &klaxon = file.settings[K_klaxonindicator];
    // The -1 for none needs no duration, and a default is not reported; the gear loop below
    // follows the same rule.
    if (klaxon.line && file.First(K_klaxonindicator) != -1 && klaxon.values.size() < 2)
        out.push_back({klaxon.line, SEV_WARNING,
                       "klaxonindicator= has no duration (second value): the horn lamp never "
                       "lights"});
    const CfgSetting &loop = file.settings[K_gearloopsound];
    if (loop.line && file.First(K_gearloopsound) != -1 && loop.values.size() < 2)
        out.push_back({loop.line, SEV_WARNING,
                       "gearloopsound= has no pause (second value): the running sound is never "
                       "driven"});
    for (const Contradiction &c : CONTRADICTIONS) {
        // The finding goes to the later of the two lines. With both left at their defaults the
        // line is 0 and nothing is said.
        int line = std::max(file.settings[c.low].line, file.settings[c.high].line);
        int32_t low = file.First(c.low), high = file.First(c.high);
        bool on = c.device == CONFIG_KEY_COUNT || file.First(c.device) == c.deviceOn;
        bool off = c.lowOff && low == *c.lowOff;
        // The comparison uses the values in force, so a single given setting can contradict the
        // default of the other.
        if (line && on && !off && (c.equalFails ? low >= high : low > high))
            out.push_back({line, SEV_WARNING,
                           Name(c.low) + std::to_string(low) + (c.equalFails ? " is not below " : " is above ") +
                               Name(c.high) + std::to_string(high) + ": " + c.why});
    }
}

const char *SeverityText(Severity s)
{
    return s == SEV_ERROR ? "error" : s == SEV_WARNING ? "warning" : "note";
}

/* Notepad's "Unicode" is UTF-16: a zero byte beside every letter, which
 * the plug-in reads as bytes, so that no line sets anything. nullptr for a
 * file of bytes. */
const char *Utf16Order(const CfgFile &file)
{
    if (file.lines.empty())
        return nullptr;
    // A byte-order mark settles the order at once; without one, a zero byte in some line gives the
    // encoding away.
    const std::string &first = file.lines[0].text;
    if (first.compare(0, 2, "\xFF\xFE") == 0)
        return "UTF-16 little-endian";
    if (first.compare(0, 2, "\xFE\xFF") == 0)
        return "UTF-16 big-endian";
    // In big-endian order the zero comes first, so 'k' is stored as 00 6B; a first line that
    // begins with a letter instead points to little-endian.
    for (const CfgLine &line : file.lines)
        if (line.text.find('\0') != std::string::npos)
            return first.size() > 1 && first[0] == '\0' ? "UTF-16 big-endian" : "UTF-16 little-endian";
    return nullptr;
}

} // namespace

std::vector<Diagnostic> CheckCfg(const CfgFile &file, const CheckOptions &options)
{
    Diagnostics out;
    /* Each line would give its own garbled finding: one says it all. */
    if (const char *encoding = Utf16Order(file)) {
        out.push_back({0, SEV_ERROR,
                       std::string("saved as ") + encoding +
                           " (\"Unicode\" in Notepad): the plug-in reads bytes, finds no "
                           "setting and keeps every default; save it as ANSI or UTF-8"});
        return out;
    }
    CheckLines(file, out);
    CheckUses(file, out);
    // CheckRange reads the values of the setting itself, not the defaults, so it is called only
    // for keys that the file gives.
    for (int k = 0; k < CONFIG_KEY_COUNT; k++)
        if (file.settings[k].line)
            CheckRange(static_cast<ConfigKey>(k), file, out);
    CheckLists(file, options, out);
    CheckCombinations(file, out);
    std::stable_sort(out.begin(), out.end(),
                     [](const Diagnostic &a, const Diagnostic &b) { return a.line < b.line; });
    return out;
}

std::string FormatDiagnostic(const std::string &fileName, const Diagnostic &d)
{
    return fileName + (d.line ? ":" + std::to_string(d.line) : "") + ": " +
           SeverityText(d.severity) + ": " + d.message;
}

std::string CheckedCfgLabel(const std::string &name, const CfgFile &file)
{
    int given = 0;
    // The comparison adds 1 for each key that the file sets; a key given on several lines counts
    // once.
    for (const CfgSetting &s : file.settings)
        given += s.line != 0;
    return name + " (" + std::to_string(given) + (given == 1 ? " setting)" : " settings)");
}

std::string CheckSummary(const std::vector<std::string> &files, const std::vector<Diagnostic> &found)
{
    // The severity is the index here and in words, so both arrays depend on note, warning and
    // error being 0, 1 and 2.
    size_t count[3] = {0, 0, 0};
    for (const Diagnostic &d : found)
        count[d.severity]++;
    std::string text = "checked " + std::to_string(files.size()) +
                       (files.size() == 1 ? " file" : " files");
    for (size_t i = 0; i < files.size(); i++)
        text += (i ? ", " : ": ") + files[i];
    const char *const words[3][2] = {{"note", "notes"}, {"warning", "warnings"}, {"error", "errors"}};
    // Errors come first. Two files a and b with a single error give "checked 2 files: a, b; 1
    // error, 0 warnings, 0 notes": each count other than 1, so also 0, takes the plural.
    for (int s = SEV_ERROR; s >= SEV_NOTE; s--)
        text += std::string(s == SEV_ERROR ? "; " : ", ") + std::to_string(count[s]) + " " +
                words[s][count[s] != 1];
    return text;
}

// Gives 1 when there is an error, or with werror a warning, and otherwise 0; notes do not affect
// the result.
int CheckStatus(const std::vector<Diagnostic> &diagnostics, bool werror)
{
    for (const Diagnostic &d : diagnostics)
        if (d.severity == SEV_ERROR || (werror && d.severity == SEV_WARNING))
            return 1;
    return 0;
}
