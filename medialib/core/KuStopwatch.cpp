#include "core/KuStopwatch.h"

#include <map>
#include <memory>
#include <mutex>

#include "core/KuLog.h"
#include "core/KuTimeText.h"

namespace {

std::mutex g_lock;
std::map<std::u16string, std::shared_ptr<KuClockValue>> g_running;

} // namespace

void KuStopwatchStart(const _KuString& label, const _KuString& key)
{
    if (KuLogMask() == 0)
        return;
    _KuString line;
    line.Format(u"start: %ls (%ls)", label.c_str(), key.c_str());
    KuLogWriteLine(line);
    std::lock_guard<std::mutex> hold(g_lock);
    g_running[key] = NewStartTime();
}

void KuStopwatchStop(const _KuString& label, const _KuString& key)
{
    if (KuLogMask() == 0)
        return;
    std::shared_ptr<KuClockValue> start;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        const auto found = g_running.find(key);
        if (found == g_running.end())
            return;
        start = found->second;
        g_running.erase(found);
    }
    const double seconds = static_cast<double>(ElapsedMicroseconds(start)) / 1000000.0;
    _KuString line;
    line.Format(u"stop: %ls (%ls): %0.6f seconds", label.c_str(), key.c_str(), seconds);
    KuLogWriteLine(line);
}
