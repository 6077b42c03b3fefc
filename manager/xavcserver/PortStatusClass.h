// What the manager knows of one server port: its type and the file loaded.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace XAVCServer {

class PortStatusClass {
public:
    PortStatusClass() = default;
    virtual ~PortStatusClass() = default;

    virtual bool SetCurrentFileName(const std::string& name);
    virtual bool ClearCurrentFileName();
    virtual bool CmpCurrentFileName(const std::string& name);
    virtual bool SetPortType(int32_t type);
    virtual bool IsEncPort();   // type 1: recording port
    virtual bool IsDecPort();   // type 2: playback port

    std::string CurrentFileName();
    int32_t PortType();

private:
    std::string m_currentFileName;
    int32_t m_portType = 255;
    std::mutex m_lock;
};

} // namespace XAVCServer
