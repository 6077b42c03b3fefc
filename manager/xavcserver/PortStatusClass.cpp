#include "PortStatusClass.h"

#include "XAVCServerLog.h"

namespace XAVCServer {

bool PortStatusClass::SetCurrentFileName(const std::string& name) {
    std::lock_guard<std::mutex> g(m_lock);
    m_currentFileName = name;
    return true;
}

bool PortStatusClass::ClearCurrentFileName() {
    std::lock_guard<std::mutex> g(m_lock);
    m_currentFileName.clear();
    return true;
}

bool PortStatusClass::CmpCurrentFileName(const std::string& name) {
    Log(LogInfo, "PortStatusClass::CmpCurrentFileName", "Called");
    std::lock_guard<std::mutex> g(m_lock);
    return m_currentFileName == name;
}

bool PortStatusClass::SetPortType(int32_t type) {
    std::lock_guard<std::mutex> g(m_lock);
    m_portType = type;
    return true;
}

bool PortStatusClass::IsEncPort() {
    Log(LogInfo, "PortStatusClass::IsEncPort", "Called");
    std::lock_guard<std::mutex> g(m_lock);
    return m_portType == 1;
}

bool PortStatusClass::IsDecPort() {
    Log(LogInfo, "PortStatusClass::IsDecPort", "Called");
    std::lock_guard<std::mutex> g(m_lock);
    return m_portType == 2;
}

std::string PortStatusClass::CurrentFileName() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_currentFileName;
}

int32_t PortStatusClass::PortType() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_portType;
}

} // namespace XAVCServer
