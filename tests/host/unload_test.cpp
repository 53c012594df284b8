/* A simulator that frees the library without calling Dispose, as the
 * open-source one does at every unload: whatever the initialisations and
 * the power gaps allocated goes with the library. */
#include <string>

#include "host_fixture.h"

namespace {

class Unload : public HostTest {
protected:
    /* A train's life in the simulator up to its unload: settings lists,
     * request counters and a gap record per pickup for each gap. */
    void Drive()
    {
        host->Load();
        host->SetVehicleSpec(Spec(8, 5));
        host->Initialize(-1);
        host->SetReverser(1);
        Frame(36000000, 60.0f, 100.0);
        for (int gap = 0; gap < 5; gap++)
            host->SetBeaconData(Beacon(20, -1, 400));
        Frame(36000100, 60.0f, 101.0);
    }
};
HOST_TEST_SUITE(Unload);

std::string ManyPickups()
{
    std::string list = "powergapbehaviour=2\npowerpickuppoints=0";
    for (int metres = 1; metres < 40; metres++)
        list += "," + std::to_string(metres);
    return list + "\nklaxonindicator=60,2000,500\n";
}

TEST_P(Unload, ThousandLoadsWithoutDisposeKeepTheMemoryFlat)
{
    WriteConfig(ManyPickups());
    LoadPlugin();
    Drive();
    /* The first rounds settle the loader's and the heaps' own bookkeeping. */
    uint64_t settled = 0;
    for (int round = 0; round < 20; round++) {
        settled = host->ReloadWithoutDispose();
        Drive();
    }
    uint64_t after = settled;
    for (int round = 0; round < 1000; round++) {
        after = host->ReloadWithoutDispose();
        Drive();
    }
    /* Each train left behind would hold some kilobytes: 200 gap records and
     * 40 list entries. */
    EXPECT_LT(static_cast<int64_t>(after - settled), 64 * 1024)
        << "from " << settled << " to " << after << " bytes";
}

/* Dispose, then the unload: the release runs twice and finds nothing the
 * second time; the next train starts clean. */
TEST_P(Unload, DisposeBeforeTheUnloadIsHarmless)
{
    WriteConfig(ManyPickups());
    LoadPlugin();
    Drive();
    host->Dispose();
    host->ReloadWithoutDispose();
    Drive();
    host->SetPower(5);
    EXPECT_EQ(Frame(36000200, 60.0f, 102.0).power, 0) << "the gaps of the new train cut the power";
    RunUntil(36010000, 100);
    host->Dispose();
    host->Dispose();
}

} // namespace
