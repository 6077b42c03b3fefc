// One device registry and one handle table per process: this file is built
// into the shared device library only, so every module of a process sees the
// same interfaces and handles.
#include <platform/DeviceProvider.h>
#include <platform/SharedLibrary.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

namespace platform {

namespace {

thread_local DWORD t_lastError = 0;

struct InterfaceEntry
{
    GUID interfaceClass;
    std::string path;
    std::shared_ptr<DeviceInterface> device;
};

struct FileObject
{
    std::shared_ptr<DeviceFile> file;
    std::string interfacePath;
    bool overlapped = false;
    std::mutex lock;   // guards the fields below
    bool caller32Bit = false;
    bool removed = false;
    bool closed = false;
    std::vector<std::shared_ptr<IoRequest>> pending;
};

struct HandleObject
{
    std::shared_ptr<Event> event;
    std::shared_ptr<FileObject> file;
};

class DeviceLayer
{
public:
    std::mutex lock;
    std::map<uintptr_t, HandleObject> handles;
    uintptr_t nextHandle = 4;
    std::vector<InterfaceEntry> interfaces;
    std::vector<std::weak_ptr<FileObject>> files;   // open device handles, for removal
    std::vector<std::unique_ptr<SharedLibrary>> providers;
    std::vector<void (*)()> detachers;
    std::once_flag providersLoaded;
    int providersAttached = 0;

    ~DeviceLayer()
    {
        // Objects that providers made go first; provider libraries stay
        // mapped to the end, so no code of theirs runs after an unload.
        handles.clear();
        interfaces.clear();
        static auto* const kept = new std::vector<std::unique_ptr<SharedLibrary>>;
        for (auto& lib : providers)
            kept->push_back(std::move(lib));
    }

    HANDLE addHandle(HandleObject object)
    {
        std::lock_guard<std::mutex> g(lock);
        const uintptr_t h = nextHandle;
        nextHandle += 4;
        handles.emplace(h, std::move(object));
        return reinterpret_cast<HANDLE>(h);
    }

    bool findHandle(HANDLE handle, HandleObject& out)
    {
        std::lock_guard<std::mutex> g(lock);
        const auto it = handles.find(reinterpret_cast<uintptr_t>(handle));
        if (it == handles.end())
            return false;
        out = it->second;
        return true;
    }
};

DeviceLayer& layer()
{
    static DeviceLayer instance;
    return instance;
}

void detachProviders()
{
    DeviceLayer& l = layer();
    std::vector<void (*)()> detachers;
    {
        std::lock_guard<std::mutex> g(l.lock);
        detachers.swap(l.detachers);
    }
    for (auto it = detachers.rbegin(); it != detachers.rend(); ++it)
        (*it)();
}

void loadProvidersOnce()
{
    DeviceLayer& l = layer();
    std::call_once(l.providersLoaded, [&l] {
        const char* names = std::getenv(kDeviceProvidersVariable);
        if (!names || !*names)
            return;
        std::stringstream list(names);
        std::string name;
        bool any = false;
        while (std::getline(list, name, ':')) {
            if (name.empty())
                continue;
            auto lib = std::make_unique<SharedLibrary>();
            if (!lib->load(name)) {
                std::fprintf(stderr, "device provider %s not loaded: %s\n", name.c_str(), lib->lastError().c_str());
                continue;
            }
            auto attach = lib->function<DWORD (*)()>("KuvoDeviceProviderAttach");
            if (!attach) {
                std::fprintf(stderr, "device provider %s has no attach function\n", name.c_str());
                continue;
            }
            const DWORD rc = attach();
            if (rc != ERROR_SUCCESS) {
                std::fprintf(stderr, "device provider %s failed to attach: %u\n", name.c_str(), rc);
                continue;
            }
            auto detach = lib->function<void (*)()>("KuvoDeviceProviderDetach");
            std::lock_guard<std::mutex> g(l.lock);
            if (detach)
                l.detachers.push_back(detach);
            l.providers.push_back(std::move(lib));
            ++l.providersAttached;
            any = true;
        }
        // Providers run threads of their own: stop them before static
        // destruction takes the registry away.
        if (any)
            std::atexit(detachProviders);
    });
}

bool fail(DWORD error)
{
    t_lastError = error;
    return false;
}

std::shared_ptr<FileObject> deviceFile(HANDLE handle)
{
    HandleObject object;
    if (!layer().findHandle(handle, object) || !object.file) {
        t_lastError = ERROR_INVALID_HANDLE;
        return nullptr;
    }
    return object.file;
}

// Cancels what the file still has pending; the provider completes each.
void cancelPending(FileObject& f, std::vector<std::shared_ptr<IoRequest>> requests)
{
    for (const auto& r : requests) {
        if (r->isCompleted())
            continue;
        r->markCancelRequested();
        f.file->cancel(r);
    }
}

bool startRequest(HANDLE device, IoKind kind, DWORD code, const void* input, DWORD inputLength,
                  void* output, DWORD outputLength, DWORD* bytesDone, Overlapped* overlapped)
{
    if (bytesDone)
        *bytesDone = 0;
    const auto f = deviceFile(device);
    if (!f)
        return false;
    if (f->overlapped && !overlapped)
        return fail(ERROR_INVALID_PARAMETER);
    if ((inputLength && !input) || (outputLength && !output))
        return fail(ERROR_INVALID_PARAMETER);
    std::shared_ptr<Event> event;
    if (overlapped && overlapped->hEvent) {
        event = ReferenceEvent(overlapped->hEvent);
        if (!event)
            return fail(ERROR_INVALID_HANDLE);
        event->reset();
    }
    bool caller32Bit;
    {
        std::lock_guard<std::mutex> g(f->lock);
        caller32Bit = f->caller32Bit;
    }
    auto request = std::make_shared<IoRequest>(kind, code, input, inputLength, output, outputLength,
                                               caller32Bit, event);
    std::weak_ptr<FileObject> weakFile = f;
    IoRequest* raw = request.get();
    request->setOnCompleted([weakFile, raw] {
        if (auto file = weakFile.lock()) {
            std::lock_guard<std::mutex> g(file->lock);
            auto& p = file->pending;
            p.erase(std::remove_if(p.begin(), p.end(), [raw](const auto& r) { return r.get() == raw; }), p.end());
        }
    });
    {
        // Checked and listed under one lock, so a removal or close either
        // refuses the request or cancels it.
        std::lock_guard<std::mutex> g(f->lock);
        if (f->closed)
            return fail(ERROR_INVALID_HANDLE);
        if (f->removed)
            return fail(ERROR_DEVICE_NOT_CONNECTED);
        f->pending.push_back(request);
    }
    if (overlapped) {
        overlapped->request = request;
        request->setOffset((uint64_t(overlapped->OffsetHigh) << 32) | overlapped->Offset);
    }
    f->file->dispatch(request);

    if (!request->isCompleted()) {
        if (f->overlapped)
            return fail(ERROR_IO_PENDING);
        request->waitCompleted(kInfinite);
    }
    if (bytesDone)
        *bytesDone = request->bytes();
    const DWORD error = request->error();
    if (error != ERROR_SUCCESS)
        return fail(error);
    return true;
}

} // namespace

DWORD GetLastError()
{
    return t_lastError;
}

void SetLastError(DWORD error)
{
    t_lastError = error;
}

int LoadDeviceProviders()
{
    loadProvidersOnce();
    DeviceLayer& l = layer();
    std::lock_guard<std::mutex> g(l.lock);
    return l.providersAttached;
}

std::vector<std::string> PresentDeviceInterfaces(const GUID& interfaceClass)
{
    loadProvidersOnce();
    DeviceLayer& l = layer();
    std::vector<std::string> paths;
    std::lock_guard<std::mutex> g(l.lock);
    for (const auto& entry : l.interfaces)
        if (entry.interfaceClass == interfaceClass)
            paths.push_back(entry.path);
    return paths;
}

DWORD AddDeviceInterface(const GUID& interfaceClass, const std::string& path,
                         std::shared_ptr<DeviceInterface> device)
{
    if (path.empty() || !device)
        return ERROR_INVALID_PARAMETER;
    DeviceLayer& l = layer();
    std::lock_guard<std::mutex> g(l.lock);
    for (const auto& entry : l.interfaces)
        if (entry.path == path)
            return ERROR_ALREADY_EXISTS;
    l.interfaces.push_back({interfaceClass, path, std::move(device)});
    return ERROR_SUCCESS;
}

DWORD RemoveDeviceInterface(const std::string& path)
{
    DeviceLayer& l = layer();
    std::vector<std::shared_ptr<FileObject>> open;
    {
        std::lock_guard<std::mutex> g(l.lock);
        const auto it = std::find_if(l.interfaces.begin(), l.interfaces.end(),
                                     [&](const InterfaceEntry& e) { return e.path == path; });
        if (it == l.interfaces.end())
            return ERROR_NOT_FOUND;
        l.interfaces.erase(it);
        for (auto& weak : l.files)
            if (auto f = weak.lock())
                if (f->interfacePath == path)
                    open.push_back(f);
    }
    for (const auto& f : open) {
        std::vector<std::shared_ptr<IoRequest>> pending;
        {
            std::lock_guard<std::mutex> g(f->lock);
            f->removed = true;
            pending = f->pending;
        }
        cancelPending(*f, std::move(pending));
    }
    return ERROR_SUCCESS;
}

HANDLE CreateFile(const std::string& path, DWORD /*access*/, DWORD /*shareMode*/, DWORD flags)
{
    loadProvidersOnce();
    DeviceLayer& l = layer();
    std::shared_ptr<DeviceInterface> device;
    std::string interfacePath;
    std::string name;
    {
        std::lock_guard<std::mutex> g(l.lock);
        // The longest registered path that the name begins with.
        for (const auto& entry : l.interfaces) {
            if (path.compare(0, entry.path.size(), entry.path) == 0 && entry.path.size() > interfacePath.size()) {
                device = entry.device;
                interfacePath = entry.path;
            }
        }
    }
    if (!device) {
        t_lastError = ERROR_FILE_NOT_FOUND;
        return INVALID_HANDLE_VALUE;
    }
    name = path.substr(interfacePath.size());
    std::shared_ptr<DeviceFile> file;
    const DWORD rc = device->open(name, file);
    if (rc != ERROR_SUCCESS || !file) {
        t_lastError = rc != ERROR_SUCCESS ? rc : ERROR_GEN_FAILURE;
        return INVALID_HANDLE_VALUE;
    }
    auto object = std::make_shared<FileObject>();
    object->file = std::move(file);
    object->interfacePath = interfacePath;
    object->overlapped = (flags & FILE_FLAG_OVERLAPPED) != 0;
    {
        std::lock_guard<std::mutex> g(l.lock);
        l.files.erase(std::remove_if(l.files.begin(), l.files.end(), [](const auto& w) { return w.expired(); }),
                      l.files.end());
        l.files.push_back(object);
        // Removed while it was being opened: it opens, but serves nothing.
        const bool present = std::any_of(l.interfaces.begin(), l.interfaces.end(),
                                         [&](const InterfaceEntry& e) { return e.path == interfacePath; });
        object->removed = !present;
    }
    t_lastError = ERROR_SUCCESS;
    return l.addHandle({nullptr, object});
}

bool CloseHandle(HANDLE handle)
{
    DeviceLayer& l = layer();
    HandleObject object;
    {
        std::lock_guard<std::mutex> g(l.lock);
        const auto it = l.handles.find(reinterpret_cast<uintptr_t>(handle));
        if (it == l.handles.end())
            return fail(ERROR_INVALID_HANDLE);
        object = std::move(it->second);
        l.handles.erase(it);
    }
    if (object.file) {
        FileObject& f = *object.file;
        std::vector<std::shared_ptr<IoRequest>> pending;
        {
            std::lock_guard<std::mutex> g(f.lock);
            f.closed = true;
            pending = f.pending;
        }
        cancelPending(f, std::move(pending));
        f.file->close();
    }
    return true;
}

bool SetHandleCaller32Bit(HANDLE handle, bool caller32Bit)
{
    const auto f = deviceFile(handle);
    if (!f)
        return false;
    std::lock_guard<std::mutex> g(f->lock);
    f->caller32Bit = caller32Bit;
    return true;
}

HANDLE CreateEvent(bool manualReset, bool initiallySet)
{
    return layer().addHandle({std::make_shared<Event>(manualReset, initiallySet), nullptr});
}

std::shared_ptr<Event> ReferenceEvent(HANDLE event)
{
    HandleObject object;
    if (!layer().findHandle(event, object) || !object.event) {
        t_lastError = ERROR_INVALID_HANDLE;
        return nullptr;
    }
    return object.event;
}

bool SetEvent(HANDLE event)
{
    const auto e = ReferenceEvent(event);
    if (!e)
        return false;
    e->set();
    return true;
}

bool ResetEvent(HANDLE event)
{
    const auto e = ReferenceEvent(event);
    if (!e)
        return false;
    e->reset();
    return true;
}

DWORD WaitForSingleObject(HANDLE event, DWORD timeoutMs)
{
    const auto e = ReferenceEvent(event);
    if (!e)
        return WAIT_FAILED;
    return e->wait(timeoutMs) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

bool DeviceIoControl(HANDLE device, DWORD code, const void* input, DWORD inputLength, void* output,
                     DWORD outputLength, DWORD* bytesDone, Overlapped* overlapped)
{
    return startRequest(device, IoKind::Control, code, input, inputLength, output, outputLength, bytesDone,
                        overlapped);
}

bool ReadFile(HANDLE device, void* buffer, DWORD length, DWORD* bytesDone, Overlapped* overlapped)
{
    return startRequest(device, IoKind::Read, 0, nullptr, 0, buffer, length, bytesDone, overlapped);
}

bool WriteFile(HANDLE device, const void* buffer, DWORD length, DWORD* bytesDone, Overlapped* overlapped)
{
    return startRequest(device, IoKind::Write, 0, buffer, length, nullptr, 0, bytesDone, overlapped);
}

bool GetOverlappedResult(HANDLE /*device*/, Overlapped* overlapped, DWORD* bytesDone, bool wait)
{
    if (bytesDone)
        *bytesDone = 0;
    if (!overlapped || !overlapped->request)
        return fail(ERROR_INVALID_PARAMETER);
    IoRequest& r = *overlapped->request;
    if (!r.isCompleted()) {
        if (!wait)
            return fail(ERROR_IO_INCOMPLETE);
        r.waitCompleted(kInfinite);
    }
    if (bytesDone)
        *bytesDone = r.bytes();
    if (r.error() != ERROR_SUCCESS)
        return fail(r.error());
    return true;
}

bool CancelIoEx(HANDLE device, Overlapped* overlapped)
{
    const auto f = deviceFile(device);
    if (!f)
        return false;
    std::vector<std::shared_ptr<IoRequest>> targets;
    {
        std::lock_guard<std::mutex> g(f->lock);
        for (const auto& r : f->pending)
            if (!overlapped || r == overlapped->request)
                targets.push_back(r);
    }
    targets.erase(std::remove_if(targets.begin(), targets.end(), [](const auto& r) { return r->isCompleted(); }),
                  targets.end());
    if (targets.empty())
        return fail(ERROR_NOT_FOUND);
    cancelPending(*f, std::move(targets));
    return true;
}

} // namespace platform
