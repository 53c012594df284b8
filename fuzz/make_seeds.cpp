/* Writes the fuzzers' seeds and dictionary into a folder:
 *   config/NAME.cfg    each configuration file given, as it is;
 *   drive/NAME.drive   that file followed by a drive that passes every kind
 *                      of beacon, presses every usual key, moves every
 *                      handle and waits out the devices' delays;
 *   config/every-key-V.cfg, drive/every-key-V.drive
 *                      every key set to the list V,V,V for edge values V;
 *   keys.dict          every key text and a few edge values, for libFuzzer's
 *                      -dict.
 * Usage: make_seeds FOLDER FILE.cfg ... */
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "plugin/config/confload.h"
#include "drive_script.h"

namespace fs = std::filesystem;

namespace {

void PressEveryKey(DriveWriter &w)
{
    for (int32_t key = 0; key < 16; key++) {
        w.Call(DRIVE_KEY_DOWN, key);
        w.Frame(100, 0);
        w.Call(DRIVE_KEY_UP, key);
    }
}

std::vector<uint8_t> SeedDrive()
{
    DriveWriter w(8, 5, 2);
    w.Frame(20, 0);
    w.Call(DRIVE_REVERSER, 1);
    w.Call(DRIVE_BRAKE, 0);
    PressEveryKey(w);
    w.Call(DRIVE_POWER, 3);
    for (int32_t speed = 5; speed <= 60; speed += 5)
        w.Frame(500, speed);
    w.Beacon(21, 0, 80);
    w.Beacon(20, 0, 30);
    w.Run(4000, 100, 60);
    w.Beacon(44000, 0, 0);
    w.Run(5000, 100, 60);
    w.Beacon(44001, 0, 0);
    w.Frame(200, 60);
    w.Call(DRIVE_KEY_DOWN, 0);
    w.Call(DRIVE_KEY_UP, 0);
    w.Beacon(44002, 0, 40);
    w.Beacon(44004, 0, 30);
    w.Run(2000, 100, 60);
    w.Beacon(44003, 0, 0);
    w.Call(DRIVE_POWER, 0);
    w.Call(DRIVE_BRAKE, 9);
    for (int32_t speed = 55; speed >= 0; speed -= 5)
        w.Frame(500, speed);
    w.Run(62000, 500, 0);
    PressEveryKey(w);
    w.Beacon(22, 0, 0);
    w.Beacon(23, 0, 1);
    w.Run(3000, 250, 0);
    w.Call(DRIVE_DOOR_OPEN);
    w.Run(2000, 250, 0);
    w.Call(DRIVE_DOOR_CLOSE);
    w.Call(DRIVE_HORN, 0);
    w.Call(DRIVE_HORN, 1);
    w.Call(DRIVE_BRAKE, 0);
    w.Call(DRIVE_POWER, 5);
    w.Run(65000, 250, 40);
    w.Call(DRIVE_REVERSER, 0);
    w.Call(DRIVE_REVERSER, -1);
    w.Call(DRIVE_INITIALIZE, 0);
    w.Frame(20, 0);
    w.Call(DRIVE_VERSION);
    return w.Bytes();
}

void Write(const fs::path &path, const std::vector<uint8_t> &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void WriteSeeds(const fs::path &folder, const std::string &name, std::vector<uint8_t> config)
{
    static const std::vector<uint8_t> drive = SeedDrive();
    Write(folder / "config" / (name + ".cfg"), config);
    config.push_back(0);
    config.insert(config.end(), drive.begin(), drive.end());
    Write(folder / "drive" / (name + ".drive"), config);
}

/* Every key at one value: the edges of the arrays and of the integers,
 * zero for every divisor and one for every count. */
void WriteEdgeSeeds(const fs::path &folder)
{
    for (const char *value : {"-2147483648", "-2", "-1", "0", "1", "255", "256", "2147483647"}) {
        std::string text;
        for (int key = 0; key < CONFIG_KEY_COUNT; key++)
            text += std::string(commands[key]) + value + "," + value + "," + value + "\n";
        WriteSeeds(folder, std::string("every-key-") + value, std::vector<uint8_t>(text.begin(), text.end()));
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
        return 2;
    fs::path folder = argv[1];
    fs::create_directories(folder / "config");
    fs::create_directories(folder / "drive");
    for (int i = 2; i < argc; i++) {
        fs::path cfg = argv[i];
        std::ifstream in(cfg, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in.eof() && !in.good())
            return 1;
        WriteSeeds(folder, cfg.stem().string(), bytes);
    }
    WriteEdgeSeeds(folder);
    std::ofstream dict(folder / "keys.dict", std::ios::trunc);
    for (int key = 0; key < CONFIG_KEY_COUNT; key++)
        dict << '"' << commands[key] << "\"\n";
    /* The edges of the host's arrays and of the file's integers. */
    for (const char *number : {"-1", "-2", "255", "256", "1000", "2147483647", "-2147483648",
                               "4294967295", "99999999999", ",0,", "\\x0d\\x0a"})
        dict << '"' << number << "\"\n";
    return dict.good() ? 0 : 1;
}
