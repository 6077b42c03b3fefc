// kufileio-fs: the media library's file-system services from the command line.
//   kufileio-fs volumes            every mounted volume: mount point, type, the
//                                  library's file-system name and kind, drive
//                                  kind, size and used space (1 KiB blocks)
//   kufileio-fs watch DIR [SECONDS]  change batches of DIR as they come, until
//                                  Ctrl-C or the seconds have passed
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "core/Utf8Text.h"
#include "fs/ExecutableFolder.h"
#include "fs/FileSystem.h"
#include "fs/KuFileSystemManager.h"
#include "fs/KuPath.h"
#include "fs/MountTable.h"

namespace {

std::atomic<bool> g_stop{false};

void OnSignal(int)
{
    g_stop = true;
}

int Volumes()
{
    const std::vector<KuMountEntry> table = KuReadMountTable();
    std::printf("%-40s %-10s %-10s %4s %5s %14s %14s\n", "mounted on", "type", "name", "kind", "drive", "1K-blocks",
                "used");
    for (std::size_t i = 0; i < table.size(); ++i) {
        // A place mounted over again counts once, as its top mount.
        bool covered = false;
        for (std::size_t j = i + 1; j < table.size(); ++j)
            covered = covered || table[j].mountPoint == table[i].mountPoint;
        if (covered)
            continue;
        const _KuString root = KuAddTrailingBackslash(FromUtf8(table[i].mountPoint));
        uint64_t capacity = 0, freeBytes = 0;
        if (KuGetDiskSpace(root, capacity, freeBytes) < 0 || capacity == 0)
            continue;
        _KuString name;
        KuGetFileSystemName(root, name);
        uint32_t kind = kFsUnknown;
        KuGetFileSystemKind(root, kind);
        int32_t drive = kDriveUnknown;
        KuGetDriveKind(root, drive);
        std::printf("%-40s %-10s %-10s %4u %5d %14llu %14llu\n", table[i].mountPoint.c_str(), table[i].fsType.c_str(),
                    ToUtf8(name).c_str(), kind, drive, static_cast<unsigned long long>(capacity / 1024),
                    static_cast<unsigned long long>((capacity - freeBytes) / 1024));
    }
    return 0;
}

int Watch(const std::string& folder, int seconds)
{
    std::mutex printing;
    int batches = 0;
    KuFileSystem::IWatchFolder::Subscription handle;
    const HRESULT added = KuAddFolderWatch(
        FromUtf8(folder),
        [&](std::shared_ptr<KuFileSystem::IWatchFolder> watched, KuFileSystem::IWatchFolder::BatchPtr batch) {
            std::lock_guard<std::mutex> hold(printing);
            if (!watched) {
                return;
            }
            if (!batch) {
                std::printf("watch ended\n");
                g_stop = true;
            } else {
                std::printf("batch %d:", ++batches);
                for (const auto& entry : *batch) {
                    const char* mark = "?";
                    switch (entry.second) {
                    case KuFileSystem::IWatchFolder::ChangedState_Added:
                        mark = "+";
                        break;
                    case KuFileSystem::IWatchFolder::ChangedState_Removed:
                        mark = "-";
                        break;
                    case KuFileSystem::IWatchFolder::ChangedState_Modified:
                        mark = "~";
                        break;
                    default:
                        break;
                    }
                    std::printf(" %s%s", mark, entry.first.empty() ? "(rescan)" : ToUtf8(entry.first).c_str());
                }
                std::printf("\n");
            }
            std::fflush(stdout);
        },
        handle);
    if (added < 0) {
        std::fprintf(stderr, "kufileio-fs: cannot watch %s\n", folder.c_str());
        return 1;
    }
    std::printf("watching %s\n", folder.c_str());
    std::fflush(stdout);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!g_stop && (seconds <= 0 || std::chrono::steady_clock::now() < end))
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    KuRemoveFolderWatch(handle);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "volumes" && argc == 2)
        return Volumes();
    if (command == "watch" && (argc == 3 || argc == 4))
        return Watch(argv[2], argc == 4 ? std::atoi(argv[3]) : 0);
    std::fprintf(stderr, "usage: kufileio-fs volumes | kufileio-fs watch DIR [SECONDS]\n");
    return 2;
}
