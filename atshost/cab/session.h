/* The run's side of the pages: what they sent, taken between frames (a
 * page that opens gets the hello, pause, run, step and rate act at once,
 * the driver's messages wait for the driver), and what goes to them. */
#pragma once
#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cab/inbox.h"
#include "cab/messages.h"

/* Where the run's messages go: the server, or a test's own. */
class CabPages {
public:
    virtual ~CabPages() = default;
    virtual void Send(int page, const std::string &text) = 0;
    virtual void SendAll(const std::string &text) = 0;
};

/* A run stops when no page has been connected for this long after one was. */
const std::chrono::seconds CAB_PAGE_GONE(3);

class CabSession {
public:
    /* hello: the hello message without "paused" and "rate", which each
     * page gets as they are when it opens. */
    CabSession(CabInbox &inbox, CabPages &pages, const Train &train, nlohmann::json hello,
               bool paused, int rate);

    /* Takes what the pages sent, waiting until the deadline when nothing
     * has come yet. */
    void Take(std::chrono::steady_clock::time_point until);
    /* The driver's messages taken so far, in order; they are given once. */
    std::vector<PageMessage> DriverMessages();
    bool Paused() const { return paused_; }
    int Rate() const { return rate_; }
    /* True once for each frame asked for while paused. */
    bool TakeStep();
    /* Counts pause, run and rate: the pacer sets its clock again on a change. */
    unsigned Changes() const { return changes_; }
    bool PageConnected() const { return pages_ > 0; }
    /* No page for CAB_PAGE_GONE after one was. */
    bool PageGone() const;
    void SendAll(const nlohmann::json &message);

private:
    void Read(const PageEvent &event);
    void Pace(const PageMessage &message);
    nlohmann::json State(const char *type) const;

    CabInbox &inbox_;
    CabPages &pages_out_;
    const Train &train_;
    nlohmann::json hello_;
    bool paused_;
    int rate_;
    int steps_ = 0;
    unsigned changes_ = 0;
    int pages_ = 0;
    bool everConnected_ = false;
    std::chrono::steady_clock::time_point goneSince_;
    std::vector<PageMessage> driver_;
};
