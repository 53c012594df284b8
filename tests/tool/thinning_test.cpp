#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "output/thinning.h"

namespace {

enum { LAMP, GAUGE };

std::vector<TraceColumn> Columns()
{
    return {{false, 3, "panel 3 lamp=", false, false}, {false, 7, "panel 7 needle=", true, false}};
}

/* Frame i of a made-up run: speed and a gauge that wander, a lamp lit in
 * bursts, an event now and then, a new segment at each of jumps. */
TraceFrame MadeUpFrame(size_t i, const std::vector<size_t> &jumps)
{
    TraceFrame f{};
    f.runTime = static_cast<int32_t>(i * 20);
    f.time = 36000000 - f.runTime; /* the host's clock may run anywhere */
    f.distance = i * 0.5;
    f.speed = static_cast<float>(60 + 40 * std::sin(i / 997.0) + (i % 7919 == 0 ? 30 : 0));
    f.segment = static_cast<int>(std::upper_bound(jumps.begin(), jumps.end(), i) - jumps.begin());
    f.columns = {(i / 1000) % 5 == 0 && i % 3 != 0 ? 1 : 0,
                 static_cast<int32_t>(i % 4099) - static_cast<int32_t>(i % 613)};
    if (i % 9973 == 0)
        f.events = "beacon " + std::to_string(i);
    f.checked = i % 15013 == 0;
    return f;
}

struct MadeUpRun {
    std::vector<TraceFrame> frames;
    Thinning thin;
};

MadeUpRun Thin(size_t frames, size_t buckets, const std::vector<size_t> &jumps = {})
{
    MadeUpRun run{{}, Thinning(Columns(), buckets)};
    for (size_t i = 0; i < frames; i++) {
        run.frames.push_back(MadeUpFrame(i, jumps));
        run.thin.Add(run.frames.back());
    }
    run.thin.Finish();
    return run;
}

size_t NumberOf(const TraceFrame &f) { return size_t(f.runTime / 20); }

TEST(Thinning, AShortRunKeepsEveryFrame)
{
    MadeUpRun run = Thin(200, 100);
    EXPECT_FALSE(run.thin.Thinned());
    ASSERT_EQ(run.thin.Frames().size(), 200u);
    for (size_t i = 0; i < 200; i++)
        EXPECT_EQ(run.thin.KeptIndex(i), i);
}

/* However long the run, the kept frames and the buckets stay within the
 * bound; every frame with an event or an expectation is kept whole, and so
 * are the slowest and the fastest frame of every bucket. */
TEST(Thinning, ALongRunKeepsABoundedNumberOfFramesAndEveryEventWhole)
{
    const size_t buckets = 256;
    for (size_t length : {300000u, 900000u}) {
        MadeUpRun run = Thin(length, buckets, {123457, 123458, 500001});
        const Thinning &thin = run.thin;
        EXPECT_TRUE(thin.Thinned());
        EXPECT_EQ(thin.FrameCount(), length);
        size_t pinned = 0;
        for (const TraceFrame &f : run.frames)
            pinned += !f.events.empty() || f.checked;
        EXPECT_LE(thin.Buckets().size(), 2 * buckets + 3);
        EXPECT_LE(thin.Frames().size(), 4 * thin.Buckets().size() + pinned) << length;
        for (const TraceFrame &f : run.frames) {
            if (f.events.empty() && !f.checked)
                continue;
            const TraceFrame &kept = thin.Frames()[thin.KeptIndex(NumberOf(f))];
            EXPECT_EQ(kept.runTime, f.runTime);
            EXPECT_EQ(kept.events, f.events);
            EXPECT_EQ(kept.columns, f.columns);
            EXPECT_EQ(kept.time, f.time);
        }
        for (const ThinBucket &b : thin.Buckets()) {
            auto from = run.frames.begin() + long(b.first), to = run.frames.begin() + long(b.last) + 1;
            auto slower = [](const TraceFrame &x, const TraceFrame &y) { return x.speed < y.speed; };
            EXPECT_EQ(std::min_element(from, to, slower)->speed, b.speedMin);
            EXPECT_EQ(std::max_element(from, to, slower)->speed, b.speedMax);
            for (size_t n : {b.first, b.last, b.slowest, b.fastest})
                EXPECT_EQ(thin.Frames()[thin.KeptIndex(n)].runTime, run.frames[n].runTime);
            int32_t low = INT32_MAX, high = INT32_MIN;
            bool lit = false;
            for (auto f = from; f != to; ++f) {
                EXPECT_EQ(f->segment, b.segment) << "a bucket spans a jump at frame " << b.first;
                low = std::min(low, f->columns[GAUGE]);
                high = std::max(high, f->columns[GAUGE]);
                lit = lit || f->columns[LAMP];
            }
            EXPECT_EQ(b.low[GAUGE], low);
            EXPECT_EQ(b.high[GAUGE], high);
            EXPECT_EQ((b.lanes[LAMP] >> LANE_LIT) & 1, lit ? 1 : 0) << "bucket at frame " << b.first;
        }
    }
}

/* Every frame where the lamp is lit lies under a drawn span, and no span
 * reaches across a jump. */
TEST(Thinning, LanesCoverEveryLitFrameAndEndAtJumps)
{
    std::vector<size_t> jumps = {25000, 61111};
    MadeUpRun run = Thin(120000, 128, jumps);
    const std::vector<TraceFrame> &kept = run.thin.Frames();
    std::vector<LaneSpan> lane = run.thin.Lane(LAMP);
    ASSERT_FALSE(lane.empty());
    for (const LaneSpan &s : lane) {
        EXPECT_EQ(s.state, LANE_LIT);
        EXPECT_EQ(kept[s.from].segment, kept[s.to].segment);
    }
    for (const TraceFrame &f : run.frames) {
        if (!f.columns[LAMP])
            continue;
        bool under = std::any_of(lane.begin(), lane.end(), [&](const LaneSpan &s) {
            return kept[s.from].runTime <= f.runTime && f.runTime <= kept[s.to].runTime;
        });
        ASSERT_TRUE(under) << "lit at " << f.runTime << " ms, no span there";
    }
}

} // namespace
