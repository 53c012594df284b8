/* The settings reader over a scripted file system: the platform layer is
 * replaced here, so that a test decides how many bytes each read delivers
 * and where the medium fails, and sees every read the reader makes. */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "plugin/config/confload.h"
#include "plugin/host/platform.h"
#include "tests/all_settings.h"

namespace {

struct ScriptedFile {
    std::string text;
    size_t position = 0;
    size_t failAt = std::string::npos; /* a read at this position fails */
    size_t shortReads = 0;             /* >0: a read delivers at most this many bytes */
    int reads = 0;
    int readsAfterEnd = 0; /* reads made after a failure or a 0-byte read */
    bool ended = false;
};

ScriptedFile file;

} // namespace

uint32_t PlatformModulePath(const char *, char *buffer, uint32_t size)
{
    const char path[] = "/scripted/Varn_Zad1.dll";
    if (size < sizeof path)
        return 0;
    memcpy(buffer, path, sizeof path);
    return sizeof path - 1;
}

/* The scripted file is always the one beside the library. */
uint32_t PlatformGivenConfigPath(PlatformChar *, uint32_t)
{
    return 0;
}

PlatformFile PlatformOpen(const char *path)
{
    return strcmp(path, "/scripted/Varn_Zad1.cfg") == 0 ? &file : nullptr;
}

bool PlatformRead(PlatformFile, void *buffer, uint32_t size, uint32_t *got)
{
    file.reads++;
    if (file.ended)
        file.readsAfterEnd++;
    *got = 0;
    if (file.position >= file.failAt) {
        file.ended = true;
        return false;
    }
    size_t count = std::min<size_t>(size, file.text.size() - file.position);
    count = std::min(count, file.failAt - file.position);
    if (file.shortReads > 0)
        count = std::min(count, file.shortReads);
    memcpy(buffer, file.text.data() + file.position, count);
    file.position += count;
    *got = static_cast<uint32_t>(count);
    if (count == 0)
        file.ended = true;
    return true;
}

void PlatformClose(PlatformFile) {}

namespace {

/* Reads text afresh with the given chunk size, failing at failAt. */
std::vector<std::vector<int32_t>> ReadScripted(const std::string &text, uint32_t chunk,
                                               size_t failAt = std::string::npos,
                                               size_t shortReads = 0)
{
    file = ScriptedFile{};
    file.text = text;
    file.failAt = failAt;
    file.shortReads = shortReads;
    ScrapConfig();
    SetDefaults();
    EXPECT_TRUE(ReadConfigFile("/scripted/Varn_Zad1.cfg", chunk));
    return AllSettings();
}

/* Settings on lines of every kind, some with lists, one with a CR line end,
 * the last without a line feed. */
std::string SampleFile()
{
    std::string text = "; sample\nawsdelay=2500,-3,4\r\nsystem=3\n\nvigilance=1\n";
    while (text.size() < CONFIG_READ_CHUNK + 300)
        text += ";" + std::string(200, 'c') + "\nwiperrate=" + std::to_string(text.size()) + "\n";
    return text + "powerpickuppoints=0,20,40";
}

const uint32_t chunks[] = {1, 7, CONFIG_READ_CHUNK};

} // namespace

class ReadFaults : public ::testing::Test {
protected:
    void TearDown() override { ScrapConfig(); }
};

TEST_F(ReadFaults, ReadErrorEndsTheFileWhereItHappens)
{
    const std::string text = SampleFile();
    for (uint32_t chunk : chunks) {
        for (size_t failAt = 0; failAt <= text.size(); failAt += 37) {
            const auto expected = ReadScripted(text.substr(0, failAt), 1);
            EXPECT_EQ(ReadScripted(text, chunk, failAt), expected)
                << "chunk " << chunk << ", error at byte " << failAt;
            EXPECT_EQ(file.readsAfterEnd, 0) << "nothing is read after the error";
        }
    }
}

TEST_F(ReadFaults, ErrorInsideALineKeepsTheCharactersBeforeIt)
{
    const std::string text = "system=2\nawsdelay=12345\n";
    for (uint32_t chunk : chunks) {
        ReadScripted(text, chunk, text.find("45"));
        EXPECT_EQ(Opt(K_system), 2) << chunk;
        EXPECT_EQ(Opt(K_awsdelay), 123) << chunk;
    }
    ReadScripted(text, CONFIG_READ_CHUNK, 0);
    EXPECT_EQ(AllSettings(), ReadScripted("", 1)) << "an error at once leaves the defaults";
}

TEST_F(ReadFaults, ShortReadsChangeNothing)
{
    const std::string text = SampleFile();
    const auto expected = ReadScripted(text, 1);
    for (size_t shortReads : {1, 2, 5, 1000, 4095}) {
        EXPECT_EQ(ReadScripted(text, CONFIG_READ_CHUNK, std::string::npos, shortReads), expected)
            << shortReads;
        EXPECT_EQ(file.readsAfterEnd, 0);
    }
}

TEST_F(ReadFaults, OneReadPerChunkAndOneForTheEnd)
{
    const struct { size_t length; int reads; } cases[] = {
        {0, 1}, {1, 2}, {CONFIG_READ_CHUNK - 1, 2}, {CONFIG_READ_CHUNK, 2},
        {CONFIG_READ_CHUNK + 1, 3}, {3 * CONFIG_READ_CHUNK + 5, 5}};
    for (const auto &c : cases) {
        ReadScripted(std::string(c.length, '\n'), CONFIG_READ_CHUNK);
        EXPECT_EQ(file.reads, c.reads) << c.length << " bytes";
        EXPECT_EQ(file.readsAfterEnd, 0);
    }
    ReadScripted(std::string(100, '\n'), 1);
    EXPECT_EQ(file.reads, 101) << "chunks of one byte read byte by byte";
}

TEST_F(ReadFaults, LoadConfigReadsBesideTheLibrary)
{
    file = ScriptedFile{};
    file.text = "system=4\n";
    ScrapConfig();
    SetDefaults();
    LoadConfig();
    EXPECT_EQ(Opt(K_system), 4);
    EXPECT_EQ(file.reads, 2);
}
