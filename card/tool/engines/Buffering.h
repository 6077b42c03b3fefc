// Files streamed through rings of aligned memory slots, each with a file
// thread of its own, so that no engine thread waits on a disk except
// through a buffering wait: CDataOutBuffering writes filled slots in order,
// CDataInBuffering reads ahead of need.
#pragma once

#include "CThreadBase.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// Event bits: word 0 carries requests to the file thread, word 1 its
// completions.
constexpr uint32_t kBufFinish = 0x10000;
constexpr uint32_t kBufPass = 0x20000;
constexpr uint32_t kBufClose = 0x40000;
constexpr uint32_t kBufSlotDone = 0x80000;
constexpr uint32_t kBufFailed = 0x100000;
constexpr uint32_t kBufPassDone = 0x200000;

using BufferingCallback = int (*)(void* context);

// Slots with a length and a state (0 free, 1 reserved, 2 filled).
class COutBufferingArea
{
public:
    COutBufferingArea(uint32_t areaSize, uint32_t slotSize);
    virtual ~COutBufferingArea();
    bool Valid() const { return m_Valid; }

    struct Slot
    {
        uint32_t length = 0;
        uint8_t* memory = nullptr;
        int32_t state = 0;
    };
    uint32_t m_TotalSize = 0;
    std::vector<Slot> m_Slots;
    uint32_t m_SlotSize = 0;
    int32_t m_SlotCount = 0;
    int32_t m_StoredCount = 0;
    int32_t m_WriteIndex = 0;
    int32_t m_ReserveIndex = 0;
    int32_t m_ReservedCount = 0;

    int FreeSlots() const { return m_SlotCount - m_ReservedCount - m_StoredCount; }
    uint8_t* Reserve(uint32_t length);
    int Commit(uint32_t length);

private:
    bool m_Valid = false;
};

// A byte ring laid over fixed slots.
class CBufferingArea
{
public:
    CBufferingArea(uint32_t areaSize, uint32_t slotSize);
    virtual ~CBufferingArea();
    bool Valid() const { return m_Valid; }

    uint32_t m_TotalSize = 0;
    std::vector<uint8_t*> m_Slots;
    uint32_t m_SlotSize = 0;
    uint32_t m_SlotCount = 0;
    uint32_t m_FillSlot = 0, m_FillOffset = 0;
    uint32_t m_ReadSlot = 0, m_ReadOffset = 0;
    uint32_t m_StoredBytes = 0;
    uint32_t m_FillClaim = 0;
    uint32_t m_ReadClaim = 0;

    uint8_t* ClaimFill();
    void CommitFill(uint32_t n);
    uint8_t* ClaimRead();
    void Consume(uint32_t n);
    bool RewindRead();

private:
    bool m_Valid = false;
};

class CDataOutBuffering : public CThreadBase
{
public:
    CDataOutBuffering(uint32_t areaSize, uint32_t slotSize);
    ~CDataOutBuffering() override;
    bool Valid() const { return m_Area && m_Area->Valid(); }

    virtual int Open(const char* path);
    virtual int Stop();
    virtual int setData(const void* source, uint32_t length, int ignored);
    virtual int setDataStart(uint32_t size, uint8_t** slot, uint32_t* slotSize);
    virtual int setDataCommit(uint32_t length);
    virtual int setDataCancel();
    virtual int fileWriteReq();
    virtual int WaitForWrComp(int close, int timeoutMs);
    virtual int WaitForPartialWrComp(int target, int timeoutMs);
    int fileWriteProcess(int closing);
    void SetWriteDoneCallback(BufferingCallback callback, void* context);
    int GetFreeSlotCount();
    int GetWriteCount();
    uint32_t SlotSize() const { return m_Area ? m_Area->m_SlotSize : 0; }
    // Engines change it while the buffer's own thread runs.
    std::atomic<int> m_LogLevel{0};

protected:
    unsigned ThreadCore(int index) override;

private:
    void RingLine();
    COutBufferingArea* m_Area = nullptr;
    int m_File = -1;
    int m_WriteCount = 0;
    BufferingCallback m_Callback = nullptr;
    void* m_CallbackContext = nullptr;
};

class CDataInBuffering : public CThreadBase
{
public:
    CDataInBuffering(uint32_t areaSize, uint32_t slotSize);
    ~CDataInBuffering() override;
    bool Valid() const { return m_Area && m_Area->Valid(); }

    virtual int Open(const char* path, int loop, int repeat, uint64_t* fileSize);
    virtual int Stop();
    virtual int getData(void* destination, uint32_t size, int consume);
    virtual int getDataStart(uint32_t size, const uint8_t** data, uint32_t* available);
    virtual int getDataCommit(uint32_t length);
    virtual int getDataCancel();
    virtual int fileReadReq();
    virtual int WaitForRdComp(int timeoutMs, int* drained);
    virtual int WaitForPartialRdComp(uint32_t target, int timeoutMs, int* drained);
    virtual int IsEnd();
    virtual int Rewind();
    int fileReadProcess();
    void SetReadDoneCallback(BufferingCallback callback, void* context);
    uint32_t GetStoredSize();
    // Engines change it while the buffer's own thread runs.
    std::atomic<int> m_LogLevel{0};

protected:
    unsigned ThreadCore(int index) override;

private:
    struct Snapshot
    {
        uint32_t store, free;
        bool end;        // nothing more will come from the file
        bool fileEnded;  // the file's end was reached
    };
    Snapshot Take();
    bool RewindIfRepeating(uint32_t size);
    CBufferingArea* m_Area = nullptr;
    int m_File = -1;
    bool m_Loop = false;
    bool m_End = false;
    int m_PassCount = 0;
    bool m_Repeat = false;
    int m_ReadCount = 0;
    BufferingCallback m_Callback = nullptr;
    void* m_CallbackContext = nullptr;
};

// Frame work buffer (count in the top four bits of frameSize, 0 taken as
// 1), and with a path the writer: 0; 1 not created; 2 no memory; 3 not
// opened (the object stays for the caller to destroy).
int CreateOutBuffering(CDataOutBuffering** out, uint8_t** frameBuffer, uint32_t frameSize, uint32_t areaSize,
                       int logLevel, const char* path);
void FreeFrameBuffer(uint8_t* frameBuffer);
// 0 (the area full or the whole file in it); 1 not opened, 10 not
// requested, 11 the first fill failed (the object destroyed); 12 no area.
int CreateInBuffering(CDataInBuffering** out, uint32_t areaSize, uint32_t slotSize, const char* path, int loop,
                      int repeat, uint64_t* fileSize, int logLevel);

// Slot helpers of the engines that fill slots in place.
int BeginOutSlot(CDataOutBuffering* buffering, uint32_t size, uint8_t** slot, uint32_t* slotSize, int* full);
int FinishOutSlot(CDataOutBuffering* buffering, uint32_t length, uint8_t* reserved, const void* source, int keep);
