#include "platform/CrashReport.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>

#include <execinfo.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

namespace {

// Everything the handler reads is prepared beforehand: it may only use
// async-signal-safe calls.
char g_folder[1024];
CrashReportNaming g_naming;
std::atomic<bool> g_fullDump{false};
std::atomic<long> g_utcOffsetSeconds{0};
std::atomic_flag g_crashLock = ATOMIC_FLAG_INIT;
char g_altStack[64 * 1024];

const int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

size_t safeLen(const char *s) { return std::strlen(s); }

void put(int fd, const char *s)
{
    size_t left = safeLen(s);
    while (left > 0) {
        const ssize_t n = ::write(fd, s, left);
        if (n <= 0) {
            if (n < 0 && errno == EINTR)
                continue;
            return;
        }
        s += n;
        left -= size_t(n);
    }
}

// Appends text to a bounded buffer; false on overflow.
struct Buf {
    char *p;
    size_t size;
    size_t len = 0;
    bool ok = true;
    void add(const char *s)
    {
        for (; *s; ++s) {
            if (len + 1 >= size) {
                ok = false;
                return;
            }
            p[len++] = *s;
        }
        p[len] = 0;
    }
    void dec(uint64_t v, int width)
    {
        char tmp[24];
        int n = 0;
        do {
            tmp[n++] = char('0' + v % 10);
            v /= 10;
        } while (v && n < 20);
        while (n < width && n < 20)
            tmp[n++] = '0';
        char s[24];
        for (int i = 0; i < n; ++i)
            s[i] = tmp[n - 1 - i];
        s[n] = 0;
        add(s);
    }
    void hex(uint64_t v)
    {
        static const char digits[] = "0123456789abcdef";
        char tmp[20];
        int n = 0;
        do {
            tmp[n++] = digits[v & 15];
            v >>= 4;
        } while (v && n < 16);
        char s[20];
        for (int i = 0; i < n; ++i)
            s[i] = tmp[n - 1 - i];
        s[n] = 0;
        add(s);
    }
};

// Days since 1970-01-01 -> civil date (proleptic Gregorian).
void civilFromDays(int64_t z, int64_t *y, unsigned *m, unsigned *d)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t yy = int64_t(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = yy + (*m <= 2);
}

void copyFile(int out, const char *path)
{
    const int in = ::open(path, O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(in, buf, sizeof buf);
        if (n <= 0)
            break;
        if (::write(out, buf, size_t(n)) != n)
            break;
    }
    ::close(in);
}

void setFolder(const std::string &folder)
{
    const size_t n = std::min(folder.size(), sizeof g_folder - 1);
    std::memcpy(g_folder, folder.data(), n);
    g_folder[n] = 0;
}

}  // namespace

bool formatCrashDumpPath(char *out, size_t size, const char *folder, const CrashReportNaming &naming,
                         int64_t localMsecs, unsigned threadId)
{
    Buf b{out, size};
    if (size)
        out[0] = 0;
    int64_t secs = localMsecs / 1000;
    int64_t ms = localMsecs % 1000;
    if (ms < 0) {
        ms += 1000;
        --secs;
    }
    int64_t days = secs / 86400;
    int64_t rem = secs % 86400;
    if (rem < 0) {
        rem += 86400;
        --days;
    }
    int64_t y;
    unsigned m, d;
    civilFromDays(days, &y, &m, &d);
    b.add(folder);
    b.add(naming.fileStem);
    b.dec(uint64_t(y), 4);
    b.dec(m, 2);
    b.dec(d, 2);
    b.dec(uint64_t(rem / 3600), 2);
    b.dec(uint64_t(rem / 60 % 60), 2);
    b.dec(uint64_t(rem % 60), 2);
    if (naming.withMilliseconds)
        b.dec(uint64_t(ms), 3);
    b.add("-0x");
    b.hex(threadId);
    b.add(".dmp");
    return b.ok;
}

void setCrashDumpFolder(const std::string &folder) { setFolder(folder); }

void setCrashFullDump(bool full) { g_fullDump.store(full); }

void crashDumpFilter(int sig, siginfo_t *info, void *)
{
    // One report at a time; a second crashing thread waits here.
    while (g_crashLock.test_and_set(std::memory_order_acquire)) {
        const timespec pause{0, 10 * 1000 * 1000};
        ::nanosleep(&pause, nullptr);
    }
    const unsigned tid = unsigned(::syscall(SYS_gettid));
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const int64_t localMs =
        (int64_t(now.tv_sec) + g_utcOffsetSeconds.load()) * 1000 + now.tv_nsec / 1000000;
    char path[2048];
    formatCrashDumpPath(path, sizeof path, g_folder, g_naming, localMs, tid);

    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
        char line[256];
        Buf b{line, sizeof line};
        b.add(g_naming.program);
        b.add(" ");
        b.add(g_naming.version);
        b.add(" crash report\nsignal: ");
        b.dec(unsigned(sig), 1);
        b.add("\naddress: 0x");
        b.hex(info ? uint64_t(reinterpret_cast<uintptr_t>(info->si_addr)) : 0);
        b.add("\nthread: 0x");
        b.hex(tid);
        b.add("\nbacktrace:\n");
        put(fd, line);
        void *frames[64];
        const int n = ::backtrace(frames, 64);
        ::backtrace_symbols_fd(frames, n, fd);
        if (g_fullDump.load()) {
            put(fd, "maps:\n");
            copyFile(fd, "/proc/self/maps");
            put(fd, "status:\n");
            copyFile(fd, "/proc/self/status");
        }
        ::close(fd);
    }
    put(2, g_naming.program);
    put(2, ": A critical error has occurred. \t\t\t\t\t\t \nPlease send the crash dump file\n \"");
    put(2, path);
    put(2, "\"\n to vendor for technical support.\n");

    // Let the signal end the process the way it would have.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    ::sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
    ::raise(sig);
}

void installCrashHandlers(const CrashReportNaming &naming, const std::string &folder)
{
    g_naming = naming;
    setFolder(folder);
    const time_t t = ::time(nullptr);
    struct tm local {};
    ::localtime_r(&t, &local);
    g_utcOffsetSeconds.store(local.tm_gmtoff);
    // Loads the unwinder now: the handler must not load libraries.
    void *warm[2];
    ::backtrace(warm, 2);

    stack_t ss{};
    ss.ss_sp = g_altStack;
    ss.ss_size = sizeof g_altStack;
    ::sigaltstack(&ss, nullptr);

    struct sigaction sa {};
    sa.sa_sigaction = crashDumpFilter;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    ::sigemptyset(&sa.sa_mask);
    for (int sig : kSignals)
        ::sigaction(sig, &sa, nullptr);
}

}  // namespace platform
