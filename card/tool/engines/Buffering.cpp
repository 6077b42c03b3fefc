#include "Buffering.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <unistd.h>

namespace {

uint32_t RoundUp(uint32_t value, uint32_t unit) { return (value + unit - 1) / unit * unit; }

uint8_t* AlignedSlot(uint32_t bytes)
{
    void* p = nullptr;
    if (bytes == 0 || ::posix_memalign(&p, 2048, bytes) != 0)
        return nullptr;
    std::memset(p, 0, bytes);
    return static_cast<uint8_t*>(p);
}

} // namespace

// ---------------------------------------------------------------- areas

COutBufferingArea::COutBufferingArea(uint32_t areaSize, uint32_t slotSize)
{
    const uint32_t rounded = RoundUp(slotSize == 0 ? 1 : slotSize, 1024);
    uint32_t count = areaSize / rounded;
    m_SlotSize = slotSize;
    m_Slots.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        m_Slots[i].memory = AlignedSlot(rounded);
        if (!m_Slots[i].memory) {
            if (i == 0) {
                std::printf("Failed: VirtualAlloc() [GetLastError]=%08x\n", static_cast<unsigned>(errno));
                m_Slots.clear();
                return;
            }
            std::printf("Warning: AllocateMemorySize = %08x (%08x(%08x) * %d)\n", i * slotSize, rounded, slotSize,
                        static_cast<int>(i));
            m_Slots.resize(i);
            count = i;
            break;
        }
    }
    m_SlotCount = static_cast<int32_t>(count);
    m_TotalSize = slotSize * count;
    std::printf("AllcateDone %08X (= %08x(%08X) * %d)\n", m_TotalSize, rounded, slotSize, m_SlotCount);
    m_Valid = true;
}

COutBufferingArea::~COutBufferingArea()
{
    uint32_t freed = 0;
    for (Slot& s : m_Slots)
        if (s.memory) {
            std::free(s.memory);
            ++freed;
        }
    if (m_Valid && freed * m_SlotSize != m_TotalSize)
        std::printf("Warning: FreeMemorySize(%08x) != AllocateMemorySize(%08x\n", freed * m_SlotSize, m_TotalSize);
}

uint8_t* COutBufferingArea::Reserve(uint32_t length)
{
    if (m_SlotCount == 0 || m_ReservedCount >= m_SlotCount || FreeSlots() <= 0)
        return nullptr;
    Slot& slot = m_Slots[static_cast<size_t>((m_ReserveIndex + m_ReservedCount) % m_SlotCount)];
    if (length == 0) {
        slot.state = 1;
        slot.length = 0;
        ++m_ReservedCount;
    } else {
        slot.state = 2;
        slot.length = length;
        if (m_ReservedCount > 0) {
            ++m_ReservedCount;
        } else {
            m_ReserveIndex = (m_ReserveIndex + 1) % m_SlotCount;
            ++m_StoredCount;
        }
    }
    return slot.memory;
}

int COutBufferingArea::Commit(uint32_t length)
{
    if (m_ReservedCount == 0)
        return -1;
    Slot& slot = m_Slots[static_cast<size_t>(m_ReserveIndex)];
    slot.state = 2;
    slot.length = length;
    do {
        m_ReserveIndex = (m_ReserveIndex + 1) % m_SlotCount;
        ++m_StoredCount;
        --m_ReservedCount;
    } while (m_ReservedCount > 0 && m_Slots[static_cast<size_t>(m_ReserveIndex)].state == 2);
    return 0;
}

CBufferingArea::CBufferingArea(uint32_t areaSize, uint32_t slotSize)
{
    const uint32_t rounded = RoundUp(slotSize == 0 ? 1 : slotSize, 2048);
    uint32_t count = areaSize / rounded;
    m_SlotSize = slotSize;
    m_Slots.assign(count, nullptr);
    for (uint32_t i = 0; i < count; ++i) {
        m_Slots[i] = AlignedSlot(rounded);
        if (!m_Slots[i]) {
            if (i == 0) {
                std::printf("Failed: VirtualAlloc() [GetLastError]=%08x\n", static_cast<unsigned>(errno));
                m_Slots.clear();
                return;
            }
            std::printf("Warning: AllocateMemorySize = %08x (%08x(%08x) *  %d)\n", i * slotSize, rounded, slotSize,
                        static_cast<int>(i));
            m_Slots.resize(i);
            count = i;
            break;
        }
    }
    m_SlotCount = count;
    m_TotalSize = slotSize * count;
    std::printf("AllcateDone %08X (= %08X(%08x) * %d)\n", m_TotalSize, rounded, slotSize, static_cast<int>(count));
    m_Valid = true;
}

CBufferingArea::~CBufferingArea()
{
    uint32_t freed = 0;
    for (uint8_t* s : m_Slots)
        if (s) {
            std::free(s);
            ++freed;
        }
    if (m_Valid && freed * m_SlotSize != m_TotalSize)
        std::printf("Warning: FreeMemorySize(%08x) != AllocateMemorySize(%08x\n", freed * m_SlotSize, m_TotalSize);
}

uint8_t* CBufferingArea::ClaimFill()
{
    if (m_FillClaim || m_StoredBytes >= m_TotalSize || m_SlotCount == 0)
        return nullptr;
    m_FillClaim = std::min(m_TotalSize - m_StoredBytes, m_SlotSize - m_FillOffset);
    return m_Slots[m_FillSlot] + m_FillOffset;
}

void CBufferingArea::CommitFill(uint32_t n)
{
    m_FillOffset += n;
    m_StoredBytes += n;
    if (m_FillOffset >= m_SlotSize) {
        m_FillSlot = (m_FillSlot + 1) % m_SlotCount;
        m_FillOffset = 0;
    }
    m_FillClaim = 0;
}

uint8_t* CBufferingArea::ClaimRead()
{
    if (m_ReadClaim || m_StoredBytes == 0 || m_SlotCount == 0)
        return nullptr;
    m_ReadClaim = std::min(m_StoredBytes, m_SlotSize - m_ReadOffset);
    return m_Slots[m_ReadSlot] + m_ReadOffset;
}

void CBufferingArea::Consume(uint32_t n)
{
    n = std::min(n, m_StoredBytes);
    m_ReadOffset += n;
    m_StoredBytes -= n;
    if (m_ReadOffset >= m_SlotSize) {
        m_ReadSlot = (m_ReadSlot + 1) % m_SlotCount;
        m_ReadOffset = 0;
    }
    m_ReadClaim = 0;
}

bool CBufferingArea::RewindRead()
{
    if (m_ReadClaim || m_FillClaim)
        return false;
    const uint32_t p = m_ReadSlot * m_SlotSize + m_ReadOffset;
    if (p == 0) {
        m_StoredBytes = m_SlotSize * m_SlotCount;
        m_FillOffset = 0;
    } else {
        m_StoredBytes = p;
        m_FillOffset = m_ReadOffset;
    }
    m_ReadSlot = 0;
    m_ReadOffset = 0;
    return true;
}

// ---------------------------------------------------------------- writer

CDataOutBuffering::CDataOutBuffering(uint32_t areaSize, uint32_t slotSize)
    : m_Area(new (std::nothrow) COutBufferingArea(areaSize, slotSize))
{
}

CDataOutBuffering::~CDataOutBuffering()
{
    if (IsRunning(0))
        Stop();
    StopAllThreads();
    if (m_File >= 0)
        ::close(m_File);
    delete m_Area;
}

int CDataOutBuffering::Open(const char* path)
{
    if (!path || m_File >= 0 || !Valid())
        return -1;
    m_File = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (m_File < 0) {
        if (m_LogLevel > 1)
            std::printf("Failed: CreateFile(%s) : [GetLastError]=%08x\n", path, static_cast<unsigned>(errno));
        return -1;
    }
    m_WriteCount = 0;
    ClearEvent(0);
    ClearEvent(1);
    int r = StartThread(0, 1);
    if (r == 0)
        r = GoThread(0, 0);
    if (r != 0) {
        ::close(m_File);
        m_File = -1;
    }
    return r;
}

int CDataOutBuffering::Stop()
{
    PostEvent(0, kBufFinish);
    return StopThread(0, 3000, 0);
}

void CDataOutBuffering::RingLine()
{
    std::printf("Rsv %3d(%3d), W %3d(%3d)\n", m_Area->m_ReserveIndex, m_Area->m_ReservedCount, m_Area->m_WriteIndex,
                m_Area->m_StoredCount);
}

int CDataOutBuffering::setData(const void* source, uint32_t length, int)
{
    if (!Valid())
        return -1;
    LockData();
    const uint64_t room = uint64_t(m_Area->FreeSlots()) * m_Area->m_SlotSize;
    if (room < length) {
        UnlockData();
        return 1;
    }
    const auto* from = static_cast<const uint8_t*>(source);
    // Copied under the lock: a slot goes to the writer when it is reserved.
    while (length > 0) {
        const uint32_t chunk = std::min(length, m_Area->m_SlotSize);
        uint8_t* slot = m_Area->Reserve(chunk);
        if (!slot) {
            UnlockData();
            return -1;
        }
        std::memcpy(slot, from, chunk);
        if (m_LogLevel > 9) {
            std::printf("Wr_Cpy   %08x, ", chunk);
            RingLine();
        }
        from += chunk;
        length -= chunk;
    }
    UnlockData();
    return 0;
}

int CDataOutBuffering::setDataStart(uint32_t size, uint8_t** slot, uint32_t* slotSize)
{
    if (!Valid())
        return -1;
    if (size > m_Area->m_SlotSize)
        return 1;
    LockData();
    uint8_t* memory = m_Area->Reserve(0);
    if (memory && m_LogLevel > 9) {
        std::printf("Wr_Rsv   %08x, ", size);
        RingLine();
    }
    UnlockData();
    if (!memory)
        return -1;
    if (slot)
        *slot = memory;
    if (slotSize)
        *slotSize = m_Area->m_SlotSize;
    return 0;
}

int CDataOutBuffering::setDataCommit(uint32_t length)
{
    if (!Valid())
        return -1;
    LockData();
    const int r = m_Area->Commit(std::min(length, m_Area->m_SlotSize));
    if (r == 0 && m_LogLevel > 9) {
        std::printf("Wr_Cmt   %08x, ", length);
        RingLine();
    }
    UnlockData();
    return r;
}

int CDataOutBuffering::setDataCancel()
{
    if (!Valid())
        return -1;
    LockData();
    const int r = m_Area->Commit(0);
    if (r == 0 && m_LogLevel > 9) {
        std::printf("Wr_Cnl   %08x, ", 0xFFFFFFFFu);
        RingLine();
    }
    UnlockData();
    return r;
}

int CDataOutBuffering::fileWriteReq()
{
    if (PeekEvent(1) & kBufFailed)
        return -1;
    PostEvent(0, kBufPass);
    return 0;
}

void CDataOutBuffering::SetWriteDoneCallback(BufferingCallback callback, void* context)
{
    LockData();
    m_Callback = callback;
    m_CallbackContext = context;
    if (callback && m_WriteCount == 0)
        callback(context);
    UnlockData();
}

int CDataOutBuffering::GetFreeSlotCount()
{
    LockData();
    const int free = Valid() ? m_Area->FreeSlots() : 0;
    UnlockData();
    return free;
}

int CDataOutBuffering::GetWriteCount()
{
    LockData();
    const int n = m_WriteCount;
    UnlockData();
    return n;
}

int CDataOutBuffering::fileWriteProcess(int closing)
{
    for (;;) {
        LockData();
        const int stored = m_Area->m_StoredCount;
        if (stored == 0) {
            UnlockData();
            return 0;
        }
        const COutBufferingArea::Slot slot = m_Area->m_Slots[static_cast<size_t>(m_Area->m_WriteIndex)];
        UnlockData();
        if (slot.length != 0) {
            size_t done = 0;
            while (done < slot.length) {
                const ssize_t n = ::write(m_File, slot.memory + done, slot.length - done);
                if (n <= 0) {
                    if (n < 0 && errno == EINTR)
                        continue;
                    std::printf("Failed: WriteFile() : [GetLastError]=%08x\n", static_cast<unsigned>(errno));
                    PostEvent(1, kBufFailed);
                    return -1;
                }
                done += static_cast<size_t>(n);
            }
        }
        PostEvent(1, kBufSlotDone);
        LockData();
        if (m_Callback)
            m_Callback(m_CallbackContext);
        ++m_WriteCount;
        if (m_LogLevel > 8 || (closing && m_LogLevel > 2)) {
            std::printf("Write  %5d %08x(%08x) Rest=%3d (%d), ", m_WriteCount,
                        static_cast<unsigned>(reinterpret_cast<uintptr_t>(slot.memory)), slot.length, stored, closing);
            RingLine();
        }
        COutBufferingArea::Slot& s = m_Area->m_Slots[static_cast<size_t>(m_Area->m_WriteIndex)];
        s.length = 0;
        s.state = 0;
        m_Area->m_WriteIndex = (m_Area->m_WriteIndex + 1) % m_Area->m_SlotCount;
        --m_Area->m_StoredCount;
        UnlockData();
        if (PeekEvent(0) & kBufFinish) {
            std::printf("%s Abort\n", "CDataOutBuffering::fileWriteProcess");
            return 1;
        }
    }
}

unsigned CDataOutBuffering::ThreadCore(int index)
{
    unsigned result = 0;
    for (;;) {
        uint32_t w = 0;
        const int got = WaitEvent(index, w, -1);
        if (got && (w & (kBufFinish | kSoftStop | kHardStop))) {
            if (m_LogLevel > 4)
                std::printf("WriteFileFinish    %08x\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)));
            break;
        }
        if (got && (w & kBufClose)) {
            if (m_LogLevel > 3)
                std::printf("WriteFileClose     %08x\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)));
            const int r = fileWriteProcess(1);
            if (r != 0) {
                result = static_cast<unsigned>(r);
                break;
            }
            PostEvent(1, kBufPassDone);
            if (m_LogLevel > 3)
                std::printf("WriteFileCloseDone %08x\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)));
            continue;
        }
        if (got && (w & kBufPass)) {
            if (m_LogLevel > 7)
                std::printf("WriteFileReq       %08x\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)));
            const int r = fileWriteProcess(0);
            if (r != 0) {
                std::printf("WriteFileReqError  %08x\n", static_cast<unsigned>(r));
                result = static_cast<unsigned>(r);
                break;
            }
            PostEvent(1, kBufPassDone);
            if (m_LogLevel > 7)
                std::printf("WriteFileReqDone   %08x\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)));
            continue;
        }
        std::printf("%s: Failed to WaitEvents (%08x) %d\n", "CDataOutBuffering::ThreadCore", w, got);
        PostEvent(1, kBufFailed);
        result = 8;
        break;
    }
    if (m_File >= 0) {
        ::close(m_File);
        m_File = -1;
    }
    return result;
}

int CDataOutBuffering::WaitForWrComp(int close, int timeoutMs)
{
    LockData();
    int stored = m_Area ? m_Area->m_StoredCount : 0;
    UnlockData();
    if (m_LogLevel > 6)
        std::printf("WaitForWrComp: 1 Close=%d Store=%3d Total=%5d %08x\n", close, stored, GetWriteCount(),
                    static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)));
    while (stored > 0) {
        if (close)
            PostEvent(0, kBufClose);
        uint32_t w = 0;
        const int got = WaitEvent(1, w, timeoutMs);
        if (w & kBufFailed) {
            std::printf("WaitWriteComplete has an error\n");
            return -1;
        }
        if (w & kBufPassDone) {
            LockData();
            stored = m_Area->m_StoredCount;
            UnlockData();
            if (m_LogLevel > 6)
                std::printf("WaitForWrComp: 2 Close=%d Store=%3d Total=%5d %08x\n", close, stored, GetWriteCount(),
                            static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)));
        } else if (!(w & kBufSlotDone)) {
            std::printf("WaitWriteComplete is Failed (%08x) %d\n", w, got);
            return -1;
        }
    }
    return 0;
}

int CDataOutBuffering::WaitForPartialWrComp(int target, int timeoutMs)
{
    LockData();
    int free = m_Area ? m_Area->FreeSlots() : 0;
    const int count = m_Area ? m_Area->m_SlotCount : 0;
    UnlockData();
    if (m_LogLevel > 6)
        std::printf("WaitForPartialWrComp: 1 Target=%d Free=%3d Total=%5d %08x\n", target, free, GetWriteCount(),
                    static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)));
    while (free < target && free < count) {
        uint32_t w = 0;
        const int got = WaitEvent(1, w, timeoutMs);
        if (w & kBufFailed) {
            std::printf("WaitWriteComplete has an error\n");
            return -1;
        }
        if (!(w & (kBufSlotDone | kBufPassDone))) {
            std::printf("WaitWriteComplete is Failed (Event=%08x Time=%d) %d\n", w, timeoutMs, got);
            return -1;
        }
        LockData();
        free = m_Area->FreeSlots();
        UnlockData();
        if (m_LogLevel > 6)
            std::printf("WaitForPartialWrComp: 2 Target=%d Free=%3d Total=%5d %08x\n", target, free, GetWriteCount(),
                        static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)));
    }
    return 0;
}

// ---------------------------------------------------------------- reader

CDataInBuffering::CDataInBuffering(uint32_t areaSize, uint32_t slotSize)
    : m_Area(new (std::nothrow) CBufferingArea(areaSize, slotSize))
{
}

CDataInBuffering::~CDataInBuffering()
{
    if (IsRunning(0))
        Stop();
    StopAllThreads();
    if (m_File >= 0)
        ::close(m_File);
    delete m_Area;
}

int CDataInBuffering::Open(const char* path, int loop, int repeat, uint64_t* fileSize)
{
    if (!path || m_File >= 0 || !Valid())
        return -1;
    m_File = ::open(path, O_RDONLY | O_CLOEXEC);
    if (m_File < 0) {
        if (m_LogLevel > 1)
            std::printf("Failed: CreateFile(%s) : [GetLastError]=%08x\n", path, static_cast<unsigned>(errno));
        return -1;
    }
    const off_t end = ::lseek(m_File, 0, SEEK_END);
    ::lseek(m_File, 0, SEEK_SET);
    if (fileSize)
        *fileSize = end < 0 ? 0 : static_cast<uint64_t>(end);
    LockData();
    m_Loop = loop != 0;
    m_Repeat = repeat != 0;
    m_ReadCount = 0;
    m_End = false;
    m_PassCount = 0;
    UnlockData();
    ClearEvent(0);
    ClearEvent(1);
    int r = StartThread(0, 1);
    if (r == 0)
        r = GoThread(0, 0);
    if (r != 0) {
        ::close(m_File);
        m_File = -1;
    }
    return r;
}

int CDataInBuffering::Stop()
{
    PostEvent(0, kBufFinish);
    return StopThread(0, 1000, 0);
}

bool CDataInBuffering::RewindIfRepeating(uint32_t size)
{
    if (size <= m_Area->m_StoredBytes - m_Area->m_ReadClaim)
        return true;
    if (m_Repeat && m_PassCount && m_Area->RewindRead())
        return size <= m_Area->m_StoredBytes - m_Area->m_ReadClaim;
    return false;
}

int CDataInBuffering::getData(void* destination, uint32_t size, int consume)
{
    if (!Valid())
        return 1;
    LockData();
    if (m_Area->m_ReadClaim || !RewindIfRepeating(size)) {
        UnlockData();
        return 1;
    }
    auto* out = static_cast<uint8_t*>(destination);
    uint32_t slot = m_Area->m_ReadSlot, offset = m_Area->m_ReadOffset, left = size;
    while (left > 0) {
        const uint32_t n = std::min(left, m_Area->m_SlotSize - offset);
        if (out)
            std::memcpy(out, m_Area->m_Slots[slot] + offset, n);
        if (out)
            out += n;
        left -= n;
        offset += n;
        if (consume) {
            m_Area->m_ReadClaim = n;
            m_Area->Consume(n);
        }
        if (offset >= m_Area->m_SlotSize) {
            slot = (slot + 1) % m_Area->m_SlotCount;
            offset = 0;
        }
    }
    UnlockData();
    return 0;
}

int CDataInBuffering::getDataStart(uint32_t size, const uint8_t** data, uint32_t* available)
{
    if (data)
        *data = nullptr;
    if (available)
        *available = 0;
    if (!Valid())
        return 1;
    LockData();
    if (m_Area->m_ReadClaim || !RewindIfRepeating(size)) {
        UnlockData();
        return 1;
    }
    const uint32_t region = std::min(m_Area->m_StoredBytes, m_Area->m_SlotSize - m_Area->m_ReadOffset);
    if (region < size) {
        UnlockData();
        return 2;
    }
    const uint8_t* p = m_Area->ClaimRead();
    UnlockData();
    if (data)
        *data = p;
    if (available)
        *available = region;
    return 0;
}

int CDataInBuffering::getDataCommit(uint32_t length)
{
    if (!Valid())
        return -1;
    LockData();
    if (!m_Area->m_ReadClaim) {
        UnlockData();
        return -1;
    }
    m_Area->Consume(std::min(length, m_Area->m_ReadClaim));
    UnlockData();
    return 0;
}

int CDataInBuffering::getDataCancel()
{
    if (!Valid())
        return -1;
    LockData();
    const bool claimed = m_Area->m_ReadClaim != 0;
    m_Area->m_ReadClaim = 0;
    UnlockData();
    return claimed ? 0 : -1;
}

int CDataInBuffering::fileReadReq()
{
    if (PeekEvent(1) & kBufFailed)
        return -1;
    PostEvent(0, kBufPass);
    return 0;
}

int CDataInBuffering::IsEnd()
{
    LockData();
    const int end = m_Loop ? 0 : (m_End ? 1 : 0);
    UnlockData();
    return end;
}

int CDataInBuffering::Rewind()
{
    LockData();
    if (m_File >= 0)
        ::lseek(m_File, 0, SEEK_SET);
    m_End = false;
    UnlockData();
    return 0;
}

void CDataInBuffering::SetReadDoneCallback(BufferingCallback callback, void* context)
{
    LockData();
    m_Callback = callback;
    m_CallbackContext = context;
    UnlockData();
}

uint32_t CDataInBuffering::GetStoredSize()
{
    LockData();
    const uint32_t n = Valid() ? m_Area->m_StoredBytes - m_Area->m_ReadClaim : 0;
    UnlockData();
    return n;
}

int CDataInBuffering::fileReadProcess()
{
    LockData();
    if (m_Repeat && m_PassCount > 0) {
        ++m_PassCount;
        UnlockData();
        return 0;
    }
    UnlockData();
    int result = 0;
    bool emptyAfterRestart = false;
    for (;;) {
        LockData();
        const uint32_t free = m_Area->m_TotalSize - m_Area->m_FillClaim - m_Area->m_StoredBytes;
        if (free == 0 || m_End) {
            UnlockData();
            break;
        }
        uint8_t* target = m_Area->ClaimFill();
        const uint32_t claim = m_Area->m_FillClaim;
        if (!target || claim == 0 || (claim != m_Area->m_SlotSize && claim >= free)) {
            m_Area->m_FillClaim = 0;
            UnlockData();
            break;
        }
        UnlockData();
        uint32_t got = 0;
        bool failed = false;
        while (got < claim) {
            const ssize_t n = ::read(m_File, target + got, claim - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                failed = true;
            if (n <= 0)
                break;
            got += static_cast<uint32_t>(n);
        }
        const bool atEnd = !failed && got < claim;
        if (failed) {
            std::printf("Failed: ReadFile() : [GetLastError]=%08x\n", static_cast<unsigned>(errno));
            LockData();
            m_Area->m_FillClaim = 0;
            UnlockData();
            PostEvent(1, kBufFailed);
            result = -1;
            break;
        }
        PostEvent(1, kBufSlotDone);
        LockData();
        if (m_Callback)
            m_Callback(m_CallbackContext);
        ++m_ReadCount;
        m_Area->CommitFill(got);
        if (atEnd) {
            if (!m_Loop || m_Repeat) {
                m_End = true;
            } else if (got == 0 && emptyAfterRestart) {
                // An empty file in loop mode has nothing to start over.
                m_End = true;
            } else {
                ::lseek(m_File, 0, SEEK_SET);
                emptyAfterRestart = true;
            }
        }
        if (got > 0)
            emptyAfterRestart = false;
        if (m_LogLevel > 8)
            std::printf("ReadFile %5d %08x/%08X Free %08x End=%d(%d)\n", m_ReadCount, got, claim, free, m_End ? 1 : 0,
                        atEnd ? 1 : 0);
        UnlockData();
        if (PeekEvent(0) & kBufFinish) {
            result = 1;
            break;
        }
    }
    LockData();
    ++m_PassCount;
    UnlockData();
    return result;
}

unsigned CDataInBuffering::ThreadCore(int index)
{
    unsigned result = 0;
    for (;;) {
        uint32_t w = 0;
        const int got = WaitEvent(index, w, -1);
        if (got && (w & (kBufFinish | kSoftStop | kHardStop))) {
            if (m_LogLevel > 4)
                std::printf("ReadFileFinish     %08x\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)));
            break;
        }
        if (got && (w & kBufPass)) {
            if (m_LogLevel > 7)
                std::printf("ReadFileReq        %08x\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)));
            const int r = fileReadProcess();
            if (r != 0) {
                std::printf("ReadFileReqError   %08x\n", static_cast<unsigned>(r));
                result = static_cast<unsigned>(r);
                break;
            }
            PostEvent(1, kBufPassDone);
            if (m_LogLevel > 7)
                std::printf("ReadFileReqDone    %08x\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)));
            continue;
        }
        std::printf("%s: Failed to WaitEvents (%08x) %d\n", "CDataInBuffering::ThreadCore", w, got);
        PostEvent(1, kBufFailed);
        result = 8;
        break;
    }
    LockData();
    if (m_File >= 0) {
        ::close(m_File);
        m_File = -1;
    }
    UnlockData();
    return result;
}

CDataInBuffering::Snapshot CDataInBuffering::Take()
{
    LockData();
    // In repeat mode nothing more comes from the file after the first pass:
    // the waits end as at the file's end (the data are replayed from memory).
    Snapshot s{m_Area->m_StoredBytes - m_Area->m_ReadClaim,
               m_Area->m_TotalSize - m_Area->m_FillClaim - m_Area->m_StoredBytes,
               m_End || (m_Repeat && m_PassCount > 0), m_End};
    UnlockData();
    return s;
}

int CDataInBuffering::WaitForRdComp(int timeoutMs, int* drained)
{
    if (!Valid())
        return -1;
    Snapshot s = Take();
    while (s.free >= m_Area->m_SlotSize && s.free > 0 && !s.end) {
        uint32_t w = 0;
        const int got = WaitEvent(1, w, timeoutMs);
        if (w & kBufFailed)
            return -1;
        if (w & kBufPassDone) {
            s = Take();
            if (m_LogLevel > 5)
                std::printf("Read Funciton completed. (Store=%08x Free=%08x)\n", s.store, s.free);
        } else if (!(w & kBufSlotDone)) {
            std::printf("%s: Failed to WaitEvents (Event=%08x Time=%d) %d\n", "CDataInBuffering::WaitForRdComp", w,
                        timeoutMs, got);
            return -1;
        }
    }
    if (drained)
        *drained = s.store == 0 && s.fileEnded ? 1 : 0;
    if (m_LogLevel > 6)
        std::printf("WaitForRdComp: %5d Store=%08x Free=%08x End=%d %08x\n", m_ReadCount, s.store, s.free,
                    s.end ? 1 : 0, static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)));
    return 0;
}

int CDataInBuffering::WaitForPartialRdComp(uint32_t target, int timeoutMs, int* drained)
{
    if (!Valid())
        return -1;
    Snapshot s = Take();
    while (s.store < target && s.free >= m_Area->m_SlotSize && s.free > 0 && !s.end) {
        uint32_t w = 0;
        const int got = WaitEvent(1, w, timeoutMs);
        if (w & kBufFailed)
            return -1;
        if (!(w & (kBufSlotDone | kBufPassDone))) {
            std::printf("%s: Failed to WaitEvents (Event=%08x Wait=%d) %d\n", "CDataInBuffering::WaitForPartialRdComp",
                        w, timeoutMs, got);
            return -1;
        }
        s = Take();
        if (m_LogLevel > 6 && (w & kBufSlotDone))
            std::printf("One Read Done. (STORED=%08x/%08x)\n", s.store, m_Area->m_SlotSize);
    }
    if (drained)
        *drained = s.store == 0 && s.fileEnded ? 1 : 0;
    if (m_LogLevel > 5)
        std::printf("WaitForPartialRdComp: %5d Target=%06x Store=%08x Free=%08x End=%d %08x\n", m_ReadCount, target,
                    s.store, s.free, s.end ? 1 : 0, static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)));
    return 0;
}

// ---------------------------------------------------------------- factories and slot helpers

int CreateOutBuffering(CDataOutBuffering** out, uint8_t** frameBuffer, uint32_t frameSize, uint32_t areaSize,
                       int logLevel, const char* path)
{
    if (out)
        *out = nullptr;
    uint32_t count = frameSize >> 28;
    if (count == 0)
        count = 1;
    const uint32_t size = frameSize & 0x0FFFFFFF;
    const uint64_t bytes = (uint64_t(count) * size + 1023) / 1024 * 1024;
    void* buffer = nullptr;
    if (frameBuffer) {
        if (bytes == 0 || ::posix_memalign(&buffer, 1024, bytes) != 0) {
            std::printf("Error: _aligned_malloc(). GetLastError() Code = 08%x\n", static_cast<unsigned>(errno));
            return 2;
        }
        *frameBuffer = static_cast<uint8_t*>(buffer);
    }
    if (!path)
        return 0;
    auto* b = new (std::nothrow) CDataOutBuffering(areaSize, size);
    if (!b || !b->Valid()) {
        delete b;
        return 1;
    }
    b->m_LogLevel = logLevel;
    if (out)
        *out = b;
    if (b->Open(path) != 0) {
        if (!out)
            delete b;
        return 3;
    }
    if (!out)
        delete b;
    return 0;
}

void FreeFrameBuffer(uint8_t* frameBuffer)
{
    std::free(frameBuffer);
}

int CreateInBuffering(CDataInBuffering** out, uint32_t areaSize, uint32_t slotSize, const char* path, int loop,
                      int repeat, uint64_t* fileSize, int logLevel)
{
    if (out)
        *out = nullptr;
    auto* b = new (std::nothrow) CDataInBuffering(areaSize, slotSize);
    if (!b || !b->Valid()) {
        delete b;
        return 12;
    }
    b->m_LogLevel = logLevel;
    int result = 0;
    if (b->Open(path, loop, repeat, fileSize) != 0)
        result = 1;
    else if (b->fileReadReq() != 0)
        result = 10;
    else if (b->WaitForRdComp(-1, nullptr) != 0)
        result = 11;
    if (result != 0) {
        delete b;
        return result;
    }
    if (out)
        *out = b;
    else
        delete b;
    return 0;
}

int BeginOutSlot(CDataOutBuffering* buffering, uint32_t size, uint8_t** slot, uint32_t* slotSize, int* full)
{
    if (!buffering)
        return 0;
    if (uint64_t(buffering->GetFreeSlotCount()) * buffering->SlotSize() < size) {
        if (full)
            *full = 1;
        return 4;
    }
    const int r = buffering->setDataStart(size, slot, slotSize);
    if (r != 0) {
        std::printf("Error: CDataOutBuffering::setDataStart(). [err]=%08x\n", static_cast<unsigned>(r));
        return 5;
    }
    return 0;
}

int FinishOutSlot(CDataOutBuffering* buffering, uint32_t length, uint8_t* reserved, const void* source, int keep)
{
    if (!buffering)
        return 0;
    if (reserved) {
        if (keep) {
            const int r = buffering->setDataCommit(length);
            if (r != 0) {
                std::printf("Error, CDataOutBuffering::setDataCommit(). [err]=%08x\n", static_cast<unsigned>(r));
                return 7;
            }
        } else {
            const int r = buffering->setDataCancel();
            if (r != 0) {
                std::printf("Error, CDataOutBuffering::setDataCancel(). [err]=%08x\n", static_cast<unsigned>(r));
                return 8;
            }
        }
    } else if (keep) {
        const int r = buffering->setData(source, length, 0);
        if (r != 0) {
            std::printf("Error, CDataOutBuffering::setData(). [err]=%08x\n", static_cast<unsigned>(r));
            return 6;
        }
    }
    return buffering->fileWriteReq() != 0 ? 9 : 0;
}
