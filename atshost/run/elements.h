/* The panel and sound elements that the configuration names, as the
 * trace's columns and the timeline's labels. */
#pragma once
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "run/route.h"

/* A column of the trace: an element that the configuration names. */
struct TraceColumn {
    bool sound;
    int index;
    std::string label; /* "panel 40 tpwsindicator=" */
    bool gauge;
    bool blinks; /* a lamp with a blink period: its flashing is folded */
};

/* What the train's own files call an element, by (sound?, index): the cab
 * element that shows it, the sound file it plays. */
using ElementNames = std::map<std::pair<bool, int>, std::string>;

/* The trace's columns: every panel and sound element the configuration
 * names, labelled after the settings that point at it and, where given,
 * after what the train's own files call it. */
std::vector<TraceColumn> TraceColumnsOf(const Route &route, const ElementNames &names = {});

