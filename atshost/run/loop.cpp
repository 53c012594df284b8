#include "run/loop.h"

namespace {

/* The handles the route starts with, set before the first frame, and the
 * beacons on the way to the start. */
void StartRun(const Route &route, RunRooms &rooms)
{
    rooms.host.Start();
    DriverAction initial;
    initial.reverser = route.startReverser;
    initial.brake = route.startBrake;
    initial.power = route.startPower;
    rooms.controls.Apply(initial, "start");
    rooms.world.PassStartBeacons();
}

/* One frame: the host's calls, then each who watches; what happened
 * before it is told with it, once. */
void SeeFrame(RunRooms &rooms, size_t number)
{
    HandleCommand driver = rooms.controls.Handles();
    rooms.host.Frame(rooms.world.State(), driver);
    FrameView view = rooms.host.View(number, rooms.world, driver, rooms.happened);
    for (FrameObserver *o : rooms.observers)
        o->OnFrame(view);
    rooms.driver.OnFrame(view);
    rooms.happened.lines.clear();
    rooms.happened.marks.clear();
}

} // namespace

void RunLoop(const Route &route, RunRooms &rooms)
{
    StartRun(route, rooms);
    for (size_t number = 0;; number++) {
        rooms.driver.Act();
        SeeFrame(rooms, number);
        if (rooms.world.Ended())
            break;
        rooms.world.Advance(rooms.host.Applied());
    }
    for (FrameObserver *o : rooms.observers)
        o->OnEnd();
    rooms.driver.OnEnd();
}
