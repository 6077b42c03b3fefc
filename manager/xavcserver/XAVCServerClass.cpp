#include "XAVCServerClass.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "ProtocolSettings.h"
#include "ReplyReader.h"
#include "ServerLoginSettings.h"
#include "SiteFrame.h"
#include "XAVCServerLog.h"

namespace XAVCServer {

namespace {
const char* const kSite = "XAVCServerClass::SiteCmdSend";

std::string LogText(const std::string& line) {
    std::string s = line;
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    for (char& c : s)
        if (c == '\r' || c == '\n') c = ' ';
    return s;
}
} // namespace

XAVCServerClass::XAVCServerClass() = default;

XAVCServerClass::~XAVCServerClass() {
    {
        std::lock_guard<std::mutex> g(m_callbackLock);
        m_transferCallback = nullptr;
    }
    std::unique_lock<std::mutex> g(m_threadListLock);
    for (auto& entry : m_threadList) entry.second->TerminateThread();
    // Each wait thread sees its stop flag within one wait step and removes
    // itself through CallbackCatcher.
    while (!m_threadList.empty()) {
        g.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        g.lock();
    }
}

OPER_STATUS XAVCServerClass::Open(const std::string& host, uint8_t modelCode) {
    static const char* tag = "XAVCServerClass::Open";
    Log(LogInfo, tag, host + " Called");
    const int32_t control = PrimaryControl.Open(host, modelCode);
    if (control != 0) {
        Log(LogError, tag, "PrimaryControl open error");
        return control;
    }
    const int32_t status = PrimaryStatus.Open(host, modelCode);
    if (status != 0) {
        Log(LogError, tag, "PrimaryStatus open error");
        PrimaryControl.Close();
        return status;
    }
    m_modelCode = modelCode;
    m_connected = 1;
    return 0;
}

bool XAVCServerClass::Close() {
    static const char* tag = "XAVCServerClass::Close";
    Log(LogInfo, tag, "Called");
    if (!PrimaryControl.Close()) Log(LogError, tag, "PrimaryControl close error");
    if (!PrimaryStatus.Close()) Log(LogError, tag, "PrimaryStatus close error");
    m_connected = 0;
    m_modelCode = 0;
    return true;
}

void XAVCServerClass::ShutdownSessions() {
    Log(LogInfo, "XAVCServerClass::ShutdownSessions", "Called");
    // The control session first: a data read that registers after the lock
    // below sees it shut down and ends at once.
    PrimaryControl.Shutdown();
    PrimaryStatus.Shutdown();
    std::lock_guard<std::mutex> g(m_dataReadLock);
    for (DataSocket* data : m_dataReads) data->Shutdown();
}

// Registers an open data connection for the time it is read.
class XAVCServerClass::DataReadScope {
public:
    DataReadScope(XAVCServerClass& owner, DataSocket& data) : m_owner(owner), m_data(data) {
        std::lock_guard<std::mutex> g(m_owner.m_dataReadLock);
        m_owner.m_dataReads.push_back(&m_data);
        if (m_owner.PrimaryControl.IsShutDown()) m_data.Shutdown();
    }
    ~DataReadScope() { Unregister(); }
    // Closes the connection once no shutdown can reach it any more.
    void Close() {
        Unregister();
        m_data.Close();
    }
    DataReadScope(const DataReadScope&) = delete;
    DataReadScope& operator=(const DataReadScope&) = delete;

private:
    void Unregister() {
        std::lock_guard<std::mutex> g(m_owner.m_dataReadLock);
        auto& reads = m_owner.m_dataReads;
        reads.erase(std::remove(reads.begin(), reads.end(), &m_data), reads.end());
    }

    XAVCServerClass& m_owner;
    DataSocket& m_data;
};

bool XAVCServerClass::ConnectionStatus() {
    static const char* tag = "XAVCServerClass::ConnectionStatus";
    Log(LogInfo, tag, "Called");
    const std::string user = ServerLoginSettings::ForModel(m_modelCode.load()).userName;
    if (!IsSafeLineText(user, ServerLoginSettings::kMaxTextLength)) {
        Log(LogError, tag, "USER write failed");
        return false;
    }
    const std::string line = "USER " + user + "\r\n";
    if (PrimaryControl.WriteLine(line.data(), int32_t(line.size())) < int32_t(line.size())) {
        Log(LogError, tag, "USER write failed");
        m_connected = 0;   // a session that cannot be written to is lost as well
        return false;
    }
    // A live session refuses a second login with 503.
    ReplyReader reader(PrimaryControl, -1);
    std::string reply;
    while (reader.Next(reply) > 0) {
        if (reply.compare(0, 3, "503") == 0) return true;
    }
    m_connected = 0;
    return false;
}

bool XAVCServerClass::SiteCmdSend(const uint8_t* frame, int32_t length, uint8_t* reply, int32_t session,
                                  int32_t wantData) {
    // The status connection's polls (many a second per server) write their
    // line only at the debug level: at INFO they would fill the disk.
    if (session == 1)
        LogDebug(LogInfo, kSite, "Called");
    else
        Log(LogInfo, kSite, "Called");
    if (!frame || length < 5 || length > int32_t(SiteFrame::kMaxData + 5) || (wantData == 1 && !reply)) {
        Log(LogError, kSite, "invalid frame");
        return false;
    }
    ControlSocket& s = session == 1 ? PrimaryStatus : PrimaryControl;
    const std::string line = SiteFrame::ControlLine(frame, std::size_t(length));
    if (s.WriteLine(line.data(), int32_t(line.size())) < int32_t(line.size())) {
        Log(LogError, kSite, " write command failed");
        return false;
    }
    ReplyReader reader(s, -1);
    std::string answer;
    for (;;) {
        if (reader.Next(answer) <= 0) {
            Log(LogError, kSite, "Receive error");
            return false;
        }
        if (answer[0] == '4' || answer[0] == '5') {
            Log(LogError, kSite, "FTP Error Response");
            Log(LogError, kSite, LogText(answer));
            return false;
        }
        if (answer.size() >= 4 && answer.compare(0, 4, "200 ") == 0) break;
    }
    if (wantData == 1) SiteFrame::DecodeReply(answer, reply);
    return true;
}

bool XAVCServerClass::SendFrame(uint8_t c1, uint8_t c2, const std::vector<uint8_t>& data, uint8_t* reply,
                                int32_t session, bool wantData) {
    const std::vector<uint8_t> frame = SiteFrame::Build(c1, c2, data);
    if (frame.empty()) {
        Log(LogError, kSite, "frame too long");
        return false;
    }
    uint8_t scratch[SiteFrame::kReplySize];
    return SiteCmdSend(frame.data(), int32_t(frame.size()), reply ? reply : scratch, session, wantData ? 1 : 0);
}

void XAVCServerClass::SetTransferCallback(FileTransferCallback* callback) {
    std::lock_guard<std::mutex> g(m_callbackLock);
    m_transferCallback = callback;
}

void XAVCServerClass::CallbackCatcher(int32_t id, int32_t result) {
    static const char* tag = "XAVCServerClass::CallbackCatcher";
    Log(LogInfo, tag, "id " + std::to_string(id) + " result " + std::to_string(result));
    {
        std::lock_guard<std::mutex> g(m_callbackLock);
        if (m_transferCallback) {
            if (result == 0)
                m_transferCallback->OnTransferComplete(id, 0);
            else if (result == 1)
                m_transferCallback->OnTransferAbort(id, 1);
            else if (result == 2)
                m_transferCallback->OnTransferError(id, 2);
        }
    }
    std::lock_guard<std::mutex> g(m_threadListLock);
    if (m_threadList.erase(id) == 0) Log(LogError, tag, "ThreadList lookup: not found");
}

PortStatusClass* XAVCServerClass::PortStatus(uint8_t port) {
    return port < 8 ? &m_portStatus[port] : nullptr;
}

bool XAVCServerClass::StorageGuard(const char* tag) {
    if (StorageAvailable()) return true;
    Log(LogError, tag, " Storage is not ready");
    return false;
}

// Names travel inside binary frames; a NUL would cut them short and a CR or
// LF has no place in a server's file name.
bool XAVCServerClass::NameGuard(const char* tag, const std::string& name) {
    if (IsSafeLineText(name, SiteFrame::kMaxData)) return true;
    Log(LogError, tag, "invalid name");
    return false;
}

// ---- file list and capacity ---------------------------------------------

bool XAVCServerClass::GetFileInfoAll(std::vector<FileEntryTable>& files) {
    static const char* tag = "XAVCServerClass::GetFileInfoAll";
    Log(LogInfo, tag, "Called");
    auto data = std::make_shared<DataSocket>(&PrimaryControl);
    if (!data->Open()) {
        Log(LogError, tag, "data socket open error");
        return false;
    }
    DataReadScope reading(*this, *data);
    static const char cmd[] = "SITE STBF\r\n";
    if (PrimaryControl.WriteLine(cmd, int32_t(sizeof cmd - 1)) < int32_t(sizeof cmd - 1)) {
        Log(LogError, tag, "Command send error");
        reading.Close();
        return false;
    }
    const std::size_t cap = GetProtocolSettings().maxFileListRecords;
    std::vector<FileEntryTable> records;
    FileEntryTable record;
    int32_t r;
    for (;;) {
        r = data->ReadChars(reinterpret_cast<char*>(record.bytes.data()), int32_t(FileEntryTable::kSize));
        if (r != int32_t(FileEntryTable::kSize)) break;
        if (records.size() >= cap) {
            Log(LogError, tag, "file list too large");
            reading.Close();
            return false;
        }
        records.push_back(record);
    }
    if (r < 0) {
        Log(LogError, tag, "recv error");
        reading.Close();
        return false;
    }
    files = std::move(records);
    reading.Close();
    if (!PrimaryControl.WaitResponseCode("226 ")) {
        Log(LogError, tag, "Transfer complete response recv error");
        return false;
    }
    return true;
}

bool XAVCServerClass::GetServerCapacity(std::string& text) {
    static const char* tag = "XAVCServerClass::GetServerCapacity";
    auto data = std::make_shared<DataSocket>(&PrimaryControl);
    Log(LogInfo, tag, "Called");
    if (!data->Open()) {
        Log(LogError, tag, "Data socket open error");
        return false;
    }
    DataReadScope reading(*this, *data);
    static const char cmd[] = "SITE DF\r\n";
    if (PrimaryControl.WriteLine(cmd, int32_t(sizeof cmd - 1)) < int32_t(sizeof cmd - 1)) {
        Log(LogError, tag, "Command send error");
        reading.Close();
        return false;
    }
    const std::size_t cap = GetProtocolSettings().maxCapacityBytes;
    std::size_t received = 0;
    int32_t r;
    for (;;) {
        std::string line;
        r = data->ReadLine(line, false, -1);
        if (r <= 0) break;
        received += line.size();
        if (received > cap) {
            Log(LogError, tag, "capacity report too large");
            reading.Close();
            return false;
        }
        text += line;
    }
    if (r < 0) {
        Log(LogError, tag, "recv error");
        reading.Close();
        return false;
    }
    reading.Close();
    if (!PrimaryControl.WaitResponseCode("226 ")) {
        Log(LogError, tag, "Transfer complete response recv error");
        return false;
    }
    return true;
}

} // namespace XAVCServer
