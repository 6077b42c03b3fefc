#include <string>

#include <dlfcn.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/KuSharedLibrary.h"
#include "core/Utf8Text.h"
#include "fs/ExecutableFolder.h"

namespace {

// Every test leaves the process-wide path mode at 0.
class KuSharedLibraryTest : public ::testing::Test
{
protected:
    void TearDown() override { KuSharedLibrary::SetPathMode(0, ""); }
};

TEST_F(KuSharedLibraryTest, LoadsBindsAndUnloads)
{
    KuSharedLibrary::SetPathMode(2, PROBE_FOLDER);
    KuSharedLibrary lib;
    std::string message = "kept";
    ASSERT_TRUE(lib.Load("KuLoaderProbe", message));
    EXPECT_EQ(message, "kept");
    EXPECT_TRUE(lib.IsLoaded());
    auto answer = reinterpret_cast<int (*)()>(lib.GetSymbol("kuLoaderProbeAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(lib.GetSymbol("noSuchEntryPoint"), nullptr);

    // Empty and second loads are refused; the module stays loaded.
    EXPECT_FALSE(lib.Load("", message));
    EXPECT_EQ(message, "Empty library name");
    EXPECT_FALSE(lib.Load("mc_dec_dv", message));
    EXPECT_EQ(message, "Library: '" PROBE_FOLDER "/libKuLoaderProbe.so' already loaded");
    EXPECT_TRUE(lib.IsLoaded());

    EXPECT_TRUE(lib.Unload());
    EXPECT_FALSE(lib.IsLoaded());
    EXPECT_EQ(lib.GetSymbol("kuLoaderProbeAnswer"), nullptr);
    EXPECT_FALSE(lib.Unload());
    EXPECT_EQ(lib.FileName(), PROBE_FOLDER "/libKuLoaderProbe.so");
}

TEST_F(KuSharedLibraryTest, MissingModuleNamesTheBuiltFile)
{
    KuSharedLibrary lib;
    std::string message;
    EXPECT_FALSE(lib.Load("mc_no_such_module", message));
    EXPECT_EQ(message, "LoadLibrary(libmc_no_such_module.so) failed.  ErrorCode: 126");
    EXPECT_FALSE(lib.IsLoaded());
    EXPECT_EQ(lib.FileName(), "libmc_no_such_module.so");
    // A later load tries again.
    KuSharedLibrary::SetPathMode(2, PROBE_FOLDER);
    EXPECT_TRUE(lib.Load("KuLoaderProbe", message));
    lib.Unload();
}

TEST_F(KuSharedLibraryTest, FileNamesByPathMode)
{
    _KuString exeFolder;
    ASSERT_EQ(GetExecutableFolder(exeFolder), 0);
    const std::string exe = ToUtf8(exeFolder);
    ASSERT_FALSE(exe.empty());
    EXPECT_EQ(exe.back(), '/');

    const struct
    {
        int mode;
        const char* folder;
        const char* name;
        std::string expected;
    } cases[] = {
        {0, "", "mc_enc_dv", "libmc_enc_dv.so"},
        {0, "/codecs", "mc_enc_dv", "libmc_enc_dv.so"},
        {2, "/codecs", "mc_enc_dv", "/codecs/libmc_enc_dv.so"},
        {2, "/codecs/", "mc_enc_dv", "/codecs/libmc_enc_dv.so"},
        {1, "plugins", "mc_enc_dv", exe + "plugins/libmc_enc_dv.so"},
        {1, "", "mc_enc_dv", exe + "libmc_enc_dv.so"},
        {0, "", "mc_enc_dv.so", "libmc_enc_dv.so.so"}, // the extension is always added
    };
    for (const auto& c : cases) {
        KuSharedLibrary::SetPathMode(c.mode, c.folder);
        EXPECT_EQ(KuSharedLibrary().BuildFileName(c.name), c.expected) << c.mode << " " << c.folder;
    }
}

TEST_F(KuSharedLibraryTest, DestroyingLeavesTheModuleLoaded)
{
    KuSharedLibrary::SetPathMode(2, PROBE_FOLDER);
    {
        KuSharedLibrary lib;
        std::string message;
        ASSERT_TRUE(lib.Load("KuLoaderProbe", message));
    }
    void* stillThere = ::dlopen(PROBE_FOLDER "/libKuLoaderProbe.so", RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(stillThere, nullptr);
    if (stillThere)
        ::dlclose(stillThere);
}

TEST_F(KuSharedLibraryTest, TheMediaLibraryItselfLoadsByName)
{
    // build/lib/libKuFileIO.so, found through the program's run path.
    KuSharedLibrary lib;
    std::string message;
    EXPECT_TRUE(lib.Load("KuFileIO", message)) << message;
}

} // namespace
