/* A host for the plug-in outside the simulator: the sixteen entry points of
 * one freshly loaded plug-in, and the host's panel and sound arrays. */
#pragma once
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "plugin/host/atsapi.h"
#include "plugin/host/atscauses.h"

struct PluginExports;

class PluginHost {
public:
    virtual ~PluginHost() = default;

    virtual void Load() = 0;
    virtual void Dispose() = 0;
    virtual int32_t GetPluginVersion() = 0;
    virtual void SetVehicleSpec(const ATS_VEHICLESPEC &spec) = 0;
    virtual void Initialize(int32_t mode) = 0;
    /* Passes the host's current arrays. */
    virtual HandleCommand Elapse(const ATS_VEHICLESTATE &state) = 0;
    virtual void SetPower(int32_t notch) = 0;
    virtual void SetBrake(int32_t notch) = 0;
    virtual void SetReverser(int32_t position) = 0;
    virtual void KeyDown(int32_t key) = 0;
    virtual void KeyUp(int32_t key) = 0;
    virtual void HornBlow(int32_t hornType) = 0;
    virtual void DoorOpen() = 0;
    virtual void DoorClose() = 0;
    virtual void SetSignal(int32_t aspect) = 0;
    virtual void SetBeaconData(const ATS_BEACONDATA &beacon) = 0;

    /* From the next Elapse on the host passes new arrays with these values;
     * the old ones stay valid. */
    virtual void NewArrays(int32_t panelFill, int32_t soundFill) = 0;
    /* Frees the library without calling Dispose, as the open-source
     * simulator unloads a train, and loads it again from the same file
     * (Load is not called). Returns the bytes then allocated on the
     * process's heaps. Only the backends that load the library from its
     * file can; the others end the program. */
    virtual uint64_t ReloadWithoutDispose() { std::abort(); }
    /* The host's current arrays as they are after the latest call. */
    virtual const int32_t *Panel() const = 0;
    virtual const int32_t *Sound() const = 0;
    /* The host's own write into its current sound array: once it has
     * started a sound that plays once, a simulator turns that element's 1
     * into 2 ("continue"), one element at a time so the caller knows which
     * sounds it started. */
    virtual void SetSound(int index, int32_t value) = 0;
    /* The host's own write into its current panel array: no simulator
     * makes one but into arrays it passes anew, which a replay rebuilds.
     * The backends that drive a real plug-in can; the others end the
     * program. */
    virtual void SetPanel(int, int32_t) { std::abort(); }

    /* The requests in force and who placed them, as the native library
     * lists them; false when the plug-in cannot tell (the Windows DLLs). */
    virtual bool Requests(std::vector<AtsRequest> &out)
    {
        out.clear();
        return false;
    }

    /* The actions the plug-in refused since the last call, oldest first,
     * as the native library notes them; false when it cannot tell. */
    virtual bool Refusals(std::vector<AtsRefusal> &out)
    {
        out.clear();
        return false;
    }

    /* Waits until every call made has been answered and compared: a host
     * that answers at once has nothing to wait for. */
    virtual void Settle() {}

    /* "native", "wine" (32-bit DLL), "wine64", on Windows "windows"
     * (32-bit) or "windows64", and "linked" for the plug-in's code linked
     * into the host. */
    virtual std::string Backend() const = 0;
};

/* Loads the library at libraryPath (a file named Varn_Zad1.dll, or any
 * other name) into this process as a module of its own, apart from any
 * other copy: the native build, or on Windows the DLL of this process's
 * machine. */
std::unique_ptr<PluginHost> LoadNativePlugin(const std::string &libraryPath, std::string &error);

/* The plug-in's own code linked into this program, driven through the
 * same sixteen functions: the copy that tells the causes beside a DLL
 * loaded into this process. Its state is the program's, so there is one
 * per process: a second call fails. */
#if defined(_WIN32)
std::unique_ptr<PluginHost> LinkedPlugin(std::string &error);
#endif

/* A host over entry points already found (module may be null: nothing to
 * free) and the listings of requests and refusals, each of which may be
 * null. The shared part of LoadNativePlugin and LinkedPlugin. */
std::unique_ptr<PluginHost> InProcessPlugin(const PluginExports &exports,
                                            AtsRequestsFunction requests,
                                            AtsRefusalsFunction refusals,
                                            const std::string &backend);

/* Starts bridgePath under Wine, which loads the Windows DLL at dllPath; the
 * bridge must be built for the DLL's machine (32- or 64-bit). */
std::unique_ptr<PluginHost> LoadWinePlugin(const std::string &bridgePath,
                                           const std::string &dllPath, std::string &error);

/* Thrown when the two plug-ins run in step part ways. */
struct StepMismatch : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/* Runs companion in step with truth: every call goes to both, truth's
 * results are returned, the causes come from the companion, and an Elapse
 * whose handles or arrays differ throws StepMismatch naming the frame. */
std::unique_ptr<PluginHost> InStep(std::unique_ptr<PluginHost> truth,
                                   std::unique_ptr<PluginHost> companion);

/* The DLL at dllPath under Wine through the bridge, in step with native
 * as InStep does, but without waiting for each of the DLL's answers: the
 * native library's results are returned, the DLL's compared as they come
 * (a difference throws StepMismatch at a later call, naming the frame
 * where it arose; Settle compares what is still to come). */
std::unique_ptr<PluginHost> InStepUnderWine(const std::string &bridgePath, const std::string &dllPath,
                                            std::unique_ptr<PluginHost> native, std::string &error);

/* The Windows path under which Wine sees a native path. */
std::string WinePath(const std::string &nativePath);
