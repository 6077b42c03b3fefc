#include "ClipsFile.h"

#include <QDomDocument>
#include <QXmlStreamWriter>

#include "PlaylistsFile.h"

namespace {
const QChar kCr(0x0D);

int numberOf(const QString& text)
{
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    return ok ? v : 0;
}
}  // namespace

void applyClipMetadata(qvr::ClipInfo& clip, const ClipMetaRecord& meta)
{
    clip.keywords = meta.keywords;
    clip.rating = meta.rating;
    clip.color = meta.color;
    clip.archiveStatus = meta.archiveStatus;
    clip.memo = meta.memo;
}

QByteArray clipsToXml(const QString& serverId, const QMap<QString, ClipMetaRecord>& records)
{
    QByteArray body;
    QXmlStreamWriter w(&body);
    // No indentation, like the other data files of the manager.
    w.setAutoFormatting(false);
    w.writeStartElement(QStringLiteral("qvr"));
    writeMetadataElement(w, serverId, DataFileClip, QMap<QString, QString>());
    w.writeStartElement(QStringLiteral("clips"));
    for (auto it = records.constBegin(); it != records.constEnd(); ++it) {
        if (it.key().isEmpty())
            continue;
        const ClipMetaRecord& r = it.value();
        w.writeStartElement(QStringLiteral("clip"));
        w.writeAttribute(QStringLiteral("level"), QString::number(r.level));
        w.writeAttribute(QStringLiteral("targetServer"), r.targetServerId);
        w.writeAttribute(QStringLiteral("targetId"), r.targetClipId);
        w.writeAttribute(QStringLiteral("targetUmid"), r.targetUmid);
        w.writeAttribute(QStringLiteral("name"), r.name);
        w.writeAttribute(QStringLiteral("in"), QString::number(r.in));
        w.writeAttribute(QStringLiteral("out"), QString::number(r.out));
        w.writeAttribute(QStringLiteral("id"), it.key().left(4));
        w.writeStartElement(QStringLiteral("metadata"));
        // The carriage returns between keywords go out as character
        // references: a parser would turn a literal one into a line feed.
        w.writeStartElement(QStringLiteral("keywordsEx"));
        const QStringList& kw = r.keywords;
        for (int i = 0; i < kw.size(); ++i) {
            if (i > 0)
                w.writeEntityReference(QStringLiteral("#13"));
            w.writeCharacters(kw[i]);
        }
        w.writeEndElement();
        w.writeTextElement(QStringLiteral("rating"), QString::number(r.rating));
        w.writeTextElement(QStringLiteral("colors"), QString::number(r.color));
        w.writeTextElement(QStringLiteral("archiveStatus"), QString::number(r.archiveStatus));
        w.writeTextElement(QStringLiteral("memo"), r.memo);
        w.writeEndElement();  // metadata
        w.writeEndElement();  // clip
    }
    w.writeEndElement();  // clips
    w.writeEndElement();  // qvr
    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + body;
}

ClipsFileError parseClipsXml(const QByteArray& bytes, const QString& serverId, QVector<ClipsFileEntry>* out)
{
    QDomDocument doc;
    QString sid;
    const DataDocumentCheck check = openDataDocument(bytes, DataFileClip, &doc, &sid);
    if (check == DataDocumentCheck::Refused)
        return ClipsFileError::Refused;
    if (check == DataDocumentCheck::WrongRoot)
        return ClipsFileError::WrongRoot;
    if (check != DataDocumentCheck::Ok || sid != serverId)
        return ClipsFileError::WrongMetadata;
    const QDomNodeList clipsList = doc.elementsByTagName(QStringLiteral("clips"));
    if (clipsList.isEmpty())
        return ClipsFileError::None;
    for (QDomNode n = clipsList.at(0).firstChild(); !n.isNull(); n = n.nextSibling()) {
        if (!n.isElement() || n.toElement().tagName() != QLatin1String("clip"))
            continue;
        const QDomElement e = n.toElement();
        QString id = e.attribute(QStringLiteral("id"));
        if (id.isEmpty()) {
            const QDomNode first = e.firstChild();
            if (first.isText())
                id = first.toText().data().trimmed().left(4);
        }
        if (id.isEmpty())
            continue;
        ClipsFileEntry entry;
        entry.clipId = id;
        ClipMetaRecord& r = entry.record;
        r.level = numberOf(e.attribute(QStringLiteral("level")));
        r.in = numberOf(e.attribute(QStringLiteral("in")));
        r.out = numberOf(e.attribute(QStringLiteral("out")));
        r.targetServerId = e.attribute(QStringLiteral("targetServer"));
        r.targetClipId = e.attribute(QStringLiteral("targetId"));
        r.targetUmid = e.attribute(QStringLiteral("targetUmid"));
        r.name = e.attribute(QStringLiteral("name"));
        const QDomElement meta = e.elementsByTagName(QStringLiteral("metadata")).item(0).toElement();
        for (QDomNode m = meta.firstChild(); !m.isNull(); m = m.nextSibling()) {
            if (!m.isElement())
                continue;
            const QDomElement me = m.toElement();
            const QString tag = me.tagName();
            const QString text = me.text();
            if (tag == QLatin1String("keywords")) {
                const QStringList parts = text.split(QLatin1Char(';'));
                if (parts.size() >= 5)
                    r.keywords = parts.mid(0, 5);
            } else if (tag == QLatin1String("keywordsEx")) {
                QStringList parts = text.split(kCr);
                while (parts.size() < 5)
                    parts.append(QString());
                r.keywords = parts;
            } else if (tag == QLatin1String("rating")) {
                r.rating = numberOf(text);
            } else if (tag == QLatin1String("colors")) {
                r.color = numberOf(text);
            } else if (tag == QLatin1String("archiveStatus")) {
                r.archiveStatus = numberOf(text);
            } else if (tag == QLatin1String("memo")) {
                r.memo = text;
            }
        }
        if (out)
            out->append(entry);
    }
    return ClipsFileError::None;
}
