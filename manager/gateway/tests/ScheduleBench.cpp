// The schedule list at scale: one run of the schedule tick over 1,000
// schedules with a usable master timecode, and the save and load of their
// Schedules.xml. Prints the median of a few runs in milliseconds.
//   build/bench/ScheduleBench [schedules]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "FigureArgs.h"
#include "ScheduleManager.h"
#include "Timecode.h"

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    long countArg = 1000;
    kuvobench::FigureArgs("ScheduleBench [SCHEDULES]\n"
                          "  one schedule tick over SCHEDULES schedules (1 to 100000, default 1000) and\n"
                          "  the save and load of their Schedules.xml.\n")
        .count(&countArg, 1, 100000)
        .parse(argc, argv);
    QCoreApplication app(argc, argv);
    const int count = int(countArg);
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/Schedules.xml");
    int ok = 0;
    std::vector<double> tick, save, load;
    {
        ScheduleManager m(path, 3600000, 3600000);
        // Windows through the day on eight ports of 125 servers, none due.
        for (int i = 0; i < count; ++i) {
            ScheduleRequest r;
            r.names = QStringLiteral("Recording %1").arg(i);
            r.startDate = QDate::currentDate().addDays(1);
            r.endDate = r.startDate;
            r.start = cmn::frames_to_tc(30, false, (i * 997) % (30 * 86000));
            r.end = cmn::frames_to_tc(30, false, (i * 997) % (30 * 86000) + 30 * 60);
            r.type = 2;
            r.targets = {{QStringLiteral("%1").arg(0x15000000 + i / 8, 8, 16, QLatin1Char('0')), i % 8}};
            m.addSchedule(r);
        }
        m.setMasterPort(QStringLiteral("15000000"), 0, QDate(), 1);
        qvr::PortState st;
        st.value1 = 1;
        st.value2 = cmn::tc_from_text(QStringLiteral("12:00:00:00"), &ok);
        st.flag9 = true;
        st.value12 = 30;
        st.value18 = 1;
        m.onMasterPortState(QStringLiteral("15000000"), 0, st);
        for (int run = 0; run < 21; ++run) {
            QElapsedTimer t;
            t.start();
            m.schedule();
            tick.push_back(t.nsecsElapsed() / 1e6);
        }
        for (int run = 0; run < 7; ++run) {
            QElapsedTimer t;
            t.start();
            m.save();
            save.push_back(t.nsecsElapsed() / 1e6);
        }
    }
    int loaded = 0;
    for (int run = 0; run < 7; ++run) {
        QElapsedTimer t;
        t.start();
        ScheduleManager again(path, 3600000, 3600000);
        load.push_back(t.nsecsElapsed() / 1e6);
        loaded = again.schedules().size();
    }
    std::printf("schedules: %d (loaded back %d)\n", count, loaded);
    std::printf("schedule tick: %.3f ms\n", median(tick));
    std::printf("save Schedules.xml: %.3f ms\n", median(save));
    std::printf("load Schedules.xml: %.3f ms\n", median(load));
    return 0;
}
