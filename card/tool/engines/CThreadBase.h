// Base of every worker object of the card tool: four thread slots, each
// started in two steps (an initialisation step that reports its outcome,
// then a wait for the go signal), each fed only through its 32-bit event
// word. Bit 0 is work, 0x40000000 a soft stop, 0x80000000 a hard stop.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

class CThreadBase
{
public:
    static constexpr uint32_t kWork = 0x00000001;
    static constexpr uint32_t kSoftStop = 0x40000000;
    static constexpr uint32_t kHardStop = 0x80000000;
    static constexpr int kSlots = 4;

    CThreadBase();
    virtual ~CThreadBase();
    CThreadBase(const CThreadBase&) = delete;
    CThreadBase& operator=(const CThreadBase&) = delete;

    // 0 started; 1 index above 3; 2 running already or not creatable; 3 the
    // initialisation step failed (only with waitReady).
    int StartThread(int index, int waitReady);
    // 0; 1 index above 3; 2 slot not running.
    int GoThread(int index, int abort);
    // 0 joined; 1 index above 3; 2 slot not running; -1 not ended in time.
    int StopThread(int index, int timeoutMs, int hard);
    // -1 when slot 0 runs; else StartThread (0) and GoThread (0).
    int StartMain(int waitReady);
    void PostEvent(int index, uint32_t bits);
    // 1 bits taken (and cleared), 0 time-out or bad index; -1 waits without
    // a limit.
    int WaitEvent(int index, uint32_t& bits, int timeoutMs);
    uint32_t PeekEvent(int index);
    void ClearEvent(int index);
    // 0 done; 1 index above 3; 2 slot not running; 3 not an accepted value;
    // 4 refused by the system.
    int SetPriority(int index, int priority);
    // which 1: the last initialisation result, else the last non-zero body
    // result; -1 for an index above 3.
    int GetThreadResult(int index, int which);
    bool IsRunning(int index) const;
    void LockData() { m_dataMutex.lock(); }
    void UnlockData() { m_dataMutex.unlock(); }
    void SetTraceLevel(int level) { m_traceLevel = level; }

    // Deadlines of the waits the slots' contract leaves open: the wait for an
    // initialisation step, a stop "without limit" (-1), and the last join of
    // the destructor. Tests shorten them.
    static void SetWaitLimits(int readyMs, int unlimitedStopMs, int destructorJoinMs);

protected:
    virtual int ThreadInit(int) { return 0; }
    virtual unsigned ThreadCore(int) { return 0; }
    virtual int ThreadExit(int) { return 0; }
    // Hard stop of every slot, joined; a derived class calls it first in its
    // destructor, so that no body runs on a half-destroyed object.
    void StopAllThreads(int timeoutMs = 1000);
    std::mutex m_dataMutex;

private:
    // What a slot's thread touches of the base: shared with the thread, so
    // that a thread that outlives its object still finds it.
    struct Shared
    {
        std::mutex stateMutex;
        std::condition_variable startCv[kSlots], readyCv[kSlots], endCv[kSlots];
        int request[kSlots] = {};
        int status[kSlots] = {};
        int initResult[kSlots] = {};
        int coreResult[kSlots] = {};
        bool ended[kSlots] = {};
        int tid[kSlots] = {};
        std::mutex eventMutex[kSlots];
        std::condition_variable eventCv[kSlots];
        uint32_t event[kSlots] = {};
    };
    void Entry(int index, std::shared_ptr<Shared> shared);
    // Joins the slot's ended thread unless another caller has (an engine's
    // own thread and its destructor may both stop a slot).
    void JoinEnded(int index);
    std::shared_ptr<Shared> m_shared;
    std::thread m_thread[kSlots];
    // Guards each slot's thread object: created, looked at, joined or
    // detached from several threads.
    mutable std::mutex m_threadMutex[kSlots];
    int m_traceLevel = 0;
};

// The context the card library hands back to an engine's callbacks: a
// record of eight 32-bit words whose first holds the engine (a pointer
// here); the library writes the words from byte 16 on (word 6 carries a
// count).
struct EngineContext
{
    CThreadBase* engine = nullptr;
    uint32_t words[6] = {};
};
static_assert(sizeof(EngineContext) == 32, "eight words");
