// The GPU motion-search library binding and result store over stand-in
// libraries: file names, loading from the module's folder, missing files and
// entry points, instances, calls passed through or refused, the store's
// page-locked layout, and the boot of the GPU modes without a library.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "AvcGpuLibrary.h"
#include "CAVCMeMd3Resources_GPU.h"
#include "AvcCoreSettings.h"
#include "CAvcEncCore_C.h"
#include "ParameterChecks.h"
#include "PresetDefaults.h"

using namespace tvcore;
namespace fs = std::filesystem;

namespace {

// A fresh folder holding `source` under the name the binding looks for.
struct GpuFolder {
    explicit GpuFolder(const char* source)
    {
        char pattern[] = "/tmp/tvcore-gpu-XXXXXX";
        folder = mkdtemp(pattern) ? std::string(pattern) + "/" : std::string();
        if (source && !folder.empty())
            fs::copy_file(source, folder + "libtvgcudme.so");
    }
    ~GpuFolder()
    {
        std::error_code ec;
        if (!folder.empty())
            fs::remove_all(folder, ec);
    }
    bool Loaded() const
    {
        void* h = dlopen((folder + "libtvgcudme.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (h)
            dlclose(h);
        return h != nullptr;
    }
    template <typename Fn>
    Fn Probe(const char* name) const
    {
        void* h = dlopen((folder + "libtvgcudme.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
        Fn f = h ? reinterpret_cast<Fn>(dlsym(h, name)) : nullptr;
        if (h)
            dlclose(h);
        return f;
    }
    std::string folder;
};

} // namespace

TEST(GpuLibrary, FileNameCarriesTheBackEndTag)
{
    const std::pair<int, const char*> rows[] = {{1, "libtvgcudme.so"},  {2, "libtvgocldme.so"},
                                                {3, "libtvgpshdme.so"}, {4, "libtvgocldme.so"},
                                                {5, "libtvgocldme.so"}, {6, "libtvgcshdme.so"},
                                                {7, "libtvgdme.so"},    {0, "libtvgdme.so"}};
    for (const auto& r : rows)
        EXPECT_EQ(r.second, GpuLibraryFileName("dme", r.first)) << "type " << r.first;
    // The module's folder: here the test program's own.
    const std::string folder = TvcoreModuleFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ('/', folder.back());
    EXPECT_EQ(fs::canonical("/proc/self/exe").parent_path(), fs::canonical(folder));
}

TEST(GpuLibrary, MissingFileOrEntryPointLeavesNothingLoaded)
{
    std::unique_ptr<AvcGpuLibrary> lib;
    GpuFolder empty(nullptr);
    EXPECT_EQ(kGpuSystemCall, loadGpuLibrary(&lib, "dme", 1, empty.folder));
    EXPECT_FALSE(lib);
    EXPECT_EQ(kGpuSystemCall, loadGpuLibrary(&lib, "dme", 1, ""));
    EXPECT_EQ(kGpuNullArgument, loadGpuLibrary(nullptr, "dme", 1, empty.folder));

    GpuFolder incomplete(FAKE_GPU_INCOMPLETE_LIBRARY);
    EXPECT_EQ(kGpuMissingEntry, loadGpuLibrary(&lib, "dme", 1, incomplete.folder));
    EXPECT_FALSE(lib);
    EXPECT_FALSE(incomplete.Loaded());
    // Another back-end looks for another file.
    GpuFolder complete(FAKE_GPU_LIBRARY);
    EXPECT_EQ(kGpuSystemCall, loadGpuLibrary(&lib, "dme", 4, complete.folder));
    EXPECT_FALSE(complete.Loaded());
}

TEST(GpuLibrary, InstancesCallTheLibraryAndPassItsAnswersOn)
{
    GpuFolder f(FAKE_GPU_LIBRARY);
    std::unique_ptr<AvcGpuLibrary> lib;
    ASSERT_EQ(0u, loadGpuLibrary(&lib, "dme", 1, f.folder));
    ASSERT_TRUE(lib);
    ASSERT_TRUE(f.Loaded());
    // A second load into the filled slot keeps the first library.
    AvcGpuLibrary* first = lib.get();
    EXPECT_EQ(0u, loadGpuLibrary(&lib, "dme", 1, f.folder));
    EXPECT_EQ(first, lib.get());

    auto calls = f.Probe<int (*)()>("FakeGpuCalls");
    auto backEnd = f.Probe<int32_t (*)()>("FakeGpuLastBackEnd");
    auto argument = f.Probe<int32_t (*)()>("FakeGpuLastArgument");
    ASSERT_TRUE(calls && backEnd && argument);

    std::unique_ptr<AvcGpuInstance> inst;
    ASSERT_EQ(0u, createGpuInstance(&inst, lib.get(), 0));
    ASSERT_TRUE(inst);
    EXPECT_NE(nullptr, inst->handle);
    EXPECT_EQ(1, backEnd());
    EXPECT_EQ(0, argument());

    uint32_t pitch = 0, base = 0;
    EXPECT_EQ(0u, gpuGetPitchAlignment(inst.get(), &pitch));
    EXPECT_EQ(256u, pitch);
    EXPECT_EQ(0u, gpuGetBaseAddrAlignment(inst.get(), &base));
    EXPECT_EQ(4096u, base);
    void* region = nullptr;
    ASSERT_EQ(0u, gpuAllocPageLockedMemory(inst.get(), &region, 4096));
    EXPECT_NE(nullptr, region);
    EXPECT_EQ(0u, gpuFreePageLockedMemory(inst.get(), &region));
    EXPECT_EQ(nullptr, region);

    // A failing entry point's answer comes back unchanged.
    setenv("FAKE_TVGPU_FAIL", "TVGPUSync", 1);
    EXPECT_EQ(0x8000BAD0u, gpuSync(inst.get()));
    setenv("FAKE_TVGPU_FAIL", "TVGPUCreateInstanceInternally", 1);
    std::unique_ptr<AvcGpuInstance> refused;
    EXPECT_EQ(0x8000BAD0u, createGpuInstance(&refused, lib.get(), 3));
    EXPECT_FALSE(refused);
    EXPECT_EQ(3, argument());
    unsetenv("FAKE_TVGPU_FAIL");

    // No instance, or an entry point the copy lacks: no call is made.
    const int before = calls();
    EXPECT_EQ(kGpuNullArgument, gpuSync(nullptr));
    EXPECT_EQ(kGpuNullArgument, gpuRunProcess(nullptr, nullptr, 24, 0));
    EXPECT_EQ(kGpuNullArgument, createGpuInstance(&refused, nullptr, 0));
    AvcGpuInstance unbound = *inst;
    unbound.entries.runProcess = nullptr;
    EXPECT_EQ(kGpuSystemCall, gpuRunProcess(&unbound, nullptr, 24, 0));
    EXPECT_EQ(before, calls());

    EXPECT_EQ(0u, releaseGpuInstance(&inst));
    EXPECT_FALSE(inst);
    EXPECT_EQ(0u, releaseGpuInstance(&inst));
    EXPECT_EQ(0u, unloadGpuLibrary(&lib));
    EXPECT_FALSE(lib);
    EXPECT_FALSE(f.Loaded());
    EXPECT_EQ(0u, unloadGpuLibrary(&lib));
}

TEST(GpuResultStore, LaysOutItsRegionsInTheLibrarysMemoryAndLocksThem)
{
    GpuFolder f(FAKE_GPU_LIBRARY);
    CAVCMeMd3Resources_GPU store(f.folder);
    // 1280x720: 80 x 45 macroblocks on an 80 x 46 grid.
    ASSERT_EQ(0u, store.Init(80, 45, 2));
    EXPECT_EQ(80, store.Width());
    ASSERT_NE(nullptr, store.GpuInstance());
    const AvcGpuLayout& L = *store.GpuLayout();
    EXPECT_EQ(1280u, L.lumaPitch); // already a multiple of 256
    EXPECT_EQ(768u, L.halfPitch);  // 640 rounded up to 256
    EXPECT_EQ(1280u * 16 * 46, L.lumaSize);
    EXPECT_EQ(4096u * 4, L.wordSize); // 4 x 3680 + 64 rounded up to 4096
    const size_t entries[6] = {5, 5, 4, 4, 2, 3};
    for (int r = 0; r < 6; ++r) {
        EXPECT_EQ(entries[r], L.regions[size_t(r)].offsets.size()) << "region " << r;
        EXPECT_NE(nullptr, L.regions[size_t(r)].base) << "region " << r;
    }
    EXPECT_EQ(5 * L.lumaSize, L.regions[0].size);
    // Descriptor: region 0 and W, H in block A; region 4 in block B.
    uint64_t base0 = 0;
    uint32_t w = 0, h = 0, slots = 0;
    std::memcpy(&base0, L.blockA, 8);
    std::memcpy(&w, L.blockA + 52, 4);
    std::memcpy(&h, L.blockA + 56, 4);
    std::memcpy(&slots, L.blockA + 60, 4);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(L.regions[0].base), base0);
    EXPECT_EQ(80u, w);
    EXPECT_EQ(46u, h);
    EXPECT_EQ(4u, slots);
    // Value and decision words keep their halves.
    store.SetWord2(3, 45, 7, -2);
    EXPECT_EQ(7u, store.GetWord2(3, 45));
    EXPECT_EQ(-2, store.ValueHighAt(3, 45));
    store.SetWord2(3, 45, 9);
    EXPECT_EQ(9u, store.GetWord2(3, 45));
    EXPECT_EQ(-2, store.ValueHighAt(3, 45));
    store.SetWord1(79, 0, 0xFFF0000Eu);
    EXPECT_EQ(2u, store.GetWord1(79, 0));
    EXPECT_EQ(3u, store.IntraFlagAt(79, 0));
    EXPECT_EQ(-16, store.IntraCostAt(79, 0));
    EXPECT_EQ(store.PlaneEntries(2) + 80 * 45 + 3, store.CellEntry(2, 3, 45));
    store.Release();
    EXPECT_FALSE(f.Loaded());
}

TEST(GpuResultStore, FailsWithoutTheLibraryOrItsMemory)
{
    GpuFolder empty(nullptr);
    CAVCMeMd3Resources_GPU missing(empty.folder);
    EXPECT_EQ(0x80000000u, missing.Init(80, 45, 1));
    // Mode 8 asks for the other back-end's file.
    GpuFolder f(FAKE_GPU_LIBRARY);
    CAVCMeMd3Resources_GPU otherBackEnd(f.folder);
    EXPECT_EQ(0x80000000u, otherBackEnd.Init(80, 45, 8));
    for (const char* entry : {"TVGPUGetGPUPitchAlignment", "TVGPUAllocPageLockedMemory", "TVGPULockMemory"}) {
        SCOPED_TRACE(entry);
        setenv("FAKE_TVGPU_FAIL", entry, 1);
        CAVCMeMd3Resources_GPU store(f.folder);
        const uint32_t expected = std::string(entry) == "TVGPUGetGPUPitchAlignment" ? 0x80000000u : 0x81000000u;
        EXPECT_EQ(expected, store.Init(80, 45, 1));
        unsetenv("FAKE_TVGPU_FAIL");
    }
    EXPECT_FALSE(f.Loaded());
}

TEST(GpuResultStore, GpuModesFailTheBootWithoutTheLibrary)
{
    // No GPU library lies beside this program: the store of modes 1, 2, 6
    // and 8 cannot be made; mode 0 needs none. The boot of these modes now
    // stops earlier, at the plan, as their pipeline units are not built.
    for (int mode : {1, 2, 6, 8, 0}) {
        SCOPED_TRACE(mode);
        AvcCoreSettings s;
        deriveEncoderSettings(s, 0, 1, 2);
        s.Set(TVENC_EXP_ENCODING_MODE, mode);
        uint32_t counter = 2048;
        ASSERT_EQ(0u, CheckAndCompleteParameters(s, counter, 0));
        ASSERT_EQ(mode, s.Get(TVENC_EXP_ENCODING_MODE));
        CAvcEncCore_C core;
        core.Reset();
        EXPECT_EQ(mode == 0 ? 0u : uint32_t(TVENC_ERR_ME_RESOURCES), core.AttachMeResources(s));
        EXPECT_EQ(nullptr, core.MeResources());
        EXPECT_EQ(uint32_t(TVENC_ERR_PICTURE_OPTION), core.Bootup(nullptr, 0, &s));
        core.Shutdown();
    }
}
