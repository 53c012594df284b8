/* The configuration reader on arbitrary bytes. The plug-in reads the bytes
 * as its file; a plain reading of the file format, written apart from the
 * plug-in's reader, says what every setting must then hold. Releasing the
 * settings must leave no list and no memory behind. */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "plugin/config/confload.h"
#include "config_source.h"
#include "heap_meter.h"

namespace {

typedef std::vector<int32_t> Values;

const size_t MAX_LINE = 1022;

/* The file cut into lines: a line feed ends a line and is dropped, a line
 * ends after MAX_LINE characters, and a last line without a line feed
 * counts when it holds a character. */
std::vector<std::string> Lines(const uint8_t *data, size_t size)
{
    std::vector<std::string> lines;
    std::string line;
    bool open = false;
    for (size_t i = 0; i < size; i++) {
        open = true;
        if (data[i] == '\n') {
            lines.push_back(line);
            line.clear();
            open = false;
            continue;
        }
        line.push_back(static_cast<char>(data[i]));
        if (line.size() == MAX_LINE) {
            lines.push_back(line);
            line.clear();
            open = false;
        }
    }
    if (open)
        lines.push_back(line);
    return lines;
}

/* The values after a key's '=': digits make a number (modulo 2^32), '-'
 * makes the element negative, ',' starts the next element, anything else
 * ends the list. */
Values ParseValues(const std::string &text)
{
    Values values(1, 0);
    uint32_t magnitude = 0;
    bool negative = false;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            magnitude = magnitude * 10u + static_cast<uint32_t>(c - '0');
            values.back() = static_cast<int32_t>(negative ? 0u - magnitude : magnitude);
        } else if (c == '-') {
            negative = true;
        } else if (c == ',') {
            values.push_back(0);
            magnitude = 0;
            negative = false;
        } else {
            break;
        }
    }
    return values;
}

std::vector<Values> Expected(const uint8_t *data, size_t size)
{
    std::vector<Values> settings;
    for (int key = 0; key < CONFIG_KEY_COUNT; key++)
        settings.push_back(Values(1, configDefaults[key]));
    for (std::string line : Lines(data, size)) {
        line = line.c_str(); /* a zero byte ends what the reader sees */
        if (line.empty() || line[0] == ';')
            continue;
        for (int key = 0; key < CONFIG_KEY_COUNT; key++) {
            size_t length = strlen(commands[key]);
            if (line.compare(0, length, commands[key]) == 0) {
                settings[key] = ParseValues(line.substr(length));
                break;
            }
        }
    }
    return settings;
}

[[noreturn]] void Fail(int key, const char *what)
{
    fprintf(stderr, "setting %s %s\n", commands[key], what);
    abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    SetConfigBytes(data, size);
    {
        PluginCall call;
        ScrapConfig();
        SetDefaults();
        LoadConfig();
    }
    std::vector<Values> expected = Expected(data, size);
    for (int key = 0; key < CONFIG_KEY_COUNT; key++) {
        ConfigKey k = static_cast<ConfigKey>(key);
        const Values &values = expected[key];
        if (OptCount(k) != static_cast<int>(values.size()))
            Fail(key, "holds a list of the wrong length");
        for (size_t n = 0; n < values.size(); n++)
            if (OptAt(k, static_cast<int>(n), values[n] ^ 1) != values[n])
                Fail(key, "holds a wrong value");
        if (OptAt(k, static_cast<int>(values.size()), -7) != -7)
            Fail(key, "reads past the end of its list");
    }
    {
        PluginCall call;
        ScrapConfig();
    }
    for (int key = 0; key < CONFIG_KEY_COUNT; key++) {
        if (gOpts[key].next)
            Fail(key, "keeps a list after the settings were released");
        if (gOpts[key].value != expected[key][0])
            Fail(key, "lost its first value when the settings were released");
    }
    if (HeapMeterWorks() && PluginBlocks() != 0) {
        fprintf(stderr, "the settings hold %ld memory blocks after release\n", PluginBlocks());
        abort();
    }
    return 0;
}
