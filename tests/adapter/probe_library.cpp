/* A stand-in for the plug-in with the same sixteen entry points, for the
 * adapter's tests: it writes every call and its arguments, one line each,
 * to the file PROBE_LOG names, and at each frame writes into the host's
 * arrays and returns what the script PROBE_SCRIPT says for that frame:
 *
 *     FRAME sound INDEX VALUE
 *     FRAME panel INDEX VALUE
 *     FRAME handles BRAKE POWER REVERSER CONSTANTSPEED
 *
 * FRAME counts the Elapse calls from 0. Without PROBE_LOG it writes nothing,
 * for the benchmark. */
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "plugin/host/atsapi.h"

namespace {

struct Step {
    int frame;
    char what; /* 's', 'p' or 'h' */
    int32_t a, b, c, d;
};

FILE *logFile = nullptr;
std::vector<Step> script; /* in frame order */
size_t nextStep = 0;
int frame = 0;
HandleCommand handles = {0, 0, 0, 0};

void Log(const char *format, ...) __attribute__((format(printf, 1, 2)));
void Log(const char *format, ...)
{
    if (!logFile)
        return;
    va_list args;
    va_start(args, format);
    std::vfprintf(logFile, format, args);
    va_end(args);
    std::fputc('\n', logFile);
    std::fflush(logFile);
}

void ReadScript(const char *path)
{
    script.clear();
    FILE *file = path ? std::fopen(path, "r") : nullptr;
    if (!file)
        return;
    Step s;
    char kind[16];
    while (std::fscanf(file, "%d %15s", &s.frame, kind) == 2) {
        s.what = kind[0];
        s.a = s.b = s.c = s.d = 0;
        int wanted = s.what == 'h' ? 4 : 2;
        int got = wanted == 4 ? std::fscanf(file, "%d %d %d %d", &s.a, &s.b, &s.c, &s.d)
                              : std::fscanf(file, "%d %d", &s.a, &s.b);
        if (got != wanted)
            break;
        script.push_back(s);
    }
    std::fclose(file);
    std::stable_sort(script.begin(), script.end(),
                     [](const Step &a, const Step &b) { return a.frame < b.frame; });
}

} // namespace

ATS_EXPORT void ATS_CALL Load()
{
    const char *log = std::getenv("PROBE_LOG");
    logFile = log ? std::fopen(log, "a") : nullptr;
    ReadScript(std::getenv("PROBE_SCRIPT"));
    nextStep = 0;
    frame = 0;
    handles = HandleCommand{0, 0, 0, 0};
    const char *cfg = std::getenv("VARN_ZAD1_CFG");
    Log("Load cfg=%s", cfg ? cfg : "(none)");
}

ATS_EXPORT void ATS_CALL Dispose()
{
    Log("Dispose");
    if (logFile)
        std::fclose(logFile);
    logFile = nullptr;
}

ATS_EXPORT int32_t ATS_CALL GetPluginVersion()
{
    Log("GetPluginVersion");
    return ATS_VERSION;
}

ATS_EXPORT void ATS_CALL SetVehicleSpec(ATS_VEHICLESPEC s)
{
    Log("SetVehicleSpec %d %d %d %d %d", s.brakeNotches, s.powerNotches, s.atsNotch, s.b67Notch,
        s.cars);
}

ATS_EXPORT void ATS_CALL Initialize(int32_t mode) { Log("Initialize %d", mode); }

ATS_EXPORT HandleCommand ATS_CALL Elapse(ATS_VEHICLESTATE s, int32_t *panel, int32_t *sound)
{
    Log("Elapse %.17g %.9g %d %.9g %.9g %.9g %.9g %.9g %.9g", s.location, double(s.speed), s.time,
        double(s.bcPressure), double(s.mrPressure), double(s.erPressure), double(s.bpPressure),
        double(s.sapPressure), double(s.current));
    for (; nextStep < script.size() && script[nextStep].frame <= frame; nextStep++) {
        const Step &step = script[nextStep];
        if (step.frame < frame)
            continue;
        if (step.what == 's' && step.a >= 0 && step.a < ATS_ARRAY_SIZE)
            sound[step.a] = step.b;
        else if (step.what == 'p' && step.a >= 0 && step.a < ATS_ARRAY_SIZE)
            panel[step.a] = step.b;
        else if (step.what == 'h')
            handles = HandleCommand{step.a, step.b, step.c, step.d};
    }
    frame++;
    return handles;
}

ATS_EXPORT void ATS_CALL SetPower(int32_t n) { Log("SetPower %d", n); }
ATS_EXPORT void ATS_CALL SetBrake(int32_t n) { Log("SetBrake %d", n); }
ATS_EXPORT void ATS_CALL SetReverser(int32_t n) { Log("SetReverser %d", n); }
ATS_EXPORT void ATS_CALL KeyDown(int32_t k) { Log("KeyDown %d", k); }
ATS_EXPORT void ATS_CALL KeyUp(int32_t k) { Log("KeyUp %d", k); }
ATS_EXPORT void ATS_CALL HornBlow(int32_t h) { Log("HornBlow %d", h); }
ATS_EXPORT void ATS_CALL DoorOpen() { Log("DoorOpen"); }
ATS_EXPORT void ATS_CALL DoorClose() { Log("DoorClose"); }
ATS_EXPORT void ATS_CALL SetSignal(int32_t a) { Log("SetSignal %d", a); }
ATS_EXPORT void ATS_CALL SetBeaconData(ATS_BEACONDATA b)
{
    Log("SetBeaconData %d %d %.9g %d", b.type, b.signal, double(b.distance), b.optional);
}
