#include "check/checker.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <map>
#include <set>

namespace {

using Diagnostics = std::vector<Diagnostic>;

std::string Lower(std::string s)
{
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
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); j++)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); i++) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); j++) {
            size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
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
        size_t d = EditDistance(name, text.substr(0, text.size() - 1));
        if (d < bestDistance) {
            best = key;
            bestDistance = d;
        }
    }
    return bestDistance <= std::max<size_t>(2, name.size() / 4) ? best : -1;
}

/* A line that sets nothing although it was probably meant to. */
void CheckIgnoredLine(const CfgLine &line, Diagnostics &out)
{
    std::string text = line.text;
    if (!text.empty() && text.back() == '\r')
        text.pop_back();
    size_t lead = 0;
    while (lead < text.size() && Blank(text[lead]))
        lead++;
    if (lead == text.size() || text[lead] == ';' || line.continuation)
        return;
    std::string rest = text.substr(lead);
    size_t nameEnd = rest.find_first_of("= \t");
    std::string name = rest.substr(0, nameEnd);
    size_t afterName = nameEnd == std::string::npos ? rest.size() : nameEnd;
    size_t eq = afterName;
    while (eq < rest.size() && Blank(rest[eq]))
        eq++;
    bool hasEquals = eq < rest.size() && rest[eq] == '=';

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
        if (lower.compare(0, bare.size(), bare) == 0 && lower.size() > bare.size() &&
            (isdigit(static_cast<unsigned char>(lower[bare.size()])) || lower[bare.size()] == '-') &&
            rest.find('=') == std::string::npos) {
            out.push_back({line.number, SEV_ERROR,
                           "line ignored by the plug-in: no '=' after the key; write '" + bare +
                               "=" + rest.substr(bare.size()) + "'"});
            return;
        }
    }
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
    size_t elementStart = 0;
    for (size_t i = 0; i < s.values.size(); i++) {
        size_t comma = valueText.find(',', elementStart);
        std::string element = valueText.substr(elementStart, comma - elementStart);
        elementStart = comma == std::string::npos ? valueText.size() : comma + 1;
        const CfgValue &v = s.values[i];
        std::string which = s.values.size() > 1 ? "value " + std::to_string(i + 1) + " of " : "";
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
    if (s.valueEnd < text.size()) {
        char end = text[s.valueEnd];
        if (!Blank(end) && end != '\r' && end != ';')
            out.push_back({s.line, SEV_WARNING,
                           std::string("the value of ") + name + " ends at '" + end +
                               "': it reads " + shown + " and the rest of the line is ignored"});
    }
    size_t reads = SlotCount(key) == 0 ? s.values.size() : size_t(SlotCount(key));
    if (s.values.size() > reads)
        out.push_back({s.line, SEV_WARNING,
                       name + (reads == 1 ? " reads one value"
                                          : " reads at most " + std::to_string(reads) + " values") +
                           "; the further values are ignored"});
}

void CheckLines(const CfgFile &file, Diagnostics &out)
{
    std::set<int> longLines;
    for (size_t i = 0; i < file.lines.size(); i++) {
        const CfgLine &line = file.lines[i];
        if (line.continuation && longLines.insert(line.number).second)
            out.push_back({line.number, SEV_WARNING,
                           "line longer than 1022 characters: the plug-in reads the rest as a "
                           "line of its own"});
        if (file.lineKeys[i] < 0)
            CheckIgnoredLine(line, out);
    }
    for (int k = 0; k < CONFIG_KEY_COUNT; k++) {
        ConfigKey key = static_cast<ConfigKey>(k);
        const CfgSetting &s = file.settings[k];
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

/* The line of the setting behind a use; for drops, whichever key was given. */
int UseLine(const CfgFile &file, const CfgUse &use)
{
    int line = file.settings[use.key].line;
    if (use.key == K_dropstartindex)
        line = std::max(line, file.settings[K_numberofdrops].line);
    return line;
}

void CheckUses(const CfgFile &file, Diagnostics &out)
{
    std::vector<CfgUse> uses = CfgUses(file);
    std::map<std::pair<int, int64_t>, std::vector<const CfgUse *>> byElement;
    for (const CfgUse &use : uses) {
        int line = UseLine(file, use);
        if (use.kind == SLOT_KEYCODE) {
            if (line && (use.index < 0 || use.index >= HOST_KEY_COUNT))
                out.push_back({line, SEV_WARNING,
                               "key code " + std::to_string(use.index) + " of " + use.label +
                                   " is none of the host's keys 0 ... 15 (S ... L): the "
                                   "function cannot be used"});
        } else if (use.index < 0 || use.index >= ATS_ARRAY_SIZE) {
            if (line)
                out.push_back({line, SEV_ERROR,
                               std::string(use.kind == SLOT_PANEL ? "panel" : "sound") +
                                   " index " + std::to_string(use.index) + " of " + use.label +
                                   " lies outside 0 ... 255: that output is never driven"});
            continue;
        }
        byElement[{use.kind, use.index}].push_back(&use);
    }
    for (const auto &entry : byElement) {
        const std::vector<const CfgUse *> &users = entry.second;
        if (users.size() < 2)
            continue;
        int line = 0;
        bool defaults = false;
        std::string names;
        for (const CfgUse *use : users) {
            line = std::max(line, UseLine(file, *use));
            defaults = defaults || !UseLine(file, *use);
            names += (names.empty() ? "" : ", ") + use->label;
        }
        if (!line)
            continue;
        int kind = entry.first.first;
        if (kind == SLOT_KEYCODE)
            out.push_back({line, SEV_NOTE,
                           "key " + KeyCodeText(entry.first.second) + " is bound to " + names +
                               (defaults ? " (some by default)" : "") + ": one press does each"});
        else
            out.push_back({line, SEV_WARNING,
                           std::string(kind == SLOT_PANEL ? "panel element " : "sound ") +
                               std::to_string(entry.first.second) + " is driven by " + names +
                               ": they overwrite each other"});
    }
}

void CheckRange(ConfigKey key, const CfgFile &file, Diagnostics &out)
{
    const KeyInfo &info = InfoOf(key);
    const CfgSetting &s = file.settings[key];
    size_t reads = SlotCount(key) == 0 ? s.values.size() : size_t(SlotCount(key));
    for (size_t pos = 0; pos < s.values.size() && pos < reads; pos++) {
        if (SlotKindOf(key, int(pos)) != SLOT_VALUE)
            continue;
        int32_t v = s.values[pos].value;
        std::string which = s.values.size() > 1 ? "value " + std::to_string(pos + 1) + " of " : "";
        std::string what = which + Name(key) + " " + std::to_string(v);
        if ((info.min != INT32_MIN || info.max != INT32_MAX) && (v < info.min || v > info.max)) {
            std::string range = std::to_string(info.min) + " ... " +
                                (info.max == INT32_MAX ? "" : std::to_string(info.max));
            if (info.max == INT32_MAX)
                range = "at least " + std::to_string(info.min);
            out.push_back({s.line, SEV_WARNING, what + " is outside its range (" + range + ")"});
        } else if (info.flags & KEY_UNIT_SLIP) {
            bool ms = strcmp(info.unit, "ms") == 0;
            if (ms && v > 0 && v < 100)
                out.push_back({s.line, SEV_WARNING,
                               what + ": the unit is milliseconds; for " + std::to_string(v) +
                                   " seconds write " + std::to_string(int64_t(v) * 1000)});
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
    if (s.line && s.values.size() > limit)
        out.push_back({s.line, SEV_WARNING,
                       Name(key) + " holds " + std::to_string(s.values.size()) +
                           " values, but " + why + " reads at most " + std::to_string(limit)});
}

void CheckLists(const CfgFile &file, const CheckOptions &options, Diagnostics &out)
{
    size_t gears = file.Values(K_gearratios).size();
    std::string gearsWhy = "a gearbox of " + std::to_string(gears) + " gear" +
                           (gears == 1 ? "" : "s") + " (gearratios=)";
    CheckListLength(K_gearfadeinrange, gears, gearsWhy, file, out);
    CheckListLength(K_gearfadeoutrange, gears, gearsWhy, file, out);
    if (file.First(K_heatingpart) == 2)
        CheckListLength(K_heatingrate, 11, "the load steps 0 ... 10 (heatingpart=2)", file, out);
    if (options.powerNotches <= 0)
        return;
    size_t notches = size_t(options.powerNotches) + 1;
    std::string why = "a train of " + std::to_string(options.powerNotches) +
                      " power notches (0 ... " + std::to_string(options.powerNotches) + ")";
    for (ConfigKey key : {K_vigilanceinterval, K_ammetervalues, K_fuelconsumption})
        CheckListLength(key, notches, why, file, out);
    if (file.First(K_heatingpart) == 1)
        CheckListLength(K_heatingrate, notches, why, file, out);
}

/* Settings that are each in range but do not work together. */
void CheckCombinations(const CfgFile &file, Diagnostics &out)
{
    const CfgSetting &klaxon = file.settings[K_klaxonindicator];
    if (klaxon.line && file.First(K_klaxonindicator) != -1 && klaxon.values.size() < 2)
        out.push_back({klaxon.line, SEV_WARNING,
                       "klaxonindicator= has no duration (second value): the horn lamp never "
                       "lights"});
    const CfgSetting &loop = file.settings[K_gearloopsound];
    if (loop.line && file.First(K_gearloopsound) != -1 && loop.values.size() < 2)
        out.push_back({loop.line, SEV_WARNING,
                       "gearloopsound= has no pause (second value): the running sound is never "
                       "driven"});
    int line = std::max(file.settings[K_boilermaxpressure].line,
                        file.settings[K_boilerminpressure].line);
    if (line && file.First(K_boilermaxpressure) <= file.First(K_boilerminpressure))
        out.push_back({line, SEV_WARNING,
                       "boilermaxpressure= is not above boilerminpressure=: the steam engine has "
                       "no pressure range to give power in"});
}

const char *SeverityText(Severity s)
{
    return s == SEV_ERROR ? "error" : s == SEV_WARNING ? "warning" : "note";
}

} // namespace

std::vector<Diagnostic> CheckCfg(const CfgFile &file, const CheckOptions &options)
{
    Diagnostics out;
    CheckLines(file, out);
    CheckUses(file, out);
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

int CheckStatus(const std::vector<Diagnostic> &diagnostics, bool werror)
{
    for (const Diagnostic &d : diagnostics)
        if (d.severity == SEV_ERROR || (werror && d.severity == SEV_WARNING))
            return 1;
    return 0;
}
