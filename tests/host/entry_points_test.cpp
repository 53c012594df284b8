#include "host_fixture.h"

class EntryPoints : public HostTest {};
HOST_TEST_SUITE(EntryPoints);

TEST_P(EntryPoints, ReportsInterfaceVersion)
{
    LoadPlugin();
    EXPECT_EQ(host->GetPluginVersion(), 0x00020000);
}
