/*
 * Ties the run's frame loop to the cab pages through one shared CabSession. LiveDriver turns the
 * session's messages into handle, horn, door, beacon and signal changes; FrameMessages describes
 * each frame as JSON and limits how often it is sent; Pacer then holds the loop until the next
 * frame is due, taking in messages as it waits. FrameMessages must see a frame before Pacer does,
 * because Pacer's wait calls ShowPaused, which sends the frame FrameMessages noted last.
 */
#include "cab/live.h"

#include <algorithm>
#include <cmath>

#include "run/hostside.h"
#include "run/words.h"

using nlohmann::json;
using Clock = std::chrono::steady_clock;

LiveDriver::LiveDriver(CabSession &session, Controls &controls, World &world, Route &route,
                       Happenings &happened)
    : session_(session), controls_(controls), world_(world), route_(route), happened_(happened)
{
}

void LiveDriver::Act()
{
    for (const PageMessage &message : session_.DriverMessages())
        Do(message);
}

/* The host tells the plug-in of a handle only when it moves. */
void LiveDriver::Handles(DriverAction action)
{
    // action is a copy, so clearing its fields leaves the message alone. With the brake at 3 and
    // power at 0, a message of brake 3, power 2 passes on the power alone.
    HandleCommand now = controls_.Handles();
    if (action.brake == now.brake)
        action.brake.reset();
    if (action.power == now.power)
        action.power.reset();
    if (action.reverser == now.reverser)
        action.reverser.reset();
    // Keys count as well: a key press goes through even when no handle moved. With nothing left,
    // the controls are not called.
    if (action.brake || action.power || action.reverser || !action.keysDown.empty() ||
        !action.keysUp.empty())
        controls_.Apply(action, "driver");
}

void LiveDriver::Do(const PageMessage &message)
{
    switch (message.kind) {
    case PageMessage::DRIVE:
        Handles(message.action);
        return;
    case PageMessage::HORN:
        // The message's horn must be 0 ... 2, the size of horns_; ReadPageMessage checks it. A
        // release just clears the flag that Host shows, and the controls hear of presses alone.
        horns_[message.horn] = message.down;
        if (message.down)
            controls_.Apply(message.action, "driver");
        return;
    case PageMessage::DOORS:
        /* DoorOpen when they open, DoorClose when they shut: never twice. */
        if ((message.action.doors > 0) != doorsOpen_) {
            // Starts shut, so a first message to close does nothing.
            doorsOpen_ = !doorsOpen_;
            controls_.Apply(message.action, "driver");
        }
        return;
    case PageMessage::PLACE_BEACON: {
        RouteBeacon beacon = message.beacon;
        // The page gives metres ahead of the train, the route needs a place: 200 ahead at 1500
        // becomes 1700.
        beacon.at += world_.Location();
        // Added at the end whatever its place, so the list is not in order of distance, and
        // pointers into it may not survive.
        route_.beacons.push_back(beacon);
        happened_.lines.push_back("driver: beacon " + std::to_string(beacon.type) + " placed at " +
                                  Fixed(beacon.at, 1) + " m");
        return;
    }
    case PageMessage::PLACE_SIGNAL:
        world_.ShowSignal(message.aspect);
        return;
    default:
        return; /* pacing is the session's */
    }
}

FrameMessages::FrameMessages(CabSession &session, const Route &route, const World &world,
                             const LiveDriver &driver, const TrainDat &train)
    : session_(session), route_(route), world_(world), driver_(driver), train_(train)
{
}

void FrameMessages::AddLine(const TimelineEntry &line)
{
    lines_.push_back(FormatTimelineEntry(line));
}

namespace {

const char *CommandName(SoundCommand command)
{
    switch (command) {
    case SOUND_ONCE: return "once";
    case SOUND_LOOP: return "loop";
    case SOUND_VOLUME: return "volume";
    case SOUND_STOP: return "stop";
    // Any other value means there is no command at this index, and OnFrame skips it.
    default: return nullptr;
    }
}

/* The volume a command plays at, 0 … 1. */
double CommandVolume(SoundCommand command, int32_t value)
{
    if (command == SOUND_ONCE)
        return 1;
    if (command == SOUND_STOP)
        return 0;
    // For loop and volume the value counts up from -10000: -10000 gives 0, -5000 gives 0.5 and 0
    // gives 1.
    return (value + 10000) / 10000.0;
}

json Handles(const HandleCommand &h)
{
    return {{"brake", h.brake}, {"power", h.power}, {"reverser", h.reverser}};
}

/* A beacon that reads a signal: the AWS magnet, the TPWS sensors of a
 * signal, or one that names a route's signal. */
bool ReadsSignal(const RouteBeacon &b)
{
    return !b.signalName.empty() || b.type == 44000 || b.type == 44002 || b.type == 44003;
}

} // namespace

void FrameMessages::OnFrame(const FrameView &frame)
{
    for (int i = 0; i < ATS_ARRAY_SIZE; i++)
        if (const char *name = CommandName(frame.commands[i]))
            sounds_.push_back({{"index", i},
                               {"command", name},
                               {"volume", CommandVolume(frame.commands[i], frame.sound[i])}});
    // Speed is in km/h and time in milliseconds: from 36 to 37.8 in 500 ms is 0.5 m/s in 0.5 s, so
    // 1 m/s². When no time has passed the last acceleration stays, which also avoids dividing by
    // zero.
    int32_t dt = frame.elapsed - lastElapsed_;
    if (dt > 0)
        acceleration_ = (frame.speed - lastSpeed_) / 3.6 / (dt / 1000.0);
    lastSpeed_ = frame.speed;
    lastElapsed_ = frame.elapsed;
    // The address is kept, not a copy, so it is good just as long as the caller's frame is.
    latest_ = &frame;
    // Set before the test below and cleared by Send: a frame that is not sent stays marked, and
    // ShowPaused can still deliver it.
    held_ = true;
    if (session_.Paused() || Clock::now() - sent_ >= std::chrono::milliseconds(33))
        Send(frame);
}

void FrameMessages::ShowPaused()
{
    // Sends when the frame was held back, or when it went out before the pause and so said it was
    // running. Send clears both conditions while paused, so the Pacer can call this on each turn
    // without repeating the message.
    if (latest_ && (held_ || !sentPaused_))
        Send(*latest_);
}

json FrameMessages::Host(const FrameView &frame) const
{
    // The desk shows speed without direction; the message's own "speed" keeps the sign.
    double kmph = std::fabs(frame.speed);
    const HandleCommand &driver = frame.driver;
    int brakeNotches = route_.train.brakeNotches;
    int brake = frame.applied.brake;
    // Follows the applied brake, not the driver's handle. With 8 notches, 4 gives half the service
    // pressure and 9 the emergency pressure; below 0 counts as 0.
    double bc = brake > brakeNotches ? train_.emergencyPressure
                                     : train_.servicePressure * std::max(brake, 0) / brakeNotches;
    bool primary = driver_.HornHeld(HORN_PRIMARY), secondary = driver_.HornHeld(HORN_SECONDARY),
         music = driver_.HornHeld(HORN_MUSIC);
    // Time is in milliseconds: 5415000 is 5415 s and shows as 1:30:15. Hours wrap at 24.
    int32_t seconds = frame.time / 1000;
    // The reverser's -1, 0, 1 go out as 0, 1, 2. The constant "true" serves elements whose subject
    // fell back to that name.
    return {{"kmph", kmph},
            {"mph", kmph / 1.609344},
            {"ms", kmph / 3.6},
            {"acc", acceleration_},
            {"power", driver.power},
            {"brake", driver.brake},
            {"rev", driver.reverser + 1},
            {"bc", bc},
            {"door", driver_.DoorsOpen() ? 1 : 0},
            {"klaxon", primary || secondary || music ? 1 : 0},
            {"primaryklaxon", primary ? 1 : 0},
            {"secondaryklaxon", secondary ? 1 : 0},
            {"musicklaxon", music ? 1 : 0},
            {"hour", seconds / 3600 % 24},
            {"min", seconds / 60 % 60},
            {"sec", seconds % 60},
            {"true", 1}};
}

json FrameMessages::Beacon(const RouteBeacon *b, double location) const
{
    if (!b)
        return nullptr;
    // May be null, and a JSON string cannot be built from a null pointer, hence the explicit null
    // below.
    const char *meaning = BeaconMeaning(b->type);
    return {{"at", b->at},
            {"distance", b->at - location},
            {"type", b->type},
            {"meaning", meaning ? json(meaning) : json(nullptr)},
            {"aspect", world_.BeaconSignal(*b)}};
}

/* The nearest beacons beyond the train: any, one that reads a signal, a
 * power gap. */
json FrameMessages::Ahead(const FrameView &frame) const
{
    // Three slots filled in one pass over the whole list, which is needed because placed beacons
    // are out of order. A slot left null becomes null in the message.
    const RouteBeacon *next[3] = {};
    for (const RouteBeacon &b : route_.beacons) {
        if (b.at <= frame.location)
            continue;
        // One beacon can fill several slots. From 1000, a plain beacon at 1500 and one of type 20
        // at 1200 make 1200 both "beacon" and "gap", with no "signal".
        bool kinds[3] = {true, ReadsSignal(b), b.type == 20};
        for (int k = 0; k < 3; k++)
            if (kinds[k] && (!next[k] || b.at < next[k]->at))
                next[k] = &b;
    }
    return {{"beacon", Beacon(next[0], frame.location)},
            {"signal", Beacon(next[1], frame.location)},
            {"gap", Beacon(next[2], frame.location)}};
}

void FrameMessages::Send(const FrameView &frame)
{
    std::optional<int32_t> shown = world_.SignalShown();
    json message = {{"type", "frame"},
                    {"n", frame.number},
                    {"time", frame.time},
                    {"elapsed", frame.elapsed},
                    {"location", frame.location},
                    {"distance", frame.distance},
                    {"speed", frame.speed},
                    {"driver", Handles(frame.driver)},
                    {"applied", Handles(frame.applied)},
                    {"host", Host(frame)},
                    {"panel", std::vector<int32_t>(frame.panel, frame.panel + ATS_ARRAY_SIZE)},
                    {"sound", std::vector<int32_t>(frame.sound, frame.sound + ATS_ARRAY_SIZE)},
                    {"sounds", sounds_},
                    {"timeline", lines_},
                    {"ahead", Ahead(frame)},
                    {"signal", shown ? json(*shown) : json(nullptr)},
                    {"paused", session_.Paused()},
                    {"rate", session_.Rate()}};
    session_.SendAll(message);
    // Emptied once sent, so each command and timeline line goes out in one message.
    sounds_ = json::array();
    lines_ = json::array();
    held_ = false;
    sentPaused_ = session_.Paused();
    sent_ = Clock::now();
}

Pacer::Pacer(CabSession &session, FrameMessages &frames, std::function<void()> stopIfAsked)
    : session_(session), frames_(frames), stopIfAsked_(std::move(stopIfAsked))
{
}

void Pacer::OnFrame(const FrameView &frame)
{
    // Taken before the first test, so a pause is noticed even when the frame is already due.
    session_.Take(Clock::now());
    for (;;) {
        stopIfAsked_();
        if (session_.PageGone())
            throw CabStop("the page was closed");
        Clock::time_point now = Clock::now();
        // changes_ starts at the largest unsigned value, so the first frame normally sets the
        // origin. After a later change, counting restarts at this frame, and a new rate does not
        // apply to time already run.
        if (session_.Changes() != changes_) {
            changes_ = session_.Changes();
            origin_ = now;
            originElapsed_ = frame.elapsed;
        }
        // The wait is capped so that a stop request or a closed page is noticed within about a
        // tenth of a second, even during a pause.
        Clock::time_point wait = now + std::chrono::milliseconds(100);
        if (session_.Paused()) {
            frames_.ShowPaused();
            if (session_.TakeStep())
                return;
        } else {
            // Run time since the origin, divided by the rate: 400 ms at rate 2 is due 200 ms after
            // it.
            std::chrono::duration<double, std::milli> ahead(double(frame.elapsed - originElapsed_) /
                                                            session_.Rate());
            Clock::time_point due = origin_ + std::chrono::duration_cast<Clock::duration>(ahead);
            if (now >= due) {
                /* A host too slow for the rate goes on from here rather
                 * than racing to catch up. */
                if (now - due > std::chrono::seconds(1)) {
                    // A smaller lag leaves the origin alone, so the next frames pass without
                    // waiting until the clock is met.
                    origin_ = now;
                    originElapsed_ = frame.elapsed;
                }
                return;
            }
            wait = std::min(wait, due);
        }
        // Waiting happens inside the session, so what the page sends meanwhile is acted on in the
        // next turn.
        session_.Take(wait);
    }
}
