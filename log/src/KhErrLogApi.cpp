#include <KhErrLogApi.h>

#include "LogTracer.h"

#include <platform/MessageThread.h>
#include <platform/Registry.h>
#include <platform/Wsprintf.h>

#include <cstdarg>
#include <cstring>
#include <new>

struct CKhErrLogApi::Private
{
    std::shared_ptr<LogTracer> tracer;
    platform::MessageThread thread;
    bool threadStarted = false;
    unsigned terminateWaitMs = 10000;
};

namespace {
constexpr char kRegistryKey[] = "SOFTWARE\\Kuvo\\TrelixHardware\\DataErrLog";
constexpr char kDefaultLogDir[] = "C:\\TrelixHardware\\Log";
} // namespace

CKhErrLogApi::CKhErrLogApi(const char* logRoot, const char* logName, int daysToKeep)
    : m_d(new (std::nothrow) Private)
{
    if (!m_d)
        return;
    try {
        m_d->tracer = std::make_shared<LogTracer>(logRoot, logName, daysToKeep);
    } catch (...) {
        return;
    }
    if (m_d->tracer->lastError.load() == -1)
        return;
    // The thread holds the tracer too: if it ever has to be abandoned, what it
    // touches stays alive until it ends.
    std::shared_ptr<LogTracer> tracer = m_d->tracer;
    m_d->threadStarted = m_d->thread.start([tracer](platform::MessageQueue& queue) { tracer->threadWork(queue); });
    if (m_d->threadStarted)
        m_d->tracer->startedEvent.wait(platform::kInfinite);
}

CKhErrLogApi::~CKhErrLogApi()
{
    if (!m_d)
        return;
    if (m_d->threadStarted) {
        m_d->thread.postQuit();
        if (!m_d->thread.wait(m_d->terminateWaitMs)) {
            if (m_d->tracer)
                m_d->tracer->writeTerminationLine();
            m_d->thread.detach();
        }
    } else if (m_d->tracer && m_d->tracer->lastError.load() != -1) {
        // No writer thread could be started: what was written still goes out.
        m_d->tracer->flushlogbuff(0);
    }
    delete m_d; // the tracer goes with its last holder
}

void CKhErrLogApi::put(int level, const char* text)
{
    if (m_d && m_d->tracer)
        m_d->tracer->put(level, text);
}

void CKhErrLogApi::putf(int level, const char* format, ...)
{
    if (!m_d || !m_d->tracer || level > m_d->tracer->level.load() || !format)
        return;
    char text[4096];
    va_list ap;
    va_start(ap, format);
    platform::wvsprintfA(text, format, ap);
    va_end(ap);
    m_d->tracer->put(level, text);
}

void CKhErrLogApi::putf_nh(const char* format, ...)
{
    if (!m_d || !m_d->tracer || !format)
        return;
    char text[4096];
    va_list ap;
    va_start(ap, format);
    platform::wvsprintfA(text, format, ap);
    va_end(ap);
    m_d->tracer->putRaw(text);
}

void CKhErrLogApi::writefile(const char* data, int size)
{
    if (m_d && m_d->tracer)
        m_d->tracer->writefile(data, size);
}

void CKhErrLogApi::writefile_nh(const unsigned char* data, int size)
{
    if (m_d && m_d->tracer)
        m_d->tracer->writefileRaw(data, size);
}

void CKhErrLogApi::dump_binary(const char* label, const unsigned char* data, int size)
{
    if (m_d && m_d->tracer)
        m_d->tracer->dumpBinary(label, data, size);
}

void CKhErrLogApi::setlogLevel(int level)
{
    if (level >= 0 && m_d && m_d->tracer)
        m_d->tracer->level = level;
}

int CKhErrLogApi::getlogLevel()
{
    return (m_d && m_d->tracer) ? m_d->tracer->level.load() : 0;
}

void CKhErrLogApi::setlogMaxDay(int days)
{
    if (days > 0 && m_d && m_d->tracer)
        m_d->tracer->daysToKeep = days;
}

int CKhErrLogApi::geterror()
{
    return (m_d && m_d->tracer) ? m_d->tracer->lastError.load() : -1;
}

unsigned CKhErrLogApi::ThreadProxy(void* object)
{
    if (object)
        static_cast<CKhErrLogApi*>(object)->ThreadWork();
    return 0;
}

void CKhErrLogApi::ThreadWork()
{
    if (m_d && m_d->tracer)
        m_d->tracer->threadWork(*m_d->thread.queue());
}

int CKhErrLogApi::flushlogbuff(int checkRotation)
{
    return (m_d && m_d->tracer) ? m_d->tracer->flushlogbuff(checkRotation) : 0;
}

void CKhErrLogApi::logfilebackup(int reopen)
{
    if (m_d && m_d->tracer)
        m_d->tracer->logfilebackup(reopen);
}

int CKhErrLogApi::logwrite(const char* data, int size)
{
    return (m_d && m_d->tracer) ? m_d->tracer->logwrite(data, size) : 0;
}

int CKhErrLogApi::makelogfile()
{
    return (m_d && m_d->tracer) ? m_d->tracer->makelogfile() : 0;
}

int CKhErrLogApi::get_lastlogindex()
{
    return (m_d && m_d->tracer) ? m_d->tracer->get_lastlogindex() : 0;
}

void CKhErrLogApi::rm_oldlog()
{
    if (m_d && m_d->tracer)
        m_d->tracer->rm_oldlog();
}

void CKhErrLogApi::rm_directory(const char* path)
{
    LogTracer::rm_directory(path);
}

int CKhErrLogApi::_createDirectory(const char* path)
{
    return LogTracer::createDirectory(path);
}

int CKhErrLogApi::_readRegistoryFilePath(char* path)
{
    if (!path)
        return 0;
    path[0] = '\0';
    platform::RegistryKey key;
    std::string value;
    // REG_SZ sizes count the terminator: fewer than 2 bytes is an empty text;
    // more than 250 bytes does not fit the read.
    if (key.open(platform::RegistryRoot::LocalMachine, kRegistryKey) && key.queryString("LogDir", value)
        && value.size() + 1 >= 2 && value.size() + 1 <= 250) {
        std::memcpy(path, value.data(), value.size());
        path[value.size()] = '\0';
    } else {
        std::strcpy(path, kDefaultLogDir);
    }
    return 0;
}

int CKhErrLogApi::_readRegistoryLoglevel(const char* logName, int* level)
{
    if (!logName || !*logName || !level)
        return 0;
    platform::RegistryKey key;
    if (!key.open(platform::RegistryRoot::LocalMachine, kRegistryKey)) {
        *level = 0;
        return 0;
    }
    std::string valueName = std::string("Loglevel_") + logName;
    if (valueName.size() > 79)
        valueName.resize(79);
    uint32_t value = 0;
    if (key.queryDword(valueName, value))
        *level = static_cast<int>(value);
    return 0;
}

std::string CKhErrLogApi::logRoot() const
{
    if (!m_d || !m_d->tracer)
        return {};
    std::lock_guard<std::recursive_mutex> f(m_d->tracer->fileLock);
    return m_d->tracer->logRoot;
}

std::string CKhErrLogApi::logFolder() const
{
    if (!m_d || !m_d->tracer)
        return {};
    std::lock_guard<std::recursive_mutex> f(m_d->tracer->fileLock);
    return m_d->tracer->logFolder;
}

std::string CKhErrLogApi::currentDay() const
{
    if (!m_d || !m_d->tracer)
        return {};
    std::lock_guard<std::recursive_mutex> f(m_d->tracer->fileLock);
    return m_d->tracer->currentDay;
}

void CKhErrLogApi::setCurrentDay(const char* yyyymmdd)
{
    if (!m_d || !m_d->tracer)
        return;
    std::lock_guard<std::recursive_mutex> f(m_d->tracer->fileLock);
    m_d->tracer->currentDay = yyyymmdd ? yyyymmdd : "";
}

std::string CKhErrLogApi::dayFolder() const
{
    if (!m_d || !m_d->tracer)
        return {};
    std::lock_guard<std::recursive_mutex> f(m_d->tracer->fileLock);
    return m_d->tracer->dayFolder;
}

std::string CKhErrLogApi::logFilePath() const
{
    if (!m_d || !m_d->tracer)
        return {};
    std::lock_guard<std::recursive_mutex> f(m_d->tracer->fileLock);
    return m_d->tracer->filePath;
}

int CKhErrLogApi::nextLogIndex() const
{
    if (!m_d || !m_d->tracer)
        return 0;
    std::lock_guard<std::recursive_mutex> f(m_d->tracer->fileLock);
    return m_d->tracer->nextIndex;
}

unsigned CKhErrLogApi::startTick() const
{
    return (m_d && m_d->tracer) ? m_d->tracer->startTick.load() : 0;
}

void CKhErrLogApi::setStartTick(unsigned tick)
{
    if (m_d && m_d->tracer)
        m_d->tracer->startTick = tick;
}

int CKhErrLogApi::logMaxDay() const
{
    return (m_d && m_d->tracer) ? m_d->tracer->daysToKeep.load() : 0;
}

void CKhErrLogApi::setTerminateWait(unsigned milliseconds)
{
    if (m_d)
        m_d->terminateWaitMs = milliseconds;
}

void CKhErrLogApi::setWakeInterval(unsigned milliseconds)
{
    if (m_d && m_d->tracer)
        m_d->tracer->wakeIntervalMs = milliseconds ? milliseconds : 1;
}

void CKhErrLogApi::setMaxFileAge(unsigned milliseconds)
{
    if (m_d && m_d->tracer)
        m_d->tracer->maxFileAgeMs = milliseconds;
}
