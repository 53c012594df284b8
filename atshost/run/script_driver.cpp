/*
 * Plays the route's script: Act applies what its time or place has made due, and OnFrame looks for
 * the values that reactions wait for. A hit goes to React, which only queues the action in
 * controls_ with its delay. Both paths thus end in controls_, and per-action and per-reaction
 * state keeps them from repeating more than the route allows.
 */
#include "run/script_driver.h"

#include <algorithm>

ScriptDriver::ScriptDriver(const Route &route, const World &world, Controls &controls)
    : route_(route), world_(world), controls_(controls), actionDone_(route.actions.size()),
      reactionsLeft_(route.reactions.size())
{
    for (size_t i = 0; i < route.reactions.size(); i++)
        reactionsLeft_[i] = route.reactions[i].times;
    for (const Reaction &r : route.reactions)
        watched_[r.element.sound].push_back(r.element.index);
    // Several reactions may watch one element. React walks all reactions itself, so an index left
    // in twice would fire each of them twice.
    for (std::vector<int> &w : watched_) {
        std::sort(w.begin(), w.end());
        w.erase(std::unique(w.begin(), w.end()), w.end());
    }
}

void ScriptDriver::Act()
{
    for (size_t i = 0; i < route_.actions.size(); i++) {
        const TimedAction &ta = route_.actions[i];
        bool due = ta.when.atPlace ? world_.Location() >= ta.when.value
                                   : world_.Seconds() >= ta.when.value;
        if (due && !actionDone_[i]) {
            actionDone_[i] = true;
            controls_.Apply(ta.action, "driver");
        }
    }
    controls_.ApplyDue();
}

/* A panel element reacts when its value changes, a sound element when the
 * host starts, changes or stops it. */
void ScriptDriver::OnFrame(const FrameView &frame)
{
    for (int i : watched_[false])
        if (frame.panel[i] != frame.previousPanel[i])
            React(frame, false, i, frame.panel[i]);
    for (int i : watched_[true])
        if (frame.commands[i] != SOUND_NOTHING)
            React(frame, true, i, frame.commands[i] == SOUND_STOP ? SoundStop : frame.sound[i]);
}

void ScriptDriver::React(const FrameView &frame, bool sound, int index, int32_t value)
{
    double seconds = frame.elapsed / 1000.0;
    for (size_t i = 0; i < route_.reactions.size(); i++) {
        const Reaction &r = route_.reactions[i];
        if (r.element.sound != sound || r.element.index != index || r.becomes != value ||
            seconds < r.from || seconds > r.until || reactionsLeft_[i] == 0)
            continue;
        // A negative count is never lowered and so sets no limit; a count of 2 goes to 1, then 0,
        // and the test above then skips the reaction.
        if (reactionsLeft_[i] > 0)
            reactionsLeft_[i]--;
        controls_.Later(r.action, r.after, "reaction (line " + std::to_string(r.line) + ")");
    }
}
