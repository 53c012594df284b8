/* Reading recordings: the records of a real one (a short drive through the
 * native recorder, kept as the fuzzer's seed), and every kind of damage
 * named by the byte where it lies. */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "recorder/recording.h"
#include "replay/recording.h"

namespace {

std::vector<uint8_t> ShortDrive()
{
    std::ifstream in(std::string(RECORDING_SEED_DIR) + "/short-drive.atsrec", std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

/* The offsets of the records, and the error the reader ended with. */
std::vector<size_t> Offsets(const std::vector<uint8_t> &bytes, std::string &error)
{
    RecordingReader reader(bytes);
    std::vector<size_t> offsets;
    if (reader.ReadHeader()) {
        RecordedCall call;
        while (reader.Next(call))
            offsets.push_back(call.offset);
    }
    error = reader.Error();
    return offsets;
}

TEST(Recording, ShortDriveReadsAsTheCallsMade)
{
    std::vector<uint8_t> bytes = ShortDrive();
    ASSERT_FALSE(bytes.empty()) << "missing " << RECORDING_SEED_DIR << "/short-drive.atsrec";
    RecordingReader reader(bytes);
    ASSERT_TRUE(reader.ReadHeader()) << reader.Error();
    EXPECT_EQ(reader.PointerBytes(), 8);
    std::string calls;
    RecordedCall call;
    int frames = 0;
    while (reader.Next(call)) {
        if (call.tag == rec::TAG_ELAPSE) {
            frames++;
            continue;
        }
        calls += static_cast<char>(call.tag);
        if (call.tag == rec::TAG_CONFIG) {
            EXPECT_EQ(call.config, "system=2\nawsindicator=3\nawswarningsound=4\nreverserindex=12\n"
                                   "klaxonindicator=5,1000\n");
        }
    }
    EXPECT_EQ(reader.Error(), "");
    EXPECT_EQ(frames, 40);
    /* Load, version, data with the file, initialisation, brake, reverser,
     * beacon; between the frames the AWS acknowledged (the indicator
     * written), the key let go, the horn, the reverser (its display
     * written), the doors, a signal and power; the second initialisation
     * finds the same file; Dispose. */
    EXPECT_EQ(calls, "LVCSIBRNKWUHRWOXGPID");
}

TEST(Recording, EveryTruncationIsAnErrorAtItsByte)
{
    std::vector<uint8_t> bytes = ShortDrive();
    ASSERT_FALSE(bytes.empty());
    std::string error;
    std::vector<size_t> records = Offsets(bytes, error);
    ASSERT_EQ(error, "");
    for (size_t length = 0; length < bytes.size(); length++) {
        std::vector<size_t> read = Offsets(std::vector<uint8_t>(bytes.begin(), bytes.begin() + length), error);
        bool atBoundary = std::find(records.begin(), records.end(), length) != records.end();
        if (atBoundary) {
            EXPECT_EQ(error, "") << length;
            continue;
        }
        ASSERT_NE(error, "") << "cut at " << length;
        EXPECT_EQ(error.rfind("byte ", 0), 0u) << error;
        EXPECT_LE(std::stoul(error.substr(5)), length) << error;
        /* Every record before the cut was read. */
        size_t whole = 0;
        while (whole < records.size() && records[whole] < length)
            whole++;
        EXPECT_GE(read.size() + 1, whole) << length;
    }
}

TEST(Recording, DamageIsNamedWhereItLies)
{
    std::vector<uint8_t> bytes = ShortDrive();
    ASSERT_FALSE(bytes.empty());
    std::string error;
    std::vector<size_t> records = Offsets(bytes, error);
    ASSERT_GT(records.size(), 10u);
    struct Case {
        size_t at;
        uint8_t value;
        std::string error;
    } cases[] = {
        {0, 'X', "byte 0: not a recording of Varn_Zad1's recorder"},
        {8, 9, "byte 8: recording version 9, this atshost reads version 1"},
        {9, 3, "byte 9: a host of 3-byte pointers"},
        {records[5], '?', "byte " + std::to_string(records[5]) + ": unknown record '63'"},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> damaged = bytes;
        damaged[c.at] = c.value;
        Offsets(damaged, error);
        EXPECT_EQ(error, c.error);
    }
    /* A frame whose flags name parts that do not exist. */
    size_t frame = 0;
    RecordingReader reader(bytes);
    reader.ReadHeader();
    RecordedCall call;
    while (reader.Next(call) && !frame)
        if (call.tag == rec::TAG_ELAPSE)
            frame = call.offset;
    std::vector<uint8_t> damaged = bytes;
    damaged[frame + 1] = 0xff;
    Offsets(damaged, error);
    EXPECT_EQ(error, "byte " + std::to_string(frame + 1) + ": a frame with unknown parts");
}

} // namespace
