// Firmware download: the process-wide download controller (own connection,
// own sequence counter), the S-record file reader and the download manager.
#pragma once

#include "BulkPacket.h"
#include "CKhCriticalSection.h"
#include "CTpxRediViroruzConnect.h"
#include "TpxRediViroruz.h"

#include <atomic>
#include <cstdio>
#include <string>

// Record classes of an S-record line.
enum class SRecordClass { Header, Data, End };

constexpr HRESULT TPX_E_BUSY_TIMEOUT = TPX_E_CONTROL_TIMEOUT;
constexpr int kMaxCompletionChecks = 256;
constexpr int kMaxInitialReplies = 257;
constexpr int kMaxDataPerCommand = 118;
constexpr DWORD kExternalFlashPauseMs = 3000;

class CTpxRediViroruzDownloadCtrl
{
public:
    CTpxRediViroruzDownloadCtrl() = default;
    ~CTpxRediViroruzDownloadCtrl();

    HRESULT Initialize();
    HRESULT InitializeForAddPanel(const PanelDeviceInfo* info);
    HRESULT Uninitialize();

    HRESULT DownloadInitialize();
    HRESULT GetCompletionCheck();
    HRESULT GetDIPSwitch(BYTE* value);
    HRESULT GetFirmStatus(int32_t* value, BYTE* status);
    HRESULT PutDownloadStart();
    HRESULT PutExternalFlash(BYTE block);
    HRESULT PutDownloadData(BYTE count, uint32_t address, const BYTE* data);
    HRESULT PutDownloadStop();
    HRESULT PutDownloadCancel();
    HRESULT PutInitialCommand();

    static CTpxRediViroruzDownloadCtrl& instance();

private:
    HRESULT PutCommand(BulkCommandPacket& request, BulkCommandPacket& reply);
    // Exchange with the busy rule (status 2-3 busy) or the plain rule.
    HRESULT busyCommand(const char* op, BYTE code, const BYTE* payload, BYTE length);
    HRESULT plainCommand(const char* op, BYTE code, BYTE replyLength, BulkCommandPacket& reply);

    CTpxRediViroruzCentral m_central;
    bool m_open = false;
    std::atomic<uint32_t> m_sequence{0};
};

class CTpxRediViroruzDownloadFile
{
public:
    ~CTpxRediViroruzDownloadFile() { Close(); }
    HRESULT Initialize(const std::string& path);
    void Close();
    uint32_t size() const { return m_size; }

    // Reads "S", the type and the count, then the address.
    HRESULT GetDownloadRecordeInfo(uint32_t& address, int& addressDigits, int& dataDigits, SRecordClass& cls,
                                   uint32_t& sum);
    HRESULT GetDownloadData(int dataDigits, BYTE* out, uint32_t& sum);
    HRESULT GetRecordCheckSumCode(BYTE& checksum);

private:
    // Reads up to n characters; false on a read error.
    bool readChars(char* out, size_t n, size_t& got);

    std::FILE* m_file = nullptr;
    uint32_t m_size = 0;
};

class CTpxRediViroruzDownload : public CTpxRediViroruzDownloadMgr
{
public:
    CTpxRediViroruzDownload() = default;
    ~CTpxRediViroruzDownload() override;

    HRESULT Initialize() override;
    HRESULT InitializeForAddPanel(const PanelDeviceInfo* info);
    HRESULT Release() override;
    HRESULT ExecuteDownload(uint32_t kind, const char16_t* path, uint32_t block) override;
    HRESULT GetDownloadTransDataSize(uint32_t* out) override;
    HRESULT CancelDownload() override;
    HRESULT GetFirmStatus(int32_t* value, BYTE* status) override;
    HRESULT GetDIPSwitch(BYTE* value) override;
    HRESULT DownloadInitialize() override;

    static constexpr uint32_t kRunning = 1;
    static constexpr uint32_t kEndOfFile = 16;
    static constexpr uint32_t kCancelRequested = 256;

    // Address offset of a download kind and block; false for an unknown kind.
    static bool addressOffset(uint32_t kind, uint32_t block, uint32_t& offset);

private:
    HRESULT sendNextRecord();
    HRESULT waitWhileBusy(HRESULT first);
    HRESULT run(uint32_t kind, const std::string& path, uint32_t block);

    CTpxRediViroruzDownloadFile m_file;
    CKhCriticalSection m_lock;
    uint32_t m_offset = 0;
    uint32_t m_transferred = 0;
    uint32_t m_state = kRunning;
};
