#include "CTeskDecCtrl.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>

namespace qtx60 {

namespace {

constexpr uint32_t kAllOnes = 0xFFFFFFFFu;
constexpr uint32_t kNoPosition = 0x80000000u;
constexpr int32_t kSpeedLimit = 2100;
constexpr uint32_t kSliceSize = 0x400000;
std::atomic<uint32_t> g_terminateWaitMs{300};

// Extra pictures skipped per request at the fastest speeds.
const uint8_t kFastForward[8] = {0, 0, 1, 0, 0, 2, 0, 0};
const uint8_t kFastReverse[8] = {1, 0, 1, 0, 0, 1, 0, 0};

uint32_t roundKiB(uint32_t size) { return (size + 1023u) & ~1023u; }

} // namespace

void CTeskDecCtrl::SetTerminateWaitMs(uint32_t ms) { g_terminateWaitMs = ms; }

CTeskDecCtrl::CTeskDecCtrl(CCmdPkt* packets, CVmx214Base* board, uint32_t control, uint8_t* staging)
    : CBaseMng(packets, board), m_control(control), m_staging(staging)
{
    m_request[0] = 180;
    m_request[2] = kAllOnes;
    m_request[3] = kAllOnes;
}

uint32_t CTeskDecCtrl::CommandWord(uint32_t code) const
{
    uint32_t boardIndex = static_cast<uint8_t>(m_board ? m_board->GetIndex() : 0);
    return ((boardIndex << 8 | (static_cast<uint32_t>(m_id) & 0xFF)) << 16) | code;
}

uint32_t CTeskDecCtrl::CommandWordFor(uint32_t code) const
{
    uint32_t boardIndex = static_cast<uint8_t>(m_board ? m_board->GetIndex() : 0);
    return ((boardIndex << 8 | (m_control & 0xFF)) << 16) | code;
}

uint32_t CTeskDecCtrl::Reset(uint32_t clearFlag)
{
    m_speed = 100;
    m_clearFlag = clearFlag;
    m_picturesRequested = 0;
    m_bytesRequested = 0;
    m_outstanding = 0;
    m_position = kNoPosition;
    m_direction = 255;
    uint32_t result = 0;
    if (m_id >= 0)
        result = m_packets->ClrBuff(static_cast<uint32_t>(m_id), clearFlag);
    m_ringWrite = m_ringStart;
    m_bank.Reset();
    std::lock_guard<std::mutex> lock(m_statusLock);
    m_scrubValue = m_scrubFrame = m_pendingFrame = -1;
    m_statusPosition = -1;
    m_statusCount = -1;
    m_statusWord = 1;
    m_statusFlag = 0;
    return result;
}

uint32_t CTeskDecCtrl::Start(CDecData* source, uint32_t chip, uint32_t handleWord, int32_t speed,
                             uint32_t startPosition, uint32_t ringStart, uint32_t ringSize)
{
    if (m_state != kDecAllocated)
        return kDecWrongState;
    if (speed < 0)
        return kDecNegativeSpeed;
    m_source = source;
    m_id = static_cast<int32_t>(chip | m_control << 4);
    m_request[1] = CommandWord(0x202);
    m_request[4] = static_cast<uint32_t>(m_id);
    m_ringStart = ringStart;
    m_ringEnd = ringStart + ringSize;
    m_ringWrite = ringStart;
    m_bank.regionStart = m_ringStart;
    m_bank.regionEnd = m_ringEnd;
    m_bank.Reset();
    m_indexed = true;
    m_wanted = 2;
    Reset((handleWord >> 8) & 1);
    SetSpeed(100, 0, 0);
    SetSpeed(speed, 0, 0);
    m_position = startPosition - kNoPosition;
    // The first pull attempt clears the template's header word 2.
    m_request[2] = 0;
    uint32_t result = 0;
    {
        std::lock_guard<std::mutex> lock(m_requestLock);
        result = IssueRequests(m_wanted);
    }
    if ((handleWord >> 16) & 0xF)
        m_packets->Filter(1u << chip, (handleWord >> 16) & 7);
    m_state = kDecStarted;
    return result;
}

uint32_t CTeskDecCtrl::Begin(uint32_t limit, uint32_t startValue)
{
    if (m_state < kDecStarted)
        return kDecWrongState;
    m_pictureLimit = limit;
    m_targetCount = 0;
    if (m_id < 0)
        return kDecWrongState;
    if (m_direction != 255 && (m_speed < 0) != (m_direction == 1) && m_speed != 0)
        TurnDirection();
    uint32_t result = m_packets->DecBgn(static_cast<uint32_t>(m_id), startValue);
    m_state = m_speed == 0 ? kDecPaused : kDecPlaying;
    return result;
}

uint32_t CTeskDecCtrl::Stop()
{
    uint32_t result = 0;
    if (m_state >= kDecStarted && m_state != kDecScrubbing) {
        if (m_id < 0)
            result = kDecWrongState;
        else
            result = m_packets->DecTerm(static_cast<uint32_t>(m_id), 1);
    }
    m_state = kDecFree;
    return result;
}

uint32_t CTeskDecCtrl::Step(uint32_t step, uint32_t value)
{
    if (m_state != kDecStarted && m_state != kDecPaused)
        return kDecWrongState;
    uint32_t result = m_packets->DecStep(static_cast<uint32_t>(m_id), step, value);
    if (m_direction != 255 && (step != 0) != (m_direction != 0))
        TurnDirection();
    m_state = kDecPaused;
    return result;
}

uint32_t CTeskDecCtrl::TerminateAndWait(uint32_t value)
{
    std::unique_lock<std::mutex> lock(m_requestLock);
    m_terminateFlag = false;
    uint32_t result = m_packets->DecTerm(static_cast<uint32_t>(m_id), value);
    m_endOfRequests = true;
    if (value != 0 && value != 8)
        return result;
    if (!m_terminated.wait_for(lock, std::chrono::milliseconds(g_terminateWaitMs.load()),
                               [&] { return m_terminateFlag; }))
        return kMngNoAnswer;
    return result;
}

uint32_t CTeskDecCtrl::Terminate(uint32_t flags)
{
    if (m_state < kDecStarted)
        return kDecWrongState;
    uint32_t result = 0;
    if (m_state != kDecScrubbing) {
        uint32_t fromState = m_state;
        result = TerminateAndWait((flags >> 8) & 1);
        if (fromState == kDecCleared)
            Restart();
    }
    m_state = kDecFree;
    return result;
}

uint32_t CTeskDecCtrl::Hold()
{
    m_speed = 0;
    uint32_t result = TerminateAndWait(0);
    {
        std::lock_guard<std::mutex> lock(m_statusLock);
        m_position = static_cast<uint32_t>(m_statusPosition);
        m_targetCount = m_statusCount;
    }
    m_ringWrite = m_ringStart;
    m_state = kDecHeld;
    return result;
}

uint32_t CTeskDecCtrl::Resume()
{
    m_state = kDecPaused;
    if (m_targetCount < 0 || m_id < 0)
        return 0;
    // Seek again at the saved position and wait paused.
    m_picturesRequested = 0;
    m_bytesRequested = 0;
    m_outstanding = 0;
    uint32_t result = m_packets->ClrBuff(static_cast<uint32_t>(m_id), m_clearFlag);
    int32_t position = 0;
    if (m_source && m_source->Seek(-1, &position) == -1) {
        m_picturesRequested = static_cast<uint32_t>(position);
        m_position -= 1;
        m_wanted = 3;
    } else {
        m_wanted = 2;
    }
    result |= m_packets->DecSped(static_cast<uint32_t>(m_id), 0, m_extra);
    if (m_source)
        m_source->SetDirectionSpeed(m_direction == 1 ? -1 : 1);
    {
        std::lock_guard<std::mutex> lock(m_requestLock);
        m_ringWrite = m_ringStart;
        result |= IssueRequests(m_wanted);
    }
    return result | m_packets->DecBgn(static_cast<uint32_t>(m_id), 0xFFFFFFFFu);
}

uint32_t CTeskDecCtrl::Place(uint32_t rounded)
{
    if (m_ringWrite + uint64_t(rounded) > m_ringEnd)
        m_ringWrite = m_ringStart;
    uint32_t address = m_ringWrite;
    m_ringWrite += rounded;
    return address;
}

uint32_t CTeskDecCtrl::SendRequest()
{
    m_board->Log(4, 0x200000, "Dec%d %08x %06x Req", m_id, m_request[6], m_request[7]);
    return m_board->SetCommand(m_request, m_request + 4, 180 - 16);
}

uint32_t CTeskDecCtrl::SetEs(EsRecord* record, const uint8_t* data)
{
    if (!record || (!data && record->size))
        return kMngInvalidParameter;
    if (m_id < 0)
        return kDecWrongState;
    std::lock_guard<std::mutex> lock(m_requestLock);
    const uint32_t rounded = roundKiB(record->size);
    if (rounded > m_ringEnd - m_ringStart)
        return kMngInvalidParameter;
    record->address = Place(rounded);
    if (record->secondPresent)
        record->secondAddress = Place(record->secondSize);
    // Whole kilobytes straight from the caller; the last partial one goes
    // through the staging slice so nothing past the picture is read.
    const uint32_t whole = record->size & ~1023u;
    uint32_t result = 0;
    if (whole)
        result |= m_board->DmaWrite(data, static_cast<int32_t>(record->address), static_cast<int32_t>(whole), 0);
    if (record->size > whole) {
        std::memset(m_staging, 0, 1024);
        std::memcpy(m_staging, data + whole, record->size - whole);
        result |= m_board->DmaWrite(m_staging, static_cast<int32_t>(record->address + whole), 1024, 0);
    }
    if (record->secondPresent && record->second && record->secondSize)
        result |= m_board->DmaWrite(record->second, static_cast<int32_t>(record->secondAddress),
                                    static_cast<int32_t>(record->secondSize), 0);
    if (result != 0)
        return result;
    uint32_t* w = m_request;
    std::memset(w + 2, 0, (45 - 2) * 4);
    w[3] = record->word12;
    w[4] = static_cast<uint32_t>(m_id);
    w[5] = record->word1;
    w[6] = record->address;
    w[7] = rounded;
    w[8] = record->fields[0];
    const int order[7] = {2, 3, 4, 5, 6, 7, 1};
    for (int i = 0; i < 7; ++i)
        w[10 + i] = record->fields[order[i]];
    w[17] = record->secondAddress;
    w[18] = record->secondPresent;
    w[19] = (record->word10 << 8) | record->word11;
    std::memcpy(w + 20, record->passThrough, 25 * 4);
    result = SendRequest();
    m_bytesRequested += rounded;
    ++m_picturesRequested;
    return result;
}

uint32_t CTeskDecCtrl::IssueRequests(uint32_t wanted)
{
    if (m_id < 0)
        return kDecWrongState;
    m_endOfRequests = false;
    if (!m_source)
        return 0;
    if (m_source->GetMode() == 0)
        m_indexed = false;
    if (m_indexed) {
        bool done = false;
        while (m_outstanding < wanted && !done) {
            uint32_t result = RequestIndexed(done);
            if (result != 0)
                return result;
        }
        return 0;
    }
    const uint32_t slice = kSliceSize;
    while (m_outstanding < wanted) {
        std::memset(m_request + 8, 0, (17 - 8) * 4);
        uint32_t size = 0;
        if (m_source->Read(m_readContext, m_staging, &size, m_request) != 0)
            return kDecReadFailed;
        if (size == 0 || size > slice)
            break;
        const uint32_t rounded = roundKiB(size);
        std::memset(m_staging + size, 0, rounded - size);
        const uint32_t address = Place(rounded);
        uint32_t result = m_board->DmaWrite(m_staging, static_cast<int32_t>(address), static_cast<int32_t>(rounded), 0);
        if (result != 0)
            return result;
        m_bytesRequested += rounded;
        ++m_picturesRequested;
        m_request[5] = m_position;
        m_request[6] = address;
        m_request[7] = rounded;
        m_request[9] = m_direction == 1 ? 1 : 0;
        result = SendRequest();
        if (result != 0)
            return result;
        ++m_outstanding;
        if (m_request[11] != 0) {  // end marker
            m_endOfRequests = true;
            break;
        }
    }
    return 0;
}

void CTeskDecCtrl::AdvancePosition()
{
    const uint32_t step = m_direction == 1 ? static_cast<uint32_t>(-1) : 1u;
    m_position += step;
    if (m_speed > 2099 || m_speed < -2099) {
        const uint8_t extra = (m_direction == 1 ? kFastReverse : kFastForward)[m_fastStep];
        if (extra) {
            m_position += step;
            m_fastStep += extra;
        }
        m_fastStep = (m_fastStep + 1) % 8;
    }
}

// One picture of an indexed source: a picture the bank still holds is asked
// for again; any other is read into a new bank block.
uint32_t CTeskDecCtrl::RequestIndexed(bool& done)
{
    uint32_t result = 0;
    if (m_bank.GetDescriptor(m_position, reinterpret_cast<uint8_t*>(m_request)) == 0) {
        m_request[5] = m_position;
    } else {
        std::memset(m_request + 8, 0, (17 - 8) * 4);
        uint32_t count = 0, flagA = 0, flagB = 0;
        uint8_t byte = 0;
        const uint32_t size = m_source->GetNextSize(&count, &byte, &flagA, &flagB);
        if (size == 0) {
            done = true;
            return 0;
        }
        const uint32_t rounded = roundKiB(size);
        const int64_t start = m_bank.Allocate(m_position, rounded);
        if (start < 0)
            return kDecNoBank;
        const uint32_t address = static_cast<uint32_t>(start);
        const bool clearHead = m_source->GetMode() == 2;
        uint32_t fill = 0, written = 0;
        constexpr uint32_t kPiece = 0x100000;
        for (uint32_t piece = 0; piece < std::max(count, 1u) && written + fill < size; ++piece) {
            uint32_t got = 0;
            if (m_source->Read(m_readContext, m_staging + fill, &got, m_request) != 0)
                return kDecReadFailed;
            if (got == 0)
                break;
            if (clearHead && written == 0 && fill == 0)
                std::memset(m_staging, 0, std::min(got, 512u));
            fill += std::min(got, kSliceSize - fill);
            while (fill > kPiece) {
                result = m_board->DmaWrite(m_staging, static_cast<int32_t>(address + written), kPiece, 0);
                if (result != 0)
                    return result;
                std::memmove(m_staging, m_staging + kPiece, fill - kPiece);
                fill -= kPiece;
                written += kPiece;
            }
        }
        const uint32_t last = std::min(roundKiB(fill), rounded - written);
        std::memset(m_staging + fill, 0, last - std::min(fill, last));
        if (last)
            result = m_board->DmaWrite(m_staging, static_cast<int32_t>(address + written), static_cast<int32_t>(last), 0);
        if (result != 0)
            return result;
        m_request[5] = m_position;
        m_request[6] = address;
        m_request[7] = rounded;
        m_request[9] = m_direction == 1 ? 1 : 0;
        m_request[12] = flagA;
        m_request[13] = flagB;
        m_request[14] = byte;
        m_request[15] = m_picturesRequested;
        m_request[16] = m_source->GetPictureKind();
        m_bank.Describe(m_position, reinterpret_cast<const uint8_t*>(m_request));
        m_bytesRequested += rounded;
        ++m_picturesRequested;
    }
    m_bank.Lock(m_position);
    result = SendRequest();
    if (result != 0)
        return result;
    ++m_outstanding;
    if (m_request[11] != 0)
        m_endOfRequests = true;
    if (m_endOfRequests || (m_pictureLimit != 0 && m_picturesRequested >= m_pictureLimit)) {
        done = true;
        return 0;
    }
    AdvancePosition();
    return 0;
}

uint32_t CTeskDecCtrl::Fetch(int32_t frame)
{
    if (frame == m_pendingFrame) {
        int32_t position = 0;
        if (m_source)
            m_source->Seek(1, &position);
        return 0;
    }
    if (m_outstanding > 1)
        return kDecFetchBusy;
    m_pictureLimit = 1;
    m_picturesRequested = 0;
    m_position = static_cast<uint32_t>(frame) - kNoPosition;
    return IssueRequests(m_wanted);
}

uint32_t CTeskDecCtrl::Scrub(int32_t frame, uint32_t value, uint32_t prefetch, uint32_t modeWord)
{
    if (m_state == kDecPlaying)
        return 0;
    if (m_state == kDecAllocated) {
        m_state = kDecScrubbing;
        Reset(m_clearFlag);
    }
    const uint32_t mode = (modeWord >> 8) & 0xF;
    if (mode == 2)
        return m_packets->DecScrb(0, 0, 0, 0, 2);
    if (m_id < 0)
        return kDecWrongState;
    uint32_t result = 0;
    {
        std::lock_guard<std::mutex> lock(m_requestLock);
        const uint32_t before = static_cast<uint32_t>(frame - 1) - kNoPosition;
        if (prefetch && int64_t(before) != m_bank.RecentId(0) && int64_t(before) != m_bank.RecentId(1)) {
            result = Fetch(frame - 1);
            m_pendingFrame = frame - 1;
        }
        if (result == 0 && frame != m_scrubFrame)
            result = Fetch(frame);
    }
    if (result != 0)
        return result;
    if (m_scrubFrame < 0) {
        if (m_direction != 255 && m_speed != 0 && (m_speed < 0) != (m_direction == 1))
            TurnDirection();
        m_packets->DecBgn(static_cast<uint32_t>(m_id), kAllOnes);
    }
    {
        std::lock_guard<std::mutex> lock(m_statusLock);
        m_scrubValue = static_cast<int32_t>(value);
        m_scrubFrame = frame;
        m_pendingFrame = -1;
    }
    return m_packets->DecScrb(static_cast<uint32_t>(m_id), frame, value, modeWord & 0xFF, mode);
}

uint32_t CTeskDecCtrl::SetSpeed(int32_t speed, uint32_t, uint32_t extra)
{
    if (m_id < 0)
        return 0;
    int32_t clamped = std::max(-kSpeedLimit, std::min(kSpeedLimit, speed));
    if (clamped != speed)
        m_fastStep = 0;
    m_speed = clamped;
    m_extra = extra;
    if (m_direction == 255)
        m_direction = clamped < 0 ? 1 : 0;
    else if (m_state != kDecFree && clamped != 0)
        m_direction = clamped < 0 ? 1 : 0;
    uint32_t result = m_packets->DecSped(static_cast<uint32_t>(m_id), static_cast<uint32_t>(clamped), extra);
    if (m_source)
        m_source->SetDirectionSpeed(clamped + 2 * static_cast<int32_t>(m_direction) + 1);
    return result;
}

void CTeskDecCtrl::TurnDirection()
{
    TerminateAndWait(0);
    uint32_t old = m_direction;
    m_direction = m_direction == 0 ? 1 : 0;
    if (m_source)
        m_source->SetDirectionSpeed(m_speed + 2 * static_cast<int32_t>(m_direction) + 1);
    int32_t statusPosition, statusCount;
    {
        std::lock_guard<std::mutex> lock(m_statusLock);
        statusPosition = m_statusPosition;
        statusCount = m_statusCount;
    }
    if (statusCount >= 0) {
        int64_t next = int64_t(statusPosition) + (old == 0 ? 3 : 1);
        m_position = static_cast<uint32_t>(next < 0 ? statusPosition : next);
    }
    if (m_state == kDecPlaying)
        m_packets->DecSped(static_cast<uint32_t>(m_id), static_cast<uint32_t>(m_speed), 0);
    std::lock_guard<std::mutex> lock(m_requestLock);
    m_ringWrite = m_ringStart;
    m_outstanding = 0;
    IssueRequests(m_wanted);
}

uint32_t CTeskDecCtrl::ClearBuffers(const void*)
{
    if (m_state < kDecStarted || m_state > kDecPaused)
        return kDecWrongState;
    uint32_t packet[5] = {20, CommandWordFor(0x20F), kAllOnes, kAllOnes, m_control};
    uint32_t result = m_board->SetCommand(packet, packet + 4, 4);
    m_speed = 100;
    m_state = kDecCleared;
    Step(0, 0);
    m_state = kDecCleared;
    return result;
}

uint32_t CTeskDecCtrl::Restart()
{
    if (m_state != kDecCleared)
        return kDecWrongState;
    uint32_t packet[6] = {24, CommandWordFor(0x210), kAllOnes, kAllOnes, m_control, 0};
    uint32_t result = m_board->SetCommand(packet, packet + 4, 8);
    m_state = kDecPlaying;
    return result;
}

uint32_t CTeskDecCtrl::GetStatus(uint32_t* outPosition, uint32_t* outCount, uint32_t* outWord)
{
    if (m_id < 0)
        return 0;
    std::lock_guard<std::mutex> lock(m_statusLock);
    if (outPosition)
        *outPosition = static_cast<uint32_t>(m_statusPosition) & 0x7FFFFFFF;
    if (outCount)
        *outCount = static_cast<uint32_t>(m_statusCount);
    if (outWord)
        *outWord = (m_statusByte << 16) | (m_statusWord & 0xFFFF);
    return 0;
}

void CTeskDecCtrl::OnMove(uint32_t address, uint32_t size)
{
    m_board->Log(4, 0x400000, "Dec%d %08x %06x Move", m_id, address, size);
    std::unique_lock<std::mutex> lock(m_requestLock);
    if (address == kAllOnes) {
        m_terminateFlag = true;
        m_terminated.notify_all();
        return;
    }
    m_bank.Consume(size, address);
    if (m_outstanding > 0)
        --m_outstanding;
    if (m_endOfRequests)
        return;
    if (IssueRequests(m_wanted) != 0 && m_id >= 0) {
        m_packets->DecTerm(static_cast<uint32_t>(m_id), 0);
        m_endOfRequests = true;
    }
}

bool CTeskDecCtrl::OnStatus(uint32_t position, uint32_t count, uint32_t word, uint32_t flag, uint32_t byte)
{
    m_board->Log(4, 0x100000, "Dec%d %6d %2d %04x", m_id, position, count, word);
    {
        std::lock_guard<std::mutex> lock(m_statusLock);
        m_statusPosition = static_cast<int32_t>(position);
        m_statusCount = static_cast<int32_t>(count);
        m_statusWord = word;
        m_statusFlag = flag;
        m_statusByte = byte;
    }
    return (m_state == kDecPlaying || m_state == kDecPaused) && flag < 2 && byte < 2;
}

} // namespace qtx60
