/*
 * Checks how configuration text becomes settings: each test writes a text to a temporary file, has
 * ReadConfigFile load it into the global table gOpts, and looks at the outcome through List or the
 * Opt accessors. Because the table is global and a reading changes only the keys it meets,
 * ScrapConfig and SetDefaults must run between readings that are to be independent. The later
 * tests vary the chunk size in which the file is read, with one byte at a time as the reference,
 * and compare the key lookup with a plain search of the table.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "plugin/config/confload.h"
#include "tests/all_settings.h"

class ConfigReader : public ::testing::Test {
protected:
    // Both calls are needed: ScrapConfig drops the further values of each list but leaves the
    // first one, which SetDefaults then puts back to its default.
    void SetUp() override
    {
        // A writable array, since mkstemp replaces the X characters in place. It also creates the
        // file; the descriptor is closed at once because Read opens the file again by name.
        char name[] = "/tmp/confload-XXXXXX";
        int fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        close(fd);
        path_ = name;
        ScrapConfig();
        SetDefaults();
    }
    void TearDown() override
    {
        ScrapConfig();
        remove(path_.c_str());
    }
    // Writes the text byte for byte and loads it on top of the current settings, without a reset.
    // A failing ASSERT leaves only this helper, and the calling test goes on.
    void Read(const std::string &text)
    {
        FILE *file = fopen(path_.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        fwrite(text.data(), 1, text.size(), file);
        fclose(file);
        ASSERT_TRUE(ReadConfigFile(path_.c_str()));
    }
    // The first value sits in the table entry itself and further ones in linked nodes, so the list
    // has at least one element even for a key that was not read.
    static std::vector<int32_t> List(ConfigKey key)
    {
        std::vector<int32_t> values;
        for (const ConfigValue *node = &gOpts[key]; node; node = node->next)
            values.push_back(node->value);
        return values;
    }
    std::string path_;
};

TEST_F(ConfigReader, KeyTableHasEveryKeyWithItsDefault)
{
    // The count and the texts at both ends pin the order of the table; adding a key means changing
    // these figures. The longest text, 26 characters, includes its "=".
    ASSERT_EQ(CONFIG_KEY_COUNT, 115);
    EXPECT_STREQ(commands[0], "system=");
    EXPECT_STREQ(commands[K_awsdelay], "awsdelay=");
    EXPECT_STREQ(commands[114], "fuelfillindicator=");
    size_t longest = 0;
    for (const auto &text : commands)
        longest = std::max(longest, strlen(text));
    EXPECT_EQ(longest, 26u);
    const struct { ConfigKey key; int32_t value; } defaults[] = {
        {K_system, 0}, {K_awsdelay, 3000}, {K_tpwsstopdelay, 60}, {K_overspeed, 1000},
        {K_vigilancekey, 2}, {K_vigilanceinterval, 60000}, {K_wiperrate, 1000},
        {K_wiperonkey, 5}, {K_fuelcapacity, 1}, {K_fuelfillspeed, 50}, {K_cutoffmin, -55},
        {K_boilerblowoffpressure, 21000}, {K_injectorrate, 100}, {K_fuelfillindicator, -1}};
    for (const auto &d : defaults)
        EXPECT_EQ(Opt(d.key), d.value) << commands[d.key];
}

/* Key text and the list each file text gives it. */
struct ValueCase {
    const char *text;
    ConfigKey key;
    std::vector<int32_t> values;
};

// The parameter is added in a class of its own so that the TEST_F tests can keep using the plain
// fixture.
class ConfigValues : public ConfigReader, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(ConfigValues, ReadAsTheFormatSays)
{
    Read(GetParam().text);
    EXPECT_EQ(List(GetParam().key), GetParam().values) << GetParam().text;
}

// A key counts only at the very start of a line and in its exact case. A comma opens a new value
// even with nothing behind it, so "1,,3," gives 1, 0, 3, 0. A minus may stand between digits:
// "5-5" gives -55. Twenty nines are 10^20 - 1, which leaves 1661992959 modulo 2^32. The literal
// after \xff is split because a 5 directly behind it would be taken as another hex digit.
INSTANTIATE_TEST_SUITE_P(
    Format, ConfigValues,
    ::testing::Values(
        ValueCase{"awsdelay=2500\n", K_awsdelay, {2500}},
        ValueCase{"awsdelay=2500 remark\n", K_awsdelay, {2500}},
        ValueCase{"awsdelay=2500;remark\n", K_awsdelay, {2500}},
        ValueCase{"awsdelay= 2500\n", K_awsdelay, {0}},
        ValueCase{"awsdelay=\n", K_awsdelay, {0}},
        ValueCase{"awsdelay=", K_awsdelay, {0}},
        ValueCase{"AWSDELAY=2500\n", K_awsdelay, {3000}},
        ValueCase{" awsdelay=2500\n", K_awsdelay, {3000}},
        ValueCase{"awsdelay =2500\n", K_awsdelay, {3000}},
        ValueCase{"awsdelay2500\n", K_awsdelay, {3000}},
        ValueCase{";awsdelay=2500\n", K_awsdelay, {3000}},
        ValueCase{"awsdelay=2500\r\n", K_awsdelay, {2500}},
        ValueCase{"awsdelay=2500", K_awsdelay, {2500}},
        ValueCase{"cutoffmin=-55\n", K_cutoffmin, {-55}},
        ValueCase{"cutoffmin=5-5\n", K_cutoffmin, {-55}},
        ValueCase{"cutoffmin=-\n", K_cutoffmin, {0}},
        ValueCase{"awsdelay=1,-2,3\n", K_awsdelay, {1, -2, 3}},
        ValueCase{"awsdelay=1,,3,\n", K_awsdelay, {1, 0, 3, 0}},
        ValueCase{"awsdelay=,\n", K_awsdelay, {0, 0}},
        ValueCase{"powerpickuppoints=0,20,40\n", K_powerpickuppoints, {0, 20, 40}},
        ValueCase{"powerpickuppoints=0,20,40\npowerpickuppoints=10\n", K_powerpickuppoints, {10}},
        ValueCase{"awsdelay=1\n\n\r\nawsdelay=7\n", K_awsdelay, {7}},
        ValueCase{"aws\nvigilance\nawsdelay=9\n", K_awsdelay, {9}},
        ValueCase{"awsdelay=12a34\n", K_awsdelay, {12}},
        ValueCase{"awsdelay=2147483647\n", K_awsdelay, {2147483647}},
        ValueCase{"awsdelay=-2147483648\n", K_awsdelay, {INT32_MIN}},
        /* Beyond 32 bits the digits wrap modulo 2^32, as 32-bit integers do. */
        ValueCase{"awsdelay=4294967297\n", K_awsdelay, {1}},
        ValueCase{"awsdelay=2147483648\n", K_awsdelay, {INT32_MIN}},
        ValueCase{"awsdelay=99999999999999999999\n", K_awsdelay,
                  {static_cast<int32_t>(1661992959u)}},
        ValueCase{"awsdelay=\x80\xff" "5\nsystem=2\n", K_system, {2}},
        ValueCase{"awsdelay=1\x80\n", K_awsdelay, {1}}));

TEST_F(ConfigReader, OverLongLineIsReadAsSeveralLines)
{
    // A line is cut after 1022 characters and the rest is treated as a new line. With 1022 fillers
    // the key opens the second piece and is found; with 1021, below, its "a" falls into the first
    // piece and the second begins with "wsdelay".
    std::string line(1022, 'x');
    Read(line + "awsdelay=77" + std::string(467, 'y') + "\n");
    EXPECT_EQ(Opt(K_awsdelay), 77);

    ScrapConfig();
    SetDefaults();
    Read(std::string(1021, 'x') + "awsdelay=77\n");
    EXPECT_EQ(Opt(K_awsdelay), 3000) << "a key that starts inside a line is no key";
}

TEST_F(ConfigReader, LineOfExactlyTheBufferIsOneLine)
{
    std::string value = "awsdelay=5";
    // The line holds exactly 1022 characters before its line feed. The key on the next line shows
    // that the line feed is taken as the end of this one and disturbs nothing after it.
    Read(value + std::string(1022 - value.size(), ' ') + "\nsystem=3\n");
    EXPECT_EQ(Opt(K_awsdelay), 5);
    EXPECT_EQ(Opt(K_system), 3);
}

TEST_F(ConfigReader, EveryKeyIsRecognised)
{
    std::string text;
    // Each key gets a number of its own, so a value that lands on the wrong key shows up.
    for (int key = 0; key < CONFIG_KEY_COUNT; key++)
        text += std::string(commands[key]) + std::to_string(1000 + key) + "\n";
    Read(text);
    for (int key = 0; key < CONFIG_KEY_COUNT; key++)
        EXPECT_EQ(gOpts[key].value, 1000 + key) << commands[key];
}

TEST_F(ConfigReader, DefaultsReplaceAnEarlierReading)
{
    Read("awsdelay=1,2,3\nsystem=4\n");
    ScrapConfig();
    SetDefaults();
    EXPECT_EQ(List(K_awsdelay), std::vector<int32_t>{3000});
    EXPECT_EQ(Opt(K_system), 0);
}

TEST_F(ConfigReader, ScrapKeepsFirstValuesAndDropsLists)
{
    Read("awsdelay=1,2,3\n");
    ScrapConfig();
    EXPECT_EQ(List(K_awsdelay), std::vector<int32_t>{1});
}

TEST_F(ConfigReader, MissingFileLeavesDefaults)
{
    EXPECT_FALSE(ReadConfigFile("/nonexistent/Varn_Zad1.cfg"));
    EXPECT_EQ(Opt(K_awsdelay), 3000);
}

TEST_F(ConfigReader, ListAccessors)
{
    Read("klaxonindicator=4,500,900\n");
    EXPECT_EQ(OptCount(K_klaxonindicator), 3);
    EXPECT_EQ(OptAt(K_klaxonindicator, 0, -9), 4);
    EXPECT_EQ(OptAt(K_klaxonindicator, 2, -9), 900);
    // Index 3 is past the three values, so the fallback given as last argument comes back.
    EXPECT_EQ(OptAt(K_klaxonindicator, 3, -9), -9);
    EXPECT_EQ(OptCount(K_doorindicator), 1);
}

/* Files whose lines, line feeds, odd bytes and ends fall on and around the
 * border of one chunk read from the file. */
static std::vector<std::string> ChunkBorderFiles()
{
    const std::string pad = ";" + std::string(1020, 'p') + "\n"; /* 1022 bytes */
    // Returns exactly length bytes: whole comment lines, then a last one left without a line feed
    // for the caller to add. The length must be at least 1, or the subtraction wraps. The last
    // line comes to 1022 characters at most, so it is not split.
    auto upTo = [&](size_t length) {
        std::string text;
        while (text.size() + pad.size() < length)
            text += pad;
        return text + ";" + std::string(length - text.size() - 1, 'q');
    };
    std::vector<std::string> files;
    // The key starts at offset at. With shift -12 the first chunk ends in "awsdelay=123" and the
    // next begins with "4,-5,6"; with 0 the key opens the new chunk, and with 3 it lies wholly
    // behind the border.
    for (int shift = -12; shift <= 3; shift++) {
        size_t at = CONFIG_READ_CHUNK + shift;
        files.push_back(upTo(at - 1) + "\nawsdelay=1234,-5,6\nsystem=2\n");
        files.push_back(upTo(at - 1) + "\nawsdelay=98\r\nvigilance=1");
        files.push_back(upTo(at - 1) + "\nwiperrate=\x80" "7\nwiperdelay=4\xff" "5\n");
    }
    for (size_t length : {CONFIG_READ_CHUNK - 1, 0 + CONFIG_READ_CHUNK, CONFIG_READ_CHUNK + 1}) {
        std::string text = "awsdelay=11\n";
        text += upTo(length - text.size() - 12) + "\nsystem=77";
        files.push_back(text);
        // The same size again with the last digit replaced by a line feed, so the file ends once
        // inside a value and once after a complete line.
        files.push_back(text.substr(0, text.size() - 1) + "\n");
    }
    /* Long lines split at 1022 characters across the chunk border. */
    files.push_back(std::string(3000, 'x') + "awsdelay=31\n" + std::string(3066 - 12, 'y') +
                    "system=5\n");
    files.push_back(std::string(CONFIG_READ_CHUNK + 2000, 'z'));
    files.push_back("");
    files.push_back("\n\n\n");
    return files;
}

TEST_F(ConfigReader, ChunkedReadingEqualsReadingByteByByte)
{
    const uint32_t chunks[] = {2, 3, 7, 1022, 1023, 1024, CONFIG_READ_CHUNK - 1,
                               CONFIG_READ_CHUNK, CONFIG_READ_CHUNK + 1, 3 * CONFIG_READ_CHUNK};
    for (const std::string &text : ChunkBorderFiles()) {
        ScrapConfig();
        SetDefaults();
        // This call is here to write the file; the settings it loads are discarded, and the
        // readings below use the same file with other chunk sizes.
        Read(text);
        ScrapConfig();
        SetDefaults();
        ASSERT_TRUE(ReadConfigFile(path_.c_str(), 1));
        const auto byteByByte = AllSettings();
        for (uint32_t chunk : chunks) {
            ScrapConfig();
            SetDefaults();
            ASSERT_TRUE(ReadConfigFile(path_.c_str(), chunk));
            EXPECT_EQ(AllSettings(), byteByByte) << "chunk " << chunk << ", file of "
                                                 << text.size() << " bytes";
        }
    }
}

TEST_F(ConfigReader, SettingsAcrossTheChunkBorderAreRead)
{
    for (int shift = -12; shift <= 3; shift++) {
        ScrapConfig();
        SetDefaults();
        // The padding is CONFIG_READ_CHUNK + shift bytes with its semicolon and line feed, so the
        // key starts right there. The values are compared with fixed numbers, which would also
        // expose a mistake that every chunk size shares.
        std::string text = ";" + std::string(CONFIG_READ_CHUNK + shift - 2, 'c') + "\n";
        Read(text + "awsdelay=1234,-5,6\nsystem=2");
        EXPECT_EQ(List(K_awsdelay), (std::vector<int32_t>{1234, -5, 6})) << shift;
        EXPECT_EQ(Opt(K_system), 2) << shift;
    }
}

/* Lines near every key text (cut short, one character dropped or changed,
 * run on into another key) set exactly the key that a search of the whole
 * table in order finds at the line's start. */
TEST_F(ConfigReader, KeyFoundAsASearchOfTheWholeTableFindsIt)
{
    std::vector<std::string> lines;
    for (int key = 0; key < CONFIG_KEY_COUNT; key++) {
        const std::string text = commands[key];
        for (size_t i = 0; i < text.size(); i++) {
            lines.push_back(text.substr(0, i) + text.substr(i + 1));
            lines.push_back(text.substr(0, i) + "=");
            std::string changed = text;
            // Moves the character on by one, with 'z' going round to 'a'; the closing "=" is
            // changed too and becomes ">".
            changed[i] = static_cast<char>(changed[i] == 'z' ? 'a' : changed[i] + 1);
            lines.push_back(changed);
        }
        lines.push_back(text.substr(0, text.size() - 1) + commands[(key + 1) % CONFIG_KEY_COUNT]);
    }
    /* Line n sets -(n + 1) on the key it names; the last such line wins. */
    std::vector<int32_t> expected(configDefaults, configDefaults + CONFIG_KEY_COUNT);
    std::string text;
    for (size_t n = 0; n < lines.size(); n++) {
        for (int key = 0; key < CONFIG_KEY_COUNT; key++) {
            // Takes the first match in table order and stops, since a damaged line may still begin
            // with some other key's text. That is why the expected values are searched for and not
            // assumed to be the defaults.
            if (lines[n].compare(0, strlen(commands[key]), commands[key]) == 0) {
                expected[key] = -static_cast<int32_t>(n + 1);
                break;
            }
        }
        text += lines[n] + "-" + std::to_string(n + 1) + "\n";
    }
    Read(text);
    for (int key = 0; key < CONFIG_KEY_COUNT; key++)
        EXPECT_EQ(gOpts[key].value, expected[key]) << commands[key];
}
