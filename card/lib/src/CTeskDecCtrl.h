// One decode on a decoder chip: the play state, the ring of board memory
// the pictures go to, the decode requests that announce them and the
// chip's Move and status answers.
#pragma once

#include "CBankMng.h"
#include "CBaseMng.h"

#include <condition_variable>
#include <mutex>

namespace qtx60 {

constexpr uint32_t kDecNoFreeControl = 0x8B000001;
constexpr uint32_t kDecWrongState = 0x8B000002;
constexpr uint32_t kDecBadControl = 0x8B000003;
constexpr uint32_t kDecReadFailed = 0x8B000004;
constexpr uint32_t kDecFetchBusy = 0x8B000005;
constexpr uint32_t kDecNegativeSpeed = 0x8B000007;
constexpr uint32_t kDecNoBank = 0x8B000008;
constexpr uint32_t kUnsupportedOperation = 0x8200000E;

// Where a decode pulls its pictures from when the chip asks for more.
class CDecData
{
public:
    virtual uint32_t Read(void* readContext, uint8_t* destination, uint32_t* outSize, uint32_t* request) = 0;
    virtual int32_t Seek(int32_t delta, int32_t* outPosition) = 0;
    virtual uint32_t Reserved2() { return 0; }
    virtual void SetDirectionSpeed(int32_t value) = 0;
    virtual uint32_t GetPictureKind() = 0;
    virtual uint32_t Reserved5() { return 0; }
    virtual uint32_t GetNextSize(uint32_t* outCount, uint8_t* outByte, uint32_t* outFlagA, uint32_t* outFlagB) = 0;
    virtual uint32_t GetMode() = 0;
    virtual uint32_t GetTimecode(void* out, uint32_t* a, uint32_t* b, uint32_t* c, uint32_t* d, uint32_t* e) = 0;
    virtual ~CDecData() = default;
};

// One pushed picture as the stream utility describes it.
struct EsRecord
{
    uint32_t handle;
    uint32_t word1;
    uint32_t address;        // filled by the push
    uint32_t size;
    uint8_t fields[8];
    const uint8_t* second;   // second part, when secondPresent
    uint32_t secondAddress;  // filled by the push
    uint32_t secondSize;
    uint32_t secondPresent;
    uint32_t word10, word11, word12;
    uint32_t passThrough[25];  // words 13..37
};

enum DecState : uint32_t { kDecFree, kDecAllocated, kDecStarted, kDecPlaying, kDecPaused, kDecScrubbing,
                           kDecCleared, kDecHeld };

class CTeskDecCtrl : public CBaseMng
{
public:
    CTeskDecCtrl(CCmdPkt* packets, CVmx214Base* board, uint32_t control, uint8_t* staging);

    uint32_t State() const { return m_state; }
    void SetState(uint32_t state) { m_state = state; }
    int32_t Speed() const { return m_speed; }
    uint32_t Direction() const { return m_direction; }
    uint32_t FastPlayStep() const { return m_fastStep; }
    uint32_t RingWrite() const { return m_ringWrite; }
    uint32_t PicturesRequested() const { return m_picturesRequested; }
    uint64_t BytesRequested() const { return m_bytesRequested; }
    uint32_t Outstanding() const { return m_outstanding; }

    uint32_t Reset(uint32_t clearFlag);
    uint32_t Start(CDecData* source, uint32_t chip, uint32_t handleWord, int32_t speed, uint32_t startPosition,
                   uint32_t ringStart, uint32_t ringSize);
    uint32_t Begin(uint32_t limit, uint32_t startValue);
    uint32_t Stop();
    uint32_t Step(uint32_t step, uint32_t value);
    uint32_t Terminate(uint32_t flags);
    uint32_t SetEs(EsRecord* record, const uint8_t* data);
    uint32_t SetSpeed(int32_t speed, uint32_t value, uint32_t extra);
    uint32_t ClearBuffers(const void* record);
    // Scrub entry from the manager: state 1 becomes a scrub with fresh buffers.
    uint32_t Scrub(int32_t frame, uint32_t value, uint32_t prefetch, uint32_t modeWord);
    uint32_t Position() const { return m_position; }
    uint32_t Restart();
    uint32_t GetStatus(uint32_t* outPosition, uint32_t* outCount, uint32_t* outWord);
    uint32_t TerminateAndWait(uint32_t value);
    // The hold and resume steps; the manager guards who may reach them.
    uint32_t Hold();
    uint32_t Resume();

    void OnMove(uint32_t address, uint32_t size);
    // Returns true when a status callback is due (flag and byte below 2).
    bool OnStatus(uint32_t position, uint32_t count, uint32_t word, uint32_t flag, uint32_t byte);
    int32_t DecoderId() const { return m_id; }

    // How long a DecTerm waits for the chip to end; settable for tests.
    static void SetTerminateWaitMs(uint32_t ms);

private:
    uint32_t IssueRequests(uint32_t wanted);
    uint32_t RequestIndexed(bool& done);
    void AdvancePosition();
    uint32_t Fetch(int32_t frame);
    uint32_t Place(uint32_t rounded);
    uint32_t SendRequest();
    void TurnDirection();
    uint32_t CommandWord(uint32_t code) const;
    // Buffer commands carry the control number where others carry the id.
    uint32_t CommandWordFor(uint32_t code) const;

    uint32_t m_control;
    uint8_t* m_staging;
    CDecData* m_source = nullptr;
    uint8_t m_readContext[132] = {};
    uint32_t m_request[45] = {};
    int32_t m_id = -1;
    uint32_t m_state = kDecFree;
    int32_t m_speed = 100;
    uint32_t m_direction = 255;
    uint32_t m_position = 0x80000000u;
    uint32_t m_picturesRequested = 0;
    uint64_t m_bytesRequested = 0;
    uint32_t m_outstanding = 0;
    uint32_t m_wanted = 2;
    uint32_t m_pictureLimit = 0;
    int32_t m_targetCount = 0;
    bool m_indexed = false;
    uint32_t m_clearFlag = 0;
    bool m_endOfRequests = false;
    uint32_t m_extra = 0;
    uint32_t m_fastStep = 0;
    uint32_t m_ringStart = 0, m_ringEnd = 0, m_ringWrite = 0;
    CBankMng m_bank;
    int32_t m_scrubValue = -1, m_scrubFrame = -1, m_pendingFrame = -1;
    int32_t m_statusPosition = -1, m_statusCount = -1;
    uint32_t m_statusWord = 1, m_statusFlag = 0, m_statusByte = 0;

    std::mutex m_requestLock;
    std::mutex m_statusLock;
    std::condition_variable m_terminated;
    bool m_terminateFlag = false;
};

} // namespace qtx60
