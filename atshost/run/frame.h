/* One frame of a run as its observers see it. The rooms of a run meet
 * here: the world and the driver say what happened since the last frame,
 * the host calls say what the plug-in was given and what it left, and each
 * observer (timeline, trace, expectations, a driver's reactions) reads the
 * whole of it. Whatever makes the frames — the route's world, a recording,
 * a live cab — the observers stay the same. */
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "backend/pluginhost.h"
#include "plugin/host/atscauses.h"
#include "run/hostside.h"

/* An event worth marking on the plot, where the run was: the plot's axes
 * are the run's own distance and time, which a jump does not set back. */
struct Mark {
    double distance; /* m run */
    double time;     /* s of run time */
    std::string label;
};

/* What happened since the last frame, in order: the timeline's lines for
 * it (beacons, signals, the driver's actions) and the marks on the plot. */
struct Happenings {
    std::vector<std::string> lines;
    std::vector<Mark> marks;
};

struct FrameView {
    size_t number;    /* from 0 */
    int32_t time;     /* ms on the host's clock */
    int32_t elapsed;  /* ms since the start: the clock may jump back at a jump */
    double location;  /* m */
    double distance;  /* m run since the start: a jump does not move it */
    int segment;      /* jumps and restarts so far */
    float speed;      /* km/h, as the host reports it */
    HandleCommand returned; /* what Elapse returned */
    HandleCommand applied;  /* what the host applies to the train */
    HandleCommand driver;   /* the driver's own handles */
    const int32_t *panel, *previousPanel; /* this frame's and the last frame's */
    /* As the plug-in left it, before the host writes "continue" over a
     * one-shot it started. */
    const int32_t *sound;
    const SoundCommand *commands; /* what the host did with each sound element */
    const HostSound *playing;     /* what it plays after this frame */
    const std::vector<AtsRequest> &requests;
    bool causesKnown; /* false when the plug-in lists no requests */
    const Happenings &happened;
};

/* The value the host's sound array holds after the frame: "continue"
 * where it started a one-shot. */
int32_t FrameSoundAfter(const FrameView &frame, int index);

/* Sees every frame of a run in order, and then its end. */
class FrameObserver {
public:
    virtual ~FrameObserver() = default;
    virtual void OnFrame(const FrameView &frame) = 0;
    virtual void OnEnd() {}
};
