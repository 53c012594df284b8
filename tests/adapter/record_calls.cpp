/* Runs a route scenario through the desk host's own runner on the native
 * library and writes down every call the plug-in gets, with each frame's
 * returned handles and both arrays: the recording that the adapter's test
 * host replays through the .NET interface and compares with, frame by
 * frame.
 *
 *     record_calls ROUTE.toml CONFIG.cfg LIBRARY OUT.calls
 *
 * The calls reach the plug-in as the open-source simulator makes them: the
 * first handle reports after the initialisation in its order (power, brake,
 * reverser), a signal only when its aspect differs from the last one
 * passed. The sound array starts filled with a value no plug-in writes, so
 * that the recording tells the elements the plug-in wrote at its first
 * frame from those it left alone. */
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "backend/pluginhost.h"
#include "output/scratch.h"
#include "run/hostside.h"
#include "run/route.h"
#include "run/runner.h"

namespace fs = std::filesystem;

namespace {

const int32_t UNWRITTEN = INT32_MIN;

class Recorder : public PluginHost {
public:
    Recorder(PluginHost &inner, std::ostream &out) : inner_(inner), out_(out) {}

    void Load() override { Line("load"); inner_.Load(); }
    /* Every call but the first handle reports ends the hold on them. */
    void Flush()
    {
        if (!holding_)
            return;
        holding_ = false;
        if (held_[POWER].set)
            SetPower(held_[POWER].value);
        if (held_[BRAKE].set)
            SetBrake(held_[BRAKE].value);
        if (held_[REVERSER].set)
            SetReverser(held_[REVERSER].value);
    }
    void Dispose() override { Flush(); Line("dispose"); inner_.Dispose(); }
    int32_t GetPluginVersion() override { return inner_.GetPluginVersion(); }
    /* As the interface carries the vehicle data: the ATS notch is 2 with a
     * hold brake, else 1; the B67 notch 0.7 of the brake notches, rounded
     * half to even. */
    void SetVehicleSpec(const ATS_VEHICLESPEC &given) override
    {
        Flush();
        ATS_VEHICLESPEC s = given;
        s.atsNotch = given.atsNotch == 2 ? 2 : 1;
        s.b67Notch = static_cast<int32_t>(std::nearbyint(0.7 * given.brakeNotches));
        out_ << "spec " << s.brakeNotches << ' ' << s.powerNotches << ' ' << s.atsNotch << ' '
             << s.b67Notch << ' ' << s.cars << '\n';
        inner_.SetVehicleSpec(s);
    }
    void Initialize(int32_t mode) override
    {
        Flush();
        Line("init", mode);
        inner_.Initialize(mode);
        holding_ = !initialised_;
        initialised_ = true;
    }
    HandleCommand Elapse(const ATS_VEHICLESTATE &s) override
    {
        Flush();
        char line[256];
        std::snprintf(line, sizeof line, "elapse %.17g %.9g %d %.9g %.9g %.9g %.9g %.9g %.9g\n",
                      s.location, double(s.speed), s.time, double(s.bcPressure),
                      double(s.mrPressure), double(s.erPressure), double(s.bpPressure),
                      double(s.sapPressure), double(s.current));
        out_ << line;
        HandleCommand r = inner_.Elapse(s);
        out_ << "result " << r.brake << ' ' << r.power << ' ' << r.reverser << ' '
             << r.constantSpeed << '\n';
        Array("panel", inner_.Panel());
        Array("sound", inner_.Sound());
        return r;
    }
    void SetPower(int32_t n) override
    {
        if (Hold(POWER, n))
            return;
        Line("power", n);
        inner_.SetPower(n);
    }
    void SetBrake(int32_t n) override
    {
        if (Hold(BRAKE, n))
            return;
        Line("brake", n);
        inner_.SetBrake(n);
    }
    void SetReverser(int32_t n) override
    {
        if (Hold(REVERSER, n))
            return;
        Line("reverser", n);
        inner_.SetReverser(n);
    }
    void KeyDown(int32_t k) override { Flush(); Line("keydown", k); inner_.KeyDown(k); }
    void KeyUp(int32_t k) override { Flush(); Line("keyup", k); inner_.KeyUp(k); }
    void HornBlow(int32_t h) override { Flush(); Line("horn", h); inner_.HornBlow(h); }
    void DoorOpen() override { Flush(); Line("dooropen"); inner_.DoorOpen(); }
    void DoorClose() override { Flush(); Line("doorclose"); inner_.DoorClose(); }
    void SetSignal(int32_t a) override
    {
        Flush();
        if (signalKnown_ && a == signal_)
            return;
        signalKnown_ = true;
        signal_ = a;
        Line("signal", a);
        inner_.SetSignal(a);
    }
    void SetBeaconData(const ATS_BEACONDATA &b) override
    {
        Flush();
        char line[128];
        std::snprintf(line, sizeof line, "beacon %d %d %.9g %d\n", b.type, b.signal,
                      double(b.distance), b.optional);
        out_ << line;
        inner_.SetBeaconData(b);
    }
    void NewArrays(int32_t panelFill, int32_t) override { inner_.NewArrays(panelFill, UNWRITTEN); }
    const int32_t *Panel() const override { return inner_.Panel(); }
    const int32_t *Sound() const override { return inner_.Sound(); }
    /* The host's own "continue": the replay's hosts write it themselves. */
    void SetSound(int index, int32_t value) override { inner_.SetSound(index, value); }
    std::string Backend() const override { return inner_.Backend(); }

private:
    enum { POWER, BRAKE, REVERSER };
    struct Held {
        bool set = false;
        int32_t value = 0;
    };

    bool Hold(int which, int32_t value)
    {
        if (!holding_)
            return false;
        held_[which] = Held{true, value};
        return true;
    }

    void Line(const char *call) { out_ << call << '\n'; }
    void Line(const char *call, int32_t value) { out_ << call << ' ' << value << '\n'; }
    void Array(const char *name, const int32_t *values)
    {
        out_ << name;
        for (int i = 0; i < ATS_ARRAY_SIZE; i++)
            out_ << ' ' << values[i];
        out_ << '\n';
    }

    PluginHost &inner_;
    std::ostream &out_;
    bool initialised_ = false, holding_ = false, signalKnown_ = false;
    int32_t signal_ = 0;
    Held held_[3];
};

int Record(const char *routePath, const char *cfgPath, const char *library, const char *outPath)
{
    Route route = LoadRoute(routePath, cfgPath);
    std::string error;
    fs::path folder = ScratchFolder("adapter-record-", error);
    if (folder.empty()) {
        std::fprintf(stderr, "record_calls: %s\n", error.c_str());
        return 2;
    }
    fs::copy_file(cfgPath, folder / "Varn_Zad1.cfg");
    fs::copy_file(library, folder / "Varn_Zad1.dll");
    std::unique_ptr<PluginHost> native = LoadNativePlugin((folder / "Varn_Zad1.dll").string(), error);
    if (!native) {
        std::fprintf(stderr, "record_calls: %s\n", error.c_str());
        fs::remove_all(folder);
        return 2;
    }
    std::ofstream out(outPath);
    Recorder recorder(*native, out);
    RunOptions options;
    options.causes = false;
    recorder.Load();
    RunRoute(route, recorder, options);
    UnloadPlugin(recorder, route.profile);
    native.reset();
    fs::remove_all(folder);
    out.close();
    if (!out) {
        std::fprintf(stderr, "record_calls: %s: cannot be written\n", outPath);
        return 2;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: record_calls ROUTE.toml CONFIG.cfg LIBRARY OUT.calls\n");
        return 2;
    }
    try {
        return Record(argv[1], argv[2], argv[3], argv[4]);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "record_calls: %s\n", e.what());
        return 2;
    }
}
