#include "CTeskDecMng.h"

#include <cstring>
#include <new>

namespace qtx60 {

namespace {

constexpr uint32_t kStagingSize = 0xC00000;
constexpr uint32_t kSliceSize = 0x400000;

uint32_t get32(const uint8_t* p, uint32_t offset)
{
    uint32_t v;
    std::memcpy(&v, p + offset, 4);
    return v;
}

} // namespace

CTeskDecMng::CTeskDecMng(CCmdPkt* packets, CVmx214Base* board, uint32_t memoryMapFlag)
    : CBaseMng(packets, board), m_memoryMapFlag(memoryMapFlag)
{
    m_stagingRaw = new (std::nothrow) uint8_t[kStagingSize + 1024];
    uint8_t* staging = m_stagingRaw
        ? reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(m_stagingRaw) + 1023) & ~uintptr_t(1023))
        : nullptr;
    for (uint32_t i = 0; i < 3 && staging; ++i)
        m_controls[i].reset(new (std::nothrow) CTeskDecCtrl(packets, board, i, staging + i * kSliceSize));
}

CTeskDecMng::~CTeskDecMng()
{
    for (auto& c : m_controls)
        c.reset();
    delete[] m_stagingRaw;
}

uint32_t CTeskDecMng::Reset(uint32_t control, uint32_t clearFlag)
{
    if (control != 0 || !m_controls[0])
        return kDecBadControl;
    return m_controls[0]->Reset(clearFlag);
}

void CTeskDecMng::SetStatusCallback(DecStatusCallback callback, uint8_t* context)
{
    m_statusCallback = callback;
    m_statusContext = context;
}

uint32_t CTeskDecMng::OpenChannel(int32_t* outHandle, uint32_t hint)
{
    const uint32_t candidates = ((hint >> 4) & 0xF) ? 2 : 1;
    for (uint32_t i = 0; i < candidates; ++i) {
        CTeskDecCtrl* c = m_controls[i].get();
        if (c && c->State() == kDecFree) {
            c->SetState(kDecAllocated);
            m_initialised = true;
            if (outHandle)
                *outHandle = static_cast<int32_t>(i << 4 | m_chip);
            return 0;
        }
    }
    if (outHandle)
        *outHandle = -1;
    return kDecNoFreeControl;
}

uint32_t CTeskDecMng::Start(CDecData* source, uint32_t handleWord, int32_t speed, uint32_t startPosition)
{
    CTeskDecCtrl* c = m_controls[0].get();
    if (!c)
        return kNotReady;
    const uint32_t channels = ChannelCount();
    uint32_t slice = (m_areaSize == 0 || channels == 0) ? 0x1000000 : m_areaSize / channels;
    slice &= ~0xFFFFu;
    return c->Start(source, m_chip, handleWord, speed, startPosition, m_areaStart, slice);
}

uint32_t CTeskDecMng::Begin(uint32_t limit, uint32_t startValue) { return m_controls[0]->Begin(limit, startValue); }
uint32_t CTeskDecMng::Stop() { return m_controls[0]->Stop(); }
uint32_t CTeskDecMng::Step(uint32_t step, uint32_t value) { return m_controls[0]->Step(step, value); }

uint32_t CTeskDecMng::Scrub(int32_t frame, uint32_t value, uint32_t prefetch, uint32_t modeWord)
{
    if (m_active != 0)
        Resume(0);
    return m_controls[0]->Scrub(frame, value, prefetch, modeWord);
}

uint32_t CTeskDecMng::Terminate(uint32_t flags)
{
    uint32_t result = m_controls[0]->Terminate(flags);
    if (result == kDecWrongState && m_controls[0]->State() < kDecStarted)
        return result;
    m_initialised = false;
    m_active = -1;
    return result;
}

// Hold and resume keep the guards they were given: nothing makes control 0
// the active control, so hold is refused and resume finds no held control.
uint32_t CTeskDecMng::Hold()
{
    if (m_active != 0)
        return kDecBadControl;
    uint32_t result = m_controls[0]->Hold();
    m_active = -1;
    return result;
}

uint32_t CTeskDecMng::Resume(uint32_t)
{
    if (m_controls[0]->State() != kDecHeld)
        return kDecWrongState;
    m_active = 0;
    return m_controls[0]->Resume();
}

uint32_t CTeskDecMng::SetEs(EsRecord* record, const uint8_t* data) { return m_controls[0]->SetEs(record, data); }

uint32_t CTeskDecMng::SetSpeed(int32_t speed, uint32_t value, uint32_t extra)
{
    CTeskDecCtrl* c = m_controls[0].get();
    uint32_t result = c->SetSpeed(speed, value, extra);
    if (c->State() == kDecPlaying && c->Speed() == 0)
        c->SetState(kDecPaused);
    else if (c->State() == kDecPaused && c->Speed() != 0)
        c->SetState(kDecPlaying);
    return result;
}

int32_t CTeskDecMng::GetSpeed(uint32_t) { return m_controls[0]->Speed(); }
uint32_t CTeskDecMng::ClearBuffers(const void* record) { return m_controls[0]->ClearBuffers(record); }
uint32_t CTeskDecMng::Restart() { return m_controls[0]->Restart(); }

uint32_t CTeskDecMng::GetStatus(uint32_t, uint32_t* outPosition, uint32_t* outCount, uint32_t* outWord)
{
    return m_controls[0]->GetStatus(outPosition, outCount, outWord);
}

uint32_t CTeskDecMng::RequestInfo(uint32_t) { return m_packets->DecInfo(0); }
uint32_t CTeskDecMng::RequestStreamInfo(uint32_t) { return m_packets->StrmInf(0); }

void CTeskDecMng::OnDecoderResult(uint32_t resultId, const uint8_t* record)
{
    if (!record)
        return;
    CTeskDecCtrl* c = m_controls[0].get();
    switch (resultId) {
    case 2:
        c->OnMove(get32(record, 24), get32(record, 28));
        break;
    case 3:
    case 4:
        m_packets->PutResultRing(record);
        break;
    case 5: {
        const uint32_t flag = get32(record, 32), byte = get32(record, 36);
        if (c->OnStatus(get32(record, 20), get32(record, 24), get32(record, 28), flag, byte) && m_statusCallback &&
            m_statusContext) {
            const uint32_t words[3] = {static_cast<uint32_t>(c->DecoderId()), byte, flag};
            std::memcpy(m_statusContext + 20, words, sizeof words);
            m_statusCallback(static_cast<int>(flag), m_statusContext);
        }
        break;
    }
    default:
        break;
    }
}

} // namespace qtx60
