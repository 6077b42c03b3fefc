// Saves object graphs as property-map text documents and loads them back
// through a list of object factories. File saves run on the caller's thread
// or, asynchronously, on the serializer's one worker thread: the objects
// are serialised at the call and only the document's formatting and the
// write run on the worker. A queued save that a newer one replaces before
// it starts is reported as discarded.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <ostream>
#include <string>
#include <vector>

#include "serial/KuSerializeContext.h"

class KuThread;

// A queued save was discarded before it started.
constexpr HRESULT KU_E_SAVE_DISCARDED = static_cast<HRESULT>(0x8004E001);

// Writes the text with every line feed as CR LF, replacing the file whole.
HRESULT WriteTextFile(const _KuString& path, const std::string& text);

class KuSerializer
{
public:
    // Result of each asynchronous save (on the worker) or its discard (on
    // the discarding thread).
    using SavedCallback = std::function<void(HRESULT result, const _KuString& path)>;

    explicit KuSerializer(SavedCallback onSaved = nullptr);
    KuSerializer(std::vector<ObjectFactory> factories, SavedCallback onSaved);
    KuSerializer(const KuSerializer&) = delete;
    KuSerializer& operator=(const KuSerializer&) = delete;
    // Stops and joins the worker (a write in progress completes); queued
    // saves are reported discarded. Must not run on the worker itself.
    virtual ~KuSerializer();

    // async: returns at once (KU_S_OK) after discarding the queued saves;
    // the write's result comes through the callback. Otherwise discards the
    // queued saves, waits for a write in progress and writes here (no
    // callback); KU_E_FAIL when the worker did not finish its write in time.
    HRESULT SaveObjects(const std::vector<std::shared_ptr<KuSerializable>>& objects, const _KuString& path, bool async);
    HRESULT SaveObject(const std::shared_ptr<KuSerializable>& object, const _KuString& path);
    // Discards the queued saves and waits (at most 10 s) until the worker
    // runs none; false when it still does.
    bool CancelPending();
    // True when nothing waits; a save being written does not count.
    bool IsQueueEmpty();

    void SetFactories(const std::vector<ObjectFactory>& factories) { m_factories = factories; }
    const std::vector<ObjectFactory>& Factories() const { return m_factories; }

    // The objects and everything they own, each once, as one document.
    void SaveObjectsToStream(const std::vector<std::shared_ptr<KuSerializable>>& objects, std::ostream& out);
    void SaveObjectToStream(const std::shared_ptr<KuSerializable>& object, std::ostream& out);

    // Appends the loaded objects to out in document order. With renewIds
    // they take fresh ids once their references are resolved. KU_E_FAIL
    // (nothing loaded) for a text nested too deep; KU_E_UNEXPECTED when a
    // map made no object or a reference named no loaded object (the rest
    // is loaded).
    HRESULT LoadObjects(const std::string& text, std::vector<std::shared_ptr<KuSerializable>>& out, bool renewIds);
    // KU_E_FAIL, out unchanged, for a file that cannot be read; else as
    // LoadObjects.
    HRESULT LoadObjectsFromFile(const _KuString& path, std::vector<std::shared_ptr<KuSerializable>>& out);

private:
    static void ThreadProc(KuThread* thread, void* self);
    void Report(HRESULT result, const _KuString& path);
    void DiscardQueued();

    std::vector<ObjectFactory> m_factories;
    // Reports share it (they may run at once, or start another save); the
    // destructor takes it alone to let the callback go.
    std::shared_mutex m_callbackLock;
    SavedCallback m_onSaved;
    std::mutex m_queueLock;
    std::condition_variable m_idle;
    std::deque<std::function<void()>> m_queue;
    bool m_running = false;
    std::unique_ptr<KuThread> m_thread;
};
