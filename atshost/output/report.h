/* The run as one self-contained HTML page: speed, handles, a lane per lamp
 * and sound, gauges, events and expectations, with a cursor that shows the
 * cab at any moment. Script, styles and the chart library are inlined, so
 * the page needs no network when it is opened. */
#pragma once
#include <string>
#include <vector>

#include "run/runner.h"

enum LaneState { LANE_LIT, LANE_BLINKING, LANE_ONCE, LANE_LOOPING, LANE_OTHER };

/* What an element did over frames [from, to). */
struct LaneSegment {
    size_t from, to;
    LaneState state;
    int32_t value; /* the lit value of a blinking lamp */
};

/* The lane of one column of the run: where a lamp is lit or blinking (a
 * lamp with a blink period) and a sound plays; a dark lamp and a stopped
 * sound leave gaps. */
std::vector<LaneSegment> ReportLane(const RunResult &run, size_t column);

/* The page's data as JSON, safe to stand inside a script element. */
std::string ReportData(const Route &route, const RunResult &run);

/* False with error set when the file cannot be written. */
bool WriteReport(const Route &route, const RunResult &run, const std::string &path,
                 std::string &error);
