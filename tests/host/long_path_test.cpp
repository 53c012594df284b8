#include "host_fixture.h"

#include <filesystem>

/* Folders deep enough for the library's path to reach the 272 characters
 * the plug-in can hold. Wine cannot load a DLL from such paths at all, so
 * these run natively only. */
class LongPath : public HostTest {
protected:
    /* Loads the library from a subfolder chosen so that its full path has
     * the given length. */
    void StartAtPathLength(size_t length)
    {
        std::string folder = Folder();
        size_t fixed = folder.size() + std::string("/Varn_Zad1.dll").size() + 1;
        ASSERT_GT(length, fixed + 10);
        /* Components of at most 100 characters, as file systems allow. */
        std::string sub = folder;
        for (size_t left = length - fixed; left > 0;) {
            size_t part = left > 101 ? 100 : left;
            sub += "/" + std::string(part, 'd');
            left -= part + (left > part ? 1 : 0);
        }
        std::filesystem::create_directories(sub);
        WriteFile(sub + "/Varn_Zad1.cfg", "reverserindex=12\n");
        std::string error;
        std::filesystem::copy_file(NATIVE_LIBRARY, sub + "/Varn_Zad1.dll");
        host = LoadNativePlugin(sub + "/Varn_Zad1.dll", error);
        ASSERT_TRUE(host) << error;
        ASSERT_EQ((sub + "/Varn_Zad1.dll").size(), length);
        host->Load();
        host->SetVehicleSpec(Spec(8, 5));
        host->Initialize(2);
        Frame(0);
        host->SetReverser(1);
    }
};
INSTANTIATE_TEST_SUITE_P(NativeOnly, LongPath, ::testing::Values(Backend::Native), BackendName);

TEST_P(LongPath, PathOfTheFullBufferIsRead)
{
    StartAtPathLength(272);
    EXPECT_EQ(Panel(12), 1);
}

TEST_P(LongPath, LongerPathReadsNothing)
{
    for (size_t length : {273u, 400u}) {
        SCOPED_TRACE(length);
        StartAtPathLength(length);
        EXPECT_EQ(Panel(12), 0) << "the defaults stand";
        Unload();
    }
}
