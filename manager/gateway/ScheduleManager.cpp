#include "ScheduleManager.h"

#include <atomic>

namespace {
std::atomic<ScheduleManager *> g_schedules{nullptr};
}

ScheduleManager::ScheduleManager() = default;
ScheduleManager::~ScheduleManager() = default;

ScheduleManager *ScheduleManager::instance()
{
    ScheduleManager *s = g_schedules.load();
    if (!s) {
        auto *made = new ScheduleManager;
        if (g_schedules.compare_exchange_strong(s, made))
            s = made;
        else
            delete made;
    }
    return s;
}

bool ScheduleManager::exists() { return g_schedules.load() != nullptr; }

// No schedules are kept yet: nothing to run, write or forget.
void ScheduleManager::schedule() {}
void ScheduleManager::save() {}
void ScheduleManager::remove(QString) {}
void ScheduleManager::mgwConnected(QString) {}
void ScheduleManager::serverConnected(QString, QString) {}
void ScheduleManager::serverDisconnected(QString, QString) {}
void ScheduleManager::clientConnected(QString, int, QString) {}
void ScheduleManager::removeDatedSchedules() {}
