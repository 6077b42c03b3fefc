#include "FileIoBinding.h"

#include "ManagerLog.h"

FileIoBinding &FileIoBinding::instance()
{
    static FileIoBinding binding;
    return binding;
}

void FileIoBinding::bind(const std::string &libraryName)
{
    m_bound = true;
    m_loadError = m_getError = m_releaseError = 0;
    if (!m_library.load(libraryName))
        m_loadError = m_library.lastErrorCode();
    m_get = m_library.function<GetFileIOInstanceFn>("GetFileIOInstance");
    if (!m_get)
        m_getError = m_library.lastErrorCode();
    m_release = m_library.function<ReleaseFileIOInstanceFn>("ReleaseFileIOInstance");
    if (!m_release)
        m_releaseError = m_library.lastErrorCode();
    logFailures();
}

void FileIoBinding::logFailures() const
{
    if (!m_bound)
        return;
    if (m_loadError)
        managerLog("[%04x] ERROR <ThumbnailManager> Unable to load libKuFileIO.dll[0x%x], Thumbnails will not be "
                   "generated\n",
                   logThreadId(), unsigned(m_loadError));
    if (!m_get)
        managerLog("[%04x] ERROR <ThumbnailManager> Unable to get address of 'GetFileIOInstance': 0x%x!\n",
                   logThreadId(), unsigned(m_getError));
    if (!m_release)
        managerLog("[%04x] ERROR <ThumbnailManager> Unable to get address of 'ReleaseFileIOInstance': 0x%x!\n",
                   logThreadId(), unsigned(m_releaseError));
}
