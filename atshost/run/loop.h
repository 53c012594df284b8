/* The run's loop. Before each frame the driver acts; the host gives the
 * plug-in the frame; every observer, and the driver, sees what came of
 * it; then the world moves on by the frame's time. */
#pragma once
#include <vector>

#include "run/controls.h"
#include "run/frame.h"
#include "run/host_calls.h"
#include "run/world.h"

struct RunRooms {
    World &world;
    HostCalls &host;
    Controls &controls;
    Driver &driver;
    Happenings &happened; /* where world and controls tell what they did */
    std::vector<FrameObserver *> observers; /* in the order they see each frame */
};

/* From the route's start until its end, then each observer's end. */
void RunLoop(const Route &route, RunRooms &rooms);
