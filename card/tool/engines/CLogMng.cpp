#include "CLogMng.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

LocalTime NowLocal()
{
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    tm t{};
    ::localtime_r(&ts.tv_sec, &t);
    return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec,
            static_cast<int>(ts.tv_nsec / 1000000)};
}

CLogMng::CLogMng() : m_Ring(new (std::nothrow) char[kSlots * kSlotBytes]) {}

CLogMng::~CLogMng()
{
    if (IsRunning(0) && StopThread(0, 1000, 0) == 0 && m_File >= 0) {
        ::close(m_File);
        m_File = -1;
    }
    StopAllThreads();
    LockData();
    delete[] m_Ring;
    m_Ring = nullptr;
    UnlockData();
    if (m_File >= 0)
        ::close(m_File);
}

std::string CLogMng::NameOf(int number) const
{
    if (m_MaxFileSize == 0)
        return m_BaseName + ".log";
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "_%05d.log", number);
    return m_BaseName + suffix;
}

bool CLogMng::OpenFile()
{
    if (m_BaseName.empty())
        return false;
    const std::string name = NameOf(m_FileNumber);
    LockData();
    m_FileName = name;
    UnlockData();
    std::printf("Open %s\n", name.c_str());
    // One file without rotation is started afresh; numbered files must be new.
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | ((m_MaxFiles == 1 && m_MaxFileSize == 0) ? O_TRUNC : O_EXCL);
    const int fd = ::open(name.c_str(), flags, 0644);
    if (fd < 0)
        return false;
    ::lseek(fd, 0, SEEK_END);
    if (m_File >= 0)
        ::close(m_File);
    m_File = fd;
    ++m_FileNumber;
    return true;
}

void CLogMng::DeleteNumbered(int number)
{
    if (m_BaseName.empty())
        return;
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "_%05d.log", number);
    ::unlink((m_BaseName + suffix).c_str());
}

int CLogMng::Open(const char* baseName, int maxFiles, int maxFileSize, int waitReady)
{
    if (!m_Ring || IsRunning(0) || m_File >= 0)
        return -1;
    m_MaxFileSize = maxFileSize;
    m_MaxFiles = maxFiles < 1 ? 1 : maxFiles;
    LockData();
    m_ConsoleMask = 0;
    m_WriteCount = m_ReadCount = m_LostCount = 0;
    UnlockData();
    m_FileNumber = 0;
    m_FileBytes = 0;
    if (!baseName)
        return -1;
    m_BaseName = baseName;
    if (!OpenFile() || StartThread(0, waitReady) != 0) {
        m_BaseName.clear();
        if (m_File >= 0) {
            ::close(m_File);
            m_File = -1;
        }
        return -1;
    }
    SetPriority(0, -2);
    return 0;
}

int CLogMng::Start(int)
{
    if (!IsRunning(0))
        return -1;
    LockData();
    m_WriteCount = m_ReadCount = m_LostCount = 0;
    UnlockData();
    GoThread(0, 0);
    return 0;
}

int CLogMng::Stop(int timeoutMs)
{
    if (!IsRunning(0) || StopThread(0, timeoutMs, 0) != 0)
        return -1;
    if (m_File >= 0) {
        ::close(m_File);
        m_File = -1;
    }
    return 0;
}

void CLogMng::SetConsoleMask(uint32_t mask)
{
    LockData();
    m_ConsoleMask = mask;
    UnlockData();
}

uint32_t CLogMng::ConsoleMask()
{
    LockData();
    const uint32_t mask = m_ConsoleMask;
    UnlockData();
    return mask;
}

std::string CLogMng::FileName()
{
    LockData();
    std::string name = m_FileName;
    UnlockData();
    return name;
}

int CLogMng::LostCount()
{
    LockData();
    const int lost = m_LostCount;
    UnlockData();
    return lost;
}

int CLogMng::Write(int, uint32_t mask, const char* text)
{
    if (!IsRunning(0))
        return -1;
    if (!text)
        text = "";
    if (mask & ConsoleMask()) {
        std::printf("%s\n", text);
        std::fflush(stdout);
    }
    const LocalTime t = NowLocal();
    char line[kSlotBytes];
    // 379 characters at most, as a line has room for.
    std::snprintf(line, 380, "%04d/%02d/%02d,%02d:%02d:%02d.%03d %08x %s", t.year, t.month, t.day, t.hour, t.minute,
                  t.second, t.millisecond, mask, text);
    LockData();
    if (m_Ring) {
        const int queued = m_WriteCount - m_ReadCount;
        char* slot = m_Ring + kSlotBytes * (m_WriteCount % kSlots);
        if (queued < kSlots - 2) {
            std::memcpy(slot, line, kSlotBytes);
            ++m_WriteCount;
        } else if (queued == kSlots - 2) {
            std::snprintf(slot, kSlotBytes, "%04d/%02d/%02d,%02d:%02d:%02d.%03d %08x Error Full", t.year, t.month,
                          t.day, t.hour, t.minute, t.second, t.millisecond, 0u);
            ++m_WriteCount;
            ++m_LostCount;
        } else {
            ++m_LostCount;
        }
    }
    UnlockData();
    PostEvent(0, kWork);
    return 0;
}

unsigned CLogMng::ThreadCore(int index)
{
    return index == 0 ? LogOutProc() : 0;
}

unsigned CLogMng::LogOutProc()
{
    char line[kSlotBytes + 2];
    for (;;) {
        uint32_t w = 0;
        const int got = WaitEvent(0, w, -1);
        if (got && (w & (kSoftStop | kHardStop)))
            return 0;
        if (!got || !(w & kWork)) {
            std::fprintf(stderr, "%s Wait Err. %08x\n", "unsigned int __thiscall CLogMng::LogOutProc(void)", w);
            return 8;
        }
        for (;;) {
            int n;
            LockData();
            n = m_WriteCount - m_ReadCount;
            if (n > 0 && m_Ring) {
                std::memcpy(line, m_Ring + kSlotBytes * (m_ReadCount % kSlots), kSlotBytes);
                line[kSlotBytes - 1] = '\0';
                if (++m_ReadCount == kSlots) {
                    m_ReadCount -= kSlots;
                    m_WriteCount -= kSlots;
                }
            }
            UnlockData();
            if (n <= 0)
                break;
            size_t length = std::strlen(line);
            line[length++] = '\r';
            line[length++] = '\n';
            if (m_File >= 0) {
                const ssize_t written = ::write(m_File, line, length);
                if (written > 0)
                    m_FileBytes += static_cast<int>(written);
            }
            if (m_MaxFileSize != 0 && m_FileBytes > m_MaxFileSize) {
                const int old = m_File;
                m_File = -1;
                if (OpenFile()) {
                    ::close(old);
                    if (m_FileNumber > m_MaxFiles)
                        DeleteNumbered(m_FileNumber - m_MaxFiles - 1);
                } else {
                    m_File = old;
                }
                m_FileBytes = 0;
            }
            if (n <= 1)
                break;
        }
    }
}

int LogPrintf(CLogMng* log, int echo, const char* format, ...)
{
    if (!log)
        return -1;
    char text[383];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return log->Write(0, echo ? log->ConsoleMask() : 0, text);
}

void LogCallback(void* context, int reserved, uint32_t mask, const char* text)
{
    auto* log = static_cast<CLogMng*>(context);
    if (!log || !log->IsRunning(0))
        return;
    log->Write(reserved, mask, text);
}
