/* The native library and the real DLLs (32- and 64-bit) under Wine, driven
 * side by side through the same drives: the handles, the panel and the
 * sound array must be the same after every call. Differences of compiler, calling convention
 * or floating point between the builds show up here. The drives are the
 * fuzzers' seeds and seeded random drives, so every run is the same.
 * Where ATS_BRIDGE_FP names a hostile floating-point state, the DLLs and a
 * second copy of the native library are called in it. */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "atshost/backend/float_state.h"
#include "atshost/backend/pluginhost.h"
#include "plugin/config/confload.h"
#include "fuzz/drive_script.h"
#include "host_fixture.h"
#include "seed_drives.h"

namespace fs = std::filesystem;

namespace {

/* The Windows builds to compare with the native library. */
std::vector<std::string> WindowsBuilds()
{
    std::vector<std::string> builds;
    if (BackendSelected(Backend::Wine))
        builds.push_back(WIN32_BUILD_DIR);
    if (BackendSelected(Backend::Wine64))
        builds.push_back(WIN64_BUILD_DIR);
    return builds;
}

class Folder {
public:
    Folder()
    {
        char pattern[] = "/tmp/atsdiff-XXXXXX";
        path_ = mkdtemp(pattern) ? pattern : "";
    }
    ~Folder()
    {
        if (!path_.empty())
            fs::remove_all(path_);
    }
    const std::string &Path() const { return path_; }

private:
    std::string path_;
};

/* The native library when build is empty, else the DLL of that Windows build. */
std::unique_ptr<PluginHost> LoadIn(const Folder &folder, const std::string &build,
                                   const std::string &config, std::string &error)
{
    std::ofstream(folder.Path() + "/Varn_Zad1.cfg", std::ios::binary) << config;
    std::string library = folder.Path() + "/Varn_Zad1.dll";
    if (build.empty()) {
        fs::copy_file(NATIVE_LIBRARY, library);
        return LoadNativePlugin(library, error);
    }
    fs::copy_file(build + "/Varn_Zad1.dll", library);
    fs::copy_file(build + "/atsbridge.exe", folder.Path() + "/atsbridge.exe");
    return LoadWinePlugin(folder.Path() + "/atsbridge.exe", library, error);
}

/* The drive is reproducible from its seed; the last calls up to the
 * count made show the spot. */
std::string Where(const std::vector<DriveCall> &calls, size_t made)
{
    const size_t shown = 60;
    size_t first = made > shown ? made - shown : 0;
    std::string text = "after call " + std::to_string(made) + "; the last calls:\n";
    for (size_t i = first; i < made; i++)
        text += "  " + DescribeCall(calls[i]) + "\n";
    return text;
}

/* The floating-point state that ATS_BRIDGE_FP names, in which the bridge
 * calls the DLLs and a second copy of the native library is called here;
 * false when none is named. */
bool HostileState(FloatState &own, FloatState &hostile)
{
    const char *name = getenv("ATS_BRIDGE_FP");
    own = CurrentFloatState();
    bool known = FloatStateNamed(name, own, hostile);
    EXPECT_TRUE(known) << "ATS_BRIDGE_FP=" << name;
    return known && name && *name;
}

/* Makes the calls on every build and stops at the first difference. */
void CompareCalls(const std::string &config, const std::vector<DriveCall> &calls, const std::string &label)
{
    SCOPED_TRACE(label);
    std::vector<std::string> builds = WindowsBuilds();
    builds.insert(builds.begin(), "");
    FloatState own, hostile;
    size_t hostileNative = HostileState(own, hostile) ? builds.size() : SIZE_MAX;
    if (hostileNative != SIZE_MAX)
        builds.push_back("");
    /* The call on host k, in the hostile state on the second native copy. */
    auto perform = [&](size_t k, PluginHost &host, const auto &call) {
        if (k != hostileNative)
            return call(host);
        decltype(call(host)) result;
        EXPECT_TRUE(CallInFloatState(hostile, own, [&] { result = call(host); }))
            << "the native library did not give the host's floating-point state back";
        return result;
    };
    std::vector<Folder> folders(builds.size());
    std::vector<std::unique_ptr<PluginHost>> hosts;
    for (size_t k = 0; k < builds.size(); k++) {
        std::string error;
        hosts.push_back(LoadIn(folders[k], builds[k], config, error));
        ASSERT_TRUE(hosts.back()) << (builds[k].empty() ? "native" : builds[k]) << ": " << error;
        perform(k, *hosts.back(), [](PluginHost &host) { host.Load(); return 0; });
    }
    PluginHost &native = *hosts[0];
    for (size_t made = 1; made <= calls.size(); made++) {
        const DriveCall &call = calls[made - 1];
        DriveResult a = Perform(native, call);
        for (size_t k = 1; k < hosts.size(); k++) {
            PluginHost &dll = *hosts[k];
            DriveResult b = perform(k, dll, [&](PluginHost &host) { return Perform(host, call); });
            if (::testing::Test::HasFailure())
                return;
            SCOPED_TRACE(k == hostileNative ? "native, ATS_BRIDGE_FP=" + std::string(getenv("ATS_BRIDGE_FP"))
                                            : builds[k]);
            ASSERT_EQ(memcmp(&a, &b, sizeof a), 0)
                << "native brake " << a.handles.brake << " power " << a.handles.power
                << " reverser " << a.handles.reverser << ", DLL brake " << b.handles.brake
                << " power " << b.handles.power << " reverser " << b.handles.reverser << " "
                << Where(calls, made);
            for (int i = 0; i < ATS_ARRAY_SIZE; i++) {
                ASSERT_EQ(native.Panel()[i], dll.Panel()[i]) << "panel " << i << " " << Where(calls, made);
                ASSERT_EQ(native.Sound()[i], dll.Sound()[i]) << "sound " << i << " " << Where(calls, made);
            }
        }
    }
    for (size_t k = 0; k < hosts.size(); k++)
        perform(k, *hosts[k], [](PluginHost &host) { host.Dispose(); return 0; });
}

void CompareDrive(const std::string &config, const std::vector<uint8_t> &drive, const std::string &label)
{
    CompareCalls(config, ReadDrive(drive), label);
}

/* A value of the kind a train author would write for a key of this form,
 * now and then a hostile one. */
int32_t RandomValue(std::mt19937 &rng, int key)
{
    std::string form = configForms[key];
    if (rng() % 20 == 0)
        return static_cast<int32_t>(rng());
    if (form.find("panel index") == 0)
        return rng() % 8 == 0 ? -1 : static_cast<int32_t>(rng() % 64);
    if (form.find("sound index") == 0)
        return rng() % 8 == 0 ? -1 : static_cast<int32_t>(rng() % 32);
    if (form.find("key code") == 0)
        return static_cast<int32_t>(rng() % 17) - 1;
    if (form == "choice" || form == "switch")
        return static_cast<int32_t>(rng() % 5) - 1;
    int32_t base = configDefaults[key] > 0 ? configDefaults[key] : 100;
    return static_cast<int32_t>(rng() % static_cast<uint32_t>(2 * base + 1)) - base / 4;
}

std::string RandomConfig(std::mt19937 &rng)
{
    std::string text;
    for (int key = 0; key < CONFIG_KEY_COUNT; key++) {
        if (rng() % 3 == 0)
            continue;
        text += commands[key] + std::to_string(RandomValue(rng, key));
        int more = configIsList[key] ? static_cast<int>(rng() % 6) : 0;
        for (int n = 0; n < more; n++)
            text += "," + std::to_string(RandomValue(rng, key));
        text += "\r\n";
    }
    return text;
}

class Differential : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!BackendSelected(Backend::Native) || WindowsBuilds().empty())
            GTEST_SKIP() << "needs the native and a Windows backend (ATS_BACKENDS)";
        for (const std::string &build : WindowsBuilds())
            ASSERT_TRUE(fs::exists(build + "/Varn_Zad1.dll")) << "not built: " << build;
    }
};

} // namespace

TEST_F(Differential, SeedDrivesMatch)
{
    for (const SeedDrive &seed : SeedDrives()) {
        CompareCalls(seed.config, seed.calls, seed.name);
        if (HasFatalFailure())
            return;
    }
}

/* Every third frame of each seed drive measures not a number, an infinity,
 * the largest value of its type or a denormal: its speed, its location, or
 * both and the pressures and the current too; every beacon's distance is
 * one of them. A host with unmasked exceptions traps at an ordered
 * comparison or a conversion of such a value, and one that flushes
 * denormals to zero compares them as zero, unless the plug-in sets its own
 * floating-point state; run so (ATS_BRIDGE_FP) the DLLs must still answer
 * as the native library does in the ordinary state. */
TEST_F(Differential, UnusualMeasurementsMatch)
{
    const float speeds[] = {NAN, INFINITY, -INFINITY, FLT_MAX, -FLT_MAX, 1e-40f, -1e-45f};
    const double locations[] = {NAN, INFINITY, -INFINITY, DBL_MAX, -DBL_MAX, 5e-324, -1e-310};
    const size_t count = std::size(speeds);
    for (SeedDrive &seed : SeedDrives()) {
        size_t frames = 0, beacons = 0;
        for (DriveCall &call : seed.calls) {
            if (call.op == DRIVE_BEACON)
                call.beacon.distance = speeds[beacons++ % count];
            if (call.op != DRIVE_ELAPSE || frames++ % 3 != 0)
                continue;
            size_t unusual = frames / 3, value = unusual / 3 % count;
            ATS_VEHICLESTATE &state = call.state;
            if (unusual % 3 != 1)
                state.speed = speeds[value];
            if (unusual % 3 != 0)
                state.location = locations[value];
            if (unusual % 3 == 2)
                for (float *measured : {&state.bcPressure, &state.mrPressure, &state.erPressure,
                                        &state.bpPressure, &state.sapPressure, &state.current})
                    *measured = speeds[value];
        }
        CompareCalls(seed.config, seed.calls, seed.name + ", unusual measurements");
        if (HasFatalFailure())
            return;
    }
}

TEST_F(Differential, RandomDrivesMatch)
{
    for (uint32_t seed = 1; seed <= 8; seed++) {
        std::mt19937 rng(seed);
        std::string config = RandomConfig(rng);
        std::vector<uint8_t> drive(6000);
        for (uint8_t &byte : drive)
            byte = static_cast<uint8_t>(rng() >> 24);
        CompareDrive(config, drive, "random drive " + std::to_string(seed));
        if (HasFatalFailure())
            return;
    }
}
