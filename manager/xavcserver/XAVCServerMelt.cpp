// Melt, port-sync and program/preview calls of the server object: short
// SITE DISK frames on the command session, some with decoded answers.
#include <cstring>

#include "SiteFrame.h"
#include "XAVCServerClass.h"
#include "XAVCServerLog.h"

namespace XAVCServer {

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int32_t kControl = 0;

std::string Tag(const char* op) { return std::string("XAVCServerClass::") + op; }

uint32_t LE32(const uint8_t* r, std::size_t at) {
    return uint32_t(r[at]) | (uint32_t(r[at + 1]) << 8) | (uint32_t(r[at + 2]) << 16) | (uint32_t(r[at + 3]) << 24);
}

} // namespace

SpeedCtrl MakeSpeedCtrl(uint8_t status, int32_t speed) {
    SpeedCtrl s;
    const uint32_t magnitude = speed < 0 ? uint32_t(-int64_t(speed)) : uint32_t(speed);
    s.bytes[0] = status;
    s.bytes[1] = uint8_t(magnitude & 0xFF);
    s.bytes[2] = uint8_t((magnitude >> 8) & 0xFF);
    // Sign and magnitude: bit 7 of the last byte marks reverse.
    s.bytes[3] = uint8_t(((magnitude >> 16) & 0x7F) | (speed < 0 ? 0x80 : 0x00));
    return s;
}

bool XAVCServerClass::SendMeltFrame(const std::string& tag, uint8_t c1, uint8_t c2, const std::vector<uint8_t>& data,
                                    uint8_t* reply, bool wantData, const char* failure) {
    uint8_t answer[SiteFrame::kReplySize];
    std::memset(answer, 0, sizeof answer);
    const Bytes frame = SiteFrame::Build(c1, c2, data);
    if (frame.empty() ||
        !SiteCmdSend(frame.data(), int32_t(frame.size()), answer, kControl, wantData ? 1 : 0)) {
        Log(LogError, tag, failure);
        return false;
    }
    if (reply) std::memcpy(reply, answer, sizeof answer);
    return true;
}

// ---- melt -------------------------------------------------------------------

bool XAVCServerClass::MeltPairingDefine(uint8_t recPort, uint8_t playbackPort) {
    const std::string tag = Tag("MeltPairingDefine");
    Log(LogInfo, tag, "Called");
    return SendMeltFrame(tag, 0xF6, 0x58, {recPort, 0x00, playbackPort, 0x00, 0x00}, nullptr, true,
                         "site command failed");
}

bool XAVCServerClass::MeltPairingRelease(uint8_t recPort) {
    const std::string tag = Tag("MeltPairingRelease");
    Log(LogInfo, tag, "Called");
    return SendMeltFrame(tag, 0xF6, 0x58, {recPort, 0x01, 0x00, 0x00}, nullptr, true, "site command failed");
}

bool XAVCServerClass::MeltRecStart(uint8_t recPort, const std::string& recordTrainName, const std::string& clipName) {
    const std::string tag = Tag("MeltRecStart");
    Log(LogInfo, tag, "Called");
    // The names sit in the frame with their own terminators; the frame's
    // count byte holds a + b + 27, so together they may not exceed 228 bytes.
    if (!NameGuard(tag.c_str(), recordTrainName) || !NameGuard(tag.c_str(), clipName) ||
        recordTrainName.size() + clipName.size() > kMaxMeltNames) {
        Log(LogError, tag, "file names too long for the frame");
        return false;
    }
    if (!StorageAvailable()) {
        Log(LogError, tag, " Storage is not ready");
        return false;
    }
    Bytes data{recPort, 0x02, 0x00, 0x00, 0x00};
    data.insert(data.end(), recordTrainName.begin(), recordTrainName.end());
    data.insert(data.end(), 21, 0x00);   // terminator and 20 zero bytes
    data.insert(data.end(), clipName.begin(), clipName.end());
    data.push_back(0x00);
    return SendMeltFrame(tag, 0xF6, 0x58, data, nullptr, false, "SiteCmdSend Error");
}

bool XAVCServerClass::MeltRecStop(uint8_t recPort) {
    const std::string tag = Tag("MeltRecStop");
    Log(LogInfo, tag, "Called");
    return SendMeltFrame(tag, 0xF6, 0x58, {recPort, 0x03, 0x00, 0x00}, nullptr, true, "site command failed");
}

bool XAVCServerClass::MeltRecTCSetup(uint8_t recPort, uint32_t startTimecode, uint8_t dfFlag) {
    const std::string tag = Tag("MeltRecTCSetup");
    Log(LogInfo, tag, "Called");
    Bytes data{recPort, 0x04, 0x03, 0x00, 0x01, dfFlag, 0x00, 0x01, 0xF0};
    SiteFrame::PutLE32(data, startTimecode);
    return SendMeltFrame(tag, 0xF6, 0x58, data, nullptr, true, "site command failed");
}

bool XAVCServerClass::MeltStatusSense(std::map<int32_t, std::vector<uint32_t>>& status) {
    const std::string tag = Tag("MeltStatusSense");
    Log(LogInfo, tag, "Called");
    uint8_t r[SiteFrame::kReplySize];
    if (!SendMeltFrame(tag, 0xF7, 0x58, {0xFF, 0x00, 0x00, 0x00}, r, true, "site command failed")) return false;
    if (r[4] != 0xFF) return true;   // no per-port answer: the caller's map stays
    const int count = r[6] > 8 ? 8 : r[6];
    std::map<int32_t, std::vector<uint32_t>> result;
    for (int i = 0; i < count; ++i) {
        const std::size_t at = 8 + 16 * std::size_t(i);
        result[i] = {LE32(r, at), LE32(r, at + 4), LE32(r, at + 8), LE32(r, at + 12)};
    }
    status = std::move(result);
    return true;
}

bool XAVCServerClass::MeltAvaiableRecPortSense(uint8_t playbackPort, uint8_t& availableRecPorts, uint8_t& detail) {
    const std::string tag = Tag("MeltAvaiableRecPortSense");
    Log(LogInfo, tag, "Called");
    uint8_t r[SiteFrame::kReplySize];
    if (!SendMeltFrame(tag, 0xF7, 0x58, {playbackPort, 0x01, 0x00, 0x00}, r, true, "site command failed"))
        return false;
    availableRecPorts = r[8];
    detail = r[11];
    return true;
}

// ---- port sync ------------------------------------------------------------

bool XAVCServerClass::SetPortSyncMode() {
    const std::string tag = Tag("SetPortSyncMode");
    Log(LogInfo, tag, "Called");
    return SendMeltFrame(tag, 0xF0, 0x10, {0x00}, nullptr, false, "SiteCmdSend error");
}

bool XAVCServerClass::SetPortSyncModeMap(const uint8_t syncMap[8]) {
    const std::string tag = Tag("SetPortSyncModeMap");
    Log(LogInfo, tag, "Called");
    Bytes data{0x02};
    data.insert(data.end(), syncMap, syncMap + 8);
    return SendMeltFrame(tag, 0xF0, 0x10, data, nullptr, false, "SiteCmdSend error");
}

bool XAVCServerClass::PortSyncModeSense(uint8_t& mode, uint8_t syncMap[8]) {
    const std::string tag = Tag("PortSyncModeSense");
    Log(LogInfo, tag, "Called");
    uint8_t r[SiteFrame::kReplySize];
    if (!SendMeltFrame(tag, 0xF1, 0x10, {}, r, true, "SiteCmdSend error")) return false;
    mode = r[4];
    if (r[1] == 9) std::memcpy(syncMap, r + 5, 8);
    return true;
}

// ---- program / preview ----------------------------------------------------

bool XAVCServerClass::ProgramPreviewParingDefine(uint8_t pgmPort, uint8_t prvPort) {
    const std::string tag = Tag("ProgramPreviewParingDefine");
    Log(LogInfo, tag, "Called");
    return SendMeltFrame(tag, 0xF0, 0x40, {0x00, 0x00, pgmPort, prvPort}, nullptr, false, "SiteCmdSend Error");
}

bool XAVCServerClass::ProgramPreviewExchange(const SpeedCtrl& pgm, const SpeedCtrl& prv, const TakeEffect& take) {
    const std::string tag = Tag("ProgramPreviewExchange");
    Log(LogInfo, tag, "Called");
    const uint8_t t0 = uint8_t(take.time & 0xFF), t1 = uint8_t((take.time >> 8) & 0xFF);
    Bytes data{0x01, 0x00};
    data.insert(data.end(), pgm.bytes, pgm.bytes + 4);
    data.insert(data.end(), prv.bytes, prv.bytes + 4);
    data.insert(data.end(), {take.type, 0x00, t0, t1, 0x00, 0x00, t0, t1});
    data.insert(data.end(), 8, 0x00);
    return SendMeltFrame(tag, 0xF0, 0x40, data, nullptr, false, "SiteCmdSend Error");
}

bool XAVCServerClass::ProgramPreviewParingRelease() {
    const std::string tag = Tag("ProgramPreviewParingRelease");
    Log(LogInfo, tag, "Called");
    return SendMeltFrame(tag, 0xF0, 0x40, {0x03, 0x00}, nullptr, false, "SiteCmdSend Error");
}

bool XAVCServerClass::ProgramPreviewStatusSense(uint8_t& pgmPort, uint8_t& prvPort, uint8_t& swapStatus) {
    const std::string tag = Tag("ProgramPreviewStatusSense");
    Log(LogInfo, tag, "Called");
    uint8_t r[SiteFrame::kReplySize];
    if (!SendMeltFrame(tag, 0xF1, 0x40, {0x00, 0x00}, r, true, "SiteCmdSend Error")) return false;
    pgmPort = r[6];
    prvPort = r[7];
    swapStatus = r[8];
    return true;
}

} // namespace XAVCServer
