/*
 * Turns the events of the pages into what steers a run: paused or not, the rate, the steps owed
 * and the driver's messages. Take drains the inbox into Read, which greets an opened page, counts
 * connections, or has ReadPageMessage check the text and passes the result to Pace or to the queue
 * that DriverMessages empties. Nothing here locks, so the session belongs to one thread.
 */
#include "cab/session.h"

#include <cstdio>

using nlohmann::json;

namespace {

/* A native file name that is not UTF-8 shows replacement characters. */
std::string Text(const json &message)
{
    return message.dump(-1, ' ', false, json::error_handler_t::replace);
}

} // namespace

CabSession::CabSession(CabInbox &inbox, CabPages &pages, const Train &train, json hello,
                       bool paused, int rate)
    : inbox_(inbox), pages_out_(pages), train_(train), hello_(std::move(hello)), paused_(paused),
      rate_(rate)
{
}

void CabSession::Take(std::chrono::steady_clock::time_point until)
{
    for (const PageEvent &event : inbox_.Take(until))
        Read(event);
}

json CabSession::State(const char *type) const
{
    json state = type == std::string("hello") ? hello_ : json::object();
    state["type"] = type;
    state["paused"] = paused_;
    state["rate"] = rate_;
    return state;
}

void CabSession::Read(const PageEvent &event)
{
    switch (event.kind) {
    case PageEvent::OPENED:
        pages_++;
        everConnected_ = true;
        pages_out_.Send(event.page, Text(State("hello")));
        return;
    case PageEvent::CLOSED:
        if (--pages_ == 0)
            goneSince_ = std::chrono::steady_clock::now();
        return;
    case PageEvent::MESSAGE:
        break;
    }
    std::string why;
    std::optional<PageMessage> message = ReadPageMessage(event.text, train_, why);
    if (message && message->kind == PageMessage::STEP && !paused_)
        why = "a step is for a paused run";
    // The reason, not the optional, decides: ReadPageMessage must set why whenever it returns
    // none, or the access below has no message.
    if (!why.empty()) {
        std::fprintf(stderr, "atshost: cab: ignored a message from the page: %s\n", why.c_str());
        return;
    }
    // Relies on the order of the enum: a new kind for the driver must stand before PAUSE.
    if (message->kind >= PageMessage::PAUSE)
        Pace(*message);
    else
        driver_.push_back(std::move(*message));
}

void CabSession::Pace(const PageMessage &message)
{
    if (message.kind == PageMessage::STEP) {
        // A step leaves changes_ alone and is not announced to the pages.
        steps_++;
        return;
    }
    if (message.kind == PageMessage::RATE)
        rate_ = message.rate;
    else
        paused_ = message.kind == PageMessage::PAUSE;
    // Steps not yet taken lapse when the run goes on, else the next pause would begin with them.
    if (!paused_)
        steps_ = 0;
    changes_++;
    SendAll(State("state"));
}

std::vector<PageMessage> CabSession::DriverMessages()
{
    std::vector<PageMessage> taken;
    taken.swap(driver_);
    return taken;
}

bool CabSession::TakeStep()
{
    if (!steps_)
        return false;
    steps_--;
    return true;
}

bool CabSession::PageGone() const
{
    return everConnected_ && pages_ == 0 &&
           std::chrono::steady_clock::now() - goneSince_ >= CAB_PAGE_GONE;
}

void CabSession::SendAll(const json &message) { pages_out_.SendAll(Text(message)); }
