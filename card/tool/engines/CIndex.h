// The table of groups of pictures and their pictures of one elementary
// stream, kept while it is encoded and stored beside it as the ".idx" file;
// read back, it is walked with a cursor.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

struct IndexPicture
{
    uint8_t type = 0;        // 1 I, 2 P, 3 B
    uint8_t structure = 3;   // 1 top field, 2 bottom field, 3 frame
    uint32_t size = 0;
    uint32_t param2 = 0;
    uint32_t param1 = 0;
};

struct IndexGop
{
    uint64_t startOffset = 0;
    uint32_t leadingB = 0;
    uint32_t minParam2 = 0;
    uint32_t position = 0;
    uint32_t byteSize = 0;
    uint8_t reserved0 = 0;
    uint8_t lastFrame = 0;
    uint16_t reserved1 = 0;
    uint32_t fieldCount = 0;
    std::deque<IndexPicture> pictures;
};

class CIndex
{
public:
    static constexpr uint32_t kVersion = 0x20101101;
    static constexpr uint32_t kVersion2006 = 0x20061027;
    static constexpr uint32_t kVersion2005 = 0x20050309;
    // Bounds of a file read back: GOPs and pictures per GOP.
    static constexpr size_t kMaxGops = 1u << 20;

    CIndex() { Reset(); }
    virtual ~CIndex() = default;

    void Reset();
    int SetFileName(const char* baseName);
    void AddPicture(int typeWord, int size, int value1, int value2);
    void CloseGop();
    int Write(const char* baseName);
    int Read(const char* baseName, int* latest);
    int NextPicture();
    int CheckPosition(int* gop, int* picture);

    // Read access for the engines and the tests.
    const std::deque<IndexGop>& Gops() const { return m_Gops; }
    int GopIndex() const { return m_GopIndex; }
    int PicIndex() const { return m_PicIndex; }
    int ClosedGops() const { return m_ClosedGops; }
    uint64_t TotalFields() const { return m_TotalFields; }
    uint64_t TotalBytes() const { return m_TotalBytes; }
    const std::string& FileName() const { return m_FileName; }
    int m_LogLevel = 3;
    int m_Loop = 0;

private:
    void FinishGop(IndexGop& gop);

    int m_GopIndex = 0;
    int m_PicIndex = 0;
    int m_GopFields = 0;
    int m_ClosedGops = 0;
    uint64_t m_TotalFields = 0;
    uint64_t m_TotalBytes = 0;
    int m_MinParam2 = 0;
    int m_LeadingB = 0;
    int m_RefCount = 0;
    int m_IsLatest = 0;
    std::string m_FileName;
    std::deque<IndexGop> m_Gops;
};
