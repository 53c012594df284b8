/*
 * Parses a configuration text into settings that remember their source line, then lists the
 * elements and key codes they name. LoadCfg reads the bytes and ParseCfg splits them into lines,
 * matches each against the known keys and lets ReadValues take the numbers. CfgUses works on the
 * finished CfgFile, with defaults filled in for keys not given, and CfgUseLine leads from a use
 * back to its line.
 */
#include "check/cfgfile.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "utf8path.h"

namespace fs = std::filesystem;

namespace {

/* The reader takes at most this many characters per line. */
const size_t LINE_LIMIT = 1022;

std::vector<CfgLine> SplitLines(const std::string &text)
{
    std::vector<CfgLine> lines;
    int number = 1;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        bool last = end == std::string::npos;
        std::string line = text.substr(start, last ? std::string::npos : end - start);
        // The test for piece 0 gives an empty line its one entry. A line of 2000 characters gives
        // pieces of 1022 and 978, both with the same number.
        for (size_t piece = 0; piece == 0 || piece < line.size(); piece += LINE_LIMIT)
            lines.push_back({number, piece > 0, line.substr(piece, LINE_LIMIT)});
        if (last)
            break;
        start = end + 1;
        number++;
    }
    return lines;
}

int MatchKey(const std::string &line)
{
    for (int key = 0; key < CONFIG_KEY_COUNT; key++) {
        std::string text = KeyText(static_cast<ConfigKey>(key));
        // The key text ends in '=', so a key that begins another key's name does not match it.
        // Blanks or capitals before the '=' prevent a match.
        if (line.compare(0, text.size(), text) == 0)
            return key;
    }
    return -1;
}

/* Digits build a magnitude that wraps at 32 bits; a '-' anywhere in an
 * element makes it negative; ',' starts the next element; any other
 * character ends the value. */
void ReadValues(const std::string &line, size_t from, CfgSetting &setting)
{
    setting.values.assign(1, CfgValue{0, false, false});
    uint32_t magnitude = 0;
    bool negative = false;
    size_t at = from;
    for (; at < line.size(); at++) {
        char c = line[at];
        CfgValue &current = setting.values.back();
        if (c >= '0' && c <= '9') {
            // Computed in 64 bits to see what 32 would lose: 3000000000 fits the magnitude but no
            // positive int32_t, so it counts as overflow and reads -1294967296.
            uint64_t wide = uint64_t(magnitude) * 10u + uint64_t(c - '0');
            current.overflow = current.overflow || wide > UINT32_MAX ||
                               (negative ? wide > 2147483648u : wide > INT32_MAX);
            magnitude = static_cast<uint32_t>(wide);
            // The sign is applied to all digits so far: "5-3" is 5, then -53.
            current.value = static_cast<int32_t>(negative ? 0u - magnitude : magnitude);
            current.digits = true;
        } else if (c == '-') {
            negative = true;
        } else if (c == ',') {
            // The new element exists at once, so "1," holds two values, the second 0 without
            // digits.
            setting.values.push_back(CfgValue{0, false, false});
            magnitude = 0;
            negative = false;
        } else {
            break;
        }
    }
    setting.valueEnd = at;
}

void AddUse(std::vector<CfgUse> &uses, SlotKind kind, int64_t index, ConfigKey key, int pos,
            const std::string &label)
{
    if (index != -1)
        uses.push_back(CfgUse{kind, index, key, pos, label});
}

} // namespace

std::vector<int32_t> CfgFile::Values(ConfigKey key) const
{
    // The result has at least one value, since ReadValues starts with one; First relies on this.
    if (!Given(key))
        return {KeyDefault(key)};
    std::vector<int32_t> values;
    for (const CfgValue &v : settings[key].values)
        values.push_back(v.value);
    return values;
}

int32_t CfgFile::First(ConfigKey key) const
{
    return Values(key).front();
}

CfgFile ParseCfg(const std::string &text)
{
    CfgFile file;
    file.lines = SplitLines(text);
    for (const CfgLine &line : file.lines) {
        int key = line.text.empty() || line.text[0] == ';' ? -1 : MatchKey(line.text);
        file.lineKeys.push_back(key);
        if (key < 0)
            continue;
        CfgSetting &setting = file.settings[key];
        // The last line wins whole: ReadValues starts the values afresh, so no element of an
        // earlier line remains.
        if (setting.line)
            setting.earlierLines.push_back(setting.line);
        setting.line = line.number;
        setting.text = line.text;
        ReadValues(line.text, KeyText(static_cast<ConfigKey>(key)).size(), setting);
    }
    return file;
}

bool LoadCfg(const std::string &path, CfgFile &file, std::string &error)
{
    // With an error code a missing path is simply no folder, and the open below reports it.
    std::error_code ec;
    if (fs::is_directory(PathFromUtf8(path), ec)) {
        error = path + ": is a folder, not a configuration file";
        return false;
    }
    // Binary mode keeps the carriage returns, which CfgLine promises.
    std::ifstream in(PathFromUtf8(path), std::ios::binary);
    if (!in) {
        error = path + ": cannot be read";
        return false;
    }
    std::string text(std::istreambuf_iterator<char>(in), {});
    if (in.bad()) {
        error = path + ": cannot be read";
        return false;
    }
    file = ParseCfg(text);
    return true;
}

std::vector<CfgUse> CfgUses(const CfgFile &file)
{
    std::vector<CfgUse> uses;
    for (int k = 0; k < CONFIG_KEY_COUNT; k++) {
        ConfigKey key = static_cast<ConfigKey>(k);
        std::vector<int32_t> values = file.Values(key);
        std::string name = KeyText(key);
        if (key == K_dropstartindex) {
            /* One element per drop, and none at all without drops. */
            int32_t drops = file.First(K_numberofdrops);
            // The limit of 256 bounds the list for a huge count, and the 64-bit sum cannot
            // overflow for a start near the top of int32_t.
            for (int32_t d = 0; d < drops && d < 256; d++)
                AddUse(uses, SLOT_PANEL, int64_t(values[0]) + d, key, 0,
                       name + "+" + std::to_string(d));
            continue;
        }
        // Two values are a first sound and a count: "4,3" names sounds 4, 5 and 6. A single value
        // takes the general path below.
        if (key == K_dropsound && values.size() > 1 && values[0] != -1) {
            for (int32_t s = 0; s < values[1] && s < 256; s++)
                AddUse(uses, SLOT_SOUND, int64_t(values[0]) + s, key, 0,
                       s ? name + "+" + std::to_string(s) : name);
            continue;
        }
        // A slot count of 0 marks a list of open length, of which all values are read.
        size_t read = SlotCount(key) == 0 ? values.size() : size_t(SlotCount(key));
        for (size_t pos = 0; pos < values.size() && pos < read; pos++) {
            SlotKind kind = SlotKindOf(key, int(pos));
            if (kind != SLOT_VALUE)
                AddUse(uses, kind, values[pos], key, int(pos),
                       pos ? name + "#" + std::to_string(pos + 1) : name);
        }
    }
    return uses;
}

int CfgUseLine(const CfgFile &file, const CfgUse &use)
{
    int line = file.settings[use.key].line;
    if (use.key == K_dropstartindex)
        line = std::max(line, file.settings[K_numberofdrops].line);
    return line;
}
