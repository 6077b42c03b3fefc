#include "ProtocolSettings.h"

#include <mutex>

namespace XAVCServer {

namespace {
std::mutex g_lock;
ProtocolSettings g_settings;
} // namespace

ProtocolSettings GetProtocolSettings() {
    std::lock_guard<std::mutex> g(g_lock);
    return g_settings;
}

void SetProtocolSettings(const ProtocolSettings& settings) {
    std::lock_guard<std::mutex> g(g_lock);
    g_settings = settings;
}

bool IsSafeLineText(const std::string& text, std::size_t maxLength) {
    if (text.size() > maxLength) return false;
    for (char c : text)
        if (c == '\r' || c == '\n' || c == '\0') return false;
    return true;
}

} // namespace XAVCServer
