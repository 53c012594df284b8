/* Whole drives on the linked plug-in: a configuration file, then any
 * sequence of the host's calls (input: the file's bytes, a zero byte, the
 * drive's bytes, see drive_script.h). After every call the invariants that
 * a host relies on are checked; the drive ends with Dispose, after which
 * the plug-in must hold no memory. */
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "plugin/config/confload.h"
#include "config_source.h"
#include "plugin/control/traincontrol.h"
#include "drive_script.h"
#include "heap_meter.h"
#include "plugin/host/atsplugin.h"
#include "static_host.h"

namespace {

/* Blocks the plug-in may hold beyond one per byte of its file after an
 * initialisation: the request counters and a few per device. */
const long INIT_BLOCKS = 64;
/* Notch counts up to this are used as the train has them. */
const int32_t PLAIN_NOTCHES = 255;

/* The vehicle data the plug-in last received, in this drive or, as the
 * plug-in remembers it, in an earlier one. */
ATS_VEHICLESPEC lastSpec;

class Drive {
public:
    Drive(size_t configSize) : configSize_(configSize), trace_(getenv("ATS_DRIVE_TRACE")) {}

    void Run(DriveReader &reader)
    {
        host_.Load();
        Check(nullptr);
        DriveCall call;
        while (reader.Next(call)) {
            calls_.push_back(call);
            long before = PluginBlocks();
            DriveResult result = Perform(host_, call);
            if (trace_)
                Trace(call, result);
            Check(&call);
            CheckMemory(call, before);
            if (call.op == DRIVE_ELAPSE && initialized_)
                CheckHandles(result.handles, "returned by Elapse");
            if (call.op == DRIVE_VERSION && result.version != ATS_VERSION)
                Fail("GetPluginVersion returned %d", result.version);
        }
        host_.Dispose();
        if (HeapMeterWorks() && PluginBlocks() != 0)
            Fail("the plug-in still holds %ld memory blocks after Dispose", PluginBlocks());
    }

private:
    void Trace(const DriveCall &call, const DriveResult &result)
    {
        fprintf(stderr, "%s", DescribeCall(call).c_str());
        if (call.op == DRIVE_ELAPSE)
            fprintf(stderr, " -> brake %d, power %d, reverser %d", result.handles.brake,
                    result.handles.power, result.handles.reverser);
        /* The arrays' digest, so that traces of two builds compare call by call. */
        fprintf(stderr, " | arrays %016llx\n", static_cast<unsigned long long>(ArraysDigest()));
    }

    /* FNV-1a over both host arrays the plug-in was last given. */
    uint64_t ArraysDigest() const
    {
        uint64_t digest = 14695981039346656037ull;
        for (const int32_t *array : {host_.Panel(), host_.Sound()})
            for (int i = 0; i < ATS_ARRAY_SIZE; i++)
                for (int byte = 0; byte < 4; byte++)
                    digest = (digest ^ ((static_cast<uint32_t>(array[i]) >> (8 * byte)) & 0xff)) *
                             1099511628211ull;
        return digest;
    }

    /* The model of the initialisations the host has caused. */
    void Follow(const DriveCall *call)
    {
        if (!call)
            return;
        bool first = call->op == DRIVE_VEHICLE_SPEC && !specBefore_;
        if (call->op == DRIVE_VEHICLE_SPEC)
            lastSpec = call->spec;
        if (first || (call->op == DRIVE_INITIALIZE && StaticPluginHasSpec())) {
            initSpec_ = lastSpec;
            initialized_ = true;
        }
        specBefore_ = StaticPluginHasSpec();
    }

    void Check(const DriveCall *call)
    {
        Follow(call);
        std::string arrays = host_.CheckArrays();
        if (!arrays.empty())
            Fail("%s", arrays.c_str());
        if (!initialized_)
            return;
        CheckHandles(gHandles, "held by the plug-in");
        if (initSpec_.brakeNotches >= 0 && initSpec_.brakeNotches <= PLAIN_NOTCHES &&
            ServiceBrakeNotch() != initSpec_.brakeNotches)
            Fail("full service is notch %d for a train of %d brake notches", ServiceBrakeNotch(),
                 initSpec_.brakeNotches);
        if (initSpec_.powerNotches >= 0 && initSpec_.powerNotches <= PLAIN_NOTCHES &&
            PowerNotchCount() != initSpec_.powerNotches)
            Fail("%d power notches for a train of %d", PowerNotchCount(), initSpec_.powerNotches);
        for (int32_t n = 0; n <= EmergencyBrakeNotch(); n++)
            if (BrakeRequests(n) < 0)
                Fail("brake notch %d has %d requests", n, BrakeRequests(n));
        for (int32_t n = 0; n <= PowerNotchCount(); n++)
            if (PowerRequests(n) < 0)
                Fail("power notch %d has %d requests", n, PowerRequests(n));
        for (int32_t p = -1; p <= 1; p++)
            if (ReverserRequests(p) < 0)
                Fail("reverser position %d has %d requests", p, ReverserRequests(p));
    }

    void CheckHandles(const HandleCommand &h, const char *what)
    {
        int32_t topBrake = EmergencyBrakeNotch();
        int32_t topPower = PowerNotchCount();
        if (h.brake < 0 || h.brake > topBrake || h.power < 0 || h.power > topPower ||
            h.reverser < -1 || h.reverser > 1 || h.constantSpeed != 0)
            Fail("handles %s out of range: brake %d (0 ... %d), power %d (0 ... %d), reverser "
                 "%d, constant speed %d",
                 what, h.brake, topBrake, h.power, topPower, h.reverser, h.constantSpeed);
    }

    /* Memory is allocated only at initialisation and for power-gap beacons,
     * one record per pickup. */
    void CheckMemory(const DriveCall &call, long before)
    {
        if (!HeapMeterWorks())
            return;
        long grown = PluginBlocks() - before;
        bool init = call.op == DRIVE_INITIALIZE || call.op == DRIVE_VEHICLE_SPEC;
        if (init) {
            if (PluginBlocks() > static_cast<long>(configSize_) + INIT_BLOCKS)
                Fail("the plug-in holds %ld blocks after initialising from a file of %zu bytes",
                     PluginBlocks(), configSize_);
            return;
        }
        long allowed = 0;
        if (call.op == DRIVE_BEACON && call.beacon.type == 20)
            allowed = OptCount(K_powerpickuppoints);
        if (grown > allowed)
            Fail("%s allocated %ld blocks (at most %ld allowed)", DescribeCall(call).c_str(), grown,
                 allowed);
    }

    [[noreturn]] __attribute__((format(printf, 2, 3))) void Fail(const char *format, ...)
    {
        fprintf(stderr, "\ndrive failed after %zu calls (configuration file of %zu bytes):\n  ",
                calls_.size(), configSize_);
        va_list args;
        va_start(args, format);
        vfprintf(stderr, format, args);
        va_end(args);
        fprintf(stderr, "\ncalls, after Load:\n");
        for (const DriveCall &call : calls_)
            fprintf(stderr, "  %s\n", DescribeCall(call).c_str());
        abort();
    }

    StaticHost host_;
    size_t configSize_;
    bool trace_;
    std::vector<DriveCall> calls_;
    ATS_VEHICLESPEC initSpec_ = {};
    bool specBefore_ = StaticPluginHasSpec();
    /* Until this drive's first initialisation the plug-in's state is what
     * an earlier drive in the same program left. */
    bool initialized_ = false;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const uint8_t *zero = static_cast<const uint8_t *>(memchr(data, 0, size));
    size_t configSize = zero ? static_cast<size_t>(zero - data) : size;
    SetConfigBytes(data, configSize);
    const uint8_t *drive = zero ? zero + 1 : data + size;
    DriveReader reader(drive, static_cast<size_t>(data + size - drive));
    Drive(configSize).Run(reader);
    return 0;
}
