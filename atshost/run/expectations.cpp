/*
 * Judges the route's expectations against the frames as they pass. The constructor makes one
 * result for each expectation; OnFrame first counts the one-shot sounds, then checks what has come
 * due, so a sound started in that very frame still counts. Check puts handles, element, cause and
 * speed through one shared lambda, which gathers the verdict and the message. OnEnd words the
 * results that no frame reached.
 */
#include "run/expectations.h"

#include <algorithm>
#include <optional>

#include "run/causes.h"
#include "run/words.h"

namespace {

/* Bounds an expectation may leave open on either side. */
template <typename T, typename U>
bool Within(T x, const std::optional<U> &min, const std::optional<U> &max)
{
    // Both bounds are inclusive, and a bound that is not set lets any value pass.
    return (!min || x >= *min) && (!max || x <= *max);
}

template <typename U, typename Show>
std::string RangeText(const std::optional<U> &min, const std::optional<U> &max, Show show)
{
    // Bounds of 3 and 3 read "3", 2 and 5 read "at least 2 and at most 5", and a lone maximum of 5
    // reads "at most 5".
    if (min && max && *min == *max)
        return show(*min);
    return (min ? "at least " + show(*min) : "") + (min && max ? " and " : "") +
           (max ? "at most " + show(*max) : "");
}

/* Sound expectations read what the cab plays, not the raw value. */
bool SoundMatches(int32_t wanted, const HostSound &sound, int32_t raw)
{
    if (wanted == SoundStop)
        return !sound.looping;
    // Values above SoundStop, up to SoundPlayLooping, are volumes: the sound must be looping at
    // exactly that one. SoundPlayOnce does not get here, since CheckElement settles it by
    // counting.
    if (wanted > SoundStop && wanted <= SoundPlayLooping)
        return sound.looping && sound.volume == wanted;
    return raw == wanted;
}

} // namespace

std::string FormatExpectation(const Route &route, const ExpectResult &r)
{
    const Expectation &e = *r.expectation;
    return route.file + ":" + std::to_string(e.line) + ": " + (r.passed ? "ok" : "FAILED") + " " +
           r.message + (e.note.empty() ? "" : " — " + e.note);
}

Expectations::Expectations(const Route &route, std::vector<ExpectResult> &results)
    : results_(results)
{
    for (const Expectation &e : route.expectations) {
        // The result keeps the address of the route's own expectation, so route.expectations must
        // outlive the results and must not be resized.
        results_.push_back(ExpectResult{&e, false, false, ""});
        bool once = e.element && e.element->sound && e.value && *e.value == SoundPlayOnce;
        // An element goes on the list once, however many expectations ask about it; a second entry
        // would count each start twice.
        if (once && std::find(onceWatched_.begin(), onceWatched_.end(), e.element->index) ==
                        onceWatched_.end())
            onceWatched_.push_back(e.element->index);
    }
}

void Expectations::OnFrame(const FrameView &f)
{
    // Runs on every frame, due or not, so that a one-shot started between two checks is not
    // missed.
    for (int i : onceWatched_)
        if (f.commands[i] == SOUND_ONCE) {
            onceCount_[size_t(i)]++;
            onceAt_[size_t(i)] = f.elapsed;
        }
    double seconds = f.elapsed / 1000.0;
    checkedLatest_ = false;
    for (ExpectResult &r : results_) {
        const Expectation &e = *r.expectation;
        // Frames seldom fall exactly on the wanted point, hence "at or past": with frames at 12480
        // and 12520 ms, an expectation for 12.5 s is checked at 12520. The reached flag keeps
        // later frames from checking it again.
        bool due = e.when.atPlace ? f.location >= e.when.value : seconds >= e.when.value;
        if (!r.reached && due) {
            Check(r, f);
            checkedLatest_ = true;
        }
    }
}

// Only the message is set; passed is still false from the constructor, so FormatExpectation prints
// these as FAILED.
void Expectations::OnEnd()
{
    for (ExpectResult &r : results_)
        if (!r.reached)
            r.message = "never reached: the run ended first";
}

void Expectations::Check(ExpectResult &r, const FrameView &f)
{
    const Expectation &e = *r.expectation;
    const HandleCommand &handles = f.applied;
    r.reached = true;
    r.frame = f.number;
    // Starts as passed, and any part that does not hold clears it; parts the expectation leaves
    // out are not looked at.
    r.passed = true;
    std::string seen, failed;
    // Both texts are built side by side because the verdict is known only at the end. A pass shows
    // everything seen, a failure only what was wrong: with brake 4 as wanted but power 2 instead
    // of 0, the message ends in "power 2 (expected 0)".
    auto check = [&](bool ok, const std::string &what, const std::string &wanted) {
        seen += (seen.empty() ? "" : ", ") + what;
        if (!ok) {
            r.passed = false;
            failed += (failed.empty() ? "" : ", ") + what + " (expected " + wanted + ")";
        }
    };
    if (e.brake)
        check(handles.brake == *e.brake, "brake " + std::to_string(handles.brake),
              std::to_string(*e.brake));
    if (e.power)
        check(handles.power == *e.power, "power " + std::to_string(handles.power),
              std::to_string(*e.power));
    if (e.reverser)
        check(handles.reverser == *e.reverser, "reverser " + ReverserText(handles.reverser),
              ReverserText(*e.reverser));
    if (e.element)
        CheckElement(e, f, check);
    if (e.cause)
        CheckCause(e, f, check);
    double kmh = f.speed;
    if (e.speedMin || e.speedMax)
        check(Within(kmh, e.speedMin, e.speedMax), "speed " + Fixed(kmh, 1) + " km/h",
              RangeText(e.speedMin, e.speedMax, [](double x) { return Fixed(x, 1); }) + " km/h");
    std::string where = "at " + Fixed(f.elapsed / 1000.0, 2) + " s " + Fixed(f.location, 1) + " m: ";
    r.message = where + (r.passed ? seen : failed);
}

/* A panel element's value, or what the host plays of a sound element. */
template <typename Verdict>
void Expectations::CheckElement(const Expectation &e, const FrameView &f, Verdict &check)
{
    bool sound = e.element->sound;
    size_t index = size_t(e.element->index);
    int32_t v = sound ? FrameSoundAfter(f, e.element->index) : f.panel[index];
    auto text = [sound](int32_t x) { return sound ? SoundText(x) : std::to_string(x); };
    if (sound && e.value && *e.value == SoundPlayOnce) {
        /* Played once since the last such check of the element. */
        bool played = onceCount_[index] > onceChecked_[index];
        // Uses up all the starts so far. With 3 counted and 0 checked the check passes and sets 3;
        // the next check of this element fails unless a fourth start has come, even in the same
        // frame.
        onceChecked_[index] = onceCount_[index];
        check(played,
              e.element->label +
                  (played ? " played once at " + Fixed(onceAt_[index] / 1000.0, 2) + " s"
                          : " not played"),
              "played once");
    } else if (sound && e.value) {
        const HostSound &playing = f.playing[index];
        std::string heard = playing.looping ? SoundText(playing.volume) : "stop";
        check(SoundMatches(*e.value, playing, v), e.element->label + " " + heard, text(*e.value));
    } else if (e.value)
        check(v == *e.value, e.element->label + " " + text(v), text(*e.value));
    else
        check(Within(v, e.valueMin, e.valueMax), e.element->label + " " + text(v),
              RangeText(e.valueMin, e.valueMax, [](int32_t x) { return std::to_string(x); }));
}

/* The device must hold one of the handles the expectation names (any
 * handle when it names none) at the notch in effect. */
template <typename Verdict>
void Expectations::CheckCause(const Expectation &e, const FrameView &f, Verdict &check)
{
    std::string wanted = std::string("cause ") + CauseSourceName(*e.cause);
    // Without a list of requests nothing can be shown to hold the handle, so the expectation fails
    // rather than passing unproved.
    if (!f.causesKnown) {
        check(false, "causes unknown (this plug-in does not list its requests)", wanted);
        return;
    }
    bool any = !e.brake && !e.power && !e.reverser;
    const struct {
        bool named;
        int32_t kind, effective;
    } handles[] = {
        {any || e.brake.has_value(), ATS_REQUEST_BRAKE, f.applied.brake},
        {any || e.power.has_value(), ATS_REQUEST_POWER, f.applied.power},
        {any || e.reverser.has_value(), ATS_REQUEST_REVERSER, f.applied.reverser},
    };
    std::string held;
    bool found = false;
    for (const auto &h : handles) {
        if (!h.named)
            continue;
        for (const AtsRequest *r : CausesOf(f.requests, h.kind, h.effective)) {
            if (!InEffect(*r, h.effective))
                continue;
            // One matching device is enough, but the loop goes on so that the message names every
            // device found. A device that holds two of the handles is named twice.
            found = found || r->source == *e.cause;
            held += (held.empty() ? "" : ", ") + std::string(CauseSourceName(r->source));
        }
    }
    check(found, "cause " + (held.empty() ? std::string("none") : held), wanted);
}
