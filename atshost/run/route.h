/* A route scenario: the train, its route, what the driver does, and what
 * the author expects to happen, read from a TOML file. Panel and sound
 * elements and keys may be named by the configuration keys that point at
 * them, so the scenario is read together with its configuration. */
#pragma once
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "check/cfgfile.h"
#include "train/traindat.h"

/* One mistake in a scenario, at its line (0: the file as a whole). */
struct RouteProblem {
    int line;
    std::string message;
};

/* Every mistake found in one reading of a scenario, each as
 * "file:line: message", in the order of the file; what() is all of them,
 * a line each. */
struct RouteError : std::runtime_error {
    RouteError(const std::string &file, int line, const std::string &message);
    RouteError(const std::string &file, const std::vector<RouteProblem> &problems);
    std::vector<std::string> messages;
};

/* Which simulator the desk host behaves like, where the plug-in can tell
 * them apart: horn numbering, sound commands, handles out of range, unload. */
enum HostProfile { PROFILE_BVE4, PROFILE_OPENBVE };
/* False when the name is neither "bve4" nor "openbve". */
bool HostProfileNamed(const std::string &name, HostProfile &profile);
const char *HostProfileName(HostProfile profile);

/* The longest run a scenario may ask for, s: a day on the host's clock. */
const double ROUTE_MAX_SECONDS = 24 * 3600;

/* Horns in BVE 4's numbering; the profile decides what HornBlow is given. */
enum Horn { HORN_PRIMARY, HORN_SECONDARY, HORN_MUSIC };
const char *HornName(int32_t horn);

struct Train {
    int brakeNotches = 8;
    int powerNotches = 5;
    double acceleration = 1.0;          /* m/s² at full power */
    double serviceDeceleration = 1.0;   /* m/s² at full service */
    double emergencyDeceleration = 1.4; /* m/s² */
    double resistance = 0.02;           /* m/s² at a stand */
    double resistanceTop = 0.2;         /* m/s² at top speed; grows with the speed squared */
    double topSpeed = 120;              /* km/h: no traction at or above it (with curves: only where resistanceTop holds) */
    int initMode = 2;                   /* Initialize's brake mode */
    int atsNotch = 0, b67Notch = 0, cars = 1; /* the rest of the vehicle data */
    /* From train.dat: the acceleration of each power notch by speed; when
     * empty, the acceleration above shared out evenly over the notches. */
    std::vector<AccelCurve> curves;
};

/* The vehicle data and the dynamics of a train.dat in place of the route's;
 * the brake mode of Initialize stays the route's. */
void UseTrainDat(Train &train, const TrainDat &dat);
/* m/s² the motors give at a power notch and a speed (m/s, either sign),
 * before brake and resistances. */
double TractionOf(const Train &train, int notch, double speed);

/* One driver's action; several may come together. */
struct DriverAction {
    std::optional<int32_t> reverser, brake, power, horn, initialize;
    std::vector<int32_t> keysDown, keysUp, keyPresses;
    /* A jump to a station (an index into Route::stations), or a restart:
     * a jump to the start position and time. */
    std::optional<size_t> jump;
    bool restart = false;
    double hold = 0.2; /* s a pressed key stays down */
    int doors = 0;     /* 1 open, -1 close */
    std::string note;
};

/* When something happens: at a time (s from the start) or at a place (the
 * first frame at or beyond it, running forwards). */
struct Trigger {
    bool atPlace = false;
    double value = 0;
};

struct TimedAction {
    Trigger when;
    DriverAction action;
    int line;
};

/* A panel or sound element, named by number or by a configuration key. */
struct ElementRef {
    bool sound = false;
    int32_t index = -1;
    std::string label; /* "panel 40 tpwsindicator=" */
};

/* When the element turns to the value, the driver acts after a delay. */
struct Reaction {
    ElementRef element;
    int32_t becomes;
    double after;              /* s */
    double from = 0, until = 1e12; /* s: the reaction watches only then */
    int times = -1;            /* how often it may act; -1 always */
    DriverAction action;
    int line;
};

struct Expectation {
    Trigger when;
    std::optional<int32_t> brake, power, reverser;
    std::optional<ElementRef> element;
    /* An exact value, or for a gauge whose reading drifts from frame to
     * frame, the least and the greatest value that pass. */
    std::optional<int32_t> value, valueMin, valueMax;
    std::optional<double> speedMin, speedMax; /* km/h */
    /* A device (AtsRequestSource) that must hold one of the handles named
     * here, or any handle when none is named. */
    std::optional<int> cause;
    std::string note;
    int line;
};

struct RouteBeacon {
    double at;
    int32_t type, signal, optional;
    std::string signalName; /* takes that signal's aspect when passed */
};

struct AspectChange {
    double time; /* s */
    int32_t aspect;
};

struct RouteSignal {
    std::string name;
    int32_t aspect;
    std::vector<AspectChange> changes;
};

struct Gradient {
    double at;      /* m */
    double permille; /* rising in the direction of increasing location */
};

/* A place a jump may go to, with the clock the host sets there. */
struct Station {
    std::string name;
    double at;   /* m */
    double time; /* s on the host's clock, as [start] time */
};

struct Route {
    std::string file;
    std::string title;
    std::string cfgPath; /* the configuration beside the library for the run */
    CfgFile cfg;
    Train train;
    double startLocation = 0, startSpeed = 0, startTime = 0;
    int32_t startReverser = 0, startBrake = 0, startPower = 0;
    int32_t frameMs = 20, jitterMs = 0;
    uint32_t seed = 1;
    double untilTime = 600;      /* s from the start */
    std::optional<double> untilLocation;
    std::vector<RouteBeacon> beacons;
    std::vector<RouteSignal> signals;
    std::vector<Gradient> gradients;
    std::vector<Station> stations;
    HostProfile profile = PROFILE_BVE4;
    std::vector<TimedAction> actions;
    std::vector<Reaction> reactions;
    std::vector<Expectation> expectations;
};

/* Reads the scenario and its configuration (cfgOverride, when not empty,
 * in place of the one the scenario names); a train folder's train.dat,
 * when given, in place of the scenario's [train]. Reads on after a
 * mistake, and throws RouteError with every one it found. */
Route LoadRoute(const std::string &path, const std::string &cfgOverride,
                const TrainDat *trainDat = nullptr);
/* The same from text, the configuration given as text. */
Route ParseRoute(const std::string &tomlText, const std::string &cfgText,
                 const std::string &fileName = "route.toml", const TrainDat *trainDat = nullptr);
