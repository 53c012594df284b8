/*
 * Hands page events from one thread to another: Push appends under the mutex and wakes a waiter,
 * Take swaps out the whole batch in order.
 */
#include "cab/inbox.h"

void CabInbox::Push(PageEvent event)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(std::move(event));
    }
    arrived_.notify_one();
}

std::vector<PageEvent> CabInbox::Take(std::chrono::steady_clock::time_point until)
{
    std::unique_lock<std::mutex> lock(mutex_);
    arrived_.wait_until(lock, until, [this] { return !events_.empty(); });
    std::vector<PageEvent> taken;
    taken.swap(events_);
    return taken;
}
