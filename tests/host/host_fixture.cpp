#include "host_fixture.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

std::string BackendName(const ::testing::TestParamInfo<Backend> &info)
{
    return info.param == Backend::Native ? "native" : "wine";
}

/* ATS_BACKENDS=native (or wine) limits a run to one backend, for quick
 * local runs; by default every case runs on both. */
static bool BackendSelected(Backend backend)
{
    const char *selected = getenv("ATS_BACKENDS");
    if (!selected || !*selected)
        return true;
    std::string list = selected;
    return list.find(backend == Backend::Native ? "native" : "wine") != std::string::npos;
}

void HostTest::SetUp()
{
    if (!BackendSelected(GetParam()))
        GTEST_SKIP() << "backend not selected by ATS_BACKENDS";
    char pattern[] = "/tmp/atstest-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
}

/* Like the real host, every plug-in is disposed before it is unloaded, so
 * that what its initialisations allocated is released. */
void HostTest::UnloadPlugin()
{
    if (!host)
        return;
    host->Dispose();
    host.reset();
}

void HostTest::TearDown()
{
    UnloadPlugin();
    if (!folder_.empty())
        fs::remove_all(folder_);
    if (!executableConfig_.empty())
        fs::remove(executableConfig_);
}

std::string HostTest::ExecutableConfigPath() const
{
    std::string exe = GetParam() == Backend::Native ? fs::read_symlink("/proc/self/exe").string()
                                                    : folder_ + "/atsbridge.exe";
    return exe.substr(0, exe.size() - 3) + "cfg";
}

void HostTest::WriteFile(const std::string &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    ASSERT_TRUE(out.good()) << path;
    if (path == ExecutableConfigPath())
        executableConfig_ = path;
}

void HostTest::WriteConfig(const std::string &text)
{
    WriteFile(folder_ + "/Varn_Zad1.cfg", text);
}

void HostTest::LoadPlugin(const std::string &fileName)
{
    UnloadPlugin();
    libraryName_ = fileName;
    std::string error;
    if (GetParam() == Backend::Native) {
        fs::copy_file(NATIVE_LIBRARY, LibraryPath(), fs::copy_options::overwrite_existing);
        host = LoadNativePlugin(LibraryPath(), error);
    } else {
        std::string dll = std::string(WIN32_BUILD_DIR) + "/Varn_Zad1.dll";
        std::string bridge = std::string(WIN32_BUILD_DIR) + "/atsbridge.exe";
        ASSERT_TRUE(fs::exists(dll) && fs::exists(bridge))
            << "the win32 preset has not been built: " << dll;
        fs::copy_file(dll, LibraryPath(), fs::copy_options::overwrite_existing);
        fs::copy_file(bridge, folder_ + "/atsbridge.exe", fs::copy_options::overwrite_existing);
        host = LoadWinePlugin(folder_ + "/atsbridge.exe", LibraryPath(), error);
    }
    ASSERT_TRUE(host) << error;
    host->Load();
}

ATS_VEHICLESPEC HostTest::Spec(int32_t brakeNotches, int32_t powerNotches)
{
    return ATS_VEHICLESPEC{brakeNotches, powerNotches, 0, 0, 1};
}

ATS_BEACONDATA HostTest::Beacon(int32_t type, int32_t signal, int32_t optional)
{
    return ATS_BEACONDATA{type, signal, 0.0f, optional};
}

void HostTest::Start(const std::string &config, int32_t brakeNotches, int32_t powerNotches,
                     int32_t initMode)
{
    WriteConfig(config);
    LoadPlugin();
    if (!host)
        return;
    host->SetVehicleSpec(Spec(brakeNotches, powerNotches));
    host->Initialize(initMode);
}

HandleCommand HostTest::Frame(int32_t time, float speed, double location)
{
    now_ = time;
    speed_ = speed;
    location_ = location;
    ATS_VEHICLESTATE state = {};
    state.location = location;
    state.speed = speed;
    state.time = time;
    return host->Elapse(state);
}

HandleCommand HostTest::RunUntil(int32_t time, int32_t step)
{
    HandleCommand last = {};
    while (now_ + step <= time)
        last = Frame(now_ + step);
    if (now_ < time)
        last = Frame(time);
    return last;
}
