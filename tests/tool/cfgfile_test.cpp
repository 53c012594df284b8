/*
 * Holds the tool's parser against the plug-in's own reader. One test feeds the same texts to both
 * and compares the values of every key; the other two pin the line bookkeeping of a parsed file
 * and the panel, sound and key uses derived from it. The plug-in side keeps its settings in global
 * state, so each text starts from ScrapConfig and SetDefaults, and its values must be compared
 * before the next text is read.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "check/cfgfile.h"

namespace {

/* The plug-in's own reader on the same text. */
void ReadWithThePlugin(const std::string &text)
{
    // mkstemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char path[] = "/tmp/atscfg-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before ReadConfigFile opens it.
    std::ofstream(path, std::ios::binary) << text;
    ScrapConfig();
    SetDefaults();
    ASSERT_TRUE(ReadConfigFile(path));
    unlink(path);
}

} // namespace

/* The checker and the timeline must see the values the plug-in sees. */
TEST(CfgFile, ReadsEveryValueAsThePluginDoes)
{
    // The key with its '=' takes 18 characters, so 1004 digits bring the line to exactly 1022
    // before the line feed.
    const std::string longLine = "powerpickuppoints=" + std::string(1004, '1') + "\n";
    const char *texts[] = {
        "awsdelay=2500\n",
        "awsdelay=2500 remark\nvigilance=1\n",
        "awsdelay= 2500\n",
        "AWSDELAY=1\n awsdelay=2\nawsdelay =3\n",
        "cutoffmin=-55\nsystem=5-3\nsafespeed=--4\n",
        "powerpickuppoints=0,20,40\npowerpickuppoints=10\n",
        "awsdelay=99999999999\nwarningspeed=-2147483648\noverspeed=4294967297\n",
        "doorindicator=1,,3,\n",
        "wiperrate=1000\r\nwiperdelay=3000\r\n",
        ";awsdelay=5\nawsdelay\nawsdelay=\n",
        "awsdelay=3.5\nvigilancedelay1=3s\n",
        "tpwsindicator=3,500\ntpwsindicator2=4\n",
        "\n\n\r\nsystem=2",
    };
    std::vector<std::string> all(texts, texts + sizeof texts / sizeof *texts);
    all.push_back(longLine);
    // Here system=3 starts right after 1022 other characters without a line feed between them; in
    // the next text the line feed is itself the 1022nd character. Both readers must split at the
    // same place to agree.
    all.push_back(std::string(1022, 'x') + "system=3\n");
    all.push_back(std::string(1021, ';') + "\nsystem=3\n");
    for (const std::string &text : all) {
        ReadWithThePlugin(text);
        CfgFile file = ParseCfg(text);
        // Every key is compared, not just those in the text, so a default lost or a value stored
        // under the wrong key shows up as well.
        for (int k = 0; k < CONFIG_KEY_COUNT; k++) {
            ConfigKey key = static_cast<ConfigKey>(k);
            std::vector<int32_t> plugin;
            for (int n = 0; n < OptCount(key); n++)
                plugin.push_back(OptAt(key, n, 0));
            EXPECT_EQ(file.Values(key), plugin) << KeyText(key) << " from: " << text.substr(0, 60);
        }
    }
    ScrapConfig();
}

TEST(CfgFile, KeepsTheLinesOfEachSetting)
{
    CfgFile file = ParseCfg("; remark\nawsdelay=1\nsystem=2\nawsdelay=3\n" +
                            std::string(1500, 'y') + "\nvigilance=1\n");
    EXPECT_EQ(file.settings[K_awsdelay].line, 4);
    EXPECT_EQ(file.settings[K_awsdelay].earlierLines, std::vector<int>{2});
    EXPECT_EQ(file.settings[K_vigilance].line, 6) << "a long line still counts as one line";
    EXPECT_FALSE(file.Given(K_overspeed));
    EXPECT_EQ(file.First(K_overspeed), 1000);
    ASSERT_EQ(file.lines.size(), 7u);
    EXPECT_TRUE(file.lines[5].continuation);
}

TEST(CfgFile, UsesNameEveryElementAndKeyInForce)
{
    CfgFile file = ParseCfg("awsacknowledgekey=0,2\ntpwsindicator=3,500\n"
                            "dropstartindex=60\nnumberofdrops=3\ndropsound=7,2\n"
                            "doorindicator=19,20\nreminderkey=4\n");
    std::vector<std::string> labels;
    for (const CfgUse &use : CfgUses(file))
        labels.push_back(std::string(use.kind == SLOT_PANEL   ? "p"
                                     : use.kind == SLOT_SOUND ? "s"
                                                              : "k") +
                         std::to_string(use.index) + " " + use.label);
    // Keys absent from the text appear with their default codes, such as k2 for vigilancekey. '#2'
    // marks the second value of a list, '+n' an offset from a start index: dropstartindex=60 with
    // three drops gives 60, 61 and 62. The 500 of tpwsindicator is a plain value and makes no use.
    std::vector<std::string> expected = {
        "k0 awsacknowledgekey=",    "p2 awsacknowledgekey=#2", "p3 tpwsindicator=",
        "k0 tpwsresetkey=",         "k2 vigilancekey=",        "k4 reminderkey=",
        "k5 wiperonkey=",           "k6 wiperoffkey=",         "p60 dropstartindex=+0",
        "p61 dropstartindex=+1",    "p62 dropstartindex=+2",   "s7 dropsound=",
        "s8 dropsound=+1",          "k3 gearupkey=",           "k4 geardownkey=",
        "k5 cutoffincreasekey=",    "k6 cutoffdecreasekey=",   "p19 doorindicator=",
        "p20 doorindicator=#2"};
    EXPECT_EQ(labels, expected);
}
