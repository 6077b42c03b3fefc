#include "model/BufferedFileReader.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "IpeByteStream.h"
#include "fileio/KuResultCodes.h"

namespace {

bool IsUrl(const _KuString& path)
{
    for (const char16_t* scheme : {u"http:", u"https:", u"ipe:", u"ftp:"})
        if (path.compare(0, std::char_traits<char16_t>::length(scheme), scheme) == 0)
            return true;
    return false;
}

} // namespace

BufferedFileReader::~BufferedFileReader()
{
    if (m_source)
        IpeClose(m_source);
}

HRESULT BufferedFileReader::Open(const _KuString& path)
{
    KuCriticalSectionLock hold(m_lock);
    if (m_users > 0) {
        ++m_users;
        return KU_S_OK;
    }
    m_fill = 0;
    m_windowStart = 0;
    m_window.resize(kWindowSize);
    m_path = path;
    if (IsUrl(path)) {
        m_source = IpeOpen(m_path.c_str(), false);
        m_sourcePosition = 0;
        if (!m_source)
            return KU_E_OPEN_FAILED;
        ++m_users;
        return KU_S_OK;
    }
    m_info = KuFileOpenInfo();
    m_info.path = m_path.c_str();
    m_info.readOnly = true;
    const int32_t result = m_file.Open(m_info);
    if (result == 0)
        ++m_users;
    return result;
}

size_t BufferedFileReader::ReadHere(uint8_t* destination, size_t size)
{
    if (!m_source)
        return m_file.Read(destination, size);
    uint32_t got = 0;
    const uint32_t asked = uint32_t(std::min<size_t>(size, UINT32_MAX));
    if (!IpeRead(m_source, destination, m_sourcePosition, asked, &got, nullptr) || got > asked)
        return 0;
    m_sourcePosition += got;
    return got;
}

HRESULT BufferedFileReader::Release()
{
    KuCriticalSectionLock hold(m_lock);
    if (m_users > 0)
        --m_users;
    if (m_users == 0 && m_source) {
        IpeClose(m_source);
        m_source = nullptr;
    }
    if (m_users == 0 && m_file.IsOpen())
        return m_file.Close();
    return KU_S_OK;
}

HRESULT BufferedFileReader::GetFileSize(uint64_t* size)
{
    KuCriticalSectionLock hold(m_lock);
    if (m_source && size) {
        const int64_t length = IpeGetLength(m_source);
        *size = length < 0 ? 0 : uint64_t(length);
        return length < 0 ? KU_E_FAIL : KU_S_OK;
    }
    if (!m_file.IsOpen())
        return KU_E_UNEXPECTED;
    if (!size)
        return KU_E_INVALIDARG;
    const int64_t here = m_file.Tell();
    if (m_file.Seek(2, 0) != 0)
        return KU_E_FAIL;
    const int64_t end = m_file.Tell();
    m_file.Seek(0, here);
    *size = end < 0 ? 0 : uint64_t(end);
    return KU_S_OK;
}

HRESULT BufferedFileReader::SeekLocked(uint64_t position)
{
    if (m_source) {
        m_sourcePosition = position;
        return KU_S_OK;
    }
    if (!m_file.IsOpen())
        return KU_E_UNEXPECTED;
    if (position > uint64_t(INT64_MAX) || m_file.Seek(0, int64_t(position)) != 0)
        return KU_E_FAIL;
    return KU_S_OK;
}

HRESULT BufferedFileReader::ReadAt(uint64_t position, uint8_t* destination, uint32_t size, uint32_t* read)
{
    KuCriticalSectionLock hold(m_lock);
    if (read)
        *read = 0;
    if (!destination && size > 0)
        return KU_E_INVALIDARG;
    if (m_windowStart <= position && position - m_windowStart <= m_fill && m_fill - (position - m_windowStart) >= size) {
        if (size)
            std::memcpy(destination, m_window.data() + (position - m_windowStart), size);
        if (read)
            *read = size;
        return KU_S_OK;
    }
    if (position != m_windowStart + m_fill) {
        const HRESULT moved = SeekLocked(position);
        if (moved != KU_S_OK)
            return moved;
    }
    if (!IsOpen())
        return KU_E_UNEXPECTED;
    if (m_window.size() < kWindowSize)
        return KU_E_INVALIDARG;
    m_windowStart = position;
    const size_t got = ReadHere(m_window.data(), kWindowSize);
    m_fill = got > kWindowSize ? 0 : static_cast<uint32_t>(got);
    const uint32_t n = std::min(m_fill, size);
    if (n)
        std::memcpy(destination, m_window.data(), n);
    if (read)
        *read = n;
    return m_fill == 0 ? KU_S_FALSE : KU_S_OK;
}

HRESULT BufferedFileReader::Seek(uint64_t position)
{
    KuCriticalSectionLock hold(m_lock);
    return SeekLocked(position);
}

HRESULT BufferedFileReader::Read(uint8_t* destination, uint32_t size, uint32_t* read)
{
    KuCriticalSectionLock hold(m_lock);
    if (!destination || size == 0)
        return KU_E_INVALIDARG;
    if (!IsOpen())
        return KU_E_UNEXPECTED;
    const size_t got = ReadHere(destination, size);
    const uint32_t n = got > size ? 0 : static_cast<uint32_t>(got);
    if (read)
        *read = n;
    return n == 0 ? KU_S_FALSE : KU_S_OK;
}

HRESULT BufferedFileReader::Tell(uint64_t* position)
{
    KuCriticalSectionLock hold(m_lock);
    if (!IsOpen())
        return KU_E_UNEXPECTED;
    if (!position)
        return KU_E_INVALIDARG;
    if (m_source) {
        *position = m_sourcePosition;
        return KU_S_OK;
    }
    const int64_t here = m_file.Tell();
    *position = here < 0 ? 0 : uint64_t(here);
    return KU_S_OK;
}

HRESULT BufferedFileReaderCache::Acquire(BufferedFileReader** reader, const _KuString& path)
{
    if (!reader)
        return KU_E_POINTER;
    BufferedFileReader* found = nullptr;
    {
        KuCriticalSectionLock hold(m_lock);
        auto it = m_readers.find(path);
        if (it == m_readers.end()) {
            std::unique_ptr<BufferedFileReader> made(new (std::nothrow) BufferedFileReader(this));
            if (!made)
                return KU_E_OUTOFMEMORY;
            it = m_readers.emplace(path, std::move(made)).first;
        }
        found = it->second.get();
    }
    *reader = found;
    return found->Open(path);
}

HRESULT StreamDumpFile::Open(const char16_t* path)
{
    if (!path)
        return KU_E_INVALIDARG;
    if (m_file.IsOpen() && m_file.Close() != 0)
        return KU_E_FAIL;
    m_path = path;
    m_info = KuFileOpenInfo();
    m_info.path = m_path.c_str();
    m_info.create = true;
    return m_file.Open(m_info) == 0 ? KU_S_OK : KU_E_FAIL;
}

HRESULT StreamDumpFile::Write(const uint8_t* data, uint32_t length, uint32_t* written)
{
    if (!m_file.IsOpen())
        return KU_E_UNEXPECTED;
    if (!data || length == 0)
        return KU_E_INVALIDARG;
    const size_t n = m_file.Write(data, length);
    const uint32_t done = n > length ? 0 : static_cast<uint32_t>(n);
    if (written)
        *written = done;
    return done == 0 ? KU_S_FALSE : KU_S_OK;
}

HRESULT StreamDumpFile::Seek(uint64_t position)
{
    if (!m_file.IsOpen())
        return KU_E_UNEXPECTED;
    if (position > uint64_t(INT64_MAX) || m_file.Seek(0, int64_t(position)) != 0)
        return KU_E_FAIL;
    return KU_S_OK;
}

HRESULT StreamDumpFile::Tell(uint64_t* position)
{
    if (!m_file.IsOpen())
        return KU_E_UNEXPECTED;
    if (!position)
        return KU_E_INVALIDARG;
    const int64_t here = m_file.Tell();
    *position = here < 0 ? 0 : uint64_t(here);
    return KU_S_OK;
}

HRESULT StreamDumpFile::Close()
{
    return m_file.IsOpen() ? m_file.Close() : KU_S_OK;
}
