#include "drive.h"

#include "plugin/config/confload.h"

#include <unistd.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>

const char *const driveCallNames[DRIVE_CALL_COUNT] = {
    "Elapse", "SetPower", "SetBrake", "SetReverser", "KeyDown", "KeyUp", "HornBlow",
    "DoorOpen", "DoorClose", "SetSignal", "SetBeaconData", "SetBeaconData (power gap)"};

const char *const trainNames[TRAIN_COUNT] = {"emu", "diesel", "steam"};

/* One stop-to-stop run: 120 s of 20 ms frames. */
enum { CYCLE_FRAMES = 6000, FRAME_MS = 20 };

std::string ReadTextFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string TrainConfig(const std::string &name)
{
    const std::string source = ATS_SOURCE_DIR;
    std::string path = source + "/examples/" + name + "/Varn_Zad1.cfg";
    std::string config = ReadTextFile(path);
    /* Missing, it would leave a drive with fewer devices than meant. */
    if (config.empty())
        throw std::runtime_error(path + " cannot be read");
    if (name != "emu")
        config += ReadTextFile(source + "/bench/configs/every-device.cfg");
    return config + ReadTextFile(source + "/bench/configs/" + name + ".cfg");
}

/* A configuration file of exactly 4096 bytes: the settings of the diesel
 * train with every device on, as many comment lines of the example's as
 * fill it up, and one more line to make up the last bytes. */
std::string Config4K()
{
    std::string settings, remarks;
    std::istringstream lines(TrainConfig("diesel"));
    for (std::string line; std::getline(lines, line);)
        (line[0] == ';' ? remarks : settings) += line + "\n";
    std::istringstream comments(remarks);
    for (std::string line; std::getline(comments, line);) {
        if (settings.size() + line.size() + 1 > 4096 - 2)
            break;
        settings += line + "\n";
    }
    return settings + ";" + std::string(4096 - settings.size() - 2, '-') + "\n";
}

std::string ProgramConfigPath()
{
    char path[4096];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    if (length < 3 || static_cast<size_t>(length) >= sizeof path)
        return "";
    return std::string(path, static_cast<size_t>(length) - 3) + "cfg";
}

static void Probe(const Drive *drive, DriveCall call, bool begin)
{
    if (drive->probe)
        drive->probe(call, begin);
}

static void Beacon(Drive *drive, int32_t type, int32_t signal, int32_t optional)
{
    DriveCall call = type == 20 ? CALL_GAP_BEACON : CALL_BEACON;
    Probe(drive, call, true);
    SetBeaconData(ATS_BEACONDATA{type, signal, 0.0f, optional});
    Probe(drive, call, false);
}

static void Call(Drive *drive, DriveCall call, int32_t value = 0)
{
    Probe(drive, call, true);
    switch (call) {
    case CALL_SET_POWER: SetPower(value); break;
    case CALL_SET_BRAKE: SetBrake(value); break;
    case CALL_SET_REVERSER: SetReverser(value); break;
    case CALL_KEY_DOWN: KeyDown(value); break;
    case CALL_KEY_UP: KeyUp(value); break;
    case CALL_HORN_BLOW: HornBlow(value); break;
    case CALL_DOOR_OPEN: DoorOpen(); break;
    case CALL_DOOR_CLOSE: DoorClose(); break;
    case CALL_SET_SIGNAL: SetSignal(value); break;
    default: break;
    }
    Probe(drive, call, false);
}

/* The key of a function as the configuration assigns it, if it does. */
static void Press(Drive *drive, ConfigKey function)
{
    int32_t key = Opt(function);
    if (key == -1)
        return;
    Call(drive, CALL_KEY_DOWN, key);
    Call(drive, CALL_KEY_UP, key);
}

/* Power 0.25 km/h/s per notch in the reverser's direction, brakes
 * 0.6 km/h/s per notch, a little resistance; a train slower than one
 * frame's braking stands. */
static void Move(Drive *drive, double seconds)
{
    const HandleCommand &h = drive->handles;
    double pull = h.brake == 0 ? 0.25 * h.power * h.reverser : 0.0;
    double slowing = 0.6 * h.brake + 0.02;
    double speed = drive->speed + pull * seconds;
    double step = slowing * seconds;
    if (std::fabs(speed) <= step)
        speed = pull != 0.0 ? speed : 0.0;
    else
        speed -= speed > 0 ? step : -step;
    drive->location += (drive->speed + speed) / 2.0 / 3.6 * seconds;
    drive->speed = static_cast<float>(speed);
}

static void Frame(Drive *drive)
{
    ATS_VEHICLESTATE state = {};
    state.location = drive->location;
    state.speed = drive->speed;
    state.time = drive->time;
    Probe(drive, CALL_ELAPSE, true);
    drive->handles = Elapse(state, drive->panel, drive->sound);
    Probe(drive, CALL_ELAPSE, false);
}

void StartDrive(Drive *drive, const std::string &config, DriveProbe probe)
{
    std::ofstream(ProgramConfigPath(), std::ios::binary) << config;
    *drive = Drive{};
    drive->probe = probe;
    drive->frameTime = FRAME_MS;
    drive->location = 1000.0;
    Load();
    SetVehicleSpec(ATS_VEHICLESPEC{8, 5, 0, 0, 4});
    Initialize(2);
    Call(drive, CALL_SET_BRAKE, 4);
    Call(drive, CALL_SET_REVERSER, 0);
    drive->time = FRAME_MS;
    Frame(drive);
}

void StopDrive(Drive *)
{
    Dispose();
}

/* Beacons passed while running, by frame of the cycle. */
static void Beacons(Drive *drive, int32_t k, int32_t cycle)
{
    switch (k) {
    case 700: Beacon(drive, 22, 0, 0); break;           /* leaving the filling point */
    case 800: Beacon(drive, 21, 0, cycle % 3 * 50); break; /* rain 0, 50, 100 */
    case 1000: Beacon(drive, 44000, 4, 0); break;       /* AWS clear */
    case 1200: Beacon(drive, 44000, 2, 0); break;       /* AWS warning */
    case 1400: Beacon(drive, 44001, 0, 0); break;       /* AWS always warns */
    case 1600: Beacon(drive, 44002, 4, 100); break;     /* TPWS overspeed, signal clear */
    case 1700: Beacon(drive, 44004, 0, 200); break;     /* TPWS overspeed sensor */
    case 1800: Beacon(drive, 44003, 5, 0); break;       /* train stop, signal clear */
    case 1950: Beacon(drive, 44003, 0, 0); break;       /* train stop at danger, overridden */
    case 2000: Beacon(drive, 20, 0, 15); break;         /* power gap of 15 m */
    case 2300: Beacon(drive, 20, 0, 60); break;         /* power gap of 60 m */
    case 2700: /* every fourth run a train stop at danger trips the brake */
        if (cycle % 4 == 3)
            Beacon(drive, 44003, 0, 0);
        break;
    case 3700: Beacon(drive, 22, 0, 1); break;          /* entering the filling point */
    case 3800: Beacon(drive, 23, 0, cycle % 2 ? 1 : 255); break; /* door side */
    default: break;
    }
}

/* The driver, by frame of the cycle: doors at the stop, then away, run,
 * coast and brake to the next stop. */
static void Driver(Drive *drive, int32_t k, int32_t cycle)
{
    if (k == 10)
        Call(drive, CALL_DOOR_OPEN);
    else if (k == 480)
        Call(drive, CALL_DOOR_CLOSE);
    else if (k == 490)
        Call(drive, CALL_HORN_BLOW, cycle % 2);
    else if (k == 500) {
        Call(drive, CALL_SET_REVERSER, 1);
        Press(drive, K_awsacknowledgekey); /* ends the start-up test */
        Press(drive, K_gearupkey);
        Press(drive, K_automatic);
        Press(drive, K_injectortogglekey);
        Press(drive, K_wiperonkey);
    } else if (k > 500 && k <= 530 && k % 3 == 0)
        Press(drive, K_cutoffincreasekey);
    else if (k == 540) {
        Call(drive, CALL_SET_BRAKE, 0);
        Press(drive, K_wiperonkey);
    } else if (k > 540 && k <= 665 && k % 25 == 15)
        Call(drive, CALL_SET_POWER, (k - 540) / 25 + 1);
    else if (k == 1230 || k == 1430)
        Call(drive, CALL_KEY_DOWN, Opt(K_awsacknowledgekey));
    else if (k == 1260 || k == 1460)
        Call(drive, CALL_KEY_UP, Opt(K_awsacknowledgekey));
    else if (k == 1900)
        Press(drive, K_tpwsoverridekey);
    else if (k == 2500 || k == 2520)
        Press(drive, K_reminderkey);
    else if (k == 2600)
        Call(drive, CALL_SET_SIGNAL, cycle % 5);
    else if (k >= 3000 && k < 3125 && k % 25 == 0)
        Call(drive, CALL_SET_POWER, 4 - (k - 3000) / 25);
    else if (k == 3500)
        Call(drive, CALL_SET_BRAKE, 3);
    else if (k == 5000 || k == 5020)
        Press(drive, K_wiperoffkey);
    else if (k == 5900) {
        Press(drive, K_injectortogglekey);
        Press(drive, K_automatic);
        for (int i = 0; i < 4; i++)
            Press(drive, K_geardownkey);
        Press(drive, K_cutoffdecreasekey);
        Call(drive, CALL_SET_BRAKE, 4);
        Call(drive, CALL_SET_REVERSER, 0);
    }
    if (k % 500 == 250)
        Press(drive, K_vigilancekey);
    if (k % 500 == 300 && drive->speed == 0.0f)
        Press(drive, K_tpwsresetkey);
}

void DriveStep(Drive *drive)
{
    int32_t k = drive->frame % CYCLE_FRAMES;
    int32_t cycle = drive->frame / CYCLE_FRAMES;
    Driver(drive, k, cycle);
    Beacons(drive, k, cycle);
    drive->frame++;
    drive->time += drive->frameTime;
    Move(drive, drive->frameTime / 1000.0);
    Frame(drive);
}

void DrivePause(Drive *drive, int32_t pauseMs)
{
    drive->time += pauseMs;
    Move(drive, pauseMs / 1000.0);
    Frame(drive);
}
