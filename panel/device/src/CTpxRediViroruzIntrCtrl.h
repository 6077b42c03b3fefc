// The interrupt channel of one panel: a thread reads one 48-byte report at a
// time and hands key, dial, LED and error changes to the owning system
// manager.
#pragma once

#include "CTpxRediViroruzConnect.h"
#include "platform/AutoResetEvent.h"

#include <atomic>
#include <mutex>
#include <thread>

class CTpxRediViroruzSystem;

constexpr int kInterruptRecordSize = 48;
constexpr uint16_t kLeverEnd = 1599;
constexpr uint16_t kDefaultFaderThreshold = 4;
constexpr const char* kFaderFile = "\\ProgramData\\Kuvo\\KDS-QVR9\\fader.txt";

// The change rules of the interrupt reports, apart from the thread so that
// they can be followed report by report.
class InterruptReportRules
{
public:
    explicit InterruptReportRules(uint16_t threshold) : m_threshold(threshold) { reset(); }
    // A new thread starts the first-report flags again.
    void reset();

    struct Outcome
    {
        bool error = false;
        int32_t errorCode = 0;
        bool keys = false;        // key callback with the record's bitmap
        bool dial = false;        // dial callback with dial[]
        bool led = false;         // LED callback with the record's LED bytes
        BYTE dial16[16] = {};
    };
    Outcome apply(const BYTE* record48);
    void setThreshold(uint16_t t) { m_threshold = t; }
    uint16_t threshold() const { return m_threshold; }

private:
    uint16_t m_threshold;
    bool m_firstDial = true;
    bool m_firstLed = true;
    bool m_keyHeld = false;
    uint32_t m_lastCounter = 0;
    BYTE m_previousDial[16] = {};
    uint16_t m_history[9] = {};
    uint32_t m_lastLedWord = 0;
    BYTE m_lastLedByte = 0;
};

// Reads the lever threshold file: one number, 4 when missing or unreadable.
uint16_t readFaderThreshold();

class CTpxRediViroruzIntrCtrl
{
public:
    CTpxRediViroruzIntrCtrl() = default;
    virtual ~CTpxRediViroruzIntrCtrl();

    HRESULT Initialize();
    HRESULT Initialize(CTpxRediViroruzCentral* shared);
    HRESULT CreateIntrThread();
    void StopIntrThread();
    HRESULT Uninitialize();

    void SetSystem(CTpxRediViroruzSystem* system) { m_system = system; }
    void SetFaderThreshold(uint16_t threshold) { m_threshold = threshold; }
    uint16_t GetFaderThreshold() const { return m_threshold; }
    bool threadExists() const { return m_thread.joinable(); }

private:
    void ThreadRoutine();

    CTpxRediViroruzCentral* m_pCTpxRediViroruzCentral = nullptr;
    bool m_ownsCentral = false;
    std::thread m_thread;
    platform::AutoResetEvent* m_stopEvent = nullptr;
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_exited{false};
    std::atomic<uint16_t> m_threshold{kDefaultFaderThreshold};
    std::atomic<int32_t> m_initCount{0};
    CTpxRediViroruzSystem* m_system = nullptr;
};
