#include "MgwRecords.h"

namespace {

// Decimal text; anything that is not a number reads as 0.
int decimal(const QString &text)
{
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    return ok ? v : 0;
}

bool isTrue(const QString &text) { return text == QLatin1String("true"); }

} // namespace

DriveInfo DriveInfo::fromRecord(const MgwRecord &r)
{
    DriveInfo d;
    d.driveId = r.value(QStringLiteral("driveId"));
    d.cartridgeId = r.value(QStringLiteral("cartridgeId"));
    d.driveKind = decimal(r.value(QStringLiteral("driveKind")));
    const QString name = r.value(QStringLiteral("driveName"));
    d.displayName = (d.driveKind == 2 || d.driveKind == 9)
                        ? name
                        : r.value(QStringLiteral("mountPoint")) + name;
    d.status = r.value(QStringLiteral("status"));
    d.mountStatus = decimal(r.value(QStringLiteral("mountStatus")));
    d.useFlag = isTrue(r.value(QStringLiteral("useFlag")));
    d.isFlag = isTrue(r.value(QStringLiteral("isFlag")));
    return d;
}

bool DriveInfo::offered() const
{
    if (status != QLatin1String("INJECTED") || mountStatus != 2)
        return false;
    if (driveKind == 2)
        return false;
    if (driveKind == 4)
        return isFlag;
    return true;
}

CatalogInfo CatalogInfo::fromRecord(const MgwRecord &r)
{
    CatalogInfo c;
    c.id = r.value(QStringLiteral("id"));
    c.jobId = r.value(QStringLiteral("jobId"));
    c.subJobId = r.value(QStringLiteral("subJobId"));
    c.parentId = r.value(QStringLiteral("parentId"));
    const QString type = r.value(QStringLiteral("originalFileType"));
    c.fileType = type == QLatin1String("FILE")        ? File
                 : type == QLatin1String("DIRECTORY") ? Directory
                                                      : Other;
    c.name = r.value(QStringLiteral("name"));
    c.fullName = r.value(QStringLiteral("fullName"));
    c.cartridgeId = r.value(QStringLiteral("cartridgeId"));
    return c;
}

JobInfo::Status JobInfo::statusFromText(const QString &text)
{
    // Tested in this order, case-sensitive.
    if (text == QLatin1String("REGISTERED"))
        return Registered;
    if (text == QLatin1String("STANDBY"))
        return Standby;
    if (text == QLatin1String("PROCESSING"))
        return Processing;
    if (text.contains(QLatin1String("FINISHED")))
        return Finished;
    if (text == QLatin1String("FAILED"))
        return Failed;
    if (text == QLatin1String("CANCELED"))
        return Canceled;
    return Unknown;
}

JobInfo JobInfo::fromRecord(const MgwRecord &r)
{
    JobInfo j;
    j.id = r.value(QStringLiteral("id"));
    j.groupId = r.value(QStringLiteral("groupId"));
    j.status = statusFromText(r.value(QStringLiteral("status")));
    j.type = r.value(QStringLiteral("type"));
    j.createTime = r.value(QStringLiteral("createTime"));
    j.startTime = r.value(QStringLiteral("startTime"));
    j.endTime = r.value(QStringLiteral("endTime"));
    j.progress = decimal(r.value(QStringLiteral("progress")));
    j.fromFile = r.value(QStringLiteral("fromFile"));
    j.toFile = r.value(QStringLiteral("toFile"));
    j.catalogName = r.value(QStringLiteral("catalogName"));
    j.errorKey = r.value(QStringLiteral("errorKey"));
    j.errorMessage = r.value(QStringLiteral("errorMessage"));
    j.driveId = r.value(QStringLiteral("driveId"));
    j.cancelable = isTrue(r.value(QStringLiteral("cancelable")));
    j.serverDeviceId = r.value(QStringLiteral("serverDeviceId"));
    j.clipId = r.value(QStringLiteral("clipId"));
    j.transferredFc = decimal(r.value(QStringLiteral("transferredFc")));
    return j;
}
