#include "MediaGatewayRecords.h"

#include "ControllerLog.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

constexpr const char *kTag = "MGCtrlModule";

int number(const QString &text)
{
    bool ok = false;
    const int n = text.toInt(&ok);
    return ok ? n : 0;
}

QString flagText(bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); }

} // namespace

QString mgwRootName(const QByteArray &data)
{
    QXmlStreamReader xml(data);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement)
            return xml.name().toString();
    }
    return QString();
}

QString mgwItemName(const QString &root)
{
    if (root == QLatin1String("jobs") || root == QLatin1String("job"))
        return QStringLiteral("job");
    if (root == QLatin1String("drives"))
        return QStringLiteral("drive");
    if (root == QLatin1String("servers"))
        return QStringLiteral("server");
    if (root == QLatin1String("catalogs"))
        return QStringLiteral("catalog");
    return root;
}

MgwItems readMgwItems(const QByteArray &data, const QString &itemName)
{
    MgwItems items;
    QXmlStreamReader xml(data);
    QString name;
    QString text;
    while (!xml.atEnd() && !xml.hasError()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            name = xml.name().toString();
            text.clear();
            if (name == itemName)
                items.append(MgwItem());
            break;
        case QXmlStreamReader::Characters:
            text = xml.text().toString();
            break;
        case QXmlStreamReader::EndElement:
            if (xml.name() == name && !items.isEmpty())
                items.last().insert(name, text);
            break;
        default:
            break;
        }
    }
    return items;
}

QList<DriveObject> mgwDrives(const MgwItems &items)
{
    QList<DriveObject> out;
    for (const MgwItem &m : items) {
        DriveObject d;
        d.driveId = m.value(QStringLiteral("driveId"));
        d.cartridgeId = m.value(QStringLiteral("cartridgeId"));
        d.status = m.value(QStringLiteral("status"));
        d.driveKind = number(m.value(QStringLiteral("driveKind")));
        d.mountStatus = number(m.value(QStringLiteral("mountStatus")));
        d.useFlag = m.value(QStringLiteral("useFlag")) == QLatin1String("true");
        d.isFlag = m.value(QStringLiteral("isFlag")) == QLatin1String("true");
        d.driveName = d.driveKind == 2 || d.driveKind == 9
                          ? m.value(QStringLiteral("driveName"))
                          : m.value(QStringLiteral("mountPoint")) + m.value(QStringLiteral("driveName"));
        logInfo(kTag, QStringLiteral("drive id:[%1], cartridgeId:[%2], name:[%3], kind:[%4], status:[%5], "
                                     "mountStatus:[%6], useFlag:[%7], isFlag:[%8].")
                          .arg(d.driveId, d.cartridgeId, d.driveName)
                          .arg(d.driveKind)
                          .arg(d.status)
                          .arg(d.mountStatus)
                          .arg(flagText(d.useFlag), flagText(d.isFlag)));
        if (d.useFlag)
            out.append(d);
    }
    return out;
}

QList<ServerObject> mgwServers(const MgwItems &items)
{
    QList<ServerObject> out;
    for (const MgwItem &m : items) {
        ServerObject s;
        s.id = m.value(QStringLiteral("targetServerTableId"));
        s.ip = m.value(QStringLiteral("targetServerIp"));
        logInfo(kTag, QStringLiteral("server id:[%1], address:[%2].").arg(s.id, s.ip));
        out.append(s);
    }
    return out;
}

QList<CatalogObject> mgwCatalogs(const MgwItems &items)
{
    static const QStringList kTypes{QStringLiteral("FILE"), QStringLiteral("DIRECTORY"), QStringLiteral("MXF"),
                                    QStringLiteral("XML")};
    QList<CatalogObject> out;
    for (const MgwItem &m : items) {
        CatalogObject c;
        c.id = m.value(QStringLiteral("id"));
        c.jobId = m.value(QStringLiteral("jobId"));
        c.subJobId = m.value(QStringLiteral("subJobId"));
        c.parentId = m.value(QStringLiteral("parentId"));
        c.name = m.value(QStringLiteral("name"));
        c.fullName = m.value(QStringLiteral("fullName"));
        c.originalFileName = m.value(QStringLiteral("originalFileName"));
        const QString type = m.value(QStringLiteral("originalFileType"));
        c.originalFileType = int(kTypes.indexOf(type)) + 1;
        logInfo(kTag, QStringLiteral("catalog id:[%1], jobId:[%2], name:[%3], fullName:[%4], orgFileType:[%5].")
                          .arg(c.id, c.jobId, c.name, c.fullName, type));
        out.append(c);
    }
    return out;
}

QList<JobObject> mgwJobs(const MgwItems &items)
{
    QList<JobObject> out;
    for (const MgwItem &m : items) {
        auto v = [&](const char *name) { return m.value(QLatin1String(name)); };
        JobObject j;
        j.id = v("id");
        j.groupId = v("groupId");
        j.status = v("status");
        j.type = v("type");
        j.createTime = v("createTime");
        j.startTime = v("startTime");
        j.endTime = v("endTime");
        j.progress = v("progress");
        j.fromFile = v("fromFile");
        j.toFile = v("toFile");
        j.catalogName = v("catalogName");
        j.errorKey = v("errorKey");
        j.errorMessage = v("errorMessage");
        j.tagetServerId = v("tagetServerId");
        j.driveId = v("driveId");
        j.cancelable = v("cancelable").compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
        j.serverDeviceId = v("serverDeviceId");
        logInfo(kTag, QStringLiteral("job id:[%1], DeviceId:[%2], catalogName:[%3], fromFile:[%4], groupId:[%5], "
                                     "progress:[%6], type:[%7], status:[%8].")
                          .arg(j.id, j.serverDeviceId, j.catalogName, j.fromFile, j.groupId, j.progress, j.type,
                               j.status));
        out.append(j);
    }
    return out;
}

QList<JobGroupObject> mgwJobGroups(const MgwItems &items)
{
    QList<JobGroupObject> out;
    for (const MgwItem &m : items) {
        JobGroupObject g;
        g.id = m.value(QStringLiteral("id"));
        g.type = m.value(QStringLiteral("type"));
        g.status = m.value(QStringLiteral("status"));
        g.progress = number(m.value(QStringLiteral("progress")));
        logInfo(kTag, QStringLiteral("jobGroup id:[%1], type:[%2], progress:[%3], status:[%4].")
                          .arg(g.id, g.type)
                          .arg(g.progress)
                          .arg(g.status));
        if (g.type == QLatin1String("ARCHIVE_MGW"))
            out.append(g);
    }
    return out;
}

QByteArray mgwCatalogAddBody(const QString &targetServerId, const QString &driveId, const QString &cartridgeId,
                             const QStringList &files, const QString &catalogId, const QString &deviceId)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(false);
    w.writeStartDocument(QStringLiteral("1.0"), true);
    w.writeStartElement(QStringLiteral("catalogAddRequest"));
    w.writeTextElement(QStringLiteral("cartridgeId"), cartridgeId);
    w.writeStartElement(QStringLiteral("filePaths"));
    for (const QString &f : files)
        w.writeTextElement(QStringLiteral("filePath"), f);
    w.writeEndElement();
    w.writeTextElement(QStringLiteral("catalogId"), catalogId);
    w.writeTextElement(QStringLiteral("tagetServerId"), targetServerId);
    w.writeTextElement(QStringLiteral("deviceID"), deviceId);
    w.writeTextElement(QStringLiteral("driveId"), driveId);
    w.writeEmptyElement(QStringLiteral("properties"));
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}
