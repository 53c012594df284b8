/* The real Windows DLL, loaded by the bridge program under Wine and driven
 * over the bridge's standard input and output. */
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "backend/bridge_process.h"
#include "backend/bridge_protocol.h"
#include "backend/pluginhost.h"

// Runs a Windows DLL in a child process under Wine behind the plug-in host interface. StartBridge
// forks the bridge, joins it to two pipes and waits for its hello; LoadWinePlugin then hands the
// child and pipe ends to a host object. Calls to the DLL share one path: an operation byte and raw
// payload go out, then a fixed reply and both arrays come back, so one call is finished before the
// next begins. The helpers here move whole messages, since a pipe may pass only part at a time.
bool WriteAll(int fd, const void *buffer, size_t size)
{
    const char *p = static_cast<const char *>(buffer);
    while (size > 0) {
        ssize_t put = write(fd, p, size);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        p += put;
        size -= static_cast<size_t>(put);
    }
    return true;
}

// False covers the end of the stream as well as an error, and the buffer may then be partly
// filled. Needs a blocking descriptor: on a non-blocking one, EAGAIN would count as failure.
bool ReadAll(int fd, void *buffer, size_t size)
{
    char *p = static_cast<char *>(buffer);
    while (size > 0) {
        ssize_t got = read(fd, p, size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        p += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

namespace {

class WineHost : public PluginHost {
public:
    WineHost(pid_t child, int toBridge, int fromBridge, int32_t pointerBits)
        : child_(child), to_(toBridge), from_(fromBridge), pointerBits_(pointerBits),
          panel_(ATS_ARRAY_SIZE), sound_(ATS_ARRAY_SIZE)
    {
    }
    // The quit byte's result is ignored because the bridge may already be gone. The pipes are
    // closed before the wait, which reaps the child; without it the child would stay a zombie.
    ~WineHost() override
    {
        uint8_t quit = OP_QUIT;
        WriteAll(to_, &quit, 1);
        close(to_);
        close(from_);
        waitpid(child_, nullptr, 0);
    }

    void Load() override { Call(OP_LOAD); }
    void Dispose() override { Call(OP_DISPOSE); }
    int32_t GetPluginVersion() override { return Call(OP_VERSION).version; }
    void SetVehicleSpec(const ATS_VEHICLESPEC &spec) override { Call(OP_VEHICLE_SPEC, spec); }
    void Initialize(int32_t mode) override { Call(OP_INITIALIZE, mode); }
    HandleCommand Elapse(const ATS_VEHICLESTATE &state) override
    {
        return Call(OP_ELAPSE, state).handles;
    }
    void SetPower(int32_t notch) override { Call(OP_POWER, notch); }
    void SetBrake(int32_t notch) override { Call(OP_BRAKE, notch); }
    void SetReverser(int32_t position) override { Call(OP_REVERSER, position); }
    void KeyDown(int32_t key) override { Call(OP_KEY_DOWN, key); }
    void KeyUp(int32_t key) override { Call(OP_KEY_UP, key); }
    void HornBlow(int32_t hornType) override { Call(OP_HORN, hornType); }
    void DoorOpen() override { Call(OP_DOOR_OPEN); }
    void DoorClose() override { Call(OP_DOOR_CLOSE); }
    void SetSignal(int32_t aspect) override { Call(OP_SIGNAL, aspect); }
    void SetBeaconData(const ATS_BEACONDATA &beacon) override { Call(OP_BEACON, beacon); }
    void NewArrays(int32_t panelFill, int32_t soundFill) override
    {
        // Passed by reference, the array keeps its type, so Call sees a sizeof of 8 bytes for the
        // two values and not the size of a pointer.
        int32_t fills[2] = {panelFill, soundFill};
        Call(OP_NEW_ARRAYS, fills);
    }
    uint64_t ReloadWithoutDispose() override { return Call(OP_RELOAD).heapBytes; }
    // The pointer stays good across calls, as the vector is sized once in the constructor and Call
    // overwrites its elements in place.
    const int32_t *Panel() const override { return panel_.data(); }
    const int32_t *Sound() const override { return sound_.data(); }
    void SetSound(int index, int32_t value) override
    {
        int32_t write[2] = {index, value};
        Call(OP_SET_SOUND, write);
    }
    void SetPanel(int index, int32_t value) override
    {
        int32_t write[2] = {index, value};
        Call(OP_SET_PANEL, write);
    }
    std::string Backend() const override { return pointerBits_ == 64 ? "wine64" : "wine"; }

private:
    struct NoPayload {};

    template <typename T = NoPayload> BridgeReply Call(BridgeOp op, const T &payload = T())
    {
        std::vector<uint8_t> request(1, op);
        // An empty struct still has a size of 1, so without this test an operation without payload
        // would send a stray byte.
        if (!std::is_same<T, NoPayload>::value) {
            const uint8_t *bytes = reinterpret_cast<const uint8_t *>(&payload);
            request.insert(request.end(), bytes, bytes + sizeof payload);
        }
        BridgeReply reply;
        // The order is the wire order. Both arrays are read before the status is looked at, so
        // even a refused call leaves the pipe at the start of the next answer.
        if (!WriteAll(to_, request.data(), request.size()) ||
            !ReadAll(from_, &reply, sizeof reply) ||
            !ReadAll(from_, panel_.data(), panel_.size() * sizeof(int32_t)) ||
            !ReadAll(from_, sound_.data(), sound_.size() * sizeof(int32_t)))
            Fail(op, "the Wine bridge stopped answering: the DLL may have crashed");
        if (reply.status == BRIDGE_FLOAT_STATE_CHANGED)
            Fail(op, "the DLL did not give the host's floating-point state back");
        if (reply.status != 0)
            Fail(op, "the Wine bridge refused the operation");
        return reply;
    }

    /* An exception, so that the run on its way out still removes its
     * scratch folder and says why it stopped. */
    [[noreturn]] void Fail(BridgeOp op, const char *what)
    {
        std::string message = "operation '";
        message += static_cast<char>(op);
        message += "': ";
        message += what;
        throw std::runtime_error(message);
    }

    pid_t child_;
    int to_, from_;
    int32_t pointerBits_;
    std::vector<int32_t> panel_, sound_;
};

} // namespace

// Z: is the drive on which Wine by default shows the Unix root, so the path must be absolute:
// /opt/ats/a.dll becomes Z:\opt\ats\a.dll.
std::string WinePath(const std::string &nativePath)
{
    std::string path = "Z:" + nativePath;
    for (char &c : path)
        if (c == '/')
            c = '\\';
    return path;
}

namespace {

/* One start of the bridge: 0 when it said hello, else its hello's status,
 * or -1 when it said nothing at all. */
int StartOnce(const std::string &bridgePath, const std::string &dllPath, bool pipelined,
              BridgeProcess &bridge, std::string &error)
{
    int toBridge[2], fromBridge[2];
    // Close-on-exec keeps these descriptors out of Wine; the copies dup2 makes below do not carry
    // the flag, so they survive the exec as standard input and output.
    if (pipe2(toBridge, O_CLOEXEC) != 0 || pipe2(fromBridge, O_CLOEXEC) != 0) {
        error = "cannot create pipes";
        return 1;
    }
    std::string dll = WinePath(dllPath);
    pid_t child = fork();
    if (child == 0) {
        dup2(toBridge[0], 0);
        dup2(fromBridge[1], 1);
        /* Wine's server outlives the bridge; it must not hold our stderr. */
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        // The final 0 leaves a value the user has already set.
        setenv("WINEDEBUG", "-all", 0);
        setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 0);
        if (pipelined)
            setenv("ATS_BRIDGE_PIPELINE", "1", 1);
        const char *wine = getenv("ATS_WINE") ? getenv("ATS_WINE") : "wine";
        execlp(wine, wine, bridgePath.c_str(), dll.c_str(), static_cast<char *>(nullptr));
        // Reached only when the exec failed. _exit skips the exit handlers and stdio buffers
        // copied from the parent; the pipe closes, the parent reads no hello and StartBridge
        // counts a silent start.
        _exit(127);
    }
    // The parent must drop its copy of the bridge's write end, or the hello read below would never
    // see the end of the stream if the bridge died.
    close(toBridge[0]);
    close(fromBridge[1]);
    if (child < 0) {
        close(toBridge[1]);
        close(fromBridge[0]);
        error = "cannot start wine";
        return 1;
    }
    // From here on a write to a dead bridge returns an error, which Call turns into an exception;
    // the default signal would kill the whole process.
    signal(SIGPIPE, SIG_IGN);
    BridgeHello hello = {1, 0};
    bool spoke = ReadAll(fromBridge[0], &hello, sizeof hello);
    if (!spoke || hello.status != 0) {
        close(toBridge[1]);
        close(fromBridge[0]);
        waitpid(child, nullptr, 0);
        error = hello.status == BRIDGE_FLOAT_STATE_CHANGED
                    ? "loading " + dll + " changed the host's floating-point state"
                    : "the bridge could not load " + dll + " under wine";
        return spoke ? hello.status : -1;
    }
    bridge = {child, toBridge[1], fromBridge[0], hello.pointerBits};
    return 0;
}

} // namespace

/* Wine can fail to start a process on a heavily loaded machine, which says
 * nothing of the DLL: a bridge that said nothing is started again. */
bool StartBridge(const std::string &bridgePath, const std::string &dllPath, bool pipelined,
                 BridgeProcess &bridge, std::string &error)
{
    // Only -1 leads to another try, up to three in all; a hello with a bad status or a failed fork
    // ends the loop at once.
    int status = -1;
    for (int attempt = 1; status == -1 && attempt <= 3; attempt++)
        status = StartOnce(bridgePath, dllPath, pipelined, bridge, error);
    return status == 0;
}

std::unique_ptr<PluginHost> LoadWinePlugin(const std::string &bridgePath,
                                           const std::string &dllPath, std::string &error)
{
    BridgeProcess b;
    if (!StartBridge(bridgePath, dllPath, false, b, error))
        return nullptr;
    return std::unique_ptr<PluginHost>(new WineHost(b.child, b.to, b.from, b.pointerBits));
}
