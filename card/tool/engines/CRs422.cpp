#include "CRs422.h"

#include "CallbackRegistry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char* const kMain = "int __thiscall CRs422::Rs422Main(void)";

// A cycle completed.
void OnCycle(void* context)
{
    const auto* words = static_cast<const uint32_t*>(context);
    if (words)
        CallbackRegistry::Post(words[0], 0, CThreadBase::kWork);
}

} // namespace

CRs422::CRs422(boost::shared_ptr<cardlib::IQtx60RscRs422> port, CLogMng* log)
    : m_RscRs422(std::move(port)), m_Log(log)
{
    m_CallbackContext[0] = CallbackRegistry::Add(this);
}

CRs422::~CRs422()
{
    // The thread's end step stops the cycle before the area goes.
    StopAllThreads();
    CallbackRegistry::Remove(m_CallbackContext[0]);
    std::free(m_RxBuffer);
}

int CRs422::SetCycParam(const uint32_t* command, int length, int maskWidth, int maskAddress, int maskBits,
                        int cycleMode)
{
    std::memset(m_Command, 0, sizeof m_Command);
    if (command && length > 0) {
        const size_t words = static_cast<size_t>(length) / 4 + 1;
        std::memcpy(m_Command, command, std::min(words * 4, sizeof m_Command));
    }
    m_CycParam = KvbIf::Rs422CyclicRecord{};
    // Bytes past the eight kept are sent as zeros.
    std::memcpy(m_CycParam.bytes, m_Command, sizeof m_Command);
    m_CycParam.count = static_cast<uint32_t>(length);
    m_CycParam.words[0] = static_cast<uint32_t>(maskWidth);
    m_CycParam.words[1] = static_cast<uint32_t>(maskAddress);
    m_CycParam.words[2] = static_cast<uint32_t>(maskBits);
    m_CycParam.words[3] = static_cast<uint32_t>(cycleMode);
    std::printf("cmd = %02x%02x%02x%02x cycle = %02x\n", m_Command[0], m_Command[1], m_Command[2], m_Command[3],
                static_cast<unsigned>(cycleMode));
    std::fflush(stdout);
    return 0;
}

int CRs422::Init(uint32_t rxSize, void (*done)(void*), void* doneContext, int waitReady)
{
    if (IsRunning(0))
        return 4;
    std::free(m_RxBuffer);
    m_RxBuffer = nullptr;
    m_RxSize = rxSize;
    m_DoneCallback = done;
    m_DoneContext = doneContext;
    if (rxSize == 0)
        return 5;
    if (m_RscRs422) {
        cardlib::ResourceRecord record{};
        const uint32_t r = m_RscRs422->GetResourceInfo(&record);
        if (r != 0)
            return static_cast<int>(r);
        m_Port = record.portNumber;
    }
    void* p = nullptr;
    if (::posix_memalign(&p, 16, (rxSize + 15) & ~15u) != 0)
        return 6;
    std::memset(p, 0, (rxSize + 15) & ~15u);
    m_RxBuffer = static_cast<uint8_t*>(p);
    return StartThread(0, waitReady);
}

int CRs422::Start(int, int, int, int)
{
    if (!IsRunning(0))
        return 4;
    return GoThread(0, 0);
}

int CRs422::Stop(int, int, int, int waitMs)
{
    if (!IsRunning(0))
        return 4;
    return StopThread(0, waitMs, 0);
}

int CRs422::ThreadInit(int index)
{
    return index == 0 && !m_RscRs422 ? -1 : 0;
}

unsigned CRs422::ThreadCore(int index)
{
    return index == 0 ? Rs422Main() : 0;
}

int CRs422::PrintCycAck()
{
    uint8_t area[5][16] = {};
    uint32_t stored = 2;
    // Every record the card reports stored is read; the area of one wake-up
    // holds five, further records reuse its last one.
    for (int k = 0; stored > 1 && k < 256; ++k) {
        uint8_t* record = area[k < 5 ? k : 4];
        uint32_t outSize = 0;
        cardlib::ReadCycAck(*m_RscRs422, record, 16, &outSize, &stored);
        uint32_t w[4];
        std::memcpy(w, record, sizeof w);
        std::printf("CycAck[%x]= %08x %08x Err=%08x stored=%x\n", m_Port, w[1], w[2], w[3], stored);
    }
    std::fflush(stdout);
    return 0;
}

unsigned CRs422::Rs422Main()
{
    if (m_LogLevel > 5) {
        std::printf("%s Start\n", kMain);
        std::fflush(stdout);
    }
    int result = -1;
    if (m_RscRs422) {
        cardlib::ResourceRecord config{};
        reinterpret_cast<uint8_t*>(&config)[8] = 2;
        m_RscRs422->Config(&config);
        result = static_cast<int>(
            cardlib::StartCyclicTx(*m_RscRs422, &OnCycle, m_CallbackContext, m_RxBuffer, m_RxSize, &m_CycParam));
    }
    while (result == 0) {
        uint32_t w = 0;
        const int got = WaitEvent(0, w, -1);
        if (w > 0x3FFFFFFF)
            break;
        if (got && (w & kWork)) {
            PrintCycAck();
            continue;
        }
        std::printf("%s Wait Err. %08x\n", kMain, w);
        std::fflush(stdout);
    }
    if (m_RscRs422)
        cardlib::StartCyclicTx(*m_RscRs422, nullptr, nullptr, nullptr, 0, nullptr);
    std::free(m_RxBuffer);
    m_RxBuffer = nullptr;
    if (m_DoneCallback)
        m_DoneCallback(m_DoneContext);
    if (m_LogLevel > 0) {
        std::printf("Target= %02x Err=%08x\n", m_Port, static_cast<unsigned>(result));
        std::fflush(stdout);
    }
    return static_cast<unsigned>(result);
}
