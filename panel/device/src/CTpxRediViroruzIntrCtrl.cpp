#include "CTpxRediViroruzIntrCtrl.h"

#include "CTpxRediViroruzSystem.h"
#include "KhErrLogApi.h"
#include "platform/NativePath.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>

namespace {

uint16_t le16(const BYTE* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

uint32_t le32(const BYTE* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace

uint16_t readFaderThreshold()
{
    std::ifstream in(platform::nativePath(kFaderFile));
    if (!in)
        return kDefaultFaderThreshold;
    uint16_t value = kDefaultFaderThreshold;
    unsigned long read = 0;
    if (in >> read && read <= 0xFFFF)
        value = uint16_t(read);
    return value;
}

void InterruptReportRules::reset()
{
    m_firstDial = true;
    m_firstLed = true;
    m_keyHeld = false;
    m_lastCounter = 0;
}

InterruptReportRules::Outcome InterruptReportRules::apply(const BYTE* record)
{
    Outcome out;
    if (record[0] == 1) {
        out.error = true;
        out.errorCode = static_cast<int32_t>(0x8000D400u | record[4]);
        return out;
    }
    // Keys: every record while a key of the first four bytes is down, then
    // one release report.
    const BYTE* keys = record + 8;
    if (keys[0] | keys[1] | keys[2] | keys[3]) {
        out.keys = true;
        m_keyHeld = true;
    } else if (m_keyHeld) {
        out.keys = true;
        m_keyHeld = false;
    }

    const BYTE* dial = record + 24;
    const uint32_t counter = le32(record + 4);
    const uint16_t position = le16(dial);
    if (m_firstDial) {
        std::memcpy(m_previousDial, dial, 16);
        m_firstDial = false;
    }
    auto shiftIn = [this](uint16_t p) {
        std::memmove(m_history + 1, m_history, sizeof(uint16_t) * 8);
        m_history[0] = p;
    };
    if (std::memcmp(dial, m_previousDial, 16) == 0) {
        shiftIn(position);
        if (counter != m_lastCounter) {
            m_lastCounter = counter;
            std::memcpy(m_previousDial, dial, 16);
            std::memcpy(out.dial16, dial, 16);
            out.dial16[2] = 0;
            out.dial = true;
        }
    } else {
        const bool otherChanged = std::memcmp(dial + 2, m_previousDial + 2, 14) != 0;
        bool moving = true;
        for (int k = 0; k < 8; ++k)
            if (m_history[k] == m_history[k + 1])
                moving = false;
        const int distance = std::abs(int(m_history[0]) - int(position));
        bool lever;
        if (position == 0 || position == kLeverEnd)
            lever = distance != 0;
        else
            lever = moving || distance >= int(m_threshold);
        m_lastCounter = counter;
        std::memcpy(m_previousDial, dial, 16);
        shiftIn(position);
        if (otherChanged || lever) {
            std::memcpy(out.dial16, dial, 16);
            out.dial16[2] = lever ? 1 : 0;
            out.dial = true;
        }
    }

    const uint32_t ledWord = le32(record + 40);
    const BYTE ledByte = record[44];
    if (m_firstLed || ledWord != m_lastLedWord || ledByte != m_lastLedByte) {
        m_firstLed = false;
        m_lastLedWord = ledWord;
        m_lastLedByte = ledByte;
        out.led = true;
    }
    return out;
}

CTpxRediViroruzIntrCtrl::~CTpxRediViroruzIntrCtrl()
{
    StopIntrThread();
    if (m_ownsCentral)
        delete m_pCTpxRediViroruzCentral;
}

HRESULT CTpxRediViroruzIntrCtrl::Initialize()
{
    return Initialize(nullptr);
}

HRESULT CTpxRediViroruzIntrCtrl::Initialize(CTpxRediViroruzCentral* shared)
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
        idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzIntrCtrl::Initialize() m_pCTpxRediViroruzCentral NULL");
        return TPX_E_MISSING;
    }
    ++m_initCount;
    m_threshold = readFaderThreshold();
    return 0;
}

HRESULT CTpxRediViroruzIntrCtrl::Uninitialize()
{
    if (m_initCount.load() > 0)
        --m_initCount;
    return 0;
}

HRESULT CTpxRediViroruzIntrCtrl::CreateIntrThread()
{
    if (m_thread.joinable())
        return 0;
    if (!m_stopEvent)
        m_stopEvent = new platform::AutoResetEvent(false);
    m_stopping = false;
    m_exited = false;
    try {
        m_thread = std::thread([this] {
            ThreadRoutine();
            m_exited = true;
        });
    } catch (const std::system_error& e) {
        idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzIntrCtrl::CreateIntrThread() hr=[%X], ErrorCode=[%d]",
                 unsigned(TPX_E_INTR_THREAD), e.code().value());
        return TPX_E_INTR_THREAD;
    }
    return 0;
}

void CTpxRediViroruzIntrCtrl::StopIntrThread()
{
    if (!m_stopEvent || !m_thread.joinable())
        return;
    // The read in progress is cancelled rather than waited out (up to 10 s),
    // and the thread is joined, never killed.
    m_stopping = true;
    m_stopEvent->set();
    // Cancelled until the thread has gone: a read it issued just after the
    // first cancel is cancelled by the next.
    while (!m_exited) {
        if (m_pCTpxRediViroruzCentral)
            m_pCTpxRediViroruzCentral->CancelInterruptRead();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    m_thread.join();
    delete m_stopEvent;
    m_stopEvent = nullptr;
}

void CTpxRediViroruzIntrCtrl::ThreadRoutine()
{
    InterruptReportRules rules(m_threshold);
    for (;;) {
        if (m_stopEvent->wait(0) || m_stopping)
            return;
        if (!m_pCTpxRediViroruzCentral) {
            idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzIntrCtrl::ThreadRoutine() m_pCTpxRediViroruzCentral NULL");
            return;
        }
        BYTE record[kInterruptRecordSize] = {};
        const HRESULT hr = m_pCTpxRediViroruzCentral->GetInterruptData(record, sizeof record);
        if (m_stopping)
            return;
        // A quiet panel is not a broken one: a read that timed out is read again.
        if (hr == TPX_E_INTR_TIMEOUT)
            continue;
        if (hr < 0) {
            idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzIntrCtrl::ThreadRoutine() hr=[%08X]", unsigned(hr));
            return;
        }
        rules.setThreshold(m_threshold);
        const InterruptReportRules::Outcome out = rules.apply(record);
        CTpxRediViroruzSystem* system = m_system;
        if (!system)
            continue;
        if (out.error) {
            system->OnRediViroruzDeviceError(out.errorCode);
            continue;
        }
        if (out.keys)
            system->OnKeyDataChanged(record + 8, nullptr);
        if (out.dial)
            system->OnDialDataChanged(out.dial16);
        if (out.led)
            system->OnLedDataChanged(record + 40);
    }
}
