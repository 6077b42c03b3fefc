// The per-panel bulk command channel: numbered request/reply exchanges under
// one lock, the initial exchange that brings the channel into step, and the
// bulk worker thread.
#pragma once

#include "BulkPacket.h"
#include "CKhCriticalSection.h"
#include "CTpxRediViroruzConnect.h"
#include "platform/AutoResetEvent.h"

#include <atomic>
#include <thread>

class CTpxRediViroruzBulkCtrl
{
public:
    CTpxRediViroruzBulkCtrl() = default;
    virtual ~CTpxRediViroruzBulkCtrl();

    HRESULT Initialize();
    HRESULT Initialize(CTpxRediViroruzCentral* shared);
    HRESULT Uninitialize();

    HRESULT PutCommand(BulkCommandPacket& request, BulkCommandPacket& reply);
    HRESULT PutCommandForBulkTest(BulkCommandPacket& request, BulkCommandPacket& reply);
    HRESULT PutCmd(BulkCommandPacket& request, BulkCommandPacket& reply);
    HRESULT PutCmdForBulkTest(BulkCommandPacket& request, BulkCommandPacket& reply);

    HRESULT PutInitialCommand();
    HRESULT PutInitialCmdWithEndpointEmpty();
    HRESULT EmptyOfBulkInEndpoint();
    HRESULT GetFirmStatus();
    HRESULT CreateBulkThread();
    bool GetIntrSyncCommand(BulkCommandPacket& request);
    void PutIntrSyncCommand(const BulkCommandPacket& request);

    // The next sequence number: 1 .. 4095, then 0.
    static uint32_t nextSequence(std::atomic<uint32_t>& counter);

private:
    HRESULT exchange(BulkCommandPacket& request, BulkCommandPacket& reply, bool bulkTest);
    void ThreadRoutine();

    CTpxRediViroruzCentral* m_pCTpxRediViroruzCentral = nullptr;
    bool m_ownsCentral = false;
    BulkCommandPacket m_intrSyncCommand;
    CKhCriticalSection* m_pCPutCmdLock = nullptr;
    CKhCriticalSection* m_pCPutIntrSyncCmdLock = nullptr;
    platform::AutoResetEvent* m_commandEvent = nullptr;
    platform::AutoResetEvent* m_stopEvent = nullptr;
    std::thread m_thread;
    std::atomic<uint32_t> m_sequence{0};
    bool m_pending = false;
    std::atomic<int32_t> m_initCount{0};
};
