#include "serial/KuSerializer.h"

#include <atomic>
#include <sstream>

#include "core/KuThread.h"
#include "core/ReplaceFile.h"
#include "core/Utf8Text.h"
#include "serial/PropertyMapDocument.h"

namespace {

constexpr uint32_t kWorkPosted = 1;
constexpr uint32_t kStop = 2;

// One asynchronous save: reports its discard when destroyed unstarted.
class AsyncSaveTask
{
public:
    AsyncSaveTask(std::function<void()> run, std::function<void()> onDiscard)
        : m_run(std::move(run)), m_onDiscard(std::move(onDiscard))
    {
    }
    ~AsyncSaveTask()
    {
        if (!m_started && m_onDiscard)
            m_onDiscard();
    }
    void Run()
    {
        m_started = true;
        m_run();
    }

private:
    std::function<void()> m_run;
    std::function<void()> m_onDiscard;
    std::atomic<bool> m_started{false};
};

} // namespace

HRESULT WriteTextFile(const _KuString& path, const std::string& text)
{
    std::string bytes;
    bytes.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n')
            bytes += '\r';
        bytes += c;
    }
    const HRESULT hr = ReplaceFileContents(ToUtf8(path), bytes.data(), bytes.size());
    return hr == KU_S_OK ? KU_S_OK : KU_E_FAIL;
}

KuSerializer::KuSerializer(SavedCallback onSaved) : KuSerializer({}, std::move(onSaved)) {}

KuSerializer::KuSerializer(std::vector<ObjectFactory> factories, SavedCallback onSaved)
    : m_factories(std::move(factories)), m_onSaved(std::move(onSaved))
{
    m_thread = std::make_unique<KuThread>(&KuSerializer::ThreadProc, this, kWorkPosted | kStop, "kuvo::async");
}

KuSerializer::~KuSerializer()
{
    m_thread->Signal(kStop);
    m_thread->Join();
    DiscardQueued();
    std::unique_lock<std::shared_mutex> hold(m_callbackLock);
    m_onSaved = nullptr;
}

void KuSerializer::ThreadProc(KuThread* thread, void* self)
{
    auto* serializer = static_cast<KuSerializer*>(self);
    for (;;) {
        if (thread->WaitAny(kWorkPosted | kStop) & kStop)
            return;
        std::function<void()> task;
        {
            std::lock_guard<std::mutex> hold(serializer->m_queueLock);
            if (serializer->m_queue.empty())
                continue;
            task = std::move(serializer->m_queue.front());
            serializer->m_queue.pop_front();
            serializer->m_running = true;
        }
        task();
        task = nullptr;
        std::lock_guard<std::mutex> hold(serializer->m_queueLock);
        serializer->m_running = false;
        if (!serializer->m_queue.empty())
            thread->Signal(kWorkPosted);
        serializer->m_idle.notify_all();
    }
}

void KuSerializer::Report(HRESULT result, const _KuString& path)
{
    std::shared_lock<std::shared_mutex> hold(m_callbackLock);
    if (m_onSaved)
        m_onSaved(result, path);
}

void KuSerializer::DiscardQueued()
{
    std::deque<std::function<void()>> discarded;
    {
        std::lock_guard<std::mutex> hold(m_queueLock);
        discarded.swap(m_queue);
    }
    // Newest first; each unstarted save reports its discard.
    while (!discarded.empty())
        discarded.pop_back();
}

bool KuSerializer::CancelPending()
{
    DiscardQueued();
    std::unique_lock<std::mutex> hold(m_queueLock);
    return m_idle.wait_for(hold, std::chrono::seconds(10), [this] { return !m_running; });
}

bool KuSerializer::IsQueueEmpty()
{
    std::lock_guard<std::mutex> hold(m_queueLock);
    return m_queue.empty();
}

HRESULT KuSerializer::SaveObjects(const std::vector<std::shared_ptr<KuSerializable>>& objects, const _KuString& path,
                                  bool async)
{
    if (!async) {
        // Never two writes of one file at once.
        if (!CancelPending())
            return KU_E_FAIL;
        std::ostringstream text;
        SaveObjectsToStream(objects, text);
        return WriteTextFile(path, text.str());
    }
    DiscardQueued();
    KuSerializeContext context;
    for (const auto& object : objects)
        context.Add(object);
    auto maps = std::make_shared<std::vector<KuPropertyMap>>();
    context.SerializeAll(*maps);
    auto task = std::make_shared<AsyncSaveTask>(
        [this, path, maps] {
            std::ostringstream text;
            WritePropertyMapDocument(text, *maps);
            Report(WriteTextFile(path, text.str()), path);
        },
        [this, path] { Report(KU_E_SAVE_DISCARDED, path); });
    {
        std::lock_guard<std::mutex> hold(m_queueLock);
        m_queue.push_back([task] { task->Run(); });
    }
    m_thread->Signal(kWorkPosted);
    return KU_S_OK;
}

HRESULT KuSerializer::SaveObject(const std::shared_ptr<KuSerializable>& object, const _KuString& path)
{
    return SaveObjects({object}, path, true);
}

void KuSerializer::SaveObjectsToStream(const std::vector<std::shared_ptr<KuSerializable>>& objects, std::ostream& out)
{
    KuSerializeContext context;
    for (const auto& object : objects)
        context.Add(object);
    std::vector<KuPropertyMap> maps;
    context.SerializeAll(maps);
    WritePropertyMapDocument(out, maps);
}

void KuSerializer::SaveObjectToStream(const std::shared_ptr<KuSerializable>& object, std::ostream& out)
{
    SaveObjectsToStream({object}, out);
}

HRESULT KuSerializer::LoadObjects(const std::string& text, std::vector<std::shared_ptr<KuSerializable>>& out,
                                  bool renewIds)
{
    KuSerializeContext context;
    context.SetFactories(m_factories);
    std::vector<KuPropertyMap> maps;
    HRESULT hr = ReadPropertyMapDocument(text, maps);
    if (hr != KU_S_OK)
        return hr;
    const size_t first = out.size();
    hr = context.LoadFromMaps(maps, out);
    if (renewIds)
        for (size_t i = first; i < out.size(); ++i) {
            out[i]->AdoptFreshObjectId();
            out[i]->AfterRenumber();
        }
    return hr;
}

HRESULT KuSerializer::LoadObjectsFromFile(const _KuString& path, std::vector<std::shared_ptr<KuSerializable>>& out)
{
    std::string text;
    const HRESULT hr = ReadTextFile(ToUtf8(path), text);
    if (hr != KU_S_OK)
        return hr;
    return LoadObjects(text, out, false);
}
