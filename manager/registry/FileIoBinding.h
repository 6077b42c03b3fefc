#pragma once
// Binding of the media file library, loaded by name at start-up. The
// manager runs without it; the thumbnail threads then find the entry points
// null and make no thumbnails.

#include <mutex>
#include <string>

#include "platform/SharedLibrary.h"

namespace ku_fileio {
class IKuFileIo;
}

class FileIoBinding {
public:
    using GetFileIOInstanceFn = int (*)(ku_fileio::IKuFileIo **instance);
    using ReleaseFileIOInstanceFn = int (*)(ku_fileio::IKuFileIo *instance);

    // Name under which the library is loaded.
    static constexpr const char *kLibraryName = "libKuFileIO.so";

    static FileIoBinding &instance();

    // Loads the library and binds both entry points; logs every failure.
    // Start-up calls it once, before main.
    void bind(const std::string &libraryName = kLibraryName);
    // Writes the failure lines of bind() again: bind runs before the log
    // object exists, so its lines would otherwise be lost.
    void logFailures() const;

    bool isLoaded() const { return m_library.isLoaded(); }
    GetFileIOInstanceFn getFileIOInstance() const { return m_get; }
    ReleaseFileIOInstanceFn releaseFileIOInstance() const { return m_release; }
    // Every decode through the library runs under this lock.
    std::mutex &decodeLock() { return m_decodeLock; }

private:
    FileIoBinding() = default;

    platform::SharedLibrary m_library;
    GetFileIOInstanceFn m_get = nullptr;
    ReleaseFileIOInstanceFn m_release = nullptr;
    std::mutex m_decodeLock;
    bool m_bound = false;
    int m_loadError = 0;
    int m_getError = 0;
    int m_releaseError = 0;
};
