#pragma once
// Status thread of one server: one sensing step about every 33 ms, deeper
// levels at multiples of the tick.

#include <QMutex>
#include <QThread>

class ServerCtrlModule;

class ServerStatusSenseThread : public QThread
{
public:
    ServerStatusSenseThread() = default;
    ~ServerStatusSenseThread() override;

    void setModule(ServerCtrlModule* module);
    void setStop(bool stop);
    bool stopRequested() const;

    static constexpr int kTickMs = 33;
    // How much less processor share the thread asks for than the command
    // threads (a nice value, added to the process's own).
    static constexpr int kNiceAboveCommands = 5;
    // The sleep between two steps (default 33 ms; tests may shorten it).
    static void setTickMs(int ms);
    static int tickMs();
    // Level of the step for a tick count (6, 5, 4, 3, 2, 1 or 0).
    static int levelOfCount(int count);

protected:
    void run() override;

private:
    mutable QMutex m_lock;
    ServerCtrlModule* m_module = nullptr;
    bool m_stop = false;
};
