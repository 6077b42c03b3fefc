#include "fs/KuFile.h"

#include <cstring>
#include <limits>
#include <vector>

#include "core/Utf8Text.h"
#include "fs/KuFileOperations.h"
#include "fs/KuFsResultCodes.h"
#include "fs/KuPath.h"

namespace {

constexpr std::size_t kClosed = std::numeric_limits<std::size_t>::max();

} // namespace

KuFile::KuFile(KuFileOpenInfo& info)
{
    SetOpenInfo(info);
}

KuFile::KuFile(const KuFile& other)
    : m_path(other.m_path), m_mode(other.m_mode), m_ensureFolder(other.m_ensureFolder),
      m_startOffset(other.m_startOffset), m_expectedSize(other.m_expectedSize)
{
}

KuFile::~KuFile()
{
    Close();
}

void KuFile::SetOpenInfo(KuFileOpenInfo& info)
{
    m_path = info.path ? _KuString(info.path) : _KuString();
    m_ensureFolder = info.create;
    m_startOffset = info.startOffset;
    m_expectedSize = info.expectedSize;
    if (info.expectedSize > 0)
        info.create = true;
    if (info.create)
        info.readOnly = false;
    BuildMode(info);
}

void KuFile::BuildMode(const KuFileOpenInfo& info)
{
    m_mode.clear();
    if (info.readOnly)
        m_mode = "r";
    else if (info.create)
        m_mode = "w+";
    else
        m_mode = KuFileExists(m_path) ? "r+" : "a+";
    m_mode += info.textMode ? "t" : "b";
}

int32_t KuFile::Open(KuFileOpenInfo& info)
{
    SetOpenInfo(info);
    return Reopen();
}

int32_t KuFile::EnsureFolder()
{
    _KuString folder, name;
    KuSplitPath(m_path, folder, name);
    if (folder.empty() || KuPathExists(folder))
        return 0;
    const HRESULT created = KuCreateFolder(folder);
    return created < 0 ? created : 0;
}

int32_t KuFile::Reopen()
{
    if (m_ensureFolder) {
        const int32_t made = EnsureFolder();
        if (made < 0)
            return made;
    }
    // stdio here knows no "t"; text and binary mode are the same.
    std::string mode = m_mode;
    if (!mode.empty() && mode.back() == 't')
        mode.back() = 'b';
    const std::string narrow = ToUtf8(m_path);
    m_handle = narrow.empty() ? nullptr : std::fopen(narrow.c_str(), mode.c_str());
    if (!m_handle)
        return KU_E_FS_OPEN_OUTPUT;
    if (m_startOffset > 0)
        ::fseeko(m_handle, static_cast<off_t>(m_startOffset), SEEK_SET);
    return 0;
}

int32_t KuFile::Close()
{
    if (!m_handle)
        return 0;
    if (m_expectedSize > 0)
        ::fseeko(m_handle, static_cast<off_t>(m_expectedSize), SEEK_SET);
    std::fflush(m_handle);
    std::fclose(m_handle);
    m_handle = nullptr;
    m_path.clear();
    return 0;
}

std::size_t KuFile::Read(void* destination, std::size_t count)
{
    if (!m_handle)
        return kClosed;
    return std::fread(destination, 1, count, m_handle);
}

std::size_t KuFile::Write(const void* source, std::size_t count)
{
    if (!m_handle)
        return kClosed;
    return std::fwrite(source, 1, count, m_handle);
}

int KuFile::Seek(int origin, int64_t offset)
{
    if (!m_handle)
        return -1;
    int64_t base = 0;
    if (origin == 1) {
        base = static_cast<int64_t>(::ftello(m_handle));
    } else if (origin == 2) {
        if (std::fseek(m_handle, 0, SEEK_END) != 0)
            return 1;
        base = static_cast<int64_t>(::ftello(m_handle));
    } else if (origin != 0) {
        return 1;
    }
    // A target before the start or past 2^63 - 1 is refused, not wrapped.
    if (base < 0 || (offset > 0 && base > std::numeric_limits<int64_t>::max() - offset) || base + offset < 0)
        return 1;
    return ::fseeko(m_handle, static_cast<off_t>(base + offset), SEEK_SET) == 0 ? 0 : 1;
}

int64_t KuFile::Tell()
{
    if (!m_handle)
        return -1;
    return static_cast<int64_t>(::ftello(m_handle));
}

int KuFile::Flush()
{
    if (!m_handle)
        return -1;
    return std::fflush(m_handle);
}

int64_t KuFile::ReadText(_KuString& text, std::size_t count)
{
    if (!m_handle)
        return -1;
    std::vector<char16_t> units(count + 1, u'\0');
    const std::size_t read = std::fread(units.data(), sizeof(char16_t), count, m_handle);
    units[read] = u'\0';
    text = _KuString(units.data());
    return static_cast<int64_t>(read);
}

int64_t KuFile::WriteText(const _KuString& text, bool terminate)
{
    if (!m_handle)
        return -1;
    std::size_t bytes = std::fwrite(text.data(), 1, text.size() * sizeof(char16_t), m_handle);
    if (terminate) {
        const char16_t zero = 0;
        bytes += std::fwrite(&zero, 1, sizeof zero, m_handle);
    }
    return static_cast<int64_t>(bytes);
}

int64_t KuFile::WriteWideText(const char16_t* text)
{
    if (!m_handle)
        return -1;
    if (!text)
        return 0;
    const std::size_t units = std::char_traits<char16_t>::length(text);
    return static_cast<int64_t>(std::fwrite(text, 1, units * sizeof(char16_t), m_handle));
}

int64_t KuFile::WriteNarrowText(const char* text)
{
    if (!m_handle)
        return -1;
    if (!text)
        return 0;
    return static_cast<int64_t>(std::fwrite(text, 1, std::strlen(text), m_handle));
}

int64_t KuFile::WriteString(const char16_t* text)
{
    if (!m_handle)
        return -1;
    std::string narrow;
    AssignNarrowFromWide(narrow, text);
    // The text ends at the first zero byte the conversion produced.
    narrow.resize(std::strlen(narrow.c_str()));
    return static_cast<int64_t>(std::fwrite(narrow.data(), 1, narrow.size(), m_handle));
}

bool KuIsZipFile(const _KuString& path)
{
    if (!KuFileExists(path))
        return false;
    KuFileOpenInfo info;
    info.path = path.c_str();
    info.readOnly = true;
    KuFile file;
    if (file.Open(info) != 0)
        return false;
    uint8_t head[4];
    if (file.Read(head, sizeof head) != sizeof head)
        return false;
    const uint32_t signature = head[0] | (head[1] << 8) | (head[2] << 16) | (static_cast<uint32_t>(head[3]) << 24);
    return signature == 0x04034B50 || signature == 0x04054B50;
}
