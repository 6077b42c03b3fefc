// Time-stamped log lines into rotating files without making the callers
// wait for the disk: callers drop a line into a ring of 256 slots, a writer
// thread of the lowest priority appends them to the current file.
#pragma once

#include "CThreadBase.h"

#include <cstdint>
#include <string>

class CLogMng : public CThreadBase
{
public:
    static constexpr int kSlots = 256;
    static constexpr int kSlotBytes = 384;

    CLogMng();
    ~CLogMng() override;

    // 0, or -1 (no ring, a writer or a file already there, no name, the
    // first file not created).
    int Open(const char* baseName, int maxFiles, int maxFileSize, int waitReady);
    int Start(int ignored);
    int Stop(int timeoutMs);
    void SetConsoleMask(uint32_t mask);
    uint32_t ConsoleMask();
    int Write(int reserved, uint32_t mask, const char* text);
    // Full name of the file being written.
    std::string FileName();
    int LostCount();

protected:
    unsigned ThreadCore(int index) override;

private:
    unsigned LogOutProc();
    bool OpenFile();
    void DeleteNumbered(int number);
    std::string NameOf(int number) const;

    int m_File = -1;
    char* m_Ring = nullptr;
    int m_WriteCount = 0;
    int m_ReadCount = 0;
    int m_LostCount = 0;
    int m_MaxFileSize = 0;
    int m_MaxFiles = 1;
    int m_FileNumber = 0;
    int m_FileBytes = 0;
    std::string m_BaseName;
    std::string m_FileName;
    uint32_t m_ConsoleMask = 0;
};

// Formats (at most 382 characters) and writes through the log; the mask is
// the log's console mask when echo is set, else 0.
int LogPrintf(CLogMng* log, int echo, const char* format, ...) __attribute__((format(printf, 3, 4)));

// The card library's log sink: context is the CLogMng of the library log.
void LogCallback(void* context, int reserved, uint32_t mask, const char* text);

// Local time with milliseconds, as the log lines show it.
struct LocalTime
{
    int year, month, day, hour, minute, second, millisecond;
};
LocalTime NowLocal();
