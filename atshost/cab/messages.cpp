/*
 * Turns the text a page sends into a PageMessage, or into nothing and a reason. ReadPageMessage
 * parses the JSON, Read chooses by "type", and the small readers below it check each field and
 * throw Refused at the first that is missing, of the wrong type or out of range. Both that and the
 * JSON library's exceptions are caught in ReadPageMessage. The train's notch counts set the limits
 * for the handles.
 */
#include "cab/messages.h"

#include <cstdint>
#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

/* A reason a message is refused, thrown from deep in its reading. */
struct Refused {
    std::string why;
};

// The reference points into message and is good only while that lives.
const json &Field(const json &message, const char *name)
{
    auto it = message.find(name);
    if (it == message.end())
        throw Refused{std::string("no '") + name + "'"};
    return *it;
}

int32_t Integer(const json &message, const char *name, int64_t least, int64_t most)
{
    const json &value = Field(message, name);
    // A number written with a fraction, even 3.0, is refused too.
    if (!value.is_number_integer())
        throw Refused{std::string("'") + name + "' is no whole number"};
    int64_t n = value.get<int64_t>();
    // An unsigned value above the signed range would come out negative; held at the maximum, it
    // fails the range test instead.
    if (value.is_number_unsigned() && value.get<uint64_t>() > uint64_t(INT64_MAX))
        n = INT64_MAX;
    if (n < least || n > most)
        throw Refused{std::string("'") + name + "' " + std::to_string(n) + " is outside " +
                      std::to_string(least) + " … " + std::to_string(most)};
    // Fits because callers pass limits within 32 bits.
    return static_cast<int32_t>(n);
}

int32_t IntegerOr(const json &message, const char *name, int32_t fallback)
{
    // The fallback covers an absent field; one that is present but wrong is still refused.
    return message.contains(name) ? Integer(message, name, INT32_MIN, INT32_MAX) : fallback;
}

bool Flag(const json &message, const char *name)
{
    const json &value = Field(message, name);
    if (!value.is_boolean())
        throw Refused{std::string("'") + name + "' is neither true nor false"};
    return value.get<bool>();
}

PageMessage Handles(const json &m, const Train &train)
{
    PageMessage p;
    if (m.contains("power"))
        p.action.power = Integer(m, "power", 0, train.powerNotches);
    // One beyond the last notch is allowed: the frame message shows it as emergency pressure.
    if (m.contains("brake"))
        p.action.brake = Integer(m, "brake", 0, train.brakeNotches + 1);
    if (m.contains("reverser"))
        p.action.reverser = Integer(m, "reverser", -1, 1);
    // Tests whether a field was given, not its value, so a lone "brake": 0 is accepted.
    if (!p.action.power && !p.action.brake && !p.action.reverser)
        throw Refused{"no 'power', 'brake' or 'reverser'"};
    return p;
}

PageMessage Place(const json &m)
{
    const json &what = Field(m, "what");
    PageMessage p;
    p.kind = PageMessage::PLACE_BEACON;
    // Handled before "ahead" is read, since a signal needs no distance.
    if (what == "signal") {
        p.kind = PageMessage::PLACE_SIGNAL;
        p.aspect = Integer(m, "aspect", INT32_MIN, INT32_MAX);
        return p;
    }
    const json &ahead = Field(m, "ahead");
    if (!ahead.is_number() || !(ahead.get<double>() >= 1 && ahead.get<double>() <= 10000))
        throw Refused{"'ahead' is not a number of metres in 1 … 10000"};
    // The distance is still relative to the train here; LiveDriver adds the train's location. Rain
    // is also placed as a beacon, with its intensity as the optional number.
    if (what == "beacon")
        p.beacon = {ahead.get<double>(), Integer(m, "beaconType", INT32_MIN, INT32_MAX),
                    IntegerOr(m, "signal", 0), IntegerOr(m, "optional", 0), ""};
    else if (what == "rain")
        p.beacon = {ahead.get<double>(), 21, 0, Integer(m, "intensity", INT32_MIN, INT32_MAX), ""};
    else
        throw Refused{"'what' is none of \"beacon\", \"rain\", \"signal\""};
    return p;
}

PageMessage Read(const json &m, const Train &train)
{
    if (!m.is_object())
        throw Refused{"not a JSON object"};
    const json &type = Field(m, "type");
    PageMessage p;
    if (type == "key") {
        int32_t key = Integer(m, "key", 0, 38);
        (Flag(m, "down") ? p.action.keysDown : p.action.keysUp).push_back(key);
    } else if (type == "handles") {
        p = Handles(m, train);
    } else if (type == "horn") {
        p.kind = PageMessage::HORN;
        p.horn = Integer(m, "horn", HORN_PRIMARY, HORN_MUSIC);
        p.down = Flag(m, "down");
        // A release carries no horn action, just the horn's number and down as false.
        if (p.down)
            p.action.horn = p.horn;
    } else if (type == "doors") {
        p.kind = PageMessage::DOORS;
        p.action.doors = Flag(m, "open") ? 1 : -1;
    } else if (type == "pause" || type == "run" || type == "step") {
        p.kind = type == "pause" ? PageMessage::PAUSE
                 : type == "run" ? PageMessage::RUN
                                 : PageMessage::STEP;
    } else if (type == "rate") {
        p.kind = PageMessage::RATE;
        p.rate = Integer(m, "rate", 1, 8);
        // Clearing the lowest set bit leaves 0 for powers of two: 4 & 3 is 0, 6 & 5 is 4 and is
        // refused.
        if (p.rate & (p.rate - 1))
            throw Refused{"'rate' is none of 1, 2, 4, 8"};
    } else if (type == "place") {
        p = Place(m);
    } else {
        throw Refused{"unknown type " + type.dump()};
    }
    return p;
}

} // namespace

std::optional<PageMessage> ReadPageMessage(const std::string &text, const Train &train,
                                           std::string &why)
{
    // With exceptions off, bad text gives a discarded value instead of a throw.
    json message = json::parse(text, nullptr, false);
    if (message.is_discarded()) {
        why = "not JSON";
        return std::nullopt;
    }
    try {
        return Read(message, train);
    } catch (const Refused &r) {
        why = r.why;
    } catch (const json::exception &e) {
        why = e.what();
    }
    return std::nullopt;
}
