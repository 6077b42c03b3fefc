#include "core/ThreadServices.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>

#include <dirent.h>
#include <pthread.h>

#include <boost/thread/thread.hpp>

#include "core/KuThread.h"
#include "platform/ThreadId.h"

namespace {

constexpr std::size_t kKernelNameMax = 15;

struct NameRegistry
{
    std::mutex lock;
    std::map<uint32_t, std::string> names;
};

NameRegistry& registry()
{
    static NameRegistry* r = new NameRegistry; // outlives every thread that names itself late
    return *r;
}

// Recorded while the library is loaded, on the loading thread.
const uint32_t g_mainThreadId = platform::GetCurrentThreadId();

std::string shortPart(const std::string& part)
{
    std::string s;
    for (std::size_t i = 0; i < part.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(part[i]);
        if (i == 0 || std::isupper(c) || std::isdigit(c))
            s.push_back(static_cast<char>(c));
    }
    return s;
}

} // namespace

std::string ShortThreadName(const char* name)
{
    const std::string full = name ? name : "";
    if (full.size() <= kKernelNameMax)
        return full;
    std::string result;
    std::size_t start = 0;
    while (start <= full.size()) {
        std::size_t end = full.find(':', start);
        if (end == std::string::npos)
            end = full.size();
        if (end > start) {
            if (!result.empty())
                result.push_back(':');
            result += shortPart(full.substr(start, end - start));
        }
        start = end + 1;
    }
    return result.substr(0, kKernelNameMax);
}

void SetThreadName(uint32_t threadId, const char* name)
{
    if (!name || threadId == 0)
        return;
    {
        NameRegistry& r = registry();
        std::lock_guard<std::mutex> guard(r.lock);
        r.names[threadId] = name;
    }
    const std::string kernelName = ShortThreadName(name);
    if (threadId == platform::GetCurrentThreadId()) {
        ::pthread_setname_np(::pthread_self(), kernelName.c_str());
        return;
    }
    // Another thread of this process: its name lives in its comm file.
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%u/comm", threadId);
    if (FILE* f = std::fopen(path, "w")) {
        std::fputs(kernelName.c_str(), f);
        std::fclose(f);
    }
}

void SetCurrentThreadName(const char* name)
{
    SetThreadName(platform::GetCurrentThreadId(), name);
}

std::string ThreadName(uint32_t threadId)
{
    NameRegistry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    const auto it = r.names.find(threadId);
    return it == r.names.end() ? std::string() : it->second;
}

void KuThreadEntry(KuThread* thread, void* userValue)
{
    thread->AwaitConstructed();
    SetThreadName(platform::GetCurrentThreadId(), thread->Name());
    if (KuThread::ThreadFunction function = thread->Function())
        function(thread, userValue);
}

void SleepMilliseconds(uint32_t milliseconds)
{
    boost::this_thread::sleep_for(boost::chrono::milliseconds(milliseconds));
}

uint32_t CurrentThreadId()
{
    return platform::GetCurrentThreadId();
}

uint32_t MainThreadId()
{
    return g_mainThreadId;
}

bool IsMainThread()
{
    return platform::GetCurrentThreadId() == g_mainThreadId;
}

uint32_t ProcessThreadCount()
{
    DIR* dir = ::opendir("/proc/self/task");
    if (!dir)
        return 0;
    uint32_t count = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.')
            ++count;
    }
    ::closedir(dir);
    return count;
}

uint32_t PhysicalCoreCount()
{
    return boost::thread::physical_concurrency();
}
