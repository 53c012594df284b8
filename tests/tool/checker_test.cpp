/*
 * Feeds small configurations to the checker and looks at what it reports. The path is the same in
 * nearly every test: ParseCfg or LoadCfg makes a CfgFile, CheckCfg judges it under some
 * CheckOptions, and the returned Diagnostic list is searched by line, severity and a piece of the
 * message. CheckStatus then boils such a list down to one number. Several tests are tables, so a
 * new rule is usually covered by a new row. The tests share no state; Listing serves only to show
 * the findings when an expectation fails.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "check/checker.h"

namespace {

// Puts each finding on its own line under the made-up name t.cfg. An empty list gives an empty
// string, so a failure message that ends right after its heading means the checker found nothing.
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
        {"dropstartindex=250\nnumberofdrops=10\n", 2, SEV_ERROR,
         "4 panel indices of dropstartindex= (256 ... 259) lie outside"},
        {"dropstartindex=250\nnumberofdrops=7\n", 2, SEV_ERROR, "panel index 256 of dropstartindex=+6"},
        {"awsindicator=5\nvigilancelamp=5\n", 2, SEV_WARNING, "panel element 5 is driven by awsindicator=, vigilancelamp="},
        {"tpwswarningsound=3\noverspeedalarm=3\n", 2, SEV_WARNING, "sound 3 is driven"},
        {"vigilance=1\nreminderkey=2\n", 2, SEV_NOTE,
         "key 2 (A2) is bound to vigilancekey= (by default), reminderkey="},
        {"system=2\n", 0, SEV_NOTE,
         "key 0 (S) is bound to awsacknowledgekey= (by default), tpwsresetkey= (by default)"},
        {"traction=1\nwiperindex=4\n", 0, SEV_NOTE,
         "key 5 (C1) is bound to wiperonkey= (by default), cutoffincreasekey= (by default)"},
        {"\xEF\xBB\xBFsystem=2\nawsindicator=3\n", 1, SEV_ERROR,
         "starts with a byte-order mark, so the plug-in ignores its first line (system=)"},
        {"\xEF\xBB\xBF; settings\n", 1, SEV_WARNING, "starts with a byte-order mark"},
        {"overspeedcontrol=1\noverspeed=100\nsafespeed=100\n", 3, SEV_WARNING,
         "safespeed=100 is not below overspeed=100: the brake is released as soon as it is applied"},
        {"overspeedcontrol=1\nwarningspeed=110\noverspeed=100\n", 3, SEV_WARNING,
         "warningspeed=110 is above overspeed=100"},
        {"fuelcapacity=100\nfuelstartamount=150\n", 2, SEV_WARNING,
         "fuelstartamount=150 is above fuelcapacity=100"},
        {"overheatwarn=900\noverheat=800\n", 2, SEV_WARNING, "overheatwarn=900 is above overheat=800"},
        {"traction=1\nboilerblowoffpressure=19000\n", 2, SEV_WARNING,
         "boilermaxpressure=20000 is above boilerblowoffpressure=19000"},
        {"traction=1\ncutoffineffective=80\n", 2, SEV_WARNING, "cutoffineffective=80 is not below cutoffmax=75"},
        {"klaxonindicator=21,5,10\n", 1, SEV_WARNING, "value 3 of klaxonindicator= 10: the unit is milliseconds"},
        {"tpwsindicator=2,1\n", 1, SEV_WARNING, "for 1 second write 1000"},
        {"gearloopsound=23,2\n", 1, SEV_WARNING, "value 2 of gearloopsound= 2: the unit is milliseconds"},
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
        // CheckOptions() names no notch count, so a row here cannot test a list whose permitted
        // length depends on the notches; that needs powerNotches, as in
        // PerNotchListsNeedTheNotchCount.
        std::vector<Diagnostic> found = CheckCfg(ParseCfg(c.cfg), CheckOptions());
        bool hit = false;
        // One finding must match in line, severity and text together; the line of one and the
        // message of another do not add up to a hit. Further findings are allowed, since a short
        // configuration may break several rules at once.
        for (const Diagnostic &d : found)
            hit = hit || (d.line == c.line && d.severity == c.severity &&
                          d.message.find(c.says) != std::string::npos);
        // The rows have no names, so the configuration itself is printed to tell which one failed.
        EXPECT_TRUE(hit) << "in:\n" << c.cfg << "found:\n" << Listing(found);
    }
}

/* Notepad's "Unicode" (UTF-16, either byte order, with or without its
 * mark) is one finding for the file: the plug-in reads bytes and finds no
 * setting in it, so the garbled lines say nothing more. */
TEST(Checker, Utf16IsOneFinding)
{
    // The value 3 in the last line is a slip the checker warns about in plain bytes. That makes
    // the count at the end of the test meaningful: the text has something to find once it can be
    // read.
    const std::string text = "; aws\r\nsystem=1\r\nawsindicator=1\r\nawsdelay=3\r\n";
    // Widens each character with a zero byte, in front for big-endian and behind for
    // little-endian: ';' becomes 00 3B or 3B 00. This is correct UTF-16 only as long as text stays
    // ASCII.
    auto utf16 = [&](bool bigEndian, bool mark) {
        // The marks hold no zero byte, so plain literals will do. The pairs below do hold one and
        // are built as std::string from a list of two characters, because a literal would be cut
        // at the zero.
        std::string out = mark ? (bigEndian ? "\xFE\xFF" : "\xFF\xFE") : "";
        for (char c : text)
            out += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
        return out;
    };
    const struct { bool bigEndian, mark; const char *says; } cases[] = {
        {false, true, "saved as UTF-16 little-endian"},
        {false, false, "saved as UTF-16 little-endian"},
        {true, true, "saved as UTF-16 big-endian"},
        {true, false, "saved as UTF-16 big-endian"},
    };
    for (const auto &c : cases) {
        std::vector<Diagnostic> found = CheckCfg(ParseCfg(utf16(c.bigEndian, c.mark)), CheckOptions());
        // Asserted and not just expected, because the lines below read found[0], which an empty
        // list does not have.
        ASSERT_EQ(found.size(), 1u) << c.says << (c.mark ? " with" : " without") << " mark\n" << Listing(found);
        EXPECT_EQ(found[0].line, 0);
        EXPECT_EQ(found[0].severity, SEV_ERROR);
        EXPECT_NE(found[0].message.find(c.says), std::string::npos) << found[0].message;
        EXPECT_NE(found[0].message.find("save it as ANSI or UTF-8"), std::string::npos) << found[0].message;
    }
    // The control for the four cases above: read as bytes, the same text gives another finding, so
    // it is the encoding they are told by.
    EXPECT_EQ(CheckCfg(ParseCfg(text), CheckOptions()).size(), 1u) << "the same text as bytes: the slip in awsdelay= alone";
}

/* The line that ends every check: what was read and the findings by
 * severity, worst first, so a clean check still says what it read. */
TEST(Checker, SummaryLine)
{
    // Three lines set something, but system= stands twice and counts once, hence 2 settings.
    CfgFile file = ParseCfg("; two settings\nsystem=1\nawsdelay=3000\nsystem=2\n");
    EXPECT_EQ(CheckedCfgLabel("emu.cfg", file), "emu.cfg (2 settings)");
    EXPECT_EQ(CheckedCfgLabel("one.cfg", ParseCfg("system=1\n")), "one.cfg (1 setting)");
    // Written by hand, so that the counts do not hang on any rule of the checker, and in mixed
    // order, so that the summary has to sort them by severity itself.
    std::vector<Diagnostic> found = {{1, SEV_WARNING, "a"}, {2, SEV_ERROR, "b"}, {3, SEV_WARNING, "c"},
                                     {0, SEV_NOTE, "d"}};
    EXPECT_EQ(CheckSummary({"a.cfg (1 setting)", "b.cfg (0 settings)"}, found),
              "checked 2 files: a.cfg (1 setting), b.cfg (0 settings); 1 error, 2 warnings, 1 note");
    // With no findings the three counts are still printed, and zero takes the plural.
    EXPECT_EQ(CheckSummary({"clean.cfg (3 settings)"}, {}),
              "checked 1 file: clean.cfg (3 settings); 0 errors, 0 warnings, 0 notes");
}

// Checks the same two lists without a notch count and then with five notches. Five notches allow 6
// values, one more than there are notches: the 7 of vigilanceinterval= are too many, the 6 of
// ammetervalues= just fit.
TEST(Checker, PerNotchListsNeedTheNotchCount)
{
    CfgFile file = ParseCfg("vigilanceinterval=60000,50000,40000,30000,20000,10000,9000\n"
                            "ammetervalues=0,10,20,30,40,50\n");
    std::vector<Diagnostic> unknown = CheckCfg(file, CheckOptions());
    // With true as second argument warnings count too, so 0 means there is nothing worse than a
    // note.
    EXPECT_EQ(CheckStatus(unknown, true), 0) << "without a notch count the lengths are not judged";
    ASSERT_EQ(unknown.size(), 1u) << "said once for both lists:\n" << Listing(unknown);
    EXPECT_EQ(unknown[0].severity, SEV_NOTE);
    EXPECT_NE(unknown[0].message.find("were not checked"), std::string::npos);
    CheckOptions five;
    five.powerNotches = 5;
    std::vector<Diagnostic> found = CheckCfg(file, five);
    // A single finding also shows that the note about unchecked lists is gone once the count is
    // known.
    ASSERT_EQ(found.size(), 1u) << Listing(found);
    EXPECT_EQ(found[0].line, 1);
    EXPECT_NE(found[0].message.find("reads at most 6"), std::string::npos);
}

/* A key shared by two functions is worth a note only where both devices
 * are switched on: a key of a device that is off does nothing. */
TEST(Checker, SharedKeysOnlyWhereTheDevicesAreOn)
{
    // Key 0 is the default of both awsacknowledgekey= and tpwsresetkey=. Setting gearupkey=0 or
    // vigilancekey=0 therefore clashes with the AWS of system=1, but only once traction=2 or
    // vigilance=1 switches the other device on; those rows come in pairs that differ in that one
    // line.
    const struct { const char *cfg; bool note; } cases[] = {
        {"gearupkey=0\nsystem=1\n", false},              /* no diesel gearbox */
        {"gearupkey=0\nsystem=1\ntraction=2\n", true},
        {"system=0\n", false},                            /* S is AWS and TPWS, both off */
        {"system=1\n", false},                            /* TPWS off */
        {"system=3\nawsacknowledgekey=0\n", false},      /* AWS off */
        {"vigilancekey=0\nsystem=1\n", false},
        {"vigilancekey=0\nsystem=1\nvigilance=1\n", true},
        {"traction=1\n", false}, /* cut-off keys and wiper keys share 5 and 6, no wipers */
    };
    for (const auto &c : cases) {
        std::vector<Diagnostic> found = CheckCfg(ParseCfg(c.cfg), CheckOptions());
        bool note = false;
        // Looks for the shared-key note alone, so other findings in a row do not change its
        // result.
        for (const Diagnostic &d : found)
            note = note || (d.severity == SEV_NOTE && d.message.find("one press does each") != std::string::npos);
        EXPECT_EQ(note, c.note) << c.cfg << Listing(found);
    }
}

TEST(Checker, StatusFollowsTheWorstFinding)
{
    // status is the result when warnings are let pass, werror the one when they count. A note
    // raises neither, a warning only werror, an error both. The first row is not free of findings:
    // system=2 brings the note on key 0, and both numbers stay 0.
    const struct { const char *cfg; int status, werror; } cases[] = {
        {"; clean\nsystem=2\nawsdelay=2500 ms, a remark\r\n", 0, 0},
        {"system=1\nreminderkey=0\n", 0, 0}, /* a note only */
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
    // Counts the files really checked; if the configurations were renamed, the loop would skip
    // them all and the test would pass without having tested anything.
    int checked = 0;
    for (const auto &entry : std::filesystem::directory_iterator(EXAMPLES_DIR)) {
        std::filesystem::path cfg = entry.path() / "Varn_Zad1.cfg";
        // Passes over loose files in EXAMPLES_DIR as well as folders without a configuration.
        if (!std::filesystem::is_regular_file(cfg))
            continue;
        CfgFile file;
        std::string error;
        ASSERT_TRUE(LoadCfg(cfg.string(), file, error)) << error;
        std::vector<Diagnostic> found = CheckCfg(file, CheckOptions());
        // The examples may draw notes, but no warning and no error.
        EXPECT_EQ(CheckStatus(found, true), 0) << cfg << "\n" << Listing(found);
        checked++;
    }
    // Has to be changed along with the number of example trains.
    EXPECT_EQ(checked, 3) << "the three example trains' configurations in " << EXAMPLES_DIR;
}

/* A folder given as a configuration file is a file error, not a crash. */
TEST(Checker, AFolderIsNoConfiguration)
{
    CfgFile file;
    std::string error;
    // EXAMPLES_DIR serves here as a folder that is known to exist, since the test above walks
    // through it.
    EXPECT_FALSE(LoadCfg(EXAMPLES_DIR, file, error));
    EXPECT_NE(error.find("is a folder"), std::string::npos) << error;
}
