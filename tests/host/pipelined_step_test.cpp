/* The DLL under Wine in step with the native library without waiting for
 * each answer (what run --dll does): over the seed drives the two agree to
 * the end, and a difference is named at the frame where it arose, however
 * far the native library has gone on by then. */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "atshost/backend/pluginhost.h"
#include "fuzz/drive_script.h"
#include "host_fixture.h"
#include "seed_drives.h"

namespace fs = std::filesystem;

namespace {

class PipelinedStep : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override
    {
        if (!BackendSelected(GetParam()))
            GTEST_SKIP() << "backend not selected by ATS_BACKENDS";
        char pattern[] = "/tmp/atspipe-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        fs::create_directories(folder_ + "/dll");
        fs::create_directories(folder_ + "/native");
    }
    void TearDown() override
    {
        if (!folder_.empty())
            fs::remove_all(folder_);
    }

    /* The DLL with one configuration, the native library with another. */
    std::unique_ptr<PluginHost> Load(const std::string &dllConfig, const std::string &nativeConfig)
    {
        std::string build = GetParam() == Backend::Wine64 ? WIN64_BUILD_DIR : WIN32_BUILD_DIR;
        std::ofstream(folder_ + "/dll/Varn_Zad1.cfg", std::ios::binary) << dllConfig;
        std::ofstream(folder_ + "/native/Varn_Zad1.cfg", std::ios::binary) << nativeConfig;
        fs::copy_file(build + "/Varn_Zad1.dll", folder_ + "/dll/Varn_Zad1.dll");
        fs::copy_file(build + "/atsbridge.exe", folder_ + "/dll/atsbridge.exe");
        fs::copy_file(NATIVE_LIBRARY, folder_ + "/native/Varn_Zad1.dll");
        std::string error;
        std::unique_ptr<PluginHost> native = LoadNativePlugin(folder_ + "/native/Varn_Zad1.dll", error);
        EXPECT_TRUE(native) << error;
        std::unique_ptr<PluginHost> host = InStepUnderWine(
            folder_ + "/dll/atsbridge.exe", folder_ + "/dll/Varn_Zad1.dll", std::move(native), error);
        EXPECT_TRUE(host) << error;
        return host;
    }

    std::string folder_;
};

INSTANTIATE_TEST_SUITE_P(Backends, PipelinedStep, ::testing::Values(Backend::Wine, Backend::Wine64),
                         BackendName);

TEST_P(PipelinedStep, SeedDrivesAgreeToTheEnd)
{
    for (const SeedDrive &seed : SeedDrives()) {
        SCOPED_TRACE(seed.name);
        const std::string &config = seed.config;
        std::unique_ptr<PluginHost> host = Load(config, config);
        ASSERT_TRUE(host);
        host->Load();
        size_t calls = 0;
        EXPECT_NO_THROW({
            for (const DriveCall &call : seed.calls) {
                Perform(*host, call);
                calls++;
            }
            host->Dispose();
            host->Settle();
        }) << "after call " << calls;
        host.reset();
        fs::remove_all(folder_ + "/dll");
        fs::remove_all(folder_ + "/native");
        fs::create_directories(folder_ + "/dll");
        fs::create_directories(folder_ + "/native");
    }
}

/* The reverser shown on element 12 by the DLL only: the first frame after
 * the driver moves it differs, though the native library is many frames
 * on when the DLL's answer is read. */
TEST_P(PipelinedStep, ADifferenceNamesItsFrame)
{
    std::unique_ptr<PluginHost> host = Load("reverserindex=12\n", "");
    ASSERT_TRUE(host);
    std::string caught;
    try {
        host->Load();
        host->SetVehicleSpec(ATS_VEHICLESPEC{8, 5, 0, 0, 1});
        host->Initialize(2);
        ATS_VEHICLESTATE state = {};
        for (int frame = 1; frame <= 3000; frame++) {
            state.time = 20 * frame;
            state.location = 0.5 * frame;
            host->Elapse(state);
            if (frame == 40)
                host->SetReverser(1);
        }
        host->Settle();
    } catch (const StepMismatch &e) {
        caught = e.what();
    }
    EXPECT_EQ(caught, "frame 41 at 0.820 s, 20.5 m: panel 12 is 1 from the " +
                          std::string(GetParam() == Backend::Wine64 ? "wine64" : "wine") +
                          " DLL but 0 from the native library");
}

} // namespace
