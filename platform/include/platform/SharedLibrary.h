// Loading a shared library by name at run time (dlopen) and binding its
// exported functions by name (dlsym). The library is searched the way the
// dynamic linker searches (LD_LIBRARY_PATH, the program's run path, the
// system folders) unless the name holds a '/'.
#pragma once

#include <string>

namespace platform {

class SharedLibrary
{
public:
    SharedLibrary() = default;
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;
    ~SharedLibrary();

    // False when the library cannot be loaded; lastError() says why.
    bool load(const std::string& fileName);
    void unload();
    bool isLoaded() const { return m_handle != nullptr; }

    // Address of an exported symbol, or null (lastError() says why).
    void* symbol(const char* name);
    template <typename Fn>
    Fn function(const char* name) { return reinterpret_cast<Fn>(symbol(name)); }

    const std::string& lastError() const { return m_error; }
    // A non-zero number for the last failure (errno when it told anything).
    int lastErrorCode() const { return m_errorCode; }

private:
    void* m_handle = nullptr;
    std::string m_error;
    int m_errorCode = 0;
};

} // namespace platform
