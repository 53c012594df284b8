/*
 * Checks how a run becomes a plot: where the labels of its marks go, how far the x axis reaches,
 * and what is written as SVG or as plain data. The runs come from FrameAt and RunWithMarks, whose
 * round distances and times the expectations can name directly. Written plots go to the temporary
 * folder, are read back as text and removed, and are then searched for their elements with Count
 * and find.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "output/trace.h"

namespace fs = std::filesystem;

namespace {

/* Frames 10 s and 100 m apart in run time and distance run; the host's
 * clock and the route position run elsewhere, as after a jump. */
TraceFrame FrameAt(int i, int segment = 0)
{
    // Filled by position, so a change in the order of TraceFrame's members must be followed here.
    // Frame 3 has a run time of 30000 ms and a distance run of 300 m, while its clock has gone
    // back by 2331 ms and its route position is 4961 m.
    return TraceFrame{36000000 - i * 777, 5000.0 - i * 13, 50.0f, HandleCommand{i % 3, 2, 1, 0},
                      i % 2, 3, 1, {}, "", "", "", "", i * 10000, i * 100.0, segment, false};
}

// Adds 11 frames in one segment, so the run covers 0 to 1000 m and 0 to 100 s wherever the marks
// lie.
RunResult RunWithMarks(const std::vector<Mark> &marks)
{
    RunResult run;
    run.marks = marks;
    for (int i = 0; i <= 10; i++)
        run.frames.push_back(FrameAt(i));
    return run;
}

// Opened in binary, so the text arrives with the line ends that were written. A file that is not
// there gives an empty string.
std::string ReadFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Goes on one character after each hit, so overlapping hits would count separately; the tags
// searched for here cannot overlap.
size_t Count(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

} // namespace

TEST(PlotLabels, MarksAtOnePlaceBecomeOneLabel)
{
    // A mark is distance, time and text. The third lies 0.2 from the first, less than the
    // character width of 1.0 passed below, and its 'AWS' is not repeated in the joined label.
    RunResult run = RunWithMarks({{500, 10, "AWS"}, {500, 11, "emergency"}, {500.2, 12, "AWS"},
                                  {900, 20, "gap"}});
    std::vector<PlotLabel> labels = PlotLabels(run, PlotOptions{}, 1.0);
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[0].text, "AWS, emergency");
    EXPECT_DOUBLE_EQ(labels[0].x, 500);
    EXPECT_EQ(labels[1].text, "gap");
}

TEST(PlotLabels, LabelsThatWouldOverlapGoToFurtherRowsAndNoneOverlapOnARow)
{
    /* Marks of every spacing, in no order: some close, some far apart. */
    std::vector<Mark> marks;
    // 37 and 60 have no common factor, so i * 37 % 60 takes every value from 0 to 59 once, out of
    // order: i = 1 lands at 37 * 17 + 3 = 632, i = 2 at 14 * 17 + 6 = 244. The texts are 1 to 9
    // letters long, so the widths differ as well.
    for (int i = 0; i < 60; i++)
        marks.push_back({(i * 37 % 60) * 17.0 + (i % 7) * 3.0, double(i),
                         std::string(1 + i % 9, 'a' + i % 26)});
    RunResult run = RunWithMarks(marks);
    const double perChar = 4.0;
    std::vector<PlotLabel> labels = PlotLabels(run, PlotOptions{}, perChar);
    int highestRow = 0;
    for (size_t i = 0; i < labels.size(); i++) {
        highestRow = std::max(highestRow, labels[i].row);
        for (size_t j = 0; j < labels.size(); j++) {
            // Compares each label with those to its right on the same row. Two at the same x are
            // not skipped and fail, as they should.
            if (i == j || labels[i].row != labels[j].row || labels[j].x < labels[i].x)
                continue;
            EXPECT_GE(labels[j].x, labels[i].x + labels[i].text.size() * perChar)
                << "'" << labels[i].text << "' at " << labels[i].x << " and '" << labels[j].text
                << "' at " << labels[j].x << " overlap on row " << labels[i].row;
        }
    }
    // Shows that the marks were crowded enough to need a second row; if not, the check above would
    // prove little.
    EXPECT_GT(highestRow, 0);
    /* Every mark is still shown, at its place. */
    for (const Mark &m : marks) {
        bool shown = false;
        // A mark may be part of a joined label, so it can sit up to one character's width off its
        // place. The added commas make only whole entries match: 'a' is not found in 'aa, bb'.
        for (const PlotLabel &l : labels)
            shown |= std::abs(l.x - m.distance) < perChar &&
                     (", " + l.text + ", ").find(", " + m.label + ", ") != std::string::npos;
        EXPECT_TRUE(shown) << m.label << " at " << m.distance;
    }
}

TEST(PlotLabels, TimeAxisPlacesMarksByTheirTime)
{
    // The mark further along comes earlier in time, so the order of the labels tells which axis
    // was used.
    RunResult run = RunWithMarks({{800, 5, "late place, early time"}, {100, 50, "early place"}});
    PlotOptions byTime;
    byTime.byTime = true;
    std::vector<PlotLabel> labels = PlotLabels(run, byTime, 0.1);
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[0].text, "late place, early time");
    EXPECT_DOUBLE_EQ(labels[0].x, 5);
    EXPECT_DOUBLE_EQ(labels[1].x, 50);
    // The range follows the frames, not the marks, which end at 50 s and 800 m.
    EXPECT_EQ(PlotRange(run, byTime), std::make_pair(0.0, 100.0));
    EXPECT_EQ(PlotRange(run, PlotOptions{}), std::make_pair(0.0, 1000.0));
}

TEST(Plot, FormatFollowsTheExtension)
{
    // Only the last extension counts, in either case, and not one in a folder's name; 'svg'
    // without a dot is no extension.
    struct Case {
        const char *path;
        PlotFormat format;
    } cases[] = {{"run.svg", PLOT_SVG}, {"dir.png/RUN.SVG", PLOT_SVG}, {"run.png", PLOT_PNG},
                 {"run.Png", PLOT_PNG}, {"run.svg.txt", PLOT_UNKNOWN}, {"run", PLOT_UNKNOWN},
                 {"svg", PLOT_UNKNOWN}};
    for (const Case &c : cases)
        EXPECT_EQ(PlotFormatOf(c.path), c.format) << c.path;
    // An empty text means that the format can be written, anything else says why not.
    EXPECT_EQ(PlotUnavailable(PLOT_SVG), "");
    EXPECT_NE(PlotUnavailable(PLOT_UNKNOWN), "");
}

TEST(Plot, SvgFileIsSvgWithEveryCurveAndLabel)
{
    fs::path path = fs::temp_directory_path() / "atshost-plot-test.svg";
    Route route;
    // Holds characters that must be escaped in SVG text.
    route.title = "Stop & <go>";
    RunResult run = RunWithMarks({{300, 30, "TPWS TSS"}, {700, 70, "service brake"}});
    std::string error;
    ASSERT_TRUE(WritePlot(route, run, path.string(), PlotOptions{}, error)) << error;
    std::string svg = ReadFile(path);
    fs::remove(path);
    // Searching backwards from 0 can match only at the very start.
    EXPECT_EQ(svg.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\"", 0), 0u);
    EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
    EXPECT_NE(svg.find(">Stop &amp; &lt;go&gt;</text>"), std::string::npos);
    EXPECT_NE(svg.find(">TPWS TSS</text>"), std::string::npos);
    EXPECT_NE(svg.find(">service brake</text>"), std::string::npos);
    /* speed, effective brake and power, the driver's brake and power dashed */
    EXPECT_EQ(Count(svg, "<polyline"), 5u);
    // Including points= in the search ties the dashes to curves and leaves out other dashed lines.
    EXPECT_EQ(Count(svg, "stroke-dasharray=\"6,4\" points="), 2u);
    EXPECT_NE(svg.find(">distance (m)</text>"), std::string::npos);
}

TEST(Plot, UnknownExtensionWritesNothingAndSaysWhy)
{
    fs::path path = fs::temp_directory_path() / "atshost-plot-test.gif";
    // A file left by an earlier run would make the last check fail.
    fs::remove(path);
    std::string error;
    EXPECT_FALSE(WritePlot(Route{}, RunWithMarks({}), path.string(), PlotOptions{}, error));
    EXPECT_NE(error.find(".svg"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(path));
}

/* Three segments (two jumps): each curve is drawn once per segment, and
 * the x axis is the run's own distance or time, never the route position
 * or the host's clock, which a jump sets back. */
TEST(Plot, EachSegmentIsDrawnOnItsOwnOnTheRunsAxes)
{
    RunResult run;
    // Frames 0 to 3, 4 to 6 and 7 to 10 form the three segments.
    for (int i = 0; i <= 10; i++)
        run.frames.push_back(FrameAt(i, i < 4 ? 0 : i < 7 ? 1 : 2));
    fs::path path = fs::temp_directory_path() / "atshost-plot-segments.svg";
    std::string error;
    ASSERT_TRUE(WritePlot(Route{}, run, path.string(), PlotOptions{}, error)) << error;
    std::string svg = ReadFile(path);
    fs::remove(path);
    // Five curves in three segments.
    EXPECT_EQ(Count(svg, "<polyline"), 15u);
    EXPECT_EQ(PlotRange(run, PlotOptions{}), std::make_pair(0.0, 1000.0));

    PlotOptions byTime;
    byTime.byTime = true;
    std::ostringstream data;
    WritePlotData(run, byTime, data);
    std::vector<std::string> lines;
    std::istringstream in(data.str());
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    // Eleven frames and two blank lines; the blanks follow 4 and 3 frames, hence indices 4 and 8.
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[4], "") << "a blank line before the first jump's frame";
    EXPECT_EQ(lines[8], "");
    size_t frame = 0;
    for (const std::string &line : lines) {
        if (line.empty())
            continue;
        // frame counts only the lines with data, so the times must run on as 0, 10, 20 across the
        // jumps.
        EXPECT_EQ(line.substr(0, line.find(' ')), std::to_string(frame++ * 10));
    }
}
