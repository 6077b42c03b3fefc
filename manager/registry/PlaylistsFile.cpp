#include "PlaylistsFile.h"

#include "BoundedXml.h"
#include "CutoutDataFile.h"
#include "ManagerLog.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QXmlStreamWriter>

namespace {

const QChar kCr(0x0D);

struct RefEntry {
    QString clipId;
    QString umid;
    quint32 number = 0;
    QString ownServerId;
    QString ownClipId;
    bool redirected = false;
};

bool redirectedItem(const qvr::VflClip& c) { return !c.linkServerId.isEmpty() && !c.linkClipId.isEmpty(); }

bool auxPresent(const qvr::VflObject& p)
{
    return !p.auxClip.umid.isEmpty() && !p.auxClip.serverId.isEmpty() && !p.auxClip.clipId.isEmpty();
}

QString num(qint32 v) { return QString::number(v); }

int intAttr(const QDomElement& e, const QString& name, int def = 0)
{
    if (!e.hasAttribute(name))
        return def;
    bool ok = false;
    const int v = e.attribute(name).toInt(&ok, 10);
    return ok ? v : 0;
}

}  // namespace

void writeMetadataElement(QXmlStreamWriter& w, const QString& serverId, int fileType,
                          const QMap<QString, QString>& extra)
{
    w.writeStartElement(QStringLiteral("metadata"));
    w.writeTextElement(QStringLiteral("version"), QStringLiteral("2.0"));
    w.writeTextElement(QStringLiteral("server"), serverId);
    if (fileType == DataFilePlaylist)
        w.writeTextElement(QStringLiteral("type"), QStringLiteral("playlist"));
    else if (fileType == DataFileCutout)
        w.writeTextElement(QStringLiteral("type"), QStringLiteral("cutout"));
    else if (fileType == DataFileClip)
        w.writeTextElement(QStringLiteral("type"), QStringLiteral("clip"));
    for (auto it = extra.constBegin(); it != extra.constEnd(); ++it)
        w.writeTextElement(it.key(), it.value());
    w.writeEndElement();
}

bool readMetadataElement(const QDomElement& element, QString* serverId, int* fileType,
                         QMap<QString, QString>* extra)
{
    const QDomNodeList list = element.elementsByTagName(QStringLiteral("metadata"));
    if (list.isEmpty())
        return false;
    QString version = QStringLiteral("Unknown");
    int type = 0;
    for (QDomElement c = list.at(0).firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
        const QString tag = c.tagName();
        if (tag == QLatin1String("version")) {
            version = c.text();
        } else if (tag == QLatin1String("server")) {
            if (serverId)
                *serverId = c.text();
        } else if (tag == QLatin1String("type")) {
            const QString t = c.text();
            type = t == QLatin1String("playlist") ? 1 : t == QLatin1String("cutout") ? 2
                                                     : t == QLatin1String("clip")   ? 3
                                                                                    : 0;
        } else if (extra) {
            extra->insert(tag, c.text());
        }
    }
    if (fileType)
        *fileType = type;
    return version == QLatin1String("2.0") && type != 0;
}

QByteArray playlistsToXml(const QString& serverId, const QMap<QString, qvr::VflObject>& table)
{
    return playlistsToXml(serverId, table, KeyFramesLookup());
}

QByteArray playlistsToXml(const QString& serverId, const QMap<QString, qvr::VflObject>& table,
                          const KeyFramesLookup& keyFrames)
{
    // Reference numbers: effective (server id, clip id) -> entry.
    QMap<QString, QMap<QString, RefEntry>> refs;
    quint32 counter = 1;
    auto refOf = [&](const qvr::VflClip& c) -> quint32 {
        const bool red = redirectedItem(c);
        const QString sid = red ? c.linkServerId : c.serverId;
        const QString cid = red ? c.linkClipId : c.clipId;
        auto& byClip = refs[sid];
        auto it = byClip.find(cid);
        if (it != byClip.end())
            return it->number;
        RefEntry e;
        e.clipId = cid;
        e.umid = c.umid;
        e.number = counter++;
        e.ownServerId = c.serverId;
        e.ownClipId = c.clipId;
        e.redirected = red;
        byClip.insert(cid, e);
        return e.number;
    };

    QByteArray body;
    QXmlStreamWriter w(&body);
    w.setAutoFormatting(false);
    w.writeStartElement(QStringLiteral("qvr"));
    QMap<QString, QString> extra;
    extra.insert(QStringLiteral("playlistCount"), QString::number(table.size()));
    writeMetadataElement(w, serverId, DataFilePlaylist, extra);

    w.writeStartElement(QStringLiteral("playlists"));
    for (auto it = table.constBegin(); it != table.constEnd(); ++it) {
        const qvr::VflObject& p = it.value();
        const bool aux = auxPresent(p);
        if (p.clips.isEmpty() && !aux && p.name.isEmpty())
            continue;
        w.writeStartElement(QStringLiteral("playlist"));
        w.writeAttribute(QStringLiteral("id"), it.key());
        w.writeAttribute(QStringLiteral("name"), p.name);
        w.writeAttribute(QStringLiteral("keywords"), p.keywords.join(kCr));
        w.writeAttribute(QStringLiteral("rating"), num(p.rating));
        w.writeAttribute(QStringLiteral("colors"), num(p.colors));
        for (const qvr::VflClip& c : p.clips) {
            const quint32 ref = refOf(c);
            w.writeStartElement(QStringLiteral("clip"));
            w.writeAttribute(QStringLiteral("speed"), num(c.speed));
            w.writeAttribute(QStringLiteral("in"), num(c.videoIn));
            w.writeAttribute(QStringLiteral("out"), num(c.videoOut));
            w.writeAttribute(QStringLiteral("refNo"), QString::number(ref));
            w.writeAttribute(QStringLiteral("id"), redirectedItem(c) ? c.linkClipId : c.clipId);
            w.writeStartElement(QStringLiteral("v"));
            w.writeAttribute(QStringLiteral("fxType"), num(c.videoFxType));
            w.writeAttribute(QStringLiteral("fxDur"), num(c.videoFxDuration));
            w.writeAttribute(QStringLiteral("splitType"), num(c.videoSplitType));
            w.writeAttribute(QStringLiteral("splitOffset"), num(c.videoSplitOffset));
            w.writeEndElement();
            w.writeStartElement(QStringLiteral("a"));
            w.writeAttribute(QStringLiteral("in"), num(c.audioIn));
            w.writeAttribute(QStringLiteral("out"), num(c.audioOut));
            w.writeAttribute(QStringLiteral("fxType"), num(c.audioFxType));
            w.writeAttribute(QStringLiteral("fxDur"), num(c.audioFxDuration));
            w.writeAttribute(QStringLiteral("splitType"), num(c.audioSplitType));
            w.writeAttribute(QStringLiteral("splitOffset"), num(c.audioSplitOffset));
            w.writeStartElement(QStringLiteral("swapPoints"));
            for (const qvr::SwapPoint& sp : c.swapPoints) {
                w.writeStartElement(QStringLiteral("swap"));
                w.writeAttribute(QStringLiteral("offset"), num(sp.offset));
                QStringList t;
                for (quint8 b : sp.tracks)
                    t << QString::number(b);
                w.writeAttribute(QStringLiteral("tracks"), t.join(QLatin1Char(',')));
                w.writeEndElement();
            }
            w.writeEndElement();  // swapPoints
            w.writeEndElement();  // a
            w.writeEndElement();  // clip
        }
        if (aux) {
            const quint32 ref = refOf(p.auxClip);
            w.writeStartElement(QStringLiteral("auxClip"));
            w.writeAttribute(QStringLiteral("refNo"), QString::number(ref));
            w.writeAttribute(QStringLiteral("in"), num(p.auxClip.videoIn));
            w.writeAttribute(QStringLiteral("out"), num(p.auxClip.videoOut));
            w.writeCharacters(p.auxClip.clipId);
            w.writeEndElement();
        }
        w.writeEndElement();  // playlist
    }
    w.writeEndElement();  // playlists

    w.writeStartElement(QStringLiteral("clips"));
    for (auto s = refs.constBegin(); s != refs.constEnd(); ++s) {
        w.writeStartElement(QStringLiteral("server"));
        w.writeAttribute(QStringLiteral("id"), s.key());
        for (auto c = s->constBegin(); c != s->constEnd(); ++c) {
            w.writeStartElement(QStringLiteral("clip"));
            w.writeAttribute(QStringLiteral("umid"), c->umid);
            w.writeAttribute(QStringLiteral("id"), c.key());
            if (c->redirected) {
                w.writeAttribute(QStringLiteral("srcServerId"), c->ownServerId);
                w.writeAttribute(QStringLiteral("srcClipId"), c->ownClipId);
            }
            w.writeCharacters(QString::number(c->number));
            if (keyFrames && !c->redirected) {
                const QVector<CutoutKeyFrame> list = keyFrames(s.key(), c.key());
                if (!list.isEmpty())
                    writeKeyFrames(w, list);
            }
            w.writeEndElement();
        }
        w.writeEndElement();
    }
    w.writeEndElement();  // clips
    w.writeEndElement();  // qvr
    // The declaration on the same line as the root: no line break anywhere.
    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + body;
}

bool parsePlaylistsXml(const QByteArray& bytes, QString* serverId, QMap<QString, qvr::VflObject>* table)
{
    return parsePlaylistsXml(bytes, serverId, table, nullptr);
}

DataDocumentCheck openDataDocument(const QByteArray& bytes, int fileType, QDomDocument* doc,
                                   QString* serverId)
{
    switch (qvr::parseBoundedXml(bytes, qvr::XmlBounds{kMaxDataFileBytes}, doc)) {
    case qvr::XmlRead::Ok:
        break;
    case qvr::XmlRead::TooLarge:
    case qvr::XmlRead::TooDeep:
        return DataDocumentCheck::Refused;
    default:
        return DataDocumentCheck::WrongRoot;
    }
    const QDomElement root = doc->documentElement();
    if (root.tagName() != QLatin1String("qvr"))
        return DataDocumentCheck::WrongRoot;
    int type = 0;
    QString sid;
    const bool meta = readMetadataElement(root, &sid, &type, nullptr);
    if (serverId)
        *serverId = sid;
    return meta && type == fileType ? DataDocumentCheck::Ok : DataDocumentCheck::WrongMetadata;
}

bool parsePlaylistsXml(const QByteArray& bytes, QString* serverId, QMap<QString, qvr::VflObject>* table,
                       PlaylistKeyFrames* keyFrames)
{
    QDomDocument doc;
    if (openDataDocument(bytes, DataFilePlaylist, &doc, serverId) != DataDocumentCheck::Ok)
        return false;
    const QDomNodeList clipsList = doc.elementsByTagName(QStringLiteral("clips"));
    const QDomNodeList playlistsList = doc.elementsByTagName(QStringLiteral("playlists"));
    if (clipsList.isEmpty() || playlistsList.isEmpty())
        return false;

    struct Ref {
        QString serverId, clipId, umid, srcServerId, srcClipId;
    };
    QMap<QString, Ref> refs;
    for (QDomElement s = clipsList.at(0).firstChildElement(QStringLiteral("server")); !s.isNull();
         s = s.nextSiblingElement(QStringLiteral("server"))) {
        for (QDomElement c = s.firstChildElement(QStringLiteral("clip")); !c.isNull();
             c = c.nextSiblingElement(QStringLiteral("clip"))) {
            Ref r{s.attribute(QStringLiteral("id")), c.attribute(QStringLiteral("id")),
                  c.attribute(QStringLiteral("umid")), c.attribute(QStringLiteral("srcServerId")),
                  c.attribute(QStringLiteral("srcClipId"))};
            for (QDomNode n = c.firstChild(); !n.isNull(); n = n.nextSibling())
                if (n.isText())
                    refs.insert(n.toText().data().trimmed(), r);
            if (keyFrames) {
                const QDomElement kfs = c.firstChildElement(QStringLiteral("keyframes"));
                if (!kfs.isNull()) {
                    QVector<CutoutKeyFrame> list;
                    readKeyFrames(kfs, list);
                    keyFrames->insert(qMakePair(r.serverId, r.clipId), list);
                }
            }
        }
    }
    auto resolve = [&](const QDomElement& e, qvr::VflClip& c) -> bool {
        auto it = refs.constFind(e.attribute(QStringLiteral("refNo")));
        if (it == refs.constEnd())
            return false;
        c.serverId = it->serverId;
        c.clipId = it->clipId;
        c.umid = it->umid;
        c.linkServerId = it->srcServerId;
        c.linkClipId = it->srcClipId;
        if (!c.linkServerId.isEmpty() && !c.linkClipId.isEmpty()) {
            std::swap(c.serverId, c.linkServerId);
            std::swap(c.clipId, c.linkClipId);
        }
        return true;
    };

    for (QDomElement pe = playlistsList.at(0).firstChildElement(QStringLiteral("playlist")); !pe.isNull();
         pe = pe.nextSiblingElement(QStringLiteral("playlist"))) {
        qvr::VflObject p;
        const QString id = pe.attribute(QStringLiteral("id"));
        p.location = id;
        p.name = pe.attribute(QStringLiteral("name"));
        p.keywords = pe.attribute(QStringLiteral("keywords")).split(kCr, Qt::KeepEmptyParts);
        p.rating = intAttr(pe, QStringLiteral("rating"), -1);
        p.colors = intAttr(pe, QStringLiteral("colors"), 0);
        p.clips.clear();
        for (QDomElement ce = pe.firstChildElement(); !ce.isNull(); ce = ce.nextSiblingElement()) {
            if (ce.tagName() == QLatin1String("clip")) {
                qvr::VflClip c;
                if (!resolve(ce, c))
                    continue;
                c.videoFxType = intAttr(ce, QStringLiteral("fxType"));
                c.videoFxDuration = intAttr(ce, QStringLiteral("fxDur"));
                c.speed = intAttr(ce, QStringLiteral("speed"));
                c.videoIn = intAttr(ce, QStringLiteral("in"));
                c.videoOut = intAttr(ce, QStringLiteral("out"));
                for (QDomElement x = ce.firstChildElement(); !x.isNull(); x = x.nextSiblingElement()) {
                    if (x.tagName() == QLatin1String("v")) {
                        c.videoFxType = intAttr(x, QStringLiteral("fxType"));
                        c.videoFxDuration = intAttr(x, QStringLiteral("fxDur"));
                        c.videoSplitType = intAttr(x, QStringLiteral("splitType"));
                        c.videoSplitOffset = intAttr(x, QStringLiteral("splitOffset"));
                    } else if (x.tagName() == QLatin1String("a")) {
                        c.audioIn = x.hasAttribute(QStringLiteral("in")) ? intAttr(x, QStringLiteral("in"))
                                                                         : c.videoIn;
                        c.audioOut = x.hasAttribute(QStringLiteral("out")) ? intAttr(x, QStringLiteral("out"))
                                                                           : c.videoOut;
                        c.audioFxType = intAttr(x, QStringLiteral("fxType"));
                        c.audioFxDuration = intAttr(x, QStringLiteral("fxDur"));
                        c.audioSplitType = intAttr(x, QStringLiteral("splitType"));
                        c.audioSplitOffset = intAttr(x, QStringLiteral("splitOffset"));
                        const QDomElement sp = x.firstChild().toElement();
                        if (!sp.isNull() && sp.tagName() == QLatin1String("swapPoints")) {
                            for (QDomElement s = sp.firstChildElement(QStringLiteral("swap")); !s.isNull();
                                 s = s.nextSiblingElement(QStringLiteral("swap"))) {
                                qvr::SwapPoint pt;
                                pt.offset = intAttr(s, QStringLiteral("offset"));
                                const QStringList parts =
                                    s.hasAttribute(QStringLiteral("tracks"))
                                        ? s.attribute(QStringLiteral("tracks")).split(QLatin1Char(','))
                                        : QStringList();
                                for (int i = 0; i < 8; ++i)
                                    pt.tracks[size_t(i)] =
                                        i < parts.size() ? quint8(parts[i].toInt() & 0xFF) : quint8(i);
                                c.swapPoints.append(pt);
                            }
                        }
                    }
                }
                p.clips.append(c);
            } else if (ce.tagName() == QLatin1String("auxClip")) {
                qvr::VflClip c;
                if (resolve(ce, c))
                    p.auxClip = c;
                p.auxClip.videoIn = intAttr(ce, QStringLiteral("in"));
                p.auxClip.videoOut = intAttr(ce, QStringLiteral("out"));
            }
        }
        p.value8 = 9;
        p.value9 = 9;
        if (table)
            table->insert(id, p);
    }
    return true;
}

void logDataFileRefused(const QString& path, const char* why)
{
    managerLog("[%04x] ERROR <QVRDeviceCtrl> Data file not loaded, kept aside: %s, %s", logThreadId(),
               path.toUtf8().constData(), why);
}

bool writeFileReplacing(const QString& path, const QByteArray& bytes, bool* keepOld)
{
    const QFileInfo fi(path);
    QDir().mkpath(fi.absolutePath());
    if (keepOld && *keepOld && QFile::exists(path)) {
        const QString bad = path + QStringLiteral(".bad");
        QFile::remove(bad);
        if (!QFile::rename(path, bad))
            return false;
        *keepOld = false;
    }
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    if (f.write(bytes) != bytes.size()) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}
