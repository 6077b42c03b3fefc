#include "fs/FileSystem.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>

#include <fcntl.h>
#include <linux/cdrom.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/statfs.h>
#include <unistd.h>

#include "core/Utf8Text.h"
#include "fs/KuFileSystemManager.h"
#include "fs/KuFsResultCodes.h"
#include "fs/KuPath.h"
#include "fs/KuVolumeProvider.h"
#include "fs/MountTable.h"

namespace fsys = std::filesystem;

namespace {

// Storage bus types of the device descriptor.
constexpr int kBusUsb = 7;
constexpr int kBusSd = 12;

// The disk behind a mounted volume, as sysfs shows it.
struct DiskInfo
{
    std::string name;
    std::string folder;
    bool removable = false;
    bool cdrom = false;
    int bus = 0;
    std::string vendor;
    std::string product;
    uint32_t number = 0;
};

uint32_t DeviceNumber(const std::string& devText)
{
    const std::size_t colon = devText.find(':');
    if (colon == std::string::npos)
        return 0;
    try {
        return static_cast<uint32_t>(std::stoul(devText.substr(0, colon)) << 16) |
               static_cast<uint32_t>(std::stoul(devText.substr(colon + 1)) & 0xFFFF);
    } catch (...) {
        return 0;
    }
}

bool DiskOfFolder(const std::string& diskFolder, DiskInfo& disk)
{
    std::error_code error;
    if (!fsys::is_directory(diskFolder, error))
        return false;
    disk.folder = diskFolder;
    disk.name = fsys::path(diskFolder).filename().string();
    disk.removable = KuReadSmallFile(diskFolder + "/removable") == "1";
    disk.vendor = KuReadSmallFile(diskFolder + "/device/vendor");
    disk.product = KuReadSmallFile(diskFolder + "/device/model");
    disk.cdrom = disk.name.compare(0, 2, "sr") == 0 || KuReadSmallFile(diskFolder + "/device/type") == "5";
    disk.number = DeviceNumber(KuReadSmallFile(diskFolder + "/dev"));
    const std::string device = fsys::weakly_canonical(diskFolder + "/device", error).string();
    if (disk.name.compare(0, 6, "mmcblk") == 0) {
        // Cards on the SD bus are removable media, whatever the flag says.
        disk.bus = kBusSd;
        disk.removable = true;
    }
    else if (device.find("/usb") != std::string::npos)
        disk.bus = kBusUsb;
    return true;
}

// The whole disk of a block device given by its numbers.
bool DiskOfDevice(uint32_t major, uint32_t minor, DiskInfo& disk)
{
    const std::string link = KuSysfsRoot() + "/dev/block/" + std::to_string(major) + ":" + std::to_string(minor);
    std::error_code error;
    fsys::path folder = fsys::canonical(link, error);
    if (error)
        return false;
    if (fsys::exists(folder / "partition", error))
        folder = folder.parent_path();
    return DiskOfFolder(folder.string(), disk);
}

bool MountOfRoot(const _KuString& root, KuMountEntry& entry)
{
    const std::string narrow = ToUtf8(KuNormalizeSeparators(root));
    if (narrow.empty() || narrow[0] != '/')
        return false;
    return KuFindMountPoint(KuReadMountTable(), narrow, entry);
}

std::string NameOfMagic(long magic)
{
    switch (static_cast<unsigned long>(magic)) {
    case 0x4d44:
        return "FAT32";
    case 0x2011BAB0:
        return "exFAT";
    case 0x5346544e:
    case 0x7366746e:
        return "NTFS";
    case 0x9660:
        return "CDFS";
    case 0x15013346:
        return "UDF";
    default:
        return {};
    }
}

std::string NameOfMountType(const std::string& type)
{
    static const std::map<std::string, std::string> names = {
        {"vfat", "FAT32"}, {"msdos", "FAT16"}, {"exfat", "exFAT"}, {"ntfs", "NTFS"},
        {"ntfs3", "NTFS"}, {"iso9660", "CDFS"}, {"udf", "UDF"},
    };
    const auto found = names.find(type);
    return found == names.end() ? type : found->second;
}

bool IsNetworkType(const std::string& type)
{
    static const char* const kinds[] = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "9p", "fuse.sshfs", "ceph", "afs"};
    return std::any_of(std::begin(kinds), std::end(kinds), [&type](const char* kind) { return type == kind; });
}

// Opens the device node of a disk; -1 when it cannot be.
int OpenDiskNode(const DiskInfo& disk, int flags)
{
    if (disk.name.empty() || disk.name.find('/') != std::string::npos)
        return -1;
    return ::open(("/dev/" + disk.name).c_str(), flags | O_NONBLOCK | O_CLOEXEC);
}

bool SendScsiCommand(int fd, const uint8_t* command, uint8_t commandLength, unsigned timeoutMs)
{
    uint8_t cdb[16] = {};
    std::memcpy(cdb, command, commandLength);
    uint8_t sense[24] = {};
    sg_io_hdr_t request {};
    request.interface_id = 'S';
    request.cmd_len = commandLength;
    request.cmdp = cdb;
    request.mx_sb_len = sizeof sense;
    request.sbp = sense;
    request.dxfer_direction = SG_DXFER_NONE;
    request.timeout = timeoutMs;
    if (::ioctl(fd, SG_IO, &request) != 0)
        return false;
    return request.status == 0 && request.host_status == 0 && request.driver_status == 0;
}

bool DiskOfPath(const _KuString& path, KuMountEntry& mount, DiskInfo& disk)
{
    _KuString root;
    if (KuGetRootPath(path, root) < 0 || !MountOfRoot(root, mount))
        return false;
    return DiskOfDevice(mount.major, mount.minor, disk);
}

} // namespace

void InitFileSystemKinds(KuFileSystemKindMap& kinds)
{
    kinds = {
        {u"FAT12", kFsFat12},         {u"FAT16", kFsFat16},       {u"FAT32", kFsFat32},
        {u"exFAT", kFsExFat},         {u"NTFS", kFsNtfs},         {u"CDFS", kFsCdfs},
        {u"UDF", kFsUdf},             {u"QuenmarFS", kFsQuenmarFS}, {u"QuenmarVFS", kFsQuenmarVFS},
        {u"PQNUDF", kFsPqnUdf},       {u"DrumaFS", kFsDrumaFS},   {u"RBKUDF", kFsRbkUdf},
        {u"VmtUDF", kFsVmtUdf},
    };
}

const KuFileSystemKindMap& FileSystemNameTable()
{
    static const KuFileSystemKindMap table = [] {
        KuFileSystemKindMap kinds;
        InitFileSystemKinds(kinds);
        return kinds;
    }();
    return table;
}

HRESULT KuGetFileSystemName(const _KuString& root, _KuString& name)
{
    name.clear();
    KuMountEntry mount;
    if (!MountOfRoot(root, mount))
        return KU_E_FAIL;
    std::string found;
    struct statfs info {};
    if (::statfs(mount.mountPoint.c_str(), &info) == 0)
        found = NameOfMagic(info.f_type);
    if (found.empty())
        found = NameOfMountType(mount.fsType);
    name = FromUtf8(found);
    return KU_S_OK;
}

HRESULT KuGetFileSystemKind(const _KuString& root, uint32_t& kind)
{
    _KuString name;
    if (KuGetFileSystemName(root, name) == KU_S_OK) {
        const KuFileSystemKindMap& table = FileSystemNameTable();
        const auto found = table.find(name);
        if (found != table.end())
            kind = found->second;
        return KU_S_OK;
    }
    if (KuGetVolumeProvider(root)) {
        kind = kFsDeviceVolume;
        return KU_S_OK;
    }
    return KU_E_FAIL;
}

bool KuIsDiscMediaVolume(const _KuString& path)
{
    if (const auto provider = KuGetVolumeProvider(path)) {
        bool disc = false;
        provider->IsDiscMedia(path, disc);
        return disc;
    }
    _KuString root;
    uint32_t kind = kFsUnknown;
    if (KuGetRootPath(path, root) < 0 || KuGetFileSystemKind(root, kind) < 0)
        return false;
    return kind >= kFsQuenmarFS && kind <= kFsDiscMediaLast;
}

HRESULT KuGetWindowsDriveKind(const _KuString& root, int32_t& kind)
{
    kind = kDriveUnknown;
    KuMountEntry mount;
    if (!MountOfRoot(root, mount))
        return KU_S_OK;
    if (IsNetworkType(mount.fsType)) {
        kind = kDriveNetwork;
        return KU_S_OK;
    }
    if (mount.fsType == "tmpfs" || mount.fsType == "ramfs" || mount.fsType == "devtmpfs") {
        kind = kDriveRamDisk;
        return KU_S_OK;
    }
    DiskInfo disk;
    if (mount.major == 0 || !DiskOfDevice(mount.major, mount.minor, disk))
        return KU_S_OK;
    if (disk.name.compare(0, 4, "zram") == 0 || disk.name.compare(0, 3, "ram") == 0) {
        kind = kDriveRamDisk;
    } else if (disk.cdrom) {
        kind = kDriveCdRom;
    } else if (disk.removable) {
        kind = kDriveRemovable;
        int32_t device = kDriveUnknown;
        const HRESULT result = KuGetStorageDeviceKind(root, device);
        if (result >= 0 && device != kDriveUnknown)
            kind = device;
        return result;
    } else {
        kind = kDriveFixed;
    }
    return KU_S_OK;
}

HRESULT KuGetDriveKind(const _KuString& path, int32_t& kind)
{
    if (KuGetVolumeProvider(path)) {
        kind = kDriveDeviceVolume;
        return KU_S_OK;
    }
    _KuString root;
    if (KuGetRootPath(path, root) < 0) {
        kind = kDriveUnknown;
        return KU_S_OK;
    }
    return KuGetWindowsDriveKind(root, kind);
}

bool KuGetContentRoots(const _KuString& path, std::vector<_KuString>& roots)
{
    roots.clear();
    _KuString root;
    if (KuGetRootPath(path, root) < 0)
        return false;
    bool disc = false;
    if (const auto provider = KuGetVolumeProvider(path)) {
        std::vector<_KuString> listed;
        provider->GetRoots(disc, listed);
        for (const _KuString& entry : listed)
            roots.push_back(KuNormalizeSeparators(entry == u"/" ? root : KuCombinePath(root, entry, false)));
    } else {
        uint32_t kind = kFsUnknown;
        disc = KuGetFileSystemKind(root, kind) == KU_S_OK && kind >= kFsQuenmarFS && kind <= kFsDiscMediaLast;
    }
    if (roots.empty())
        roots.push_back(root);
    return disc;
}

HRESULT KuGetStorageDeviceKind(const _KuString& root, int32_t& kind)
{
    KuMountEntry mount;
    DiskInfo disk;
    if (!MountOfRoot(root, mount) || !DiskOfDevice(mount.major, mount.minor, disk))
        return KU_S_OK;
    const std::string vendor = disk.vendor.substr(0, 4);
    if (vendor == "KUVO" || vendor == "Kuvo") {
        if (disk.product.compare(0, 5, "QM-V7") == 0) {
            kind = kDriveDeckQmV7;
            return KU_S_OK;
        }
        if (disk.product.compare(0, 6, "VEQ-LR") == 0) {
            kind = kDriveCardReaderVeqLr;
            return KU_S_OK;
        }
        if (disk.product.compare(0, 4, "MLVD") == 0) {
            kind = kDriveCardReaderMlvd;
            return KU_S_OK;
        }
    }
    if (!disk.removable)
        return KU_S_OK;
    if (disk.bus == kBusSd)
        kind = kDriveSdCard;
    else if (disk.bus == kBusUsb && (disk.product.find("SD") != std::string::npos || KuIsSdCardDisk(disk.number)))
        kind = kDriveSdCard;
    return KU_S_OK;
}

bool KuIsSdCardDisk(uint32_t deviceNumber)
{
    std::error_code error;
    for (const fsys::directory_entry& entry : fsys::directory_iterator(KuSysfsRoot() + "/block", error)) {
        DiskInfo disk;
        if (!DiskOfFolder(entry.path().string(), disk) || disk.number != deviceNumber)
            continue;
        // The disk's friendly name: its vendor and model.
        return (disk.vendor + " " + disk.product).find("SD") != std::string::npos;
    }
    return false;
}

HRESULT KuEjectDeckMedia(const _KuString& path)
{
    KuMountEntry mount;
    DiskInfo disk;
    if (!DiskOfPath(path, mount, disk))
        return KU_E_FAIL;
    const int fd = OpenDiskNode(disk, O_RDWR);
    if (fd < 0)
        return KU_E_FAIL;
    const uint8_t command[12] = {0xF1};
    const bool accepted = SendScsiCommand(fd, command, sizeof command, 120000);
    ::close(fd);
    return accepted ? KU_S_OK : KU_E_FAIL;
}

HRESULT KuEjectVolume(const _KuString& path)
{
    std::shared_ptr<IKuVolumeProvider> provider;
    int32_t volumeKind = 0;
    if (KuLookupVolume(path, provider, volumeKind) == KU_S_OK && volumeKind == kKuDeviceVolumeKind) {
        provider->Eject();
        KuUnregisterVolume(path);
        return KU_S_OK;
    }
    _KuString root;
    if (KuGetRootPath(path, root) < 0)
        return KU_E_FAIL;
    KuStopFolderWatchesOnVolume(root);
    int32_t kind = kDriveUnknown;
    KuGetDriveKind(root, kind);
    if (kind == kDriveDeckQmV7 && KuEjectDeckMedia(root) == KU_S_OK)
        return KU_S_OK;
    KuMountEntry mount;
    DiskInfo disk;
    if (!DiskOfPath(root, mount, disk))
        return KU_E_FAIL;
    // Dismount (which needs the right to), then eject the medium.
    if (::umount2(mount.mountPoint.c_str(), 0) != 0)
        return KU_E_FAIL;
    const int fd = OpenDiskNode(disk, O_RDONLY);
    if (fd < 0)
        return KU_E_FAIL;
    bool ejected = ::ioctl(fd, CDROMEJECT, 0) == 0;
    if (!ejected) {
        const uint8_t startStop[6] = {0x1B, 0, 0, 0, 0x02, 0};
        ejected = SendScsiCommand(fd, startStop, sizeof startStop, 10000);
    }
    ::close(fd);
    return ejected ? KU_S_OK : KU_E_FAIL;
}

HRESULT KuGetEthernetAddress(uint8_t address[6])
{
    std::error_code error;
    std::map<long, std::string> adapters;
    const std::string folder = KuSysfsRoot() + "/class/net";
    for (const fsys::directory_entry& entry : fsys::directory_iterator(folder, error)) {
        const std::string base = entry.path().string();
        if (KuReadSmallFile(base + "/type") != "1" || entry.path().filename() == "lo")
            continue;
        long index = 0;
        try {
            index = std::stol(KuReadSmallFile(base + "/ifindex"));
        } catch (...) {
            continue;
        }
        adapters.emplace(index, base);
    }
    if (adapters.empty())
        return KU_E_FAIL;
    const std::string text = KuReadSmallFile(adapters.begin()->second + "/address");
    unsigned bytes[6];
    if (text.size() == 17 && std::sscanf(text.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x", &bytes[0], &bytes[1], &bytes[2],
                                         &bytes[3], &bytes[4], &bytes[5]) == 6) {
        for (int i = 0; i < 6; ++i)
            address[i] = static_cast<uint8_t>(bytes[i]);
    }
    return KU_S_OK;
}
