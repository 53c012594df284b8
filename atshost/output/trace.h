/* The run's trace as CSV, and its plot (through gnuplot). */
#pragma once
#include <string>

#include "run/runner.h"

/* False with error set when the file cannot be written. */
bool WriteTraceCsv(const RunResult &run, const std::string &path, std::string &error);

/* Speed against distance with the effective and driver's notches and the
 * events marked, as a PNG. */
bool WritePlot(const Route &route, const RunResult &run, const std::string &path,
               std::string &error);
