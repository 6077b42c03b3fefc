#include "XAVCServerLog.h"

#include <atomic>
#include <mutex>

#include <QString>

#include "ServerSdkLog.h"

namespace XAVCServer {

namespace {
std::mutex g_observerLock;
LogObserver g_observer;
std::atomic<bool> g_observed{false};

void Observe(int severity, const std::string& tag, const std::string& message) {
    if (!g_observed.load(std::memory_order_relaxed)) return;
    std::lock_guard<std::mutex> g(g_observerLock);
    if (g_observer) g_observer(severity, tag, message);
}
} // namespace

void Log(int severity, const std::string& tag, const std::string& message) {
    Observe(severity, tag, message);
    const int tracerLevel = (severity == LogOperation || severity > LogInfo) ? 1 : 0;
    if (serverSdkLogWanted(tracerLevel))
        serverSdkLog(quint32(severity), severity, QString::fromStdString(tag), QString::fromStdString(message));
}

void LogDebug(int severity, const std::string& tag, const std::string& message) {
    Observe(severity, tag, message);
    if (serverSdkLogWanted(kServerSdkDebugLevel))
        serverSdkDebugLog(severity, QString::fromStdString(tag), QString::fromStdString(message));
}

std::string WithCode(const std::string& text, int code) {
    return text + " " + std::to_string(code);
}

void SetLogObserver(LogObserver observer) {
    std::lock_guard<std::mutex> g(g_observerLock);
    g_observed.store(bool(observer));
    g_observer = std::move(observer);
}

} // namespace XAVCServer
