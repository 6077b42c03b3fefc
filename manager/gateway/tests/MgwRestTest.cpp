// Reading gateway replies into records, the record fields, request URLs and
// the catalog add document bytes.
#include <gtest/gtest.h>

#include "MgwRest.h"

namespace {

struct ReplyCase {
    const char *name;
    const char *body;
    const char *resource;
    QList<MgwRecord> records;
    bool malformed;
};

MgwRecord rec(std::initializer_list<std::pair<const char *, const char *>> kv)
{
    MgwRecord r;
    for (const auto &p : kv)
        r.insert(QString::fromUtf8(p.first), QString::fromUtf8(p.second));
    return r;
}

TEST(MgwReplyTest, ReadsDocumentsIntoFlatRecords)
{
    const ReplyCase cases[] = {
        {"empty body", "", "", {}, false},
        {"drives without children", "<drives/>", "drive", {}, false},
        {"list of drives",
         "<drives><drive><driveId>d1</driveId><status>INJECTED</status></drive>"
         "<drive><driveId>d2</driveId></drive></drives>",
         "drive",
         {rec({{"driveId", "d1"}, {"status", "INJECTED"}}), rec({{"driveId", "d2"}})},
         false},
        {"single record root", "<job><id>7</id><status>PROCESSING</status></job>", "job",
         {rec({{"id", "7"}, {"status", "PROCESSING"}})}, false},
        {"later field wins", "<jobs><job><id>1</id><id>2</id></job></jobs>", "job",
         {rec({{"id", "2"}})}, false},
        {"nested fields land in the open record",
         "<catalogs><catalog><id>c</id><extra><jobId>j</jobId></extra></catalog></catalogs>",
         "catalog", {rec({{"id", "c"}, {"jobId", "j"}})}, false},
        // White space is dropped at an end tag, but an empty element right
        // after it receives it, as the text is only cleared at end tags.
        {"white space and empty element", "<jobs><job>\n <id>5</id>\n <errorKey></errorKey></job></jobs>",
         "job", {rec({{"id", "5"}, {"errorKey", "\n "}})}, false},
        {"malformed keeps what was read",
         "<jobs><job><id>1</id></job><job><id>2</id><oops></jobs>", "job",
         {rec({{"id", "1"}}), rec({{"id", "2"}})}, true},
        // An error page reads as a record of its own root name, which no
        // handler takes.
        {"error page", "<html><body>502 Bad Gateway</body></html>", "html",
         {rec({{"body", "502 Bad Gateway"}})}, false},
        {"not XML", "Service Unavailable", "", {}, true},
    };
    for (const ReplyCase &c : cases) {
        SCOPED_TRACE(c.name);
        const MgwReply r = parseMgwReply(QByteArray(c.body));
        EXPECT_EQ(r.resource, QString::fromUtf8(c.resource));
        EXPECT_EQ(r.records, c.records);
        EXPECT_EQ(r.malformed, c.malformed);
    }
}

TEST(MgwReplyTest, UsableOnlyWithResourceAndRecords)
{
    EXPECT_FALSE(parseMgwReply("").usable());
    EXPECT_FALSE(parseMgwReply("<drives></drives>").usable());
    EXPECT_FALSE(parseMgwReply("Bad Gateway").usable());
    EXPECT_TRUE(parseMgwReply("<drives><drive><driveId>1</driveId></drive></drives>").usable());
}

TEST(MgwReplyTest, OversizedBodyIsNotRead)
{
    QByteArray body("<jobs><job><id>1</id></job>");
    body.append(QByteArray(kMgwMaxReplyBytes, ' '));
    body.append("</jobs>");
    const MgwReply r = parseMgwReply(body);
    EXPECT_TRUE(r.malformed);
    EXPECT_FALSE(r.usable());
}

TEST(MgwRecordsTest, JobStatusText)
{
    const std::pair<const char *, JobInfo::Status> cases[] = {
        {"REGISTERED", JobInfo::Registered}, {"STANDBY", JobInfo::Standby},
        {"PROCESSING", JobInfo::Processing}, {"FINISHED", JobInfo::Finished},
        {"PARTLY_FINISHED_OK", JobInfo::Finished}, {"finished", JobInfo::Unknown},
        {"FAILED", JobInfo::Failed}, {"CANCELED", JobInfo::Canceled},
        {"CANCELLED", JobInfo::Unknown}, {"", JobInfo::Unknown},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first);
        EXPECT_EQ(JobInfo::statusFromText(QString::fromUtf8(c.first)), c.second);
    }
}

TEST(MgwRecordsTest, JobFieldsAndNumbers)
{
    const JobInfo j = JobInfo::fromRecord(rec({{"id", "j1"}, {"status", "PROCESSING"},
                                               {"progress", "42"}, {"transferredFc", "x"},
                                               {"cancelable", "True"}, {"clipId", "0000001A"}}));
    EXPECT_EQ(j.id, "j1");
    EXPECT_EQ(j.status, JobInfo::Processing);
    EXPECT_EQ(j.progress, 42);
    EXPECT_EQ(j.transferredFc, 0);   // not a number
    EXPECT_FALSE(j.cancelable);      // only exactly "true"
    EXPECT_EQ(j.clipId, "0000001A");
}

TEST(MgwRecordsTest, DriveDisplayNameAndOffer)
{
    struct Case {
        const char *kind, *status, *mount, *isFlag;
        const char *display;
        bool offered;
    } cases[] = {
        {"1", "INJECTED", "2", "false", "/mnt/Drive A", true},
        {"2", "INJECTED", "2", "true", "Drive A", false},
        {"9", "INJECTED", "2", "false", "Drive A", true},
        {"4", "INJECTED", "2", "false", "/mnt/Drive A", false},
        {"4", "INJECTED", "2", "true", "/mnt/Drive A", true},
        {"1", "EJECTED", "2", "false", "/mnt/Drive A", false},
        {"1", "INJECTED", "1", "false", "/mnt/Drive A", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.kind) + c.status + c.mount + c.isFlag);
        const DriveInfo d = DriveInfo::fromRecord(
            rec({{"driveId", "d"}, {"driveKind", c.kind}, {"driveName", "Drive A"},
                 {"mountPoint", "/mnt/"}, {"status", c.status}, {"mountStatus", c.mount},
                 {"isFlag", c.isFlag}}));
        EXPECT_EQ(d.displayName, QString::fromUtf8(c.display));
        EXPECT_EQ(d.offered(), c.offered);
    }
}

TEST(MgwRecordsTest, CatalogFileType)
{
    const std::pair<const char *, int> cases[] = {
        {"FILE", CatalogInfo::File}, {"DIRECTORY", CatalogInfo::Directory},
        {"directory", CatalogInfo::Other}, {"", CatalogInfo::Other}};
    for (const auto &c : cases)
        EXPECT_EQ(CatalogInfo::fromRecord(rec({{"originalFileType", c.first}})).fileType, c.second)
            << c.first;
}

TEST(MgwUrlTest, RequestUrls)
{
    const QString base = mgwBaseUrl(QStringLiteral("127.0.0.2"), 8080);
    EXPECT_EQ(base, "http://127.0.0.2:8080/library");
    const QString app = QStringLiteral("7c30f9e2-5d41-4b8a-9e67-2f0d83a1c5b4");
    EXPECT_EQ(mgwRequestUrl(base, "drives", {}, app),
              "http://127.0.0.2:8080/library/drives?applicationId=" + app);
    EXPECT_EQ(mgwRequestUrl(base, "jobs", {"J-1", "cancel-request"}, app),
              "http://127.0.0.2:8080/library/jobs/J-1/cancel-request?applicationId=" + app);
    EXPECT_EQ(mgwRequestUrl(base, "catalogs", {}, app,
                            {{"cartridgeId", "C1"}, {"isRecursive", "false"},
                             {"type", "DIRECTORY"}, {"parentId", "F2"}}),
              "http://127.0.0.2:8080/library/catalogs?applicationId=" + app +
                  "&cartridgeId=C1&isRecursive=false&type=DIRECTORY&parentId=F2");
    // Ids from clients cannot change the path or add query keys.
    EXPECT_EQ(mgwRequestUrl(base, "jobs", {"../drives?x=1&y"}, app),
              "http://127.0.0.2:8080/library/jobs/..%2Fdrives%3Fx%3D1%26y?applicationId=" + app);
    EXPECT_EQ(mgwRequestUrl(base, "catalogs", {}, app, {{"parentId", "a&isRecursive=true"}}),
              "http://127.0.0.2:8080/library/catalogs?applicationId=" + app +
                  "&parentId=a%26isRecursive%3Dtrue");
}

TEST(MgwCatalogAddTest, DocumentPerMode)
{
    CatalogAddRequest req;
    req.cartridgeId = "CART1";
    req.filePath = "/media/clips/0000001A.mxf";
    req.catalogId = "F9";
    req.deviceId = "SRV1";
    req.driveId = "D1";
    req.clipName = "Goal & replay";
    req.relinkKey = "RK";
    req.mediaType = "Master";

    const QByteArray head =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><catalogAddRequest>"
        "<cartridgeId>CART1</cartridgeId>";
    const QByteArray plain = "<filePaths><filePath>/media/clips/0000001A.mxf</filePath></filePaths>";
    const QByteArray extended =
        "<extendedFilePaths><extendedFilePath><filePath>/media/clips/0000001A.mxf</filePath>"
        "<avidRelinkId><mobId></mobId><sourceId></sourceId><clipName>Goal &amp; replay</clipName>"
        "<relinkKey>RK</relinkKey><mediaType>Master</mediaType></avidRelinkId>"
        "</extendedFilePath></extendedFilePaths>";
    const QByteArray middle =
        "<catalogId>F9</catalogId><tagetServerId>0x20000000</tagetServerId>"
        "<deviceID>SRV1</deviceID><driveId>D1</driveId><properties/>";
    const QByteArray tail = "</catalogAddRequest>\n";

    struct Case {
        int mode;
        bool relink;
        QByteArray files, mode_;
    } cases[] = {
        {1, false, plain, "<mode>Normal</mode>"},
        {2, false, plain, "<mode>ISO</mode>"},
        {3, true, extended, "<mode>ISO</mode>"},
        {3, false, "", "<mode>ISO</mode>"},
        {7, false, plain, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        req.mode = c.mode;
        req.hasRelink = c.relink;
        EXPECT_EQ(catalogAddRequestBody(req), head + c.files + middle + c.mode_ + tail);
    }
}

} // namespace
