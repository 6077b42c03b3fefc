#include "DebugLogger.h"

#include <cstdarg>
#include <unistd.h>

namespace {

const char *const kPrefixes[3] = {"[INFO] ", "[WARN] ", "[ERROR] "};
// White, yellow, red: as console colours of the error stream.
const char *const kColours[3] = {"\033[37m", "\033[33m", "\033[31m"};

}  // namespace

DebugLogger &DebugLogger::instance()
{
    static DebugLogger logger;
    return logger;
}

DebugLogger::~DebugLogger() { shutdown(); }

bool DebugLogger::openFile(const std::string &path)
{
    if (m_file)
        std::fclose(m_file);
    m_file = std::fopen(path.c_str(), "w");
    return m_file != nullptr;
}

void DebugLogger::setColour(int level)
{
    // Only a terminal shows colours; a redirected stream stays plain.
    if (isatty(STDERR_FILENO))
        std::fputs(level >= 0 && level <= 2 ? kColours[level] : "\033[0m", stderr);
}

void DebugLogger::print(int level, const char *format, ...)
{
    if (level >= 0 && level <= 2) {
        write(kPrefixes[level]);
        if (m_mode == 0)
            setColour(level);
    }
    va_list args;
    va_start(args, format);
    std::vsnprintf(m_format, sizeof m_format, format, args);  // cut at 4095 characters
    va_end(args);
    write(m_format);
    if (m_mode == 0)
        setColour(-1);
}

void DebugLogger::write(const std::string &text)
{
    if (m_mode == 0) {
        emitText(text);
    } else if (m_mode == 1) {
        startWorker();
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_queue.push_front(text);
        }
        m_cond.notify_one();
    }
}

void DebugLogger::emitText(const std::string &text)
{
    if (m_toStdout) {
        std::fputs(text.c_str(), stdout);
        std::fflush(stdout);
    }
    // The debugger's stream on this system is the error stream.
    if (m_toDebugger)
        std::fputs(text.c_str(), stderr);
    if (m_toFile && m_file)
        std::fputs(text.c_str(), m_file);
}

void DebugLogger::startWorker()
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_worker.joinable())
        return;
    m_stop = false;
    m_worker = std::thread([this] { run(); });
}

void DebugLogger::run()
{
    std::unique_lock<std::mutex> lock(m_lock);
    while (!m_stop) {
        m_cond.wait(lock, [&] { return m_stop || !m_queue.empty(); });
        while (!m_queue.empty()) {
            std::string text = std::move(m_queue.back());
            m_queue.pop_back();
            lock.unlock();
            emitText(text);
            lock.lock();
        }
    }
}

void DebugLogger::shutdown()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stop = true;
    }
    m_cond.notify_all();
    if (m_worker.joinable())
        m_worker.join();
    std::lock_guard<std::mutex> lock(m_lock);
    while (!m_queue.empty()) {
        emitText(m_queue.back());
        m_queue.pop_back();
    }
    if (m_file) {
        std::fflush(m_file);
        std::fclose(m_file);
        m_file = nullptr;
    }
}
