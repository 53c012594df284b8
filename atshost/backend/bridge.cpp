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

/* Both directions are buffered: the answers go out when the bridge has
 * read every request it was sent, so that a host that does not wait for
 * each answer (BRIDGE_PIPELINE) costs one read and one write for many
 * calls. A host that waits gets its answer at once all the same. */
char inBuffer[64 * 1024], outBuffer[64 * 1024];
DWORD inAt = 0, inEnd = 0, outUsed = 0;

bool Flush()
{
    const char *p = outBuffer;
    while (outUsed > 0) {
        DWORD put = 0;
        if (!WriteFile(output, p, outUsed, &put, nullptr) || put == 0)
            return false;
        p += put;
        outUsed -= put;
    }
    return true;
}

bool ReadAll(void *buffer, DWORD size)
{
    char *p = static_cast<char *>(buffer);
    while (size > 0) {
        if (inAt == inEnd) {
            if (!Flush() || !ReadFile(input, inBuffer, sizeof inBuffer, &inEnd, nullptr) || inEnd == 0)
                return false;
            inAt = 0;
        }
        DWORD n = inEnd - inAt < size ? inEnd - inAt : size;
        memcpy(p, inBuffer + inAt, n);
        inAt += n;
        p += n;
        size -= n;
    }
    return true;
}

bool WriteAll(const void *buffer, DWORD size)
{
    if (outUsed + size > sizeof outBuffer && !Flush())
        return false;
    memcpy(outBuffer + outUsed, buffer, size);
    outUsed += size;
    return true;
}

/* The host's arrays. Replaced ones are kept: the plug-in may still write
 * into them until its next frame. */
std::vector<std::vector<int32_t>> panels, sounds;

/* With BRIDGE_PIPELINE the answers carry only what changed in the current
 * arrays since the answer before: these are the arrays as last answered. */
bool pipelined = false;
int32_t sentPanel[ATS_ARRAY_SIZE], sentSound[ATS_ARRAY_SIZE];

bool WriteChanges(const std::vector<int32_t> &now, int32_t *sent)
{
    uint16_t count = 0;
    for (int i = 0; i < ATS_ARRAY_SIZE; i++)
        count += now[size_t(i)] != sent[i];
    if (!WriteAll(&count, sizeof count))
        return false;
    for (int i = 0; i < ATS_ARRAY_SIZE; i++)
        if (now[size_t(i)] != sent[i]) {
            BridgeChange change = {static_cast<uint8_t>(i), now[size_t(i)]};
            if (!WriteAll(&change, sizeof change))
                return false;
            sent[i] = now[size_t(i)];
        }
    return true;
}

bool WriteArrays()
{
    if (pipelined)
        return WriteChanges(panels.back(), sentPanel) && WriteChanges(sounds.back(), sentSound);
    return WriteAll(panels.back().data(), ATS_ARRAY_SIZE * sizeof(int32_t)) &&
           WriteAll(sounds.back().data(), ATS_ARRAY_SIZE * sizeof(int32_t));
}

// When the outer vector grows it moves the inner ones, whose buffers stay where they are, so
// pointers the plug-in got in earlier frames remain valid.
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

// The bytes land directly in value, so T must have the same size and layout here as in the native
// host.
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
    return WriteAll(&reply, sizeof reply) && WriteArrays();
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
    pipelined = getenv("ATS_BRIDGE_PIPELINE") != nullptr;
    if (!WriteAll(&hello, sizeof hello) || !Flush() || hello.status != 0)
        return 1;
    NewArrays(0, 0);
    while (Serve()) {
    }
    Flush();
    FreeLibrary(dll);
    return 0;
}
