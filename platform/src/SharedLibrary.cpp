#include "platform/SharedLibrary.h"

#include <cerrno>

#include <dlfcn.h>

namespace platform {

namespace {
// What the system reports for a module or procedure that cannot be found.
constexpr int kModuleNotFound = 0x7E;
constexpr int kProcNotFound = 0x7F;
}

SharedLibrary::~SharedLibrary()
{
    unload();
}

bool SharedLibrary::load(const std::string& fileName)
{
    unload();
    errno = 0;
    m_handle = ::dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        const char* e = ::dlerror();
        m_error = e ? e : "dlopen failed";
        m_errorCode = kModuleNotFound;
        return false;
    }
    m_error.clear();
    m_errorCode = 0;
    return true;
}

void SharedLibrary::unload()
{
    if (m_handle) {
        ::dlclose(m_handle);
        m_handle = nullptr;
    }
}

void* SharedLibrary::symbol(const char* name)
{
    if (!m_handle) {
        m_error = "library not loaded";
        m_errorCode = kModuleNotFound;
        return nullptr;
    }
    ::dlerror();
    void* p = ::dlsym(m_handle, name);
    if (!p) {
        const char* e = ::dlerror();
        m_error = e ? e : "symbol not found";
        m_errorCode = kProcNotFound;
        return nullptr;
    }
    return p;
}

} // namespace platform
