// The state and work of one log object. CKhErrLogApi holds it by a shared
// pointer, and so does its writer thread, so that a writer thread that has to
// be abandoned still finds everything it touches.
#pragma once

#include "LogBuffer.h"
#include "LogFile.h"

#include <platform/AutoResetEvent.h>
#include <platform/MessageThread.h>

#include <atomic>
#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>

class LogTracer
{
public:
    static constexpr int kLineBufferSize = 4097;
    static constexpr int kChunkSize = 0x8000;
    static constexpr int kBufferSize = 0x100000;
    static constexpr int kFlushWhenFreeBelow = 0x40000;
    static constexpr int kMaxTextLength = 4016;
    static constexpr int64_t kMaxFileSize = 0x80000;
    static constexpr uint32_t kMaxFileAgeMs = 43200000;
    static constexpr int kMaxNameLength = 40;
    static constexpr size_t kMaxPathLength = 259;
    static constexpr int kBusyChecksEvery = 60;
    static constexpr int kIdleReopenAt = 300;

    LogTracer(const char* logRoot, const char* logName, int daysToKeep);
    ~LogTracer();
    LogTracer(const LogTracer&) = delete;
    LogTracer& operator=(const LogTracer&) = delete;

    // Writers (any thread).
    void put(int level, const char* text);
    void putRaw(const char* text);  // putf_nh
    void writefile(const char* data, int size);
    void writefileRaw(const unsigned char* data, int size);
    void dumpBinary(const char* label, const unsigned char* data, int size);

    // Writer thread.
    void threadWork(platform::MessageQueue& queue);
    int flushlogbuff(int checkRotation);
    void logfilebackup(int reopen);
    int logwrite(const char* data, int size);
    int makelogfile();
    int get_lastlogindex();
    void rm_oldlog();
    // Written through a handle of its own: the writer thread may be stuck
    // inside the file.
    void writeTerminationLine();

    static void rm_directory(const char* path);
    static int createDirectory(const char* path);
    // Level from the level file: 0 to 5, or -1 when there is none.
    static int readLevelFile();

    std::atomic<int> lastError{0};
    std::atomic<int> level{0};
    std::atomic<int> daysToKeep{30};
    std::atomic<uint32_t> startTick{0};
    std::atomic<unsigned> wakeIntervalMs{1000};
    std::atomic<uint32_t> maxFileAgeMs{kMaxFileAgeMs};
    platform::AutoResetEvent startedEvent;
    platform::AutoResetEvent flushEvent;

    // Naming state; guarded by fileLock.
    mutable std::recursive_mutex fileLock;
    std::string logName;
    std::string logFolder;
    std::string currentDay;
    std::string dayFolder;
    std::string filePath;
    std::string logRoot;
    int nextIndex = 0;

private:
    bool writable() const { return m_lineBuffer && m_buffer; }
    // Local time stamp "YYMMDD-HHMMSS.mmm " (18 characters) of now, or of
    // the last stamp when now is earlier, into out; only under the buffer's
    // lock (appendStamped).
    int stamp(char* out, timespec now);
    // Appends to the buffer; false (and last error -2) when it does not fit.
    bool append(const char* data, int n);
    // Appends one block: the time stamp, head, body and tail, stamped under
    // the buffer's lock. False (and last error -2) when it does not fit.
    bool appendStamped(const char* head, int headLength, const char* body, int bodyLength, const char* tail,
                       int tailLength);
    // Records a failed append; wakes the writer when this append left less
    // than kFlushWhenFreeBelow bytes of room behind the write position.
    bool noteAppend(int written, int freeAfter);

    // Line buffer and the order of the blocks of one multi-block write
    // (binary saves, dumps) and the event-driven drain. Lines (put) need
    // only the buffer's own lock: they are assembled on the caller's side.
    std::mutex m_objectLock;
    char* m_lineBuffer = nullptr;
    char* m_chunkBuffer = nullptr;
    std::unique_ptr<LogFile> m_file;
    std::unique_ptr<LogBuffer> m_buffer;
    // Broken-down local time of the last stamped second and the last stamp
    // (buffer's lock).
    long long m_stampSecond = -1;
    char m_stampText[14] = {};
    timespec m_lastStamp{};
};
