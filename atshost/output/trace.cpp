#include "output/trace.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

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
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("''") : std::string(1, c);
    return quoted + "'";
}

} // namespace

void WriteTraceCsvHeader(const std::vector<TraceColumn> &columns, std::ostream &out)
{
    out << "time_s,location_m,speed_kmh,brake,power,reverser,driver_brake,driver_power,"
           "driver_reverser";
    for (const TraceColumn &c : columns)
        out << "," << CsvField(c.label);
    out << ",events\n";
}

void WriteTraceCsvFrame(const TraceFrame &f, std::ostream &out)
{
    char number[64];
    snprintf(number, sizeof number, "%.3f,%.3f,%.3f", f.time / 1000.0, f.location, f.speed);
    out << number << "," << f.handles.brake << "," << f.handles.power << "," << f.handles.reverser
        << "," << f.driverBrake << "," << f.driverPower << "," << f.driverReverser;
    for (int32_t v : f.columns)
        out << "," << v;
    out << "," << CsvField(f.events) << "\n";
}

bool WritePlot(const Route &route, const RunResult &run, const std::string &path,
               std::string &error)
{
    char pattern[] = "/tmp/atsplot-XXXXXX";
    if (!mkdtemp(pattern)) {
        error = "cannot make a folder for the plot's data";
        return false;
    }
    fs::path folder = pattern;
    {
        std::ofstream data(folder / "frames.dat");
        for (const TraceFrame &f : run.frames)
            data << f.location << " " << f.speed << " " << f.handles.brake << " "
                 << f.handles.power << " " << f.driverBrake << " " << f.driverPower << "\n";
    }
    double top = route.train.topSpeed * 1.15;
    int notches = std::max(route.train.brakeNotches + 1, route.train.powerNotches);
    std::ofstream script(folder / "plot.gp");
    script << "set terminal pngcairo size 1400,900 font 'sans,10'\n"
           << "set output " << PlotString(path) << "\n"
           << "set multiplot layout 2,1 title "
           << PlotString(route.title.empty() ? route.file : route.title) << "\n"
           << "set lmargin 10\nset rmargin 4\nset grid\nset key top right\n"
           << "set ylabel 'speed (km/h)'\nset yrange [0:" << top << "]\n"
           << "set size 1,0.62\nset origin 0,0.36\n";
    int n = 0;
    for (const Mark &m : run.marks) {
        n++;
        script << "set arrow " << n << " from " << m.location << ",0 to " << m.location << ","
               << top << " nohead lc rgb '#b0b0b0' dt 2\n"
               << "set label " << n << " " << PlotString(m.label) << " at " << m.location << ","
               << top * (0.97 - 0.07 * (n % 4)) << " rotate by 90 right font 'sans,8'\n";
    }
    script << "plot " << PlotString((folder / "frames.dat").string())
           << " using 1:2 with lines lw 2 lc rgb '#1f4e9c' title 'speed'\n"
           << "unset arrow\nunset label\n"
           << "set size 1,0.36\nset origin 0,0\n"
           << "set xlabel 'distance (m)'\nset ylabel 'notch'\nset yrange [-0.5:" << notches + 0.5
           << "]\n"
           << "plot " << PlotString((folder / "frames.dat").string())
           << " using 1:3 with steps lw 2 lc rgb '#c0392b' title 'brake (effective)', "
              "'' using 1:5 with steps dt 2 lc rgb '#e6a09a' title 'brake (driver)', "
              "'' using 1:4 with steps lw 2 lc rgb '#27853a' title 'power (effective)', "
              "'' using 1:6 with steps dt 2 lc rgb '#9ad1a6' title 'power (driver)'\n"
           << "unset multiplot\n";
    script.close();
    std::string command = "gnuplot " + (folder / "plot.gp").string() + " 2>&1";
    int status = std::system(command.c_str());
    fs::remove_all(folder);
    if (status != 0 || !fs::exists(path)) {
        error = "gnuplot could not write " + path + " (is gnuplot installed?)";
        return false;
    }
    return true;
}
