#include "host_fixture.h"

/* Each parameter really drives its own build: a mix-up of the two Windows
 * builds would otherwise pass every other case twice on one of them. */
class Backends : public HostTest {};
HOST_TEST_SUITE(Backends);

TEST_P(Backends, PluginRunsOnTheBackendAskedFor)
{
    Start("");
    EXPECT_EQ(host->Backend(), ::testing::PrintToString(GetParam()));
    EXPECT_EQ(host->GetPluginVersion(), ATS_VERSION);
}
