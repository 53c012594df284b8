/* A short scripted run of the plug-in through the test host: the real DLL
 * under Wine where Wine is installed, else the native library. Prints the
 * effective handles of every frame. */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "pluginhost.h"

namespace fs = std::filesystem;

namespace {

// Plays a fixed list of driver actions against the plug-in and prints one table row for every 50
// ms frame. main makes a temporary folder, writes this configuration into it, and LoadDemoPlugin
// puts a copy of the library beside it. The host then goes through Load, SetVehicleSpec and
// Initialize before the first Elapse, and is disposed and released before the folder is deleted.
const char DEMO_CONFIG[] =
    "; doors lock the power and apply full service while open\n"
    "doorpowerlock=1\n"
    "doorapplybrake=1\n"
    "; the driver's and the effective reverser on panel elements 10 and 11\n"
    "reverserindex=10\n"
    "effectivervrindex=11\n";

// The shell's exit status is 0 when it finds a wine command; the redirection keeps the search
// silent.
bool HaveWine()
{
    return std::system("command -v wine >/dev/null 2>&1") == 0;
}

// A failed load under Wine is not final: its reason is printed as a notice and the native library
// is tried next.
std::unique_ptr<PluginHost> LoadDemoPlugin(const fs::path &folder)
{
    std::string error;
    fs::path win32 = WIN32_BUILD_DIR;
    if (HaveWine() && fs::exists(win32 / "Varn_Zad1.dll")) {
        fs::copy_file(win32 / "Varn_Zad1.dll", folder / "Varn_Zad1.dll");
        fs::copy_file(win32 / "atsbridge.exe", folder / "atsbridge.exe");
        auto host = LoadWinePlugin(folder / "atsbridge.exe", folder / "Varn_Zad1.dll", error);
        if (host)
            return host;
        std::printf("notice: %s\n", error.c_str());
    }
    std::printf("notice: Wine or the Windows DLL is not available; running the native library\n");
    // The Wine attempt may have left a DLL here, and copy_file refuses an existing target.
    // Removing a file that is not there is no error.
    fs::remove(folder / "Varn_Zad1.dll");
    fs::copy_file(NATIVE_LIBRARY, folder / "Varn_Zad1.dll");
    return LoadNativePlugin(folder / "Varn_Zad1.dll", error);
}

struct Action {
    int32_t time;
    const char *what;
    std::function<void(PluginHost &)> apply;
};

} // namespace

int main()
{
    // mkdtemp writes the folder's name over the X's, so this must be a writable array.
    char pattern[] = "/tmp/atsdemo-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    fs::path folder = pattern;
    // The temporary stream closes at the end of this statement, so the configuration is complete
    // on disk before the plug-in loads.
    std::ofstream(folder / "Varn_Zad1.cfg") << DEMO_CONFIG;

    std::unique_ptr<PluginHost> host = LoadDemoPlugin(folder);
    if (!host) {
        std::printf("error: the plug-in could not be loaded\n");
        return 1;
    }
    std::printf("plug-in: %s backend, interface version 0x%08x\n", host->Backend().c_str(),
                static_cast<unsigned>(host->GetPluginVersion()));

    host->Load();
    // With 8 brake notches, the last action's brake 9 is one step beyond them: emergency.
    host->SetVehicleSpec(ATS_VEHICLESPEC{8, 5, 0, 0, 4});
    host->Initialize(0);

    const Action actions[] = {
        {100, "reverser forward", [](PluginHost &h) { h.SetReverser(1); }},
        {200, "brake released", [](PluginHost &h) { h.SetBrake(0); }},
        {300, "power 3", [](PluginHost &h) { h.SetPower(3); }},
        {400, "doors opened", [](PluginHost &h) { h.DoorOpen(); }},
        {500, "doors closed", [](PluginHost &h) { h.DoorClose(); }},
        {600, "brake 4", [](PluginHost &h) { h.SetBrake(4); }},
        {700, "power 0, brake emergency", [](PluginHost &h) { h.SetPower(0); h.SetBrake(9); }},
    };
    std::printf("%8s  %-26s %5s %5s %8s %7s %7s\n", "time ms", "event", "brake", "power",
                "reverser", "panel10", "panel11");
    size_t next = 0;
    for (int32_t time = 0; time <= 800; time += 50) {
        const char *what = "";
        // At most one action runs per frame, and only on an exact match of its time. Times must
        // therefore rise in multiples of 50 up to 800; an entry at 120 would never match and would
        // hold back every later one.
        if (next < sizeof actions / sizeof *actions && actions[next].time == time) {
            actions[next].apply(*host);
            what = actions[next++].what;
        }
        // Everything but the time stays zero in every frame, so the handles change through the
        // scripted actions alone.
        ATS_VEHICLESTATE state = {};
        state.time = time;
        HandleCommand out = host->Elapse(state);
        std::printf("%8d  %-26s %5d %5d %8d %7d %7d\n", time, what, out.brake, out.power,
                    out.reverser, host->Panel()[10], host->Panel()[11]);
    }
    host->Dispose();
    // The host lets go of the library before its file is deleted.
    host.reset();
    fs::remove_all(folder);
    return 0;
}
