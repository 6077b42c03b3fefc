#include "CutoutDataFile.h"

#include <QDomDocument>
#include <QXmlStreamWriter>

#include "PlaylistsFile.h"

QString keyFrameNumber(float value) { return QString::number(double(value), 'g', 6); }

void writeKeyFrames(QXmlStreamWriter& w, const QVector<CutoutKeyFrame>& keyFrames)
{
    w.writeStartElement(QStringLiteral("keyframes"));
    for (const CutoutKeyFrame& k : keyFrames) {
        w.writeStartElement(QStringLiteral("kf"));
        w.writeAttribute(QStringLiteral("ptX"), keyFrameNumber(k.x));
        w.writeAttribute(QStringLiteral("ptY"), keyFrameNumber(k.y));
        w.writeAttribute(QStringLiteral("ptZ"), keyFrameNumber(k.z));
        w.writeAttribute(QStringLiteral("stillIn"), k.stillIn ? QStringLiteral("true") : QStringLiteral("false"));
        w.writeAttribute(QStringLiteral("stillOut"), k.stillOut ? QStringLiteral("true") : QStringLiteral("false"));
        w.writeAttribute(QStringLiteral("stillX"), keyFrameNumber(k.stillX));
        w.writeAttribute(QStringLiteral("stillY"), keyFrameNumber(k.stillY));
        w.writeAttribute(QStringLiteral("stillZ"), keyFrameNumber(k.stillZ));
        w.writeCharacters(QString::number(k.frame));
        w.writeEndElement();
    }
    w.writeEndElement();
}

namespace {
float floatAttr(const QDomElement& e, const QString& name)
{
    bool ok = false;
    const double v = e.attribute(name).toDouble(&ok);
    return ok ? float(v) : 0.f;
}
}  // namespace

void readKeyFrames(const QDomNode& node, QVector<CutoutKeyFrame>& keyFrames)
{
    if (!node.isElement() || node.toElement().tagName() != QLatin1String("keyframes"))
        return;
    for (QDomElement e = node.firstChildElement(QStringLiteral("kf")); !e.isNull();
         e = e.nextSiblingElement(QStringLiteral("kf"))) {
        CutoutKeyFrame k;
        bool ok = false;
        k.frame = e.text().trimmed().toInt(&ok, 10);
        if (!ok)
            k.frame = 0;
        k.x = floatAttr(e, QStringLiteral("ptX"));
        k.y = floatAttr(e, QStringLiteral("ptY"));
        k.z = floatAttr(e, QStringLiteral("ptZ"));
        k.stillIn = e.attribute(QStringLiteral("stillIn")) == QLatin1String("true");
        k.stillOut = e.attribute(QStringLiteral("stillOut")) == QLatin1String("true");
        k.stillX = floatAttr(e, QStringLiteral("stillX"));
        k.stillY = floatAttr(e, QStringLiteral("stillY"));
        k.stillZ = floatAttr(e, QStringLiteral("stillZ"));
        keyFrames.append(k);
    }
}

QByteArray cutoutDocument(const QString& serverId, int clipCount, const QMap<QString, QString>& clips,
                          const QMap<QString, QVector<CutoutKeyFrame>>& table)
{
    QByteArray body;
    QXmlStreamWriter w(&body);
    w.setAutoFormatting(false);
    w.writeStartElement(QStringLiteral("qvr"));
    QMap<QString, QString> extra;
    extra.insert(QStringLiteral("clipCount"), QString::number(clipCount));
    writeMetadataElement(w, serverId, DataFileCutout, extra);
    w.writeStartElement(QStringLiteral("clips"));
    for (auto it = clips.constBegin(); it != clips.constEnd(); ++it) {
        if (it.value().isEmpty())
            continue;
        w.writeStartElement(QStringLiteral("clip"));
        w.writeAttribute(QStringLiteral("id"), it.key());
        w.writeAttribute(QStringLiteral("umid"), it.value());
        writeKeyFrames(w, table.value(it.key()));
        w.writeEndElement();
    }
    w.writeEndElement();  // clips
    w.writeEndElement();  // qvr
    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + body;
}

bool parseCutoutXml(const QByteArray& bytes, QString* serverId, CutoutFileEntries* entries)
{
    QDomDocument doc;
    if (openDataDocument(bytes, DataFileCutout, &doc, serverId) != DataDocumentCheck::Ok)
        return false;
    const QDomNodeList clipsList = doc.elementsByTagName(QStringLiteral("clips"));
    if (clipsList.isEmpty())
        return false;
    for (QDomElement c = clipsList.at(0).firstChildElement(QStringLiteral("clip")); !c.isNull();
         c = c.nextSiblingElement(QStringLiteral("clip"))) {
        QVector<CutoutKeyFrame> list;
        readKeyFrames(c.firstChild(), list);
        if (entries)
            entries->insert(qMakePair(c.attribute(QStringLiteral("id")), c.attribute(QStringLiteral("umid"))), list);
    }
    return true;
}
