/* The route's driver: its timed actions, each once when its time or
 * place comes, and its reactions to what the cab shows or plays. */
#pragma once
#include <vector>

#include "run/controls.h"

class ScriptDriver : public Driver {
public:
    ScriptDriver(const Route &route, const World &world, Controls &controls);
    void Act() override;
    /* Schedules the reactions to the frame, for a later Act. */
    void OnFrame(const FrameView &frame) override;

private:
    void React(const FrameView &frame, bool sound, int index, int32_t value);

    const Route &route_;
    const World &world_;
    Controls &controls_;
    std::vector<bool> actionDone_;
    std::vector<int> reactionsLeft_;
    /* The elements some reaction watches, panel and sound, in order: only
     * these are looked at in each frame. */
    std::vector<int> watched_[2];
};
