#include "core/KuThread.h"

#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/thread/thread.hpp>

#include "core/ThreadServices.h"

KuThread::KuThread(ThreadFunction function, void* userValue, uint32_t eventMask, const char* name)
    : m_eventMask(eventMask), m_function(function), m_name(name)
{
    if (m_eventMask != 0) {
        m_condition = std::make_unique<boost::condition_variable>();
        m_mutex = std::make_unique<boost::mutex>();
    }
    // Every field the thread reads is set before it starts; the thread
    // object itself only once it runs, so the thread waits for that.
    m_constructing = std::make_unique<boost::mutex>();
    boost::lock_guard<boost::mutex> constructing(*m_constructing);
    m_thread = std::make_unique<boost::thread>(&KuThreadEntry, this, userValue);
}

void KuThread::AwaitConstructed()
{
    boost::lock_guard<boost::mutex> constructed(*m_constructing);
}

KuThread::~KuThread()
{
    if (m_thread && m_thread->joinable())
        m_thread->detach();
}

void KuThread::Signal(uint32_t bits)
{
    if (m_eventMask == 0)
        return;
    {
        boost::unique_lock<boost::mutex> lock(*m_mutex);
        m_pending |= bits;
    }
    m_condition->notify_all();
}

void KuThread::Clear(uint32_t bits)
{
    if (m_eventMask == 0)
        return;
    {
        boost::unique_lock<boost::mutex> lock(*m_mutex);
        m_pending &= ~bits;
    }
    m_condition->notify_all();
}

uint32_t KuThread::WaitAny(uint32_t bits)
{
    if (m_eventMask == 0)
        return 0;
    boost::unique_lock<boost::mutex> lock(*m_mutex);
    while ((m_pending & bits) == 0)
        m_condition->wait(lock);
    const uint32_t result = m_pending;
    m_pending &= ~bits;
    return result;
}

void KuThread::WaitAll(uint32_t bits)
{
    if (m_eventMask == 0)
        return;
    boost::unique_lock<boost::mutex> lock(*m_mutex);
    while ((m_pending & bits) != bits)
        m_condition->wait(lock);
    m_pending &= ~bits;
}

void KuThread::Join()
{
    if (m_thread->get_id() == boost::this_thread::get_id())
        boost::throw_exception(boost::thread_resource_error(
            static_cast<int>(boost::system::errc::resource_deadlock_would_occur), "boost thread: trying joining itself"));
    if (m_thread->joinable())
        m_thread->join();
}

bool KuThread::TimedJoin(uint32_t milliseconds)
{
    if (m_thread->get_id() == boost::this_thread::get_id())
        boost::throw_exception(boost::thread_resource_error(
            static_cast<int>(boost::system::errc::resource_deadlock_would_occur), "boost thread: trying joining itself"));
    if (!m_thread->joinable())
        return true;
    return m_thread->try_join_for(boost::chrono::milliseconds(milliseconds));
}
