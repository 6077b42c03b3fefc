#include "XAVCServerLog.h"

#include <mutex>

#include <QString>

#include "ServerSdkLog.h"

namespace XAVCServer {

namespace {
std::mutex g_observerLock;
LogObserver g_observer;
} // namespace

void Log(int severity, const std::string& tag, const std::string& message) {
    {
        std::lock_guard<std::mutex> g(g_observerLock);
        if (g_observer) g_observer(severity, tag, message);
    }
    serverSdkLog(quint32(severity), severity, QString::fromStdString(tag), QString::fromStdString(message));
}

std::string WithCode(const std::string& text, int code) {
    return text + " " + std::to_string(code);
}

void SetLogObserver(LogObserver observer) {
    std::lock_guard<std::mutex> g(g_observerLock);
    g_observer = std::move(observer);
}

} // namespace XAVCServer
