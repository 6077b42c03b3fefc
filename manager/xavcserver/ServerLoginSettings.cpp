#include "ServerLoginSettings.h"

#include <mutex>

#include "ProtocolSettings.h"

namespace XAVCServer {

namespace {
struct Store {
    ServerLoginSettings rxc{"usr1", "qzt7315"};
    ServerLoginSettings tlv{"usr1", "kvm-2691"};
};
std::mutex g_lock;
Store g_store;
} // namespace

ServerLoginSettings ServerLoginSettings::ForModel(uint8_t modelCode) {
    std::lock_guard<std::mutex> g(g_lock);
    return modelCode == kModelRXC7100 ? g_store.rxc : g_store.tlv;
}

bool ServerLoginSettings::Set(uint8_t modelCode, const std::string& userName,
                              const std::string& password) {
    if (userName.empty() || !IsSafeLineText(userName, kMaxTextLength) ||
        !IsSafeLineText(password, kMaxTextLength))
        return false;
    std::lock_guard<std::mutex> g(g_lock);
    ServerLoginSettings& s = modelCode == kModelRXC7100 ? g_store.rxc : g_store.tlv;
    s.userName = userName;
    s.password = password;
    return true;
}

ServerLoginSettings ServerLoginSettings::Defaults(uint8_t modelCode) {
    const Store defaults;
    return modelCode == kModelRXC7100 ? defaults.rxc : defaults.tlv;
}

void ServerLoginSettings::ResetDefaults() {
    std::lock_guard<std::mutex> g(g_lock);
    g_store = Store();
}

} // namespace XAVCServer
