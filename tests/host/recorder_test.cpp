/* The recorder under the plug-in's name, with the plug-in beside it: the
 * host sees exactly what the plug-in alone gives after every call, and the
 * recording holds every call, the configuration, and what the host's
 * arrays held before and after each frame, element for element. Natively
 * and under Wine, over the fuzzers' seed drives with the host's own
 * "continue" writes after every frame. */
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "atshost/replay/recording.h"
#include "atshost/replay/frames.h"
#include "atshost/replay/replay.h"
#include "atshost/run/runner.h"
#include "atshost/train/folder.h"
#include "fuzz/drive_script.h"
#include "host_fixture.h"
#include "seed_drives.h"
#include "recorder/recording.h"

namespace fs = std::filesystem;

namespace {

/* A call the host made, and the host's arrays right after it. */
struct Made {
    DriveCall call;
    DriveResult result;
    std::vector<int32_t> panel, sound;
};

uint8_t TagOf(DriveOp op)
{
    switch (op) {
    case DRIVE_ELAPSE: return rec::TAG_ELAPSE;
    case DRIVE_POWER: return rec::TAG_POWER;
    case DRIVE_BRAKE: return rec::TAG_BRAKE;
    case DRIVE_REVERSER: return rec::TAG_REVERSER;
    case DRIVE_KEY_DOWN: return rec::TAG_KEY_DOWN;
    case DRIVE_KEY_UP: return rec::TAG_KEY_UP;
    case DRIVE_HORN: return rec::TAG_HORN;
    case DRIVE_DOOR_OPEN: return rec::TAG_DOOR_OPEN;
    case DRIVE_DOOR_CLOSE: return rec::TAG_DOOR_CLOSE;
    case DRIVE_SIGNAL: return rec::TAG_SIGNAL;
    case DRIVE_BEACON: return rec::TAG_BEACON;
    case DRIVE_INITIALIZE: return rec::TAG_INITIALIZE;
    case DRIVE_VEHICLE_SPEC: return rec::TAG_SPEC;
    case DRIVE_VERSION: return rec::TAG_VERSION;
    default: return 0; /* new arrays: the host's doing, seen at the next frame */
    }
}

void Apply(const std::vector<ElementWrite> &writes, std::vector<int32_t> &array)
{
    for (const ElementWrite &w : writes)
        array[w.index] = w.value;
}

class Recorder : public HostTest {
protected:
    /* The library files of this backend: the plug-in, the recorder, and
     * the bridge under Wine (empty natively). */
    void Builds(std::string &plugin, std::string &recorder, std::string &bridge) const
    {
        if (GetParam() == Backend::Native) {
            plugin = NATIVE_LIBRARY;
            recorder = NATIVE_RECORDER;
            bridge = "";
            return;
        }
        std::string build = GetParam() == Backend::Wine64 ? WIN64_BUILD_DIR : WIN32_BUILD_DIR;
        plugin = build + "/Varn_Zad1.dll";
        recorder = build + "/recorder/Varn_Zad1.dll";
        bridge = build + "/atsbridge.exe";
    }

    /* The folder as a train author lays it out: the recorder under the
     * plug-in's name, the plug-in under its second name, the file. */
    std::unique_ptr<PluginHost> LoadRecorded(const std::string &folder, const std::string &config)
    {
        std::string plugin, recorder, bridge, error;
        Builds(plugin, recorder, bridge);
        std::ofstream(folder + "/Varn_Zad1.cfg", std::ios::binary) << config;
        fs::copy_file(recorder, folder + "/Varn_Zad1.dll", fs::copy_options::overwrite_existing);
        fs::copy_file(plugin, folder + "/" REC_PLUGIN_FILE, fs::copy_options::overwrite_existing);
        return Open(folder, bridge);
    }

    std::unique_ptr<PluginHost> LoadAlone(const std::string &folder, const std::string &config)
    {
        std::string plugin, recorder, bridge;
        Builds(plugin, recorder, bridge);
        std::ofstream(folder + "/Varn_Zad1.cfg", std::ios::binary) << config;
        fs::copy_file(plugin, folder + "/Varn_Zad1.dll", fs::copy_options::overwrite_existing);
        return Open(folder, bridge);
    }

    std::unique_ptr<PluginHost> Open(const std::string &folder, const std::string &bridge)
    {
        std::string error;
        std::unique_ptr<PluginHost> host;
        if (bridge.empty())
            host = LoadNativePlugin(folder + "/Varn_Zad1.dll", error);
        else {
            fs::copy_file(bridge, folder + "/atsbridge.exe", fs::copy_options::overwrite_existing);
            host = LoadWinePlugin(folder + "/atsbridge.exe", folder + "/Varn_Zad1.dll", error);
        }
        EXPECT_TRUE(host) << error;
        return host;
    }

    static std::string Subfolder(const std::string &parent, const char *name)
    {
        std::string path = parent + "/" + name;
        fs::create_directories(path);
        return path;
    }

    static std::string Listing(const std::string &folder)
    {
        std::string text = folder + " holds:";
        for (const auto &entry : fs::directory_iterator(folder))
            text += " " + entry.path().filename().string();
        return text;
    }

    /* Every recording the recorder left in the folder. */
    static std::vector<fs::path> Recordings(const std::string &folder)
    {
        std::vector<fs::path> found;
        for (const auto &entry : fs::directory_iterator(folder))
            if (entry.path().extension() == ".atsrec")
                found.push_back(entry.path());
        return found;
    }

    /* The drive through the plug-in alone and through the recorder, the
     * two compared after every call; the calls made, with the recorded
     * host's arrays after each. */
    std::vector<Made> DriveBoth(PluginHost &alone, PluginHost &recorded, const std::vector<DriveCall> &calls)
    {
        std::vector<Made> made;
        alone.Load();
        recorded.Load();
        for (const DriveCall &call : calls) {
            DriveResult a = Perform(alone, call);
            DriveResult b = Perform(recorded, call);
            EXPECT_EQ(memcmp(&a, &b, sizeof a), 0) << "call " << made.size() << ": " << DescribeCall(call);
            EXPECT_TRUE(std::equal(alone.Panel(), alone.Panel() + ATS_ARRAY_SIZE, recorded.Panel()))
                << "call " << made.size() << ": " << DescribeCall(call);
            EXPECT_TRUE(std::equal(alone.Sound(), alone.Sound() + ATS_ARRAY_SIZE, recorded.Sound()))
                << "call " << made.size() << ": " << DescribeCall(call);
            made.push_back({call, b, std::vector<int32_t>(recorded.Panel(), recorded.Panel() + ATS_ARRAY_SIZE),
                            std::vector<int32_t>(recorded.Sound(), recorded.Sound() + ATS_ARRAY_SIZE)});
            if (call.op == DRIVE_ELAPSE)
                for (int i = 0; i < ATS_ARRAY_SIZE; i++)
                    if (recorded.Sound()[i] == SoundPlayOnce) {
                        alone.SetSound(i, 2);
                        recorded.SetSound(i, 2);
                    }
            if (::testing::Test::HasFailure())
                break;
        }
        alone.Dispose();
        recorded.Dispose();
        return made;
    }

    /* The recording against the calls made: the same calls with the same
     * arguments in the same order, the configuration before the first
     * initialisation, and the host's arrays rebuilt from the writes equal
     * to the host's after every frame and, between frames, after every
     * call that wrote into them. */
    void ExpectRecordingOf(const std::vector<Made> &made, const fs::path &file, const std::string &config)
    {
        RecordingReader reader(ReadBytes(file));
        ASSERT_TRUE(reader.ReadHeader()) << reader.Error();
        EXPECT_EQ(reader.PointerBytes(), GetParam() == Backend::Wine ? 4 : 8);
        EXPECT_FALSE(reader.HostProgram().empty());
        RecordedCall r;
        ASSERT_TRUE(reader.Next(r)) << reader.Error();
        ASSERT_EQ(r.tag, rec::TAG_LOAD);
        std::vector<int32_t> panel(ATS_ARRAY_SIZE, 0), sound(ATS_ARRAY_SIZE, 0);
        bool sawConfig = false, framed = false, arraysPending = false;
        size_t k = 0;
        while (reader.Next(r)) {
            SCOPED_TRACE("record at byte " + std::to_string(r.offset) + ", call " + std::to_string(k));
            if (r.tag == rec::TAG_CONFIG) {
                EXPECT_TRUE(r.configExists);
                EXPECT_EQ(r.config, config);
                sawConfig = true;
                continue;
            }
            if (r.tag == rec::TAG_WRITES) {
                Apply(r.pluginPanel, panel);
                Apply(r.pluginSound, sound);
                continue;
            }
            if (r.tag == rec::TAG_HOST_WRITES) {
                EXPECT_TRUE(framed) << "no host writes before the first frame";
                Apply(r.hostPanel, panel);
                Apply(r.hostSound, sound);
                continue;
            }
            /* The call before, with its writes, left the host's arrays so. */
            if (framed && !arraysPending && k > 0 && made[k - 1].call.op != DRIVE_ELAPSE) {
                EXPECT_EQ(panel, made[k - 1].panel) << "after " << DescribeCall(made[k - 1].call);
                EXPECT_EQ(sound, made[k - 1].sound) << "after " << DescribeCall(made[k - 1].call);
            }
            while (k < made.size() && TagOf(made[k].call.op) == 0) {
                arraysPending = true;
                k++;
            }
            if (r.tag == rec::TAG_DISPOSE)
                break;
            ASSERT_LT(k, made.size()) << "a record beyond the calls made";
            const Made &m = made[k++];
            ASSERT_EQ(r.tag, TagOf(m.call.op)) << DescribeCall(m.call);
            switch (r.tag) {
            case rec::TAG_ELAPSE:
                EXPECT_EQ(memcmp(&r.state, &m.call.state, sizeof r.state), 0);
                EXPECT_EQ(memcmp(&r.handles, &m.result.handles, sizeof r.handles), 0);
                if (r.flags & rec::FRAME_NEW_PANEL)
                    std::fill(panel.begin(), panel.end(), 0);
                if (r.flags & rec::FRAME_NEW_SOUND)
                    std::fill(sound.begin(), sound.end(), 0);
                EXPECT_EQ(!framed || arraysPending, (r.flags & rec::FRAME_NEW_PANEL) != 0);
                Apply(r.hostPanel, panel);
                Apply(r.hostSound, sound);
                Apply(r.pluginPanel, panel);
                Apply(r.pluginSound, sound);
                EXPECT_EQ(panel, m.panel);
                EXPECT_EQ(sound, m.sound);
                framed = true;
                arraysPending = false;
                break;
            case rec::TAG_SPEC: EXPECT_EQ(memcmp(&r.spec, &m.call.spec, sizeof r.spec), 0); break;
            case rec::TAG_BEACON: EXPECT_EQ(memcmp(&r.beacon, &m.call.beacon, sizeof r.beacon), 0); break;
            case rec::TAG_VERSION: EXPECT_EQ(r.value, m.result.version); break;
            case rec::TAG_DOOR_OPEN:
            case rec::TAG_DOOR_CLOSE: break;
            default: EXPECT_EQ(r.value, m.call.value) << DescribeCall(m.call);
            }
            if (::testing::Test::HasFailure())
                return;
        }
        EXPECT_TRUE(reader.Error().empty()) << reader.Error();
        EXPECT_EQ(r.tag, rec::TAG_DISPOSE) << "the recording ends with the host's Dispose";
        EXPECT_EQ(k, made.size()) << "every call is in the recording";
        EXPECT_TRUE(sawConfig);
    }

    /* The recording made again on the native library, in a folder of its
     * own; with cfg, that configuration throughout and every difference. */
    ReplayResult ReplayNatively(const fs::path &file, const std::string *cfg,
                                std::vector<ReplayDifference> &found)
    {
        std::string folder = Subfolder(Folder(), "replay");
        fs::copy_file(NATIVE_LIBRARY, folder + "/Varn_Zad1.dll", fs::copy_options::overwrite_existing);
        std::string error;
        std::unique_ptr<PluginHost> host = LoadNativePlugin(folder + "/Varn_Zad1.dll", error);
        EXPECT_TRUE(host) << error;
        if (!host)
            return {};
        RecordingReader reader(ReadBytes(file));
        EXPECT_TRUE(reader.ReadHeader()) << reader.Error();
        ReplayOptions options;
        if (cfg)
            std::ofstream(folder + "/Varn_Zad1.cfg", std::ios::binary) << *cfg;
        else
            options.writeConfig = [&](const std::string *text) {
                if (text)
                    std::ofstream(folder + "/Varn_Zad1.cfg", std::ios::binary) << *text;
                else
                    fs::remove(folder + "/Varn_Zad1.cfg");
            };
        options.goOn = cfg != nullptr;
        options.onDifference = [&](const ReplayDifference &d) { found.push_back(d); };
        ReplayResult result = Replay(reader, *host, options);
        host.reset();
        fs::remove_all(folder);
        return result;
    }

    static std::string Described(const std::vector<ReplayDifference> &found)
    {
        std::string text;
        for (const ReplayDifference &d : found)
            text += "frame " + std::to_string(d.frame) + ": " + d.what + "\n";
        return text;
    }

    void RecordDrive(const std::string &config, const std::vector<DriveCall> &drive, const std::string &label)
    {
        SCOPED_TRACE(label);
        std::string alonePath = Subfolder(Folder(), "alone"), recordedPath = Subfolder(Folder(), "recorded");
        std::vector<Made> made;
        {
            std::unique_ptr<PluginHost> alone = LoadAlone(alonePath, config);
            std::unique_ptr<PluginHost> recorded = LoadRecorded(recordedPath, config);
            ASSERT_TRUE(alone && recorded);
            made = DriveBoth(*alone, *recorded, drive);
        } /* unloaded: the recording is complete */
        std::vector<fs::path> files = Recordings(recordedPath);
        ASSERT_EQ(files.size(), 1u) << Listing(recordedPath);
        ExpectRecordingOf(made, files[0], config);
        /* Replayed on the native library, it gives what the host got. */
        std::vector<ReplayDifference> found;
        ReplayResult replayed = ReplayNatively(files[0], nullptr, found);
        EXPECT_EQ(replayed.error, "");
        EXPECT_TRUE(found.empty()) << Described(found);
        EXPECT_EQ(replayed.frames, size_t(std::count_if(made.begin(), made.end(), [](const Made &m) {
                      return m.call.op == DRIVE_ELAPSE;
                  })));
        fs::remove_all(alonePath);
        fs::remove_all(recordedPath);
    }
};
HOST_TEST_SUITE(Recorder);

TEST_P(Recorder, SeedDrivesAreForwardedUnchangedAndRecordedExactly)
{
    for (const SeedDrive &seed : SeedDrives()) {
        RecordDrive(seed.config, seed.calls, seed.name);
        if (HasFailure())
            return;
    }
}

/* A short drive through the recorder: an AWS magnet after ten frames. */
class ReplayOfARecording : public Recorder {
protected:
    fs::path RecordAwsWarning()
    {
        std::unique_ptr<PluginHost> host = LoadRecorded(Folder(), "system=1\nawswarningsound=4\n");
        EXPECT_TRUE(host);
        if (!host)
            return {};
        host->Load();
        host->SetVehicleSpec(Spec(8, 5));
        host->Initialize(0);
        ATS_VEHICLESTATE state = {};
        for (int frame = 0; frame < 50; frame++) {
            if (frame == 10)
                host->SetBeaconData(Beacon(44001, 0, 0));
            state.time = 1000 + 100 * frame;
            state.location = 5.0 * frame;
            host->Elapse(state);
        }
        host->Dispose();
        host.reset();
        std::vector<fs::path> files = Recordings(Folder());
        EXPECT_EQ(files.size(), 1u);
        return files.empty() ? fs::path() : files[0];
    }
};
HOST_TEST_SUITE(ReplayOfARecording);

/* Another file: the difference is named at the call that makes it, once,
 * and the replay goes on to the end. */
TEST_P(ReplayOfARecording, AnotherConfigurationDiffersWhereItActs)
{
    fs::path file = RecordAwsWarning();
    ASSERT_FALSE(file.empty());
    std::vector<ReplayDifference> found;
    ReplayResult same = ReplayNatively(file, nullptr, found);
    EXPECT_TRUE(found.empty()) << Described(found);
    EXPECT_EQ(same.frames, 50u);
    const std::string other = "system=1\nawswarningsound=5\n";
    ReplayResult result = ReplayNatively(file, &other, found);
    EXPECT_EQ(result.frames, 50u);
    ASSERT_EQ(found.size(), 1u) << Described(found);
    EXPECT_EQ(found[0].frame, 9u);
    EXPECT_EQ(found[0].time, 1900);
    EXPECT_EQ(found[0].location, 45.0);
    EXPECT_EQ(found[0].what, "after SetBeaconData: sound 4 stop (recorded loop); sound 5 loop (recorded stop)");
}

/* A recording whose handles differ from what the plug-in gives (as after a
 * change of the plug-in): the replay stops at that frame. */
TEST_P(ReplayOfARecording, FirstDifferenceStopsTheReplay)
{
    fs::path file = RecordAwsWarning();
    ASSERT_FALSE(file.empty());
    std::vector<uint8_t> bytes = ReadBytes(file);
    RecordingReader reader(bytes);
    ASSERT_TRUE(reader.ReadHeader());
    /* The last frame that gives its handles anew (the AWS brake): its
     * brake "recorded" as 7. */
    RecordedCall call;
    size_t frames = 0, frame = 0, handlesEnd = 0;
    int32_t brake = 0;
    bool inFrame = false;
    while (reader.Next(call)) {
        if (inFrame)
            handlesEnd = call.offset;
        inFrame = call.tag == rec::TAG_ELAPSE && (call.flags & rec::FRAME_HANDLES);
        if (inFrame) {
            frame = frames;
            brake = call.handles.brake;
        }
        frames += call.tag == rec::TAG_ELAPSE;
    }
    ASSERT_GT(frame, 10u) << "the AWS brake comes after the magnet";
    ASSERT_NE(brake, 7);
    int32_t recorded = 7;
    std::memcpy(&bytes[handlesEnd - sizeof(HandleCommand)], &recorded, 4);
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    std::vector<ReplayDifference> found;
    ReplayResult result = ReplayNatively(file, nullptr, found);
    ASSERT_EQ(found.size(), 1u) << Described(found);
    EXPECT_EQ(found[0].frame, frame);
    EXPECT_EQ(found[0].what, "brake " + std::to_string(brake) + " (recorded 7)");
    EXPECT_EQ(result.frames, frame + 1);
}

/* A route run through the recorder, and its recording replayed natively
 * and seen by a run's observers: every frame's handles, lamps, sounds and
 * gauges come out in the same timeline lines at the same moments. The
 * driver's lines differ in their words (the replay tells the calls, the
 * run the route's actions), and are left out of the comparison. */
class ReplayTimeline : public Recorder {
protected:
    static std::vector<std::string> PluginLines(const std::vector<TimelineEntry> &timeline)
    {
        std::vector<std::string> lines;
        for (const TimelineEntry &e : timeline) {
            std::string line = std::to_string(e.time) + " ms:";
            for (const std::string &item : e.items)
                if (item.rfind("driver:", 0) != 0 && item.rfind("reaction", 0) != 0 &&
                    item.rfind("start:", 0) != 0 && item.rfind("beacon ", 0) != 0 &&
                    item.rfind("signal ", 0) != 0 && item.rfind("jump", 0) != 0)
                    line += " " + item;
            if (line.back() != ':')
                lines.push_back(line);
        }
        return lines;
    }

    void CompareRunWithReplay(const Route &route)
    {
        std::unique_ptr<PluginHost> host = LoadRecorded(Folder(), TextOf(route.cfgPath));
        ASSERT_TRUE(host);
        host->Load();
        RunResult run = RunRoute(route, *host, {});
        UnloadPlugin(*host, route.profile);
        host.reset();
        std::vector<fs::path> files = Recordings(Folder());
        ASSERT_EQ(files.size(), 1u);

        std::string folder = Subfolder(Folder(), "replay");
        fs::copy_file(NATIVE_LIBRARY, folder + "/Varn_Zad1.dll");
        std::string error;
        std::unique_ptr<PluginHost> native = LoadNativePlugin(folder + "/Varn_Zad1.dll", error);
        ASSERT_TRUE(native) << error;
        RecordingReader reader(ReadBytes(files[0]));
        ASSERT_TRUE(reader.ReadHeader());
        RunResult replayed;
        replayed.columns = TraceColumnsOf(route);
        /* The recorder lists no requests: the run through it names no
         * causes, so the replay is asked for none either. */
        RunOptions seen;
        seen.causes = false;
        RunObservers observers(route, seen, replayed);
        ReplayFrames frames(route, *native, false, observers.All());
        ReplayOptions options;
        options.writeConfig = [&](const std::string *text) {
            std::ofstream(folder + "/Varn_Zad1.cfg", std::ios::binary) << (text ? *text : "");
        };
        std::vector<ReplayDifference> found;
        options.onDifference = [&](const ReplayDifference &d) { found.push_back(d); };
        options.onCall = [&](const RecordedCall &call) { frames.Call(call); };
        options.onFrame = [&](const RecordedCall &frame, const HandleCommand &handles) {
            frames.Frame(frame, handles);
        };
        ReplayResult result = Replay(reader, *native, options);
        frames.End();
        EXPECT_TRUE(found.empty()) << Described(found);
        EXPECT_EQ(result.error, "");
        std::vector<std::string> want = PluginLines(run.timeline), got = PluginLines(replayed.timeline);
        EXPECT_GE(want.size(), 3u) << "too little of the plug-in in the run to compare";
        EXPECT_EQ(got, want);
    }

    static std::string TextOf(const std::string &path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
};
HOST_TEST_SUITE(ReplayTimeline);

TEST_P(ReplayTimeline, TheEmuRouteComesOutAsItRan)
{
    TrainFolder train = ReadTrainFolder(std::string(EXAMPLES_DIR) + "/emu");
    CompareRunWithReplay(LoadRoute(std::string(EXAMPLES_DIR) + "/emu.toml", train.cfgPath, &train.train));
}

TEST_P(ReplayTimeline, JumpsAndRestartsComeOutAsTheyRan)
{
    CompareRunWithReplay(LoadRoute(std::string(EXAMPLES_DIR) + "/../tests/routes/jump.toml", ""));
}

/* openBVE frees the library without Dispose: the recording is complete all
 * the same. */
TEST_P(ReplayTimeline, AnOpenBveRunUnloadedWithoutDisposeComesOutAsItRan)
{
    Route route = LoadRoute(std::string(EXAMPLES_DIR) + "/../tests/routes/openbve.toml", "");
    ASSERT_EQ(route.profile, PROFILE_OPENBVE);
    CompareRunWithReplay(route);
}

/* The file the openBVE adapter names is the one recorded, as the plug-in
 * behind the recorder reads it. */
TEST_P(Recorder, TheConfigurationTheAdapterNamesIsRecorded)
{
    if (GetParam() == Backend::Wine)
        GTEST_SKIP() << "the 32-bit DLL reads the file beside it only";
    std::string named = Folder() + "/elsewhere.cfg";
    std::ofstream(named) << "reverserindex=12\n";
    setenv("VARN_ZAD1_CFG", named.c_str(), 1);
    std::unique_ptr<PluginHost> host = LoadRecorded(Folder(), "");
    ASSERT_TRUE(host);
    host->Load();
    host->SetVehicleSpec(Spec(8, 5));
    host->Initialize(0);
    host->Dispose();
    host.reset();
    unsetenv("VARN_ZAD1_CFG");
    std::vector<fs::path> files = Recordings(Folder());
    ASSERT_EQ(files.size(), 1u);
    RecordingReader reader(ReadBytes(files[0]));
    ASSERT_TRUE(reader.ReadHeader());
    RecordedCall call;
    std::string recorded = "(none)";
    while (reader.Next(call))
        if (call.tag == rec::TAG_CONFIG)
            recorded = call.config;
    EXPECT_EQ(recorded, "reverserindex=12\n");
}

/* The plug-in under its second name reads the train folder's own file, the
 * one beside the recorder. */
TEST_P(Recorder, ThePluginReadsTheConfigurationBesideTheRecorder)
{
    std::unique_ptr<PluginHost> host = LoadRecorded(Folder(), "reverserindex=12\n");
    ASSERT_TRUE(host);
    host->Load();
    host->SetVehicleSpec(Spec(8, 5));
    host->Initialize(0);
    host->SetReverser(-1);
    ATS_VEHICLESTATE state = {};
    host->Elapse(state);
    EXPECT_EQ(host->Panel()[12], 2);
    host->Dispose();
}

/* A folder without the plug-in beside the recorder: the host runs on with
 * its own handles, as without any plug-in, and nothing is recorded. */
TEST_P(Recorder, WithoutThePluginTheHostRunsOnWithItsOwnHandles)
{
    std::string plugin, recorder, bridge;
    Builds(plugin, recorder, bridge);
    fs::copy_file(recorder, Folder() + "/Varn_Zad1.dll");
    std::unique_ptr<PluginHost> host = Open(Folder(), bridge);
    ASSERT_TRUE(host);
    host->Load();
    host->SetVehicleSpec(Spec(8, 5));
    host->Initialize(0);
    host->SetBrake(3);
    host->SetPower(2);
    host->SetReverser(1);
    ATS_VEHICLESTATE state = {};
    state.time = 1000;
    HandleCommand handles = host->Elapse(state);
    EXPECT_EQ(handles.brake, 3);
    EXPECT_EQ(handles.power, 2);
    EXPECT_EQ(handles.reverser, 1);
    EXPECT_EQ(host->GetPluginVersion(), ATS_VERSION);
    host->Dispose();
    host.reset();
    EXPECT_TRUE(Recordings(Folder()).empty());
}

/* A full disk: the recording stops where the disk refused it, and the
 * plug-in goes on exactly as alone. */
TEST_P(Recorder, FullDiskStopsTheRecordingNotThePlugin)
{
    std::string small = Subfolder(Folder(), "small");
    if (mount("tmpfs", small.c_str(), "tmpfs", 0, "size=2m") != 0)
        GTEST_SKIP() << "no small file system can be mounted here (" << strerror(errno) << ")";
    std::string plugin, recorder, bridge;
    Builds(plugin, recorder, bridge);
    /* The bridge and the libraries take most of the room. */
    std::string filler = small + "/filler";
    {
        std::unique_ptr<PluginHost> host = LoadRecorded(small, "system=2\nawsindicator=3\n");
        std::unique_ptr<PluginHost> alone = LoadAlone(Subfolder(Folder(), "alone"), "system=2\nawsindicator=3\n");
        ASSERT_TRUE(host && alone);
        uint64_t room = fs::space(small).available;
        std::ofstream(filler, std::ios::binary) << std::string(room > 8192 ? room - 8192 : 0, 'x');
        for (PluginHost *h : {host.get(), alone.get()}) {
            h->Load();
            h->SetVehicleSpec(Spec(8, 5));
            h->Initialize(0);
        }
        ATS_VEHICLESTATE state = {};
        for (int frame = 0; frame < 20000; frame++) {
            state.time = 1000 + 20 * frame;
            state.location = frame * 0.3;
            state.speed = static_cast<float>(frame % 97);
            if (frame % 50 == 0)
                for (PluginHost *h : {host.get(), alone.get()})
                    h->SetBeaconData(Beacon(44001, 0, 0));
            HandleCommand a = host->Elapse(state), b = alone->Elapse(state);
            ASSERT_EQ(memcmp(&a, &b, sizeof a), 0) << frame;
            ASSERT_TRUE(std::equal(host->Panel(), host->Panel() + ATS_ARRAY_SIZE, alone->Panel())) << frame;
        }
        host->Dispose();
        alone->Dispose();
    }
    std::vector<fs::path> files = Recordings(small);
    ASSERT_EQ(files.size(), 1u);
    RecordingReader reader(ReadBytes(files[0]));
    ASSERT_TRUE(reader.ReadHeader()) << reader.Error();
    RecordedCall r;
    size_t frames = 0;
    while (reader.Next(r))
        frames += r.tag == rec::TAG_ELAPSE;
    EXPECT_GT(frames, 0u);
    EXPECT_LT(frames, 20000u) << "the disk was full long before";
    umount(small.c_str());
}

} // namespace
