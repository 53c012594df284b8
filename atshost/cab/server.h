/* The cab's web server on 127.0.0.1: the page at /, the train folder's
 * files that the page may ask for at /train/PATH, and the WebSocket at /ws
 * whose messages go to the inbox. It runs in a thread of its own; what the
 * run sends is handed over to that thread. */
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cab/inbox.h"
#include "cab/session.h"

struct CabSite {
    std::string page;                /* GET /: the whole page */
    std::string folder;              /* the train folder */
    std::vector<std::string> files;  /* relative, '/' separated: the only ones served */
};

class CabServer : public CabPages {
public:
    CabServer(CabSite site, CabInbox &inbox);
    ~CabServer() override;
    /* Listens on the port (0: a free one) and starts the thread; false
     * with the error when it cannot. */
    bool Start(uint16_t port, std::string &error);
    uint16_t Port() const;
    void Send(int page, const std::string &text) override;
    void SendAll(const std::string &text) override;
    /* Closes every page and ends the thread; waits a second at most for
     * the pages to close. */
    void Stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

/* "%2e%2E/x" is "../x"; a malformed escape stays as written. */
std::string PercentDecoded(const std::string &text);
