/*
 * Shrinks a run of any length to a bounded set of telling frames. ThinFrames passes each frame to
 * Thinning::Add in order and then calls Finish, without which the last lane segments would be
 * missing. Frames fall into buckets, which Merge joins in pairs when they grow too many, while a
 * LaneReader per column turns lamp and sound values into segments that are marked as bits in the
 * buckets. The vectors frames_, numbers_ and pinned_ run in parallel, with numbers_ rising;
 * KeptIndex and Merge rely on that. ReportLane uses the same reader on the full run.
 */
#include "output/thinning.h"

#include <algorithm>
#include <optional>

namespace {

/* Nothing when the lamp is dark or nothing is playing; a play-once sound
 * that the simulator has turned into "continue" (2) has no known end. */
std::optional<LaneState> StateOf(bool sound, int32_t value)
{
    if (!sound)
        return value ? std::optional<LaneState>(LANE_LIT) : std::nullopt;
    if (value == SoundStop || value == 2)
        return std::nullopt;
    // The order of the tests matters: stop and "continue" are gone by now, and play-once is taken
    // before the range below is tried.
    if (value == SoundPlayOnce)
        return LANE_ONCE;
    return value > SoundStop && value <= SoundPlayLooping ? LANE_LOOPING : LANE_OTHER;
}

} // namespace

// Frames must come in order. A run of equal values stays open until the value changes, so a
// segment is handed out only after its end is known, and for a blinking lamp later still.
void LaneReader::Add(size_t frame, int32_t time, int32_t value, std::vector<LaneSegment> &out)
{
    if (open_ && value == current_.value)
        return;
    if (open_) {
        // The end is exclusive: it is the first frame with the new value. The length is measured
        // up to that frame's time, so a run from 1000 to 1400 counts as 400 ms.
        current_.to = frame;
        current_.isShort = time - current_.start <= BLINK_GAP_MS;
        Close(current_, out);
    }
    open_ = true;
    current_ = ValueRun{frame, frame + 1, time, value, false};
}

void LaneReader::End(size_t frame, std::vector<LaneSegment> &out)
{
    if (open_) {
        current_.to = frame;
        // Being not short also makes Settle() pass on everything that waits, so nothing is carried
        // over into the next segment of the run.
        current_.isShort = false; /* the last run never flips back */
        Close(current_, out);
    }
    open_ = false;
}

// A dark or silent run yields no segment and shows as a gap.
void LaneReader::Plain(const ValueRun &run, std::vector<LaneSegment> &out) const
{
    if (std::optional<LaneState> state = StateOf(sound_, run.value))
        out.push_back({run.from, run.to, *state, run.value});
}

/* Only a lamp with a blink period blinks; any other shows each flash. */
void LaneReader::Close(const ValueRun &run, std::vector<LaneSegment> &out)
{
    if (!blinks_) {
        Plain(run, out);
        return;
    }
    if (blinking_) {
        // A blink goes on while each short run repeats the value before last. After 1, 0, 1
        // twoBack_ is 0 and oneBack_ is 1, so a short 0 extends it and the two trade places.
        if (run.isShort && run.value == twoBack_) {
            blink_.to = run.to;
            twoBack_ = oneBack_;
            oneBack_ = run.value;
            return;
        }
        // The run that breaks the blink is not part of it; it goes on to wait below and may begin
        // another.
        out.push_back(blink_);
        blinking_ = false;
    }
    waiting_.push_back(run);
    Settle(out);
}

/* Three short runs flipping between two values begin a blink; a run that
 * cannot begin one is shown as it is, and the next is tried. */
void LaneReader::Settle(std::vector<LaneSegment> &out)
{
    while (!waiting_.empty()) {
        size_t n = 0;
        // Counts the leading runs that fit a blink. Neighbours differ by construction, so it is
        // enough to compare each with the one two before.
        while (n < waiting_.size() && waiting_[n].isShort &&
               (n < 2 || waiting_[n].value == waiting_[n - 2].value))
            n++;
        // At most two runs are left waiting from the last call, so three is the most there can be
        // here and clearing the list loses none.
        if (n >= 3) {
            // A blink may begin with its dark half: 0, 3, 0 takes the 3. If both values are lit,
            // the first is taken.
            int32_t lit = waiting_[0].value ? waiting_[0].value : waiting_[1].value;
            blink_ = LaneSegment{waiting_[0].from, waiting_[n - 1].to, LANE_BLINKING, lit};
            twoBack_ = waiting_[n - 2].value;
            oneBack_ = waiting_[n - 1].value;
            blinking_ = true;
            waiting_.clear();
            return;
        }
        if (n == waiting_.size())
            return; /* all short so far: the next run decides */
        // The first run cannot begin a blink, but those behind it may: they stay and are tried
        // again.
        Plain(waiting_.front(), out);
        waiting_.erase(waiting_.begin());
    }
}

std::vector<LaneSegment> ReportLane(const RunResult &run, size_t column)
{
    const TraceColumn &c = run.columns[column];
    LaneReader reader(c.sound, c.blinks);
    std::vector<LaneSegment> lane;
    for (size_t i = 0; i < run.frames.size(); i++) {
        // Closed before the new segment's first frame is added, so no lane reaches across a jump
        // even when the value is the same on both sides.
        if (i > 0 && run.frames[i].segment != run.frames[i - 1].segment)
            reader.End(i, lane);
        reader.Add(i, run.frames[i].runTime, run.frames[i].columns[column], lane);
    }
    reader.End(run.frames.size(), lane);
    return lane;
}

// Gauges get a reader too, though it is not fed, so that readers_ and columns_ share their index.
// A limit of 0 is raised to 1.
Thinning::Thinning(const std::vector<TraceColumn> &columns, size_t buckets)
    : columns_(columns), limit_(std::max<size_t>(buckets, 1))
{
    for (const TraceColumn &c : columns)
        readers_.emplace_back(c.sound, c.blinks);
}

void Thinning::Add(const TraceFrame &frame)
{
    size_t number = count_++;
    bool newSegment = !buckets_.empty() && buckets_.back().segment != frame.segment;
    // The old segment's lanes are closed while its buckets are still the last ones, before a
    // bucket of the new segment exists.
    if (newSegment)
        EndLanes(number);
    // Pinned frames survive every merge: those with events or a check, the first of the run and
    // the first of each segment.
    bool pinned = !frame.events.empty() || frame.checked || number == 0 || newSegment;
    if (buckets_.empty() || newSegment || buckets_.back().last + 1 - buckets_.back().first >= width_)
        StartBucket(frame, number);
    else
        Grow(buckets_.back(), frame, number);
    // Comes after the bucket has taken in the frame, because Needed() asks the bucket which frames
    // still have a part.
    Keep(frame, number, pinned);
    for (size_t c = 0; c < columns_.size(); c++) {
        if (columns_[c].gauge)
            continue;
        readers_[c].Add(number, frame.runTime, frame.columns[c], decided_);
        MarkLanes(c);
    }
}

void Thinning::Finish() { EndLanes(count_); }

void Thinning::EndLanes(size_t number)
{
    for (size_t c = 0; c < columns_.size(); c++) {
        if (columns_[c].gauge)
            continue;
        readers_[c].End(number, decided_);
        MarkLanes(c);
    }
}

void Thinning::StartBucket(const TraceFrame &frame, size_t number)
{
    // With a limit of 1000, the 2001st bucket first merges the 2000 there are into 1000, if all
    // are of one segment. Segments with an odd number of buckets leave somewhat more.
    if (buckets_.size() >= 2 * limit_)
        Merge();
    buckets_.push_back(ThinBucket{number, number, frame.segment, number, number, frame.speed,
                                  frame.speed, frame.columns, frame.columns,
                                  std::vector<uint8_t>(columns_.size())});
    // Taken after the merge, which moves the kept frames. From here on lie the frames of the open
    // bucket.
    openKept_ = frames_.size();
}

void Thinning::Grow(ThinBucket &b, const TraceFrame &frame, size_t number)
{
    b.last = number;
    // Strictly less, as above for the greatest: among equal speeds the earliest frame keeps the
    // part, so steady running does not hold on to new frames.
    if (frame.speed < b.speedMin) {
        b.speedMin = frame.speed;
        b.slowest = number;
    }
    if (frame.speed > b.speedMax) {
        b.speedMax = frame.speed;
        b.fastest = number;
    }
    for (size_t c = 0; c < frame.columns.size(); c++) {
        b.low[c] = std::min(b.low[c], frame.columns[c]);
        b.high[c] = std::max(b.high[c], frame.columns[c]);
    }
}

// The argument is a position among the kept frames, not a frame number, and b must be the bucket
// that frame lies in.
bool Thinning::Needed(size_t kept, const ThinBucket &b) const
{
    size_t n = numbers_[kept];
    return pinned_[kept] || n == b.first || n == b.last || n == b.slowest || n == b.fastest;
}

/* The open bucket's newest frame is kept until the next one comes; one
 * that then has no part to play is written over, so that thinning a long
 * run copies into room it already has. */
void Thinning::Keep(const TraceFrame &frame, size_t number, bool pinned)
{
    const ThinBucket &b = buckets_.back();
    if (frames_.size() > openKept_ && !Needed(frames_.size() - 1, b)) {
        frames_.back() = frame;
        numbers_.back() = number;
        pinned_.back() = pinned;
    } else {
        frames_.push_back(frame);
        numbers_.push_back(number);
        pinned_.push_back(pinned);
    }
    /* A lowest or highest speed overtaken leaves its frame without a part. */
    for (size_t i = openKept_; i + 1 < frames_.size();) {
        // For speeds 10, 14, 12, 15 the 14 is kept as the fastest until 15 arrives; then it has no
        // part and is taken out here. The newest frame is not examined.
        if (Needed(i, b)) {
            i++;
            continue;
        }
        frames_.erase(frames_.begin() + static_cast<long>(i));
        numbers_.erase(numbers_.begin() + static_cast<long>(i));
        pinned_.erase(pinned_.begin() + static_cast<long>(i));
    }
}

/* Neighbouring buckets of one segment become one: the frames per bucket
 * double, and the kept frames that lose their part are let go. */
void Thinning::Merge()
{
    std::vector<ThinBucket> merged;
    for (size_t i = 0; i < buckets_.size(); i++) {
        ThinBucket b = std::move(buckets_[i]);
        // Buckets of segments A, A, A, B become AA, A, B: an odd one stays alone rather than join
        // another segment.
        if (i + 1 < buckets_.size() && buckets_[i + 1].segment == b.segment) {
            const ThinBucket &next = buckets_[++i];
            b.last = next.last;
            if (next.speedMin < b.speedMin) {
                b.speedMin = next.speedMin;
                b.slowest = next.slowest;
            }
            if (next.speedMax > b.speedMax) {
                b.speedMax = next.speedMax;
                b.fastest = next.fastest;
            }
            for (size_t c = 0; c < b.low.size(); c++) {
                b.low[c] = std::min(b.low[c], next.low[c]);
                b.high[c] = std::max(b.high[c], next.high[c]);
                b.lanes[c] |= next.lanes[c];
            }
        }
        merged.push_back(std::move(b));
    }
    buckets_ = std::move(merged);
    width_ *= 2;
    size_t out = 0, bucket = 0;
    for (size_t k = 0; k < frames_.size(); k++) {
        // Kept frames and buckets both rise in frame number, so one pass forward finds the bucket
        // of each.
        while (numbers_[k] > buckets_[bucket].last)
            bucket++;
        if (!Needed(k, buckets_[bucket]))
            continue;
        // Moving a frame onto itself could empty its vectors.
        if (out != k) {
            frames_[out] = std::move(frames_[k]);
            numbers_[out] = numbers_[k];
            pinned_[out] = pinned_[k];
        }
        out++;
    }
    frames_.resize(out);
    numbers_.resize(out);
    pinned_.resize(out);
}

/* The segments just decided light their column's bit in every bucket
 * they reach. */
void Thinning::MarkLanes(size_t column)
{
    for (const LaneSegment &s : decided_) {
        auto after = [](size_t n, const ThinBucket &b) { return n < b.first; };
        // The last bucket that begins at or before the segment. The first one begins at frame 0,
        // so there is one to step back to. With buckets at 0, 4 and 8, a segment from 5 to 9 marks
        // the second and third.
        size_t b = size_t(std::upper_bound(buckets_.begin(), buckets_.end(), s.from, after) -
                          buckets_.begin()) - 1;
        for (; b < buckets_.size() && buckets_[b].first < s.to; b++)
            buckets_[b].lanes[column] |= uint8_t(1u << s.state);
    }
    // The list is shared by all columns; leftovers would be marked again under the next one.
    decided_.clear();
}

// The last kept frame at or before the number: with 0, 5 and 9 kept, 7 gives position 1.
size_t Thinning::KeptIndex(size_t number) const
{
    size_t after = size_t(std::upper_bound(numbers_.begin(), numbers_.end(), number) - numbers_.begin());
    return after ? after - 1 : 0;
}

std::vector<LaneSpan> Thinning::Lane(size_t column) const
{
    std::vector<LaneSpan> lane;
    // Each state is gathered by itself, so spans of different states may overlap when one bucket
    // saw both. The bits live in a uint8_t, which leaves room for states 0 to 7.
    for (int state = LANE_LIT; state <= LANE_OTHER; state++) {
        uint8_t bit = uint8_t(1u << state);
        for (size_t b = 0; b < buckets_.size(); b++) {
            if (!(buckets_[b].lanes[column] & bit))
                continue;
            size_t end = b;
            while (end + 1 < buckets_.size() && (buckets_[end + 1].lanes[column] & bit) &&
                   buckets_[end + 1].segment == buckets_[b].segment)
                end++;
            /* To the next frame, where it was seen no more; at a segment's
             * end, to its last frame. */
            bool more = end + 1 < buckets_.size() && buckets_[end + 1].segment == buckets_[b].segment;
            // First and last frames of buckets are kept ones, so these positions are exact.
            lane.push_back({KeptIndex(buckets_[b].first),
                            KeptIndex(more ? buckets_[end + 1].first : buckets_[end].last),
                            LaneState(state)});
            b = end;
        }
    }
    // The spans were gathered state by state and are put in order of their start here; those with
    // the same start come in no fixed order.
    std::sort(lane.begin(), lane.end(), [](const LaneSpan &a, const LaneSpan &b) { return a.from < b.from; });
    return lane;
}

Thinning ThinFrames(const RunResult &run, size_t buckets)
{
    Thinning thin(run.columns, buckets);
    for (const TraceFrame &f : run.frames)
        thin.Add(f);
    thin.Finish();
    return thin;
}
