/* Leak and soak: the native library in this process, so that the heap it
 * holds can be measured. Thousands of initialisations with long lists in
 * every list key, and a long drive over thousands of power gaps, must leave
 * the heap exactly where it was, and Dispose must release everything. The
 * sanitizer build runs the same cases, where LeakSanitizer also watches. */
#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "atshost/backend/pluginhost.h"
#include "plugin/config/confload.h"

#if defined(__SANITIZE_ADDRESS__)
#define SOAK_SANITIZER_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SOAK_SANITIZER_HEAP 1
#endif
#endif
#ifdef SOAK_SANITIZER_HEAP
/* The sanitizer runtime's interface (not every compiler ships its header). */
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace fs = std::filesystem;

namespace {

size_t LiveHeapBytes()
{
#ifdef SOAK_SANITIZER_HEAP
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

class Soak : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char *selected = getenv("ATS_BACKENDS");
        if (selected && *selected && std::string(selected).find("native") == std::string::npos)
            GTEST_SKIP() << "the native library is not selected (ATS_BACKENDS)";
        char pattern[] = "/tmp/atssoak-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    void TearDown() override
    {
        host_.reset();
        if (!folder_.empty())
            fs::remove_all(folder_);
    }

    void Start(const std::string &config)
    {
        std::ofstream(folder_ + "/Varn_Zad1.cfg", std::ios::binary) << config;
        std::string library = folder_ + "/Varn_Zad1.dll", error;
        fs::copy_file(NATIVE_LIBRARY, library);
        host_ = LoadNativePlugin(library, error);
        ASSERT_TRUE(host_) << error;
        host_->Load();
        size_t before = LiveHeapBytes();
        host_->SetVehicleSpec(ATS_VEHICLESPEC{8, 5, 0, 0, 1});
        host_->Initialize(2);
        held_ = LiveHeapBytes() - before;
    }

    HandleCommand Frame(int32_t time, float speed, double location)
    {
        ATS_VEHICLESTATE state = {};
        state.time = time;
        state.speed = speed;
        state.location = location;
        return host_->Elapse(state);
    }

    /* Dispose releases what one initialisation holds: the cases end where
     * nothing else is held. Exact with the sanitizers' allocator only: the C
     * library's count includes blocks kept in its per-thread cache. */
    void ExpectAllReleased()
    {
        size_t before = LiveHeapBytes();
        host_->Dispose();
#ifdef SOAK_SANITIZER_HEAP
        EXPECT_EQ(before - LiveHeapBytes(), held_) << "bytes released by Dispose";
#else
        EXPECT_LE(LiveHeapBytes(), before);
#endif
    }

    std::unique_ptr<PluginHost> host_;
    std::string folder_;
    size_t held_ = 0; /* by the plug-in after its initialisation */
};

/* Every key, the list keys with long lists of plausible values. */
std::string LongListConfig(int listLength)
{
    std::string text;
    for (int key = 0; key < CONFIG_KEY_COUNT; key++) {
        int32_t value = configDefaults[key] == -1 ? 3 : configDefaults[key];
        text += commands[key] + std::to_string(value);
        for (int n = 1; configIsList[key] && n < listLength; n++)
            text += "," + std::to_string(value + n % 7);
        text += "\n";
    }
    return text + "traction=2\nsystem=3\nvigilance=1\npowergapbehaviour=1\n";
}

} // namespace

TEST_F(Soak, ThousandsOfInitialisationsHoldFlatMemory)
{
    Start(LongListConfig(40));
    int32_t time = 0;
    auto cycle = [&] {
        host_->Initialize(time % 3);
        time += 20;
        Frame(time, 30.0f, time * 0.1);
        host_->SetPower(2);
        host_->KeyDown(0);
    };
    for (int i = 0; i < 20; i++)
        cycle();
    size_t settled = LiveHeapBytes();
    for (int i = 0; i < 1000; i++)
        cycle();
    EXPECT_EQ(LiveHeapBytes(), settled) << "bytes held grew over 1000 initialisations";
    ExpectAllReleased();
}

TEST_F(Soak, LongDriveOverThousandsOfPowerGapsHoldsFlatMemory)
{
    /* Three pickups, a 20 m gap every 100 m: each gap is passed and its
     * records released before the next beacon. */
    const int behaviours[] = {1, 2, 3};
    for (int behaviour : behaviours) {
        SCOPED_TRACE("powergapbehaviour=" + std::to_string(behaviour));
        Start("powergapbehaviour=" + std::to_string(behaviour) +
              "\npowerpickuppoints=0,15,30\npowerindicator=4\n");
        host_->SetReverser(1);
        host_->SetBrake(0);
        host_->SetPower(5);
        const float speed = 90.0f; /* 25 m/s: 2.5 m per 100 ms frame */
        int32_t time = 0;
        double location = 0;
        size_t afterHundred = 0;
        for (int gap = 1; gap <= 5000; gap++) {
            host_->SetBeaconData(ATS_BEACONDATA{20, 0, 0.0f, 20});
            for (int f = 0; f < 40; f++)
                Frame(time += 100, speed, location += 2.5);
            if (gap == 100)
                afterHundred = LiveHeapBytes();
        }
        EXPECT_EQ(LiveHeapBytes(), afterHundred) << "bytes held grew over 4900 gaps";
        EXPECT_EQ(Frame(time += 100, speed, location).power, 5) << "power not restored";
        ExpectAllReleased();
        host_.reset();
        fs::remove(folder_ + "/Varn_Zad1.dll");
    }
}
