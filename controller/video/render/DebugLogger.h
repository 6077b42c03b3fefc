#pragma once
// The developer logger of the process: texts to standard output, the
// debugger stream and a file, written at once (mode 0) or by a worker thread
// (mode 1). Its one producer is the renderers' debug output.

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

class DebugLogger {
public:
    static DebugLogger &instance();

    DebugLogger() = default;
    ~DebugLogger();
    DebugLogger(const DebugLogger &) = delete;
    DebugLogger &operator=(const DebugLogger &) = delete;

    // Level 0 info, 1 warning, 2 error; other levels get no prefix.
    void print(int level, const char *format, ...) __attribute__((format(printf, 3, 4)));
    void write(const std::string &text);
    // Named apart from Qt's emit keyword: writes to every output switched on.
    void emitText(const std::string &text);
    void startWorker();
    // Ends the worker and writes what is still queued, oldest first.
    void shutdown();

    void setMode(int mode) { m_mode = mode; }
    int mode() const { return m_mode; }
    void setOutputs(bool toStdout, bool toDebugger, bool toFile)
    {
        m_toStdout = toStdout;
        m_toDebugger = toDebugger;
        m_toFile = toFile;
    }
    // The file the file output writes to; false when it cannot be opened.
    bool openFile(const std::string &path);

private:
    void run();
    void setColour(int level);

    char m_format[4096] = {};
    FILE *m_file = nullptr;
    int m_mode = 0;
    bool m_toFile = false, m_toDebugger = true, m_toStdout = false;
    bool m_stop = false;
    std::thread m_worker;
    std::mutex m_lock;
    std::condition_variable m_cond;
    std::deque<std::string> m_queue;  // newest at the front
};
