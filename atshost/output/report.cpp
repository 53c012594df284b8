/*
 * Turns a finished run and its thinned frames into one web page. WriteReport has FillPage put
 * styles, scripts and data into a template; the data is the JSON object that RunData gathers with
 * the helpers above it and ReportData prints. Series, lanes, events and expectations all point at
 * positions among the kept frames, so a frame number of the full run has to pass through
 * Thinning::KeptIndex on its way in. The thinning must come from the same run and be finished,
 * because columns are matched by index alone.
 */
#include "output/report.h"

#include <cmath>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>

#include "output/trace.h"
#include "report_assets.h"
#include "utf8path.h"

using nlohmann::json;

namespace {

// With a scale of 100 two decimals stay: 12.3456 becomes 1234.56, then 1235, then 12.35.
double Rounded(double value, double scale) { return std::round(value * scale) / scale; }

/* A series as the kept frames where it changes and its new values:
 * [frame, value, frame, value, ...]. */
template <typename ValueAt>
json Changes(const std::vector<TraceFrame> &frames, ValueAt valueAt)
{
    json out = json::array();
    for (size_t i = 0; i < frames.size(); i++) {
        auto v = valueAt(frames[i]);
        // The first frame is written even without a change, so a reader has a value to start from.
        // Values 0, 0, 3, 3, 0 give [0, 0, 2, 3, 4, 0]; no frames give an empty array.
        if (i == 0 || v != valueAt(frames[i - 1])) {
            out.push_back(i);
            out.push_back(v);
        }
    }
    return out;
}

/* A gauge keeps its least and greatest value of every bucket where the
 * kept frames alone would miss what happened between them. */
json ColumnData(const RunResult &run, const Thinning &thin, size_t k)
{
    const TraceColumn &c = run.columns[k];
    json column = {{"label", c.label}, {"sound", c.sound}, {"index", c.index}, {"gauge", c.gauge},
                   {"values", Changes(thin.Frames(), [k](const TraceFrame &f) { return f.columns[k]; })}};
    // One low and one high per bucket, in the order of the "buckets" array of RunData, which is
    // filled under the same Thinned() condition. The two must change together.
    if (c.gauge && thin.Thinned()) {
        json low = json::array(), high = json::array();
        for (const ThinBucket &b : thin.Buckets()) {
            low.push_back(b.low[k]);
            high.push_back(b.high[k]);
        }
        column["low"] = low;
        column["high"] = high;
    }
    // Lane() has already turned its spans into positions among the kept frames, so they go out
    // unconverted.
    if (!c.gauge) {
        json lane = json::array();
        for (const LaneSpan &s : thin.Lane(k))
            lane.push_back({s.from, s.to, s.state});
        column["lane"] = lane;
    }
    return column;
}

// The test is on presence, not on the value: an expected 0 is written, while an expectation that
// was not given leaves no key at all.
template <typename T>
void Want(json &want, const char *name, const std::optional<T> &value)
{
    if (value)
        want[name] = *value;
}

json ExpectationData(const Route &route, const ExpectResult &r)
{
    const Expectation &e = *r.expectation;
    json want = json::object();
    Want(want, "brake", e.brake);
    Want(want, "power", e.power);
    Want(want, "reverser", e.reverser);
    Want(want, "speed_min", e.speedMin);
    Want(want, "speed_max", e.speedMax);
    // The value and its bounds describe the element, so they nest under it and are left out when
    // no element is named.
    if (e.element) {
        want["element"] = {{"sound", e.element->sound}, {"index", e.element->index}};
        Want(want["element"], "value", e.value);
        Want(want["element"], "min", e.valueMin);
        Want(want["element"], "max", e.valueMax);
    }
    // The frame here is still the run's own number, or null when the expectation was not reached.
    // RunData replaces a reached one with its position among the kept frames.
    return {{"frame", r.reached ? json(r.frame) : json(nullptr)},
            {"line", e.line},
            {"passed", r.passed},
            {"text", FormatExpectation(route, r)},
            {"want", want}};
}

/* The kept frames of a new segment: after a jump or a restart, where the
 * charts break their lines. */
json SegmentStarts(const std::vector<TraceFrame> &frames)
{
    json starts = json::array();
    // Starts at 1 because the first segment breaks no line. Segments 0, 0, 1, 1, 2 give [2, 4],
    // and a run without a jump gives an empty array.
    for (size_t i = 1; i < frames.size(); i++)
        if (frames[i].segment != frames[i - 1].segment)
            starts.push_back(i);
    return starts;
}

json RunData(const Route &route, const RunResult &run, const Thinning &thin)
{
    const std::vector<TraceFrame> &frames = thin.Frames();
    json t = json::array(), d = json::array(), clock = json::array(), x = json::array(),
         v = json::array();
    // The five arrays grow in step, one entry per kept frame, so one index reads them all. Times
    // go from milliseconds to seconds.
    for (const TraceFrame &f : frames) {
        t.push_back(f.runTime / 1000.0);
        d.push_back(Rounded(f.distance, 100));
        clock.push_back(f.time / 1000.0);
        x.push_back(Rounded(f.location, 100));
        v.push_back(Rounded(f.speed, 100));
    }
    json columns = json::array();
    for (size_t k = 0; k < run.columns.size(); k++)
        columns.push_back(ColumnData(run, thin, k));
    json events = json::array();
    // A timeline entry whose frame was thinned away lands on the last kept frame before it.
    for (const TimelineEntry &e : run.timeline)
        events.push_back({{"frame", thin.KeptIndex(e.frame)}, {"items", e.items}});
    json expectations = json::array();
    for (const ExpectResult &r : run.expectations) {
        expectations.push_back(ExpectationData(route, r));
        if (r.reached)
            expectations.back()["frame"] = thin.KeptIndex(r.frame);
    }
    json buckets = json::array();
    // A bucket's first frame is among those the thinning keeps, so this position is exact. Without
    // thinning the array stays empty, just as the gauges then have no low and high.
    if (thin.Thinned())
        for (const ThinBucket &b : thin.Buckets())
            buckets.push_back(thin.KeptIndex(b.first));
    return {
        {"title", route.title.empty() ? route.file : route.title},
        {"file", route.file},
        {"cfg", route.cfgPath},
        {"train",
         {{"brakeNotches", route.train.brakeNotches}, {"powerNotches", route.train.powerNotches},
          {"topSpeed", route.train.topSpeed}}},
        {"frames", thin.FrameCount()},
        {"t", t},
        {"d", d},
        {"clock", clock},
        {"x", x},
        {"v", v},
        {"segments", SegmentStarts(frames)},
        {"buckets", buckets},
        {"handles",
         {{"brake", Changes(frames, [](const TraceFrame &f) { return f.handles.brake; })},
          {"power", Changes(frames, [](const TraceFrame &f) { return f.handles.power; })},
          {"reverser", Changes(frames, [](const TraceFrame &f) { return f.handles.reverser; })},
          {"driverBrake", Changes(frames, [](const TraceFrame &f) { return f.driverBrake; })},
          {"driverPower", Changes(frames, [](const TraceFrame &f) { return f.driverPower; })},
          {"driverReverser", Changes(frames, [](const TraceFrame &f) { return f.driverReverser; })}}},
        {"causes",
         {{"brake", Changes(frames, [](const TraceFrame &f) { return f.brakeCause; })},
          {"power", Changes(frames, [](const TraceFrame &f) { return f.powerCause; })},
          {"reverser", Changes(frames, [](const TraceFrame &f) { return f.reverserCause; })}}},
        {"columns", columns},
        {"events", events},
        {"expectations", expectations},
    };
}

/* The page with each @NAME@ of the template replaced once; what is put in
 * is never searched again, so a label may hold anything. */
std::string FillPage(const std::map<std::string, std::string> &parts)
{
    std::string page, tmpl = REPORT_PAGE;
    size_t at = 0;
    for (;;) {
        // When no "@" is left, open + 1 wraps round to 0 and close may find an earlier one; that
        // is why open is tested too.
        size_t open = tmpl.find('@', at), close = tmpl.find('@', open + 1);
        if (open == std::string::npos || close == std::string::npos)
            break;
        auto part = parts.find(tmpl.substr(open + 1, close - open - 1));
        if (part == parts.end()) {
            // Not a known name, so the text is copied up to the second "@", which may itself open
            // a name: in "a@b@TITLE@" the "b" fails, and the search goes on from the "@" before
            // TITLE.
            page += tmpl.substr(at, close - at);
            at = close;
            continue;
        }
        page += tmpl.substr(at, open - at) + part->second;
        at = close + 1;
    }
    return page + tmpl.substr(at);
}

} // namespace

std::string ReportData(const Route &route, const RunResult &run, const Thinning &thin)
{
    // Labels may hold bytes that are not UTF-8; with the replace handler they become replacement
    // characters, where the default handler would throw and no report would be made.
    std::string text = RunData(route, run, thin).dump(-1, ' ', false, json::error_handler_t::replace);
    /* "<" only occurs inside strings, where \u003c means the same: no label
     * can close the script element or open a comment in it. */
    std::string safe;
    for (char c : text)
        safe += c == '<' ? std::string("\\u003c") : std::string(1, c);
    return safe;
}

bool WriteReport(const Route &route, const RunResult &run, const Thinning &thin,
                 const std::string &path, std::string &error)
{
    std::ofstream out(PathFromUtf8(path), std::ios::binary);
    // The title stands in markup and is escaped here. The run's data must not be: it is script
    // content, and ReportData has already dealt with its "<".
    out << FillPage({{"TITLE", MarkupText(route.title.empty() ? route.file : route.title)},
                     {"UPLOT_LICENSE", UPLOT_LICENSE},
                     {"UPLOT_STYLE", UPLOT_STYLE},
                     {"REPORT_STYLE", REPORT_STYLE},
                     {"RUN_DATA", ReportData(route, run, thin)},
                     {"UPLOT_SCRIPT", UPLOT_SCRIPT},
                     {"REPORT_SCRIPT", REPORT_SCRIPT}});
    // Flushed before the test, so that a failure in the last buffered bytes is seen here and not
    // lost in the destructor. A file that could not be opened fails the same test.
    out.flush();
    if (!out) {
        error = path + ": cannot be written";
        return false;
    }
    return true;
}
