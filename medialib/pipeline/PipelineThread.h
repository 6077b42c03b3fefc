// A worker thread of the pipeline: a library thread under its full name
// (the kernel keeps a short form) running a bound body; the owner stops
// the body through its own flag and then joins.
#pragma once

#include <functional>
#include <memory>

#include "core/KuThread.h"

class PipelineThread
{
public:
    // The name must outlive the thread (a literal).
    PipelineThread(const char* name, std::function<void()> body)
        : m_body(std::move(body)), m_thread(std::make_unique<KuThread>(&Run, this, 0, name))
    {
    }
    PipelineThread(const PipelineThread&) = delete;
    PipelineThread& operator=(const PipelineThread&) = delete;
    ~PipelineThread() { Join(); }

    void Join()
    {
        if (m_thread)
            m_thread->Join();
    }

private:
    static void Run(KuThread*, void* self) { static_cast<PipelineThread*>(self)->m_body(); }

    std::function<void()> m_body;
    std::unique_ptr<KuThread> m_thread;
};
