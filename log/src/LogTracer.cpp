#include "LogTracer.h"
#include "CZtCriticalSection.h"

#include <platform/LocalTime.h>
#include <platform/NativePath.h>
#include <platform/ProgramData.h>
#include <platform/TickCount.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <new>
#include <strings.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr char kTerminateLine[] = "ERROR: ====== CKhErrLogApi Terminate [WAIT_TIMEOUT] ======\r\n";
constexpr char kBufferFullLine[] = "ERROR: CKhErrLogApi BufferMemory is Full.\r\n";
constexpr int kStampLength = 18;

inline void twoDigits(char* p, int v)
{
    v %= 100;
    if (v < 0)
        v = -v;
    p[0] = char('0' + v / 10);
    p[1] = char('0' + v % 10);
}

// "YYMMDD-HHMMSS" of a broken-down time.
void dateTimeText(char* out, const std::tm& tm)
{
    twoDigits(out, tm.tm_year + 1900);
    twoDigits(out + 2, tm.tm_mon + 1);
    twoDigits(out + 4, tm.tm_mday);
    out[6] = '-';
    twoDigits(out + 7, tm.tm_hour);
    twoDigits(out + 9, tm.tm_min);
    twoDigits(out + 11, tm.tm_sec);
}

void millisText(char* out, long ms)
{
    out[0] = '.';
    out[1] = char('0' + (ms / 100) % 10);
    out[2] = char('0' + (ms / 10) % 10);
    out[3] = char('0' + ms % 10);
    out[4] = ' ';
}

// Stamp without the cache, for the writer thread and the destructor.
int plainStamp(char* out)
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm tm{};
    localtime_r(&ts.tv_sec, &tm);
    dateTimeText(out, tm);
    millisText(out + 13, ts.tv_nsec / 1000000);
    return kStampLength;
}

// Leading decimal digits of a name; 0 when there are none. Saturates.
long long leadingNumber(const char* s)
{
    long long v = 0;
    for (; *s >= '0' && *s <= '9'; ++s) {
        if (v > (LLONG_MAX - 9) / 10)
            return LLONG_MAX;
        v = v * 10 + (*s - '0');
    }
    return v;
}

bool isSeparator(char c) { return c == '/' || c == '\\'; }

std::string currentDirectory()
{
    std::string dir(4096, '\0');
    if (!::getcwd(dir.data(), dir.size()))
        return ".";
    dir.resize(std::strlen(dir.c_str()));
    return dir;
}

// Removes everything inside an open folder without following any link.
void removeContents(int dirFd, int depth)
{
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return;
    }
    while (dirent* e = ::readdir(dir)) {
        const char* name = e->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        struct stat st{};
        if (::fstatat(::dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            if (depth < 64) {
                const int sub = ::openat(::dirfd(dir), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (sub >= 0)
                    removeContents(sub, depth + 1);
            }
            ::unlinkat(::dirfd(dir), name, AT_REMOVEDIR);
        } else {
            ::unlinkat(::dirfd(dir), name, 0);
        }
    }
    ::closedir(dir);
}

} // namespace

LogTracer::LogTracer(const char* root, const char* name, int days)
{
    // 1. Days to keep.
    daysToKeep = days > 0 ? days : 30;

    // 2. The name unchanged, the folder from its upper-case copy.
    logName = (name && *name) ? std::string(name) : std::string("HWERRLOG");
    if (logName.size() > size_t(kMaxNameLength))
        logName.resize(size_t(kMaxNameLength));
    std::string upper = logName;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');

    // 3. The level file.
    const int fileLevel = readLevelFile();
    if (fileLevel >= 0)
        level = fileLevel;

    // 4. The root.
    logRoot = (root && *root) ? platform::nativePath(root) : currentDirectory() + "/Log";
    while (logRoot.size() > 1 && logRoot.back() == '/')
        logRoot.pop_back();

    // 5. The log folder; a plain file in its place goes.
    logFolder = logRoot + "/" + upper;
    if (logFolder.size() > kMaxPathLength)
        logFolder.resize(kMaxPathLength);
    struct stat st{};
    if (::lstat(logFolder.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
        struct stat target{};
        if (::stat(logFolder.c_str(), &target) != 0 || !S_ISDIR(target.st_mode))
            ::unlink(logFolder.c_str());
    }
    createDirectory(logFolder.c_str());

    // 6. The first file name (runs the clean-up); the file stays closed.
    makelogfile();

    // 7. Holders and buffers.
    m_file.reset(new (std::nothrow) LogFile);
    m_lineBuffer = new (std::nothrow) char[kLineBufferSize];
    m_chunkBuffer = new (std::nothrow) char[kChunkSize];
    m_buffer.reset(new (std::nothrow) LogBuffer);
    if (!m_file || !m_lineBuffer || !m_chunkBuffer || !m_buffer) {
        lastError = -1;
        delete[] m_lineBuffer;
        m_lineBuffer = nullptr;
        delete[] m_chunkBuffer;
        m_chunkBuffer = nullptr;
        m_buffer.reset();
        return;
    }
    // A buffer whose storage could not be committed allocates on its first write.
    m_buffer->create(kBufferSize, LogBuffer::VirtualMemory, 0);
}

LogTracer::~LogTracer()
{
    if (m_file)
        m_file->close();
    delete[] m_lineBuffer;
    delete[] m_chunkBuffer;
}

int LogTracer::readLevelFile()
{
    const std::string path = platform::programDataPath("\\ProgramData\\Kuvo\\KDS-QVR9\\loglevel.txt");
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f)
        return -1;
    // First whitespace-delimited token as an unsigned 16-bit decimal number.
    char token[32] = {};
    const int got = std::fscanf(f, "%31s", token);
    std::fclose(f);
    if (got != 1)
        return -1;
    const char* p = token;
    if (*p == '+')
        ++p;
    if (*p < '0' || *p > '9')
        return -1;
    long value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        if (value > 0xFFFF)
            return -1;
    }
    return value <= 5 ? int(value) : -1;
}

int LogTracer::stamp(char* out, timespec now)
{
    // Never before the last line's stamp: the clock is read before the lock,
    // and a line that waited for it may come after one read later.
    if (now.tv_sec < m_lastStamp.tv_sec || (now.tv_sec == m_lastStamp.tv_sec && now.tv_nsec < m_lastStamp.tv_nsec))
        now = m_lastStamp;
    m_lastStamp = now;
    if (now.tv_sec != m_stampSecond) {
        std::tm tm{};
        localtime_r(&now.tv_sec, &tm);
        dateTimeText(m_stampText, tm);
        m_stampSecond = now.tv_sec;
    }
    std::memcpy(out, m_stampText, 13);
    millisText(out + 13, now.tv_nsec / 1000000);
    return kStampLength;
}

bool LogTracer::append(const char* data, int n)
{
    int freeAfter = 0;
    const int written = m_buffer->writeInPlace(n, [&](char* out) { std::memcpy(out, data, size_t(n)); }, &freeAfter);
    return noteAppend(written, freeAfter);
}

bool LogTracer::noteAppend(int written, int freeAfter)
{
    if (written <= 0) {
        lastError = -2;
        return false;
    }
    // Once per fill of the buffer: the writer drains until it is empty, and
    // only then does the room behind the write position grow again.
    if (freeAfter < kFlushWhenFreeBelow && freeAfter + written >= kFlushWhenFreeBelow)
        flushEvent.set();
    return true;
}

bool LogTracer::appendStamped(const char* head, int headLength, const char* body, int bodyLength,
                              const char* tail, int tailLength)
{
    const int n = kStampLength + headLength + bodyLength + tailLength;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    int freeAfter = 0;
    const int written = m_buffer->writeInPlace(
        n,
        [&](char* out) {
            // Stamped under the buffer's lock: the stamps of the file follow its order.
            out += stamp(out, now);
            std::memcpy(out, head, size_t(headLength));
            out += headLength;
            if (bodyLength > 0)
                std::memcpy(out, body, size_t(bodyLength));
            out += bodyLength;
            if (tailLength > 0)
                std::memcpy(out, tail, size_t(tailLength));
        },
        &freeAfter);
    return noteAppend(written, freeAfter);
}

void LogTracer::put(int lineLevel, const char* text)
{
    if (lineLevel > level.load(std::memory_order_relaxed) || !text || !*text)
        return;
    const size_t length = strnlen(text, size_t(kMaxTextLength) + 1);
    if (length > size_t(kMaxTextLength) || !writable())
        return;

    // "[nn] " (two asterisks for a negative level), the text and its line end.
    char head[5] = {'[', '*', '*', ']', ' '};
    if (lineLevel >= 0)
        twoDigits(head + 1, lineLevel);
    int n = int(length);
    const char before = n >= 2 ? text[n - 2] : head[4];
    if (text[n - 1] == '\r' || (text[n - 1] == '\n' && before != '\r'))
        --n;
    const bool endsWithFeed = n > 0 && text[n - 1] == '\n';
    // One block: a line that does not fit is dropped whole, with its line end.
    appendStamped(head, 5, text, n, "\r\n", endsWithFeed ? 0 : 2);
}

void LogTracer::putRaw(const char* text)
{
    if (!writable())
        return;
    std::lock_guard<std::mutex> g(m_objectLock);
    const int n = int(std::strlen(text));
    if (n == 0) {
        append("\r\n", 2);
    } else {
        append(text, n);
        if (text[n - 1] != '\n')
            append("\r\n", 2);
    }
}

void LogTracer::writefile(const char* data, int size)
{
    if (!writable())
        return;
    std::lock_guard<std::mutex> g(m_objectLock);
    char header[64];
    const int h = std::snprintf(header, sizeof(header), "===== BinaryData-Save %d bytes=====\r\n", size);
    appendStamped(header, h, nullptr, 0, nullptr, 0);
    if (size > 0 && data)
        append(data, size);
    append("\r\n", 2);
}

void LogTracer::writefileRaw(const unsigned char* data, int size)
{
    if (size <= 0 || !data || !writable())
        return;
    std::lock_guard<std::mutex> g(m_objectLock);
    append(reinterpret_cast<const char*>(data), size);
}

void LogTracer::dumpBinary(const char* label, const unsigned char* data, int size)
{
    if (size <= 0 || !label || !data || !writable())
        return;
    std::lock_guard<std::mutex> g(m_objectLock);
    char* line = m_lineBuffer;
    // The header behind the stamp is cut to 127 characters.
    int h = std::snprintf(line, 128, "=== DumpBinary [%s] %d ===\r\n", label, size);
    if (h > 127)
        h = 127;
    if (h < 0)
        h = 0;
    appendStamped(line, h, nullptr, 0, nullptr, 0);

    static const char hex[] = "0123456789abcdef";
    for (int offset = 0; offset < size; offset += 16) {
        const int count = size - offset < 16 ? size - offset : 16;
        int m = 0;
        line[m++] = '\t';
        for (int i = 0; i < count; ++i) {
            const unsigned char b = data[offset + i];
            line[m++] = hex[b >> 4];
            line[m++] = hex[b & 15];
            if (i == 15) {
                line[m++] = '\r';
                line[m++] = '\n';
            } else {
                line[m++] = ' ';
            }
        }
        if (count < 16) {
            line[m++] = '\r';
            line[m++] = '\n';
        }
        append(line, m);
    }
}

void LogTracer::threadWork(platform::MessageQueue& queue)
{
    startedEvent.set();
    int busy = 0;
    int idle = 0;
    for (;;) {
        const int which = platform::waitAny({&flushEvent, &queue}, wakeIntervalMs.load());
        if (which == 0) {
            std::lock_guard<std::mutex> g(m_objectLock);
            flushlogbuff(1);
        } else if (which == 1) {
            platform::Message message;
            while (queue.peek(message)) {
                if (message.id != platform::kQuitMessage)
                    continue;
                std::lock_guard<std::recursive_mutex> f(fileLock);
                flushlogbuff(0);
                if (lastError.load() == -2 && m_buffer) {
                    char line[kStampLength + sizeof(kBufferFullLine)];
                    const int n = plainStamp(line);
                    std::memcpy(line + n, kBufferFullLine, sizeof(kBufferFullLine) - 1);
                    logwrite(line, n + int(sizeof(kBufferFullLine)) - 1);
                }
                if (m_buffer)
                    m_buffer->resize(0);
                return;
            }
        } else {
            // Drain without the object lock, so that writers can append between chunks.
            if (flushlogbuff(0) > 0) {
                if (++busy > kBusyChecksEvery) {
                    logfilebackup(0);
                    busy = 0;
                }
            } else {
                logfilebackup(idle >= kIdleReopenAt ? 1 : 0);
                if (++idle > kIdleReopenAt)
                    idle = 0;
            }
        }
    }
}

int LogTracer::flushlogbuff(int checkRotation)
{
    if (!m_buffer || !m_chunkBuffer)
        return 0;
    std::lock_guard<std::recursive_mutex> f(fileLock);
    int chunks = 0;
    for (;;) {
        const int n = m_buffer->read(m_chunkBuffer, kChunkSize);
        if (n <= 0)
            break;
        logwrite(m_chunkBuffer, n);
        ++chunks;
    }
    if (checkRotation)
        logfilebackup(0);
    return chunks;
}

int LogTracer::logwrite(const char* data, int size)
{
    if (!m_file)
        return 0;
    std::lock_guard<std::recursive_mutex> f(fileLock);
    if (!m_file->isOpen()) {
        if (m_file->open(filePath.c_str()) < 0)
            return 0; // lost; the next drain tries again
        m_file->seek(0, SEEK_END);
    }
    if (size > 0)
        m_file->write(data, size);
    return 0;
}

void LogTracer::logfilebackup(int reopen)
{
    if (!m_file)
        return;
    std::lock_guard<std::recursive_mutex> f(fileLock);
    const uint32_t now = platform::GetTickCount();
    const int64_t size = m_file->size();
    if (now < startTick.load())
        startTick = now; // the counter wrapped
    if (size >= 0) {
        if (size > kMaxFileSize || now - startTick.load() > maxFileAgeMs.load()) {
            m_file->close();
            makelogfile();
        } else if (reopen) {
            m_file->close();
        }
    }
    if (!m_file->isOpen() && m_file->open(filePath.c_str()) >= 0)
        m_file->seek(0, SEEK_END);
}

int LogTracer::makelogfile()
{
    std::lock_guard<std::recursive_mutex> f(fileLock);
    const platform::LocalTime t = platform::GetLocalTime();
    char date[16];
    std::snprintf(date, sizeof(date), "%04d%02d%02d", t.year % 10000, t.month, t.day);
    if (currentDay != date) {
        currentDay = date;
        dayFolder = logFolder + "/" + currentDay;
        rm_oldlog();
        if (createDirectory(dayFolder.c_str()) == 1)
            nextIndex = 1;
        else
            nextIndex = get_lastlogindex() + 1;
    }
    if (nextIndex == 0)
        nextIndex = 1;
    char number[16];
    std::snprintf(number, sizeof(number), "%04d", nextIndex);
    filePath = dayFolder + "/" + logName + number + ".log";
    if (nextIndex < INT_MAX)
        ++nextIndex;
    startTick = platform::GetTickCount();
    return 0;
}

int LogTracer::get_lastlogindex()
{
    std::lock_guard<std::recursive_mutex> f(fileLock);
    DIR* dir = ::opendir(dayFolder.c_str());
    if (!dir)
        return 0;
    bool found = false;
    long long largest = 0;
    const size_t nameLength = logName.size();
    while (dirent* e = ::readdir(dir)) {
        const char* entry = e->d_name;
        const size_t length = std::strlen(entry);
        // "<name>*.log", matched without regard to case as the system's file search does.
        if (length < nameLength + 4 || ::strncasecmp(entry, logName.c_str(), nameLength) != 0
            || ::strcasecmp(entry + length - 4, ".log") != 0)
            continue;
        const char* p = entry + nameLength;
        bool negative = false;
        if (*p == '+' || *p == '-')
            negative = *p++ == '-';
        long long v = leadingNumber(p);
        if (v > INT_MAX - 1)
            v = INT_MAX - 1;
        if (negative)
            v = -v;
        if (!found || v > largest)
            largest = v;
        found = true;
    }
    ::closedir(dir);
    if (!found)
        return 0;
    if (largest < 0)
        return 1000;
    return int(largest);
}

void LogTracer::rm_oldlog()
{
    std::time_t now = std::time(nullptr);
    if (now == std::time_t(-1))
        return;
    const std::time_t cut = now - std::time_t(daysToKeep.load()) * 86400;
    std::tm tm{};
    CZtCriticalSection& timeLock = CZtCriticalSection::global();
    timeLock.Enter();
    const bool converted = platform::localTimeOf(cut, tm);
    timeLock.Leave();
    if (!converted)
        tm = std::tm{}; // the zero date 1900-01-00
    char cutText[32];
    std::snprintf(cutText, sizeof(cutText), "%04d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    const long long cutOff = leadingNumber(cutText);

    std::string folder;
    {
        std::lock_guard<std::recursive_mutex> f(fileLock);
        folder = logFolder;
    }
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return;
    DIR* dir = ::fdopendir(folderFd);
    if (!dir) {
        ::close(folderFd);
        return;
    }
    while (dirent* e = ::readdir(dir)) {
        const char* name = e->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        if (leadingNumber(name) >= cutOff)
            continue;
        struct stat st{};
        if (::fstatat(folderFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            const int sub = ::openat(folderFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub >= 0)
                removeContents(sub, 0);
            ::unlinkat(folderFd, name, AT_REMOVEDIR);
        } else if (S_ISLNK(st.st_mode)) {
            // A link to a folder goes as a link; what it points to stays.
            struct stat target{};
            if (::fstatat(folderFd, name, &target, 0) == 0 && S_ISDIR(target.st_mode))
                ::unlinkat(folderFd, name, 0);
        }
    }
    ::closedir(dir);
}

void LogTracer::rm_directory(const char* path)
{
    if (!path || !*path)
        return;
    struct stat st{};
    if (::lstat(path, &st) != 0)
        return;
    if (S_ISLNK(st.st_mode)) {
        ::unlink(path); // never descend through a link
        return;
    }
    if (!S_ISDIR(st.st_mode))
        return;
    const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0)
        removeContents(fd, 0);
    ::rmdir(path);
}

int LogTracer::createDirectory(const char* pathText)
{
    if (!pathText || !*pathText)
        return -1;
    const std::string path(pathText);
    auto step = [](const std::string& prefix) {
        struct stat st{};
        if (::stat(prefix.c_str(), &st) == 0)
            return 0;
        return ::mkdir(prefix.c_str(), 0755) == 0 ? 1 : (errno == EEXIST ? 0 : -1);
    };
    // The first separator is skipped when it only ends the drive or the root.
    bool skipFirst = (path.size() > 1 && path[1] == ':') || isSeparator(path[0]);
    for (size_t i = 0; i < path.size(); ++i) {
        if (!isSeparator(path[i]))
            continue;
        if (skipFirst) {
            skipFirst = false;
            continue;
        }
        if (i > 0)
            step(path.substr(0, i));
    }
    return step(path);
}

void LogTracer::writeTerminationLine()
{
    std::string path = m_file ? m_file->path() : std::string();
    if (path.empty()) {
        // Nothing was opened yet: the writer is not inside the file, the name is free to read.
        std::unique_lock<std::recursive_mutex> f(fileLock, std::try_to_lock);
        if (f.owns_lock())
            path = filePath;
    }
    if (path.empty())
        return;
    char line[kStampLength + sizeof(kTerminateLine)];
    const int n = plainStamp(line);
    std::memcpy(line + n, kTerminateLine, sizeof(kTerminateLine) - 1);
    const int total = n + int(sizeof(kTerminateLine)) - 1;
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    int done = 0;
    while (done < total) {
        const ssize_t w = ::write(fd, line + done, size_t(total - done));
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            break;
        done += int(w);
    }
    ::close(fd);
}
