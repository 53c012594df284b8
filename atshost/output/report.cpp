#include "output/report.h"

#include <algorithm>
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

/* Frames [from, to) in which a column keeps one value. */
struct ValueRun {
    size_t from, to;
    int32_t value;
};

std::vector<ValueRun> ValueRuns(const RunResult &run, size_t column)
{
    std::vector<ValueRun> runs;
    for (size_t i = 0; i < run.frames.size(); i++) {
        int32_t v = run.frames[i].columns[column];
        if (runs.empty() || runs.back().value != v)
            runs.push_back({i, i + 1, v});
        else
            runs.back().to = i + 1;
    }
    return runs;
}

/* The value changes again within the blink gap; the last run never does. */
bool ShortRun(const RunResult &run, const ValueRun &r)
{
    return r.to < run.frames.size() &&
           run.frames[r.to].time - run.frames[r.from].time <= BLINK_GAP_MS;
}

/* How many short runs from first on flip between two values. */
size_t BlinkLength(const RunResult &run, const std::vector<ValueRun> &runs, size_t first)
{
    size_t n = 0;
    while (first + n < runs.size() && ShortRun(run, runs[first + n]) &&
           (n < 2 || runs[first + n].value == runs[first + n - 2].value))
        n++;
    return n;
}

/* Nothing when the lamp is dark or nothing is playing; a play-once sound
 * that the simulator has turned into "continue" (2) has no known end. */
std::optional<LaneState> StateOf(bool sound, int32_t value)
{
    if (!sound)
        return value ? std::optional<LaneState>(LANE_LIT) : std::nullopt;
    if (value == SoundStop || value == 2)
        return std::nullopt;
    if (value == SoundPlayOnce)
        return LANE_ONCE;
    return value > SoundStop && value <= SoundPlayLooping ? LANE_LOOPING : LANE_OTHER;
}

double Rounded(double value, double scale) { return std::round(value * scale) / scale; }

/* A series as the frames where it changes and its new values:
 * [frame, value, frame, value, ...]. */
template <typename ValueAt>
json Changes(const RunResult &run, ValueAt valueAt)
{
    json out = json::array();
    for (size_t i = 0; i < run.frames.size(); i++) {
        auto v = valueAt(run.frames[i]);
        if (i == 0 || v != valueAt(run.frames[i - 1])) {
            out.push_back(i);
            out.push_back(v);
        }
    }
    return out;
}

json ColumnData(const RunResult &run, size_t k)
{
    const TraceColumn &c = run.columns[k];
    json column = {{"label", c.label}, {"sound", c.sound}, {"index", c.index}, {"gauge", c.gauge},
                   {"values", Changes(run, [k](const TraceFrame &f) { return f.columns[k]; })}};
    if (!c.gauge) {
        json lane = json::array();
        for (const LaneSegment &s : ReportLane(run, k))
            lane.push_back({s.from, s.to, s.state, s.value});
        column["lane"] = lane;
    }
    return column;
}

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
    if (e.element) {
        want["element"] = {{"sound", e.element->sound}, {"index", e.element->index}};
        Want(want["element"], "value", e.value);
        Want(want["element"], "min", e.valueMin);
        Want(want["element"], "max", e.valueMax);
    }
    return {{"frame", r.reached ? json(r.frame) : json(nullptr)},
            {"line", e.line},
            {"passed", r.passed},
            {"text", FormatExpectation(route, r)},
            {"want", want}};
}

json RunData(const Route &route, const RunResult &run)
{
    json t = json::array(), x = json::array(), v = json::array();
    for (const TraceFrame &f : run.frames) {
        t.push_back(f.time / 1000.0);
        x.push_back(Rounded(f.location, 100));
        v.push_back(Rounded(f.speed, 100));
    }
    json columns = json::array();
    for (size_t k = 0; k < run.columns.size(); k++)
        columns.push_back(ColumnData(run, k));
    json events = json::array();
    for (const TimelineEntry &e : run.timeline)
        events.push_back({{"frame", e.frame}, {"items", e.items}});
    json expectations = json::array();
    for (const ExpectResult &r : run.expectations)
        expectations.push_back(ExpectationData(route, r));
    return {
        {"title", route.title.empty() ? route.file : route.title},
        {"file", route.file},
        {"cfg", route.cfgPath},
        {"train",
         {{"brakeNotches", route.train.brakeNotches}, {"powerNotches", route.train.powerNotches},
          {"topSpeed", route.train.topSpeed}}},
        {"t", t},
        {"x", x},
        {"v", v},
        {"handles",
         {{"brake", Changes(run, [](const TraceFrame &f) { return f.handles.brake; })},
          {"power", Changes(run, [](const TraceFrame &f) { return f.handles.power; })},
          {"reverser", Changes(run, [](const TraceFrame &f) { return f.handles.reverser; })},
          {"driverBrake", Changes(run, [](const TraceFrame &f) { return f.driverBrake; })},
          {"driverPower", Changes(run, [](const TraceFrame &f) { return f.driverPower; })},
          {"driverReverser", Changes(run, [](const TraceFrame &f) { return f.driverReverser; })}}},
        {"causes",
         {{"brake", Changes(run, [](const TraceFrame &f) { return f.brakeCause; })},
          {"power", Changes(run, [](const TraceFrame &f) { return f.powerCause; })},
          {"reverser", Changes(run, [](const TraceFrame &f) { return f.reverserCause; })}}},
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
        size_t open = tmpl.find('@', at), close = tmpl.find('@', open + 1);
        if (open == std::string::npos || close == std::string::npos)
            break;
        auto part = parts.find(tmpl.substr(open + 1, close - open - 1));
        if (part == parts.end()) {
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

std::vector<LaneSegment> ReportLane(const RunResult &run, size_t column)
{
    const TraceColumn &c = run.columns[column];
    std::vector<ValueRun> runs = ValueRuns(run, column);
    std::vector<LaneSegment> lane;
    for (size_t i = 0; i < runs.size();) {
        /* Only a lamp with a blink period blinks; any other shows each flash. */
        size_t blink = c.blinks ? BlinkLength(run, runs, i) : 0;
        if (blink >= 3) {
            int32_t lit = runs[i].value ? runs[i].value : runs[i + 1].value;
            lane.push_back({runs[i].from, runs[i + blink - 1].to, LANE_BLINKING, lit});
            i += blink;
            continue;
        }
        if (std::optional<LaneState> state = StateOf(c.sound, runs[i].value))
            lane.push_back({runs[i].from, runs[i].to, *state, runs[i].value});
        i++;
    }
    return lane;
}

std::string ReportData(const Route &route, const RunResult &run)
{
    std::string text = RunData(route, run).dump(-1, ' ', false, json::error_handler_t::replace);
    /* "<" only occurs inside strings, where \u003c means the same: no label
     * can close the script element or open a comment in it. */
    std::string safe;
    for (char c : text)
        safe += c == '<' ? std::string("\\u003c") : std::string(1, c);
    return safe;
}

bool WriteReport(const Route &route, const RunResult &run, const std::string &path,
                 std::string &error)
{
    std::ofstream out(PathFromUtf8(path), std::ios::binary);
    out << FillPage({{"TITLE", MarkupText(route.title.empty() ? route.file : route.title)},
                     {"UPLOT_LICENSE", UPLOT_LICENSE},
                     {"UPLOT_STYLE", UPLOT_STYLE},
                     {"REPORT_STYLE", REPORT_STYLE},
                     {"RUN_DATA", ReportData(route, run)},
                     {"UPLOT_SCRIPT", UPLOT_SCRIPT},
                     {"REPORT_SCRIPT", REPORT_SCRIPT}});
    out.flush();
    if (!out) {
        error = path + ": cannot be written";
        return false;
    }
    return true;
}
