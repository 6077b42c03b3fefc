#include "fs/KuMappedFile.h"

#include <atomic>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/Utf8Text.h"
#include "params/ParamTypes.h"

int64_t KuMappedFile::Granularity()
{
    static std::atomic<int64_t> cached{0};
    int64_t value = cached.load();
    if (value == 0) {
        value = ::sysconf(_SC_PAGESIZE);
        if (value <= 0)
            value = 4096;
        cached.store(value);
    }
    return value;
}

KuMappedFile::KuMappedFile(KuFileOpenInfo& info)
{
    SetParams(info);
}

KuMappedFile::~KuMappedFile()
{
    Close();
}

void KuMappedFile::SetParams(KuFileOpenInfo& info)
{
    if (!m_params)
        m_params = std::make_unique<Params>();
    m_params->path = info.path ? ToUtf8(info.path) : std::string();
    if (info.create)
        info.readOnly = false;
    m_params->readOnly = info.readOnly;
    if (info.startOffset != 0) {
        const int64_t unit = Granularity();
        const int64_t aligned = unit * (info.startOffset / unit);
        m_delta = info.startOffset - aligned;
        m_params->offset = aligned;
    }
    if (info.mapLength != 0)
        m_params->length = info.mapLength + static_cast<uint64_t>(m_delta);
    m_params->newFileSize = info.expectedSize;
}

HRESULT KuMappedFile::Open()
{
    if (m_mapping || !m_params)
        return KU_E_UNEXPECTED;
    const Params& p = *m_params;
    if (p.path.empty() || p.offset < 0)
        return KU_E_FAIL;
    const int flags = p.readOnly ? O_RDONLY : (O_RDWR | O_CREAT);
    const int fd = ::open(p.path.c_str(), flags | O_CLOEXEC, 0644);
    if (fd < 0)
        return KU_E_FAIL;
    HRESULT result = KU_E_FAIL;
    struct stat st {};
    if (!p.readOnly && p.newFileSize > 0 && ::ftruncate(fd, static_cast<off_t>(p.newFileSize)) != 0) {
        ::close(fd);
        return KU_E_FAIL;
    }
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        const uint64_t fileSize = static_cast<uint64_t>(st.st_size);
        const uint64_t offset = static_cast<uint64_t>(p.offset);
        // The window must lie inside the file.
        if (offset < fileSize) {
            const uint64_t rest = fileSize - offset;
            const uint64_t length = p.length == ~uint64_t(0) ? rest : p.length;
            if (length > 0 && length <= rest) {
                void* address = ::mmap(nullptr, static_cast<std::size_t>(length),
                                       p.readOnly ? PROT_READ : (PROT_READ | PROT_WRITE), MAP_SHARED, fd,
                                       static_cast<off_t>(offset));
                if (address != MAP_FAILED) {
                    m_mapping = std::make_unique<Mapping>();
                    m_mapping->address = static_cast<uint8_t*>(address);
                    m_mapping->size = length;
                    m_mapping->readOnly = p.readOnly;
                    result = KU_S_OK;
                }
            }
        }
    }
    ::close(fd);
    return result;
}

HRESULT KuMappedFile::Reopen(KuFileOpenInfo& info)
{
    SetParams(info);
    return Open();
}

HRESULT KuMappedFile::Close()
{
    if (!m_mapping)
        return 1;
    ::munmap(m_mapping->address, static_cast<std::size_t>(m_mapping->size));
    m_mapping.reset();
    return KU_S_OK;
}

uint8_t* KuMappedFile::GetData() const
{
    if (!m_mapping || m_mapping->readOnly || !m_mapping->address)
        return nullptr;
    return m_mapping->address + m_delta;
}

const uint8_t* KuMappedFile::GetConstData() const
{
    if (!m_mapping || !m_mapping->address)
        return nullptr;
    return m_mapping->address + m_delta;
}

uint64_t KuMappedFile::GetSize() const
{
    if (!m_mapping)
        return 0;
    return m_mapping->size - static_cast<uint64_t>(m_delta);
}
