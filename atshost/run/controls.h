/* The cab's controls: what a driver's action calls on the plug-in (the
 * handles, keys, horn, doors, a jump to a station), the handles as the
 * driver left them, and the actions that come later (a key let go after
 * its hold, a reaction after its delay). Every driver works them: the
 * route's script, or a live one. */
#pragma once
#include <string>
#include <vector>

#include "run/frame.h"
#include "run/host_calls.h"
#include "run/route.h"
#include "run/world.h"

class Controls {
public:
    Controls(const Route &route, HostCalls &host, World &world, Happenings &happened);

    /* Does what the action says, in the order a driver's hands would, and
     * tells it as one line: "cause: brake 4, power 0 (note)". */
    void Apply(const DriverAction &action, const std::string &cause);
    /* The action after a delay from now. */
    void Later(const DriverAction &action, double seconds, const std::string &cause);
    /* Every later action that is due; applying one may make another due. */
    void ApplyDue();
    /* The driver's brake, power and reverser. */
    HandleCommand Handles() const;

private:
    std::string Jump(const Station &to);
    std::string Refused();

    struct Pending {
        int32_t due; /* ms since the start */
        DriverAction action;
        std::string cause;
    };

    const Route &route_;
    HostCalls &host_;
    World &world_;
    Happenings &happened_;
    int32_t brake_ = 0, power_ = 0, reverser_ = 0;
    std::vector<Pending> pending_;
    std::vector<AtsRefusal> refusals_;
};

/* Works the controls it was given before each frame, and sees each frame. */
class Driver : public FrameObserver {
public:
    virtual void Act() = 0;
};
