// The media library's own line log: lines that pass the level mask go to one
// text file (UTF-8, flushed line by line), decorated with level text, local
// time and source as the mask asks, and to the connected observers. With a
// size limit one older generation is kept as "<file>.previous".
#pragma once

#include <cstdarg>
#include <cstdint>
#include <functional>
#include <memory>

#include "core/KuCriticalSection.h"
#include "core/KuObservable.h"
#include "fileio/_KuString.h"
#include "fs/KuFile.h"

class KuLog;
using KuLogObservable = KuObservable<std::shared_ptr<KuLog>, _KuString>;

// Mask bits beyond the twelve level bits.
constexpr uint32_t kKuLogShowLevel = 0x10000;
constexpr uint32_t kKuLogShowTime = 0x20000;
constexpr uint32_t kKuLogShowSource = 0x40000;
// Flag bits of a line beyond its level.
constexpr uint32_t kKuLogContinuation = 0x1000;
constexpr uint32_t kKuLogRaw = 0x2000;

enum KuLogLevel : uint32_t {
    kKuLogAssert = 1,
    kKuLogError = 2,
    kKuLogWarning = 4,
    kKuLogInfo = 8,
    kKuLogDebug = 0x16,
};

// Results of Write.
constexpr uint32_t kKuLogWritten = 0;
constexpr uint32_t kKuLogClosed = 1;
constexpr uint32_t kKuLogNeverOpened = 5;
constexpr uint32_t kKuLogReopenFailed = 110;

class KuLog : public KuLogObservable, public std::enable_shared_from_this<KuLog>
{
public:
    // The process-wide log, made on first use.
    static std::shared_ptr<KuLog> Instance();

    KuLog();
    ~KuLog() override;

    // An empty path marks the log open without touching a file. 0, or
    // KU_E_FS_OPEN_OUTPUT when the file cannot be opened (its folder is not
    // created).
    int32_t SetFile(const _KuString& path, uint32_t mask, int32_t sizeLimit);
    void Close();
    void SetEnabled(bool enabled) { m_enabled = enabled; }
    // The message is the printf-style format with its arguments.
    uint32_t Write(uint32_t flags, const char16_t* sourcePath, int32_t sourceLine, const char16_t* format, ...);
    uint32_t WriteV(uint32_t flags, const char16_t* sourcePath, int32_t sourceLine, const char16_t* format,
                    va_list args);
    // The message as it stands, never taken as a format.
    uint32_t WriteText(uint32_t flags, const char16_t* sourcePath, int32_t sourceLine, const _KuString& message);

    // The five-character text of a level.
    static const char16_t* LevelText(uint32_t level, bool continuation);

private:
    uint32_t WriteMessage(uint32_t flags, const char16_t* sourcePath, int32_t sourceLine, const _KuString& message);
    int32_t OpenFile();

    bool m_open = false;
    bool m_closed = false;
    std::atomic<bool> m_enabled{true};
    KuFile m_file;
    uint32_t m_mask = 0;
    int32_t m_sizeLimit = -1;
    KuCriticalSection m_lock;
    _KuString m_path;
    _KuString m_previousPath;
};

// The process-wide log's mask: the given one, else the one in force, else
// 4095. 0 when the file cannot be opened (the log then stays silent).
int32_t KuLogOpen(const _KuString& path, int32_t mask, int32_t sizeLimit);
void KuLogSetLocation(const char16_t* sourcePath, int32_t sourceLine);
void KuLogPrint(const char16_t* format, ...);
// Empty while the process-wide log is not open.
std::shared_ptr<boost::signals2::scoped_connection>
KuLogConnect(std::function<void(std::shared_ptr<KuLog>, _KuString)> observer);
// The process-wide mask (0 until KuLogOpen succeeds).
int32_t KuLogMask();
// Writes the message unchanged at level 8 with the stored location.
void KuLogWriteLine(const _KuString& message);
