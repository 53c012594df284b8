/* The plot as SVG, written here: it needs no program on the machine. */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <tuple>

#include "output/trace.h"
#include "utf8path.h"

namespace {

// The width and height are repeated as literals in the SVG header that WriteSvgPlot writes; change
// both together. Between LEFT and RIGHT lie 1290 pixels of plot.
const double WIDTH = 1400, HEIGHT = 900, LEFT = 80, RIGHT = 1370;
const double CHAR_WIDTH = 6.5; /* of the labels' 11 px sans font */

// Pixels grow downwards and values upwards: top is the smaller pixel number and shows high, bottom
// shows low.
struct Panel {
    double top, bottom, low, high; /* pixels, and the y values they show */
};

// The format must take exactly one double. Anything beyond 31 characters is cut off.
std::string Number(double value, const char *format = "%.1f")
{
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

/* A step of 1, 2 or 5 times a power of ten with at most ten steps. */
double TickStep(double span)
{
    // The span must be above zero. For 500 the power of ten is 10; steps of 10 and 20 would give
    // 50 and 25 intervals, and 50 gives ten, so 50 is returned. The factor 10 is enough for any
    // span, which leaves the last return for rounding errors only.
    double step = std::pow(10.0, std::floor(std::log10(span / 10)));
    for (double factor : {1.0, 2.0, 5.0, 10.0})
        if (span / (step * factor) <= 10)
            return step * factor;
    return step * 10;
}

// Collects the elements as text. Later ones are painted over earlier ones, so the order of the
// calls is the order of the layers. xLow and xHigh must be set, and differ, before anything goes
// through X().
struct Canvas {
    std::string svg;
    double xLow, xHigh;

    // With a range of 0 to 1000, x = 500 lands at 80 + 0.5 * 1290 = 725.
    double X(double x) const { return LEFT + (x - xLow) / (xHigh - xLow) * (RIGHT - LEFT); }
    static double Y(const Panel &p, double y)
    {
        // Measured up from the bottom edge: half of the range in a panel from 50 to 560 is 560 -
        // 255 = 305.
        return p.bottom - (y - p.low) / (p.high - p.low) * (p.bottom - p.top);
    }

    // The text is escaped, but the style goes in as it stands and must be well-formed attributes.
    void Text(double x, double y, const std::string &text, const char *style)
    {
        svg += "<text x=\"" + Number(x) + "\" y=\"" + Number(y) + "\" " + style + ">" + MarkupText(text) +
               "</text>\n";
    }
    void Line(double x1, double y1, double x2, double y2, const char *style)
    {
        svg += "<line x1=\"" + Number(x1) + "\" y1=\"" + Number(y1) + "\" x2=\"" + Number(x2) +
               "\" y2=\"" + Number(y2) + "\" " + style + "/>\n";
    }

    /* The frame, the grid and the tick labels of a panel. */
    void Axes(const Panel &p, double yStep, const std::string &yTitle)
    {
        svg += "<rect x=\"" + Number(LEFT) + "\" y=\"" + Number(p.top) + "\" width=\"" +
               Number(RIGHT - LEFT) + "\" height=\"" + Number(p.bottom - p.top) +
               "\" fill=\"none\" stroke=\"#404040\"/>\n";
        double xStep = TickStep(xHigh - xLow);
        // Begins at the first multiple of the step inside the range: from 130 with a step of 50,
        // ceil(2.6) * 50 = 150.
        for (double x = std::ceil(xLow / xStep) * xStep; x <= xHigh; x += xStep) {
            Line(X(x), p.top, X(x), p.bottom, "stroke=\"#e4e4e4\"");
            Text(X(x), p.bottom + 16, Number(x, "%g"),
                 "text-anchor=\"middle\" class=\"tick\"");
        }
        for (double y = std::ceil(p.low / yStep) * yStep; y <= p.high; y += yStep) {
            Line(LEFT, Y(p, y), RIGHT, Y(p, y), "stroke=\"#e4e4e4\"");
            // In a panel that begins at -0.5 the first tick is ceil(-0.5), a negative zero; adding
            // 0.0 makes it a plain one.
            Text(LEFT - 6, Y(p, y) + 4, Number(y + 0.0, "%g"), /* no "-0" */
                 "text-anchor=\"end\" class=\"tick\"");
        }
        // The turn is about the very point where the title is placed, so it rotates on the spot.
        std::string rotate = "transform=\"rotate(-90 20 " + Number((p.top + p.bottom) / 2) +
                             ")\" text-anchor=\"middle\"";
        Text(20, (p.top + p.bottom) / 2, yTitle, rotate.c_str());
    }

    /* value(frame) for every frame, a line for each segment of the run;
     * steps hold a value until the next frame. */
    template <typename Value>
    void Curve(const RunResult &run, const PlotOptions &options, const Panel &p, Value value,
               bool steps, const std::string &style)
    {
        std::string points;
        double lastY = 0;
        for (size_t i = 0; i < run.frames.size(); i++) {
            const TraceFrame &f = run.frames[i];
            // At a new segment the points so far are closed off as their own line, so nothing is
            // drawn across a jump.
            bool first = i == 0 || f.segment != run.frames[i - 1].segment;
            if (first && i > 0)
                Polyline(points, style);
            double x = X(PlotX(options, f));
            double y = Y(p, value(f));
            // A step repeats the old height at the new x first: from 1 at x = 10 to 3 at x = 20
            // the points are (10,1), (20,1), (20,3). A segment's first frame has no height to
            // carry over.
            if (steps && !first)
                points += Number(x) + "," + Number(lastY) + " ";
            points += Number(x) + "," + Number(y) + " ";
            lastY = y;
        }
        // The loop only draws a segment when the next one begins; the last is still waiting here.
        Polyline(points, style);
    }

    // Empties the caller's points as well, so that the next segment starts afresh.
    void Polyline(std::string &points, const std::string &style)
    {
        svg += "<polyline fill=\"none\" " + style + " points=\"" + points + "\"/>\n";
        points.clear();
    }

    void Legend(double x, double y, const char *colour, const char *dash, const std::string &name)
    {
        // The sample line sits 4 pixels above the text's baseline, about the middle of the
        // letters. An empty dash string leaves the attribute out.
        svg += "<line x1=\"" + Number(x) + "\" y1=\"" + Number(y - 4) + "\" x2=\"" + Number(x + 30) +
               "\" y2=\"" + Number(y - 4) + "\" stroke=\"" + colour + "\" stroke-width=\"2\"" +
               (*dash ? std::string(" stroke-dasharray=\"") + dash + "\"" : "") + "/>\n";
        Text(x + 36, y, name, "class=\"tick\"");
    }
};

} // namespace

// Goes character by character, so the "&" of an entity it has just written is not escaped again.
// Single quotes pass unchanged: an attribute holding this text needs double quotes.
std::string MarkupText(const std::string &text)
{
    std::string out;
    for (char c : text)
        out += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '"' ? "&quot;"
                                                                                   : std::string(1, c);
    return out;
}

bool WriteSvgPlot(const Route &route, const RunResult &run, const std::string &path,
                  const PlotOptions &options, std::string &error)
{
    Canvas c;
    // Must come before any drawing, since X() divides by this range.
    std::tie(c.xLow, c.xHigh) = PlotRange(run, options);
    // Leaves 15 % of room above the top speed, and at least 1 so that the panel has a height even
    // for a top speed of 0.
    double topSpeed = std::max(1.0, route.train.topSpeed * 1.15);
    // The brake gets one position more than its notches: 8 brake and 5 power notches give 9, and
    // the panel runs from -0.5 to 9.5, half a notch clear at either end.
    int notches = std::max(route.train.brakeNotches + 1, route.train.powerNotches);
    Panel speed = {50, 560, 0, topSpeed};
    Panel handles = {610, 840, -0.5, notches + 0.5};

    c.svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1400\" height=\"900\" "
            "viewBox=\"0 0 1400 900\" font-family=\"sans-serif\" font-size=\"12\">\n"
            "<style>.tick{font-size:11px;fill:#303030}.mark{font-size:11px;fill:#505050}</style>\n"
            "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    c.Text(WIDTH / 2, 28, route.title.empty() ? route.file : route.title,
           "text-anchor=\"middle\" font-size=\"15\"");
    c.Axes(speed, TickStep(topSpeed), "speed (km/h)");
    c.Axes(handles, 1, "notch");
    c.Text(WIDTH / 2, HEIGHT - 22, options.byTime ? "time (s)" : "distance (m)",
           "text-anchor=\"middle\"");

    // The width of one label character in units of the x axis: over a range of 1290 it is 6.5.
    double xPerChar = CHAR_WIDTH * (c.xHigh - c.xLow) / (RIGHT - LEFT);
    for (const PlotLabel &label : PlotLabels(run, options, xPerChar)) {
        c.Line(c.X(label.x), speed.top, c.X(label.x), speed.bottom,
               "stroke=\"#a0a0a0\" stroke-dasharray=\"3,3\"");
        // Each row is 14 pixels lower: row 0 has its baseline at 64, row 2 at 92.
        c.Text(c.X(label.x) + 3, speed.top + 14 + 14 * label.row, label.text, "class=\"mark\"");
    }
    c.Curve(run, options, speed, [](const TraceFrame &f) { return f.speed; }, false,
            "stroke=\"#1f4e9c\" stroke-width=\"2\"");
    /* The driver's dashes last and darker, so that they show on the
     * effective lines where both agree. */
    c.Curve(run, options, handles, [](const TraceFrame &f) { return f.handles.brake; }, true,
            "stroke=\"#e8a39b\" stroke-width=\"4\"");
    c.Curve(run, options, handles, [](const TraceFrame &f) { return f.handles.power; }, true,
            "stroke=\"#9fd4aa\" stroke-width=\"4\"");
    c.Curve(run, options, handles, [](const TraceFrame &f) { return f.driverBrake; }, true,
            "stroke=\"#8e1b10\" stroke-width=\"1.5\" stroke-dasharray=\"6,4\"");
    c.Curve(run, options, handles, [](const TraceFrame &f) { return f.driverPower; }, true,
            "stroke=\"#14602a\" stroke-width=\"1.5\" stroke-dasharray=\"6,4\"");
    c.Legend(LEFT + 10, speed.bottom - 10, "#1f4e9c", "", "speed");
    // The baseline at 602 fits between the speed panel's tick labels at 576 and the handle panel's
    // top at 610.
    c.Legend(LEFT + 10, handles.top - 8, "#e8a39b", "", "brake (effective)");
    c.Legend(LEFT + 190, handles.top - 8, "#8e1b10", "6,4", "brake (driver)");
    c.Legend(LEFT + 370, handles.top - 8, "#9fd4aa", "", "power (effective)");
    c.Legend(LEFT + 550, handles.top - 8, "#14602a", "6,4", "power (driver)");
    c.svg += "</svg>\n";

    std::ofstream out(PathFromUtf8(path), std::ios::binary);
    out << c.svg;
    // Flushed first, so that the test covers the opening and every write.
    out.flush();
    if (!out) {
        error = path + ": cannot be written";
        return false;
    }
    return true;
}
