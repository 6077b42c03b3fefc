#include "ScheduleFile.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

constexpr int kSecondsPerDay = 86400;

void writeClipState(QXmlStreamWriter &w, const QString &element, const qvr::ScheduleClip &c, bool withAttributes)
{
    w.writeStartElement(element);
    if (withAttributes) {
        w.writeAttribute(QStringLiteral("clipId"), c.clipId);
        w.writeAttribute(QStringLiteral("clipUmid"), c.clipUmid);
        w.writeAttribute(QStringLiteral("jobId"), c.jobId);
        w.writeAttribute(QStringLiteral("mgwId"), c.mgwId);
        w.writeAttribute(QStringLiteral("mgwDriveId"), c.mgwDriveId);
        w.writeAttribute(QStringLiteral("mgwFolderId"), c.mgwFolderId);
        w.writeAttribute(QStringLiteral("status"), QString::number(c.status));
        w.writeAttribute(QStringLiteral("progress"), QString::number(c.progress));
        w.writeAttribute(QStringLiteral("creating"), c.creating ? QStringLiteral("1") : QStringLiteral("0"));
    }
    w.writeEndElement();
}

int intAttr(const QXmlStreamAttributes &a, const char *name)
{
    return a.value(QLatin1String(name)).toInt();
}

qvr::ScheduleClip readClipState(QXmlStreamReader &r)
{
    const QXmlStreamAttributes a = r.attributes();
    qvr::ScheduleClip c;
    c.clipId = a.value(QLatin1String("clipId")).toString();
    c.clipUmid = a.value(QLatin1String("clipUmid")).toString();
    c.jobId = a.value(QLatin1String("jobId")).toString();
    c.mgwId = a.value(QLatin1String("mgwId")).toString();
    c.mgwDriveId = a.value(QLatin1String("mgwDriveId")).toString();
    c.mgwFolderId = a.value(QLatin1String("mgwFolderId")).toString();
    c.status = intAttr(a, "status");
    c.progress = intAttr(a, "progress");
    c.creating = intAttr(a, "creating") == 1;
    r.skipCurrentElement();
    return c;
}

bool nextStartElement(QXmlStreamReader &r)
{
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement())
            return true;
    }
    return false;
}

bool isDatedMaintenance(const qvr::ScheduleInfo &s)
{
    return s.type == kScheduleMaintenanceType && s.startDate.isValid();
}

} // namespace

int normalisedScheduleDelta(qint64 seconds)
{
    // The remainder keeps the sign, as day-by-day stepping did, and takes
    // no time for a delta of any size (a client or a file may send years).
    return int(seconds % kSecondsPerDay);
}

QByteArray schedulesToXml(const QMap<QString, qvr::ScheduleInfo> &schedules, int delta)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("qvr"));
    w.writeStartElement(QStringLiteral("metadata"));
    w.writeTextElement(QStringLiteral("delta"), QString::number(delta));
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("schedules"));
    for (const qvr::ScheduleInfo &s : schedules) {
        if ((s.port > kScheduleLastPort && s.type != kScheduleMaintenanceType) || isDatedMaintenance(s))
            continue;
        w.writeStartElement(QStringLiteral("schedule"));
        w.writeAttribute(QStringLiteral("id"), s.id);
        w.writeAttribute(QStringLiteral("parentId"), s.parentId);
        w.writeAttribute(QStringLiteral("name"), s.name);
        w.writeAttribute(QStringLiteral("type"), QString::number(s.type));
        w.writeAttribute(QStringLiteral("serverId"), s.serverId);
        w.writeAttribute(QStringLiteral("startDate"), s.startDate.toString(Qt::ISODate));
        w.writeAttribute(QStringLiteral("endDate"), s.endDate.toString(Qt::ISODate));
        w.writeAttribute(QStringLiteral("start"), QString::number(s.start));
        w.writeAttribute(QStringLiteral("end"), QString::number(s.end));
        w.writeAttribute(QStringLiteral("port"), QString::number(s.port));
        w.writeAttribute(QStringLiteral("withProxy"), s.withProxy ? QStringLiteral("true") : QStringLiteral("false"));
        writeClipState(w, QStringLiteral("master"), s.master, true);
        writeClipState(w, QStringLiteral("proxy"), s.proxy, s.withProxy);
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

ScheduleFileRead readSchedulesXml(const QByteArray &bytes, const QDateTime &now, ScheduleFileContents *contents)
{
    ScheduleFileContents &c = *contents;
    c.schedules.clear();
    QXmlStreamReader r(bytes);
    while (nextStartElement(r)) {
        const QStringRef tag = r.name();
        if (tag == QLatin1String("delta")) {
            bool ok = false;
            const qint64 value = r.readElementText().trimmed().toLongLong(&ok);
            c.delta = normalisedScheduleDelta(ok ? value : 0);
            c.scheduleDate = now.addSecs(c.delta).date();
        } else if (tag == QLatin1String("schedule")) {
            if (c.schedules.size() >= kMaxSchedules)
                return ScheduleFileRead::Malformed;
            const QXmlStreamAttributes a = r.attributes();
            qvr::ScheduleInfo s;
            s.id = a.value(QLatin1String("id")).toString();
            s.parentId = a.value(QLatin1String("parentId")).toString();
            s.name = a.value(QLatin1String("name")).toString();
            s.type = intAttr(a, "type");
            s.serverId = a.value(QLatin1String("serverId")).toString();
            s.startDate = QDate::fromString(a.value(QLatin1String("startDate")).toString(), Qt::ISODate);
            s.endDate = QDate::fromString(a.value(QLatin1String("endDate")).toString(), Qt::ISODate);
            s.start = intAttr(a, "start");
            s.end = intAttr(a, "end");
            s.port = intAttr(a, "port");
            s.withProxy = a.value(QLatin1String("withProxy")) == QLatin1String("true");
            // Clip states are taken by position, whatever their names.
            if (nextStartElement(r))
                s.master = readClipState(r);
            if (s.withProxy && nextStartElement(r))
                s.proxy = readClipState(r);
            for (const qvr::ScheduleClip *clip : {&s.master, &s.proxy})
                if (!clip->clipId.isEmpty())
                    c.usedClipIds[s.serverId].insert(clip->clipId);
            const bool recording = s.port >= 0 && s.port <= kScheduleLastPort && !isDatedMaintenance(s);
            const bool daily = s.port > kScheduleLastPort && s.type == kScheduleMaintenanceType &&
                               !s.startDate.isValid();
            const bool recent = !c.scheduleDate.isValid() || s.endDate.daysTo(c.scheduleDate) <= 8;
            if ((recording || daily) && recent) {
                if (s.type == kScheduleMaintenanceType && !s.startDate.isValid())
                    c.dailyMaintenanceId = s.id;
                c.schedules.insert(s.id, s);
            }
        }
    }
    const bool malformed = r.hasError();
    // A proxy's state is mirrored in its primary.
    for (const qvr::ScheduleInfo &s : qAsConst(c.schedules))
        if (!s.parentId.isEmpty() && c.schedules.contains(s.parentId))
            c.schedules[s.parentId].proxy = s.master;
    return malformed ? ScheduleFileRead::Malformed : ScheduleFileRead::Ok;
}
