/* What the pages send, handed from the server's thread to the run's: the
 * server pushes as messages come, the run takes them between frames. */
#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

struct PageEvent {
    enum Kind { OPENED, MESSAGE, CLOSED } kind;
    int page; /* the server's number for the connection */
    std::string text;
};

class CabInbox {
public:
    void Push(PageEvent event);
    /* Everything pushed so far; waits until the deadline when there is
     * nothing yet. */
    std::vector<PageEvent> Take(std::chrono::steady_clock::time_point until);

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<PageEvent> events_;
};
