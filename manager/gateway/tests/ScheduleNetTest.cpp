// Schedules against a simulated server that records on a clock stepped by
// the test: a due schedule opens its clip on the server and closes it at
// its end.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QTemporaryDir>

#include <atomic>
#include <map>

#include "SimClipPushes.h"
#include "ManagerSettings.h"
#include "ManagerTestHarness.h"
#include "QVRDeviceCtrl.h"
#include "QVRDeviceManager.h"
#include "ScheduleClock.h"
#include "RecRemainTimeClass.h"
#include "ScheduleManager.h"
#include "ServerCtrlModule.h"
#include "ServerFileInfo.h"
#include "SimServerModel.h"
#include "Timecode.h"

namespace {

using qvrm_test::pumpUntil;

// Addresses of this program's own: its cases may run at once.
QString loopback(int host)
{
    const int n = int(QCoreApplication::applicationPid() % 60000);
    return QStringLiteral("127.%1.%2.%3").arg(1 + n / 250).arg(n % 250).arg(host);
}

// Counts the pushes of one id to the scheduling clients.
struct SchedulePushes : RegistryPushSink {
    SchedulePushes() { QVRDeviceManager::setPushSink(this); }
    ~SchedulePushes() override { QVRDeviceManager::setPushSink(nullptr); }
    void toSubscribers(qint16, const QByteArray &, int) override {}
    void toClient(const QString &, qint16, const QByteArray &, int) override {}
    void toKind(qint16 id, const QByteArray &, int kind) override
    {
        if (kind == 3)
            ++counts[id];
    }
    int count(qint16 id) { return counts[id].load(); }
    std::map<qint16, std::atomic<int>> counts;
};

class ScheduleNetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        savedWaits = ServerCtrlModule::waits();
        ServerCtrlModule::Waits w = savedWaits;
        w.recPollMs = 5;
        w.recStartLimitMs = 5000;
        w.cleanUpMs = 50;
        ServerCtrlModule::setWaits(w);
        h.options().ctrlReadyWaitMs = 5000;
        h.options().readyWaitMs = 5000;
        ASSERT_TRUE(h.start());
        sim = &h.addServer(qPrintable(loopback(2)), 0x15000002);
        sim->model().SetRecordStartTimecode(kTrainStartBcd);
        // Port 0 records, port 1 plays, port 2 could record (camera B).
        sim->model().SetPortType(0, 1);
        sim->model().SetPortType(1, 2);
        sim->model().SetPortType(2, 1);
        server = h.connectServer(*sim);
        ASSERT_TRUE(server);
        // The push connection carries every change of the server's files.
        SimPushClient *push = sim->push.get();
        ForwardClipChanges(sim->model(), push);
        // The master port records and its state reaches the control.
        ASSERT_TRUE(server->module().RecStart(0, false));
        step(100);
        schedules = std::make_unique<ScheduleManager>(dir.filePath("Schedules.xml"), 20, 600000);
        ASSERT_TRUE(schedules->setMasterPort(server->serverId(), 0, QDate(), 1));
        // The master port's next state (recording) reaches the schedules.
        ASSERT_EQ(pushes.count(2006), 1);
        step(1);
        ASSERT_TRUE(pumpUntil([&] { return pushes.count(2006) == 2; }, 5000));
    }
    void TearDown() override
    {
        if (sim)
            sim->model().SetClipObserver({});
        schedules.reset();
        server.reset();
        h.stop();
        ServerCtrlModule::setWaits(savedWaits);
    }
    qvr::PortState portState() const { return server->portStates().value(0); }
    // Frames stepped on the server until the port's timecode has moved on.
    void step(uint32_t frames)
    {
        // The simulated port reports the timecode it is given: the record
        // train's start timecode plus the frames recorded.
        sim->model().StepFrames(frames);
        recorded += frames;
        // In the port's own mode once it reports one.
        ScheduleClock clock{qint32(portState().value12), portState().flag10};
        if (clock.day() <= 0)
            clock = ScheduleClock{30, false};
        const qint32 tc = clock.timecode(clock.frames(cmn::tc_bcd_to_bin(kTrainStartBcd)) + recorded);
        sim->model().SetPortPosition(0, recorded, uint32_t(cmn::tc_bin_to_bcd(tc)));
        ASSERT_TRUE(pumpUntil([&] { return portState().value2 == tc && portState().flag9; }, 5000));
    }
    // The server's remaining recording minutes reach its control.
    void reportRemainingMinutes()
    {
        server->module().CheckRemainTime(false);
        ASSERT_TRUE(pumpUntil([&] { return !server->remainingRecordMinutes().isEmpty(); }, 5000));
    }
    qvr::ScheduleInfo recording() const
    {
        for (const qvr::ScheduleInfo &s : schedules->schedules())
            if (s.type != ScheduleRequest::kMaintenanceType)
                return s;
        return qvr::ScheduleInfo();
    }

    static constexpr uint32_t kTrainStartBcd = 0x10000000;   // 10:00:00:00
    uint32_t recorded = 0;
    ServerCtrlModule::Waits savedWaits;
    QTemporaryDir dir;
    SchedulePushes pushes;
    qvrm_test::ManagerHarness h;
    qvrm_test::SimServer *sim = nullptr;
    QVRDeviceManager::CtrlPtr server;
    std::unique_ptr<ScheduleManager> schedules;
};

TEST_F(ScheduleNetTest, DueScheduleOpensItsClipAndClosesItAtItsEnd)
{
    const qvr::PortState now = portState();
    const ScheduleClock clock{qint32(now.value12), now.flag10};
    ASSERT_GT(clock.day(), 0);
    const qint64 base = clock.frames(cmn::tc_bcd_to_bin(now.status));
    const qint64 cur = clock.frames(now.value2);

    ScheduleRequest r;
    r.type = 2;
    r.names = QStringLiteral("Match");
    r.startDate = r.endDate = schedules->scheduleDate();
    r.start = clock.timecode(cur + 10);
    r.end = clock.timecode(cur + 200);
    r.targets.append({server->serverId(), 0});
    schedules->addSchedule(r);

    // Due: the clip is made open-ended from the start offset.
    step(20);
    ASSERT_TRUE(pumpUntil([&] { return recording().master.creating && !recording().master.clipUmid.isEmpty(); },
                          5000));
    const QString clipId = recording().master.clipId;
    ServerFileInfo growing;
    ASSERT_TRUE(server->findFileInfo(clipId, &growing, false));
    EXPECT_TRUE(growing.recording);
    EXPECT_EQ(growing.clipName, QStringLiteral("Match"));

    // The end has come: closed at the end offset.
    step(300);
    ASSERT_TRUE(pumpUntil(
        [&] {
            ServerFileInfo f;
            return server->findFileInfo(clipId, &f, false) && !f.recording;
        },
        5000));
    ServerFileInfo closed;
    ASSERT_TRUE(server->findFileInfo(clipId, &closed, false));
    const qint32 outOffset = qint32(clock.wrapped(cur + 200 - base));
    EXPECT_EQ(closed.length, outOffset - closed.startOffset + 1);
    // The server's report of the closed clip ends its growing.
    EXPECT_TRUE(pumpUntil([&] { return !recording().master.creating; }, 5000));
}

TEST_F(ScheduleNetTest, PastWindowWithoutARecordTrainFails)
{
    const qvr::PortState now = portState();
    const ScheduleClock clock{qint32(now.value12), now.flag10};
    ScheduleRequest r;
    r.type = 2;
    r.names = QStringLiteral("Before");
    // A window of yesterday: no record train of the server holds it.
    r.startDate = r.endDate = schedules->scheduleDate().addDays(-1);
    r.start = clock.timecode(clock.frames(now.value2));
    r.end = clock.timecode(clock.frames(now.value2) + 100);
    r.targets.append({server->serverId(), 0});
    schedules->addSchedule(r);
    ASSERT_TRUE(pumpUntil([&] { return recording().master.status == -2; }, 5000));
    EXPECT_TRUE(recording().master.clipId.isEmpty());
}

} // namespace

namespace {

TEST_F(ScheduleNetTest, OpenEndedScheduleEndsBeforeTheNextMaintenanceOrTheNextSchedule)
{
    const qvr::PortState now = portState();
    const ScheduleClock clock{qint32(now.value12), now.flag10};
    const qint64 cur = clock.frames(now.value2);
    const QDate today = schedules->scheduleDate();
    int ok = 0;
    auto tc = [&](const char *text) { return cmn::tc_from_text(QString::fromLatin1(text), &ok); };
    auto add = [&](int type, qint32 start) {
        ScheduleRequest r;
        r.type = type;
        r.names = QStringLiteral("Open");
        r.startDate = r.endDate = today;
        r.start = start;
        r.end = clock.timecode(clock.frames(start) + 10);
        r.targets.append({server->serverId(), 0});
        schedules->addSchedule(r);
    };
    auto endOf = [&](qint32 start) {
        for (const qvr::ScheduleInfo &s : schedules->schedules())
            if (s.start == start && s.type != ScheduleRequest::kMaintenanceType)
                return qMakePair(s.endDate, s.end);
        return qMakePair(QDate(), qint32(-1));
    };
    reportRemainingMinutes();
    // A later schedule on the port: the open one ends a frame before it.
    const qint32 later = clock.timecode(cur + 5000);
    add(2, later);
    const qint32 first = clock.timecode(cur + 1000);
    add(1, first);
    EXPECT_EQ(endOf(first), qMakePair(today, clock.timecode(cur + 4999)));
    // After it: the daily maintenance at 02:00 tomorrow, less five seconds
    // and a frame (the record train wraps only at 10:00 tomorrow).
    const qint32 last = clock.timecode(cur + 6000);
    add(1, last);
    const qint32 guarded = clock.timecode(clock.frames(tc("01:59:55:00")) - 1);
    EXPECT_EQ(endOf(last), qMakePair(today.addDays(1), guarded));
    // Starting right at the maintenance: refused.
    const int before = schedules->schedules().size();
    ScheduleRequest atMaintenance;
    atMaintenance.type = 1;
    atMaintenance.startDate = atMaintenance.endDate = today.addDays(1);
    atMaintenance.start = tc("02:00:00:00");
    atMaintenance.end = tc("03:00:00:00");
    atMaintenance.targets.append({server->serverId(), 0});
    schedules->addSchedule(atMaintenance);
    EXPECT_EQ(schedules->schedules().size(), before);
}

TEST_F(ScheduleNetTest, RemovedWhileGrowingClosesAndDeletesItsClip)
{
    const qvr::PortState now = portState();
    const ScheduleClock clock{qint32(now.value12), now.flag10};
    const qint64 cur = clock.frames(now.value2);
    ScheduleRequest r;
    r.type = 2;
    r.names = QStringLiteral("Gone");
    r.startDate = r.endDate = schedules->scheduleDate();
    r.start = clock.timecode(cur + 5);
    r.end = clock.timecode(cur + 2000);
    r.targets.append({server->serverId(), 0});
    schedules->addSchedule(r);
    step(20);
    ASSERT_TRUE(pumpUntil([&] { return recording().master.creating && !recording().master.clipUmid.isEmpty(); },
                          5000));
    const QString clipId = recording().master.clipId;
    step(30);
    schedules->remove(recording().id);
    EXPECT_TRUE(recording().id.isEmpty());
    ASSERT_TRUE(pumpUntil(
        [&] {
            ServerFileInfo f;
            return !server->findFileInfo(clipId, &f, false);
        },
        5000));
}

} // namespace

namespace {

TEST_F(ScheduleNetTest, ConnectedServerGivesTheMasterPortWhenThereIsNone)
{
    ASSERT_TRUE(schedules->setMasterPort(QString(), 0, QDate(), 1));
    ASSERT_TRUE(schedules->masterServerId().isEmpty());
    const int pushed = pushes.count(2006);
    schedules->serverConnected(server->serverId(), QString());
    // Port 0 records at the normal rate: it becomes the master and reports
    // its states to the schedules again.
    EXPECT_EQ(schedules->masterServerId(), server->serverId());
    EXPECT_EQ(schedules->masterPort(), 0);
    EXPECT_GT(pushes.count(2006), pushed);
}

TEST_F(ScheduleNetTest, DatedMaintenanceCleansTheLoopAreaOfEachServer)
{
    ManagerSettings *settings = ManagerSettings::instance();
    ASSERT_TRUE(settings);
    int savedMode = 0;
    {
        QMutexLocker l(&settings->modeLock);
        savedMode = settings->maintenanceMode;
        settings->maintenanceMode = 1;
    }
    const int changed = pushes.count(2003);
    ScheduleRequest r;
    r.type = ScheduleRequest::kMaintenanceType;
    r.startDate = r.endDate = schedules->scheduleDate();
    int ok = 0;
    r.start = cmn::tc_from_text(QStringLiteral("03:00:00:00"), &ok);
    r.end = cmn::tc_from_text(QStringLiteral("03:00:10:00"), &ok);
    schedules->addSchedule(r);
    // Running (2003), then done on the server (2003 again).
    EXPECT_TRUE(pumpUntil([&] { return pushes.count(2003) >= changed + 2; }, 5000));
    QMutexLocker l(&settings->modeLock);
    settings->maintenanceMode = savedMode;
}

} // namespace

namespace {

TEST_F(ScheduleNetTest, OperatorClosesAGrowingClipNowAndTheScheduleEndsThere)
{
    const qvr::PortState now = portState();
    const ScheduleClock clock{qint32(now.value12), now.flag10};
    const qint64 cur = clock.frames(now.value2);
    ScheduleRequest r;
    r.type = 2;
    r.names = QStringLiteral("Close");
    r.startDate = r.endDate = schedules->scheduleDate();
    r.start = clock.timecode(cur + 5);
    r.end = clock.timecode(cur + 5000);
    r.targets.append({server->serverId(), 0});
    schedules->addSchedule(r);
    step(20);
    ASSERT_TRUE(pumpUntil([&] { return recording().master.creating && !recording().master.clipUmid.isEmpty(); },
                          5000));
    const QString clipId = recording().master.clipId;
    step(40);
    const qint32 closedAt = portState().value2;
    schedules->execSchedule(recording().id, 1);
    EXPECT_EQ(recording().end, closedAt);
    ASSERT_TRUE(pumpUntil(
        [&] {
            ServerFileInfo f;
            return server->findFileInfo(clipId, &f, false) && !f.recording;
        },
        5000));
    // A second close does nothing more.
    schedules->execSchedule(recording().id, 1);
    EXPECT_EQ(recording().end, closedAt);
}

} // namespace

namespace {

TEST_F(ScheduleNetTest, OpenEndedScheduleEndsWhenThePortsLoopAreaIsFull)
{
    const qvr::PortState now = portState();
    const ScheduleClock clock{qint32(now.value12), now.flag10};
    const qint64 cur = clock.frames(now.value2);
    const QDate today = schedules->scheduleDate();
    ScheduleRequest r;
    r.type = 1;
    r.names = QStringLiteral("Loop");
    r.startDate = r.endDate = today;
    r.start = clock.timecode(cur + 100);
    r.end = clock.timecode(cur + 110);
    r.targets.append({server->serverId(), 0});

    // The port records into its loop area; 90 minutes, then a day and 30
    // minutes, are left there.
    RecRemainTimeClass *remain = server->module().remainTime();
    ASSERT_NE(remain, nullptr);
    for (const int minutes : {90, 1470}) {
        sim->model().SetLoopRemainMinutes(0, minutes);
        ASSERT_TRUE(sim->push->sendReget());
        ASSERT_TRUE(pumpUntil([&] { return remain->recMode() == RecRemainTimeClass::ModeLoop; }, 5000));
        server->module().CheckRemainTime(false);
        ASSERT_TRUE(pumpUntil([&] { return server->remainingRecordMinutes().value(0) == minutes; }, 5000))
            << server->status5().toStdString();
        schedules->addSchedule(r);
        const qvr::ScheduleInfo s = recording();
        ASSERT_FALSE(s.id.isEmpty()) << minutes;
        int ok = 0;
        // 90 minutes from the start; a day and a half hour reaches past the
        // maintenance at 02:00 tomorrow, which ends it first.
        if (minutes < 1440) {
            const qint64 limit = clock.frames(cmn::tc_from_text(QStringLiteral("01:30:00:00"), &ok));
            EXPECT_EQ(s.end, clock.timecode(clock.frames(r.start) + limit));
            EXPECT_EQ(s.endDate, today);
        } else {
            EXPECT_EQ(s.end, clock.timecode(clock.frames(cmn::tc_from_text(QStringLiteral("01:59:55:00"), &ok)) - 1));
            EXPECT_EQ(s.endDate, today.addDays(1));
        }
        schedules->remove(s.id);
    }
}

TEST_F(ScheduleNetTest, PastWindowIsCutFromTheRecordTrainOfItsOwnPort)
{
    step(300);
    const qvr::PortState now = portState();
    const ScheduleClock clock{qint32(now.value12), now.flag10};
    const qint64 cur = clock.frames(now.value2);
    const qint64 base = clock.frames(cmn::tc_bcd_to_bin(kTrainStartBcd));
    // The simulated server dates its record trains 2024-01-31 00:00 UTC,
    // which the manager moves by its offset to the master timecode: the
    // window lies on that day.
    const QDate trainDate = QDateTime(QDate(2024, 1, 31), QTime(0, 0), Qt::UTC)
                                .toLocalTime()
                                .addSecs(schedules->secondsOffset())
                                .date();
    auto add = [&](int port, const QString &name) {
        ScheduleRequest r;
        r.type = 2;
        r.names = name;
        r.startDate = r.endDate = trainDate;
        r.start = clock.timecode(cur - 200);
        r.end = clock.timecode(cur - 100);
        r.targets.append({server->serverId(), port});
        schedules->addSchedule(r);
    };
    auto named = [&](const QString &name) {
        for (const qvr::ScheduleInfo &s : schedules->schedules())
            if (s.name == name)
                return s;
        return qvr::ScheduleInfo();
    };
    // Port 2 records nothing: camera A's train on port 0 is not its own.
    add(2, QStringLiteral("Other port"));
    ASSERT_TRUE(pumpUntil([&] { return named(QStringLiteral("Other port")).master.status == -2; }, 5000))
        << named(QStringLiteral("Other port")).master.status << " " << named(QStringLiteral("Other port")).id.toStdString();
    EXPECT_TRUE(named(QStringLiteral("Other port")).master.clipId.isEmpty());

    add(0, QStringLiteral("Own port"));
    ASSERT_TRUE(pumpUntil([&] { return !named(QStringLiteral("Own port")).master.clipUmid.isEmpty(); }, 5000))
        << named(QStringLiteral("Own port")).master.status;
    ServerFileInfo clip;
    ASSERT_TRUE(server->findFileInfo(named(QStringLiteral("Own port")).master.clipId, &clip, false));
    EXPECT_FALSE(clip.recording);
    EXPECT_EQ(clip.startOffset, qint32(clock.wrapped(cur - 200 - base)));
    EXPECT_EQ(clip.length, 101);
}

TEST_F(ScheduleNetTest, FailedMaintenanceDropsItsDatedEntry)
{
    ManagerSettings *settings = ManagerSettings::instance();
    ASSERT_TRUE(settings);
    int savedMode = 0;
    {
        QMutexLocker l(&settings->modeLock);
        savedMode = settings->maintenanceMode;
        settings->maintenanceMode = 1;
    }
    // The server stays busy past the clean-up's time: it fails.
    sim->model().SetCleanUpBusySenses(1000000);
    const int removed = pushes.count(2004);
    ScheduleRequest r;
    r.type = ScheduleRequest::kMaintenanceType;
    r.startDate = r.endDate = schedules->scheduleDate();
    int ok = 0;
    r.start = cmn::tc_from_text(QStringLiteral("03:00:00:00"), &ok);
    r.end = cmn::tc_from_text(QStringLiteral("03:00:10:00"), &ok);
    schedules->addSchedule(r);
    auto datedMaintenance = [&] {
        for (const qvr::ScheduleInfo &s : schedules->schedules())
            if (s.type == ScheduleRequest::kMaintenanceType && s.startDate.isValid())
                return true;
        return false;
    };
    // The master server failed it: the dated entry goes.
    EXPECT_TRUE(pumpUntil([&] { return pushes.count(2004) == removed + 1; }, 5000));
    EXPECT_FALSE(datedMaintenance());
    QMutexLocker l(&settings->modeLock);
    settings->maintenanceMode = savedMode;
}

} // namespace
