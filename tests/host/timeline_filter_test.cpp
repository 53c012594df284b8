/* The timeline's filters over the real plug-in's timeline, on every
 * backend: each item the runner writes is known to the filter, and a
 * filter shows just the items of the kinds, devices and settings named. */
#include <functional>

#include "atshost/run/filter.h"
#include "host_fixture.h"

namespace {

const char CFG[] = "system=2\nawsindicator=1\nawswarningsound=1\nawsclearsound=2\n"
                   "awsacknowledgekey=0\nawsdelay=3000\ntpwsindicator=3\ntpwswarningsound=3\n"
                   "tpwsresetkey=1\nwiperindex=13\nwiperrate=1000\nwiperdelay=0\nwiperonkey=5\n"
                   "wipersound=6,1\ndropstartindex=60\nnumberofdrops=8\ndropsound=7,3\n"
                   "klaxonindicator=21,1000,1000\n";

/* Rain, an AWS warning acknowledged, a TPWS train stop at a signal that
 * turns red, the horn: every kind of item. */
const char ROUTE[] = "[train]\nbrake_notches = 7\npower_notches = 4\nacceleration = 1.0\n"
                     "top_speed = 60\n"
                     "[start]\nreverser = \"forward\"\npower = 2\n"
                     "[run]\nuntil_time = 40\n"
                     "[[rain]]\nat = 20\nintensity = 80\n"
                     "[[beacon]]\nat = 60\ntype = 44001\n"
                     "[[signal]]\nname = \"S1\"\naspect = 2\nchanges = [{ time = 5, aspect = 0 }]\n"
                     "[[beacon]]\nat = 150\ntype = 44003\nsignal = \"S1\"\n"
                     "[[action]]\ntime = 2\nkey = \"wiperonkey\"\nhorn = \"primary\"\n"
                     "[[reaction]]\nsound = \"awswarningsound\"\nbecomes = \"loop\"\nafter = 1\n"
                     "key = \"awsacknowledgekey\"\n";

// Runs the route afresh for each test and compares what the filter keeps of the timeline with a
// predicate written by hand in the test.
class TimelineFilters : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        // A skip in the base SetUp returns only from that function, so this one has to stop by
        // itself before it uses host.
        if (IsSkipped())
            return;
        route_ = ParseRoute(ROUTE, CFG);
        WriteConfig(CFG);
        LoadPlugin();
        run_ = RunRoute(route_, *host);
    }

    std::vector<FilterName> Names(const std::string &list)
    {
        std::vector<FilterName> names;
        std::string error;
        // The list goes in as one string, commas included, so "drops,wiper" yields its names
        // through the same reader that reports unknown ones in error.
        EXPECT_TRUE(ReadFilterNames({list}, names, error)) << error;
        return names;
    }

    /* Every item is shown exactly when the oracle says so, and a line
     * with nothing shown has no items left. */
    void ExpectShown(const std::string &only, const std::string &hide,
                     const std::function<bool(const std::string &)> &shown)
    {
        // An empty string stands for an option not given and becomes an empty list, without
        // passing through the name reader.
        TimelineFilter filter(route_, only.empty() ? std::vector<FilterName>{} : Names(only),
                              hide.empty() ? std::vector<FilterName>{} : Names(hide));
        size_t kept = 0, left = 0;
        for (const TimelineEntry &e : run_.timeline) {
            TimelineEntry out = filter.Shown(e);
            std::vector<std::string> wanted;
            for (const std::string &item : e.items)
                if (shown(item))
                    wanted.push_back(item);
            // Comparing whole vectors also checks that the kept items stay in their order. An
            // entry whose items are all filtered out must come back with an empty list and its
            // time unchanged.
            EXPECT_EQ(out.items, wanted) << "--only " << only << " --hide " << hide;
            EXPECT_EQ(out.time, e.time);
            kept += wanted.size();
            left += e.items.size() - wanted.size();
        }
        /* Neither everything nor nothing: the filter had something to do. */
        EXPECT_GT(kept, 0u) << "--only " << only << " --hide " << hide;
        // Without these two checks a predicate that matched no item, or every item, could agree
        // with a filter that does nothing useful.
        EXPECT_GT(left, 0u) << "--only " << only << " --hide " << hide;
    }

    Route route_;
    RunResult run_;
};

// Finds a word anywhere in the item. Callers end setting names with "=", so "tpwsindicator=" does
// not match "tpwsindicator2=".
bool Mentions(const std::string &item, std::initializer_list<const char *> words)
{
    for (const char *w : words)
        if (item.find(w) != std::string::npos)
            return true;
    return false;
}

// With a start position of 0, rfind can match only at the head of the item. The trailing space in
// heads such as "beacon 21 " keeps a longer number such as 210 from matching.
bool Starts(const std::string &item, const char *head) { return item.rfind(head, 0) == 0; }

} // namespace

HOST_TEST_SUITE(TimelineFilters);

TEST_P(TimelineFilters, EveryItemOfTheRunHasASubjectAndEveryKindIsSeen)
{
    TimelineFilter filter(route_, {}, {});
    std::set<int> kinds;
    for (const TimelineEntry &e : run_.timeline)
        for (const std::string &item : e.items) {
            std::optional<ItemSubject> subject = filter.SubjectOf(item);
            // Has to be an ASSERT: the next line dereferences the optional, which is undefined
            // when it is empty.
            ASSERT_TRUE(subject.has_value()) << "an item of no known form: " << item;
            kinds.insert(subject->kind);
        }
    // The set counts distinct kinds, so ROUTE and CFG together must produce at least one item of
    // each. A new item kind needs something in them that triggers it, or this fails.
    EXPECT_EQ(kinds.size(), size_t(ITEM_KIND_COUNT));
}

TEST_P(TimelineFilters, ADeviceShowsItsElementsAndTheBeaconsItActsOn)
{
    ExpectShown("aws", "", [](const std::string &item) {
        return Mentions(item, {"awsindicator=", "awswarningsound=", "awsclearsound="}) ||
               Starts(item, "beacon 44001");
    });
    ExpectShown("drops,wiper", "", [](const std::string &item) {
        return Mentions(item, {"dropstartindex=", "dropsound=", "wiperindex=", "wipersound="}) ||
               Starts(item, "beacon 21 ");
    });
}

TEST_P(TimelineFilters, KindsAndSettingsCombineAndHideWins)
{
    ExpectShown("handles,signals", "", [](const std::string &item) {
        return Starts(item, "brake ") || Starts(item, "power ") || Starts(item, "reverser ") ||
               Starts(item, "signal ");
    });
    // The drop element counts as a gauge but belongs to the hidden device, so the predicate first
    // admits "dropstartindex=" and then removes it; "wiperindex=" stays.
    ExpectShown("tpws,gauges", "drops", [](const std::string &item) {
        bool tpws = Mentions(item, {"tpwsindicator=", "tpwswarningsound="}) ||
                    Starts(item, "beacon 44003");
        bool gauge = Mentions(item, {"wiperindex=", "dropstartindex="});
        return (tpws || gauge) && !Mentions(item, {"dropstartindex="});
    });
    // With nothing named to show, all items pass except the hidden ones. Hiding "driver" takes the
    // start and reaction items along with the "driver:" ones, while "awsindicator" removes a
    // single setting and not the whole device.
    ExpectShown("", "sounds,driver,awsindicator", [](const std::string &item) {
        return !Starts(item, "sound ") && !Starts(item, "driver:") && !Starts(item, "start:") &&
               !Starts(item, "reaction (") && !Mentions(item, {"awsindicator="});
    });
}
