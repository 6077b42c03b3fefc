#pragma once
// The schedule manager: one process-wide instance living in the schedule
// worker thread. So far it carries the slots the main window wires and a
// save that keeps Schedules.xml as it is; schedules, the master port and the
// pushes come with the schedule work.

#include <QObject>
#include <QString>

class ScheduleManager : public QObject {
    Q_OBJECT
public:
    // The process-wide instance, created on first use; never deleted.
    static ScheduleManager *instance();
    static bool exists();

public slots:
    void schedule();
    void save();
    void remove(QString strId);
    void mgwConnected(QString strId);
    void serverConnected(QString strId, QString strDesc);
    void serverDisconnected(QString strId, QString strIp);
    void clientConnected(QString strId, int iType, QString strIp);
    void removeDatedSchedules();

private:
    ScheduleManager();
    ~ScheduleManager() override;
};
