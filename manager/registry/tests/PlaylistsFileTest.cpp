// The playlists document of a server and the safe rewrite of data files.

#include <gtest/gtest.h>

#include <QDir>
#include <QDomDocument>
#include <QFile>

#include "PlaylistsFile.h"

namespace {

qvr::VflClip item(const QString& server, const QString& clip, const QString& umid, int in, int out)
{
    qvr::VflClip c;
    c.serverId = server;
    c.clipId = clip;
    c.umid = umid;
    c.videoIn = in;
    c.videoOut = out;
    c.audioIn = in;
    c.audioOut = out;
    return c;
}

QDomDocument parse(const QByteArray& bytes)
{
    QDomDocument d;
    EXPECT_TRUE(d.setContent(bytes));
    return d;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST(PlaylistsFile, EmptyTableRoundTrip)
{
    const QByteArray doc = playlistsToXml(QStringLiteral("0a12bc34"), {});
    const QDomDocument d = parse(doc);
    EXPECT_EQ(d.documentElement().tagName(), QStringLiteral("qvr"));
    EXPECT_EQ(d.elementsByTagName(QStringLiteral("playlistCount")).at(0).toElement().text(), QStringLiteral("0"));
    EXPECT_FALSE(doc.contains('\n')) << "no line breaks between elements";
    QString id;
    QMap<QString, qvr::VflObject> table;
    ASSERT_TRUE(parsePlaylistsXml(doc, &id, &table));
    EXPECT_EQ(id, QStringLiteral("0a12bc34"));
    EXPECT_TRUE(table.isEmpty());
}

TEST(PlaylistsFile, RoundTripKeepsItemsRedirectsKeywordsAndSwapPoints)
{
    QMap<QString, qvr::VflObject> table;
    qvr::VflObject a;
    a.location = QStringLiteral("PL1");
    a.name = QStringLiteral("first");
    a.keywords = QStringList{QStringLiteral("x\ry"), QString(), QString(), QString(), QString()};
    a.rating = 3;
    a.clips << item(QStringLiteral("0a12bc34"), QStringLiteral("111A"), QStringLiteral("aa"), 0, 10);
    qvr::VflClip red = item(QStringLiteral("0a12bc34"), QStringLiteral("112A"), QStringLiteral("bb"), 5, 8);
    red.linkServerId = QStringLiteral("0a12bc35");
    red.linkClipId = QStringLiteral("211A");
    qvr::SwapPoint sp;
    sp.offset = 7;
    sp.tracks = {7, 6, 5, 4, 3, 2, 1, 0};
    red.swapPoints << sp;
    a.clips << red;
    table.insert(QStringLiteral("PL1"), a);
    qvr::VflObject b;
    b.location = QStringLiteral("PL2");
    b.clips << item(QStringLiteral("0a12bc34"), QStringLiteral("111A"), QStringLiteral("aa"), 1, 2);
    table.insert(QStringLiteral("PL2"), b);
    // No clips, no aux clip, no name: counted, not written.
    table.insert(QStringLiteral("PL3"), qvr::VflObject());

    const QByteArray doc = playlistsToXml(QStringLiteral("0a12bc34"), table);
    const QDomDocument d = parse(doc);
    EXPECT_EQ(d.elementsByTagName(QStringLiteral("playlistCount")).at(0).toElement().text(), QStringLiteral("3"));
    // Two playlists share one reference for 111A; the redirected item is
    // filed under its source.
    const QDomElement clips = d.elementsByTagName(QStringLiteral("clips")).at(0).toElement();
    int refs = 0;
    for (QDomElement s = clips.firstChildElement(); !s.isNull(); s = s.nextSiblingElement())
        for (QDomElement c = s.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
            ++refs;
            if (c.attribute(QStringLiteral("id")) == QLatin1String("211A")) {
                EXPECT_EQ(s.attribute(QStringLiteral("id")), QStringLiteral("0a12bc35"));
                EXPECT_EQ(c.attribute(QStringLiteral("srcClipId")), QStringLiteral("112A"));
            }
        }
    EXPECT_EQ(refs, 2);

    QString id;
    QMap<QString, qvr::VflObject> back;
    ASSERT_TRUE(parsePlaylistsXml(doc, &id, &back));
    ASSERT_EQ(back.size(), 2);
    EXPECT_FALSE(back.contains(QStringLiteral("PL3")));
    const qvr::VflObject& a2 = back[QStringLiteral("PL1")];
    EXPECT_EQ(a2.name, QStringLiteral("first"));
    EXPECT_EQ(a2.rating, 3);
    ASSERT_EQ(a2.keywords.size(), 6) << "a carriage return inside a keyword splits it";
    EXPECT_EQ(a2.keywords[0], QStringLiteral("x"));
    ASSERT_EQ(a2.clips.size(), 2);
    EXPECT_EQ(a2.clips[1].serverId, red.serverId);
    EXPECT_EQ(a2.clips[1].clipId, red.clipId);
    EXPECT_EQ(a2.clips[1].linkServerId, red.linkServerId);
    EXPECT_EQ(a2.clips[1].linkClipId, red.linkClipId);
    EXPECT_EQ(a2.clips[1].umid, red.umid);
    ASSERT_EQ(a2.clips[1].swapPoints.size(), 1);
    EXPECT_EQ(a2.clips[1].swapPoints[0].tracks, sp.tracks);
    EXPECT_EQ(back[QStringLiteral("PL2")].clips[0].videoIn, 1);
}

TEST(PlaylistsFile, RefusedDocuments)
{
    const QByteArray good = playlistsToXml(QStringLiteral("0a12bc34"), {});
    QByteArray v1 = good;
    v1.replace("<version>2.0</version>", "<version>1.0</version>");
    QByteArray otherRoot = good;
    otherRoot.replace("<qvr>", "<qvx>").replace("</qvr>", "</qvx>");
    QByteArray noClips = good;
    noClips.replace("<clips/>", "");
    const QByteArray cases[] = {v1, otherRoot, noClips, QByteArray("<qvr"), QByteArray()};
    for (const QByteArray& c : cases) {
        QMap<QString, qvr::VflObject> t;
        QString id;
        EXPECT_FALSE(parsePlaylistsXml(c, &id, &t)) << c.constData();
    }
}

TEST(PlaylistsFile, ShortTracksAndMissingAudioPoints)
{
    const QByteArray doc =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><qvr><metadata><version>2.0</version><server>0a12bc34</server>"
        "<type>playlist</type></metadata><playlists><playlist id=\"P\" name=\"n\"><clip speed=\"100\" in=\"3\" "
        "out=\"9\" refNo=\"1\" id=\"111A\"><v/><a><swapPoints><swap offset=\"1\" tracks=\"3,4,5\"/><swap offset=\"2\"/>"
        "</swapPoints></a></clip><clip refNo=\"99\"/></playlist></playlists><clips><server id=\"0a12bc34\">"
        "<clip umid=\"ab\" id=\"111A\">1</clip></server></clips></qvr>";
    QMap<QString, qvr::VflObject> t;
    QString id;
    ASSERT_TRUE(parsePlaylistsXml(doc, &id, &t));
    const qvr::VflObject& p = t[QStringLiteral("P")];
    ASSERT_EQ(p.clips.size(), 1) << "an unknown reference drops its clip";
    EXPECT_EQ(p.clips[0].audioIn, 3);
    EXPECT_EQ(p.clips[0].audioOut, 9);
    ASSERT_EQ(p.clips[0].swapPoints.size(), 2);
    const std::array<quint8, 8> first{3, 4, 5, 3, 4, 5, 6, 7};
    const std::array<quint8, 8> second{0, 1, 2, 3, 4, 5, 6, 7};
    EXPECT_EQ(p.clips[0].swapPoints[0].tracks, first);
    EXPECT_EQ(p.clips[0].swapPoints[1].tracks, second);
    EXPECT_EQ(p.rating, -1);
}

TEST(DataFiles, ReplaceWritesWholeFileAndKeepsOneThatFailedToLoad)
{
    const QString dir = QDir::currentPath() + QStringLiteral("/Playlists");
    const QString path = dir + QStringLiteral("/playlist_0a12bc34.xml");
    bool failed = false;
    ASSERT_TRUE(writeFileReplacing(path, "first", &failed));
    EXPECT_EQ(readAll(path), QByteArray("first"));
    ASSERT_TRUE(writeFileReplacing(path, "second", &failed));
    EXPECT_EQ(readAll(path), QByteArray("second"));
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".bad")));

    // The file failed to load: it is kept aside, not overwritten.
    failed = true;
    ASSERT_TRUE(writeFileReplacing(path, "third", &failed));
    EXPECT_FALSE(failed);
    EXPECT_EQ(readAll(path), QByteArray("third"));
    EXPECT_EQ(readAll(path + QStringLiteral(".bad")), QByteArray("second"));
    // No temporary files stay behind.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files).size(), 2);
}
