/* The run as a screen can show it, in bounded room however long the run:
 * the frames fall into at most twice THIN_BUCKETS buckets of consecutive
 * frames (a bucket never spans a jump or a restart), each bucket keeps its
 * first and last frame, the frames of its lowest and highest speed, the
 * least and greatest value of every element, and a bit for each way a lamp
 * or sound was active in it. Every frame with an event or an expectation
 * is kept whole, so those stay exact. A run of up to twice THIN_BUCKETS
 * frames keeps every frame. */
#pragma once
#include <cstdint>
#include <vector>

#include "run/runner.h"

enum { THIN_BUCKETS = 4096 };

enum LaneState { LANE_LIT, LANE_BLINKING, LANE_ONCE, LANE_LOOPING, LANE_OTHER };

/* What an element did over frames [from, to) (frame numbers of the run). */
struct LaneSegment {
    size_t from, to;
    LaneState state;
    int32_t value; /* the lit value of a blinking lamp */
};

/* Reads one element's values a frame at a time and tells where a lamp is
 * lit or blinking (a lamp with a blink period) and a sound plays; a dark
 * lamp and a stopped sound leave gaps. Whether a value's run is short
 * (a flash of a blink) is known only when it ends, so a segment comes out
 * once it is decided, at most a few blink gaps late. */
class LaneReader {
public:
    LaneReader(bool sound, bool blinks) : sound_(sound), blinks_(blinks) {}
    /* time: the run's own, ms. */
    void Add(size_t frame, int32_t time, int32_t value, std::vector<LaneSegment> &out);
    /* No more frames: frame is one past the last one read. */
    void End(size_t frame, std::vector<LaneSegment> &out);

private:
    struct ValueRun {
        size_t from, to;
        int32_t start, value;
        bool isShort;
    };
    void Close(const ValueRun &run, std::vector<LaneSegment> &out);
    void Settle(std::vector<LaneSegment> &out);
    void Plain(const ValueRun &run, std::vector<LaneSegment> &out) const;

    bool sound_, blinks_;
    bool open_ = false;
    ValueRun current_{};
    std::vector<ValueRun> waiting_; /* short runs that may begin a blink */
    bool blinking_ = false;
    LaneSegment blink_{};
    int32_t twoBack_ = 0, oneBack_ = 0; /* the values of the blink's last two runs */
};

/* The lane of one column over the whole of a run kept in memory. */
std::vector<LaneSegment> ReportLane(const RunResult &run, size_t column);

struct ThinBucket {
    size_t first, last;     /* frame numbers */
    int segment;
    size_t slowest, fastest; /* frame numbers of the lowest and highest speed */
    float speedMin, speedMax;
    std::vector<int32_t> low, high; /* per column */
    std::vector<uint8_t> lanes;     /* per column: bit s for LaneState s */
};

/* A lane drawn between two kept frames (indices into Frames()). */
struct LaneSpan {
    size_t from, to;
    LaneState state;
};

class Thinning {
public:
    explicit Thinning(const std::vector<TraceColumn> &columns, size_t buckets = THIN_BUCKETS);
    /* Every frame of the run, in order; then Finish once. */
    void Add(const TraceFrame &frame);
    void Finish();

    const std::vector<TraceFrame> &Frames() const { return frames_; }
    const std::vector<ThinBucket> &Buckets() const { return buckets_; }
    size_t FrameCount() const { return count_; }
    /* More than one frame to a bucket: what lies between kept frames is
     * shown by the buckets' least and greatest values. */
    bool Thinned() const { return width_ > 1; }
    /* The kept frame of the given frame number, or the last one before it. */
    size_t KeptIndex(size_t number) const;
    /* Where a lamp or sound column was active, bucket by bucket. */
    std::vector<LaneSpan> Lane(size_t column) const;

private:
    void StartBucket(const TraceFrame &frame, size_t number);
    void Grow(ThinBucket &bucket, const TraceFrame &frame, size_t number);
    void Keep(const TraceFrame &frame, size_t number, bool pinned);
    bool Needed(size_t kept, const ThinBucket &bucket) const;
    void Merge();
    void MarkLanes(size_t column);
    void EndLanes(size_t number);

    std::vector<TraceColumn> columns_;
    size_t limit_;
    size_t width_ = 1;
    size_t count_ = 0;
    std::vector<TraceFrame> frames_;
    std::vector<size_t> numbers_; /* the frame number of each kept frame */
    std::vector<bool> pinned_;    /* kept whole whatever the thinning */
    size_t openKept_ = 0;         /* the open bucket's first kept frame */
    std::vector<ThinBucket> buckets_;
    std::vector<LaneReader> readers_;
    std::vector<LaneSegment> decided_;
};

/* The thinning of a run whose frames are all in memory. */
Thinning ThinFrames(const RunResult &run, size_t buckets = THIN_BUCKETS);
