/* Host-level test fixture: every case loads a fresh plug-in, from a folder
 * of its own with its own configuration file, and runs against the native
 * library, the real 32-bit DLL under Wine and the 64-bit DLL under Wine. */
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "atshost/backend/pluginhost.h"

enum class Backend { Native, Wine, Wine64 };

/* Whether ATS_BACKENDS (unset: every backend) selects the backend. */
bool BackendSelected(Backend backend);

std::string BackendName(const ::testing::TestParamInfo<Backend> &info);
void PrintTo(Backend backend, std::ostream *out);

class HostTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override;
    void TearDown() override;

    /* The folder the library is copied into, and the library's path. */
    std::string Folder() const { return folder_; }
    std::string LibraryPath() const { return folder_ + "/" + libraryName_; }
    /* Where the plug-in looks for its file when it is not named Varn_Zad1.dll:
     * beside the host's executable, "cfg" in place of its last three letters. */
    std::string ExecutableConfigPath() const;

    /* From here on the library and its file go into a new folder of this
     * name inside the case's own. */
    void UseFolderNamed(const std::string &name);

    /* Writes the configuration file beside the library (Varn_Zad1.cfg). */
    void WriteConfig(const std::string &text);
    void WriteFile(const std::string &path, const std::string &text);

    /* Copies the library under fileName into the folder and loads it, then
     * calls Load. */
    void LoadPlugin(const std::string &fileName = "Varn_Zad1.dll");
    /* Disposes of and unloads the current plug-in. */
    void Unload();

    /* The usual start: configuration, load, vehicle data, initialisation. */
    void Start(const std::string &config, int32_t brakeNotches = 8, int32_t powerNotches = 5,
               int32_t initMode = 2);

    static ATS_VEHICLESPEC Spec(int32_t brakeNotches, int32_t powerNotches);
    static ATS_BEACONDATA Beacon(int32_t type, int32_t signal, int32_t optional);

    /* One frame at the given clock time, speed and location; remembers them. */
    HandleCommand Frame(int32_t time, float speed, double location);
    HandleCommand Frame(int32_t time) { return Frame(time, speed_, location_); }
    /* Frames every step ms after the last one, up to and including time. */
    HandleCommand RunUntil(int32_t time, int32_t step = 20);

    /* The driver's three handles at once. */
    void Drive(int32_t reverser, int32_t power, int32_t brake);
    void Keys(const std::vector<int> &keys);
    /* The host hands over fresh arrays (panel elements 0, sounds soundFill),
     * which the frame fills from the plug-in's own copies before its steps;
     * a sound that reads SoundPlayOnce afterwards was started in that frame. */
    HandleCommand FreshFrame(int32_t time, int32_t soundFill = SoundStop);
    /* The same 20 ms after the last frame. */
    void FreshArrays(int32_t soundFill) { FreshFrame(now_ + 20, soundFill); }

    int32_t Panel(int index) const { return host->Panel()[index]; }
    int32_t Sound(int index) const { return host->Sound()[index]; }

    std::unique_ptr<PluginHost> host;
    int32_t now_ = 0;
    float speed_ = 0;
    double location_ = 0;

private:
    std::string root_, folder_;
    std::string libraryName_;
    std::string executableConfig_;
};

#define HOST_TEST_SUITE(Suite)                                                          \
    INSTANTIATE_TEST_SUITE_P(Backends, Suite,                                           \
                             ::testing::Values(Backend::Native, Backend::Wine, Backend::Wine64), \
                             BackendName)
