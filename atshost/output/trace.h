/* The run's trace as CSV, and its plot (through gnuplot). */
#pragma once
#include <ostream>
#include <string>

#include "run/runner.h"

/* The trace of every frame as CSV, written a frame at a time as the run goes. */
void WriteTraceCsvHeader(const std::vector<TraceColumn> &columns, std::ostream &out);
void WriteTraceCsvFrame(const TraceFrame &frame, std::ostream &out);

/* Speed against distance with the effective and driver's notches and the
 * events marked, as a PNG. */
bool WritePlot(const Route &route, const RunResult &run, const std::string &path,
               std::string &error);
