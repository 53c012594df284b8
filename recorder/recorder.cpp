/* The recorder: takes the plug-in's name in a train folder, forwards every
 * call of the host to the plug-in beside it unchanged, and writes the calls
 * into a recording beside it (recording.h) for atshost replay. The host
 * never notices: no call fails and nothing allocates; when the file
 * cannot be written the recording stops and the plug-in runs on. */
#include <cstring>

#include "plugin/host/atsapi.h"
#include "recorder/recorder_platform.h"
#include "recorder/recording.h"

namespace {

PluginExports plugin;
bool pluginFound = false;

/* The driver's handles: what a host without the plug-in would apply. */
HandleCommand driver = {0, 0, 0, 0};

RecFile file = nullptr;
uint64_t fileBytes = 0;
uint8_t buffer[64 * 1024];
uint32_t used = 0;

/* The host's arrays as the recording last saw them, and the handles. */
int32_t *hostPanel = nullptr, *hostSound = nullptr;
int32_t seenPanel[ATS_ARRAY_SIZE], seenSound[ATS_ARRAY_SIZE];
HandleCommand lastHandles = {0, 0, 0, 0};

/* The configuration last recorded: its length (rec::NO_CONFIG for none)
 * and bytes. The plug-in reads lines of at most a few hundred bytes and a
 * file of a few kilobytes; larger ones are recorded up to this size. */
char configText[256 * 1024], configSeen[256 * 1024];
uint32_t configSeenLength = 0;
bool configRecorded = false;

void Stop(uint8_t reason);

void Flush()
{
    if (!file || used == 0)
        return;
    bool ok = RecWrite(file, buffer, used);
    fileBytes += used;
    used = 0;
    if (!ok) {
        RecClose(file);
        file = nullptr;
    }
}

void Put(const void *data, uint32_t size)
{
    if (!file)
        return;
    if (used + size > sizeof buffer)
        Flush();
    if (!file)
        return;
    if (size > sizeof buffer) {
        if (!RecWrite(file, data, size)) {
            RecClose(file);
            file = nullptr;
            return;
        }
        fileBytes += size;
        return;
    }
    memcpy(buffer + used, data, size);
    used += size;
}

void PutByte(uint8_t byte) { Put(&byte, 1); }
void PutInt(int32_t value) { Put(&value, 4); }

/* Every record is opened here: one that would pass the size limit ends
 * the recording instead. */
bool Begin(uint8_t tag)
{
    if (!file)
        return false;
    if (fileBytes + used + sizeof configText + 4096 > rec::MAX_BYTES) {
        Stop(rec::END_SIZE_LIMIT);
        return false;
    }
    PutByte(tag);
    return true;
}

void Stop(uint8_t reason)
{
    PutByte(rec::TAG_END);
    PutByte(reason);
    Flush();
    if (file)
        RecClose(file);
    file = nullptr;
}

/* One recording from each Load to its Dispose, or to the unload. */
void StartRecording()
{
    if (file)
        RecClose(file);
    file = RecCreateFile();
    fileBytes = 0;
    used = 0;
    char program[1024];
    RecHostProgram(program, sizeof program);
    uint16_t length = static_cast<uint16_t>(strlen(program));
    Put(rec::MAGIC, sizeof rec::MAGIC);
    PutByte(rec::VERSION);
    PutByte(static_cast<uint8_t>(sizeof(void *)));
    Put(&length, 2);
    Put(program, length);
}

/* The elements of now that differ from before, as a list of writes into
 * list; their count. */
int Differences(const int32_t *now, const int32_t *before, uint8_t *list)
{
    /* A frame changes a few elements: whole blocks of eight are passed over
     * in one comparison. */
    const int BLOCK = 8;
    int count = 0;
    for (int block = 0; block < ATS_ARRAY_SIZE; block += BLOCK) {
        if (memcmp(now + block, before + block, BLOCK * sizeof *now) == 0)
            continue;
        for (int i = block; i < block + BLOCK; i++)
            if (now[i] != before[i]) {
                uint8_t *entry = list + 1 + 5 * count++;
                entry[0] = static_cast<uint8_t>(i);
                memcpy(entry + 1, &now[i], 4);
            }
    }
    if (count > 0)
        list[0] = static_cast<uint8_t>(count - 1);
    return count;
}

const uint32_t LIST_BYTES = 1 + 5 * ATS_ARRAY_SIZE;
uint8_t hostPanelWrites[LIST_BYTES], hostSoundWrites[LIST_BYTES];
uint8_t pluginPanelWrites[LIST_BYTES], pluginSoundWrites[LIST_BYTES];
const int32_t ZEROS[ATS_ARRAY_SIZE] = {};

void PutList(const uint8_t *list, int count) { Put(list, 1 + 5 * static_cast<uint32_t>(count)); }

/* The changes to the host's arrays since the recorder last saw them, as a
 * record of the tag: before an event the host's own writes (a sound it
 * started marked "continue"), after it the plug-in's. */
void RecordWrites(uint8_t tag)
{
    if (!file || !hostPanel)
        return;
    int panel = Differences(hostPanel, seenPanel, pluginPanelWrites);
    int sound = Differences(hostSound, seenSound, pluginSoundWrites);
    if (panel == 0 && sound == 0)
        return;
    if (!Begin(tag))
        return;
    PutByte(static_cast<uint8_t>((panel ? rec::WRITES_PANEL : 0) | (sound ? rec::WRITES_SOUND : 0)));
    if (panel)
        PutList(pluginPanelWrites, panel);
    if (sound)
        PutList(pluginSoundWrites, sound);
    memcpy(seenPanel, hostPanel, sizeof seenPanel);
    memcpy(seenSound, hostSound, sizeof seenSound);
}

void RecordEventWrites() { RecordWrites(rec::TAG_WRITES); }

/* Every call but a frame starts here, before it is forwarded. */
void BeforeCall() { RecordWrites(rec::TAG_HOST_WRITES); }

void RecordCall(uint8_t tag)
{
    if (Begin(tag))
        RecordEventWrites();
}

void RecordCall(uint8_t tag, int32_t argument)
{
    if (!Begin(tag))
        return;
    PutInt(argument);
    RecordEventWrites();
}

/* The file the plug-in is about to read, when it differs from the one
 * recorded last. */
void RecordConfig()
{
    uint32_t length = 0;
    if (!RecReadConfig(configText, sizeof configText, &length))
        length = rec::NO_CONFIG;
    uint32_t bytes = length == rec::NO_CONFIG ? 0 : length;
    if (configRecorded && length == configSeenLength && memcmp(configText, configSeen, bytes) == 0)
        return;
    if (!Begin(rec::TAG_CONFIG))
        return;
    PutInt(static_cast<int32_t>(length));
    Put(configText, bytes);
    memcpy(configSeen, configText, bytes);
    configSeenLength = length;
    configRecorded = true;
}

/* A frame: the host's arrays as it passes them, the plug-in's writes, the
 * handles. */
HandleCommand RecordElapse(const ATS_VEHICLESTATE &state, int32_t *panel, int32_t *sound)
{
    uint8_t flags = 0;
    if (panel != hostPanel)
        flags |= rec::FRAME_NEW_PANEL;
    if (sound != hostSound)
        flags |= rec::FRAME_NEW_SOUND;
    int hostPanelCount = Differences(panel, panel == hostPanel ? seenPanel : ZEROS, hostPanelWrites);
    int hostSoundCount = Differences(sound, sound == hostSound ? seenSound : ZEROS, hostSoundWrites);
    memcpy(seenPanel, panel, sizeof seenPanel);
    memcpy(seenSound, sound, sizeof seenSound);
    hostPanel = panel;
    hostSound = sound;

    HandleCommand handles = plugin.Elapse(state, panel, sound);

    int pluginPanelCount = Differences(panel, seenPanel, pluginPanelWrites);
    int pluginSoundCount = Differences(sound, seenSound, pluginSoundWrites);
    memcpy(seenPanel, panel, sizeof seenPanel);
    memcpy(seenSound, sound, sizeof seenSound);
    bool handlesChanged = memcmp(&handles, &lastHandles, sizeof handles) != 0;
    lastHandles = handles;

    flags |= (hostPanelCount ? rec::FRAME_HOST_PANEL : 0) | (hostSoundCount ? rec::FRAME_HOST_SOUND : 0) |
             (pluginPanelCount ? rec::FRAME_PLUGIN_PANEL : 0) |
             (pluginSoundCount ? rec::FRAME_PLUGIN_SOUND : 0) | (handlesChanged ? rec::FRAME_HANDLES : 0);
    if (!Begin(rec::TAG_ELAPSE))
        return handles;
    PutByte(flags);
    Put(&state, sizeof state);
    if (hostPanelCount)
        PutList(hostPanelWrites, hostPanelCount);
    if (hostSoundCount)
        PutList(hostSoundWrites, hostSoundCount);
    if (pluginPanelCount)
        PutList(pluginPanelWrites, pluginPanelCount);
    if (pluginSoundCount)
        PutList(pluginSoundWrites, pluginSoundCount);
    if (handlesChanged)
        Put(&handles, sizeof handles);
    return handles;
}

/* The recording is written out; when the host unloads the recorder (not at
 * the process's exit, where the system takes everything back) the plug-in
 * goes with it. */
void Release(bool unloading)
{
    Flush();
    if (file)
        RecClose(file);
    file = nullptr;
    if (unloading)
        RecClosePlugin();
    pluginFound = false;
}

} // namespace

ATS_EXPORT void ATS_CALL Load()
{
    pluginFound = pluginFound || RecOpenPlugin(plugin);
    if (!pluginFound)
        return;
    StartRecording();
    if (Begin(rec::TAG_LOAD))
        Flush();
    hostPanel = hostSound = nullptr;
    plugin.Load();
}

ATS_EXPORT void ATS_CALL Dispose()
{
    if (!pluginFound)
        return;
    BeforeCall();
    plugin.Dispose();
    RecordCall(rec::TAG_DISPOSE);
    Flush();
    if (file)
        RecClose(file);
    file = nullptr;
}

ATS_EXPORT int32_t ATS_CALL GetPluginVersion()
{
    if (!pluginFound)
        return ATS_VERSION;
    BeforeCall();
    int32_t version = plugin.GetPluginVersion();
    RecordCall(rec::TAG_VERSION, version);
    return version;
}

ATS_EXPORT void ATS_CALL SetVehicleSpec(ATS_VEHICLESPEC spec)
{
    if (!pluginFound)
        return;
    /* The first vehicle data initialises the plug-in, reading the file. */
    BeforeCall();
    RecordConfig();
    plugin.SetVehicleSpec(spec);
    if (Begin(rec::TAG_SPEC)) {
        Put(&spec, sizeof spec);
        RecordEventWrites();
    }
}

ATS_EXPORT void ATS_CALL Initialize(int32_t mode)
{
    if (!pluginFound)
        return;
    BeforeCall();
    RecordConfig();
    plugin.Initialize(mode);
    RecordCall(rec::TAG_INITIALIZE, mode);
    Flush();
}

ATS_EXPORT HandleCommand ATS_CALL Elapse(ATS_VEHICLESTATE state, int32_t *panel, int32_t *sound)
{
    if (!pluginFound)
        return driver;
    return RecordElapse(state, panel, sound);
}

/* Each event goes to the plug-in, then into the recording with what the
 * plug-in wrote during it. */
#define FORWARD(name, tag, field)                                                                  \
    ATS_EXPORT void ATS_CALL name(int32_t value)                                                   \
    {                                                                                              \
        field;                                                                                     \
        if (!pluginFound)                                                                          \
            return;                                                                                \
        BeforeCall();                                                                              \
        plugin.name(value);                                                                        \
        RecordCall(tag, value);                                                                    \
    }

FORWARD(SetPower, rec::TAG_POWER, driver.power = value)
FORWARD(SetBrake, rec::TAG_BRAKE, driver.brake = value)
FORWARD(SetReverser, rec::TAG_REVERSER, driver.reverser = value)
FORWARD(KeyDown, rec::TAG_KEY_DOWN, (void)0)
FORWARD(KeyUp, rec::TAG_KEY_UP, (void)0)
FORWARD(HornBlow, rec::TAG_HORN, (void)0)
FORWARD(SetSignal, rec::TAG_SIGNAL, (void)0)

ATS_EXPORT void ATS_CALL DoorOpen()
{
    if (!pluginFound)
        return;
    BeforeCall();
    plugin.DoorOpen();
    RecordCall(rec::TAG_DOOR_OPEN);
}

ATS_EXPORT void ATS_CALL DoorClose()
{
    if (!pluginFound)
        return;
    BeforeCall();
    plugin.DoorClose();
    RecordCall(rec::TAG_DOOR_CLOSE);
}

ATS_EXPORT void ATS_CALL SetBeaconData(ATS_BEACONDATA beacon)
{
    if (!pluginFound)
        return;
    BeforeCall();
    plugin.SetBeaconData(beacon);
    if (Begin(rec::TAG_BEACON)) {
        Put(&beacon, sizeof beacon);
        RecordEventWrites();
    }
}

/* A simulator may unload without Dispose: the recording is written out all
 * the same. */
#if defined(_WIN32)
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved)
{
    if (reason == DLL_PROCESS_DETACH)
        Release(reserved == nullptr);
    return TRUE;
}
#else
__attribute__((destructor)) static void ReleaseAtUnload()
{
    Release(true);
}
#endif
