/*
 * Turns a run's frames into CSV rows and into a plot of speed and notches. The CSV functions write
 * straight to a stream, the header once and then a row for each frame, and both need the same
 * column list. WritePlot picks the format from the file name, checks that it can be made here, and
 * hands over to the SVG writer or to gnuplot. The gnuplot way puts a data file and a script into a
 * scratch folder and runs the program on them. Points, axis range and labels take their x from
 * PlotX, so they stay in line with each other.
 */
#include "output/trace.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "output/scratch.h"
#include "utf8path.h"

namespace fs = std::filesystem;

/* gnuplot's own messages stay out of the run's output. */
#if defined(_WIN32)
#define QUIET " >NUL 2>&1"
#else
#define QUIET " >/dev/null 2>&1"
#endif

namespace {

// A comma, quote or line feed inside a field would break the row, so such a text is wrapped in
// quotes and its own quotes are doubled: a "b" becomes "a ""b""". Other texts go out unchanged.
std::string CsvField(const std::string &text)
{
    if (text.find_first_of(",\"\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (char c : text)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

/* gnuplot strings in single quotes: a quote is written twice. */
std::string PlotString(const std::string &text)
{
    // Backslashes need no doubling, as gnuplot's parser takes them literally in single quotes;
    // driver's becomes 'driver''s'.
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("''") : std::string(1, c);
    return quoted + "'";
}

/* A command with its output dropped; on Windows through the wide call, so
 * that a temporary folder under a user name outside the ANSI code page
 * still works (the path conversion is only UTF-8 to UTF-16). */
int RunQuietly(const std::string &command)
{
#if defined(_WIN32)
    return _wsystem(PathFromUtf8(command + QUIET).c_str());
#else
    // The redirection is part of the command text, so the shell drops both streams. A program that
    // cannot be found shows up as a nonzero result, which the callers rely on.
    return std::system((command + QUIET).c_str());
#endif
}

} // namespace

void WriteTraceCsvHeader(const std::vector<TraceColumn> &columns, std::ostream &out)
{
    // Twelve fixed fields, the route's own columns, then four text fields: WriteTraceCsvFrame
    // writes in this same order, so a field added here must be added there too.
    out << "run_time_s,run_distance_m,segment,time_s,location_m,speed_kmh,brake,power,reverser,"
           "driver_brake,driver_power,driver_reverser";
    for (const TraceColumn &c : columns)
        out << "," << CsvField(c.label);
    out << ",brake_cause,power_cause,reverser_cause,events\n";
}

void WriteTraceCsvFrame(const std::vector<TraceColumn> &columns, const TraceFrame &f,
                        std::ostream &out)
{
    char number[128];
    // Times are held in milliseconds and written in seconds: 12345 becomes 12.345.
    snprintf(number, sizeof number, "%.3f,%.3f,%d,%.3f,%.3f,%.3f", f.runTime / 1000.0, f.distance,
             f.segment, f.time / 1000.0, f.location, f.speed);
    out << number << "," << f.handles.brake << "," << f.handles.power << "," << f.handles.reverser
        << "," << f.driverBrake << "," << f.driverPower << "," << f.driverReverser;
    // Entry i of columns tells whether value i is a sound, written in words, or a plain number.
    // The list must therefore be at least as long as the frame's values.
    for (size_t i = 0; i < f.columns.size(); i++)
        out << "," << (columns[i].sound ? SoundText(f.columns[i]) : std::to_string(f.columns[i]));
    out << "," << CsvField(f.brakeCause) << "," << CsvField(f.powerCause) << ","
        << CsvField(f.reverserCause) << "," << CsvField(f.events) << "\n";
}

PlotFormat PlotFormatOf(const std::string &path)
{
    // The comparison ignores case, so run.SVG is an SVG. The cast to unsigned char matters because
    // bytes of UTF-8 text can be negative as char, which tolower does not accept.
    std::string extension = PathToUtf8(PathFromUtf8(path).extension());
    for (char &c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == ".svg" ? PLOT_SVG : extension == ".png" ? PLOT_PNG : PLOT_UNKNOWN;
}

std::string PlotUnavailable(PlotFormat format)
{
    if (format == PLOT_UNKNOWN)
        return "the plot is written as SVG (.svg) or PNG (.png)";
    // gnuplot is started for a PNG alone, so asking about an SVG costs no process.
    if (format == PLOT_PNG && RunQuietly("gnuplot --version") != 0)
        return "a PNG plot needs gnuplot, which is not installed; an .svg plot needs nothing";
    return "";
}

double PlotX(const PlotOptions &options, double distance, double seconds)
{
    return options.byTime ? seconds : distance;
}

double PlotX(const PlotOptions &options, const TraceFrame &frame)
{
    // Frame times are in milliseconds while mark times are already in seconds, hence the division
    // in this overload and none in the other.
    return PlotX(options, frame.distance, frame.runTime / 1000.0);
}

// Works in three passes: sort the marks by x, merge those that fall together, then give each
// merged label a row. The marks are sorted through pointers, so the run stays as it was.
std::vector<PlotLabel> PlotLabels(const RunResult &run, const PlotOptions &options,
                                  double xPerChar)
{
    std::vector<PlotLabel> merged;
    std::vector<const Mark *> marks;
    for (const Mark &m : run.marks)
        marks.push_back(&m);
    // A stable sort keeps marks with the same x in the order they happened, and the merged text
    // lists them in that order.
    std::stable_sort(marks.begin(), marks.end(), [&options](const Mark *a, const Mark *b) {
        return PlotX(options, a->distance, a->time) < PlotX(options, b->distance, b->time);
    });
    for (const Mark *m : marks) {
        // The distance is measured from the first mark of the label, which does not move as others
        // join. With xPerChar 10, marks at 100 and 106 share a label, and one at 112 starts the
        // next.
        double x = PlotX(options, m->distance, m->time);
        /* Within a character's width it is one place: one label. */
        if (!merged.empty() && x - merged.back().x < xPerChar) {
            std::string &text = merged.back().text;
            // The separators around both texts make this a comparison of whole labels: "beacon 1"
            // is not taken as present because "beacon 12" is.
            if ((", " + text + ", ").find(", " + m->label + ", ") == std::string::npos)
                text += ", " + m->label;
            continue;
        }
        merged.push_back({x, m->label, 0});
    }
    // rowEnds holds the x where each row's last label ends, and a label takes the first row that
    // is free at its x. With xPerChar 10, "stop" at 100 fills row 0 up to 160, two characters of
    // gap included; a label at 130 goes to row 1, and one at 160 fits row 0 again.
    std::vector<double> rowEnds;
    for (PlotLabel &label : merged) {
        size_t row = 0;
        while (row < rowEnds.size() && rowEnds[row] > label.x)
            row++;
        if (row == rowEnds.size())
            rowEnds.push_back(0);
        rowEnds[row] = label.x + (label.text.size() + 2) * xPerChar;
        label.row = static_cast<int>(row);
    }
    return merged;
}

std::pair<double, double> PlotRange(const RunResult &run, const PlotOptions &options)
{
    // Without frames the range is 0 to 1. The first frame replaces both values, so a run that
    // starts at 500 m is not stretched back to 0.
    double low = 0, high = 1;
    for (size_t i = 0; i < run.frames.size(); i++) {
        const TraceFrame &f = run.frames[i];
        double x = PlotX(options, f);
        low = i == 0 ? x : std::min(low, x);
        high = i == 0 ? x : std::max(high, x);
    }
    // A run that stands still at 250 m gives 250 to 251; an axis of no width would also make the
    // labels' xPerChar zero.
    return {low, high > low ? high : low + 1};
}

void WritePlotData(const RunResult &run, const PlotOptions &options, std::ostream &out)
{
    for (size_t i = 0; i < run.frames.size(); i++) {
        const TraceFrame &f = run.frames[i];
        if (i > 0 && f.segment != run.frames[i - 1].segment)
            out << "\n"; /* gnuplot draws no line across a blank line */
        // The plot script picks these fields by position: 1 is x, 2 the speed, 3 and 4 the
        // effective brake and power, 5 and 6 the driver's.
        out << PlotX(options, f) << " " << f.speed << " " << f.handles.brake << " "
            << f.handles.power << " " << f.driverBrake << " " << f.driverPower << "\n";
    }
}

namespace {

bool WritePngPlot(const Route &route, const RunResult &run, const std::string &path,
                  const PlotOptions &options, std::string &error)
{
    std::string scratchError;
    fs::path folder = ScratchFolder("atsplot-", scratchError);
    if (folder.empty()) {
        error = "cannot write the plot's data: " + scratchError;
        return false;
    }
    ScratchGuard removeFolder(folder);
    {
        // The block ends the stream's life, so the data is written out before gnuplot reads it.
        std::ofstream data(folder / "frames.dat");
        WritePlotData(run, options, data);
    }
    // Headroom above the top speed, where the labels go: 100 km/h gives an axis up to 115.
    double top = route.train.topSpeed * 1.15;
    int notches = std::max(route.train.brakeNotches + 1, route.train.powerNotches);
    // The range sets both the x axis and the width of a label's character: 2600 m over the plot
    // makes 12 m a character.
    std::pair<double, double> range = PlotRange(run, options);
    /* About 6 pixels a character of the labels' font over 1300 pixels. */
    double xPerChar = (range.second - range.first) * 6.0 / 1300.0;
    std::ofstream script(folder / "plot.gp");
    /* The file names and labels below are UTF-8. */
    script << "set encoding utf8\n"
           << "set terminal pngcairo size 1400,900 font 'sans,10'\n"
           << "set output " << PlotString(path) << "\n"
           << "set multiplot layout 2,1 title "
           << PlotString(route.title.empty() ? route.file : route.title) << "\n"
           << "set lmargin 10\nset rmargin 4\nset grid\nset key bottom right\n"
           << "set xrange [" << range.first << ":" << range.second << "]\n"
           << "set ylabel 'speed (km/h)'\nset yrange [0:" << top << "]\n"
           << "set size 1,0.62\nset origin 0,0.36\n";
    int n = 0;
    for (const PlotLabel &label : PlotLabels(run, options, xPerChar)) {
        n++;
        // The arrow and its label share the number n. Each further row sits 4.5 % of the axis
        // lower: with top at 115, row 0 is at 111.55 and row 1 at 106.375.
        script << "set arrow " << n << " from " << label.x << ",0 to " << label.x << "," << top
               << " nohead lc rgb '#b0b0b0' dt 2\n"
               << "set label " << n << " " << PlotString(label.text) << " at " << label.x << ","
               << top * (0.97 - 0.045 * label.row) << " left font 'sans,8'\n";
    }
    std::string frames = PlotString(PathToUtf8(folder / "frames.dat"));
    // Arrows and labels stay set from one plot to the next, so they are unset before the notches
    // are drawn.
    script << "plot " << frames << " using 1:2 with lines lw 2 lc rgb '#1f4e9c' title 'speed'\n"
           << "unset arrow\nunset label\n"
           << "set size 1,0.36\nset origin 0,0\nset key top right\n"
           << "set xlabel " << (options.byTime ? "'time (s)'" : "'distance (m)'") << "\n"
           << "set ylabel 'notch'\nset yrange [-0.5:" << notches + 0.5 << "]\n"
           /* The driver's dashes last and darker, so that they show on the
            * effective lines where both agree. */
           << "plot " << frames
           << " using 1:3 with steps lw 3 lc rgb '#e8a39b' title 'brake (effective)', "
              "'' using 1:4 with steps lw 3 lc rgb '#9fd4aa' title 'power (effective)', "
              "'' using 1:5 with steps lw 1.5 dt (6,4) lc rgb '#8e1b10' title 'brake (driver)', "
              "'' using 1:6 with steps lw 1.5 dt (6,4) lc rgb '#14602a' title 'power (driver)'\n"
           << "unset multiplot\n";
    // Closed by hand, because gnuplot must find the whole script on disk while this stream is
    // still in scope.
    script.close();
    int status = RunQuietly("gnuplot \"" + PathToUtf8(folder / "plot.gp") + "\"");
    if (status != 0 || !fs::exists(PathFromUtf8(path))) {
        error = "gnuplot could not write " + path;
        return false;
    }
    return true;
}

} // namespace

bool WritePlot(const Route &route, const RunResult &run, const std::string &path,
               const PlotOptions &options, std::string &error)
{
    PlotFormat format = PlotFormatOf(path);
    // An empty text means the format can be written, so the writer called below starts with error
    // cleared.
    error = PlotUnavailable(format);
    if (!error.empty())
        return false;
    return format == PLOT_SVG ? WriteSvgPlot(route, run, path, options, error)
                              : WritePngPlot(route, run, path, options, error);
}
