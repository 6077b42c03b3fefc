// A deck command sent over and over on an RS-422 port in step with the
// video (the card does the sending and the timing); every completed cycle
// the acknowledgement records the card collected are printed.
#pragma once

#include "CLogMng.h"
#include "shell/CardLib.h"

#include <cstdint>

class CRs422 : public CThreadBase
{
public:
    CRs422(boost::shared_ptr<cardlib::IQtx60RscRs422> port, CLogMng* log);
    ~CRs422() override;

    // command: words of the command bytes (memory order); cycleMode bits 4-7
    // the pacing SDI port, bits 0-3 the check interval.
    int SetCycParam(const uint32_t* command, int length, int maskWidth, int maskAddress, int maskBits,
                    int cycleMode);
    int Init(uint32_t rxSize, void (*done)(void*), void* doneContext, int waitReady);
    virtual int Start(int unused1 = -1, int unused2 = -1, int unused3 = 0, int unused4 = 0);
    virtual int Stop(int unused1, int unused2, int unused3, int waitMs);
    virtual int IsThreadRunning(int index) { return index >= 0 && index < kSlots && IsRunning(index) ? 1 : 0; }
    virtual void SetLogLevel(int level) { m_LogLevel = level; }
    int PrintCycAck();

    const KvbIf::Rs422CyclicRecord& CycParam() const { return m_CycParam; }

protected:
    int ThreadInit(int index) override;
    unsigned ThreadCore(int index) override;

private:
    unsigned Rs422Main();

    boost::shared_ptr<cardlib::IQtx60RscRs422> m_RscRs422;
    CLogMng* m_Log;
    void (*m_DoneCallback)(void*) = nullptr;
    void* m_DoneContext = nullptr;
    uint32_t m_Port = 0;
    uint8_t m_Command[8] = {};
    KvbIf::Rs422CyclicRecord m_CycParam{};
    int m_LogLevel = 4;
    // Word 0 the engine's number, the rest 0.
    uint32_t m_CallbackContext[8] = {};
    uint8_t* m_RxBuffer = nullptr;
    uint32_t m_RxSize = 0;
};
