// Loader of codec, encoder and support modules by base name, and binder of
// their entry points. Base name X is the file libX.so. A module stays
// loaded until a user calls Unload (destroying the object keeps it loaded:
// the addresses bound from it may still be in use).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform {
class SharedLibrary;
}

class KuSharedLibrary
{
public:
    KuSharedLibrary();
    KuSharedLibrary(const KuSharedLibrary&) = delete;
    KuSharedLibrary& operator=(const KuSharedLibrary&) = delete;
    virtual ~KuSharedLibrary();

    // True when this call loaded the module. On failure message says why:
    // "Empty library name", "Library: '<file>' already loaded", or
    // "LoadLibrary(<file>) failed.  ErrorCode: <code>". A success leaves
    // message as it was.
    bool Load(const std::string& name, std::string& message);
    bool IsLoaded() const;
    // Null when nothing is loaded or the module has no such export.
    void* GetSymbol(const char* symbol);
    // False when nothing was loaded or the system refused to release it.
    bool Unload();
    // The file name that Load hands to the system for a base name.
    std::string BuildFileName(const std::string& name) const;
    // The file name of the last load, kept after a failure and an unload.
    const std::string& FileName() const { return m_fileName; }

    // Process-wide, unguarded: set before any module is loaded. Mode 0 loads
    // by bare file name (the system's search), mode 1 from the folder
    // under the program's folder, mode 2 from the folder itself.
    static void SetPathMode(int32_t mode, const std::string& folder);

private:
    std::string m_fileName;
    std::unique_ptr<platform::SharedLibrary> m_module;
};
