/* The route's expectations, each checked once, at the first frame at or
 * past its time or place. */
#pragma once
#include <string>
#include <vector>

#include "run/frame.h"
#include "run/route.h"

struct ExpectResult {
    const Expectation *expectation;
    bool reached = false;
    bool passed = false;
    std::string message;
    size_t frame = 0; /* index into RunResult::frames where it was checked */
};

std::string FormatExpectation(const Route &route, const ExpectResult &result);

class Expectations : public FrameObserver {
public:
    /* The results go to results, one for each of the route's expectations. */
    Expectations(const Route &route, std::vector<ExpectResult> &results);
    void OnFrame(const FrameView &frame) override;
    /* What is not reached by now never will be. */
    void OnEnd() override;
    /* Whether one was checked in the frame seen last. */
    bool CheckedLatest() const { return checkedLatest_; }

private:
    void Check(ExpectResult &result, const FrameView &frame);
    template <typename Verdict>
    void CheckElement(const Expectation &e, const FrameView &frame, Verdict &check);
    template <typename Verdict>
    void CheckCause(const Expectation &e, const FrameView &frame, Verdict &check);

    std::vector<ExpectResult> &results_;
    /* One-shots the host started of each sound element, when the last
     * started, and how many an expectation has seen. */
    std::vector<long> onceCount_ = std::vector<long>(ATS_ARRAY_SIZE),
                      onceChecked_ = std::vector<long>(ATS_ARRAY_SIZE);
    std::vector<int32_t> onceAt_ = std::vector<int32_t>(ATS_ARRAY_SIZE);
    std::vector<int> onceWatched_; /* the sound elements an expectation asks that of */
    bool checkedLatest_ = false;
};
