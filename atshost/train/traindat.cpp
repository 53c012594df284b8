/*
 * Turns the bytes of a train.dat into a TrainDat with diagnostics, then computes masses,
 * accelerations and the plug-in's vehicle data from it. ParseTrainDat cleans the lines, judges the
 * version line and walks the rest: a line starting with '#' opens a section, the others are read
 * by their place in it. A Reading carries the section, the position and the seen flags between
 * those steps. CheckWhole must run last, because its rules join values from sections that may come
 * in any order. The functions after ParseTrainDat only read the finished TrainDat.
 */
#include "train/traindat.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cmath>
#include <cstdlib>

#include "train/trainfile.h"

namespace {

using Diagnostics = std::vector<Diagnostic>;

/* The simulator's internal unit is m/s and m/s²; 1 of it in km/h(/s). */
const double INTERNAL_ONE = 3.6;

// In lower case, because ReadHeader compares them with the lowered first line.
const char *const SECTIONS_AS_HEADER[] = {"#acceleration", "#deceleration", "#delay", "#move",
                                          "#brake",        "#pressure",     "#handle", "#cab",
                                          "#car",          "#device"};

/* A line as the simulator reads it: from the first ';' removed, trimmed,
 * a trailing comma (Excel's) dropped. */
std::string CleanLine(const std::string &line)
{
    // With no ';' find gives npos and substr keeps the whole line. The second trim is for a blank
    // before the comma: "5 , ; power" becomes "5 ," and then "5".
    std::string text = TrainTrim(line.substr(0, line.find(';')));
    if (!text.empty() && text.back() == ',')
        text = TrainTrim(text.substr(0, text.size() - 1));
    return text;
}

// accepted is set first and cleared only on the last path, so an unknown "bve" version is an error
// but still a train. version122 has to be known before any curve is read, since ReadCurve converts
// exponents by it.
void ReadHeader(const std::string &text, int line, TrainDat &train, Diagnostics &out)
{
    std::string id = TrainLower(text);
    train.accepted = true;
    if (id == "bve1200000" || id == "bve1210000" || id == "bve1220000") {
        train.version122 = true;
        return;
    }
    if (id == "bve2000000" || id == "bve2060000" || id == "openbve")
        return;
    // Only digits may follow: "openbve15" passes, while "openbve1.5" falls through to the
    // rejection at the end.
    if (id.compare(0, 7, "openbve") == 0 && id.find_first_not_of("0123456789", 7) == std::string::npos)
        return;
    // ParseTrainDat starts its walk at this same line, so the section it names is still opened.
    for (const char *section : SECTIONS_AS_HEADER)
        if (id == section) {
            out.push_back({line, SEV_WARNING,
                           "no version line: the simulator reads the file with version 2.0 rules"});
            return;
        }
    if (id.compare(0, 3, "bve") == 0) {
        out.push_back({line, SEV_ERROR,
                       "unknown BVE version '" + text +
                           "': the simulator reads version 2.0 rules"});
        return;
    }
    train.accepted = false;
    out.push_back({line, SEV_ERROR,
                   "the first line '" + text +
                       "' is no version the simulator knows (BVE2000000, BVE1220000, "
                       "OPENBVE ...): it does not take the folder as a train; the rest of "
                       "the file is checked as version 2.0"});
}

// State kept from line to line. Both references point into the caller's TrainDat, which must
// outlive this.
struct Reading {
    Reading(TrainDat &t, Diagnostics &d) : train(t), out(d) {}
    TrainDat &train;
    Diagnostics &out;
    std::string section;
    int sectionLine = 0;
    // Counts the lines since the section opened, blank and comment-only ones included, so an empty
    // line passes over a value and leaves it as it was.
    int position = 0;
    // These tell a value the file gives from an equal default that was never touched.
    bool handleSeen = false, powerSeen = false, brakeSeen = false, accelerationSeen = false;
    bool carSeen = false, motorCarsSeen = false;
    int accelerationLine = 0;
};

/* A value that must be above 0: 1 in the simulator's own unit otherwise. */
double Positive(double v, const char *what, int line, Diagnostics &out)
{
    if (v > 0)
        return v;
    out.push_back({line, SEV_ERROR,
                   std::string(what) + " must be above 0: the simulator uses 1 m/s(²) instead"});
    return INTERNAL_ONE;
}

// A field that is no number counts as 0, which ends as 3.6 from Positive, or as 1 for e. Text
// after the fifth field is ignored. "2,2" gives a0 = a1 = 2, v1 = v2 = 3.6, e = 1 and three
// errors: one for the count, one each for v1 and v2.
void ReadCurve(Reading &r, const std::string &text, int line)
{
    std::vector<double> parts;
    size_t start = 0;
    while (parts.size() < 5) {
        size_t comma = text.find(',', start);
        double v = 0;
        // A failed read can leave an infinite value in v, hence the reset.
        if (!TrainLooseNumber(text.substr(start, comma == std::string::npos ? comma : comma - start), v))
            v = 0;
        parts.push_back(v);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    if (parts.size() < 5) {
        r.out.push_back({line, SEV_ERROR,
                         "an acceleration curve needs five values: a0, a1, v1, v2, e"});
        parts.resize(5, 0);
    }
    AccelCurve c{Positive(parts[0], "a0", line, r.out), Positive(parts[1], "a1", line, r.out),
                 Positive(parts[2], "v1", line, r.out), Positive(parts[3], "v2", line, r.out),
                 parts[4] > 0 ? parts[4] : 1};
    // Done before the exponent conversion, which uses v2. Where both are equal the 1/v stretch is
    // simply empty.
    if (c.v2 < c.v1) {
        r.out.push_back({line, SEV_ERROR, "v2 is below v1: the simulator raises it to v1"});
        c.v2 = c.v1;
    }
    if (r.train.version122) {
        // e is above 0 here, so the logarithm is defined. An e of 1 stays 1; 0.98 with v2 = 40
        // gives 1 + 40 * 0.0202 / 0.811, about 2.0. Results of 0 or below become 1, those above 4
        // become 4.
        c.e = 1 - c.v2 * std::log(c.e) / std::log(9.0 / 4.0);
        c.e = c.e <= 0 ? 1 : c.e > 4 ? 4 : c.e;
    }
    // Faulty curves are stored as well, so that later ones keep their notch: curves[0] belongs to
    // P1.
    r.train.curves.push_back(c);
}

/* A notch count must be above 0; the simulator puts 8 in its place. */
void ReadNotches(Reading &r, bool isNumber, int v, int line, int &notches, const char *what)
{
    // The 8 is TrainDat's initial value, left in place here, so that default and the message have
    // to agree.
    if (isNumber && v > 0)
        notches = v;
    else
        r.out.push_back({line, SEV_ERROR, std::string(what) + " notches must be above 0: the simulator uses 8"});
}

void ReadHandle(Reading &r, int position, bool isNumber, int v, int line)
{
    // A number outside 0 ... 3 becomes 0; an unreadable one leaves the type as it was.
    if (position == 0 && isNumber)
        r.train.handleType = v >= 0 && v <= 3 ? v : 0;
    if (position == 1) {
        // Set for a faulty line too, or CheckWhole would report the same notches a second time.
        r.powerSeen = true;
        ReadNotches(r, isNumber, v, line, r.train.powerNotches, "power");
    }
    if (position == 2) {
        r.brakeSeen = true;
        ReadNotches(r, isNumber, v, line, r.train.brakeNotches, "brake");
    }
    if (position == 3 && isNumber)
        r.train.reduceSteps = v;
}

/* Car counts beyond 32 bits read as no number, as the simulator's integer
 * reader rejects them. */
void ReadCar(Reading &r, int position, bool isNumber, double v, bool isInteger, int whole)
{
    if (!isNumber)
        return;
    switch (position) {
    case 0: r.train.motorMass = v; break;
    case 1:
        // Seen even when the count does not fit an int and the old one stays. A count of 0 or
        // below is stored as it is, for CheckWhole to report and raise.
        r.motorCarsSeen = true;
        if (isInteger)
            r.train.motorCars = whole;
        break;
    case 2: r.train.trailerMass = v; break;
    case 3:
        if (isInteger)
            r.train.trailerCars = std::max(0, whole);
        break;
    // Rounded first: 0.6 counts as a motor car, 1.5 becomes 2 and does not.
    case 5: r.train.frontCarIsMotor = std::nearbyint(v) == 1; break;
    case 6: r.train.carWidth = v; break;
    case 7: r.train.carHeight = v; break;
    case 9: r.train.frontalArea = v; break;
    default: break;
    }
}

void ReadPerformance(Reading &r, int position, bool isNumber, double v, int line)
{
    // Indexed by position; a null marks a line that is counted but not used. The position is
    // tested before the index, as a section may run past five lines.
    double *const values[] = {&r.train.deceleration, nullptr, nullptr, &r.train.rollingResistance,
                              &r.train.dragCoefficient};
    if (!isNumber || position >= 5 || !values[position])
        return;
    if (v < 0)
        r.out.push_back({line, SEV_ERROR, "a negative value is rejected: the default stays"});
    else
        *values[position] = v;
}

void ReadEntry(Reading &r, const std::string &text, int line)
{
    const std::string &s = r.section;
    // Curves are taken in order and not by position, so blank lines between them do not matter.
    if (s == "#acceleration") {
        if (!text.empty())
            ReadCurve(r, text, line);
        return;
    }
    int position = r.position++;
    double v = 0;
    // Both readings are made once for all sections. A handler must look at the flag before the
    // value, which means nothing after a failed read.
    bool isNumber = TrainLooseNumber(text, v);
    int whole = 0;
    bool isInteger = TrainLooseInteger(text, whole);
    if (s == "#handle")
        ReadHandle(r, position, isInteger, whole, line);
    else if (s == "#car")
        ReadCar(r, position, isNumber, v, isInteger, whole);
    else if (s == "#performance" || s == "#deceleration")
        ReadPerformance(r, position, isNumber, v, line);
    else if (s == "#pressure" && isNumber && v > 0 && (position == 0 || position == 1))
        (position == 0 ? r.train.servicePressure : r.train.emergencyPressure) = v; else if (s == "#delay" && isNumber && (position == 0 || position == 1))
        (position == 0 ? r.train.delayPowerUp : r.train.delayPowerDown) = v;
    else if (s == "#brake" && position == 0 && isInteger) {
        if (whole < 0 || whole > 2)
            r.out.push_back({line, SEV_ERROR,
                             "brake type " + std::to_string(whole) +
                                 " is none of 0, 1, 2: the simulator uses 0"});
        r.train.brakeType = whole >= 0 && whole <= 2 ? whole : 0;
    } else if (s == "#device" && isInteger && (position == 3 || position == 4))
        (position == 3 ? r.train.constSpeedDevice : r.train.holdBrakeDevice) = whole;
}

// The whole lowered line is the name, so further text on it makes a name that ReadEntry does not
// know. Opening a section again restarts its positions, and its values overwrite the earlier ones.
void OpenSection(Reading &r, const std::string &text, int line)
{
    r.section = TrainLower(text);
    r.sectionLine = line;
    r.position = 0;
    if (r.section == "#handle")
        r.handleSeen = true;
    if (r.section == "#car")
        r.carSeen = true;
    if (r.section == "#acceleration") {
        /* A second, shorter list replaces the first entirely. */
        r.accelerationSeen = true;
        // CheckWhole puts its warning about too few curves at this line, that of the last such
        // section.
        r.accelerationLine = line;
        r.train.curves.clear();
    }
    if (r.section == "#cockpit")
        r.section = "#cab";
}

void CheckWhole(Reading &r)
{
    TrainDat &t = r.train;
    if (!r.handleSeen)
        r.out.push_back({0, SEV_ERROR, "no #HANDLE section: the simulator uses 8 power and 8 "
                                       "brake notches"});
    else {
        if (!r.powerSeen)
            r.out.push_back({0, SEV_ERROR, "#HANDLE gives no power notches: the simulator uses 8"});
        // Automatic air needs no brake notches: VehicleSpecOf reports 2 for it whatever the file
        // says.
        if (!r.brakeSeen && t.brakeType != BRAKE_AUTOMATIC_AIR)
            r.out.push_back({0, SEV_ERROR, "#HANDLE gives no brake notches: the simulator uses 8"});
    }
    if (!r.carSeen)
        r.out.push_back({0, SEV_WARNING, "no #CAR section: the simulator makes one motor car of 1 kg"});
    // MotorCarMultiplier divides by motorCars, so it must leave here as at least 1.
    if (t.motorCars < 1) {
        if (r.motorCarsSeen)
            r.out.push_back({0, SEV_WARNING, "no motor car in #CAR: the simulator makes one"});
        t.motorCars = 1;
    }
    if (t.trailerCars > 0 && t.trailerMass <= 0) {
        r.out.push_back({0, SEV_ERROR, "trailer cars without a mass above 0: the simulator uses 1 kg"});
        t.trailerMass = 0.001;
    }
    // Set here and not in ReadHandle, because #BRAKE may come after #HANDLE.
    if (t.brakeType == BRAKE_AUTOMATIC_AIR)
        t.handleType = 0;
    if (!r.accelerationSeen)
        r.out.push_back({0, SEV_WARNING, "no #ACCELERATION section: the train has no traction"});
    else if (t.curves.size() < size_t(t.powerNotches))
        r.out.push_back({r.accelerationLine, SEV_WARNING,
                         std::to_string(t.curves.size()) + (t.curves.size() == 1 ? " acceleration curve for " : " acceleration curves for ") +
                             std::to_string(t.powerNotches) +
                             " power notches: the notches without one give no traction"});
}

} // namespace

TrainDat ParseTrainDat(const std::string &bytes)
{
    TrainDat train;
    std::vector<TextLine> lines = TrainFileLines(bytes);
    std::vector<std::string> texts;
    // Emptied lines stay in the list, so that texts and lines share an index and the positions in
    // a section hold.
    for (const TextLine &line : lines)
        texts.push_back(CleanLine(line.text));
    /* The version is the first line with anything left once comments are
     * gone: a file may start with a comment line. */
    size_t header = 0;
    while (header < lines.size() && texts[header].empty())
        header++;
    // accepted is still false on this return.
    if (header == lines.size()) {
        bool comments = bytes.find(';') != std::string::npos;
        train.diagnostics.push_back({0, SEV_ERROR, std::string("the file is empty") +
                                                       (comments ? ", nothing but comments" : "") +
                                                       ": the simulator does not load the train"});
        return train;
    }
    ReadHeader(texts[header], lines[header].number, train, train.diagnostics);
    Reading r(train, train.diagnostics);
    // Starts at the header itself, so that a file without a version line gets its first section
    // opened. Lines between the version and the first section are passed over.
    for (size_t i = header; i < lines.size(); i++) {
        const std::string &text = texts[i];
        if (!text.empty() && text[0] == '#')
            OpenSection(r, text, lines[i].number);
        else if (i > header && !r.section.empty())
            ReadEntry(r, text, lines[i].number);
    }
    CheckWhole(r);
    return train;
}

// The pieces meet: at v2 the last one reduces to v1 * a1 / v2. With a1 = 2, v1 = 30, v2 = 60 and e
// = 2 it gives 60 / 60 = 1 at 60 km/h and 3600 / 14400 = 0.25 at 120.
double CurveAcceleration(const AccelCurve &c, double kmh)
{
    if (kmh <= 0)
        return c.a0;
    if (kmh < c.v1)
        return c.a0 + (c.a1 - c.a0) * kmh / c.v1;
    if (kmh < c.v2)
        return c.v1 * c.a1 / kmh;
    return c.v1 * c.a1 * std::pow(c.v2, c.e - 1) / std::pow(kmh, c.e);
}

// The mass of all cars over that of the motor cars. Two motor cars of 30 t and four trailers of 20
// t give 1 + 80 / 60, about 2.33, so that 60 t of motor cars move 140 t at the curve's
// acceleration. Without trailers it is 1.
double MotorCarMultiplier(const TrainDat &t)
{
    return 1 + (t.trailerCars * t.trailerMass) / (t.motorCars * t.motorMass);
}

double TrainMass(const TrainDat &t)
{
    return t.motorCars * t.motorMass + t.trailerCars * t.trailerMass;
}

// With no area given, the default width and height make 0.6 * 2.6 * 3.6 = 5.616 m².
double FrontalArea(const TrainDat &t)
{
    return t.frontalArea > 0 ? t.frontalArea : 0.6 * t.carWidth * t.carHeight;
}

VehicleSpec VehicleSpecOf(const TrainDat &t)
{
    VehicleSpec spec;
    bool air = t.brakeType == BRAKE_AUTOMATIC_AIR;
    // The hold brake moves atsNotch from 1 to 2, so it counts only where a second brake notch
    // exists.
    bool hold = !air && t.holdBrakeDevice == 1 && t.brakeNotches > 1;
    spec.brakeNotches = air ? 2 : t.brakeNotches;
    spec.powerNotches = t.powerNotches;
    spec.atsNotch = hold ? 2 : 1;
    /* Ties go to the even number, as the simulator rounds: 15 notches give 10. */
    spec.b67Notch = static_cast<int>(std::nearbyint(0.7 * spec.brakeNotches));
    // Added in 64 bits, because two large counts from #CAR could overflow an int.
    spec.cars = static_cast<int>(std::min<int64_t>(int64_t(t.motorCars) + t.trailerCars, INT32_MAX));
    return spec;
}
