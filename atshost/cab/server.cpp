/*
 * Answers HTTP requests with the page or a listed train file, and carries text both ways over
 * WebSocket connections. Start registers the handlers and binds the port on the caller's thread,
 * then a thread of its own runs the event loop that calls them. Opened gives each connection a
 * number, which labels its events in the inbox and is the address that Send takes. Send and Stop
 * post their work to the same loop, so the page map needs no lock. Stop, which the destructor also
 * calls, ends the loop and joins the thread.
 */
#include "cab/server.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <thread>

#include <websocketpp/config/asio_no_tls.hpp>
#include <websocketpp/server.hpp>

#include "utf8path.h"

using WebServer = websocketpp::server<websocketpp::config::asio>;
using websocketpp::connection_hdl;

namespace {

const char *ContentType(const std::string &file)
{
    // Without a dot rfind gives npos, which min turns into the length: the extension is then empty
    // and the type falls back to application/octet-stream.
    std::string extension = file.substr(std::min(file.rfind('.'), file.size()));
    // Lower case lets "HORN.WAV" find ".wav"; the unsigned char parameter keeps tolower defined
    // for bytes above 127.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    static const std::map<std::string, const char *> types = {
        {".png", "image/png"},  {".bmp", "image/bmp"}, {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"}, {".gif", "image/gif"}, {".wav", "audio/wav"},
        {".ogg", "audio/ogg"},  {".mp3", "audio/mpeg"}};
    auto it = types.find(extension);
    return it == types.end() ? "application/octet-stream" : it->second;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::string PercentDecoded(const std::string &text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
        // Both digits must lie inside the text, so a "%4" at the end is copied as it stands. The
        // second digit is looked at only when the first is valid.
        int high = i + 2 < text.size() && text[i] == '%' ? HexDigit(text[i + 1]) : -1;
        int low = high >= 0 ? HexDigit(text[i + 2]) : -1;
        if (low >= 0) {
            // "%2F" gives 2 * 16 + 15 = 47, a '/'. Skipping two more characters means that output
            // is not decoded again: "%2541" becomes "%41".
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

struct CabServer::Impl {
    Impl(CabSite site, CabInbox &inbox) : site(std::move(site)), inbox(inbox) {}

    void Http(connection_hdl hdl);
    void Serve(WebServer::connection_ptr con, const std::string &path);
    void Opened(connection_hdl hdl);
    void Closed(connection_hdl hdl);
    void Deliver(int page, const std::string &text);

    CabSite site;
    CabInbox &inbox;
    WebServer server;
    std::thread thread;
    // Set when the event loop has returned. Stop can wait on it with a time limit, which a
    // thread's join does not offer.
    std::promise<void> ended;
    uint16_t port = 0;
    /* Only the server's thread touches these. */
    std::map<connection_hdl, int, std::owner_less<connection_hdl>> pages;
    // Counts up and is not reused, so a late Send to a closed page cannot reach a newer one.
    int next = 0;
};

void CabServer::Impl::Http(connection_hdl hdl)
{
    WebServer::connection_ptr con = server.get_con_from_hdl(hdl);
    std::string resource = con->get_resource();
    // The query is cut before decoding, so an escaped "%3F" stays part of the file name.
    resource = resource.substr(0, resource.find('?'));
    con->append_header("Cache-Control", "no-store");
    if (resource == "/") {
        con->append_header("Content-Type", "text/html; charset=utf-8");
        con->set_body(site.page);
        con->set_status(websocketpp::http::status_code::ok);
        return;
    }
    const std::string prefix = "/train/";
    std::string path = resource.compare(0, prefix.size(), prefix) == 0
                           ? PercentDecoded(resource.substr(prefix.size()))
                           : std::string();
    // The decoded path must equal a listed entry exactly. The empty path stands both for a
    // resource without the prefix and for "/train/" itself.
    if (!path.empty() && std::find(site.files.begin(), site.files.end(), path) != site.files.end())
        Serve(con, path);
    else
        con->set_status(websocketpp::http::status_code::not_found);
}

void CabServer::Impl::Serve(WebServer::connection_ptr con, const std::string &path)
{
    std::ifstream in(PathFromUtf8(site.folder) / PathFromUtf8(path), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A failed open sets the fail bit alone, so both tests are false and the answer is 404. An
    // empty file leaves the stream good and is served with an empty body.
    if (!in.good() && !in.eof()) {
        con->set_status(websocketpp::http::status_code::not_found);
        return;
    }
    con->append_header("Content-Type", ContentType(path));
    con->set_body(bytes);
    con->set_status(websocketpp::http::status_code::ok);
}

void CabServer::Impl::Opened(connection_hdl hdl)
{
    pages[hdl] = next;
    inbox.Push({PageEvent::OPENED, next++, ""});
}

// Handles closed and failed connections alike. One that failed before it opened has no entry and
// gives no event, so each CLOSED follows an OPENED, as the session's page count needs.
void CabServer::Impl::Closed(connection_hdl hdl)
{
    auto it = pages.find(hdl);
    if (it == pages.end())
        return;
    inbox.Push({PageEvent::CLOSED, it->second, ""});
    pages.erase(it);
}

/* page -1: every page. A page that went away meanwhile gets nothing. */
void CabServer::Impl::Deliver(int page, const std::string &text)
{
    for (const auto &[hdl, number] : pages)
        if (page < 0 || number == page) {
            // With an error code the send does not throw for a dead connection, and the loop goes
            // on to the other pages.
            websocketpp::lib::error_code ec;
            server.send(hdl, text, websocketpp::frame::opcode::text, ec);
        }
}

CabServer::CabServer(CabSite site, CabInbox &inbox) : impl_(new Impl(std::move(site), inbox)) {}

CabServer::~CabServer() { Stop(); }

bool CabServer::Start(uint16_t port, std::string &error)
{
    Impl &s = *impl_;
    WebServer &server = s.server;
    server.clear_access_channels(websocketpp::log::alevel::all);
    server.clear_error_channels(websocketpp::log::elevel::all);
    websocketpp::lib::error_code ec;
    server.init_asio(ec);
    server.set_http_handler([&s](connection_hdl hdl) { s.Http(hdl); });
    // Returning false refuses the WebSocket. The resource is compared whole, so "/ws?x" is refused
    // too.
    server.set_validate_handler([&s](connection_hdl hdl) {
        return s.server.get_con_from_hdl(hdl)->get_resource() == "/ws";
    });
    server.set_open_handler([&s](connection_hdl hdl) { s.Opened(hdl); });
    server.set_close_handler([&s](connection_hdl hdl) { s.Closed(hdl); });
    server.set_fail_handler([&s](connection_hdl hdl) { s.Closed(hdl); });
    server.set_message_handler([&s](connection_hdl hdl, WebServer::message_ptr message) {
        // A lookup with [] would insert an unknown connection as page 0; find leaves the map
        // alone.
        auto it = s.pages.find(hdl);
        if (it != s.pages.end())
            s.inbox.Push({PageEvent::MESSAGE, it->second, message->get_payload()});
    });
    // Each step runs only while no earlier one has failed, so the message below gives the first
    // error.
    if (!ec)
        server.listen(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), ec);
    if (!ec)
        server.start_accept(ec);
    // Read back from the socket, because port 0 lets the system choose.
    if (!ec)
        s.port = server.get_local_endpoint(ec).port();
    if (ec) {
        error = "cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + ec.message();
        return false;
    }
    s.thread = std::thread([&s] {
        /* A fault in one connection is that connection's; the server goes on. */
        for (bool done = false; !done;) {
            try {
                s.server.run();
                done = true;
            } catch (const std::exception &) {
            }
        }
        s.ended.set_value();
    });
    return true;
}

uint16_t CabServer::Port() const { return impl_->port; }

void CabServer::Send(int page, const std::string &text)
{
    Impl &s = *impl_;
    // The text is captured by value: the caller's string may be gone when the server's thread gets
    // to it.
    asio::post(s.server.get_io_service(), [&s, page, text] { s.Deliver(page, text); });
}

void CabServer::SendAll(const std::string &text) { Send(-1, text); }

void CabServer::Stop()
{
    Impl &s = *impl_;
    // Covers a server that was not started and a second Stop, such as the destructor's after an
    // explicit one.
    if (!s.thread.joinable())
        return;
    // Closing walks the page map, so it has to happen on the server's thread. Without the listener
    // and the connections the loop runs out of work and returns.
    asio::post(s.server.get_io_service(), [&s] {
        websocketpp::lib::error_code ec;
        s.server.stop_listening(ec);
        for (const auto &page : s.pages)
            s.server.close(page.first, websocketpp::close::status::going_away, "the run ended", ec);
    });
    // A page that does not finish the closing handshake would keep the loop alive; after the
    // second it is broken off.
    if (s.ended.get_future().wait_for(std::chrono::seconds(1)) != std::future_status::ready)
        s.server.stop();
    s.thread.join();
}
