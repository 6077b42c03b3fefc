// File-system kinds, drive kinds and devices on a fake mount table and
// sysfs tree; known, application and program folders; disk space.
#include <gtest/gtest.h>

#include <sys/statvfs.h>

#include "fs/ExecutableFolder.h"
#include "fs/FileSystem.h"
#include "fs/KuApplicationFolder.h"
#include "fs/KuFsResultCodes.h"
#include "fs/KuPath.h"
#include "FsTestSupport.h"

namespace fsys = std::filesystem;
using fstest::W;

namespace {

class Volumes : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_folder = fstest::FreshFolder("volumes");
        m_system = std::make_unique<fstest::FakeSystem>(m_folder / "system");
    }
    _KuString Root(const std::string& name) const { return W((m_folder / name).string()) + u"/"; }

    fsys::path m_folder;
    std::unique_ptr<fstest::FakeSystem> m_system;
};

} // namespace

TEST_F(Volumes, FileSystemNamesAndKinds)
{
    EXPECT_EQ(FileSystemNameTable().size(), 13u);
    EXPECT_EQ(FileSystemNameTable().count(u"ntfs"), 0u);
    EXPECT_EQ(FileSystemNameTable().at(u"RBKUDF"), 19u);
    m_system->Mount(m_folder / "disc", "QuenmarVFS", "/dev/sr9");
    m_system->Mount(m_folder / "archive", "RBKUDF", "/dev/sr8");
    m_system->Mount(m_folder / "card", "exfat", "/dev/sdz1");
    m_system->Mount(m_folder / "plain", "ext4", "/dev/sdz2");
    struct Case
    {
        const char* mount;
        const char16_t* name;
        uint32_t kind;
    };
    const Case cases[] = {
        {"disc", u"QuenmarVFS", 15}, {"archive", u"RBKUDF", 19}, {"card", u"exFAT", 3}, {"plain", u"ext4", 77}};
    for (const Case& c : cases) {
        _KuString name;
        uint32_t kind = 77;
        EXPECT_EQ(KuGetFileSystemName(Root(c.mount), name), 0);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(KuGetFileSystemKind(Root(c.mount), kind), 0);
        EXPECT_EQ(kind, c.kind) << c.mount;
    }
    _KuString name = u"stale";
    EXPECT_EQ(KuGetFileSystemName(Root("disc") + u"sub/", name), KU_E_FAIL);
    EXPECT_TRUE(name.empty());
    uint32_t kind = 7;
    EXPECT_EQ(KuGetFileSystemKind(Root("disc") + u"sub/", kind), KU_E_FAIL);
    EXPECT_EQ(kind, 7u);

    std::vector<_KuString> roots;
    EXPECT_TRUE(KuGetContentRoots(Root("disc") + u"clip/a.mxf", roots));
    EXPECT_EQ(roots, std::vector<_KuString>{Root("disc")});
    EXPECT_TRUE(KuIsDiscMediaVolume(Root("disc") + u"a.mxf"));
    EXPECT_FALSE(KuGetContentRoots(Root("card") + u"a.mxf", roots));
    EXPECT_EQ(roots, std::vector<_KuString>{Root("card")});
    EXPECT_FALSE(KuIsDiscMediaVolume(Root("archive") + u"a.mxf"));
    EXPECT_FALSE(KuGetContentRoots(u"relative/a.mxf", roots));
    EXPECT_TRUE(roots.empty());
}

TEST_F(Volumes, DriveKindsFromTheStorageDevices)
{
    m_system->Disk("sdz", 8, 240, true, "KUVO    ", "VEQ-LR          ", "pci0/usb2/2-1");
    m_system->Disk("sdy", 8, 224, true, "Kuvo    ", "QM-V7 Deck      ", "pci0/ata3");
    m_system->Disk("sdx", 8, 208, true, "Generic ", "Card Reader SD  ", "pci0/usb2/2-2");
    m_system->Disk("sdw", 8, 192, true, "SDGen   ", "Reader          ", "pci0/usb2/2-3");
    m_system->Disk("sdv", 8, 176, true, "Generic ", "Reader          ", "pci0/usb2/2-4");
    m_system->Disk("sdu", 8, 160, false, "Kuvo    ", "Other           ", "pci0/ata4");
    m_system->Disk("mmcblk9", 179, 0, false, "", "", "pci0/mmc0");
    m_system->Disk("sdt", 8, 144, true, "KUVO    ", "MLVD-2          ", "pci0/ata5");
    m_system->Mount(m_folder / "veq", "exfat", "/dev/sdz1", "8:241");
    m_system->Mount(m_folder / "deck", "exfat", "/dev/sdy1", "8:225");
    m_system->Mount(m_folder / "sdcard", "vfat", "/dev/sdx1", "8:209");
    m_system->Mount(m_folder / "friendly", "vfat", "/dev/sdw1", "8:193");
    m_system->Mount(m_folder / "usb", "vfat", "/dev/sdv1", "8:177");
    m_system->Mount(m_folder / "fixed", "ntfs3", "/dev/sdu1", "8:161");
    m_system->Mount(m_folder / "mmc", "vfat", "/dev/mmcblk9p1", "179:1");
    m_system->Mount(m_folder / "mlvd", "exfat", "/dev/sdt1", "8:145");
    m_system->Mount(m_folder / "ram", "tmpfs", "tmpfs", "0:50");
    m_system->Mount(m_folder / "net", "nfs4", "server:/export", "0:51");
    struct Case
    {
        const char* mount;
        int32_t kind;
    };
    const Case cases[] = {
        {"veq", kDriveCardReaderVeqLr}, {"deck", kDriveDeckQmV7}, {"sdcard", kDriveSdCard},
        {"friendly", kDriveSdCard},     {"usb", kDriveRemovable}, {"fixed", kDriveFixed},
        {"mmc", kDriveSdCard},          {"mlvd", kDriveCardReaderMlvd}, {"ram", kDriveRamDisk},
        {"net", kDriveNetwork},
    };
    for (const Case& c : cases) {
        int32_t kind = -1;
        EXPECT_EQ(KuGetDriveKind(Root(c.mount) + u"clip.mxf", kind), 0);
        EXPECT_EQ(kind, c.kind) << c.mount;
    }
    int32_t kind = 42;
    EXPECT_EQ(KuGetStorageDeviceKind(Root("fixed"), kind), 0);
    EXPECT_EQ(kind, 42);
    EXPECT_EQ(KuGetDriveKind(u"relative", kind), 0);
    EXPECT_EQ(kind, kDriveUnknown);
    EXPECT_TRUE(KuIsSdCardDisk(8u << 16 | 192));
    EXPECT_FALSE(KuIsSdCardDisk(8u << 16 | 176));

    std::vector<_KuString> drives;
    KuListDrives(drives, kKuDrivesFixed);
    EXPECT_NE(std::find(drives.begin(), drives.end(), Root("fixed")), drives.end());
    EXPECT_EQ(std::find(drives.begin(), drives.end(), Root("usb")), drives.end());
    KuListDrives(drives, kKuDrivesRemovable | kKuDrivesNetwork);
    EXPECT_NE(std::find(drives.begin(), drives.end(), Root("usb")), drives.end());
    EXPECT_NE(std::find(drives.begin(), drives.end(), Root("net")), drives.end());
    EXPECT_EQ(std::find(drives.begin(), drives.end(), Root("ram")), drives.end());

    _KuString display;
    EXPECT_EQ(KuGetVolumeDisplayName(Root("net"), display), 0);
    EXPECT_EQ(display, u"net (\\\\server) (" + Root("net") + u")");
    EXPECT_EQ(KuGetVolumeDisplayName(Root("usb"), display), 0);
    EXPECT_EQ(display, u"usb (" + Root("usb") + u")");

    // Volumes that are not mounted for real cannot be dismounted: the eject
    // fails with the Part's code, for the deck after its own command failed.
    EXPECT_EQ(KuEjectVolume(Root("usb") + u"clip.mxf"), KU_E_FAIL);
    EXPECT_EQ(KuEjectVolume(Root("deck")), KU_E_FAIL);
    EXPECT_EQ(KuEjectDeckMedia(Root("deck")), KU_E_FAIL);
    EXPECT_TRUE(fsys::exists(m_folder / "usb"));
}

TEST_F(Volumes, EthernetAddressOfTheFirstAdapter)
{
    const fsys::path net = m_system->Sys() / "class/net";
    auto adapter = [&net](const std::string& name, const std::string& type, int index, const std::string& address) {
        fstest::WriteFile(net / name / "type", type + "\n");
        fstest::WriteFile(net / name / "ifindex", std::to_string(index) + "\n");
        fstest::WriteFile(net / name / "address", address + "\n");
    };
    uint8_t address[6] = {};
    EXPECT_EQ(KuGetEthernetAddress(address), KU_E_FAIL);
    adapter("lo", "772", 1, "00:00:00:00:00:00");
    adapter("eth1", "1", 3, "02:00:00:00:00:03");
    adapter("eth0", "1", 2, "02:1a:2b:3c:4d:5e");
    ASSERT_EQ(KuGetEthernetAddress(address), 0);
    const uint8_t expected[6] = {0x02, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
    EXPECT_EQ(std::memcmp(address, expected, 6), 0);
}

TEST(KnownFolders, TypesAndApplicationFolders)
{
    const fsys::path home = fstest::FreshFolder("home");
    ::setenv("HOME", home.c_str(), 1);
    ::unsetenv("XDG_DOCUMENTS_DIR");
    const fsys::path data = home / "data";
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    _KuString folder = u"kept";
    EXPECT_EQ(KuGetKnownFolder(folder, 12), KU_S_FALSE);
    EXPECT_EQ(folder, u"kept");
    EXPECT_EQ(KuGetKnownFolder(folder, 20), KU_E_INVALIDARG);
    EXPECT_EQ(KuGetKnownFolder(folder, 0), KU_E_INVALIDARG);
    ASSERT_EQ(KuGetKnownFolder(folder, kKnownDocuments), 0);
    EXPECT_EQ(folder, W((home / "Documents").string()) + u"/");
    EXPECT_TRUE(fsys::is_directory(home / "Documents"));
    ASSERT_EQ(KuGetKnownFolder(folder, kKnownProgramData), 0);
    EXPECT_EQ(folder, W(std::getenv("PROGRAMDATA")) + u"/");
    for (uint32_t type : {1u, 2u, 3u, 7u, 8u, 9u, 10u})
        EXPECT_TRUE(KuIsApplicationFolderType(type));
    for (uint32_t type : {4u, 5u, 6u, 11u, 18u, 19u})
        EXPECT_FALSE(KuIsApplicationFolderType(type));

    _KuString path;
    ASSERT_EQ(KuGetApplicationFolder(path, 1, u"FileIO", true, true, 1, 0), 0);
    EXPECT_EQ(path, W(data.string()) + u"/Kuvo/FileIO/1.0/");
    EXPECT_TRUE(fsys::is_directory(data / "Kuvo/FileIO/1.0"));
    ASSERT_EQ(KuGetApplicationFolder(path, kKnownVideos, u"Clips", false, false, 0, 0), 0);
    EXPECT_EQ(path, W((home / "Videos").string()) + u"/Clips/");
    EXPECT_FALSE(fsys::exists(home / "Videos/Clips"));
    ASSERT_EQ(KuGetApplicationFolder(path, 1, nullptr, true, true, 1, 0), 0);
    EXPECT_EQ(path, W(data.string()) + u"/");
    path = u"rel";
    EXPECT_EQ(KuGetApplicationFolder(path, 14, u"Sub", false, true, 2, 5), KU_S_FALSE);
    EXPECT_EQ(path, u"relSub/2.5/");
}

TEST(ProgramFolders, ModuleAndResources)
{
    _KuString path, folder, name, resources;
    EXPECT_EQ(KuGetModulePath(path), 0);
    EXPECT_EQ(KuGetModuleFolder(folder), 0);
    EXPECT_EQ(KuGetModuleFileName(name), 0);
    EXPECT_EQ(folder + name, path);
    EXPECT_EQ(name, u"KuFileIOFsTest");
    EXPECT_EQ(KuGetResourcesFolder(resources), 0);
    EXPECT_EQ(resources, folder + u"Resources");
    _KuString executable;
    EXPECT_EQ(GetExecutableFolder(executable), 0);
    EXPECT_EQ(executable, folder);
}

TEST(DiskSpace, LocalVolume)
{
    uint64_t capacity = 0, freeBytes = 0;
    const _KuString here = W(fsys::current_path().string());
    ASSERT_EQ(KuGetDiskSpace(here, capacity, freeBytes), 0);
    struct statvfs info {};
    ASSERT_EQ(::statvfs("/", &info), 0);
    EXPECT_EQ(capacity, static_cast<uint64_t>(info.f_blocks) * info.f_frsize);
    EXPECT_GT(freeBytes, 0u);
    EXPECT_GT(KuGetFreeDiskSpace(here), 0u);
    EXPECT_EQ(KuGetFreeDiskSpace(u"relative"), 0u);
    bool writable = false;
    EXPECT_EQ(KuIsVolumeWritable(here, writable), 0);
    EXPECT_TRUE(writable);
    EXPECT_TRUE(KuGetVolumeFlag(here));
}
