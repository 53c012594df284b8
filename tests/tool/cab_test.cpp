/* atshost cab as its page meets it: the process started as a user starts
 * it (the Linux build, and each atshost.exe under Wine), its first line
 * read for the address, the page's files fetched with curl and the
 * WebSocket driven with websocketpp's own client. */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include <websocketpp/client.hpp>
#include <websocketpp/config/asio_no_tls_client.hpp>

// POSIX leaves this declaration to the program. CabProcess copies the list to build the
// environment of the process it starts.
extern char **environ;

namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

const std::string EMU = std::string(EXAMPLES_DIR) + "/emu";
const std::string AWS_ROUTE = std::string(TEST_ROUTES_DIR) + "/cab/aws_warning.toml";
/* Generous: a loaded machine, or Wine starting. */
const auto WAIT = std::chrono::seconds(30);

/* A build of atshost: its program (atshost.exe run by a Wine loader when
 * wine is given), what its header calls the backend, and the name
 * ATS_BACKENDS selects it by. */
struct Host {
    // An empty `wine` means the program is started directly; Command and File both decide by it.
    std::string name, program, backend, selectedAs, wine;

    std::vector<std::string> Command() const
    {
        return wine.empty() ? std::vector<std::string>{program} : std::vector<std::string>{wine, program};
    }
    /* A file name as this build takes it: under Wine a name starting with
     * '/' would be an option (CLI11's Windows style), so it goes by drive Z:. */
    std::string File(const std::string &path) const { return wine.empty() ? path : "Z:" + path; }
};

// GoogleTest finds this by argument-dependent lookup and prints the name in its messages instead
// of the raw bytes of the struct.
void PrintTo(const Host &host, std::ostream *out) { *out << host.name; }

const Host NATIVE{"native", ATSHOST_PROGRAM, "native", "native", ""};
const Host WIN32_HOST{"win32", std::string(WIN32_BUILD_DIR) + "/atshost.exe", "windows", "wine", "wine"};
/* The 64-bit loader itself: "wine" would run a 64-bit program from a
 * start.exe of its own, which neither passes Ctrl-C on nor ends it. */
const Host WIN64_HOST{"win64", std::string(WIN64_BUILD_DIR) + "/atshost.exe", "windows64", "wine64",
                      WINE64_LOADER};

/* ATS_BACKENDS limits a quick local run as in the host tests. */
bool Selected(const std::string &backend)
{
    const char *backends = getenv("ATS_BACKENDS");
    // Unset or empty selects every build. Both sides are wrapped in commas so that only whole
    // names match: "native,wine64" becomes ",native,wine64,", which holds ",wine64," but not
    // ",wine,".
    return !backends || !*backends ||
           (std::string(",") + backends + ",").find("," + backend + ",") != std::string::npos;
}

std::string FileText(const std::string &path)
{
    // Binary mode keeps the bytes as they are for comparing sounds. A file that cannot be opened
    // reads as "", which the wait for the browser's note relies on.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

/* atshost cab as a process: its address from the first line, standard
 * error in a file, its exit status once it ends. */
class CabProcess {
public:
    /* path: in place of PATH, when not empty. */
    CabProcess(const Host &host, std::vector<std::string> args, const std::string &path = "")
    {
        // The process id keeps test programs running side by side apart, and the counter keeps the
        // processes within one test program apart.
        errFile_ = (fs::temp_directory_path() / ("cab_test_" + std::to_string(getpid()) + "_" +
                                                  std::to_string(counter_++) + ".err"))
                       .string();
        int out[2];
        if (pipe(out) != 0)
            throw std::runtime_error("no pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        // Standard error goes to a file, not a second pipe: nobody has to drain it while the
        // process runs, and Errors can read it at any moment.
        posix_spawn_file_actions_addopen(&actions, 2, errFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        // Both inserts go to the front, so "cab" must be put in before the command. Under Wine the
        // result is wine, atshost.exe, cab and then the caller's arguments.
        args.insert(args.begin(), "cab");
        std::vector<std::string> command = host.Command();
        args.insert(args.begin(), command.begin(), command.end());
        // These pointers lead into the strings of `args`, which must therefore stay unchanged
        // until the spawn has returned. The same holds for `envp` and `env`.
        std::vector<char *> argv;
        for (std::string &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env;
        // The inherited PATH is dropped only when a replacement is given, so that the child does
        // not find two entries of that name.
        for (char **e = environ; *e; e++)
            if (path.empty() || std::string(*e).rfind("PATH=", 0) != 0)
                env.push_back(*e);
        if (!path.empty())
            env.push_back("PATH=" + path);
        // The first turns off Wine's debug output, which would otherwise mix with atshost's own
        // errors; the second disables mscoree and mshtml, so Wine does not offer to install Mono
        // or Gecko. The native build gets them too.
        for (const char *quiet : {"WINEDEBUG=-all", "WINEDLLOVERRIDES=mscoree,mshtml="})
            env.push_back(quiet);
        std::vector<char *> envp;
        for (std::string &e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        // A bare name such as "wine" is searched for on the PATH of the test itself, not on the
        // one placed in `envp`. After a failed start pid_ stays -1, and the destructor has nothing
        // to kill.
        if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        // The test's copy of the write end has to go: while it is open, reading could never reach
        // the end of the output, and Line would sit out its whole wait after a process that died
        // early.
        close(out[1]);
        out_ = out[0];
    }
    ~CabProcess()
    {
        // A process that Wait has already collected must not be signalled, since the system may
        // have given its number to another one. Otherwise the waitpid after the kill keeps a
        // zombie from staying behind.
        if (pid_ > 0 && !ended_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(out_);
        fs::remove(errFile_);
    }

    /* A line of standard output, "" when none came in time. */
    std::string Line()
    {
        Clock::time_point until = Clock::now() + WAIT;
        // One read may bring several lines. What follows the first newline stays in buffer_, so
        // the next call can answer without reading.
        while (buffer_.find('\n') == std::string::npos && Clock::now() < until) {
            pollfd p{out_, POLLIN, 0};
            // The short poll brings the loop back to its deadline even when the process prints
            // nothing.
            if (poll(&p, 1, 100) > 0) {
                char chunk[4096];
                ssize_t n = read(out_, chunk, sizeof chunk);
                // End of output or an error ends the wait at once. Text without a newline is not
                // returned as a line but stays in buffer_ for Rest.
                if (n <= 0)
                    break;
                buffer_.append(chunk, size_t(n));
            }
        }
        // For "ab\r\n" the newline is at 3 and the '\r' at 2, so two characters are returned and
        // four erased. The test for end > 0 in the next step keeps an empty line from looking
        // before the buffer.
        size_t end = buffer_.find('\n');
        if (end == std::string::npos)
            return "";
        /* atshost.exe ends its lines as Windows does. */
        std::string line = buffer_.substr(0, end > 0 && buffer_[end - 1] == '\r' ? end - 1 : end);
        buffer_.erase(0, end + 1);
        return line;
    }
    /* The exit status, or -1 when it did not end in time. */
    int Wait()
    {
        for (Clock::time_point until = Clock::now() + WAIT; Clock::now() < until;) {
            int status;
            // WNOHANG returns at once while the process still runs, which leaves the time limit to
            // the loop.
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                ended_ = true;
                // A death by signal is reported as shells do it, 128 plus the signal's number:
                // SIGKILL, 9, gives 137. An exit status of 130 and a death by SIGINT thus look the
                // same here.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return -1;
    }
    void Signal(int signal) { kill(pid_, signal); }
    std::string Errors() const { return FileText(errFile_); }
    /* The rest of standard output, after the process ended: what is in the
     * pipe, not waiting for its end (under Wine a process that the run
     * started may hold it open). */
    std::string Rest()
    {
        char chunk[4096];
        // With a timeout of 0 poll reports only what is already there, so an empty pipe ends the
        // loop even if another process holds it open. Text that Line left in buffer_ comes first
        // in the result.
        for (pollfd p{out_, POLLIN, 0}; poll(&p, 1, 0) > 0;) {
            ssize_t n = read(out_, chunk, sizeof chunk);
            if (n <= 0)
                break;
            buffer_.append(chunk, size_t(n));
        }
        return buffer_;
    }

private:
    static inline int counter_ = 0;
    pid_t pid_ = -1;
    int out_ = -1;
    bool ended_ = false;
    std::string buffer_, errFile_;
};

/* The address's port from "cab: http://127.0.0.1:PORT/". */
int PortOf(const std::string &line)
{
    const std::string start = "cab: http://127.0.0.1:";
    // An empty line, Line's answer on a timeout, already fails the comparison, so back() is not
    // called on it. The result 0 stands for no address.
    if (line.compare(0, start.size(), start) != 0 || line.back() != '/')
        return 0;
    // stoi stops at the first character that is no digit, so "8080/" gives 8080.
    return std::stoi(line.substr(start.size()));
}

/* GET through curl: the status code and the body. */
std::pair<int, std::string> Get(int port, const std::string &path)
{
    // The name is the same for every call in this test program, so two calls must not overlap.
    // Each removes the file once it is read.
    std::string body =
        (fs::temp_directory_path() / ("cab_test_" + std::to_string(getpid()) + ".body")).string();
    // --path-as-is keeps curl from resolving "/../" itself, so such paths reach the server as
    // written. The body goes to the file, which leaves only the status code on standard output.
    // The path stands in single quotes for the shell and must not contain one.
    std::string command = "curl -s --path-as-is -o '" + body + "' -w '%{http_code}' 'http://127.0.0.1:" +
                          std::to_string(port) + path + "'";
    FILE *curl = popen(command.c_str(), "r");
    char code[16] = {};
    size_t n = curl ? fread(code, 1, sizeof code - 1, curl) : 0;
    if (curl)
        pclose(curl);
    std::string text = FileText(body);
    fs::remove(body);
    // No output from curl gives 0, and so does the "000" it prints when it got no answer.
    return {n ? std::atoi(code) : 0, text};
}

/* A page: websocketpp's client on /ws in a thread of its own, every
 * message it gets kept in order. */
class Page {
public:
    using WsClient = websocketpp::client<websocketpp::config::asio_client>;

    // The handlers are set before the thread starts run(), and from then on they are called on
    // that thread. They only pass messages to Note; the test's own thread picks them up through
    // the WaitFor methods.
    explicit Page(int port)
    {
        client_.clear_access_channels(websocketpp::log::alevel::all);
        client_.clear_error_channels(websocketpp::log::elevel::all);
        client_.init_asio();
        client_.set_open_handler([this](websocketpp::connection_hdl) { Note(json{{"type", "open"}}); });
        client_.set_message_handler([this](websocketpp::connection_hdl, WsClient::message_ptr m) {
            Note(json::parse(m->get_payload()));
        });
        client_.set_close_handler([this](websocketpp::connection_hdl) { Note(json{{"type", "closed"}}); });
        websocketpp::lib::error_code ec;
        WsClient::connection_ptr con =
            client_.get_connection("ws://127.0.0.1:" + std::to_string(port) + "/ws", ec);
        // When no connection could be made, hdl_ stays empty and run() has nothing to do. The test
        // then notices by its wait for "hello" running out.
        if (!ec) {
            hdl_ = con->get_handle();
            client_.connect(con);
        }
        thread_ = std::thread([this] { client_.run(); });
    }
    ~Page()
    {
        // The order matters: ask for the close, stop the client's loop, then join. The thread must
        // have ended before the members its handlers use are destroyed.
        Close();
        client_.stop();
        thread_.join();
    }
    void Send(const std::string &text)
    {
        // With an error code to fill, websocketpp does not throw on a connection that is already
        // gone. The code is dropped, so a test learns whether a message arrived only from what
        // comes back.
        websocketpp::lib::error_code ec;
        client_.send(hdl_, text, websocketpp::frame::opcode::text, ec);
    }
    void Send(const json &message) { Send(message.dump()); }
    void Close()
    {
        // As in Send, the error code keeps this from throwing. A test that closed the page itself
        // gets here a second time from the destructor.
        websocketpp::lib::error_code ec;
        client_.close(hdl_, websocketpp::close::status::normal, "", ec);
    }
    /* The first message from now on (or kept from before, unseen) that
     * passes; null when none came in time. */
    json WaitFor(const std::function<bool(const json &)> &passes)
    {
        // Messages that do not pass are thrown away, so a test has to wait for things in the order
        // they arrive. `passes` runs with the mutex held and must not call back into the page's
        // waiting methods.
        std::unique_lock<std::mutex> lock(mutex_);
        Clock::time_point until = Clock::now() + WAIT;
        for (;;) {
            while (!unseen_.empty()) {
                json m = std::move(unseen_.front());
                unseen_.pop_front();
                if (passes(m))
                    return m;
            }
            // Waiting releases the lock, so Note can add messages. A message that came just as the
            // time ran out is still looked at, because null is returned only when the queue is
            // empty too.
            if (arrived_.wait_until(lock, until) == std::cv_status::timeout && unseen_.empty())
                return nullptr;
        }
    }
    json WaitForType(const std::string &type)
    {
        return WaitFor([&](const json &m) { return m.value("type", "") == type; });
    }
    /* A timeline line holding the text, come or to come (a line may come
     * with a later frame than what it tells of); "" when none came in time. */
    std::string WaitForLine(const std::string &text)
    {
        // This searches lines_, which nothing removes from, so it also finds lines from frames
        // that WaitFor has already thrown away, and it takes no message from the queue itself.
        std::unique_lock<std::mutex> lock(mutex_);
        Clock::time_point until = Clock::now() + WAIT;
        // `seen` lives across the waits, so each wake-up looks only at the lines added since the
        // last one.
        for (size_t seen = 0;;) {
            for (; seen < lines_.size(); seen++)
                if (lines_[seen].find(text) != std::string::npos)
                    return lines_[seen];
            if (arrived_.wait_until(lock, until) == std::cv_status::timeout && seen == lines_.size())
                return "";
        }
    }
    /* A frame that carries the command for the sound. */
    json WaitForSound(int index, const std::string &command)
    {
        return WaitFor([&](const json &m) {
            // The type is checked first because "open", "closed" and other messages need not have
            // "sounds", and reading a missing key of a const json is undefined.
            if (m.value("type", "") != "frame")
                return false;
            for (const json &s : m["sounds"])
                if (s["index"] == index && s["command"] == command)
                    return true;
            return false;
        });
    }

private:
    // Called on the client's thread. The timeline lines are copied out before the message is moved
    // into the queue, and both happen under one lock, so a waiting test sees them together.
    void Note(json message)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (message.value("type", "") == "frame")
                for (const json &line : message["timeline"])
                    lines_.push_back(line.get<std::string>());
            unseen_.push_back(std::move(message));
        }
        arrived_.notify_all();
    }

    WsClient client_;
    // A weak reference: it names the connection for Send and Close without keeping it alive.
    websocketpp::connection_hdl hdl_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<json> unseen_;
    std::vector<std::string> lines_;
};

/* A cab on the EMU with the AWS route, its page connected and greeted. */
class CabFixture : public ::testing::Test {
protected:
    // A failed ASSERT leaves only this method, not the test that called it, so callers wrap the
    // call in ASSERT_NO_FATAL_FAILURE.
    void StartOn(const Host &host, std::vector<std::string> args, const std::string &path)
    {
        args.insert(args.end(), {host.File(AWS_ROUTE), "--train", host.File(EMU)});
        cab_ = std::make_unique<CabProcess>(host, args, path);
        std::string first = cab_->Line();
        port_ = PortOf(first);
        ASSERT_NE(port_, 0) << "first line: " << first;
        // The header is the second line of output, so it can be read only after the address.
        header_ = cab_->Line();
        page_ = std::make_unique<Page>(port_);
        // This also discards the "open" note that the page adds itself on connecting.
        hello_ = page_->WaitForType("hello");
        ASSERT_FALSE(hello_.is_null()) << cab_->Errors();
    }

    // Members are destroyed in reverse order, so the page closes its connection before the process
    // is killed.
    std::unique_ptr<CabProcess> cab_;
    std::unique_ptr<Page> page_;
    int port_ = 0;
    std::string header_;
    json hello_;
};

/* The same cases on each build of atshost. */
class CabTest : public CabFixture, public ::testing::WithParamInterface<Host> {
protected:
    // A skip or a failed assertion here keeps the test's body from running. Checking for the
    // program first gives a plain message in place of a missing first line later.
    void SetUp() override
    {
        const Host &host = GetParam();
        if (!Selected(host.selectedAs))
            GTEST_SKIP() << host.selectedAs << " not selected by ATS_BACKENDS";
        ASSERT_TRUE(fs::exists(host.program)) << host.program << ": the " << host.name
                                              << " preset builds it";
    }
    void Start(std::vector<std::string> args = {}, const std::string &path = "")
    {
        StartOn(GetParam(), std::move(args), path);
    }
};

TEST_P(CabTest, ServesThePageAndOnlyTheTrainFilesItNames)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_NE(header_.find("plug-in: " + GetParam().backend + " backend"), std::string::npos) << header_;
    auto [status, page] = Get(port_, "/");
    EXPECT_EQ(status, 200);
    // The script is in the page, and neither of the two placeholder marks is left in it.
    EXPECT_NE(page.find("window.cab"), std::string::npos);
    EXPECT_EQ(page.find("/*CAB_SCRIPT*/"), std::string::npos);
    EXPECT_EQ(page.find("/*CAB_STYLE*/"), std::string::npos);
    auto [wavStatus, wav] = Get(port_, "/train/sounds/aws_horn.wav");
    EXPECT_EQ(wavStatus, 200);
    EXPECT_EQ(wav, FileText(EMU + "/sounds/aws_horn.wav"));
    // %5F is an encoded underscore, so this asks for the same sound as above and shows that the
    // path is decoded before it is looked up.
    auto [encodedStatus, encoded] = Get(port_, "/train/sounds/aws%5Fhorn.wav");
    EXPECT_EQ(encodedStatus, 200);
    /* Every picture and sound the hello names is there to fetch. */
    std::vector<std::string> urls = {hello_["panel"]["this"]["image"]};
    for (const json &element : hello_["panel"]["elements"])
        if (element["image"].is_string())
            urls.push_back(element["image"]);
    for (const auto &[index, url] : hello_["sounds"].items())
        urls.push_back(url);
    // Guards the loop that follows: with hardly any names in the hello it would pass without
    // testing much.
    EXPECT_GT(urls.size(), 10u);
    for (const std::string &url : urls)
        EXPECT_EQ(Get(port_, url).first, 200) << url;
    // These are files that the hello does not name, ways up out of a folder, plain or with %2e for
    // a dot, a served name in the wrong case, and a path of no meaning. All must look equally
    // absent.
    for (const char *refused : {"/train/train.dat", "/train/Varn_Zad1.cfg", "/train/../emu.toml",
                                "/train/sounds/../train.dat", "/train/%2e%2e/emu.toml",
                                "/train/sounds/AWS_HORN.wav", "/elsewhere"})
        EXPECT_EQ(Get(port_, refused).first, 404) << refused;
}

TEST_P(CabTest, HelloHasTheTrainsCabAndTheAcknowledgeKeySilencesTheHorn)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_EQ(hello_["panel"]["kind"], "2d");
    EXPECT_FALSE(hello_["panel"]["elements"].empty());
    EXPECT_EQ(hello_["notches"]["power"], 4);
    EXPECT_EQ(hello_["route"]["straight"], false);
    EXPECT_EQ(hello_["route"]["beacons"][0]["type"], 44001);
    // rfind from position 0 can match only at the start, so a result of 0 means the name begins
    // with this text.
    EXPECT_EQ(hello_["names"]["sound"]["1"].get<std::string>().rfind("awswarningsound=", 0), 0u);
    /* The horn loops from the start (awswarningsound=1). */
    json sounding = page_->WaitForSound(1, "loop");
    ASSERT_FALSE(sounding.is_null());
    EXPECT_EQ(sounding["sound"][1], 0);
    page_->Send(json{{"type", "key"}, {"key", 0}, {"down", true}});
    json silenced = page_->WaitForSound(1, "stop");
    ASSERT_FALSE(silenced.is_null()) << cab_->Errors();
    EXPECT_EQ(silenced["sound"][1], -10000);
    // The frame with this line may already have been passed over by WaitForSound; WaitForLine
    // still finds it among the kept lines.
    EXPECT_NE(page_->WaitForLine("driver: key S down"), "");
}

TEST_P(CabTest, PauseStepsOneFrameAndTheRateIsTheSessions)
{
    ASSERT_NO_FATAL_FAILURE(Start({"--rate", "2"}));
    EXPECT_EQ(hello_["rate"], 2);
    EXPECT_EQ(hello_["paused"], false);
    page_->Send(json{{"type", "pause"}});
    json state = page_->WaitForType("state");
    EXPECT_EQ(state["paused"], true);
    // The first paused frame is the baseline for the counts below, since frames sent before the
    // pause say nothing about where the run stopped.
    json held = page_->WaitFor([](const json &m) { return m["type"] == "frame" && m["paused"] == true; });
    ASSERT_FALSE(held.is_null());
    for (int step = 1; step <= 2; step++) {
        page_->Send(json{{"type", "step"}});
        json next = page_->WaitForType("frame");
        ASSERT_FALSE(next.is_null());
        // Each step gives exactly one frame and 20 more elapsed, so the second is at +2 and +40.
        // The rate of 2 set at the start does not enlarge a step.
        EXPECT_EQ(next["n"], held["n"].get<int>() + step);
        EXPECT_EQ(next["elapsed"].get<int>() - held["elapsed"].get<int>(), 20 * step);
    }
    page_->Send(json{{"type", "rate"}, {"rate", 8}});
    state = page_->WaitForType("state");
    EXPECT_EQ(state["rate"], 8);
    // Changing the rate must not set a paused run going.
    EXPECT_EQ(state["paused"], true);
    page_->Send(json{{"type", "run"}});
    state = page_->WaitForType("state");
    EXPECT_EQ(state["paused"], false);
    // More than 10 frames beyond the paused one cannot come from the two steps, so the run really
    // goes on by itself.
    json running = page_->WaitFor([&](const json &m) {
        return m["type"] == "frame" && m["n"].get<int>() > held["n"].get<int>() + 10;
    });
    ASSERT_FALSE(running.is_null());
    EXPECT_EQ(running["rate"], 8);
}

TEST_P(CabTest, StartsPausedAtItsFirstFrameAndOpensTheBrowser)
{
    /* An xdg-open of the test's own, found on PATH, notes what it is given. */
    fs::path bin = fs::temp_directory_path() / ("cab_test_bin_" + std::to_string(getpid()));
    fs::create_directories(bin);
    // The script writes a '|' after each argument, so the comparison at the end also shows that
    // there was exactly one. It finds its folder through $0 and leaves its note beside itself.
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\nprintf '%s|' \"$@\" >\"$(dirname \"$0\")/opened\"\n";
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    // The test's folder comes first, so its xdg-open wins over an installed one. The system
    // folders stay on the PATH because the script calls dirname.
    ASSERT_NO_FATAL_FAILURE(Start({"--paused", "--open"}, bin.string() + ":/usr/bin:/bin"));
    EXPECT_EQ(hello_["paused"], true);
    json first = page_->WaitForType("frame");
    ASSERT_FALSE(first.is_null());
    EXPECT_EQ(first["n"], 0);
    EXPECT_EQ(first["paused"], true);
    page_->Send(json{{"type", "step"}});
    EXPECT_EQ(page_->WaitForType("frame")["n"], 1);
    /* xdg-open is not waited for: it may write after the page is served. */
    std::string opened;
    // The note does not exist until the script has run, and FileText gives "" for a missing file,
    // so the loop goes on until there is text or the time is up.
    for (Clock::time_point until = Clock::now() + WAIT; opened.empty() && Clock::now() < until;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        opened = FileText((bin / "opened").string());
    }
    EXPECT_EQ(opened, "http://127.0.0.1:" + std::to_string(port_) + "/|");
    fs::remove_all(bin);
}

TEST_P(CabTest, APlacedBeaconIsAheadAndThenPassedAndASignalIsShown)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    page_->Send(json{{"type", "place"}, {"what", "beacon"}, {"ahead", 20}, {"beaconType", 20},
                     {"optional", 50}});
    // "gap" is null while none lies ahead, so this is the first frame that knows of the placed
    // beacon. The distance above 0 checked below shows it was seen before it was passed.
    json ahead = page_->WaitFor(
        [](const json &m) { return m["type"] == "frame" && !m["ahead"]["gap"].is_null(); });
    ASSERT_FALSE(ahead.is_null()) << cab_->Errors();
    EXPECT_EQ(ahead["ahead"]["gap"]["meaning"], "power gap");
    EXPECT_GT(ahead["ahead"]["gap"]["distance"].get<double>(), 0);
    EXPECT_NE(page_->WaitForLine("driver: beacon 20 placed at "), "");
    // Passing the beacon adds a line of its own, carrying the optional value 50 from the message.
    EXPECT_NE(page_->WaitForLine("beacon 20 signal 0 optional 50 (power gap)"), "");
    page_->Send(json{{"type", "place"}, {"what", "signal"}, {"aspect", 3}});
    EXPECT_NE(page_->WaitForLine("signal ahead aspect 3"), "");
    // WaitForLine took nothing from the queue, so the frames that came during that wait can still
    // be checked here.
    EXPECT_FALSE(
        page_->WaitFor([](const json &m) { return m["type"] == "frame" && m["signal"] == 3; }).is_null());
}

TEST_P(CabTest, MalformedMessagesAreIgnoredAndTheRunGoesOn)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    // The last entry is well formed: the same step is obeyed in a paused run, but this run is not
    // paused, and it is counted as ignored as well.
    const char *bad[] = {
        "not json",
        "[1, 2]",
        R"({"type":"fly"})",
        R"({"type":"key","key":39,"down":true})",
        R"({"type":"key","key":0})",
        R"({"type":"handles","power":5})",
        R"({"type":"handles","brake":-1})",
        R"({"type":"handles","reverser":"forward"})",
        R"({"type":"rate","rate":3})",
        R"({"type":"place","what":"beacon","ahead":0,"beaconType":20})",
        R"({"type":"place","what":"tree","ahead":10})",
        R"({"type":"step"})",
    };
    for (const char *message : bad)
        page_->Send(std::string(message));
    json before = page_->WaitForType("frame");
    ASSERT_FALSE(before.is_null());
    // 25 further frames show that the run survived the messages. Power still at 0 then shows that
    // the 5 was not cut down to the highest notch and applied.
    json later = page_->WaitFor([&](const json &m) {
        return m["type"] == "frame" && m["n"].get<int>() > before["n"].get<int>() + 25;
    });
    ASSERT_FALSE(later.is_null());
    EXPECT_EQ(later["driver"]["power"], 0);
    std::string errors = cab_->Errors();
    size_t ignored = 0;
    // Moving `at` on by one after a hit keeps find from returning the same place for ever. The
    // count must match exactly, one line for each bad message.
    for (size_t at = 0; (at = errors.find("atshost: cab: ignored a message from the page: ", at)) !=
                        std::string::npos;
         at++)
        ignored++;
    EXPECT_EQ(ignored, std::size(bad)) << errors;
}

TEST_P(CabTest, EndsWhenItsOnlyPageClosesAndOnCtrlC)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    page_->Close();
    EXPECT_EQ(cab_->Wait(), 0);
    EXPECT_NE(cab_->Rest().find("cab: the run ended: the page was closed"), std::string::npos);

    // Starting again replaces the process that has ended and its closed page.
    ASSERT_NO_FATAL_FAILURE(Start());
    // Waiting for a frame makes sure that the signal meets a run already under way.
    ASSERT_FALSE(page_->WaitForType("frame").is_null());
    cab_->Signal(SIGINT);
    // The page is told of the end before the process goes. This tells an orderly end from a plain
    // death by SIGINT, which Wait would also report as 130.
    EXPECT_FALSE(page_->WaitForType("end").is_null());
    EXPECT_EQ(cab_->Wait(), 130);
}

using CabLinuxTest = CabFixture;

TEST_F(CabLinuxTest, TheDllUnderWineRunsInStep)
{
    // The host here is the native build, but the DLL it loads needs Wine, so the test goes by the
    // "wine" selection.
    if (!Selected("wine"))
        GTEST_SKIP() << "wine not selected by ATS_BACKENDS";
    std::string dll = std::string(WIN32_BUILD_DIR) + "/Varn_Zad1.dll";
    ASSERT_TRUE(fs::exists(dll)) << dll << ": the win32 preset builds it";
    ASSERT_NO_FATAL_FAILURE(StartOn(NATIVE, {"--dll", dll}, ""));
    EXPECT_NE(header_.find("the native library in step tells the causes"), std::string::npos)
        << header_;
    EXPECT_FALSE(page_->WaitForSound(1, "loop").is_null());
    page_->Send(json{{"type", "key"}, {"key", 0}, {"down", true}});
    EXPECT_FALSE(page_->WaitForSound(1, "stop").is_null()) << cab_->Errors();
    page_->Close();
    EXPECT_EQ(cab_->Wait(), 0) << cab_->Errors();
}

// The name function ends each test's name in native, win32 or win64 instead of a number.
// GoogleTest allows only letters, digits and underscores there, which a new Host's name must keep
// to.
INSTANTIATE_TEST_SUITE_P(Builds, CabTest, ::testing::Values(NATIVE, WIN32_HOST, WIN64_HOST),
                         [](const ::testing::TestParamInfo<Host> &info) { return info.param.name; });

} // namespace
