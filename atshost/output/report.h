/* The run as one self-contained HTML page: speed, handles, a lane per lamp
 * and sound, gauges, events and expectations, with a cursor that shows the
 * cab at any moment. Script, styles and the chart library are inlined, so
 * the page needs no network when it is opened. */
#pragma once
#include <string>
#include <vector>

#include "output/thinning.h"
#include "run/runner.h"

/* The page's data as JSON, safe to stand inside a script element: the
 * frames the thinning kept, with the run's timeline and expectations. */
std::string ReportData(const Route &route, const RunResult &run, const Thinning &frames);

/* False with error set when the file cannot be written. */
bool WriteReport(const Route &route, const RunResult &run, const Thinning &frames,
                 const std::string &path, std::string &error);
