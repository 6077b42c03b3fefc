#include "core/KuSharedLibrary.h"

#include <mutex>
#include <vector>

#include "core/Utf8Text.h"
#include "fs/ExecutableFolder.h"
#include "platform/SharedLibrary.h"

namespace {

int32_t g_pathMode = 0;
std::string g_searchFolder;

// Modules whose objects were destroyed while loaded: they stay in the
// process, as the addresses bound from them may still be called.
void keepLoaded(std::unique_ptr<platform::SharedLibrary> module)
{
    static std::mutex lock;
    static auto* kept = new std::vector<std::unique_ptr<platform::SharedLibrary>>;
    std::lock_guard<std::mutex> guard(lock);
    kept->push_back(std::move(module));
}

// Joins as a path library does: one separator unless the left part is
// empty or ends in one, or the right part begins with one.
std::string joinPath(const std::string& left, const std::string& right)
{
    if (right.empty())
        return left;
    if (left.empty())
        return right;
    const char last = left.back();
    const char first = right.front();
    if (last == '/' || last == '\\' || last == ':' || first == '/' || first == '\\')
        return left + right;
    return left + "/" + right;
}

} // namespace

KuSharedLibrary::KuSharedLibrary() = default;

KuSharedLibrary::~KuSharedLibrary()
{
    if (IsLoaded())
        keepLoaded(std::move(m_module));
}

void KuSharedLibrary::SetPathMode(int32_t mode, const std::string& folder)
{
    g_pathMode = mode;
    g_searchFolder = folder;
}

std::string KuSharedLibrary::BuildFileName(const std::string& name) const
{
    const std::string file = "lib" + name + ".so";
    if (g_pathMode == 1) {
        _KuString folder;
        GetExecutableFolder(folder);
        return joinPath(joinPath(ToUtf8(folder), g_searchFolder), file);
    }
    if (g_pathMode == 2)
        return joinPath(g_searchFolder, file);
    return file;
}

bool KuSharedLibrary::Load(const std::string& name, std::string& message)
{
    if (name.empty()) {
        message = "Empty library name";
        return false;
    }
    if (IsLoaded()) {
        message = "Library: '" + m_fileName + "' already loaded";
        return false;
    }
    m_fileName = BuildFileName(name);
    auto module = std::make_unique<platform::SharedLibrary>();
    if (module->load(m_fileName)) {
        m_module = std::move(module);
        return true;
    }
    message = "LoadLibrary(" + m_fileName + ") failed.  ErrorCode: " +
              std::to_string(static_cast<uint32_t>(module->lastErrorCode()));
    return false;
}

bool KuSharedLibrary::IsLoaded() const
{
    return m_module != nullptr && m_module->isLoaded();
}

void* KuSharedLibrary::GetSymbol(const char* symbol)
{
    if (!IsLoaded() || !symbol)
        return nullptr;
    return m_module->symbol(symbol);
}

bool KuSharedLibrary::Unload()
{
    if (!IsLoaded())
        return false;
    m_module->unload();
    m_module.reset();
    return true;
}
