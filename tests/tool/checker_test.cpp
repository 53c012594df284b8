#include <gtest/gtest.h>

#include <filesystem>

#include "check/checker.h"

namespace {

std::string Listing(const std::vector<Diagnostic> &found)
{
    std::string text;
    for (const Diagnostic &d : found)
        text += FormatDiagnostic("t.cfg", d) + "\n";
    return text;
}

} // namespace

/* Each planted fault is found on its line, with its severity and a word
 * that tells the author what is wrong. */
TEST(Checker, FindsPlantedFaultsOnTheirLines)
{
    const struct { std::string cfg; int line; Severity severity; const char *says; } cases[] = {
        {"system=2\nawsdelya=3000\n", 2, SEV_ERROR, "did you mean 'awsdelay='"},
        {"vigilanceintervall=6000\n", 1, SEV_ERROR, "did you mean 'vigilanceinterval='"},
        {"frobnicate=1\n", 1, SEV_ERROR, "unknown key 'frobnicate='"},
        {"AWSDELAY=3000\n", 1, SEV_ERROR, "capital letters"},
        {"; ok\n  awsdelay=3000\n", 2, SEV_ERROR, "a blank before the key"},
        {"awsdelay =3000\n", 1, SEV_ERROR, "a blank before '='"},
        {"awsdelay 3000\n", 1, SEV_ERROR, "no '=' after the key; write 'awsdelay=3000'"},
        {"awsdelay3000\n", 1, SEV_ERROR, "no '=' after the key; write 'awsdelay=3000'"},
        {"awsdelay= 3000\n", 1, SEV_ERROR, "a blank after '=' ends the value"},
        {"awsdelay=\n", 1, SEV_WARNING, "reads 0, not its default 3000"},
        {"just some words\n", 1, SEV_WARNING, "not a setting"},
        {"awsdelay=2000\nsystem=1\nawsdelay=2500\n", 3, SEV_WARNING, "already given on line 1"},
        {"awsdelay=2000,3000\n", 1, SEV_WARNING, "reads one value"},
        {"klaxonindicator=21,500,1000,5\n", 1, SEV_WARNING, "reads at most 3 values"},
        {"awsindicator=256\n", 1, SEV_ERROR, "panel index 256 of awsindicator="},
        {"awswarningsound=-5\n", 1, SEV_ERROR, "sound index -5"},
        {"doorindicator=19,300\n", 1, SEV_ERROR, "doorindicator=#2"},
        {"dropstartindex=250\nnumberofdrops=10\n", 2, SEV_ERROR, "dropstartindex=+6"},
        {"awsindicator=5\nvigilancelamp=5\n", 2, SEV_WARNING, "panel element 5 is driven by awsindicator=, vigilancelamp="},
        {"tpwswarningsound=3\noverspeedalarm=3\n", 2, SEV_WARNING, "sound 3 is driven"},
        {"reminderkey=2\n", 1, SEV_NOTE, "key 2 (A2) is bound to vigilancekey=, reminderkey="},
        {"tpwsresetkey=20\n", 1, SEV_WARNING, "none of the host's keys"},
        {"system=7\n", 1, SEV_WARNING, "outside its range (0 ... 3)"},
        {"wiperholdposition=150\n", 1, SEV_WARNING, "outside its range"},
        {"fuelindicator=30,120\n", 1, SEV_WARNING, "value 2 of fuelindicator= 120"},
        {"awsdelay=3\n", 1, SEV_WARNING, "for 3 seconds write 3000"},
        {"vigilanceinterval=60000,45\n", 1, SEV_WARNING, "for 45 seconds write 45000"},
        {"tpwsstopdelay=60000\n", 1, SEV_WARNING, "the unit is seconds"},
        {"gearratios=30,15\ngearfadeinrange=100,100,100\n", 2, SEV_WARNING, "a gearbox of 2 gears"},
        {"heatingpart=2\nheatingrate=1,2,3,4,5,6,7,8,9,10,11,12\n", 2, SEV_WARNING, "reads at most 11"},
        {"klaxonindicator=21\n", 1, SEV_WARNING, "never lights"},
        {"gearloopsound=9\n", 1, SEV_WARNING, "never driven"},
        {"boilermaxpressure=12000\n", 1, SEV_WARNING, "no pressure range"},
        {"awsdelay=99999999999\n", 1, SEV_WARNING, "does not fit 32 bits"},
        {"system=5-3\n", 1, SEV_WARNING, "reads -53"},
        {"doorindicator=1,,3\n", 1, SEV_WARNING, "value 2 of doorindicator= is empty"},
        {"awsdelay=3.5\n", 1, SEV_WARNING, "ends at '.'"},
        {"system=1\n" + std::string(1100, 'x') + "\n", 2, SEV_WARNING, "longer than 1022"},
    };
    for (const auto &c : cases) {
        std::vector<Diagnostic> found = CheckCfg(ParseCfg(c.cfg), CheckOptions());
        bool hit = false;
        for (const Diagnostic &d : found)
            hit = hit || (d.line == c.line && d.severity == c.severity &&
                          d.message.find(c.says) != std::string::npos);
        EXPECT_TRUE(hit) << "in:\n" << c.cfg << "found:\n" << Listing(found);
    }
}

TEST(Checker, PerNotchListsNeedTheNotchCount)
{
    CfgFile file = ParseCfg("vigilanceinterval=60000,50000,40000,30000,20000,10000,9000\n"
                            "ammetervalues=0,10,20,30,40,50\n");
    EXPECT_EQ(CheckStatus(CheckCfg(file, CheckOptions()), true), 0)
        << "without a notch count the lengths are not judged";
    CheckOptions five;
    five.powerNotches = 5;
    std::vector<Diagnostic> found = CheckCfg(file, five);
    ASSERT_EQ(found.size(), 1u) << Listing(found);
    EXPECT_EQ(found[0].line, 1);
    EXPECT_NE(found[0].message.find("reads at most 6"), std::string::npos);
}

TEST(Checker, StatusFollowsTheWorstFinding)
{
    const struct { const char *cfg; int status, werror; } cases[] = {
        {"; clean\nsystem=2\nawsdelay=2500 ms, a remark\r\n", 0, 0},
        {"reminderkey=0\n", 0, 0}, /* a note only */
        {"awsdelay=3\n", 0, 1},
        {"awsdelya=3000\n", 1, 1},
    };
    for (const auto &c : cases) {
        std::vector<Diagnostic> found = CheckCfg(ParseCfg(c.cfg), CheckOptions());
        EXPECT_EQ(CheckStatus(found, false), c.status) << c.cfg << Listing(found);
        EXPECT_EQ(CheckStatus(found, true), c.werror) << c.cfg << Listing(found);
    }
    EXPECT_EQ(FormatDiagnostic("emu.cfg", Diagnostic{12, SEV_WARNING, "x"}), "emu.cfg:12: warning: x");
}

TEST(Checker, ExampleConfigurationsAreClean)
{
    int checked = 0;
    for (const auto &entry : std::filesystem::directory_iterator(EXAMPLES_DIR)) {
        if (entry.path().extension() != ".cfg")
            continue;
        CfgFile file;
        std::string error;
        ASSERT_TRUE(LoadCfg(entry.path().string(), file, error)) << error;
        std::vector<Diagnostic> found = CheckCfg(file, CheckOptions());
        EXPECT_EQ(CheckStatus(found, true), 0) << entry.path() << "\n" << Listing(found);
        checked++;
    }
    EXPECT_GT(checked, 0);
}
