// The SITE DISK command catalogue of the server object.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "ProtocolSettings.h"
#include "SiteFrame.h"
#include "XAVCServerClass.h"
#include "XAVCServerLog.h"

namespace XAVCServer {

using SiteFrame::PutLE32;
using SiteFrame::PutName;
using SiteFrame::PutSpeed;
using Bytes = std::vector<uint8_t>;

namespace {

constexpr int32_t kControl = 0;
constexpr int32_t kStatus = 1;

std::string Tag(const char* op) { return std::string("XAVCServerClass::") + op; }

int32_t LE32(const uint8_t* r, int at) {
    return int32_t(uint32_t(r[at]) | (uint32_t(r[at + 1]) << 8) | (uint32_t(r[at + 2]) << 16) |
                   (uint32_t(r[at + 3]) << 24));
}
uint32_t BE32(const uint8_t* r, int at) {
    return (uint32_t(r[at]) << 24) | (uint32_t(r[at + 1]) << 16) | (uint32_t(r[at + 2]) << 8) | uint32_t(r[at + 3]);
}

int64_t MsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

// The pause between two queries of a confirmation poll, so that a poll does
// not flood the server and the log; false once the poll's limit has passed.
bool PollPause(std::chrono::steady_clock::time_point start, const ProtocolSettings& settings) {
    const int64_t left = settings.pollLimitMs - MsSince(start);
    if (left <= 0) return false;
    const int64_t pause = std::min<int64_t>(left, std::max(1, settings.pollIntervalMs));
    std::this_thread::sleep_for(std::chrono::milliseconds(pause));
    return MsSince(start) < settings.pollLimitMs;
}

} // namespace

// ---- transport and recording ---------------------------------------------

bool XAVCServerClass::PlayOnly(uint8_t port) {
    const std::string tag = Tag("PlayOnly");
    Log(LogInfo, tag, "Called");
    if (SendFrame(0x19, 0x02, {port}, nullptr, kControl, false)) return true;
    Log(LogError, tag, "SiteCmdSend Error");
    return false;
}

bool XAVCServerClass::StopOnly(uint8_t port) {
    const std::string tag = Tag("StopOnly");
    Log(LogInfo, tag, "Called");
    if (SendFrame(0x19, 0x00, {port}, nullptr, kControl, false)) return true;
    Log(LogError, tag, "SiteCmdSend Error");
    return false;
}

bool XAVCServerClass::PortClose(uint8_t port) {
    const std::string tag = Tag("PortClose");
    Log(LogInfo, tag, "Called");
    if (SendFrame(0x19, 0x01, {port}, nullptr, kControl, false)) return true;
    Log(LogInfo, tag, "SiteCmdSend failed");
    return false;
}

bool XAVCServerClass::Shuttle(uint8_t port, int32_t speed, uint8_t alternate) {
    const std::string tag = Tag("Shuttle");
    Log(LogOperation, tag, "Called");
    Bytes data{port};
    PutSpeed(data, speed);
    if (SendFrame(alternate ? 0xF9 : 0x19, 0x10, data, nullptr, kControl, false)) return true;
    Log(LogError, tag, "SiteCmdSend Error");
    return false;
}

bool XAVCServerClass::Variable(uint8_t port, int32_t speed, uint8_t alternate) {
    const std::string tag = Tag("Variable");
    Log(LogOperation, tag, "Called");
    Bytes data{port};
    PutSpeed(data, speed);
    if (SendFrame(alternate ? 0xF9 : 0x19, 0x12, data, nullptr, kControl, false)) return true;
    Log(LogError, tag, "SiteCmdSend Error");
    return false;
}

bool XAVCServerClass::FileCueUP1(uint8_t port, uint32_t timecode, uint8_t cueUpMode, uint8_t direction) {
    const std::string tag = Tag("FileCueUP1");
    Log(LogInfo, tag, "Called");
    Bytes data{port, cueUpMode, direction};
    PutLE32(data, timecode);
    if (SendFrame(0xF9, 0x15, data, nullptr, kControl, false)) return true;
    Log(LogError, tag, "SiteCmdSend Failed");
    return false;
}

bool XAVCServerClass::FileCueUp2(uint8_t port, uint8_t cueUpMode) {
    Log(LogInfo, Tag("FileCueUp2"), "Called");
    if (SendFrame(0x19, 0x15, {port, cueUpMode}, nullptr, kControl, false)) return true;
    Log(LogError, Tag("FileCueUP2"), "SiteCmdSend Failed");
    return false;
}

bool XAVCServerClass::RecStart(uint8_t port, const std::string& fileName) {
    const std::string tag = Tag("RecStart");
    Log(LogInfo, tag, "Called");
    if (port >= 8 || !m_portStatus[port].IsEncPort()) {
        Log(LogError, tag, "not Enc Port");
        return false;
    }
    // The frame is built in 128 bytes: 17 bytes of frame around the name.
    if (!NameGuard(tag.c_str(), fileName) || fileName.size() > 111) {
        Log(LogError, tag, "file name too long");
        return false;
    }
    const uint8_t n = uint8_t(fileName.size());
    Bytes data{uint8_t(n + 5), 0x16, 0x01, port, port, 0x00, 0x00};
    PutName(data, fileName);
    data.insert(data.end(), {0x01, 0x19, 0x03, port});
    if (SendFrame(0x10, 0x50, data, nullptr, kControl, false)) return true;
    Log(LogError, tag, "SiteCmdSend Error");
    return false;
}

bool XAVCServerClass::MultiRecStart(uint8_t port, const std::string& mainName, const std::string& subName) {
    const std::string tag = Tag("MultiRecStart");
    Log(LogInfo, tag, "Called");
    if (port >= 8 || !m_portStatus[port].IsEncPort()) {
        Log(LogError, tag, "not Enc Port");
        return false;
    }
    if (!NameGuard(tag.c_str(), mainName) || !NameGuard(tag.c_str(), subName) ||
        mainName.size() + subName.size() > 109) {
        Log(LogError, tag, "file name too long");
        return false;
    }
    const uint8_t nm = uint8_t(mainName.size() + subName.size());
    Bytes data{uint8_t(nm + 7), 0xF6, 0x01, port, 0x00, 0x00, 0x00, 0x00};
    PutName(data, mainName);
    PutName(data, subName);
    data.insert(data.end(), {0x01, 0x19, 0x03, 0x00});
    if (SendFrame(0x10, 0x50, data, nullptr, kControl, false)) return true;
    Log(LogError, tag, "SiteCmdSend Error");
    return false;
}

bool XAVCServerClass::RecStop(uint8_t port) {
    const std::string tag = Tag("RecStop");
    Log(LogInfo, tag, "Called");
    if (port >= 8 || !m_portStatus[port].IsEncPort()) {
        Log(LogError, tag, "Not ENC port");
        return false;
    }
    // Report what the stop did, not merely that it was tried.
    return StopOnly(port);
}

bool XAVCServerClass::LoopPlayModeSetup(uint8_t port, uint8_t mode, int32_t loopIn, int32_t loopOut) {
    const std::string tag = Tag("LoopPlayModeSetup");
    Log(LogInfo, tag, "Called");
    Bytes data{port, mode};
    PutLE32(data, uint32_t(loopIn));
    PutLE32(data, uint32_t(loopOut));
    uint8_t reply[1024] = {0};
    if (SendFrame(0xF6, 0x50, data, reply, kControl, true)) return true;
    Log(LogError, tag, "site command failed");
    return false;
}

bool XAVCServerClass::LoopPlayModeSense(uint8_t port, uint8_t& mode, int32_t& loopIn, int32_t& loopOut) {
    uint8_t reply[1024] = {0};
    if (!SendFrame(0xF7, 0x50, {port}, reply, kControl, true)) {
        Log(LogError, Tag("LoopPlayModeSense"), "site command failed");
        return false;
    }
    mode = reply[5];
    loopIn = LE32(reply, 6);
    loopOut = LE32(reply, 10);
    return true;
}

bool XAVCServerClass::SetFeedPlayMode(uint8_t port, int32_t mode) {
    const std::string tag = Tag("SetFeedPlayMode");
    Log(LogInfo, tag, "Called");
    const uint8_t wanted = uint8_t(mode & 0xFF);
    if (!SendFrame(0xF6, 0xF4, {port, wanted}, nullptr, kControl, false)) {
        Log(LogError, tag, " Send error");
        return false;
    }
    // The server takes the mode over a little later: read it back, paced,
    // until it shows; a query that fails (connection lost) ends the poll.
    const ProtocolSettings settings = GetProtocolSettings();
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        Log(LogInfo, Tag("GetFeedPlayMode"), "Called");
        uint8_t reply[1024] = {0};
        if (!SendFrame(0xF7, 0xF4, {port}, reply, kControl, true)) {
            Log(LogError, tag, "confirmation query failed");
            return false;
        }
        if (reply[5] == wanted) return true;
        if (!PollPause(start, settings)) {
            Log(LogError, tag, "Timeout");
            return false;
        }
    }
}

uint8_t XAVCServerClass::GetFeedPlayMode(uint8_t port) {
    Log(LogInfo, Tag("GetFeedPlayMode"), "Called");
    uint8_t reply[1024] = {0};
    if (!SendFrame(0xF7, 0xF4, {port}, reply, kControl, true)) return 255;
    return reply[5];
}

bool XAVCServerClass::GetRemainTime(int32_t& minutes, uint8_t portBitmap) {
    const std::string tag = Tag("GetRemainTime");
    Log(LogInfo, tag, "Called");
    uint8_t reply[1024] = {0};
    if (!SendFrame(0xF4, 0xDE, {0x00, 0x00, 0x01, 0x00, portBitmap}, reply, kControl, true)) {
        Log(LogError, tag, "site command failed");
        return false;
    }
    minutes = int32_t(BE32(reply, 9));
    return true;
}

bool XAVCServerClass::GetLoopRecRemainTime(uint8_t& portBitmap, int32_t /*request*/,
                                           std::vector<uint32_t>& values, int32_t& count) {
    const std::string tag = Tag("GetLoopRecRemainTime");
    Log(LogInfo, tag, "Called");
    uint8_t reply[1024] = {0};
    if (!SendFrame(0xF7, 0x13, {portBitmap, 0x03}, reply, kControl, true)) {
        Log(LogError, tag, "SiteCmdSend Error");
        return false;
    }
    if (reply[4] != portBitmap) {
        Log(LogError, tag, " portbitmap != returned bitmap");
        return false;
    }
    std::vector<uint32_t> out;
    int at = 6;
    for (int bit = 0; bit < 8; ++bit) {
        if (!(portBitmap & (1u << bit))) continue;
        out.push_back(BE32(reply, at));
        at += 4;
    }
    values = std::move(out);
    count = int32_t(values.size());
    return true;
}

bool XAVCServerClass::LoopRecAreaCleanUp() {
    const std::string tag = Tag("LoopRecAreaCleanUp");
    Log(LogInfo, tag, "Called");
    uint8_t reply[1024] = {0};
    if (SendFrame(0xF3, 0x55, {0x00}, reply, kControl, true)) return true;
    Log(LogError, tag, "SiteCmdSend Error");
    return false;
}

bool XAVCServerClass::ShareOpenAndCueup(uint8_t port, uint32_t serial, uint32_t fileId, uint32_t timecode,
                                        uint8_t timecodeMode, uint8_t direction) {
    const std::string tag = Tag("ShareOpenAndCueup");
    Log(LogInfo, tag, "Called");
    Bytes data{0x0C, 0xF6, 0x02, port, 0x00, 0x00};
    PutLE32(data, serial);
    data.push_back(0x00);
    PutLE32(data, fileId);
    data.insert(data.end(), {0x07, 0xF9, 0x15, port, timecodeMode, direction});
    PutLE32(data, timecode);
    uint8_t reply[1024] = {0};
    if (!SendFrame(0x10, 0x50, data, reply, kControl, true)) {
        Log(LogError, tag, "site command failed");
        return false;
    }
    return reply[0] == 0x10 && reply[1] == 0x01;
}

bool XAVCServerClass::ResourceRelease(uint32_t serial, uint8_t port) {
    const std::string tag = Tag("ResourceRelease");
    Log(LogInfo, tag, "Called");
    Bytes data{0x00};
    PutLE32(data, serial);
    data.push_back(port);
    uint8_t reply[1024] = {0};
    if (SendFrame(0xF0, 0xA7, data, reply, kControl, true)) return true;
    Log(LogError, tag, "site command failed");
    return false;
}

bool XAVCServerClass::GenLockSetup(const GenLockRecord& record) {
    const std::string tag = Tag("GenLockSetup");
    Log(LogInfo, tag, "Called");
    Bytes data{0x00, 0x00, uint8_t(record.controlMode & 0xFF), 0x00, uint8_t(record.roleType & 0xFF),
               0x00, 0x00, 0x00, 0x00, 0x00, uint8_t(record.ptpDomain1 & 0xFF), uint8_t(record.ptpDomain2 & 0xFF)};
    data.insert(data.end(), record.masterIp1, record.masterIp1 + 4);
    data.insert(data.end(), record.masterIp2, record.masterIp2 + 4);
    data.insert(data.end(), record.reserved, record.reserved + 7);
    if (SendFrame(0xF0, 0xA3, data, nullptr, kControl, false)) return true;
    Log(LogError, tag, "site command failed");
    return false;
}

// ---- clips -----------------------------------------------------------------

bool XAVCServerClass::CreateSubClipWithShort(const std::string& sourceName, const std::string& subName,
                                             int32_t start, int32_t end, int32_t shortIn, int32_t shortOut) {
    const std::string tag = Tag("CreateSubClipWithShort");
    Log(LogInfo, tag, "Called");
    if (!NameGuard(tag.c_str(), sourceName) || !NameGuard(tag.c_str(), subName)) return false;
    if (!StorageGuard(tag.c_str())) return false;
    Bytes data{0x00};
    PutName(data, sourceName);
    data.push_back(0x15);
    PutLE32(data, uint32_t(start));
    PutLE32(data, uint32_t(end));
    PutLE32(data, uint32_t(shortIn));
    PutLE32(data, uint32_t(shortOut));
    PutName(data, subName);
    if (SendFrame(0xF3, 0x40, data, nullptr, kControl, false)) return true;
    Log(LogError, tag, "SiteCmdSend Error");
    return false;
}

bool XAVCServerClass::OpenEndClipCreate(const std::string& sourceName, const std::string& subName,
                                        int32_t start, int32_t shortIn) {
    const std::string tag = Tag("OpenEndClipCreate");
    Log(LogInfo, tag, "Called");
    if (!NameGuard(tag.c_str(), sourceName) || !NameGuard(tag.c_str(), subName)) return false;
    if (!StorageGuard(tag.c_str())) return false;
    Bytes data{0x00, 0x00};
    PutName(data, sourceName);
    data.push_back(0x15);
    PutLE32(data, uint32_t(start));
    PutLE32(data, uint32_t(shortIn));
    PutName(data, subName);
    if (SendFrame(0xF3, 0x43, data, nullptr, kControl, false)) return true;
    Log(LogError, tag, "SiteCmdSend Error");
    return false;
}

bool XAVCServerClass::OpenEndClipClose(const std::string& subName, int32_t end, int32_t shortOut) {
    const std::string tag = Tag("OpenEndClipClose");
    Log(LogInfo, tag, "Called");
    if (!NameGuard(tag.c_str(), subName)) return false;
    if (!StorageGuard(tag.c_str())) return false;
    Bytes data{0x01, 0x00};
    PutName(data, subName);
    data.push_back(0x15);
    PutLE32(data, uint32_t(end));
    PutLE32(data, uint32_t(shortOut));
    if (SendFrame(0xF3, 0x43, data, nullptr, kControl, false)) return true;
    Log(LogError, tag, "SiteCmdSend Error");
    return false;
}

bool XAVCServerClass::CreateDummyFillerClip(const std::string& sourceName, const std::string& subName,
                                            uint8_t port, int32_t length) {
    const std::string tag = Tag("CreateDummyFillerClip");
    Log(LogInfo, tag, "Called");
    if (!NameGuard(tag.c_str(), sourceName) || !NameGuard(tag.c_str(), subName)) return false;
    if (!StorageGuard(tag.c_str())) return false;
    Bytes data{port, 0x00, 0xC2, 0x00, 0x00, 0x00};
    PutLE32(data, uint32_t(length));
    data.insert(data.end(), {0x00, 0x00, 0x00, 0x00});
    PutName(data, sourceName);
    data.insert(data.end(), {0x00, 0x00, 0x00, 0x00});
    PutName(data, subName);
    if (SendFrame(0xF6, 0x0A, data, nullptr, kControl, false)) return true;
    Log(LogError, tag, "SiteCmdSend Error");
    return false;
}

bool XAVCServerClass::CopySubClip(const std::string& sourceName, const std::string& destName) {
    const std::string tag = Tag("CopySubClip");
    Log(LogInfo, tag, "Called");
    if (sourceName.empty() || destName.empty()) return false;
    if (!NameGuard(tag.c_str(), sourceName) || !NameGuard(tag.c_str(), destName)) return false;
    if (!StorageGuard(tag.c_str())) return false;
    Bytes data{0x00};
    PutName(data, sourceName);
    PutName(data, destName);
    if (SendFrame(0xF3, 0x42, data, nullptr, kControl, false)) return true;
    Log(LogError, tag, "SiteCmdSend Error");
    return false;
}

bool XAVCServerClass::ModifySubClip(const std::string& fileName, uint8_t modifyMode, int32_t modifyData) {
    const std::string tag = Tag("ModifySubClip");
    Log(LogInfo, tag, "Called");
    if (!NameGuard(tag.c_str(), fileName)) return false;
    if (!StorageGuard(tag.c_str())) return false;
    Bytes data{0x00};
    PutName(data, fileName);
    data.push_back(modifyMode);
    PutLE32(data, uint32_t(modifyData));
    if (SendFrame(0xF3, 0x41, data, nullptr, kControl, false)) return true;
    Log(LogError, tag, " Send error");
    return false;
}

bool XAVCServerClass::DeleteSubClip(const std::string& fileName) {
    const std::string tag = Tag("DeleteSubClip");
    Log(LogInfo, tag, "Called");
    if (!NameGuard(tag.c_str(), fileName)) return false;
    if (!StorageGuard(tag.c_str())) return false;
    Bytes data{0x00};
    PutName(data, fileName);
    if (SendFrame(0x13, 0x03, data, nullptr, kControl, false)) return true;
    Log(LogError, tag, " Send error");
    return false;
}

bool XAVCServerClass::RenameClipName(const std::string& fileName, const std::u16string& newName) {
    const std::string tag = Tag("RenameClipName");
    Log(LogInfo, tag, "Called");
    if (!NameGuard(tag.c_str(), fileName)) return false;
    if (!StorageGuard(tag.c_str())) return false;
    Bytes data{0x01, 0x00};
    PutName(data, fileName);
    for (std::size_t i = 0; i < 32; ++i) {
        const char16_t u = i < newName.size() ? newName[i] : u'\0';
        data.push_back(uint8_t(u >> 8));
        data.push_back(uint8_t(u & 0xFF));
    }
    if (SendFrame(0xF3, 0x4A, data, nullptr, kControl, false)) return true;
    Log(LogError, Tag("RenameSubClip"), " Send error");
    return false;
}

bool XAVCServerClass::RenameClipId(const std::string& fileName, const std::string& newClipId) {
    const std::string tag = Tag("RenameClipId");
    Log(LogInfo, tag, "Called");
    if (!NameGuard(tag.c_str(), fileName)) return false;
    if (newClipId.size() != 4) {
        Log(LogError, tag, "clip id must have 4 characters");
        return false;
    }
    if (!StorageGuard(tag.c_str())) return false;
    Bytes data{0x00, 0x00};
    PutName(data, fileName);
    data.insert(data.end(), newClipId.begin(), newClipId.end());
    if (SendFrame(0xF3, 0x4A, data, nullptr, kControl, false)) return true;
    Log(LogError, Tag("RenameSubClip"), " Send error");
    return false;
}

// ---- ports and setup -------------------------------------------------------

uint8_t XAVCServerClass::SystemFrequency() {
    const std::string tag = Tag("SystemFrequency");
    Log(LogInfo, tag, "Called");
    uint8_t reply[1024] = {0};
    if (SendFrame(0xF1, 0x12, {}, reply, kControl, true)) return reply[4];
    Log(LogInfo, tag, "SiteCmdSend failed");
    return 255;
}

bool XAVCServerClass::PortConfig(uint8_t port, uint8_t* config14) {
    const std::string tag = Tag("PortConfig");
    Log(LogInfo, tag, "Called");
    uint8_t reply[1024] = {0};
    if (!SendFrame(0xF7, 0xA0, {port}, reply, kControl, true)) {
        Log(LogError, tag, " Send error");
        return false;
    }
    std::memcpy(config14, reply + 5, 14);
    return true;
}

bool XAVCServerClass::PortConfig(uint8_t port, int32_t& videoFormatId, int32_t& clock, int32_t& width,
                                 int32_t& height, uint8_t& dfFlag) {
    const std::string tag = Tag("PortConfig");
    uint8_t c[14] = {0};
    if (!PortConfig(port, c)) {
        Log(LogError, tag, " Send error");
        return false;
    }
    const uint8_t f = SystemFrequency();
    const uint8_t c2 = c[2], c3 = c[3], c5 = c[5];
    int32_t id = 255, clk = clock, w = width, h = height;
    auto set = [&](int32_t newId, int32_t newClock, int32_t newWidth = 1920, int32_t newHeight = 1080) {
        id = newId;
        clk = newClock;
        w = newWidth;
        h = newHeight;
    };
    if (c2 == 0) {
        if (f == 2) set(3, 2);
        else if (f == 3) set(2, 3);
    } else if (c2 == 1) {
        if (f == 0) set(9, 3);
        else if (f == 1) set(9, 2);
        else if (f == 2) set(8, 2);
        else if (f == 3) set(7, 3);
    } else if (c2 == 2 && c3 == 0) {
        if (f == 2) set(11, 2, 1280, 720);
        else if (f == 3) set(10, 3, 1280, 720);
    } else if (c2 == 2) {
        uint8_t cutOut = 0;
        const bool cutOutMode = GetCutOutMode(port, cutOut) && cutOut == 1;
        const bool conversion = ConversionEnable(port);
        const uint8_t monitor = MonitorOutType(port);
        if (cutOutMode && conversion) {
            if (f == 2) set(3, 2);
            else if (f == 3) set(2, 3);
        } else if (cutOutMode) {
            if (f == 2) set(c5 == 2 ? 0x23 : 0x24, 2);
            else if (f == 3) set(c5 == 2 ? 0x20 : 0x21, 3);
        } else {
            if (f == 2) set(monitor == 2 ? 0x23 : monitor == 1 ? 0x24 : 3, 2);
            else if (f == 3) set(monitor == 2 ? 0x20 : monitor == 1 ? 0x21 : 2, 3);
        }
    } else {
        if (f == 0) set(6, 3);
        else if (f == 1) set(6, 2);
        else if (f == 2) set(5, 2);
        else if (f == 3) set(4, 3);
    }
    videoFormatId = id;
    clock = clk;
    width = w;
    height = h;
    if (!PortDFFlag(port, dfFlag)) {
        Log(LogError, tag, " Send error");
        return false;
    }
    return true;
}

bool XAVCServerClass::PortDFFlag(uint8_t port, uint8_t& dfFlag) {
    uint8_t reply[1024] = {0};
    if (!SendFrame(0xF7, 0xC5, {port}, reply, kControl, true)) {
        Log(LogError, Tag("PortDFFlag"), " Send error");
        return false;
    }
    dfFlag = reply[5] != 0 ? 1 : 0;
    return true;
}

bool XAVCServerClass::ConversionEnable(uint8_t port) {
    const std::string tag = Tag("ConversionEnable");
    Log(LogInfo, tag, "Called");
    uint8_t reply[1024] = {0};
    if (!SendFrame(0xF7, 0xF8, {port}, reply, kControl, true)) {
        Log(LogError, tag, " Send error");
        return false;
    }
    return reply[5] == 1;
}

uint8_t XAVCServerClass::MonitorOutType(uint8_t port) {
    const std::string tag = Tag("MonitorOutType");
    Log(LogInfo, tag, "Called");
    uint8_t reply[1024] = {0};
    if (!SendFrame(0xF7, 0xFD, {port}, reply, kControl, true)) {
        Log(LogError, tag, " Send error");
        return 0;
    }
    return reply[8];
}

bool XAVCServerClass::SetHDCutOutControlParam(uint8_t port, int32_t, int32_t, const float control[3]) {
    Bytes data{port, 0x00, 0x01, 0x01};
    for (int i = 0; i < 3; ++i) {
        uint32_t bits;
        std::memcpy(&bits, &control[i], 4);
        PutLE32(data, bits);
    }
    if (SendFrame(0xF6, 0x3B, data, nullptr, kControl, false)) return true;
    Log(LogError, Tag("SetHDCutOutControlParam"), "SiteCmdSend Error");
    return false;
}

bool XAVCServerClass::SetCutOutOutputMode(uint8_t port, uint8_t mode) {
    const std::string tag = Tag("SetCutOutOutputMode");
    Log(LogInfo, tag, "Called");
    uint8_t reply[1024] = {0};
    if (SendFrame(0xF6, 0x3C, {port, 0x00, mode}, reply, kControl, true)) return true;
    Log(LogError, tag, "SiteCmdSend Error");
    return false;
}

uint8_t XAVCServerClass::GetCutOutOutputMode(uint8_t port) {
    uint8_t reply[1024] = {0};
    if (SendFrame(0xF7, 0x3C, {port, 0x00}, reply, kControl, true)) return reply[6];
    Log(LogError, Tag("GetCutOutOutputMode"), "SiteCmdSend Error");
    return 255;
}

bool XAVCServerClass::GetCutOutMode(uint8_t port, uint8_t& mode) {
    Log(LogInfo, Tag("GetCutOutMode"), "Called");
    uint8_t reply[1024] = {0};
    if (!SendFrame(0xF7, 0x32, {port}, reply, kControl, true)) return false;
    mode = reply[6] == 3 ? 1 : 0;
    return true;
}

bool XAVCServerClass::SetFTCUBMode(uint8_t portBitmap, uint8_t mode) {
    Log(LogInfo, Tag("SetFTCUBMode"), "Called");
    uint8_t reply[1024] = {0};
    return SendFrame(0xFC, 0x02, {portBitmap, mode}, reply, kControl, true);
}

bool XAVCServerClass::DualPortVFxPairingDefine(uint8_t exePort, uint8_t rscPort, uint8_t enable) {
    const std::string tag = Tag("DualPortVFxPairingDefine");
    Log(LogInfo, tag, "Called");
    uint8_t reply[1024] = {0};
    if (SendFrame(0xF6, 0x59, {exePort, 0x00, enable, rscPort}, reply, kControl, true)) return true;
    Log(LogError, tag, "site command failed");
    return false;
}

bool XAVCServerClass::DualPortVFxStatusSense(uint8_t port, uint8_t& pairingPort, uint8_t& pairingStatus,
                                             uint8_t& rscPortBitmap) {
    const std::string tag = Tag("DualPortVFxStatusSense");
    Log(LogInfo, tag, "Called");
    uint8_t reply[1024] = {0};
    if (!SendFrame(0xF7, 0x59, {port, 0x00, 0x00, 0x00}, reply, kControl, true)) {
        Log(LogError, tag, "site command failed");
        return false;
    }
    pairingPort = reply[11];
    pairingStatus = reply[8] == 1 ? 1 : 0;
    rscPortBitmap = reply[12];
    return true;
}

bool XAVCServerClass::MonitorDispSetup(uint8_t display) {
    const std::string tag = Tag("MonitorDispSetup");
    Log(LogInfo, tag, "Called");
    if (SendFrame(0xF0, 0x86, {0x00, display, 0x00, 0x00}, nullptr, kControl, false)) return true;
    Log(LogError, tag, "site command failed");
    return false;
}

bool XAVCServerClass::AudioJogMutingSetup(uint8_t port, int32_t muting) {
    const std::string tag = Tag("AudioJogMutingSetup");
    Log(LogInfo, tag, "Called");
    if (SendFrame(0xF6, 0xB9, {port, uint8_t(muting & 0xFF)}, nullptr, kControl, false)) return true;
    Log(LogError, tag, "site command failed");
    return false;
}

bool XAVCServerClass::AudioJogMutingSense(uint8_t port, uint8_t& muting) {
    uint8_t reply[1024] = {0};
    if (!SendFrame(0xF7, 0xB9, {port}, reply, kControl, true)) {
        Log(LogError, Tag("MonitorDispSense"), "site command failed");
        return false;
    }
    muting = reply[5] != 0 ? 1 : 0;
    return true;
}

bool XAVCServerClass::MonitorDispSense(uint8_t port) {
    uint8_t muting = 0;
    return AudioJogMutingSense(port, muting) && muting != 0;
}

// ---- senses and server state ----------------------------------------------

bool XAVCServerClass::IsServerNotInProgress() {
    const std::string tag = Tag("IsServerNotInProgress");
    Log(LogInfo, tag, "Called");
    uint8_t reply[1024] = {0};
    reply[8] = 1;
    if (!SendFrame(0xF4, 0xD0, {0x01, 0x00, 0x04}, reply, kControl, true)) {
        Log(LogError, tag, "Send Error");
        return false;
    }
    if (reply[8] == 1) {
        Log(LogError, tag, "RcvData[8] == 0x01");
        return false;
    }
    return true;
}

bool XAVCServerClass::StorageAvailable() {
    const std::string tag = Tag("StorageAvailable");
    Log(LogInfo, tag, "Called");
    const ProtocolSettings settings = GetProtocolSettings();
    const auto start = std::chrono::steady_clock::now();
    for (bool first = true;; first = false) {
        if (!first && !PollPause(start, settings)) {
            Log(LogError, tag, "Timeout");
            return false;
        }
        uint8_t reply[1024] = {0};
        reply[8] = 1;
        if (!SendFrame(0xF4, 0xD0, {0x01, 0x00, 0x04}, reply, kControl, true)) {
            Log(LogError, tag, "SiteCmdSend Error");
            return false;
        }
        char text[96];
        std::snprintf(text, sizeof text, "RevData :[%08x], [%08x], [%08x].", BE32(reply, 0), BE32(reply, 4),
                      BE32(reply, 8));
        Log(LogInfo, tag, text);
        if (reply[8] != 1) return true;
    }
}

bool XAVCServerClass::StorageStatusSense(uint8_t& execStatus) {
    const std::string tag = Tag("StorageStatusSense");
    Log(LogInfo, tag, "Called");
    uint8_t reply[1024] = {0};
    if (!SendFrame(0xF4, 0xD0, {0x01, 0x00, 0x04}, reply, kControl, true)) {
        Log(LogError, tag, "SiteCmdSend Error");
        return false;
    }
    execStatus = reply[8];
    return true;
}

uint8_t XAVCServerClass::FileStatusSense(uint8_t port, uint8_t table) {
    uint8_t reply[1024] = {0};
    if (!SendFrame(0x1A, 0xD0, {port, table, 0x01}, reply, kControl, true)) return 255;
    return reply[6];
}

bool XAVCServerClass::GetSetInfo(uint8_t* record67) {
    const std::string tag = Tag("GetSetInfo");
    Log(LogInfo, tag, "Called");
    uint8_t reply[1024] = {0};
    if (!SendFrame(0xF1, 0x1C, {0x80, 0x01}, reply, kControl, true)) {
        Log(LogError, tag, "site command failed");
        return false;
    }
    std::memcpy(record67, reply + 5, 67);
    return true;
}

bool XAVCServerClass::OrvikSystemFormatSense(uint8_t* record145) {
    const std::string tag = Tag("OrvikSystemFormatSense");
    Log(LogInfo, tag, "Called");
    uint8_t reply[1024] = {0};
    if (!SendFrame(0xF1, 0x9F, {0x00, 0x15, 0x00, 0x00, 0x00}, reply, kControl, true)) {
        Log(LogError, tag, "site command failed");
        return false;
    }
    std::memcpy(record145, reply + 9, 145);
    return true;
}

bool XAVCServerClass::OptionBoardExistInfoSense(uint8_t& bitmap1, uint8_t& bitmap2) {
    const std::string tag = Tag("OptionBoardExistInfoSense");
    Log(LogInfo, tag, "Called");
    uint8_t reply[1024] = {0};
    if (!SendFrame(0xFD, 0xE4, {}, reply, kControl, true)) {
        Log(LogError, tag, "site command failed");
        return false;
    }
    bitmap1 = reply[4];
    bitmap2 = reply[5];
    return true;
}

bool XAVCServerClass::RefLockStatusSense(uint8_t referenceType, uint8_t& lockStatus) {
    const bool plain = referenceType <= 1;
    uint8_t reply[1024] = {0};
    if (!SendFrame(0xF1, 0xE1, {0x01, uint8_t(plain ? 0x00 : referenceType + 30)}, reply, kStatus, true)) {
        Log(LogError, Tag("RefLockStatusSense"), "site command failed");
        return false;
    }
    lockStatus = (reply[6] & (plain ? 0x80 : 0xC0)) == 0 ? 1 : 0;
    return true;
}

bool XAVCServerClass::TotalSharePlayStatusSense(uint8_t* record57) {
    uint8_t reply[1024] = {0};
    if (!SendFrame(0xF1, 0x01, {0x01, 0x10, 0x00}, reply, kStatus, true)) {
        Log(LogError, Tag("TotalSharePlayStatusSense"), "site command failed");
        return false;
    }
    std::memcpy(record57, reply + 4, 57);
    return true;
}

bool XAVCServerClass::TotalSystemStatusSense(uint8_t* record) {
    namespace T = TotalSystemStatus;
    std::memset(record, 0, T::kSize);
    uint8_t reply[1024] = {0};
    if (!SendFrame(0xF1, 0x01, {0x10, 0x10, 0xFF}, reply, kStatus, true)) {
        Log(LogError, Tag("TotalSystemStatusSense"), "site command failed");
        return false;
    }
    ApplyTotalSystemStatusReply(reply, record);
    return true;
}

void XAVCServerClass::ApplyTotalSystemStatusReply(const uint8_t* reply, uint8_t* record) {
    namespace T = TotalSystemStatus;
    std::memset(record, 0, T::kSize);
    // The reply holds several full frames back to back; join their data.
    uint8_t joined[1024] = {0};
    std::size_t size = 0;
    for (std::size_t index = 0; index <= 1018 && (reply[index] == 0x30 || reply[index] == 0x31);) {
        const std::size_t count = std::min<std::size_t>(255, 1019 - index);
        std::memcpy(joined + size, reply + index + 4, count);
        size += count;
        index += count + 5;
    }
    std::memcpy(record, joined, std::min(size, T::kHeadSize));

    std::size_t at = T::kHeadSize;
    for (int port = 0; port < T::kPortCount; ++port) {
        uint8_t* rec = record + T::kPortRecords + port * T::kPortRecordSize;
        if (at + 42 > size) break;
        const uint8_t* w = joined + at;
        rec[T::kPortType] = w[0];
        std::memcpy(rec + T::kPortField13, w + 1, 13);
        std::memcpy(rec + T::kPosition, w + 14, 4);
        std::memcpy(rec + T::kSpeed, w + 18, 3);
        std::memcpy(rec + T::kPortField16, w + 21, 16);
        std::memcpy(rec + T::kOwnerSerial, w + 37, 4);
        rec[T::kNameFlag] = w[41];
        at += 42;
        PortStatusClass& status = m_portStatus[port];
        status.SetPortType(w[0]);
        if (w[41] == 0xFF) {
            status.ClearCurrentFileName();
        } else {
            std::size_t n = 0;
            while (at + n < size && joined[at + n] != 0) ++n;
            if (at + n >= size) break;   // name runs off the end of the reply
            const std::size_t kept = std::min<std::size_t>(n, T::kNameSize - 1);
            std::memcpy(rec + T::kName, joined + at, kept);
            status.SetCurrentFileName(std::string(reinterpret_cast<const char*>(joined + at), kept));
            at += n + 1;
        }
        if (at + 5 > size) break;
        std::memcpy(rec + T::kTrailWord, joined + at, 4);
        rec[T::kTrailFlag] = joined[at + 4];
        at += 5 + 9;
    }
}

} // namespace XAVCServer
