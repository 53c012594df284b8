/* atshost check --train on a folder for both simulators: the plug-in that
 * train.xml names, the native libraries the adapter loads for each
 * platform, and what extensions.cfg loses to train.xml. */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "train/trainxml.h"

namespace fs = std::filesystem;

namespace {

/* The image header of a Windows DLL of a machine. */
std::string PeHeader(int machine)
{
    // Fields left at zero include any pointer to a .NET header, so the image counts as a native
    // DLL. Byte 60 is the low byte of the PE signature's offset, 0x80.
    std::string bytes(512, '\0');
    bytes[0] = 'M', bytes[1] = 'Z', bytes[60] = char(0x80);
    // The length keeps the literal's two zero bytes, so four bytes replace four and the size stays
    // 512.
    bytes.replace(0x80, 4, std::string("PE\0\0", 4));
    // Low byte first: 0x8664 is stored as 0x64, 0x86.
    bytes[0x84] = char(machine & 0xff), bytes[0x85] = char(machine >> 8);
    // The optional header follows the 4-byte signature and the 20-byte file header, at 0x98. Its
    // magic reads 0x20b for 64-bit and 0x10b for 32-bit.
    bytes[0x98] = 0x0b, bytes[0x99] = machine == 0x8664 ? 0x02 : 0x01;
    return bytes;
}

std::string FileBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

/* The package's layout: the example train.xml, the adapter, the three
 * native builds and an extensions.cfg. */
struct Folder {
    // The process id keeps test programs running side by side apart. Folders of one process share
    // the path, so only one may be alive at a time.
    fs::path dir = fs::temp_directory_path() / ("atshost-trainxml-" + std::to_string(::getpid()));
    Folder()
    {
        fs::remove_all(dir);
        Write("train.xml", FileBytes(TRAIN_XML_EXAMPLE));
        Write("Varn_Zad1_openBVE.dll", FileBytes(ADAPTER_DLL));
        Write("Varn_Zad1.dll", PeHeader(0x14c));
        Write("x64/Varn_Zad1.dll", PeHeader(0x8664));
        Write("linux-x64/libVarn_Zad1.so", FileBytes(NATIVE_LIBRARY));
        Write("extensions.cfg", "[Exterior]\n0 = car.b3d\n\n[Car0]\nObject = car.b3d\n[Coupler0]\n");
    }
    ~Folder() { fs::remove_all(dir); }
    // Replaces a file already there, which is how the tests spoil one part of the layout. The
    // stream is a temporary, so the file is closed before a check reads it.
    void Write(const std::string &name, const std::string &bytes) const
    {
        fs::create_directories((dir / name).parent_path());
        std::ofstream(dir / name, std::ios::binary) << bytes;
    }
    // Checks the folder anew on each call and gives one line per diagnostic; an empty string means
    // there were none.
    std::string Listing() const
    {
        std::string text;
        for (const TrainDiagnostic &d : CheckTrainXml(dir.string()))
            text += FormatDiagnostic(d.file, d.d) + "\n";
        return text;
    }
};

const char EXTENSIONS_LOST[] =
    "extensions.cfg: warning: not read by openBVE while train.xml exists: its [Exterior], [Car0], "
    "[Coupler0] are lost unless train.xml carries them\n";

} // namespace

TEST(TrainXml, PackageLayoutLosesOnlyExtensions)
{
    Folder f;
    EXPECT_EQ(f.Listing(), EXTENSIONS_LOST);
    fs::remove(f.dir / "extensions.cfg");
    EXPECT_EQ(f.Listing(), "");
    fs::remove(f.dir / "train.xml");
    // With an unusable DLL in place, an empty listing shows that the checks were skipped, not that
    // they passed.
    f.Write("x64/Varn_Zad1.dll", "no image");
    EXPECT_EQ(f.Listing(), "") << "without train.xml the folder is one for BVE 4 alone";
}

/* Each mistake, what the check says of it (the extensions.cfg warning
 * aside). */
TEST(TrainXml, MistakesAreNamed)
{
    // Null bytes remove the file, "32" and "64" write a DLL header of that width, and other text
    // is written as it stands.
    struct Case {
        const char *name, *file, *bytes, *said;
    } cases[] = {
        {"no Linux build", "linux-x64/libVarn_Zad1.so", nullptr,
         "train.xml:8: warning: no linux-x64/libVarn_Zad1.so beside the adapter: openBVE on Linux "
         "refuses the train's plug-in and falls back to ats.cfg"},
        {"32-bit DLL in x64", "x64/Varn_Zad1.dll", "32",
         "train.xml:8: error: x64/Varn_Zad1.dll is a 32-bit Windows DLL, not a 64-bit Windows DLL: "
         "the adapter refuses to load it on 64-bit Windows"},
        {"Windows DLL as the Linux build", "linux-x64/libVarn_Zad1.so", "64",
         "train.xml:8: error: linux-x64/libVarn_Zad1.so is a 64-bit Windows DLL, not a Linux x86-64 "
         "library"},
        {"the native DLL named", "train.xml",
         "<openBVE><Train><Plugin><File>Varn_Zad1.dll</File></Plugin></Train></openBVE>",
         "train.xml:1: error: 'Varn_Zad1.dll' is a 32-bit Windows DLL, not the .NET adapter"},
        {"the older form", "train.xml",
         "<openBVE>\n<Train>\n<Plugin>Varn_Zad1_openBVE.dll</Plugin>\n</Train>\n</openBVE>\n",
         "train.xml:3: warning: a Plugin element with the path as its text loads the plug-in for "
         "other trains too"},
        {"for AI trains", "train.xml",
         "<openBVE><Train><Plugin><File>Varn_Zad1_openBVE.dll</File><LoadForAI>True</LoadForAI>"
         "</Plugin></Train></openBVE>",
         "train.xml:1: warning: LoadForAI true loads the plug-in for other trains too"},
        {"a missing adapter", "Varn_Zad1_openBVE.dll", nullptr,
         "train.xml:8: error: 'Varn_Zad1_openBVE.dll' is not there: openBVE loads no plug-in from "
         "train.xml and falls back to ats.cfg"},
    };
    for (const Case &c : cases) {
        Folder f;
        if (!c.bytes)
            fs::remove(f.dir / c.file);
        else if (std::string(c.bytes) == "32" || std::string(c.bytes) == "64")
            f.Write(c.file, PeHeader(c.bytes[0] == '3' ? 0x14c : 0x8664));
        else
            f.Write(c.file, c.bytes);
        std::string listing = f.Listing();
        EXPECT_NE(listing.find(c.said), std::string::npos) << c.name << ":\n" << listing;
        // One line for the mistake and one for extensions.cfg: a further diagnostic fails the case
        // even when the expected text was found.
        EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'), 2) << c.name << ":\n" << listing;
    }
}
