// Schedules.xml (what is written, what a restart reads back and what it
// leaves out) and the schedule list kept by the schedule manager.
#include <cstring>
#include <limits>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QTemporaryDir>

#include "ProtocolFrame.h"
#include "QVRDeviceManager.h"
#include "ScheduleFile.h"
#include "ScheduleManager.h"
#include "Timecode.h"

namespace {

qint32 tc(const char *text)
{
    int ok = 0;
    return cmn::tc_from_text(QString::fromLatin1(text), &ok);
}

qvr::ScheduleInfo recording(const char *id, int port, const QDate &start, const QDate &end)
{
    qvr::ScheduleInfo s;
    s.id = id;
    s.serverId = "15000002";
    s.name = QStringLiteral("Match <1> & \"2\"");
    s.port = port;
    s.type = 2;
    s.startDate = start;
    s.endDate = end;
    s.start = tc("10:00:00:00");
    s.end = tc("11:00:00:00");
    s.master.clipId = "101A";
    s.master.clipUmid = "0a0b";
    s.master.jobId = "J7";
    s.master.mgwId = "MGW@127.0.0.4";
    s.master.mgwDriveId = "D1";
    s.master.mgwFolderId = "F1";
    s.master.status = 7;
    s.master.progress = 100;
    s.master.text7 = "Make Clip Failed.";
    return s;
}

qvr::ScheduleInfo maintenance(const char *id, int port, const QDate &date)
{
    qvr::ScheduleInfo s;
    s.id = id;
    s.type = kScheduleMaintenanceType;
    s.port = port;
    s.startDate = date;
    s.start = tc("02:00:00:00");
    s.end = tc("02:00:10:00");
    s.master.status = 1;
    return s;
}

// A file with one schedule element, whatever the save would leave out.
QByteArray fileWith(const qvr::ScheduleInfo &s)
{
    return QStringLiteral("<qvr><metadata><delta>0</delta></metadata><schedules><schedule id=\"%1\" "
                          "type=\"%2\" serverId=\"15000002\" startDate=\"%3\" endDate=\"%4\" start=\"0\" "
                          "end=\"0\" port=\"%5\" withProxy=\"false\"><master/><proxy/></schedule></schedules>"
                          "</qvr>")
        .arg(s.id)
        .arg(s.type)
        .arg(s.startDate.toString(Qt::ISODate), s.endDate.toString(Qt::ISODate))
        .arg(s.port)
        .toUtf8();
}

ScheduleFileContents readBack(const QByteArray &doc, const QDateTime &now)
{
    ScheduleFileContents c;
    c.scheduleDate = now.date();
    EXPECT_EQ(readSchedulesXml(doc, now, &c), ScheduleFileRead::Ok);
    return c;
}

const QDateTime kNow(QDate(2026, 6, 20), QTime(12, 0, 0));

TEST(ScheduleFile, RoundTripKeepsRecordsButNotMessages)
{
    qvr::ScheduleInfo primary = recording("{a}", 3, kNow.date(), kNow.date());
    primary.withProxy = true;
    qvr::ScheduleInfo proxy = recording("{b}", 4, kNow.date(), kNow.date());
    proxy.parentId = "{a}";
    proxy.master.clipId = "102B";
    proxy.master.creating = true;
    QMap<QString, qvr::ScheduleInfo> list{{primary.id, primary}, {proxy.id, proxy}};

    const QByteArray doc = schedulesToXml(list, 120);
    EXPECT_TRUE(doc.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")) << doc.constData();
    EXPECT_TRUE(doc.contains("start=\"167772160\"")) << "10:00:00:00 packed";
    const ScheduleFileContents c = readBack(doc, kNow);
    EXPECT_EQ(c.delta, 120);
    ASSERT_EQ(c.schedules.size(), 2);
    qvr::ScheduleInfo expected = primary;
    expected.master.text7.clear();
    expected.proxy = proxy.master;  // the primary mirrors its proxy
    expected.proxy.text7.clear();
    EXPECT_EQ(c.schedules.value("{a}"), expected);
    EXPECT_EQ(c.schedules.value("{b}").master.creating, true);
    EXPECT_EQ(c.usedClipIds.value("15000002"), (QSet<QString>{"101A", "102B"}));
}

TEST(ScheduleFile, WhatIsSavedAndWhatIsLoaded)
{
    const QDate today = kNow.date();
    struct Case {
        const char *what;
        qvr::ScheduleInfo schedule;
        bool saved;
        bool loaded;
    } cases[] = {
        {"recording on port 7", recording("{1}", 7, today, today), true, true},
        {"recording on port 8", recording("{2}", 8, today, today), false, false},
        {"ended 8 days ago", recording("{3}", 0, today.addDays(-8), today.addDays(-8)), true, true},
        {"ended 9 days ago", recording("{4}", 0, today.addDays(-9), today.addDays(-9)), true, false},
        {"daily maintenance on port 12", maintenance("{5}", 12, QDate()), true, true},
        {"one-off maintenance", maintenance("{6}", 12, today), false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray doc = schedulesToXml({{c.schedule.id, c.schedule}}, 0);
        EXPECT_EQ(doc.contains(c.schedule.id.toUtf8()), c.saved);
        // A hand-written file holding the entry anyway.
        ScheduleFileContents contents;
        contents.scheduleDate = today;
        ASSERT_EQ(readSchedulesXml(fileWith(c.schedule), kNow, &contents), ScheduleFileRead::Ok);
        EXPECT_EQ(contents.schedules.contains(c.schedule.id), c.loaded);
    }
}

TEST(ScheduleFile, DeltaIsBroughtIntoOneDay)
{
    const struct {
        qint64 in;
        int out;
    } cases[] = {{90000, 3600}, {-90000, -3600}, {86399, 86399}, {86400, 0}, {-172800, 0},
                 // Years away, from a client's date: brought in at once.
                 {std::numeric_limits<qint64>::max(), 55807}, {std::numeric_limits<qint64>::min(), -55808}};
    for (const auto &c : cases)
        EXPECT_EQ(normalisedScheduleDelta(c.in), c.out) << c.in;
    // The schedule date follows now + offset: one hour before midnight plus
    // two hours is tomorrow.
    ScheduleFileContents contents;
    QByteArray doc = schedulesToXml({}, 0);
    doc.replace("<delta>0</delta>", "<delta>93600</delta>");
    const QDateTime lateEvening(QDate(2026, 6, 20), QTime(23, 0, 0));
    ASSERT_EQ(readSchedulesXml(doc, lateEvening, &contents), ScheduleFileRead::Ok);
    EXPECT_EQ(contents.delta, 7200);
    EXPECT_EQ(contents.scheduleDate, QDate(2026, 6, 21));
}

TEST(ScheduleFile, ClipStatesAreTakenByPosition)
{
    qvr::ScheduleInfo s = recording("{p}", 2, kNow.date(), kNow.date());
    QByteArray doc = schedulesToXml({{s.id, s}}, 0);
    doc.replace("<master ", "<first ");
    const ScheduleFileContents c = readBack(doc, kNow);
    EXPECT_EQ(c.schedules.value("{p}").master.clipId, "101A");
    // Without a proxy the empty element leaves the defaults.
    EXPECT_TRUE(doc.contains("<proxy/>")) << doc.constData();
    EXPECT_EQ(c.schedules.value("{p}").proxy, qvr::ScheduleClip());
}

TEST(ScheduleFile, MalformedFileKeepsWhatWasRead)
{
    QByteArray doc = schedulesToXml({{"{a}", recording("{a}", 1, kNow.date(), kNow.date())},
                                     {"{b}", recording("{b}", 2, kNow.date(), kNow.date())}},
                                    0);
    doc.truncate(doc.indexOf("id=\"{b}\""));
    ScheduleFileContents c;
    EXPECT_EQ(readSchedulesXml(doc, kNow, &c), ScheduleFileRead::Malformed);
    EXPECT_EQ(c.schedules.keys(), QStringList{"{a}"});
}

struct KindPushes : RegistryPushSink {
    KindPushes() { QVRDeviceManager::setPushSink(this); }
    ~KindPushes() override { QVRDeviceManager::setPushSink(nullptr); }
    QMutex lock;
    QList<QPair<qint16, QByteArray>> pushes;
    void toSubscribers(qint16, const QByteArray &, int) override {}
    void toKind(qint16 id, const QByteArray &payload, int kind) override
    {
        QMutexLocker l(&lock);
        if (kind == 3)
            pushes.append({id, payload});
    }
    void toClient(const QString &, qint16, const QByteArray &, int) override {}
    QList<qint16> ids()
    {
        QMutexLocker l(&lock);
        QList<qint16> out;
        for (const auto &p : pushes)
            out.append(p.first);
        return out;
    }
};

ScheduleRequest recordingRequest(QList<ScheduleTarget> targets)
{
    ScheduleRequest r;
    r.names = QStringLiteral("Main\nProxy");
    r.startDate = QDate::currentDate();
    r.endDate = r.startDate;
    r.start = tc("10:00:00:00");
    r.end = tc("11:00:00:00");
    r.type = 2;
    r.masterGatewayId = "MGW@127.0.0.4";
    r.masterDriveId = "D1";
    r.masterFolderId = "F1";
    r.proxyGatewayId = "MGW@127.0.0.4";
    r.proxyDriveId = "D2";
    r.proxyFolderId = "F2";
    r.targets = targets;
    return r;
}

class ScheduleManagerTest : public ::testing::Test {
protected:
    QString path() const { return dir.path() + "/Schedules.xml"; }
    QTemporaryDir dir;
    KindPushes pushes;
};

TEST_F(ScheduleManagerTest, WithoutAFileTheDailyMaintenanceIsThere)
{
    ScheduleManager m(path(), 60000, 600000);
    const QVector<qvr::ScheduleInfo> list = m.schedules();
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list.at(0).type, 255);
    EXPECT_FALSE(list.at(0).startDate.isValid());
    EXPECT_EQ(cmn::tc_text(list.at(0).start), "02:00:00:00");
    EXPECT_EQ(cmn::tc_text(list.at(0).end), "02:00:10:00");
    EXPECT_EQ(list.at(0).master.status, 1);
    EXPECT_EQ(m.dailyMaintenanceId(), list.at(0).id);
    EXPECT_EQ(pushes.ids(), QList<qint16>{2002});

    // The same start changes nothing; another start replaces it.
    ScheduleRequest same;
    same.type = 255;
    same.start = tc("02:00:00:00");
    same.end = tc("02:00:10:00");
    m.addSchedule(same);
    EXPECT_EQ(m.schedules().size(), 1);
    ScheduleRequest other = same;
    other.start = tc("03:00:00:00");
    m.addSchedule(other);
    ASSERT_EQ(m.schedules().size(), 1);
    EXPECT_EQ(cmn::tc_text(m.schedules().at(0).start), "03:00:00:00");
    EXPECT_NE(m.dailyMaintenanceId(), list.at(0).id);
}

TEST_F(ScheduleManagerTest, TargetsMakeSchedulesWithProxiesAndSurviveARestart)
{
    QString primaryId;
    {
        ScheduleManager m(path(), 60000, 600000);
        ScheduleRequest r = recordingRequest({{"15000002", 1}, {"15000002", 8}, {"15000003", 2}});
        r.withProxy = true;
        r.proxyPorts.insert({"15000002", 1}, 5);
        m.addSchedule(r);
        // Port 8 is no recording port; one proxy for the one target with a
        // proxy port.
        const QVector<qvr::ScheduleInfo> list = m.schedules();
        ASSERT_EQ(list.size(), 4);
        int proxies = 0;
        for (const qvr::ScheduleInfo &s : list) {
            if (s.type == 255)
                continue;
            EXPECT_NE(s.port, 8);
            EXPECT_EQ(s.master.status, 1);
            EXPECT_EQ(s.master.progress, -1);
            if (!s.parentId.isEmpty()) {
                ++proxies;
                primaryId = s.parentId;
                EXPECT_EQ(s.port, 5);
                EXPECT_EQ(s.name, "Proxy");
                EXPECT_EQ(s.master.mgwDriveId, "D2");
            } else {
                EXPECT_EQ(s.name, "Main");
                EXPECT_EQ(s.master.mgwDriveId, "D1");
            }
        }
        EXPECT_EQ(proxies, 1);
    }  // saved by the destructor
    ScheduleManager again(path(), 60000, 600000);
    EXPECT_EQ(again.schedules().size(), 4);
    // Removing a primary removes its proxy; maintenance cannot be removed.
    again.remove(primaryId);
    EXPECT_EQ(again.schedules().size(), 2);
    again.remove(again.dailyMaintenanceId());
    EXPECT_EQ(again.schedules().size(), 2);
    EXPECT_EQ(pushes.ids().count(2004), 2);
}

TEST_F(ScheduleManagerTest, UnreadableFileIsKeptAside)
{
    {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<qvr><schedules><schedule id=\"{a}\" port=\"1\"");
    }
    {
        ScheduleManager m(path(), 60000, 600000);
        EXPECT_EQ(m.schedules().size(), 1);  // the new daily maintenance
    }
    EXPECT_TRUE(QFile::exists(path() + ".bad"));
    QFile bad(path() + ".bad");
    ASSERT_TRUE(bad.open(QIODevice::ReadOnly));
    EXPECT_TRUE(bad.readAll().startsWith("<qvr><schedules>"));
    ScheduleManager again(path(), 60000, 600000);
    EXPECT_EQ(again.schedules().size(), 1);
}

TEST_F(ScheduleManagerTest, DeepOrHugeFileIsKeptAside)
{
    auto nested = [](int depth) {
        return QByteArray("<x>").repeated(depth) + QByteArray("</x>").repeated(depth);
    };
    const QDate today = QDate::currentDate();
    QByteArray doc = fileWith(recording("{a}", 1, today, today));
    doc.chop(int(strlen("</qvr>")));
    const QByteArray tail = "</qvr>";
    QByteArray huge = doc + tail;
    huge.append(QByteArray(int(kMaxScheduleFileBytes) + 1 - huge.size(), ' '));
    const struct {
        const char *what;
        QByteArray bytes;
        bool loads;
    } cases[] = {
        {"64 deep", doc + nested(64) + tail, true},
        {"20,000 deep", doc + nested(20000) + tail, false},
        {"60,000 deep", doc + nested(60000) + tail, false},
        {"one byte over the cap", huge, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(path());
        QFile::remove(path() + ".bad");
        {
            QFile f(path());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.bytes);
        }
        {
            ScheduleManager m(path(), 60000, 600000);
            bool found = false;
            for (const qvr::ScheduleInfo &s : m.schedules())
                found = found || s.id == "{a}";
            EXPECT_EQ(found, c.loads);
        }
        EXPECT_EQ(QFile::exists(path() + ".bad"), !c.loads);
        EXPECT_EQ(QFileInfo(path() + ".bad").size(), c.loads ? 0 : c.bytes.size());
    }
}

TEST_F(ScheduleManagerTest, EditTakesTheRequestAndRenamesTheProxy)
{
    ScheduleManager m(path(), 60000, 600000);
    ScheduleRequest r = recordingRequest({{"15000002", 1}});
    r.withProxy = true;
    r.proxyPorts.insert({"15000002", 1}, 5);
    m.addSchedule(r);
    qvr::ScheduleInfo primary;
    for (const qvr::ScheduleInfo &s : m.schedules())
        if (s.type == 2 && s.parentId.isEmpty())
            primary = s;
    ScheduleRequest edit = r;
    edit.names = "Renamed\nRenamed proxy";
    edit.end = tc("12:00:00:00");
    m.editSchedule(primary, edit, 0);
    for (const qvr::ScheduleInfo &s : m.schedules()) {
        if (s.type != 2)
            continue;
        EXPECT_EQ(cmn::tc_text(s.end), "12:00:00:00");
        EXPECT_EQ(s.name, s.parentId.isEmpty() ? "Renamed" : "Renamed proxy");
    }
    EXPECT_EQ(pushes.ids().count(2003), 2);
    // An unknown id changes nothing.
    qvr::ScheduleInfo unknown;
    unknown.id = "{nope}";
    m.editSchedule(unknown, edit, 0);
    EXPECT_EQ(pushes.ids().count(2003), 2);
}

qvr::PortState masterAt(const char *timecode, bool recording = true)
{
    qvr::PortState st;
    st.value1 = 1;          // recording port
    st.value2 = tc(timecode);
    st.frameRatio = 1;
    st.flag9 = recording;
    st.value12 = 30;        // frame rate
    st.value18 = 3;         // file id of the record train
    return st;
}

int statusOf(const ScheduleManager &m, const QString &id)
{
    for (const qvr::ScheduleInfo &s : m.schedules())
        if (s.id == id)
            return s.master.status;
    return -100;
}

TEST_F(ScheduleManagerTest, DailyMaintenanceFiresOncePerDay)
{
    ScheduleManager m(path(), 600000, 600000);
    const QString daily = m.dailyMaintenanceId();
    m.schedule();  // no master state yet: nothing runs
    EXPECT_EQ(statusOf(m, daily), 1);
    ASSERT_TRUE(m.setMasterPort("15000002", 1, QDate(), 1));
    EXPECT_EQ(pushes.ids().count(2006), 1);
    const QDate first = m.scheduleDate();

    const struct {
        const char *tc;
        int status;
    } steps[] = {
        {"01:59:59:29", 1}, {"02:00:00:00", 2}, {"02:00:05:00", 2}, {"02:00:10:01", 1},
        {"23:59:59:29", 1}, {"00:00:00:02", 1}, {"02:00:00:03", 2},
    };
    for (const auto &step : steps) {
        m.onMasterPortState("15000002", 1, masterAt(step.tc));
        m.schedule();
        EXPECT_EQ(statusOf(m, daily), step.status) << step.tc;
    }
    // It ran twice: two changes pushed; the date moved on once, at midnight.
    EXPECT_EQ(pushes.ids().count(2003), 2);
    EXPECT_EQ(m.scheduleDate(), first.addDays(1));
    // Reports of another port change nothing.
    m.onMasterPortState("15000002", 2, masterAt("01:00:00:00"));
    m.onMasterPortState("15000002", 1, masterAt("01:00:00:00"));
    EXPECT_EQ(m.scheduleDate(), first.addDays(1)) << "a jump back is no midnight";
}

TEST_F(ScheduleManagerTest, ScheduleOfAServerNotConnectedFailsAfterOneTry)
{
    ScheduleManager m(path(), 600000, 600000);
    ScheduleRequest r = recordingRequest({{"15000009", 1}});
    r.startDate = QDate();
    r.endDate = QDate();
    r.start = tc("10:00:00:00");
    r.end = tc("10:30:00:00");
    m.addSchedule(r);
    QString id;
    for (const qvr::ScheduleInfo &s : m.schedules())
        if (s.type == 2)
            id = s.id;
    ASSERT_TRUE(m.setMasterPort("15000002", 1, QDate(), 1));
    m.onMasterPortState("15000002", 1, masterAt("09:59:59:29"));
    m.schedule();
    EXPECT_EQ(statusOf(m, id), 1);
    m.onMasterPortState("15000002", 1, masterAt("10:00:00:00"));
    m.schedule();
    EXPECT_EQ(statusOf(m, id), -2);
    const int changes = pushes.ids().count(2003);
    m.schedule();
    EXPECT_EQ(pushes.ids().count(2003), changes) << "not tried again";
}

TEST_F(ScheduleManagerTest, FinishedSchedulesGoAfterTheirDays)
{
    const QDate today = QDate::currentDate();
    QMap<QString, qvr::ScheduleInfo> list;
    const struct {
        const char *id;
        int daysAgo;
        int status;
        bool gone;
    } cases[] = {
        // Eight days is both the default clean-up age and the oldest a
        // restart keeps.
        {"{old-done}", 8, 7, true},     {"{old-failed}", 8, -2, true}, {"{old-running}", 8, 6, false},
        {"{recent-done}", 3, 7, false}, {"{archive-failed}", 8, -3, true},
    };
    for (const auto &c : cases) {
        qvr::ScheduleInfo s = recording(c.id, 1, today.addDays(-c.daysAgo), today.addDays(-c.daysAgo));
        s.master.status = c.status;
        list.insert(s.id, s);
    }
    {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(schedulesToXml(list, 0));
    }
    ScheduleManager m(path(), 600000, 600000);
    ASSERT_TRUE(m.setMasterPort("15000002", 1, QDate(), 1));
    m.onMasterPortState("15000002", 1, masterAt("12:00:00:00"));
    m.removeDatedSchedules();
    QCoreApplication::processEvents();  // the removals are queued
    QStringList left;
    for (const qvr::ScheduleInfo &s : m.schedules())
        if (s.type != 255)
            left << s.id;
    for (const auto &c : cases)
        EXPECT_EQ(!left.contains(c.id), c.gone) << c.id;
}

TEST_F(ScheduleManagerTest, MaintenanceAddedInsideItsWindowWaitsForTomorrow)
{
    ScheduleManager m(path(), 600000, 600000);
    ASSERT_TRUE(m.setMasterPort("15000002", 1, QDate(), 1));
    m.onMasterPortState("15000002", 1, masterAt("03:00:05:00"));
    ScheduleRequest r;
    r.type = 255;
    r.start = tc("03:00:00:00");
    r.end = tc("03:00:10:00");
    m.addSchedule(r);
    EXPECT_EQ(statusOf(m, m.dailyMaintenanceId()), 2);
    m.schedule();
    EXPECT_EQ(statusOf(m, m.dailyMaintenanceId()), 2) << "not run again inside the window";
    // A dated maintenance runs at once, stays listed and is never saved.
    ScheduleRequest once = r;
    once.startDate = QDate::currentDate();
    once.endDate = once.startDate;
    once.start = tc("04:00:00:00");
    once.end = tc("04:00:10:00");
    m.addSchedule(once);
    int dated = 0;
    for (const qvr::ScheduleInfo &s : m.schedules())
        if (s.type == 255 && s.startDate.isValid()) {
            ++dated;
            EXPECT_EQ(s.master.status, 2);
        }
    EXPECT_EQ(dated, 1);
    m.save();
    QFile f(path());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().count("<schedule "), 1);
}

} // namespace
