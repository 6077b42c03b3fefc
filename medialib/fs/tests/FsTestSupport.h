// Shared helpers of the file-system service tests: a fresh folder per test,
// a fake mount table and sysfs tree, and an in-memory device volume.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/Utf8Text.h"
#include "fs/KuVolumeProvider.h"
#include "fs/MountTable.h"

namespace fstest {

inline _KuString W(const std::string& text)
{
    return FromUtf8(text);
}

inline std::string N(const _KuString& text)
{
    return ToUtf8(text);
}

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A folder of its own below the test's temporary folder.
inline std::filesystem::path FreshFolder(const std::string& name)
{
    const std::filesystem::path folder = std::filesystem::current_path() / name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

// Points the mount table and sysfs at files of the test; restores the
// machine's own on destruction.
class FakeSystem
{
public:
    explicit FakeSystem(const std::filesystem::path& folder) : m_folder(folder)
    {
        std::filesystem::create_directories(m_folder / "sys");
        m_lines = "1 0 254:0 / / rw - ext4 /dev/vda rw\n";
        Apply();
    }
    ~FakeSystem() { KuSetSystemRoots("", ""); }

    // A mount line; the mount point is created as a folder.
    void Mount(const std::filesystem::path& point, const std::string& type, const std::string& source,
               const std::string& device = "0:99")
    {
        std::filesystem::create_directories(point);
        m_lines += std::to_string(++m_id) + " 1 " + device + " / " + point.string() + " rw - " + type + " " + source +
                   " rw\n";
        Apply();
    }

    // A disk of sysfs with its partition 1 at major:minor+1.
    void Disk(const std::string& name, int major, int minor, bool removable, const std::string& vendor,
              const std::string& model, const std::string& bus)
    {
        const std::filesystem::path devices = Sys() / "devices" / bus / "block" / name;
        std::filesystem::create_directories(devices / "device");
        std::filesystem::create_directories(devices / (name + "1"));
        WriteFile(devices / "removable", removable ? "1\n" : "0\n");
        WriteFile(devices / "dev", std::to_string(major) + ":" + std::to_string(minor) + "\n");
        WriteFile(devices / "device" / "vendor", vendor + "\n");
        WriteFile(devices / "device" / "model", model + "\n");
        WriteFile(devices / (name + "1") / "partition", "1\n");
        std::filesystem::create_directories(Sys() / "dev" / "block");
        std::filesystem::create_directories(Sys() / "block");
        std::error_code error;
        std::filesystem::create_directory_symlink(devices, Sys() / "block" / name, error);
        std::filesystem::create_directory_symlink(
            devices / (name + "1"), Sys() / "dev" / "block" / (std::to_string(major) + ":" + std::to_string(minor + 1)),
            error);
    }

    std::filesystem::path Sys() const { return m_folder / "sys"; }

private:
    void Apply()
    {
        WriteFile(m_folder / "mountinfo", m_lines);
        KuSetSystemRoots((m_folder / "mountinfo").string(), Sys().string());
    }

    std::filesystem::path m_folder;
    std::string m_lines;
    int m_id = 100;
};

// A device volume held in memory: files by full path, folders by path, and
// a record of the provider calls the tests look at.
class MemoryVolume : public IKuVolumeProvider
{
public:
    std::mutex lock;
    std::map<std::u16string, std::string> files;
    std::map<std::u16string, bool> folders;
    HRESULT failWith = 0;
    std::atomic<int> ejects{0};
    std::atomic<int> reads{0};
    std::atomic<int> closes{0};
    std::atomic<int> opensAt{0};
    std::vector<uint32_t> writes;
    std::vector<uint32_t> readSizes;
    std::vector<_KuString> roots;
    bool disc = false;

    static std::u16string Trim(const _KuString& path)
    {
        std::u16string p = path;
        while (p.size() > 1 && (p.back() == u'/' || p.back() == u'\\'))
            p.pop_back();
        return p;
    }

    HRESULT Eject() override
    {
        ++ejects;
        return 0;
    }
    bool GetVolumeFlag() override { return false; }
    HRESULT GetDeviceInfo(std::shared_ptr<IParameterList>& info) override;
    HRESULT List(const _KuString& folder, const _KuString&, std::vector<_KuString>& fileNames,
                 std::vector<_KuString>& folderNames) override
    {
        std::lock_guard<std::mutex> hold(lock);
        const std::u16string prefix = Trim(folder) + u"/";
        auto direct = [&prefix](const std::u16string& path, std::u16string& name) {
            if (path.compare(0, prefix.size(), prefix) != 0)
                return false;
            name = path.substr(prefix.size());
            return !name.empty() && name.find(u'/') == std::u16string::npos;
        };
        std::u16string name;
        for (auto& file : files)
            if (direct(file.first, name))
                fileNames.push_back(name);
        for (auto& sub : folders)
            if (direct(sub.first, name))
                folderNames.push_back(name);
        return 0;
    }
    HRESULT FolderExists(const _KuString& path, bool& exists) override
    {
        std::lock_guard<std::mutex> hold(lock);
        if (failWith)
            return failWith;
        exists = folders.count(Trim(path)) > 0;
        return 0;
    }
    HRESULT FileExists(const _KuString& path, bool& exists) override
    {
        std::lock_guard<std::mutex> hold(lock);
        if (failWith)
            return failWith;
        exists = files.count(path) > 0;
        return 0;
    }
    HRESULT FindFile(const _KuString& path, bool& found, _KuString& stored) override
    {
        std::lock_guard<std::mutex> hold(lock);
        found = files.count(path) > 0;
        if (found)
            stored = path.substr(path.rfind(u'/') + 1);
        return 0;
    }
    HRESULT GetFileSize(const _KuString& path, int64_t& size) override
    {
        std::lock_guard<std::mutex> hold(lock);
        auto found = files.find(path);
        if (found == files.end())
            return static_cast<HRESULT>(0x8004E016);
        size = static_cast<int64_t>(found->second.size());
        return 0;
    }
    HRESULT GetLastWriteTime(const _KuString& path, int64_t& time) override
    {
        std::lock_guard<std::mutex> hold(lock);
        if (!files.count(path))
            return static_cast<HRESULT>(0x8004E016);
        time = 1234567;
        return 0;
    }
    struct Open
    {
        std::u16string path;
        uint64_t at = 0;
        bool write = false;
    };
    std::map<uint64_t, Open> open;
    uint64_t next = 1;
    HRESULT OpenReadAt(int64_t offset, int64_t& actual, const _KuString& path, uint64_t& handle, uint8_t) override
    {
        std::lock_guard<std::mutex> hold(lock);
        ++opensAt;
        if (!files.count(path))
            return static_cast<HRESULT>(0x8004E016);
        handle = next++;
        open[handle] = Open{path, static_cast<uint64_t>(offset), false};
        actual = offset;
        return 0;
    }
    HRESULT OpenRead(const _KuString& path, uint64_t& handle, uint8_t) override
    {
        std::lock_guard<std::mutex> hold(lock);
        if (!files.count(path))
            return static_cast<HRESULT>(0x8004E016);
        handle = next++;
        open[handle] = Open{path, 0, false};
        return 0;
    }
    HRESULT Read(uint64_t& handle, void* buffer, uint32_t length, uint32_t& read) override
    {
        std::lock_guard<std::mutex> hold(lock);
        ++reads;
        readSizes.push_back(length);
        auto found = open.find(handle);
        if (found == open.end())
            return static_cast<HRESULT>(0x8004E017);
        const std::string& data = files[found->second.path];
        const uint64_t at = found->second.at;
        const uint64_t n = at >= data.size() ? 0 : std::min<uint64_t>(length, data.size() - at);
        std::memcpy(buffer, data.data() + at, n);
        found->second.at += n;
        read = static_cast<uint32_t>(n);
        return 0;
    }
    void Close(uint64_t& handle, int) override
    {
        std::lock_guard<std::mutex> hold(lock);
        ++closes;
        open.erase(handle);
    }
    HRESULT OpenWrite(const _KuString& path, uint64_t& handle, uint8_t) override
    {
        std::lock_guard<std::mutex> hold(lock);
        handle = next++;
        files[path].clear();
        open[handle] = Open{path, 0, true};
        return 0;
    }
    HRESULT Write(uint64_t& handle, const void* data, uint32_t length, uint32_t& written) override
    {
        std::lock_guard<std::mutex> hold(lock);
        auto found = open.find(handle);
        if (found == open.end())
            return static_cast<HRESULT>(0x8004E018);
        writes.push_back(length);
        files[found->second.path].append(static_cast<const char*>(data), length);
        written = length;
        return 0;
    }
    HRESULT Rename(const _KuString& source, const _KuString& target) override
    {
        std::lock_guard<std::mutex> hold(lock);
        if (failWith)
            return failWith;
        auto found = files.find(source);
        if (found == files.end())
            return static_cast<HRESULT>(0x8004E016);
        files[target] = found->second;
        files.erase(source);
        return 0;
    }
    HRESULT DeleteFile(const _KuString& path) override
    {
        std::lock_guard<std::mutex> hold(lock);
        return files.erase(path) ? 0 : static_cast<HRESULT>(0x8004E016);
    }
    HRESULT RemoveFolder(const _KuString& path) override
    {
        std::lock_guard<std::mutex> hold(lock);
        folders.erase(Trim(path));
        return 0;
    }
    HRESULT CreateFolder(const _KuString& path) override
    {
        std::lock_guard<std::mutex> hold(lock);
        if (failWith)
            return failWith;
        folders[Trim(path)] = true;
        return 0;
    }
    HRESULT IsDiscMedia(const _KuString&, bool& isDisc) override
    {
        isDisc = disc;
        return 0;
    }
    HRESULT GetRoots(bool& isDisc, std::vector<_KuString>& list) override
    {
        isDisc = disc;
        list = roots;
        return 0;
    }
    HRESULT GetDiskSpace(const _KuString&, uint64_t& capacity, uint64_t& freeBytes) override
    {
        capacity = 1000;
        freeBytes = 400;
        return 0;
    }
};

} // namespace fstest

#include "params/IParameterList.h"

inline HRESULT fstest::MemoryVolume::GetDeviceInfo(std::shared_ptr<IParameterList>& info)
{
    info = CreateParameterList();
    ParameterHandle name = nullptr, model = nullptr;
    info->AddParameter(kParameterTypeString, u"NetName", &name);
    info->SetStringValue(name, u"Deck One");
    info->AddParameter(kParameterTypeString, u"NetModel", &model);
    info->SetStringValue(model, u"QM-V7");
    return 0;
}
