// The simulated gateway over loopback HTTP: drives, folders, an archive job
// from registered to its end, a cancel, the request record and its faults.
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include "MgwRest.h"
#include "SimGateway.h"

namespace {

const QString kApp = QStringLiteral("7c30f9e2-5d41-4b8a-9e67-2f0d83a1c5b4");

struct HttpResult {
    bool answered = false;
    QByteArray body;
};

// One request with an overall bound; a hung gateway gives answered false.
HttpResult http(const QByteArray &method, const QString &url, const QByteArray &body = {},
                int timeoutMs = 3000)
{
    QNetworkAccessManager nam;
    QNetworkRequest req{QUrl(url)};
    if (!body.isEmpty())
        req.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/xml"));
    QNetworkReply *reply = nam.sendCustomRequest(req, method, body);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timer.start(timeoutMs);
    loop.exec();
    HttpResult r;
    r.answered = reply->isFinished();
    if (r.answered)
        r.body = reply->readAll();
    else
        reply->abort();
    delete reply;
    return r;
}

class SimGatewayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SimGateway::Drive a;
        a.driveId = "D1";
        a.cartridgeId = "CART1";
        a.driveName = "Drive 1";
        a.mountPoint = "/mnt/";
        SimGateway::Drive b = a;
        b.driveId = "D2";
        b.cartridgeId = "CART2";
        b.driveKind = 4;
        gw.setDrives({a, b});
        gw.setFolders({{"F1", "", "Games", "/Games", "CART1"},
                       {"F2", "F1", "Final", "/Games/Final", "CART1"},
                       {"F3", "", "Other", "/Other", "CART2"}});
        ASSERT_TRUE(gw.start(QHostAddress(QStringLiteral("127.0.0.2"))));
        base = mgwBaseUrl(QStringLiteral("127.0.0.2"), gw.port());
    }

    QString url(const QString &resource, const QStringList &sub = {},
                const QList<QPair<QString, QString>> &query = {})
    {
        return mgwRequestUrl(base, resource, sub, kApp, query);
    }

    QString archive(const QString &driveId = "D1")
    {
        CatalogAddRequest add;
        add.cartridgeId = driveId == "D1" ? "CART1" : "CART2";
        add.driveId = driveId;
        add.filePath = "/media/0000001A.mxf";
        add.catalogId = "F2";
        add.deviceId = "SRV1";
        add.mode = 2;
        const MgwReply r = parseMgwReply(http("POST", url("catalogs"), catalogAddRequestBody(add)).body);
        if (r.resource != "catalog" || r.records.size() != 1)
            return QString();
        return CatalogInfo::fromRecord(r.records.first()).jobId;
    }

    SimGateway gw;
    QString base;
};

TEST_F(SimGatewayTest, DrivesAndFoldersReadByTheManagersReader)
{
    const MgwReply drives = parseMgwReply(http("GET", url("drives")).body);
    ASSERT_EQ(drives.resource, "drive");
    ASSERT_EQ(drives.records.size(), 2);
    const DriveInfo d1 = DriveInfo::fromRecord(drives.records.at(0));
    const DriveInfo d2 = DriveInfo::fromRecord(drives.records.at(1));
    EXPECT_EQ(d1.displayName, "/mnt/Drive 1");
    EXPECT_TRUE(d1.offered());
    EXPECT_EQ(d2.driveKind, 4);
    EXPECT_FALSE(d2.offered()) << "kind 4 without its flag";

    const QList<QPair<QString, QString>> top{{"cartridgeId", "CART1"}, {"isRecursive", "false"},
                                             {"type", "DIRECTORY"}};
    const MgwReply folders = parseMgwReply(http("GET", url("catalogs", {}, top)).body);
    ASSERT_EQ(folders.records.size(), 1);
    EXPECT_EQ(CatalogInfo::fromRecord(folders.records.first()).id, "F1");
    auto under = top;
    under.append(qMakePair(QStringLiteral("parentId"), QStringLiteral("F1")));
    const MgwReply sub = parseMgwReply(http("GET", url("catalogs", {}, under)).body);
    ASSERT_EQ(sub.records.size(), 1);
    const CatalogInfo f2 = CatalogInfo::fromRecord(sub.records.first());
    EXPECT_EQ(f2.fullName, "/Games/Final");
    EXPECT_EQ(f2.fileType, CatalogInfo::Directory);

    // Every request is recorded with its decoded query.
    const QList<SimGateway::Request> reqs = gw.requests();
    ASSERT_EQ(reqs.size(), 3);
    EXPECT_EQ(reqs.at(0).path, "/library/drives");
    EXPECT_EQ(reqs.at(0).query.value("applicationId"), kApp);
    EXPECT_EQ(reqs.at(2).query.value("parentId"), "F1");
}

TEST_F(SimGatewayTest, ArchiveJobRunsToItsEnd)
{
    for (SimGateway::JobEnd end : {SimGateway::JobEnd::Finish, SimGateway::JobEnd::Fail}) {
        gw.setJobEnd(end);
        const QString jobId = archive();
        ASSERT_FALSE(jobId.isEmpty());
        QList<JobInfo::Status> seen;
        JobInfo last;
        for (int poll = 0; poll < 10; ++poll) {
            const MgwReply r = parseMgwReply(http("GET", url("jobs", {jobId})).body);
            ASSERT_EQ(r.resource, "job");
            ASSERT_EQ(r.records.size(), 1);
            last = JobInfo::fromRecord(r.records.first());
            seen.append(last.status);
            if (last.status == JobInfo::Finished || last.status == JobInfo::Failed)
                break;
        }
        if (end == SimGateway::JobEnd::Finish) {
            EXPECT_EQ(seen, (QList<JobInfo::Status>{JobInfo::Processing, JobInfo::Processing,
                                                    JobInfo::Finished}));
            EXPECT_EQ(last.progress, 100);
        } else {
            EXPECT_EQ(seen.last(), JobInfo::Failed);
            EXPECT_FALSE(last.errorKey.isEmpty());
        }
        EXPECT_EQ(last.clipId, "0000001A");
        EXPECT_EQ(last.serverDeviceId, "SRV1");
    }
    EXPECT_EQ(gw.jobs().first().mode, "ISO");
}

TEST_F(SimGatewayTest, CancelRequestStopsARunningJob)
{
    const QString jobId = archive();
    ASSERT_FALSE(jobId.isEmpty());
    const HttpResult cancel = http("PUT", url("jobs", {jobId, "cancel-request"}), "{}");
    EXPECT_TRUE(cancel.answered);
    const JobInfo j = JobInfo::fromRecord(parseMgwReply(http("GET", url("jobs", {jobId})).body).records.value(0));
    EXPECT_EQ(j.status, JobInfo::Canceled);
}

TEST_F(SimGatewayTest, RefusedRequestsGetAnErrorPage)
{
    CatalogAddRequest unknownDrive;
    unknownDrive.cartridgeId = "CART9";
    unknownDrive.driveId = "D9";
    unknownDrive.filePath = "/media/x.mxf";
    unknownDrive.catalogId = "F1";
    const struct {
        const char *name;
        QByteArray method;
        QString url;
        QByteArray body;
    } cases[] = {
        {"no application id", "GET", base + "/drives", {}},
        {"unknown job", "GET", url("jobs", {"J999"}), {}},
        {"not a document", "POST", url("catalogs"), "not xml"},
        {"unknown drive", "POST", url("catalogs"), catalogAddRequestBody(unknownDrive)},
        {"outside the library", "GET", mgwRequestUrl("http://127.0.0.2:" + QString::number(gw.port()), "drives", {}, kApp), {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const HttpResult r = http(c.method, c.url, c.body);
        ASSERT_TRUE(r.answered);
        const MgwReply reply = parseMgwReply(r.body);
        EXPECT_EQ(reply.resource, "html");
        EXPECT_TRUE(gw.jobs().isEmpty());
    }
}

TEST_F(SimGatewayTest, FaultsOnDemand)
{
    gw.setFault(SimGateway::Fault::EmptyBody);
    EXPECT_FALSE(parseMgwReply(http("GET", url("drives")).body).usable());
    gw.setFault(SimGateway::Fault::Malformed);
    EXPECT_TRUE(parseMgwReply(http("GET", url("drives")).body).malformed);
    gw.setFault(SimGateway::Fault::ErrorPage);
    EXPECT_EQ(parseMgwReply(http("GET", url("drives")).body).resource, "html");
    gw.setFault(SimGateway::Fault::NoAnswer);
    EXPECT_FALSE(http("GET", url("drives"), {}, 300).answered);
    gw.setFault(SimGateway::Fault::None);
    EXPECT_TRUE(parseMgwReply(http("GET", url("drives")).body).usable());
    EXPECT_EQ(gw.requests().size(), 5);
}

} // namespace
