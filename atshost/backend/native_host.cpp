/* The plug-in loaded into the host's own process: the native build with
 * the dynamic loader, or on Windows the real DLL with LoadLibrary. */
#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <malloc.h>
#endif
#if defined(__SANITIZE_ADDRESS__)
/* The sanitizer's runtime, whose header not every compiler installs. */
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#include <cstdio>
#include <filesystem>
#include <vector>

#include "backend/heap_usage.h"
#include "backend/plugin_exports.h"
#include "backend/pluginhost.h"
#include "utf8path.h"

namespace {

#if defined(_WIN32)
// The UTF-8 path is widened for LoadLibraryW, so names outside the ANSI code page work too. On
// failure the result is null and error says why; on success error is left alone.
void *ModuleOpen(const std::string &path, std::string &error)
{
    HMODULE module = LoadLibraryW(PathFromUtf8(path).wstring().c_str());
    if (!module)
        error = path + ": cannot be loaded (Windows error " + std::to_string(GetLastError()) + ")";
    return reinterpret_cast<void *>(module);
}
void *ModuleSymbol(void *module, const char *name)
{
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(module), name));
}
void ModuleClose(void *module) { FreeLibrary(static_cast<HMODULE>(module)); }
// A DLL loads only into a process of its own pointer width, so the host's width also tells the
// DLL's: 8 bytes gives "windows64", 4 gives "windows".
const char *BackendName() { return sizeof(void *) == 8 ? "windows64" : "windows"; }
#else
// RTLD_NOW resolves every function while loading, so a missing one fails here with a message and
// not in the middle of a run.
void *ModuleOpen(const std::string &path, std::string &error)
{
    /* RTLD_LOCAL keeps each copy's symbols, and so its state, to itself. */
    void *module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module)
        error = dlerror();
    return module;
}
void *ModuleSymbol(void *module, const char *name) { return dlsym(module, name); }
void ModuleClose(void *module) { dlclose(module); }
const char *BackendName() { return "native"; }
#endif

// Declared ahead because ReloadWithoutDispose uses them before their definitions below the class.
uint64_t HeapBytesInUse();
void *OpenPlugin(const std::string &libraryPath, PluginExports &exports, std::string &error);

/* The listings beyond the sixteen, each null where the plug-in has none. */
struct Listings {
    AtsRequestsFunction requests;
    AtsRefusalsFunction refusals;
};
Listings FindListings(void *module);

/* Everything a listing holds now, sized to it: a call can add records. */
template <typename T> void ListAll(int32_t (*list)(T *, int32_t), std::vector<T> &out)
{
    // The first call passes no buffer and only asks for the count, which must not be negative: the
    // cast would turn it into a huge size.
    out.resize(static_cast<size_t>(list(nullptr, 0)));
    // The second call fills the buffer, and its own result sets the final size: with 5 announced
    // and 4 returned, out ends with 4.
    out.resize(static_cast<size_t>(list(out.data(), static_cast<int32_t>(out.size()))));
}

// Calls the plug-in directly through a table of function pointers. The host owns the module, when
// there is one, and the arrays the plug-in writes into. The table and the listings point into that
// module, so they are good only while it stays loaded.
class NativeHost : public PluginHost {
public:
    NativeHost(const std::string &path, void *module, const PluginExports &exports,
               const Listings &listings, const std::string &backend)
        : path_(path), module_(module), e_(exports), listings_(listings), backend_(backend)
    {
        // Panel, Sound and Elapse use the last array without checking that one exists, so the
        // first pair is made here.
        NewArrays(0, 0);
    }
    // Frees the library without calling Dispose, which is left to the caller. The arrays are
    // members and so outlive the module.
    ~NativeHost() override
    {
        if (module_)
            ModuleClose(module_);
    }

    void Load() override { e_.Load(); }
    void Dispose() override { e_.Dispose(); }
    int32_t GetPluginVersion() override { return e_.GetPluginVersion(); }
    void SetVehicleSpec(const ATS_VEHICLESPEC &spec) override { e_.SetVehicleSpec(spec); }
    void Initialize(int32_t mode) override { e_.Initialize(mode); }
    HandleCommand Elapse(const ATS_VEHICLESTATE &state) override
    {
        return e_.Elapse(state, panels_.back().data(), sounds_.back().data());
    }
    void SetPower(int32_t notch) override { e_.SetPower(notch); }
    void SetBrake(int32_t notch) override { e_.SetBrake(notch); }
    void SetReverser(int32_t position) override { e_.SetReverser(position); }
    void KeyDown(int32_t key) override { e_.KeyDown(key); }
    void KeyUp(int32_t key) override { e_.KeyUp(key); }
    void HornBlow(int32_t hornType) override { e_.HornBlow(hornType); }
    void DoorOpen() override { e_.DoorOpen(); }
    void DoorClose() override { e_.DoorClose(); }
    void SetSignal(int32_t aspect) override { e_.SetSignal(aspect); }
    void SetBeaconData(const ATS_BEACONDATA &beacon) override { e_.SetBeaconData(beacon); }

    // Older arrays are never dropped, as the plug-in may still hold their addresses. When the
    // outer vector grows, it moves the inner ones and their storage stays where it was. Memory
    // therefore grows with each call.
    void NewArrays(int32_t panelFill, int32_t soundFill) override
    {
        panels_.emplace_back(ATS_ARRAY_SIZE, panelFill);
        sounds_.emplace_back(ATS_ARRAY_SIZE, soundFill);
    }
    uint64_t ReloadWithoutDispose() override
    {
        if (!module_)
            abort(); /* linked in: there is no file to load again */
        // Closing comes before opening: while the old module is still held, the loader would hand
        // back the same one with its state. From here until OpenPlugin returns, the pointers in e_
        // and listings_ must not be called.
        ModuleClose(module_);
        std::string error;
        module_ = OpenPlugin(path_, e_, error);
        if (!module_) {
            fprintf(stderr, "atshost: %s\n", error.c_str());
            abort();
        }
        // The old listing pointers led into the freed module.
        listings_ = FindListings(module_);
        // Serials seen so far belong to the old copy. With a mark of 7 kept, a new copy counting
        // from 1 would have its first seven refusals skipped.
        seenRefusal_ = 0;
        return HeapBytesInUse();
    }
    const int32_t *Panel() const override { return panels_.back().data(); }
    const int32_t *Sound() const override { return sounds_.back().data(); }
    // at() throws for an index outside the array; a negative one becomes a huge size_t and throws
    // as well.
    void SetSound(int index, int32_t value) override { sounds_.back().at(size_t(index)) = value; }
    void SetPanel(int index, int32_t value) override { panels_.back().at(size_t(index)) = value; }
    std::string Backend() const override { return backend_; }

    bool Requests(std::vector<AtsRequest> &out) override
    {
        out.clear();
        if (!listings_.requests)
            return false;
        ListAll(listings_.requests, out);
        return true;
    }

    // Passes on only refusals with a serial above the last one seen. With 5 seen and 4, 5, 6, 7
    // held, out gets 6 and 7 and the mark moves to 7. True with an empty out means nothing new;
    // false means the plug-in has no such listing.
    bool Refusals(std::vector<AtsRefusal> &out) override
    {
        out.clear();
        if (!listings_.refusals)
            return false;
        std::vector<AtsRefusal> held;
        ListAll(listings_.refusals, held);
        for (const AtsRefusal &r : held)
            if (r.serial > seenRefusal_)
                out.push_back(r);
        // The last record's serial becomes the mark, which relies on the listing being in rising
        // order. An empty listing leaves the mark as it was.
        if (!held.empty())
            seenRefusal_ = held.back().serial;
        return true;
    }

private:
    std::string path_;
    // Null for code linked into the program, which is never freed or reloaded.
    void *module_;
    PluginExports e_;
    Listings listings_;
    std::string backend_;
    std::vector<std::vector<int32_t>> panels_, sounds_;
    int32_t seenRefusal_ = 0;
};

/* The sanitizers keep their own heap, which the C library does not see. */
uint64_t HeapBytesInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#elif defined(_WIN32)
    return ProcessHeapBytesInUse();
#else
    return mallinfo2().uordblks;
#endif
}

// Either returns a module with its entry points found, or null with error set and nothing left
// loaded.
void *OpenPlugin(const std::string &libraryPath, PluginExports &exports, std::string &error)
{
    void *module = ModuleOpen(libraryPath, error);
    if (!module)
        return nullptr;
    // On a reload the table still holds the freed module's addresses, so it is emptied before the
    // lookup.
    exports = {};
    if (!FindPluginExports([module](const char *name) { return ModuleSymbol(module, name); },
                           exports)) {
        error = libraryPath + ": not all sixteen entry points are exported";
        ModuleClose(module);
        return nullptr;
    }
    return module;
}

/* A library without the listings still runs; it just tells no causes. */
Listings FindListings(void *module)
{
    // A missing symbol comes back as null and stays null through the cast, which is what Requests
    // and Refusals test for.
    return Listings{
        reinterpret_cast<AtsRequestsFunction>(ModuleSymbol(module, ATS_REQUESTS_EXPORT)),
        reinterpret_cast<AtsRefusalsFunction>(ModuleSymbol(module, ATS_REFUSALS_EXPORT))};
}

} // namespace

// The plug-in's own Load is not called here; that is the caller's first step.
std::unique_ptr<PluginHost> LoadNativePlugin(const std::string &libraryPath, std::string &error)
{
    PluginExports exports;
    void *module = OpenPlugin(libraryPath, exports, error);
    if (!module)
        return nullptr;
    return std::unique_ptr<PluginHost>(
        new NativeHost(libraryPath, module, exports, FindListings(module), BackendName()));
}

// The table is copied into the host, so the caller's may be a local one. With the null module, the
// destructor frees nothing and ReloadWithoutDispose aborts.
std::unique_ptr<PluginHost> InProcessPlugin(const PluginExports &exports,
                                            AtsRequestsFunction requests,
                                            AtsRefusalsFunction refusals,
                                            const std::string &backend)
{
    return std::unique_ptr<PluginHost>(
        new NativeHost("", nullptr, exports, Listings{requests, refusals}, backend));
}
