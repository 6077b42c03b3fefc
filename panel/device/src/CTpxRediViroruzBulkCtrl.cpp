#include "CTpxRediViroruzBulkCtrl.h"

#include "KhErrLogApi.h"

#include <new>

namespace {

constexpr int kInitialAttempts = 5;
constexpr int kEmptyingReads = 33;
// Initial request: sequence 0xFFFFFFFF, command 0x07, payload FF FF FF FF.
const BYTE kInitialRequest[10] = {0xFF, 0xFF, 0xFF, 0xFF, 0x07, 0x04, 0xFF, 0xFF, 0xFF, 0xFF};

} // namespace

CTpxRediViroruzBulkCtrl::~CTpxRediViroruzBulkCtrl()
{
    while (m_initCount.load() > 0)
        Uninitialize();
    if (m_ownsCentral)
        delete m_pCTpxRediViroruzCentral;
}

uint32_t CTpxRediViroruzBulkCtrl::nextSequence(std::atomic<uint32_t>& counter)
{
    uint32_t value = ++counter;
    if (value >= 4096) {
        // Whoever crosses the limit starts the count again at 0.
        uint32_t expected = value;
        counter.compare_exchange_strong(expected, 0);
        value = 0;
    }
    return value;
}

HRESULT CTpxRediViroruzBulkCtrl::Initialize()
{
    return Initialize(nullptr);
}

HRESULT CTpxRediViroruzBulkCtrl::Initialize(CTpxRediViroruzCentral* shared)
{
    if (m_initCount.load() != 0)
        return 0;
    if (shared) {
        if (m_ownsCentral && m_pCTpxRediViroruzCentral != shared)
            delete m_pCTpxRediViroruzCentral;
        m_pCTpxRediViroruzCentral = shared;
        m_ownsCentral = false;
    } else if (!m_pCTpxRediViroruzCentral) {
        m_pCTpxRediViroruzCentral = new (std::nothrow) CTpxRediViroruzCentral;
        m_ownsCentral = true;
    }
    if (!m_pCTpxRediViroruzCentral) {
        idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzBulkCtrl::Initialize() m_pCTpxRediViroruzCentral NULL");
        return TPX_E_MISSING;
    }
    if (!m_pCPutIntrSyncCmdLock)
        m_pCPutIntrSyncCmdLock = new (std::nothrow) CKhCriticalSection;
    if (!m_pCPutIntrSyncCmdLock) {
        idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzBulkCtrl::Initialize() m_pCPutIntrSyncCmdLock NULL");
        return TPX_E_MISSING;
    }
    if (!m_pCPutCmdLock)
        m_pCPutCmdLock = new (std::nothrow) CKhCriticalSection;
    if (!m_pCPutCmdLock) {
        idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzBulkCtrl::Initialize() m_pCPutCmdLock NULL");
        return TPX_E_MISSING;
    }
    if (!m_commandEvent)
        m_commandEvent = new platform::AutoResetEvent(false);
    if (!m_stopEvent)
        m_stopEvent = new platform::AutoResetEvent(false);

    // Twice: the first brings a channel that was left mid-exchange into step.
    PutInitialCmdWithEndpointEmpty();
    HRESULT hr = PutInitialCmdWithEndpointEmpty();
    if (hr < 0) {
        idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzBulkCtrl::PutInitialCmdWithEndpointEmpty() hr=[%08X]",
                 unsigned(hr));
        return hr;
    }
    m_sequence = 0;
    hr = CreateBulkThread();
    if (hr < 0) {
        idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzBulkCtrl::CreateBulkThread() hr=[%08X]", unsigned(hr));
        return hr;
    }
    ++m_initCount;
    return 0;
}

HRESULT CTpxRediViroruzBulkCtrl::Uninitialize()
{
    const int32_t count = m_initCount.load();
    if (count == 0)
        return 0;
    if (count == 1) {
        // Asked to end and joined; an exchange in progress ends within its
        // own bounded waits.
        if (m_thread.joinable()) {
            m_stopEvent->set();
            m_thread.join();
        }
        delete m_pCPutCmdLock;
        m_pCPutCmdLock = nullptr;
        delete m_pCPutIntrSyncCmdLock;
        m_pCPutIntrSyncCmdLock = nullptr;
        delete m_commandEvent;
        m_commandEvent = nullptr;
        delete m_stopEvent;
        m_stopEvent = nullptr;
    }
    --m_initCount;
    return 0;
}

HRESULT CTpxRediViroruzBulkCtrl::exchange(BulkCommandPacket& request, BulkCommandPacket& reply, bool bulkTest)
{
    const char* name = bulkTest ? "PutCmdForBulkTest" : "PutCmd";
    if (!m_pCTpxRediViroruzCentral) {
        idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzBulkCtrl::%s() m_pCTpxRediViroruzCentral NULL", name);
        return TPX_E_MISSING;
    }
    request.setSequence(nextSequence(m_sequence));
    const BYTE expected = reply.length();
    HRESULT hr = m_pCTpxRediViroruzCentral->WriteData(request.bytes, DWORD(request.length()) + kBulkHeaderSize);
    if (hr >= 0)
        hr = m_pCTpxRediViroruzCentral->ReadData(reply.bytes, DWORD(expected) + kBulkHeaderSize);
    if (hr < 0) {
        idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzBulkCtrl::%s() hr=[%08X]", name, unsigned(hr));
        return hr;
    }
    if (reply.sequence() != request.sequence()) {
        idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzBulkCtrl::%s() BulkOutSeqNo=[%d], BulkInSeqNo=[%d] hr=[%08X]",
                 name, int(request.sequence()), int(reply.sequence()), unsigned(TPX_E_SEQUENCE));
        return TPX_E_SEQUENCE;
    }
    const bool badCode = bulkTest ? reply.code() != 0x97 : reply.code() == request.code();
    if (badCode) {
        idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzBulkCtrl::%s() BulkOutSeqNo=[%d], BulkInSeqNo=[%d] hr=[%08X]",
                 name, int(request.sequence()), int(reply.sequence()), unsigned(TPX_E_REPLY_CODE));
        return TPX_E_REPLY_CODE;
    }
    return 0;
}

HRESULT CTpxRediViroruzBulkCtrl::PutCmd(BulkCommandPacket& request, BulkCommandPacket& reply)
{
    return exchange(request, reply, false);
}

HRESULT CTpxRediViroruzBulkCtrl::PutCmdForBulkTest(BulkCommandPacket& request, BulkCommandPacket& reply)
{
    return exchange(request, reply, true);
}

HRESULT CTpxRediViroruzBulkCtrl::PutCommand(BulkCommandPacket& request, BulkCommandPacket& reply)
{
    if (!m_pCPutCmdLock) {
        idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzBulkCtrl::PutCommand() m_pCPutCmdLock NULL");
        return TPX_E_MISSING;
    }
    std::lock_guard<CKhCriticalSection> g(*m_pCPutCmdLock);
    const HRESULT hr = PutCmd(request, reply);
    if (hr < 0)
        idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzBulkCtrl::PutCommand() hr=[%X], BulkOutSeqNo=[%d], BulkInSeqNo=[%d]",
                 unsigned(hr), int(request.sequence()), int(reply.sequence()));
    return hr;
}

HRESULT CTpxRediViroruzBulkCtrl::PutCommandForBulkTest(BulkCommandPacket& request, BulkCommandPacket& reply)
{
    if (!m_pCPutCmdLock) {
        idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzBulkCtrl::PutCommandForBulkTest() m_pCPutCmdLock NULL");
        return TPX_E_MISSING;
    }
    std::lock_guard<CKhCriticalSection> g(*m_pCPutCmdLock);
    const HRESULT hr = PutCmdForBulkTest(request, reply);
    if (hr < 0)
        idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzBulkCtrl::PutCommandForBulkTest() hr=[%X], BulkOutSeqNo=[%d], BulkInSeqNo=[%d]",
                 unsigned(hr), int(request.sequence()), int(reply.sequence()));
    return hr;
}

HRESULT CTpxRediViroruzBulkCtrl::PutInitialCommand()
{
    if (!m_pCTpxRediViroruzCentral)
        return TPX_E_MISSING;
    HRESULT hr = m_pCTpxRediViroruzCentral->WriteData(kInitialRequest, sizeof kInitialRequest);
    if (hr < 0) {
        idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzBulkCtrl::WriteData() hr=[%08X]", unsigned(hr));
        return hr;
    }
    BYTE reply[13] = {};
    hr = m_pCTpxRediViroruzCentral->ReadData(reply, sizeof reply);
    if (hr >= 0) {
        const uint32_t seq = uint32_t(reply[0]) | uint32_t(reply[1]) << 8 | uint32_t(reply[2]) << 16 |
                             uint32_t(reply[3]) << 24;
        if (seq == 0xFFFFFFFFu && reply[4] == 0x17 && reply[9] == 0xFF && reply[10] == 0xFF && reply[11] == 0xFF &&
            reply[12] == 0xFF)
            return 0;
        idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzBulkCtrl::PutInitialCommand() Status LOG : Sequential "
                 "No.=[%X] : Status Type=[%02X], ucData[3]-[6]=[%02X %02X %02X %02X] hr=[%08X]",
                 seq, reply[4], reply[9], reply[10], reply[11], reply[12], unsigned(TPX_E_INITIAL_REPLY));
        idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzBulkCtrl::PutInitialCommand() hr=[%08X]",
                 unsigned(TPX_E_INITIAL_REPLY));
        return TPX_E_INITIAL_REPLY;
    }
    idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzBulkCtrl::ReadData() hr=[%08X]", unsigned(hr));
    hr = EmptyOfBulkInEndpoint();
    if (hr < 0) {
        idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzBulkCtrl::EmptyOfBulkInEndpoint() hr=[%08X]", unsigned(hr));
        return hr;
    }
    hr = GetFirmStatus();
    if (hr < 0) {
        idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzBulkCtrl::GetFirmStatus() hr=[%08X]", unsigned(hr));
        return hr;
    }
    idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzBulkCtrl::GetFirmStatus() hr=[%08X]",
             unsigned(TPX_E_INITIAL_REPLY));
    return TPX_E_INITIAL_REPLY;
}

HRESULT CTpxRediViroruzBulkCtrl::PutInitialCmdWithEndpointEmpty()
{
    HRESULT hr = 0;
    for (int attempt = 0; attempt < kInitialAttempts; ++attempt) {
        hr = PutInitialCommand();
        if (hr >= 0) {
            idbg_api("01 SUCCESS <TPXREDIVIRORUZ> CTpxRediViroruzBulkCtrl::PutInitialCommand() hr=[%08X]", unsigned(hr));
            return 0;
        }
        if (m_pCTpxRediViroruzCentral)
            m_pCTpxRediViroruzCentral->AbortPipe();
        const HRESULT emptied = EmptyOfBulkInEndpoint();
        if (emptied < 0)
            idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzBulkCtrl::EmptyOfBulkInEndpoint() hr=[%08X]",
                     unsigned(emptied));
        idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzBulkCtrl::PutInitialCommand() hr=[%08X]", unsigned(hr));
    }
    return hr;
}

HRESULT CTpxRediViroruzBulkCtrl::EmptyOfBulkInEndpoint()
{
    if (!m_pCTpxRediViroruzCentral) {
        idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzBulkCtrl::EmptyOfBulkInEndpoint() m_pCTpxRediViroruzCentral NULL");
        return TPX_E_MISSING;
    }
    HRESULT hr = 0;
    for (int count = 0; count < kEmptyingReads; ++count) {
        BYTE buffer[kBulkPacketSize];
        hr = m_pCTpxRediViroruzCentral->ReadData(buffer, sizeof buffer);
        if (hr == TPX_E_READ_TIMEOUT) {
            idbg_api("01 SUCCESS <TPXREDIVIRORUZ> CTpxRediViroruzBulkCtrl::EmptyOfBulkInEndpoint() Read Loop Count=[%d] hr=[%08X]",
                     count, unsigned(hr));
            return 0;
        }
        idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzBulkCtrl::EmptyOfBulkInEndpoint() Read Loop Count=[%d]  hr=[%X]",
                 count, unsigned(hr));
    }
    return hr;
}

HRESULT CTpxRediViroruzBulkCtrl::GetFirmStatus()
{
    BulkCommandPacket request = BulkCommandPacket::request(0x06);
    BulkCommandPacket reply = BulkCommandPacket::reply(3);
    const HRESULT hr = PutCommand(request, reply);
    if (hr < 0)
        return hr;
    if (reply.status() < 2)
        return 0;
    const unsigned code = (unsigned(reply.payload()[1]) | unsigned(reply.payload()[2]) << 8) & 0x3FF;
    const HRESULT failed = static_cast<HRESULT>(0x8000D400u | code);
    idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzBulkCtrl::GetFirmStatus() hr=[%08X]", unsigned(failed));
    return failed;
}

HRESULT CTpxRediViroruzBulkCtrl::CreateBulkThread()
{
    if (m_thread.joinable())
        return 0;
    try {
        m_thread = std::thread([this] { ThreadRoutine(); });
    } catch (const std::system_error& e) {
        idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzBulkCtrl::CreateBulkThread() hr=[%X] ErrorCode=[%d]",
                 unsigned(TPX_E_BULK_THREAD), e.code().value());
        return TPX_E_BULK_THREAD;
    }
    return 0;
}

bool CTpxRediViroruzBulkCtrl::GetIntrSyncCommand(BulkCommandPacket& request)
{
    if (!m_pCPutIntrSyncCmdLock)
        return false;
    std::lock_guard<CKhCriticalSection> g(*m_pCPutIntrSyncCmdLock);
    if (!m_pending)
        return false;
    request = m_intrSyncCommand;
    m_pending = false;
    return true;
}

void CTpxRediViroruzBulkCtrl::PutIntrSyncCommand(const BulkCommandPacket& request)
{
    if (!m_pCPutIntrSyncCmdLock)
        return;
    {
        std::lock_guard<CKhCriticalSection> g(*m_pCPutIntrSyncCmdLock);
        m_intrSyncCommand = request;
        m_pending = true;
    }
    if (m_commandEvent)
        m_commandEvent->set();
}

void CTpxRediViroruzBulkCtrl::ThreadRoutine()
{
    for (;;) {
        const int which = platform::waitAny({m_stopEvent, m_commandEvent}, platform::kInfinite);
        if (which == 0)
            return;
        if (which != 1)
            continue;
        BulkCommandPacket request;
        if (!GetIntrSyncCommand(request))
            continue;
        BulkCommandPacket reply = BulkCommandPacket::reply(19);
        HRESULT hr;
        {
            std::lock_guard<CKhCriticalSection> g(*m_pCPutCmdLock);
            hr = PutCmd(request, reply);
        }
        if (hr < 0) {
            idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzBulkCtrl::ThreadRoutine() hr=[%08X]", unsigned(hr));
            return;
        }
    }
}
