/* Benchmarks of the plug-in, natively: frames of the fixed drive with the
 * default settings and with every device on, worst-case frames after a long
 * pause, each event entry point, Initialize with a 4 KB file, reading that
 * file alone in chunks and byte by byte, and frames of the loaded library
 * alone and behind the recorder. */
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <vector>

#include "atshost/backend/pluginhost.h"
#include "plugin/config/confload.h"
#include "drive.h"

namespace {

struct BenchConfig {
    const char *name;
    std::string text;
};

std::vector<BenchConfig> &Configs()
{
    static std::vector<BenchConfig> configs;
    if (configs.empty()) {
        configs.push_back({"default", ""});
        for (const char *name : trainNames)
            configs.push_back({name, TrainConfig(name)});
    }
    return configs;
}

/* A drive already one run from stop to stop under way. */
void Warm(Drive *drive, const std::string &config)
{
    StartDrive(drive, config);
    for (int frame = 0; frame < 6000; frame++)
        DriveStep(drive);
}

void BM_DriveFrame(benchmark::State &state, const BenchConfig *config)
{
    Drive drive;
    Warm(&drive, config->text);
    for (auto _ : state)
        DriveStep(&drive);
    StopDrive(&drive);
}

/* The cost of reading the clock twice, to take off each timed frame. */
double ClockCost()
{
    std::vector<double> samples(10001);
    for (double &sample : samples) {
        auto start = std::chrono::steady_clock::now();
        auto end = std::chrono::steady_clock::now();
        sample = std::chrono::duration<double, std::nano>(end - start).count();
    }
    std::nth_element(samples.begin(), samples.begin() + 5000, samples.end());
    return samples[5000];
}

Drive *timedDrive;
std::chrono::steady_clock::time_point frameStart;
std::vector<double> frameTimes;

void TimeFrame(DriveCall call, bool begin)
{
    if (call != CALL_ELAPSE)
        return;
    if (begin) {
        frameStart = std::chrono::steady_clock::now();
        return;
    }
    auto end = std::chrono::steady_clock::now();
    frameTimes.push_back(std::chrono::duration<double, std::nano>(end - frameStart).count());
}

/* Each Elapse of whole runs timed alone: the median and the worst frame of
 * the drive, clock cost taken off. The worst includes whatever the machine
 * does meanwhile. */
void BM_FrameTimes(benchmark::State &state, const BenchConfig *config)
{
    Drive drive;
    Warm(&drive, config->text);
    timedDrive = &drive;
    drive.probe = TimeFrame;
    const double clock = ClockCost();
    frameTimes.clear();
    frameTimes.reserve(6000 * 64);
    for (auto _ : state)
        for (int frame = 0; frame < 6000; frame++)
            DriveStep(&drive);
    StopDrive(&drive);
    std::sort(frameTimes.begin(), frameTimes.end());
    auto at = [&](double q) {
        return std::max(0.0, frameTimes[static_cast<size_t>(q * (frameTimes.size() - 1))] - clock);
    };
    state.counters["median_ns"] = at(0.5);
    state.counters["p99_ns"] = at(0.99);
    state.counters["p99.9_ns"] = at(0.999);
    state.counters["max_ns"] = at(1.0);
    state.counters["frames"] = static_cast<double>(frameTimes.size());
}

/* Frames 10 s apart: the boiler makes its 100 steps, the wiper blade its
 * 20, every other timer catches up one step. Started afresh now and then, so
 * that the boiler keeps its water and the wipers run. */
void BM_WorstFrame(benchmark::State &state, const BenchConfig *config)
{
    Drive drive;
    int frames = 0;
    for (auto _ : state) {
        if (frames++ % 100 == 0) {
            state.PauseTiming();
            if (frames > 1)
                StopDrive(&drive);
            StartDrive(&drive, config->text);
            for (int frame = 0; frame < 1000; frame++)
                DriveStep(&drive);
            state.ResumeTiming();
        }
        DrivePause(&drive, 10000);
    }
    StopDrive(&drive);
}

/* One event entry point, called over and over on a train under way; the
 * values cycle so that requests stay paired. */
void BM_Event(benchmark::State &state, const BenchConfig *config, DriveCall call)
{
    Drive drive;
    Warm(&drive, config->text);
    for (int frame = 0; frame < 1000; frame++)
        DriveStep(&drive);
    static const ATS_BEACONDATA beacons[] = {
        {21, 0, 0, 50}, {22, 0, 0, 0}, {23, 0, 0, 1}, {44000, 4, 0, 0}, {44000, 2, 0, 0},
        {44001, 0, 0, 0}, {44002, 4, 0, 100}, {44004, 0, 0, 200}, {44003, 5, 0, 0}};
    int32_t i = 0;
    for (auto _ : state) {
        switch (call) {
        case CALL_SET_POWER: SetPower(i % 6); break;
        case CALL_SET_BRAKE: SetBrake(i % 9); break;
        case CALL_SET_REVERSER: SetReverser(i % 3 - 1); break;
        case CALL_KEY_DOWN: KeyDown(i % 13); break;
        case CALL_KEY_UP: KeyUp(0); break;
        case CALL_HORN_BLOW: HornBlow(i % 2); break;
        case CALL_DOOR_OPEN: DoorOpen(); DoorClose(); break;
        case CALL_SET_SIGNAL: SetSignal(i % 6); break;
        case CALL_BEACON: SetBeaconData(beacons[i % 9]); break;
        case CALL_GAP_BEACON:
            /* Gaps are freed when passed; here they pile up until the
             * next initialisation. */
            if (i % 1000 == 999) {
                state.PauseTiming();
                Initialize(2);
                state.ResumeTiming();
            }
            SetBeaconData(ATS_BEACONDATA{20, 0, 0, 15});
            break;
        default: break;
        }
        i++;
    }
    StopDrive(&drive);
}

/* Initialize of the library as a host loads it, from a folder of its own
 * with the file beside it, so that the library finds itself by its name as
 * it does in a train's folder. */
void BM_Initialize(benchmark::State &state, const std::string &config)
{
    char folder[] = "/tmp/atsbench-XXXXXX";
    if (!mkdtemp(folder)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string library = std::string(folder) + "/Varn_Zad1.dll";
    const std::string file = std::string(folder) + "/Varn_Zad1.cfg";
    std::filesystem::copy_file(NATIVE_LIBRARY, library);
    std::ofstream(file, std::ios::binary) << config;
    std::string error;
    std::unique_ptr<PluginHost> host = LoadNativePlugin(library, error);
    if (!host) {
        state.SkipWithError(error.c_str());
        return;
    }
    host->Load();
    host->SetVehicleSpec(ATS_VEHICLESPEC{8, 5, 0, 0, 4});
    for (auto _ : state)
        host->Initialize(2);
    host->Dispose();
    host.reset();
    std::filesystem::remove_all(folder);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(config.size()));
}

/* A frame through the library as a host loads it, alone or behind the
 * recorder (recorded true), with the train's every device on and the
 * train running, so that the panel changes as in a drive. */
void BM_RecordedFrame(benchmark::State &state, const BenchConfig *config, bool recorded)
{
    char folder[] = "/tmp/atsbench-XXXXXX";
    if (!mkdtemp(folder)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string dir = folder;
    std::filesystem::copy_file(recorded ? NATIVE_RECORDER : NATIVE_LIBRARY, dir + "/Varn_Zad1.dll");
    if (recorded)
        std::filesystem::copy_file(NATIVE_LIBRARY, dir + "/Varn_Zad1_plugin.dll");
    std::ofstream(dir + "/Varn_Zad1.cfg", std::ios::binary) << config->text;
    std::string error;
    std::unique_ptr<PluginHost> host = LoadNativePlugin(dir + "/Varn_Zad1.dll", error);
    if (!host) {
        state.SkipWithError(error.c_str());
        return;
    }
    host->Load();
    host->SetVehicleSpec(ATS_VEHICLESPEC{8, 5, 0, 0, 4});
    host->Initialize(2);
    host->SetReverser(1);
    host->SetBrake(0);
    host->SetPower(5);
    ATS_VEHICLESTATE vehicle = {};
    vehicle.speed = 60.0f;
    for (auto _ : state) {
        vehicle.time += 16;
        vehicle.location += 0.27;
        benchmark::DoNotOptimize(host->Elapse(vehicle));
    }
    host->Dispose();
    host.reset();
    std::filesystem::remove_all(dir);
}

/* The settings from the 4 KB file alone, chunkSize bytes per platform
 * read: 1 is the byte-by-byte reading. */
void BM_ReadConfig(benchmark::State &state)
{
    char path[] = "/tmp/atsbench-XXXXXX";
    int fd = mkstemp(path);
    close(fd);
    std::ofstream(path, std::ios::binary) << Config4K();
    for (auto _ : state) {
        ScrapConfig();
        SetDefaults();
        ReadConfigFile(path, static_cast<uint32_t>(state.range(0)));
    }
    ScrapConfig();
    remove(path);
    state.SetBytesProcessed(state.iterations() * 4096);
}

/* The frame times come first: the CSV reporter takes its columns from the
 * first benchmark it reports and aborts at a counter it has no column for,
 * and these are the only benchmarks with counters. */
void Register()
{
    for (BenchConfig &config : Configs())
        benchmark::RegisterBenchmark(("FrameTimes/" + std::string(config.name)).c_str(),
                                     BM_FrameTimes, &config)
            ->Iterations(16);
    for (BenchConfig &config : Configs()) {
        benchmark::RegisterBenchmark(("DriveFrame/" + std::string(config.name)).c_str(),
                                     BM_DriveFrame, &config);
        benchmark::RegisterBenchmark(("WorstFrame/" + std::string(config.name)).c_str(),
                                     BM_WorstFrame, &config);
    }
    for (BenchConfig &config : Configs()) {
        if (config.text.empty())
            continue;
        for (DriveCall call = CALL_SET_POWER; call < DRIVE_CALL_COUNT;
             call = DriveCall(call + 1)) {
            if (call == CALL_DOOR_CLOSE)
                continue;
            std::string name = call == CALL_DOOR_OPEN ? "DoorOpen+DoorClose"
                               : call == CALL_GAP_BEACON ? "SetBeaconData/gap"
                                                         : driveCallNames[call];
            benchmark::RegisterBenchmark(("Event/" + name + "/" + config.name).c_str(),
                                         BM_Event, &config, call);
        }
    }
    benchmark::RegisterBenchmark("Initialize/4KB", BM_Initialize, Config4K());
    for (BenchConfig &config : Configs())
        benchmark::RegisterBenchmark(("Initialize/" + std::string(config.name)).c_str(),
                                     BM_Initialize, config.text);
    for (BenchConfig &config : Configs())
        for (bool recorded : {false, true})
            benchmark::RegisterBenchmark(
                ((recorded ? "RecordedFrame/" : "LoadedFrame/") + std::string(config.name)).c_str(),
                BM_RecordedFrame, &config, recorded);
    benchmark::RegisterBenchmark("ReadConfig/4KB/chunk", BM_ReadConfig)
        ->Arg(1)
        ->Arg(CONFIG_READ_CHUNK);
}

} // namespace

int main(int argc, char **argv)
{
    Register();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
