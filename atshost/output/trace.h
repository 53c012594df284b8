/* The run's trace as CSV, and its plot: SVG written here, PNG through
 * gnuplot where it is installed. */
#pragma once
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "run/runner.h"

/* The trace of every frame as CSV, written a frame at a time as the run goes. */
void WriteTraceCsvHeader(const std::vector<TraceColumn> &columns, std::ostream &out);
void WriteTraceCsvFrame(const std::vector<TraceColumn> &columns, const TraceFrame &frame,
                        std::ostream &out);

enum PlotFormat { PLOT_UNKNOWN, PLOT_SVG, PLOT_PNG };

/* The format that the file name's extension asks for. */
PlotFormat PlotFormatOf(const std::string &path);

/* Why a plot of that format cannot be written on this machine; empty when
 * it can. */
std::string PlotUnavailable(PlotFormat format);

/* The plot's x axis is the run's own time or distance, which grow across
 * jumps and restarts; each segment between them is drawn on its own. */
struct PlotOptions {
    bool byTime = false; /* x axis: run time in s, else distance run in m */
};

/* Speed on top, the effective notches (solid) and the driver's (dashed)
 * below, the events marked; the format follows the file's extension. */
bool WritePlot(const Route &route, const RunResult &run, const std::string &path,
               const PlotOptions &options, std::string &error);

/* A mark's label placed on the plot: labels that would overlap go to
 * further rows, labels at one place are merged into one. */
struct PlotLabel {
    double x;
    std::string text;
    int row;
};

/* xPerChar: the x extent of one character of a label on the plot. */
std::vector<PlotLabel> PlotLabels(const RunResult &run, const PlotOptions &options,
                                  double xPerChar);

/* The x value of a mark, or a frame. */
double PlotX(const PlotOptions &options, double distance, double seconds);
double PlotX(const PlotOptions &options, const TraceFrame &frame);

/* gnuplot's data: a line per frame (x, speed, the effective and the
 * driver's brake and power), a blank line between segments. */
void WritePlotData(const RunResult &run, const PlotOptions &options, std::ostream &out);

/* The lowest and highest x of the frames, never one value. */
std::pair<double, double> PlotRange(const RunResult &run, const PlotOptions &options);

bool WriteSvgPlot(const Route &route, const RunResult &run, const std::string &path,
                  const PlotOptions &options, std::string &error);

/* Text inside SVG or HTML: & < > and " written as entities. */
std::string MarkupText(const std::string &text);
