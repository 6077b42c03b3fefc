// The board-wide firmware conversation of one board: set-up with the
// sub-managers chosen by board id, the memory map, system initialisation
// with its configuration-done answer, module boot, versions, EEPROM and
// register reads, the codec DRAM check, the status area, and the decoding of
// every firmware result the board control object hands over.
#pragma once

#include "CAudioMng.h"
#include "CBaseMng.h"
#include "CRs422Mng.h"
#include "CSignalMng.h"
#include "CTeskMng.h"
#include "CVideoMng.h"

#include <condition_variable>
#include <memory>
#include <mutex>

namespace qtx60 {

// IO port set-up request as the board API passes it.
struct IoPortRecord
{
    uint32_t formatWord;
    uint32_t direction;
    uint32_t port;
    uint32_t* out;
};

class CSystemMng : public CBaseMng
{
public:
    CSystemMng(CCmdPkt* packets, CVmx214Base* board);
    ~CSystemMng() override;

    virtual uint32_t Prepare() { return 0; }
    virtual uint32_t OpenBoard(int32_t slot);
    virtual uint32_t ResetBoard(uint32_t mode);
    virtual uint32_t InitSystem(uint32_t modeNibbles, int32_t chipRequest, uint32_t flags);
    virtual uint32_t GetInitialFormat(uint32_t* out);
    virtual uint32_t SetSystemFormat(uint32_t format, uint32_t modeBits, uint32_t wide, uint32_t options,
                                     uint32_t reference);
    virtual uint32_t SetLinkFormat(uint32_t type, uint32_t link, uint32_t value, uint32_t options);
    virtual uint32_t DetectInputFormat(uint32_t* out);
    virtual uint32_t SetBoardCallback(SyncCallback callback, void* context);
    virtual uint32_t SetMemoryMap(const void* map);
    virtual uint32_t ReadStatusArea(void* dest, int32_t* outLast, uint32_t flags);
    virtual uint32_t GetVersion(uint32_t* outBoardId, uint32_t* inoutCount, void* out);
    virtual uint32_t ConfigIoPort(IoPortRecord record);
    virtual uint32_t GetIoPortMode(uint32_t port);
    virtual int32_t GetChipMode(uint32_t chip);
    virtual int32_t GetChannelChip(uint32_t kind, uint32_t n);
    virtual int32_t GetChannelCount(uint32_t kind);
    virtual uint32_t SendRawCommand(const void* packet, const void* payload, uint32_t size);
    virtual uint32_t ReadEeprom(const void* packet, void* buffer, uint32_t size);
    virtual uint32_t CheckCodecDram(uint32_t mode);
    virtual uint32_t ReadData(uint32_t address, uint32_t count, void* buffer);

    uint32_t SetupBoard();
    uint32_t BootModules(int32_t request);
    uint32_t DecodeResult(uint8_t* record);

    CSignalMng& Signal() { return m_signal; }
    CVideoMng* Video() const { return m_video.get(); }
    CAudioMng* Audio() const { return m_audio.get(); }
    CTeskMng* Chips() const { return m_chips.get(); }
    CRs422Mng* Rs422() const { return m_rs422.get(); }
    const uint8_t* VersionRecord() const { return m_version; }

private:
    uint32_t BoardId();
    uint32_t Send(uint32_t code, const void* payload, uint32_t payloadLength);
    uint32_t QueryVersion(const char* timeoutText);
    uint32_t SendInitAndWait(uint32_t* record, const char* timeoutText);
    uint32_t StoredInitRecord(uint32_t* payload, uint32_t* length);
    uint32_t PendingRead(bool eeprom, const void* packet, uint32_t address, uint32_t count, void* buffer,
                         uint32_t size);
    bool Overlapping(const uint8_t* record, uint32_t boardId) const;
    void SystemInformation(const uint8_t* record);
    void ForwardReport(uint8_t* record);
    void DecodeReport(uint8_t* record);
    void PrintFirmwareLog(const uint8_t* logRecord);

    int32_t m_versionCount = 0;
    uint8_t m_version[264] = {};
    uint32_t m_chipOption = 0;
    uint32_t m_refOption = 0;
    uint32_t m_chipParam = 1;
    std::unique_ptr<uint8_t[]> m_statusMemory;
    uint8_t* m_statusBuffer = nullptr;
    std::unique_ptr<uint8_t[]> m_resultMemory;
    uint8_t* m_resultBuffer = nullptr;
    void* m_pendingDest = nullptr;
    int32_t m_pendingSize = 0;
    uint32_t m_dramResult = 0;
    bool m_initDone = false;
    bool m_versionDone = false;
    std::mutex m_initLock, m_versionLock, m_pendingLock, m_dramLock;
    std::condition_variable m_initCondition, m_versionCondition, m_pendingCondition, m_dramCondition;
    uint32_t m_lastSdiSeq = 0;
    uint32_t m_lastLogSeq = 0;
    uint32_t m_sdiState = 0;
    uint32_t m_configDone = 0;
    int32_t m_memoryMapSet = 0;
    CSignalMng m_signal;
    std::unique_ptr<CVideoMng> m_video;
    std::unique_ptr<CAudioMng> m_audio;
    std::unique_ptr<CTeskMng> m_chips;
    std::unique_ptr<CRs422Mng> m_rs422;
};

} // namespace qtx60
