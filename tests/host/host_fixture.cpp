/*
 * Gives each host-level test case a temporary folder and a loaded plug-in, and drives that plug-in
 * as a host would. A case writes its configuration, loads the library through the backend given by
 * its parameter, then sends events and frames through the shared host pointer. The last frame's
 * time, speed and location are kept, so later frames can continue from them. Unloading comes
 * before every new load, change of folder and the final clean-up.
 */
#include "host_fixture.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>

namespace fs = std::filesystem;

static const char *Name(Backend backend)
{
    switch (backend) {
    case Backend::Native: return "native";
    case Backend::Wine: return "wine";
    case Backend::Wine64: return "wine64";
    }
    return "?";
}

std::string BackendName(const ::testing::TestParamInfo<Backend> &info)
{
    return Name(info.param);
}

void PrintTo(Backend backend, std::ostream *out)
{
    *out << Name(backend);
}

/* ATS_BACKENDS=native (or wine, wine64, or a list such as native,wine)
 * limits a run to those backends, for quick local runs; by default every
 * case runs on all of them. */
bool BackendSelected(Backend backend)
{
    const char *selected = getenv("ATS_BACKENDS");
    if (!selected || !*selected)
        return true;
    // Commas around both the list and the name make only whole entries match: ",wine64," contains
    // ",wine64," but not ",wine,".
    std::string list = std::string(",") + selected + ",";
    for (char &c : list)
        if (c == ' ')
            c = ',';
    return list.find(std::string(",") + Name(backend) + ",") != std::string::npos;
}

void HostTest::SetUp()
{
    // The skip leaves SetUp at once, but TearDown still runs, with root_ empty and no host.
    if (!BackendSelected(GetParam()))
        GTEST_SKIP() << "backend not selected by ATS_BACKENDS";
    // mkdtemp overwrites the X's in place, so this must be a writable array and not a pointer to a
    // literal.
    char pattern[] = "/tmp/atstest-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = folder_ = pattern;
}

void HostTest::UseFolderNamed(const std::string &name)
{
    Unload();
    folder_ = root_ + "/" + name;
    fs::create_directories(folder_);
}

/* A host calls Dispose last; the plug-in then holds nothing. */
void HostTest::Unload()
{
    // An empty host is accepted, so unloading twice, or before the first load, does nothing.
    if (host)
        host->Dispose();
    host.reset();
}

void HostTest::TearDown()
{
    Unload();
    if (!root_.empty())
        fs::remove_all(root_);
    // For the native backend this file lies beside the test executable, outside root_, and would
    // otherwise affect later cases. Under Wine it has already gone with root_, and removing a
    // missing file is no error.
    if (!executableConfig_.empty())
        fs::remove(executableConfig_);
}

std::string HostTest::ExecutableConfigPath() const
{
    // The native plug-in runs inside the test process, so the host's executable is the test
    // program itself. Three characters are cut whatever they are: "atsbridge.exe" gives
    // "atsbridge.cfg", while "host_tests" would give "host_tecfg".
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
    Unload(); /* before its file is overwritten */
    libraryName_ = fileName;
    std::string error;
    if (GetParam() == Backend::Native) {
        fs::copy_file(NATIVE_LIBRARY, LibraryPath(), fs::copy_options::overwrite_existing);
        host = LoadNativePlugin(LibraryPath(), error);
    } else {
        bool wide = GetParam() == Backend::Wine64;
        std::string build = wide ? WIN64_BUILD_DIR : WIN32_BUILD_DIR;
        std::string dll = build + "/Varn_Zad1.dll";
        std::string bridge = build + "/atsbridge.exe";
        ASSERT_TRUE(fs::exists(dll) && fs::exists(bridge))
            << "the " << (wide ? "win64" : "win32") << " preset has not been built: " << dll;
        fs::copy_file(dll, LibraryPath(), fs::copy_options::overwrite_existing);
        fs::copy_file(bridge, folder_ + "/atsbridge.exe", fs::copy_options::overwrite_existing);
        /* Wine can fail to start a process on a heavily loaded machine;
         * that says nothing about the plug-in, so try again. */
        for (int attempt = 1; !host && attempt <= 3; attempt++) {
            host = LoadWinePlugin(folder_ + "/atsbridge.exe", LibraryPath(), error);
            if (!host)
                std::cerr << "attempt " << attempt << ": " << error << "\n";
        }
    }
    /* A case cannot go on without its plug-in: end it here as a failure
     * rather than let it call through an empty host. */
    if (!host)
        throw std::runtime_error("the plug-in could not be loaded: " + error);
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
    // A failed assertion in LoadPlugin returns only from that function, leaving host empty.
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
    // From 1000 to 1050 in steps of 20, frames run at 1020, 1040 and finally 1050. The step must
    // be positive or the loop never ends; a time already reached runs no frame and returns a
    // zeroed command.
    while (now_ + step <= time)
        last = Frame(now_ + step);
    if (now_ < time)
        last = Frame(time);
    return last;
}

void HostTest::Drive(int32_t reverser, int32_t power, int32_t brake)
{
    host->SetReverser(reverser);
    host->SetPower(power);
    host->SetBrake(brake);
}

void HostTest::Keys(const std::vector<int> &keys)
{
    for (int key : keys)
        host->KeyDown(key);
}

HandleCommand HostTest::FreshFrame(int32_t time, int32_t soundFill)
{
    // The arrays must be replaced before the frame, which then fills them.
    host->NewArrays(0, soundFill);
    return Frame(time);
}
