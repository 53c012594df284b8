/*
 * Turns the requests and refusals that the native library lists into short English phrases, and
 * picks out which requests explain a handle's position. CausesText() asks CausesOf() for the
 * requests that matter, in order, and CauseText() for the words of each one. A request counts as
 * holding the handle when its notch is the effective one, which InEffect() decides for both.
 * Refusals take a separate path and depend only on their reason and numbers. Nothing is kept
 * between calls; the lists stay the caller's.
 */
#include "run/causes.h"

#include <cstdio>
#include <optional>

namespace {

// Indexed by the source's number, so the order must be that of the ATS_BY_ constants. The
// assertion below catches a missing name, but not two that changed places.
const char *const NAMES[] = {
    "driver",    "aws",  "tpws",        "vigilance", "overspeed",       "doors",
    "power gap", "reminder", "neutral reverser", "reverser lock", "traction interlock",
    "gearbox",   "fuel", "temperature", "cutoff",    "boiler",          "steam reverser",
};
const int NAME_COUNT = sizeof NAMES / sizeof NAMES[0];
static_assert(NAME_COUNT == ATS_BY_STEAM_REVERSER + 1, "a name for every source");

// Both numbers are always passed on; a format with one placeholder ignores the second. Text beyond
// 159 characters is cut off.
std::string Format(const char *format, double a, double b = 0)
{
    char text[160];
    snprintf(text, sizeof text, format, a, b);
    return text;
}

/* Small counts as words, as a driver says them. */
std::string Count(int32_t n)
{
    const char *const words[] = {"none", "one", "two", "three", "four", "five", "six",
                                 "seven", "eight", "nine", "ten"};
    return n >= 0 && n <= 10 ? words[n] : std::to_string(n);
}

std::string TpwsText(const AtsRequest &r)
{
    // The value tells which of the events it was, and for the two overspeed ones the other number
    // is the speed in km/h. Any other value gets the general wording at the end.
    switch (r.value) {
    case 44003: return "TPWS train stop passed at danger";
    case 44002:
        return Format("TPWS overspeed sensor of a signal at danger passed above %.0f km/h", r.of);
    case 44004: return Format("TPWS overspeed sensor passed above %.0f km/h", r.of);
    }
    return "TPWS brake demand";
}

std::string GearboxText(const AtsRequest &r)
{
    if (r.value == 0)
        return "gearbox in neutral";
    return "gear " + std::to_string(r.value) + " of " + std::to_string(r.of) + " at its limit";
}

} // namespace

// The match is exact, capitals and spaces included: "power gap" is found, "Power gap" gives -1.
int CauseSourceByName(const std::string &name)
{
    for (int i = 0; i < NAME_COUNT; i++)
        if (name == NAMES[i])
            return i;
    return -1;
}

const char *CauseSourceName(int source)
{
    return source >= 0 && source < NAME_COUNT ? NAMES[source] : "unknown";
}

std::string CauseSourceNames()
{
    std::string all;
    for (const char *name : NAMES)
        all += (all.empty() ? "\"" : ", \"") + std::string(name) + "\"";
    return all;
}

std::string CauseText(const AtsRequest &r)
{
    // Only the doors need this: the same device asks for a brake notch and for a power notch, and
    // each has its own wording.
    bool brake = r.kind == ATS_REQUEST_BRAKE;
    switch (r.source) {
    case ATS_BY_DRIVER: return r.kind == ATS_REQUEST_REVERSER ? "driver's reverser" : "driver's handle";
    // Times come in milliseconds: 2700 reads as 2.7 s.
    case ATS_BY_AWS: return Format("AWS warning not acknowledged within %.1f s", r.value / 1000.0);
    case ATS_BY_TPWS: return TpwsText(r);
    case ATS_BY_VIGILANCE:
        return Format("vigilance alarm not acknowledged within %.1f s", r.value / 1000.0);
    case ATS_BY_OVERSPEED: return Format("overspeed: %.0f km/h, limit %.0f km/h", r.value, r.of);
    case ATS_BY_DOORS: return brake ? "doors open: door brake" : "doors open: power lock";
    // The plural follows the total and not the number in the gap: "one of two shoes in a gap".
    case ATS_BY_POWER_GAP:
        return Count(r.value) + " of " + Count(r.of) + (r.of == 1 ? " shoe" : " shoes") +
               " in a gap";
    case ATS_BY_REMINDER: return "driver's reminder set";
    case ATS_BY_NEUTRAL_REVERSER: return "reverser in neutral";
    case ATS_BY_REVERSER_LOCK: return "reverser moved while running: neutral until restart";
    case ATS_BY_TRACTION_INTERLOCK:
        return "traction interlock: brake applied, power handle to 0 to take power again";
    case ATS_BY_GEARBOX: return GearboxText(r);
    case ATS_BY_FUEL: return "fuel tank empty";
    case ATS_BY_TEMPERATURE: return Format("engine overheated: %.0f, limit %.0f", r.value, r.of);
    case ATS_BY_CUTOFF: return Format("cut-off %.0f %%", r.value);
    case ATS_BY_BOILER: return Format("boiler pressure %.0f of %.0f", r.value, r.of);
    case ATS_BY_STEAM_REVERSER: return "steam reverser follows the cut-off";
    }
    // A source without words here is still named by its number, so that nothing is dropped
    // silently.
    return "unknown device " + std::to_string(r.source);
}

std::string RefusalText(const AtsRefusal &r)
{
    switch (r.reason) {
    case ATS_REFUSED_TPWS_RESET_MOVING: return "TPWS reset refused: the train is moving";
    case ATS_REFUSED_TPWS_RESET_EARLY:
        return Format("TPWS reset refused: stop delay %.1f s left", r.value / 1000.0);
    case ATS_REFUSED_TPWS_OVERRIDE:
        return r.value == 1 ? "TPWS override refused: a TPWS brake demand is in force"
                            : "TPWS override refused: the start-up test is not done";
    case ATS_REFUSED_AWS_NO_WARNING: return "AWS acknowledge refused: no AWS warning in force";
    case ATS_REFUSED_AWS_BRAKE_MOVING:
        return "AWS acknowledge refused: the AWS brake is released only at a stand";
    case ATS_REFUSED_GEAR_POWER_ON:
        return "gear change refused: power handle at " + std::to_string(r.value) +
               ", gears change at 0";
    case ATS_REFUSED_GEAR_AT_END:
        // The value is the gear that was engaged: 0 is the neutral end, anything else is told as
        // the upper end, as in "already in gear 4 of 4".
        return r.value == 0 ? std::string("gear change refused: already in neutral")
                            : "gear change refused: already in gear " + std::to_string(r.value) +
                                  " of " + std::to_string(r.of);
    case ATS_REFUSED_REVERSER_MOVING:
        return "reverser refused: only neutral can be chosen while moving";
    case ATS_REFUSED_POWER_DOORS_OPEN: return "power refused: doors open, the power lock holds 0";
    }
    return "refused, reason " + std::to_string(r.reason);
}

namespace {

/* The traction models request the driver's notch less what they cannot
 * give: at the driver's own notch they limit nothing. */
bool FollowsDriver(int32_t source)
{
    return source == ATS_BY_GEARBOX || source == ATS_BY_CUTOFF || source == ATS_BY_BOILER;
}

/* The driver's notch, or none. */
std::optional<int32_t> DriverNotch(const std::vector<AtsRequest> &requests, int32_t kind)
{
    for (const AtsRequest &r : requests)
        if (r.kind == kind && r.count > 0 && r.source == ATS_BY_DRIVER)
            return r.notch;
    return std::nullopt;
}

} // namespace

bool InEffect(const AtsRequest &r, int32_t effective)
{
    // The interlock counts whatever its notch says, so a comparison of notches alone would miss
    // it.
    return r.notch == effective || r.source == ATS_BY_TRACTION_INTERLOCK;
}

// The pointers lead into the caller's list and hold only as long as that list lives and is not
// changed.
std::vector<const AtsRequest *> CausesOf(const std::vector<AtsRequest> &requests, int32_t kind,
                                         int32_t effective)
{
    std::vector<const AtsRequest *> inEffect, driver, others;
    std::optional<int32_t> driverNotch = DriverNotch(requests, kind);
    for (const AtsRequest &r : requests) {
        // With the driver at power 4, a gearbox that asks for 4 or 5 limits nothing and is left
        // out, while one that asks for 3 stays. Without a driver's notch there is nothing to
        // measure against, and it stays too.
        bool limitsNothing = FollowsDriver(r.source) && driverNotch && r.notch >= *driverNotch;
        // A count of 0 or less means that the request is not in force.
        if (r.kind != kind || r.count <= 0 || limitsNothing)
            continue;
        bool held = InEffect(r, effective);
        if (r.source == ATS_BY_DRIVER)
            (held ? driver : others).push_back(&r);
        else
            (held ? inEffect : others).push_back(&r);
    }
    // The driver is the cause only when no device holds the effective notch; otherwise the handle
    // would be explained by someone who did not decide it.
    if (inEffect.empty())
        inEffect = driver;
    /* A device's further notches say nothing more than the one in effect
     * (a gap's shoes before the last one): each device once. */
    auto listed = [&inEffect](const AtsRequest *r) {
        // The list is seen by reference, so devices added in the loop below are found here as
        // well.
        for (const AtsRequest *l : inEffect)
            if (l->source == r->source)
                return true;
        return false;
    };
    // What the driver asks for without getting it is no cause and stays out; devices waiting at
    // another notch follow in the order of the requests.
    for (const AtsRequest *r : others)
        if (r->source != ATS_BY_DRIVER && !listed(r))
            inEffect.push_back(r);
    return inEffect;
}

std::string CausesText(const std::vector<AtsRequest> &requests, int32_t kind, int32_t effective)
{
    std::string text;
    for (const AtsRequest *r : CausesOf(requests, kind, effective)) {
        bool held = InEffect(*r, effective);
        // Requests that do not hold the handle carry their own notch. With power at 0 by the doors
        // and a gearbox asking for 3: "doors open: power lock; also 3: gear 3 of 4 at its limit".
        text += (text.empty() ? "" : "; ") +
                (held ? "" : "also " + std::to_string(r->notch) + ": ") + CauseText(*r);
    }
    return text;
}
