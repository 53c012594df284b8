/* The cab page's layout: subjects as the simulator reads them, the example
 * trains' panels element by element against their own files, a fixture of
 * the reading rules (first key wins, case-insensitive names, missing and
 * outside pictures, default sounds, non-ASCII names in URLs) and the 3D and
 * panel-less folders. */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "cab/layout.h"
#include "train/trainfile.h"

namespace fs = std::filesystem;

namespace {

// Both the fixture test and the JSON test read this one folder, so a change to its files must fit
// the expectations of both.
const std::string FIXTURE = std::string(TEST_TRAINFOLDERS_DIR) + "/cablayout";

/* "x, y" of a clean example file, read plainly. */
CabPair PlainPair(const std::string &text)
{
    // "10, 20" splits into "10" and " 20", and stod skips the leading space. The text must hold a
    // comma: without one, find gives npos, npos + 1 wraps to 0, and both halves become the whole
    // text, so "15" would pass as 15, 15.
    size_t comma = text.find(',');
    return {std::stod(text.substr(0, comma)), std::stod(text.substr(comma + 1))};
}

// The name is taken by value, so the entry it came from keeps its backslashes: "panel\lamp.png"
// comes back as "panel/lamp.png".
std::string Slashes(std::string name)
{
    for (char &c : name)
        if (c == '\\')
            c = '/';
    return name;
}

// The result points into the layout's own vector, so it holds only while that layout lives and its
// elements stay unchanged. Null means that no element began at this line.
const CabElement *ElementAt(const CabLayout &layout, int line)
{
    for (const CabElement &e : layout.elements)
        if (e.line == line)
            return &e;
    return nullptr;
}

} // namespace

TEST(CabLayout, SubjectsAsTheSimulatorReadsThem)
{
    // A null host marks a row that must give an index; the other rows must give a host name and no
    // index, and their -1 is never compared. A digit of -1 stands for no digit, which leaves 0
    // free as a real one: "ats14d0" is index 14 with digit 0. The near misses matter most:
    // "kmphd1" is kmph with digit 1, while "kmph1" is unknown and falls back to "true", and
    // "doorl1" keeps its 1 as part of the name.
    const struct { const char *text; int64_t index; const char *host; int digit; } cases[] = {
        {"ats1", 1, nullptr, -1},       {"ATS07", 7, nullptr, -1},     {"ats 20", 20, nullptr, -1},
        {"atss8", 0, nullptr, -1},      {"ats", 0, nullptr, -1},       {"ats14d0", 14, nullptr, 0},
        {"ats5d2", 5, nullptr, 2},      {"ats300", 300, nullptr, -1},  {"ats12d", 0, nullptr, -1},
        {"atc", 271, nullptr, -1},      {"atcd0", 271, nullptr, 0},    {"kmphd1", -1, "kmph", 1},
        {"Kmph", -1, "kmph", -1},       {"bogus", -1, "true", -1},     {"kmph1", -1, "true", -1},
        {"doorl1", -1, "doorl1", -1},   {"true", -1, "true", -1},
    };
    for (const auto &c : cases) {
        CabSubject s = ReadCabSubject(c.text);
        if (c.host) {
            EXPECT_FALSE(s.index.has_value()) << c.text;
            EXPECT_EQ(s.host, c.host) << c.text;
        } else {
            // An optional holding 0 differs from an empty one, so "ats" and "atss8" must really
            // yield index 0 rather than no index.
            EXPECT_EQ(s.index, std::optional<int64_t>(c.index)) << c.text;
        }
        EXPECT_EQ(s.digit, c.digit < 0 ? std::optional<int>() : std::optional<int>(c.digit)) << c.text;
    }
}

/* Each element section of an example's panel2.cfg is an element at its
 * line, with its Location, Layer, picture (found, '/' separated, served)
 * and the element its ats subject reads; each [Ats] sound is mapped. */
TEST(CabLayout, ExamplesAsTheirFilesSay)
{
    for (const char *name : {"emu", "diesel", "steam"}) {
        // bytes is declared here as a second string and is used twice: first for panel2.cfg, then
        // overwritten with sound.cfg once the panel loop is done.
        std::string folder = std::string(EXAMPLES_DIR) + "/" + name, bytes;
        ASSERT_TRUE(TrainReadFile(folder + "/panel2.cfg", bytes)) << name;
        CabLayout layout = ReadCabLayout(folder);
        ASSERT_EQ(layout.kind, "2d") << name;
        EXPECT_EQ(layout.file, "panel2.cfg");
        EXPECT_EQ(layout.image, "panel/desk.png") << name;
        std::vector<std::string> files = CabLayoutFiles(layout);
        size_t sections = 0;
        for (const Section &section : TrainSections(bytes)) {
            // The "this" section describes the panel as a whole, so it is left out of the count
            // that is compared with the elements below.
            if (!section.line || section.name == "this")
                continue;
            sections++;
            // The line number ties a section to its element, so two sections with equal contents
            // still can't be mistaken for each other.
            const CabElement *e = ElementAt(layout, section.line);
            ASSERT_TRUE(e) << name << ":" << section.line;
            EXPECT_EQ(TrainLower(e->type), section.name);
            // The Find results here and below are used directly, so each element section of an
            // example has to write location, layer, daytimeimage and subject.
            CabPair at = PlainPair(section.Find("location")->value);
            EXPECT_EQ(e->location.x, at.x) << name << ":" << section.line;
            EXPECT_EQ(e->location.y, at.y) << name << ":" << section.line;
            EXPECT_EQ(e->layer, std::stoi(section.Find("layer")->value)) << name << ":" << section.line;
            std::string image = Slashes(section.Find("daytimeimage")->value);
            EXPECT_EQ(e->image, image) << name << ":" << section.line;
            EXPECT_TRUE(fs::is_regular_file(folder + "/" + image)) << image;
            EXPECT_NE(std::find(files.begin(), files.end(), image), files.end()) << image;
            std::string subject = section.Find("subject")->value;
            EXPECT_EQ(e->subject, subject);
            // The prefix test is case-sensitive and the rest goes to stoll, so "ats12" must read
            // as index 12. Every other subject is expected as a host name unchanged, so an example
            // using "atc", which reads as index 271, would fail here.
            if (subject.compare(0, 3, "ats") == 0)
                EXPECT_EQ(e->reads.index, std::optional<int64_t>(std::stoll(subject.substr(3)))) << subject;
            else
                EXPECT_EQ(e->reads.host, subject);
        }
        // The loop proves that each section has its element; the equal count proves that there are
        // no elements beyond those.
        EXPECT_EQ(layout.elements.size(), sections) << name;
        ASSERT_TRUE(TrainReadFile(folder + "/sound.cfg", bytes)) << name;
        size_t sounds = 0;
        for (const Section &section : TrainSections(bytes))
            for (const SectionEntry &entry : section.entries)
                if (section.name == "ats") {
                    // Entries are counted here but the map holds one sound per index, so an
                    // example that wrote the same index twice would fail the size check below.
                    sounds++;
                    ASSERT_TRUE(layout.sounds.count(std::stoll(entry.key))) << name << " " << entry.text;
                    EXPECT_EQ(layout.sounds.at(std::stoll(entry.key)), Slashes(entry.value));
                }
        EXPECT_EQ(layout.sounds.size(), sounds) << name << ": no default sound file lies in the folder";
    }
}

TEST(CabLayout, FixtureReadAsTheSimulatorReadsIt)
{
    CabLayout layout = ReadCabLayout(FIXTURE);
    ASSERT_EQ(layout.kind, "2d");
    EXPECT_EQ(layout.image, "panel/Desk.PNG") << "the first DaytimeImage, found ignoring case";
    EXPECT_EQ(layout.nightImage, "") << "no such file";
    EXPECT_EQ(layout.transparent, "#00FF00");
    EXPECT_EQ(layout.resolution, 800);
    EXPECT_EQ(layout.left, 0) << "not written: the default";
    ASSERT_TRUE(layout.center.has_value());
    EXPECT_EQ(layout.center->x, 400);
    EXPECT_EQ(layout.center->y, 300);
    EXPECT_FALSE(layout.origin.has_value());
    // This has to stop the test on a mismatch, because the code below indexes elements 0 to 4
    // directly.
    ASSERT_EQ(layout.elements.size(), 5u) << "[Timetable] and [Gauge] are no elements";

    const CabElement &lamp = layout.elements[0];
    EXPECT_EQ(lamp.type, "PilotLamp");
    EXPECT_EQ(lamp.subject, "ats3") << "the first Subject wins";
    EXPECT_EQ(lamp.reads.index, std::optional<int64_t>(3));
    EXPECT_EQ(lamp.image, "panel/lamp.bmp") << "a name without extension is tried as .bmp";
    EXPECT_EQ(lamp.layer, 3);
    EXPECT_EQ(lamp.transparent, "#0000FF");

    const CabElement &always = layout.elements[1];
    EXPECT_EQ(always.type, "PilotLamp") << "[Pilot Lamp]";
    EXPECT_EQ(always.subject, "true");
    EXPECT_EQ(always.reads.host, "true");
    EXPECT_FALSE(always.reads.index.has_value());
    EXPECT_EQ(always.image, "panel/lämpchen.png");
    EXPECT_EQ(always.nightImage, "") << "outside the folder";
    EXPECT_EQ(always.transparent, "#FF00FF");

    const CabElement &needle = layout.elements[2];
    EXPECT_EQ(needle.reads.index, std::optional<int64_t>(5));
    EXPECT_EQ(needle.reads.digit, std::optional<int>(2));
    ASSERT_TRUE(needle.origin.has_value());
    EXPECT_EQ(needle.origin->y, 40);
    EXPECT_TRUE(needle.backstop);
    EXPECT_EQ(needle.color, "#FFCC00");
    EXPECT_EQ(needle.initialAngle, -120);
    EXPECT_EQ(needle.maximum, 1000);

    const CabElement &gauge = layout.elements[3];
    EXPECT_EQ(gauge.image, "") << "no such file";
    EXPECT_EQ(gauge.reads.index, std::optional<int64_t>(7));
    EXPECT_EQ(gauge.maximum, 0) << "a LinearGauge's own default";
    EXPECT_EQ(gauge.direction.x, 1);
    EXPECT_EQ(gauge.width, 16);

    const CabElement &digits = layout.elements[4];
    EXPECT_EQ(digits.reads.host, "kmph");
    EXPECT_EQ(digits.reads.digit, std::optional<int>(1));
    EXPECT_EQ(digits.location.x, 1);
    EXPECT_EQ(digits.location.y, 5);
    EXPECT_EQ(digits.interval, 16);

    const std::map<int64_t, std::string> sounds = {
        {1, "atscnt.wav"}, {2, "Sounds/bell.wav"}, {5, "EB.wav"}, {7, "Sounds/ホーン.wav"}};
    EXPECT_EQ(layout.sounds, sounds) << "0 names a missing file: ats.wav does not stand in";
    // The order counts, as whole vectors are compared. It is byte order: capitals come before
    // small letters, and "lamp" before "lämpchen" because the UTF-8 bytes of ä are above those of
    // a. The gauge's missing picture adds no entry.
    const std::vector<std::string> files = {"EB.wav",          "Sounds/bell.wav",     "Sounds/ホーン.wav",
                                            "atscnt.wav",      "panel/Desk.PNG",      "panel/digits.png",
                                            "panel/lamp.bmp",  "panel/lämpchen.png",  "panel/針.png"};
    EXPECT_EQ(CabLayoutFiles(layout), files);
}

/* What the page is sent: each part of a name percent-encoded, null where a
 * key is not written or the subject is the desk's. */
TEST(CabLayout, JsonAsThePageIsSentIt)
{
    CabLayout layout = ReadCabLayout(FIXTURE);
    // The second argument is put in front of each path that was found; the slashes inside a path
    // stay, and a missing picture remains an empty string instead of becoming the bare prefix.
    nlohmann::json json = CabLayoutJson(layout, "/train/");
    EXPECT_EQ(json["kind"], "2d");
    EXPECT_EQ(json["this"]["image"], "/train/panel/Desk.PNG");
    EXPECT_EQ(json["this"]["nightImage"], "");
    EXPECT_EQ(json["this"]["center"], nlohmann::json::array({400, 300}));
    EXPECT_TRUE(json["this"]["origin"].is_null());
    const nlohmann::json &elements = json["elements"];
    ASSERT_EQ(elements.size(), 5u);
    EXPECT_EQ(elements[0]["index"], 3);
    EXPECT_TRUE(elements[0]["host"].is_null());
    EXPECT_TRUE(elements[0]["digit"].is_null());
    EXPECT_EQ(elements[0]["line"], layout.elements[0].line);
    EXPECT_EQ(elements[0]["location"], nlohmann::json::array({10, 20}));
    EXPECT_TRUE(elements[1]["index"].is_null());
    EXPECT_EQ(elements[1]["host"], "true");
    // Encoding goes by UTF-8 byte, not by character: ä is the two bytes C3 A4 and so becomes
    // %C3%A4.
    EXPECT_EQ(elements[1]["image"], "/train/panel/l%C3%A4mpchen.png");
    EXPECT_TRUE(elements[1]["origin"].is_null());
    EXPECT_EQ(elements[2]["image"], "/train/panel/%E9%87%9D.png");
    EXPECT_EQ(elements[2]["digit"], 2);
    EXPECT_EQ(elements[2]["origin"], nlohmann::json::array({3, 40}));
    EXPECT_EQ(elements[2]["backstop"], true);
    EXPECT_EQ(elements[3]["direction"], nlohmann::json::array({1, 0}));
    EXPECT_EQ(elements[4]["host"], "kmph");
    nlohmann::json sounds = CabSoundsJson(layout, "/train/");
    // JSON object keys are strings, so index 1 of the sound map appears as "1".
    EXPECT_EQ(sounds, (nlohmann::json{{"1", "/train/atscnt.wav"},
                                      {"2", "/train/Sounds/bell.wav"},
                                      {"5", "/train/EB.wav"},
                                      {"7", "/train/Sounds/%E3%83%9B%E3%83%BC%E3%83%B3.wav"}}));
}

/* A 3D cab lists the elements its animated objects read, through its
 * includes and postfix formulas; a folder with no panel at all has none,
 * and without sound.cfg the default names still sound. */
TEST(CabLayout, ThreeDimensionalAndPanelLessFolders)
{
    CabLayout cab3d = ReadCabLayout(std::string(TEST_TRAINFOLDERS_DIR) + "/cab3d");
    EXPECT_EQ(cab3d.kind, "3d");
    EXPECT_EQ(cab3d.file, "panel.animated");
    EXPECT_EQ(cab3d.plugin, (std::vector<int64_t>{1, 10, 12, 40, 41}));
    EXPECT_TRUE(cab3d.elements.empty());
    EXPECT_TRUE(cab3d.sounds.empty());
    EXPECT_EQ(CabLayoutJson(cab3d, "/train/")["plugin"], nlohmann::json::array({1, 10, 12, 40, 41}));

    // The process id keeps test runs going on at the same time out of each other's folder.
    fs::path bare = fs::temp_directory_path() / ("atshost-cablayout-" + std::to_string(::getpid()));
    fs::create_directories(bare);
    // Each stream is a temporary that closes at the end of its statement, so both files are
    // complete on disk before the folder is read.
    std::ofstream(bare / "Ding.wav") << "RIFF";
    std::ofstream(bare / "eb.wav") << "RIFF";
    // The folder is passed with a trailing slash here, unlike in the other tests, so both
    // spellings are covered.
    CabLayout none = ReadCabLayout(bare.string() + "/");
    // The folder goes before the checks, so a failed one leaves nothing behind; the layout must
    // therefore hold all that is checked below by itself.
    fs::remove_all(bare);
    EXPECT_EQ(none.kind, "none");
    EXPECT_EQ(none.file, "");
    EXPECT_TRUE(none.plugin.empty());
    // The names come back as spelled on disk, "Ding.wav" with its capital and "eb.wav" without.
    EXPECT_EQ(none.sounds, (std::map<int64_t, std::string>{{2, "Ding.wav"}, {5, "eb.wav"}}));
    // An empty list must be sent as an empty array, which nlohmann::json treats as different from
    // null.
    EXPECT_EQ(CabLayoutJson(none, "/train/")["elements"], nlohmann::json::array());
}
