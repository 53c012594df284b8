/* A Windows console program that loads the real plug-in DLL and serves its
 * sixteen entry points over standard input and output, so that a native
 * host can drive the DLL under Wine. One process per loaded plug-in. */
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "backend/bridge_protocol.h"
#include "backend/float_state.h"
#include "backend/heap_usage.h"
#include "backend/plugin_exports.h"

namespace {

HANDLE input, output;
const wchar_t *dllPath;
HMODULE dll;
PluginExports exports;

/* Every call into the plug-in is made in the host's floating-point state:
 * the bridge's own, or the hostile one that ATS_BRIDGE_FP names
 * (float_state.h); the bridge's own code runs in its own. */
FloatState ownFloat, hostFloat;

bool ReadAll(void *buffer, DWORD size)
{
    char *p = static_cast<char *>(buffer);
    while (size > 0) {
        DWORD got = 0;
        if (!ReadFile(input, p, size, &got, nullptr) || got == 0)
            return false;
        p += got;
        size -= got;
    }
    return true;
}

bool WriteAll(const void *buffer, DWORD size)
{
    const char *p = static_cast<const char *>(buffer);
    while (size > 0) {
        DWORD put = 0;
        if (!WriteFile(output, p, size, &put, nullptr) || put == 0)
            return false;
        p += put;
        size -= put;
    }
    return true;
}

/* The host's arrays. Replaced ones are kept: the plug-in may still write
 * into them until its next frame. */
std::vector<std::vector<int32_t>> panels, sounds;

void NewArrays(int32_t panelFill, int32_t soundFill)
{
    panels.emplace_back(ATS_ARRAY_SIZE, panelFill);
    sounds.emplace_back(ATS_ARRAY_SIZE, soundFill);
}

bool LoadPlugin()
{
    exports = {};
    dll = LoadLibraryW(dllPath);
    auto lookup = [](const char *name) { return reinterpret_cast<void *>(GetProcAddress(dll, name)); };
    return dll && FindPluginExports(lookup, exports);
}

template <typename T> bool Arg(T &value)
{
    return ReadAll(&value, sizeof value);
}

bool Serve()
{
    const PluginExports &e = exports;
    uint8_t op;
    if (!ReadAll(&op, 1))
        return false;
    BridgeReply reply = {};
    int32_t number = 0, second = 0;
    ATS_VEHICLESPEC spec;
    ATS_VEHICLESTATE state;
    ATS_BEACONDATA beacon;
    bool gaveBack = true;
    auto call = [&](auto export_) { gaveBack = CallInFloatState(hostFloat, ownFloat, export_); };
    switch (op) {
    case OP_LOAD: call([&] { e.Load(); }); break;
    case OP_DISPOSE: call([&] { e.Dispose(); }); break;
    case OP_VERSION: call([&] { reply.version = e.GetPluginVersion(); }); break;
    case OP_VEHICLE_SPEC: if (!Arg(spec)) return false; call([&] { e.SetVehicleSpec(spec); }); break;
    case OP_INITIALIZE: if (!Arg(number)) return false; call([&] { e.Initialize(number); }); break;
    case OP_ELAPSE:
        if (!Arg(state))
            return false;
        call([&] { reply.handles = e.Elapse(state, panels.back().data(), sounds.back().data()); });
        break;
    case OP_POWER: if (!Arg(number)) return false; call([&] { e.SetPower(number); }); break;
    case OP_BRAKE: if (!Arg(number)) return false; call([&] { e.SetBrake(number); }); break;
    case OP_REVERSER: if (!Arg(number)) return false; call([&] { e.SetReverser(number); }); break;
    case OP_KEY_DOWN: if (!Arg(number)) return false; call([&] { e.KeyDown(number); }); break;
    case OP_KEY_UP: if (!Arg(number)) return false; call([&] { e.KeyUp(number); }); break;
    case OP_HORN: if (!Arg(number)) return false; call([&] { e.HornBlow(number); }); break;
    case OP_DOOR_OPEN: call([&] { e.DoorOpen(); }); break;
    case OP_DOOR_CLOSE: call([&] { e.DoorClose(); }); break;
    case OP_SIGNAL: if (!Arg(number)) return false; call([&] { e.SetSignal(number); }); break;
    case OP_BEACON: if (!Arg(beacon)) return false; call([&] { e.SetBeaconData(beacon); }); break;
    case OP_NEW_ARRAYS:
        if (!Arg(number) || !Arg(second))
            return false;
        NewArrays(number, second);
        break;
    case OP_SET_SOUND:
    case OP_SET_PANEL:
        if (!Arg(number) || !Arg(second) || number < 0 || number >= ATS_ARRAY_SIZE)
            return false;
        (op == OP_SET_SOUND ? sounds : panels).back()[size_t(number)] = second;
        break;
    case OP_RELOAD: {
        bool loaded = false;
        call([&] {
            FreeLibrary(dll);
            loaded = LoadPlugin();
        });
        if (!loaded)
            return false;
        reply.heapBytes = ProcessHeapBytesInUse();
        break;
    }
    case OP_QUIT: return false;
    default: reply.status = 1; break;
    }
    if (!gaveBack)
        reply.status = BRIDGE_FLOAT_STATE_CHANGED;
    return WriteAll(&reply, sizeof reply) &&
           WriteAll(panels.back().data(), ATS_ARRAY_SIZE * sizeof(int32_t)) &&
           WriteAll(sounds.back().data(), ATS_ARRAY_SIZE * sizeof(int32_t));
}

/* A fault in the DLL ends the bridge at once: a debugger started by the
 * system would write into the protocol's pipe. */
LONG WINAPI EndAtFault(EXCEPTION_POINTERS *fault)
{
    TerminateProcess(GetCurrentProcess(), fault->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

} // namespace

/* wmain (linked with -municode): the DLL's path as given, in UTF-16, not
 * through the ANSI code page. */
int wmain(int argc, wchar_t **argv)
{
    input = GetStdHandle(STD_INPUT_HANDLE);
    output = GetStdHandle(STD_OUTPUT_HANDLE);
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter(EndAtFault);
    BridgeHello hello = {1, static_cast<int32_t>(8 * sizeof(void *))};
    dllPath = argc == 2 ? argv[1] : nullptr;
    ownFloat = CurrentFloatState();
    bool floatKnown = FloatStateNamed(getenv("ATS_BRIDGE_FP"), ownFloat, hostFloat);
    /* The host loads the library in its state too. */
    bool loaded = false;
    if (dllPath && floatKnown && !CallInFloatState(hostFloat, ownFloat, [&] { loaded = LoadPlugin(); }))
        hello.status = BRIDGE_FLOAT_STATE_CHANGED;
    else if (loaded)
        hello.status = 0;
    if (!WriteAll(&hello, sizeof hello) || hello.status != 0)
        return 1;
    NewArrays(0, 0);
    while (Serve()) {
    }
    FreeLibrary(dll);
    return 0;
}
