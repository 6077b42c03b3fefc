// Gateways registered, their drives fetched by the worker and listed for the
// controllers, replaced and removed; a hung request aborted by the sweep.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include "MgwCtrl.h"
#include "MgwManager.h"
#include "MgwPushSink.h"
#include "ProtocolFrame.h"

#include <QMutex>
#include "SimGateway.h"

namespace {

// Polls a condition with a bound in time; the worker runs in its own thread.
template <typename F>
bool waitFor(F done, int ms = 3000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

SimGateway::Drive drive(const char *id, const char *cart, int kind, bool isFlag = false)
{
    SimGateway::Drive d;
    d.driveId = id;
    d.cartridgeId = cart;
    d.driveName = QStringLiteral("Drive ") + id;
    d.mountPoint = "/mnt/";
    d.driveKind = kind;
    d.isFlag = isFlag;
    return d;
}

int pendingOf(MgwCtrl *ctrl)
{
    int n = -1;
    QMetaObject::invokeMethod(ctrl->proxy(), [&] { n = ctrl->proxy()->pendingRequests(); },
                              Qt::BlockingQueuedConnection);
    return n;
}

class MgwManagerNetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both simulated gateways must share one port: the manager reaches
        // every gateway on the same HTTP port.
        // Another test program may hold the port on the second address:
        // a bounded number of fresh tries.
        bool both = false;
        for (int attempt = 0; attempt < 20 && !both; ++attempt) {
            ASSERT_TRUE(gwA.start(QHostAddress(QStringLiteral("127.0.0.2"))));
            both = gwB.start(QHostAddress(QStringLiteral("127.0.0.3")), gwA.port());
            if (!both)
                gwA.stop();
        }
        ASSERT_TRUE(both);
        gwA.setDrives({drive("D1", "C1", 1), drive("D2", "C2", 2), drive("D3", "C3", 4)});
        gwB.setDrives({drive("E1", "C9", 4, true), drive("E2", "C8", 9)});
        settings.httpPort = gwA.port();
        settings.applicationId = QStringLiteral("7c30f9e2-5d41-4b8a-9e67-2f0d83a1c5b4");
        settings.requestTimeoutMs = 200;
        settings.sweepIntervalMs = 50;
        mgr.setGatewaySettings(settings);
    }

    SimGateway gwA;
    SimGateway gwB;
    GatewaySettings settings;
    MgwManager mgr;
};

TEST_F(MgwManagerNetTest, DrivesReachTheGatewayList)
{
    QStringList connected;
    QObject::connect(&mgr, &MgwManager::sigMgwConnected, [&](QString id) { connected.append(id); });
    ASSERT_TRUE(mgr.addMgw(QStringLiteral("127.0.0.2"), 2));
    EXPECT_EQ(connected, QStringList{"MGW@127.0.0.2"});
    auto a = mgr.getMgw(QStringLiteral("MGW@127.0.0.2"));
    ASSERT_TRUE(a);
    ASSERT_TRUE(waitFor([&] { return a->drives().size() == 3; }));

    QVector<qvr::MgwInfo> infos = mgr.getMgwInfos();
    ASSERT_EQ(infos.size(), 1);
    EXPECT_EQ(infos.at(0).text1, "MGW@127.0.0.2");
    EXPECT_EQ(infos.at(0).text3, "127.0.0.2");
    // Kind 2 is never offered, kind 4 only with its flag.
    EXPECT_EQ(infos.at(0).drives, (QList<qvr::MgwDrive>{{"D1", "/mnt/Drive D1"}}));

    // One drive request at registration, one more after each list.
    ASSERT_TRUE(waitFor([&] { return gwA.requests().size() >= 2; }));
    for (const SimGateway::Request &r : gwA.requests()) {
        EXPECT_EQ(r.method, "GET");
        EXPECT_EQ(r.path, "/library/drives");
        EXPECT_EQ(r.query.value("applicationId"), settings.applicationId);
    }

    // A kind-4 gateway hides the kind-2 ones.
    ASSERT_TRUE(mgr.addMgw(QStringLiteral("127.0.0.3"), 4));
    auto b = mgr.getMgw(QStringLiteral("MGW@127.0.0.3"));
    ASSERT_TRUE(b);
    ASSERT_TRUE(waitFor([&] { return b->drives().size() == 2; }));
    infos = mgr.getMgwInfos();
    ASSERT_EQ(infos.size(), 1);
    EXPECT_EQ(infos.at(0).text1, "MGW@127.0.0.3");
    EXPECT_EQ(infos.at(0).drives,
              (QList<qvr::MgwDrive>{{"E1", "/mnt/Drive E1"}, {"E2", "Drive E2"}}));

    mgr.removeMgw(QStringLiteral("127.0.0.3"));
    EXPECT_FALSE(mgr.getMgw(QStringLiteral("MGW@127.0.0.3")));
    EXPECT_EQ(mgr.getMgwInfos().size(), 1);
    mgr.removeMgw(QStringLiteral("127.0.0.9"));  // unknown: nothing changes
    EXPECT_EQ(mgr.getMgwInfos().size(), 1);
}

struct RecordingSink : MgwPushSink {
    QMutex lock;
    QList<QPair<int, QByteArray>> pushes;
    void toSubscribers(qint16 id, const QByteArray &payload, int bits) override
    {
        QMutexLocker l(&lock);
        pushes.append({id * 1000 + bits, payload});
    }
    void toKind(qint16, const QByteArray &, int) override {}
};

QVector<qvr::MgwInfo> listOf(const QByteArray &payload)
{
    QDataStream ds(payload);
    qvr::prepareStream(ds);
    QVector<qvr::MgwInfo> list;
    ds >> list;
    return list;
}

TEST_F(MgwManagerNetTest, RegisteringAndRemovingBroadcastTheList)
{
    RecordingSink sink;
    mgr.setPushSink(&sink);
    ASSERT_TRUE(mgr.addMgw(QStringLiteral("127.0.0.2"), 2));
    mgr.removeMgw(QStringLiteral("127.0.0.9"));  // unknown: still broadcast
    mgr.removeMgw(QStringLiteral("127.0.0.2"));
    QMutexLocker l(&sink.lock);
    ASSERT_EQ(sink.pushes.size(), 3);
    for (const auto &p : sink.pushes)
        EXPECT_EQ(p.first, 129 * 1000 + 64) << "push 129 to subscribers of bit 64";
    ASSERT_EQ(listOf(sink.pushes.at(0).second).size(), 1);
    EXPECT_EQ(listOf(sink.pushes.at(0).second).at(0).text1, "MGW@127.0.0.2");
    EXPECT_EQ(listOf(sink.pushes.at(1).second).size(), 1);
    EXPECT_TRUE(listOf(sink.pushes.at(2).second).isEmpty());
    mgr.setPushSink(nullptr);
}

int followedOf(MgwCtrl *ctrl)
{
    int n = -1;
    QMetaObject::invokeMethod(ctrl->proxy(), [&] { n = ctrl->followedJobs().size(); },
                              Qt::BlockingQueuedConnection);
    return n;
}

int requestsTo(const SimGateway &gw, const QString &path)
{
    int n = 0;
    for (const SimGateway::Request &r : gw.requests())
        n += r.path == path ? 1 : 0;
    return n;
}

QString jobStatus(const SimGateway &gw, const QString &id)
{
    for (const SimGateway::Job &j : gw.jobs())
        if (j.id == id)
            return j.status;
    return QString();
}

TEST_F(MgwManagerNetTest, FollowedJobIsPolledToItsEnd)
{
    ASSERT_TRUE(mgr.addMgw(QStringLiteral("127.0.0.2"), 2));
    auto a = mgr.getMgw(QStringLiteral("MGW@127.0.0.2"));
    const QString job = gwA.startJob("D1", "15000002", "/media/101A.mxf");
    ASSERT_TRUE(a->monitorJob(job));
    ASSERT_TRUE(waitFor([&] { return jobStatus(gwA, job) == "FINISHED" && followedOf(a.get()) == 0; }));
    // Registered -> processing 0 -> 50 -> finished at 100: one poll each.
    EXPECT_EQ(requestsTo(gwA, "/library/jobs/" + job), 3);
    QThread::msleep(150);  // three more sweeps: no poll for an ended job
    EXPECT_EQ(requestsTo(gwA, "/library/jobs/" + job), 3);
}

TEST_F(MgwManagerNetTest, HungPollIsNotRepeatedAndEndsTheFollowing)
{
    ASSERT_TRUE(mgr.addMgw(QStringLiteral("127.0.0.2"), 2));
    auto a = mgr.getMgw(QStringLiteral("MGW@127.0.0.2"));
    ASSERT_TRUE(waitFor([&] { return a->drives().size() == 3; }));
    const QString job = gwA.startJob("D1", "15000002", "/media/101A.mxf");
    gwA.setFault(SimGateway::Fault::NoAnswer);
    ASSERT_TRUE(a->monitorJob(job));
    ASSERT_TRUE(waitFor([&] { return requestsTo(gwA, "/library/jobs/" + job) == 1; }));
    QThread::msleep(120);  // sweeps run while the poll hangs
    EXPECT_EQ(requestsTo(gwA, "/library/jobs/" + job), 1);
    // Aborted at the time-out: no usable answer, so the job is let go.
    EXPECT_TRUE(waitFor([&] { return followedOf(a.get()) == 0; }, 2000));
}

TEST_F(MgwManagerNetTest, CancelledJobIsFollowedToItsEnd)
{
    ASSERT_TRUE(mgr.addMgw(QStringLiteral("127.0.0.2"), 2));
    auto a = mgr.getMgw(QStringLiteral("MGW@127.0.0.2"));
    const QString job = gwA.startJob("D1", "15000002", "/media/101A.mxf");
    ASSERT_TRUE(a->cancelJob(job));
    // The gateway answers the cancel with an empty body: the job is then
    // followed until polling sees it cancelled.
    ASSERT_TRUE(waitFor([&] { return requestsTo(gwA, "/library/jobs/" + job) >= 1 && followedOf(a.get()) == 0; }));
    EXPECT_EQ(jobStatus(gwA, job), "CANCELED");
    bool sawCancel = false;
    for (const SimGateway::Request &r : gwA.requests()) {
        if (r.path == "/library/jobs/" + job + "/cancel-request") {
            sawCancel = true;
            EXPECT_EQ(r.method, "PUT");
            EXPECT_EQ(r.body, "{}");
        }
    }
    EXPECT_TRUE(sawCancel);
}

TEST_F(MgwManagerNetTest, ArchiveRepliesAndJobRecordsReachTheCallbacks)
{
    ASSERT_TRUE(mgr.addMgw(QStringLiteral("127.0.0.9"), 2));  // nobody there: no poll answers
    auto a = mgr.getMgw(QStringLiteral("MGW@127.0.0.9"));
    struct Call {
        JobInfo::Status status;
        int code;
        int frames;
    };
    QList<QPair<QString, Call>> calls;
    QStringList jobIds;
    auto inWorker = [&](const std::function<void()> &f) {
        QMetaObject::invokeMethod(a->proxy(), f, Qt::BlockingQueuedConnection);
    };
    auto job = [](const char *id, const char *status, const char *progress, const char *clip = "101A") {
        MgwRecord r;
        r.insert("id", id);
        r.insert("status", status);
        r.insert("progress", progress);
        r.insert("clipId", clip);
        r.insert("transferredFc", "25");
        return r;
    };
    inWorker([&] {
        MgwTask task;
        task.kind = MgwTask::Archive;
        task.jobIdCallback = [&](const QString &id) { jobIds.append(id); };
        MgwRecord noJob;
        noJob.insert("id", "C0");
        a->onCatalogs({noJob}, &task);
        EXPECT_TRUE(jobIds.isEmpty()) << "no job id: no callback";
        for (const char *id : {"J1", "J2", "J3", "J4"}) {
            task.statusCallback = [&calls, id](JobInfo::Status s, int c, int f) {
                calls.append({QString::fromLatin1(id), Call{s, c, f}});
            };
            MgwRecord r;
            r.insert("id", QStringLiteral("C") + id);
            r.insert("jobId", id);
            a->onCatalogs({r}, &task);
        }
    });
    EXPECT_EQ(jobIds, (QStringList{"J1", "J2", "J3", "J4"}));

    const struct {
        MgwRecord record;
        const char *job;
        JobInfo::Status status;
        int code;
        bool followed;
    } cases[] = {
        {job("J1", "PROCESSING", "100"), "J1", JobInfo::Processing, 100, false},
        {job("J2", "PROCESSING", "x"), "J2", JobInfo::Processing, 0, true},
        {job("J2", "SOMETHING", "50"), "J2", JobInfo::Unknown, 50, true},
        {job("J2", "FAILED", "50"), "J2", JobInfo::Failed, -2, false},
        {job("J3", "CANCELED", "0"), "J3", JobInfo::Canceled, -3, false},
        {job("J4", "PARTLY_FINISHED", "7"), "J4", JobInfo::Finished, 100, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.job);
        calls.clear();
        bool followed = false;
        inWorker([&] {
            a->onJobs({c.record});
            followed = a->followedJobs().contains(c.job);
        });
        ASSERT_EQ(calls.size(), 1);
        EXPECT_EQ(calls.at(0).first, c.job);
        EXPECT_EQ(calls.at(0).second.status, c.status);
        EXPECT_EQ(calls.at(0).second.code, c.code);
        EXPECT_EQ(calls.at(0).second.frames, 25);
        EXPECT_EQ(followed, c.followed);
    }
    // An ended job's callback is gone; registered jobs and jobs without a
    // clip id are skipped and stay followed.
    calls.clear();
    inWorker([&] {
        a->onJobs({job("J1", "FINISHED", "100"), job("J9", "REGISTERED", "0")});
        a->followedJobs().insert("J8", CatalogInfo());
        a->onJobs({job("J8", "FINISHED", "100", "")});
        EXPECT_TRUE(a->followedJobs().contains("J8"));
    });
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(MgwManagerNetTest, SameAddressReplacesTheGateway)
{
    ASSERT_TRUE(mgr.addMgw(QStringLiteral("127.0.0.2"), 2));
    std::weak_ptr<MgwCtrl> first = mgr.getMgw(QStringLiteral("MGW@127.0.0.2"));
    ASSERT_TRUE(mgr.addMgw(QStringLiteral("127.0.0.2"), 4));
    EXPECT_TRUE(first.expired()) << "the old worker ended with its last reference";
    auto now = mgr.getMgw(QStringLiteral("MGW@127.0.0.2"));
    ASSERT_TRUE(now);
    EXPECT_EQ(now->clientKind(), 4);
    EXPECT_EQ(mgr.getMgwInfos().size(), 1);
}

TEST_F(MgwManagerNetTest, AllowListRefusesOtherAddresses)
{
    settings.allowedAddresses = QStringList{QStringLiteral("127.0.0.3")};
    mgr.setGatewaySettings(settings);
    EXPECT_FALSE(mgr.addMgw(QStringLiteral("127.0.0.2"), 2));
    EXPECT_FALSE(mgr.getMgw(QStringLiteral("MGW@127.0.0.2")));
    EXPECT_TRUE(mgr.addMgw(QStringLiteral("127.0.0.3"), 2));
    EXPECT_TRUE(gwA.requests().isEmpty());
}

TEST_F(MgwManagerNetTest, BadRepliesLeaveTheCacheAndHungRequestsAreAborted)
{
    ASSERT_TRUE(mgr.addMgw(QStringLiteral("127.0.0.2"), 2));
    auto a = mgr.getMgw(QStringLiteral("MGW@127.0.0.2"));
    ASSERT_TRUE(waitFor([&] { return a->drives().size() == 3; }));

    for (SimGateway::Fault f : {SimGateway::Fault::ErrorPage, SimGateway::Fault::EmptyBody,
                                SimGateway::Fault::Malformed}) {
        gwA.setFault(f);
        const int before = gwA.requests().size();
        ASSERT_TRUE(a->getDrives());
        ASSERT_TRUE(waitFor([&] { return gwA.requests().size() == before + 1 && pendingOf(a.get()) == 0; }));
        EXPECT_EQ(a->drives().size(), 3) << int(f);
    }

    gwA.setFault(SimGateway::Fault::NoAnswer);
    ASSERT_TRUE(a->getDrives());
    ASSERT_TRUE(waitFor([&] { return pendingOf(a.get()) == 1; }));
    // Aborted by the sweep once past the (shortened) time-out.
    EXPECT_TRUE(waitFor([&] { return pendingOf(a.get()) == 0; }, 2000));
    EXPECT_EQ(a->drives().size(), 3);
}

} // namespace
