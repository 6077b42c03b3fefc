// File-system kinds, drive kinds and storage devices: what tells the maker's
// disc and memory media, card readers, deck and device volumes apart, and
// the operations that act on those devices.
//
// On this machine a volume is a mount point of the kernel's mount table; the
// file-system name comes from the file system's magic number or the mount
// table's type, and drives and devices from sysfs (see fs/MountTable.h).
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "fileio/_KuString.h"
#include "platform/WinTypes.h"

// File-system kinds of a volume root. A name the table does not hold leaves
// the caller's kind as it was.
enum KuFileSystemKind : uint32_t {
    kFsFat12 = 0,
    kFsFat16 = 1,
    kFsFat32 = 2,
    kFsExFat = 3,
    kFsNtfs = 4,
    kFsCdfs = 5,
    kFsUdf = 6,
    kFsDeviceVolume = 11,
    kFsQuenmarFS = 14,
    kFsQuenmarVFS = 15,
    // 14 to 16: the maker's disc file systems.
    kFsDiscMediaLast = 16,
    kFsPqnUdf = 17,
    kFsDrumaFS = 18,
    kFsRbkUdf = 19,
    kFsVmtUdf = 20,
    kFsUnknown = 255,
};

enum KuDriveKind : int32_t {
    kDriveRemovable = 0,
    kDriveFixed = 1,
    kDriveNetwork = 2,
    kDriveCdRom = 3,
    kDriveRamDisk = 4,
    // Removable drives that the device query recognises.
    kDriveSdCard = 5,
    kDriveDeviceVolume = 6,
    kDriveCardReaderMlvd = 7,
    kDriveDeckQmV7 = 8,
    kDriveCardReaderVeqLr = 9,
    kDriveUnknown = 255,
};

using KuFileSystemKindMap = std::unordered_map<std::u16string, uint32_t>;

// Fills the table of file-system names (exact, case-sensitive) to kinds.
void InitFileSystemKinds(KuFileSystemKindMap& kinds);
// The process-wide table, built once.
const KuFileSystemKindMap& FileSystemNameTable();

// The file-system name of the volume mounted at root; E_FAIL when root is
// not a mount point.
HRESULT KuGetFileSystemName(const _KuString& root, _KuString& name);
// Stores the kind of the volume at root when its name is in the table;
// leaves kind alone otherwise. Kind 11 for a device volume whose name
// cannot be read.
HRESULT KuGetFileSystemKind(const _KuString& root, uint32_t& kind);
bool KuIsDiscMediaVolume(const _KuString& path);
HRESULT KuGetWindowsDriveKind(const _KuString& root, int32_t& kind);
HRESULT KuGetDriveKind(const _KuString& path, int32_t& kind);
// True when the volume carries the maker's disc media; the list holds at
// least the root whenever the path has one.
bool KuGetContentRoots(const _KuString& path, std::vector<_KuString>& roots);
// Always 0; kind is written only when the device is recognised.
HRESULT KuGetStorageDeviceKind(const _KuString& root, int32_t& kind);
// deviceNumber: major << 16 | minor of a whole disk.
bool KuIsSdCardDisk(uint32_t deviceNumber);
// Unmounts and ejects the volume holding the path (through its provider for
// a device volume). 0, or E_FAIL when a step fails or is not permitted.
HRESULT KuEjectVolume(const _KuString& path);
// The deck's own eject command; 0 when the device accepted it.
HRESULT KuEjectDeckMedia(const _KuString& path);
// The hardware address of the first Ethernet adapter.
HRESULT KuGetEthernetAddress(uint8_t address[6]);
