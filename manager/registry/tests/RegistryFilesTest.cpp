// The cut-out and clips documents: exact bytes where the layout matters,
// round trips, and the documents a reader refuses.

#include <gtest/gtest.h>

#include <QDomDocument>
#include <QXmlStreamWriter>

#include "ClipsFile.h"
#include "CutoutDataFile.h"
#include "PlaylistsFile.h"

namespace {

const QString kServer = QStringLiteral("0a12bc34");

CutoutKeyFrame kf(int frame, float x, float y, float z, bool in = false, bool out = false)
{
    CutoutKeyFrame k;
    k.frame = frame;
    k.x = x;
    k.y = y;
    k.z = z;
    k.stillIn = in;
    k.stillOut = out;
    k.stillX = x / 2;
    k.stillY = y / 2;
    k.stillZ = z;
    return k;
}

QByteArray cutoutDoc(const QString& type, const QString& version, const QString& body)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><qvr><metadata><version>%1</version>"
                          "<server>0a12bc34</server><type>%2</type></metadata>%3</qvr>")
        .arg(version, type, body)
        .toUtf8();
}

}  // namespace

TEST(KeyFrameNumbers, GeneralNotationWithSixSignificantDigits)
{
    const struct {
        float value;
        const char* text;
    } cases[] = {
        {0.5f, "0.5"},          {1920.f, "1920"},          {1234567.f, "1.23457e+06"},
        {960.5f, "960.5"},      {0.00001f, "1e-05"},       {-3.25f, "-3.25"},
        {0.f, "0"},             {0.0001f, "0.0001"},       {123456.f, "123456"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(keyFrameNumber(c.value), QString::fromLatin1(c.text)) << c.text;
}

TEST(CutoutDocument, WritesTheLayoutWithoutIndentation)
{
    QMap<QString, QVector<CutoutKeyFrame>> table;
    table.insert(QStringLiteral("001A"), {kf(12, 960.5f, 540.f, 1.5f, true, false)});
    table.insert(QStringLiteral("002B"), {kf(0, 1.f, 2.f, 3.f)});
    QMap<QString, QString> clips;
    clips.insert(QStringLiteral("001A"), QStringLiteral("0a0b"));
    clips.insert(QStringLiteral("002B"), QString());   // in use, no UMID: counted, not written
    const QByteArray doc = cutoutDocument(kServer, clips.size(), clips, table);
    EXPECT_EQ(doc,
              QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><qvr><metadata><version>2.0</version>"
                         "<server>0a12bc34</server><type>cutout</type><clipCount>2</clipCount></metadata>"
                         "<clips><clip id=\"001A\" umid=\"0a0b\"><keyframes><kf ptX=\"960.5\" ptY=\"540\" "
                         "ptZ=\"1.5\" stillIn=\"true\" stillOut=\"false\" stillX=\"480.25\" stillY=\"270\" "
                         "stillZ=\"1.5\">12</kf></keyframes></clip></clips></qvr>"));
}

TEST(CutoutDocument, RoundTripKeepsEveryField)
{
    QMap<QString, QVector<CutoutKeyFrame>> table;
    const QVector<CutoutKeyFrame> list{kf(1, 960.5f, 0.25f, 1234567.f, true, true), kf(-4, -1.f, 2.f, 0.5f)};
    table.insert(QStringLiteral("123C"), list);
    QMap<QString, QString> clips{{QStringLiteral("123C"), QStringLiteral("abcdef")}};
    QString sid;
    CutoutFileEntries entries;
    ASSERT_TRUE(parseCutoutXml(cutoutDocument(kServer, 1, clips, table), &sid, &entries));
    EXPECT_EQ(sid, kServer);
    ASSERT_EQ(entries.size(), 1);
    const QVector<CutoutKeyFrame> back = entries.value(qMakePair(QStringLiteral("123C"), QStringLiteral("abcdef")));
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back[0].frame, 1);
    EXPECT_FLOAT_EQ(back[0].x, 960.5f);
    EXPECT_FLOAT_EQ(back[0].y, 0.25f);
    EXPECT_FLOAT_EQ(back[0].z, 1234570.f) << "six significant digits";
    EXPECT_TRUE(back[0].stillIn);
    EXPECT_TRUE(back[0].stillOut);
    EXPECT_FLOAT_EQ(back[0].stillX, 480.25f);
    EXPECT_EQ(back[1].frame, -4);
    EXPECT_FLOAT_EQ(back[1].x, -1.f);
    EXPECT_FALSE(back[1].stillIn);
}

TEST(CutoutDocument, ReaderEdgeCases)
{
    // First child a text node: no key frames; a bad number reads 0; the
    // later of two equal (id, umid) entries wins.
    const QByteArray doc = cutoutDoc(
        QStringLiteral("cutout"), QStringLiteral("2.0"),
        QStringLiteral("<clips><clip id=\"001A\" umid=\"u1\">note<keyframes><kf ptX=\"5\">1</kf></keyframes></clip>"
                       "<clip id=\"002A\" umid=\"u2\"><keyframes><kf ptX=\"abc\" ptY=\"7\" stillIn=\"yes\">3</kf>"
                       "</keyframes></clip>"
                       "<clip id=\"002A\" umid=\"u2\"><keyframes><kf ptX=\"9\">4</kf><kf>5</kf></keyframes></clip>"
                       "</clips>"));
    CutoutFileEntries entries;
    ASSERT_TRUE(parseCutoutXml(doc, nullptr, &entries));
    EXPECT_TRUE(entries.value(qMakePair(QStringLiteral("001A"), QStringLiteral("u1"))).isEmpty());
    const auto two = entries.value(qMakePair(QStringLiteral("002A"), QStringLiteral("u2")));
    ASSERT_EQ(two.size(), 2);
    EXPECT_FLOAT_EQ(two[0].x, 9.f);

    QVector<CutoutKeyFrame> list;
    QDomDocument d;
    ASSERT_TRUE(d.setContent(QByteArray("<keyframes><kf ptX=\"abc\" ptY=\"7\" stillIn=\"yes\">3</kf></keyframes>")));
    readKeyFrames(d.documentElement(), list);
    ASSERT_EQ(list.size(), 1);
    EXPECT_FLOAT_EQ(list[0].x, 0.f);
    EXPECT_FLOAT_EQ(list[0].y, 7.f);
    EXPECT_FALSE(list[0].stillIn) << "only the text true sets a flag";
}

TEST(CutoutDocument, RefusesForeignAndMalformedDocuments)
{
    const struct {
        const char* name;
        QByteArray doc;
    } cases[] = {
        {"not XML", QByteArray("<qvr><metadata>")},
        {"other root", QByteArray("<root><metadata><version>2.0</version><type>cutout</type></metadata><clips/></root>")},
        {"version 1.0", cutoutDoc(QStringLiteral("cutout"), QStringLiteral("1.0"), QStringLiteral("<clips/>"))},
        {"playlist type", cutoutDoc(QStringLiteral("playlist"), QStringLiteral("2.0"), QStringLiteral("<clips/>"))},
        {"no clips", cutoutDoc(QStringLiteral("cutout"), QStringLiteral("2.0"), QString())},
    };
    for (const auto& c : cases) {
        CutoutFileEntries entries;
        EXPECT_FALSE(parseCutoutXml(c.doc, nullptr, &entries)) << c.name;
        EXPECT_TRUE(entries.isEmpty()) << c.name;
    }
}

TEST(ClipsDocument, WritesTheRecordInItsLayoutAndReadsItBack)
{
    ClipMetaRecord r;
    r.rating = 3;
    QMap<QString, ClipMetaRecord> records{{QStringLiteral("123A"), r}};
    const QByteArray doc = clipsToXml(kServer, records);
    EXPECT_EQ(doc,
              QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><qvr><metadata><version>2.0</version>"
                         "<server>0a12bc34</server><type>clip</type></metadata><clips>"
                         "<clip level=\"0\" targetServer=\"\" targetId=\"\" targetUmid=\"\" name=\"\" in=\"-1\" "
                         "out=\"-1\" id=\"123A\"><metadata><keywordsEx>&#13;&#13;&#13;&#13;</keywordsEx>"
                         "<rating>3</rating><colors>0</colors><archiveStatus>0</archiveStatus><memo></memo>"
                         "</metadata></clip></clips></qvr>"));
    QVector<ClipsFileEntry> back;
    ASSERT_EQ(parseClipsXml(doc, kServer, &back), ClipsFileError::None);
    ASSERT_EQ(back.size(), 1);
    EXPECT_EQ(back[0].clipId, QStringLiteral("123A"));
    EXPECT_EQ(back[0].record.keywords, (QStringList{QString(), QString(), QString(), QString(), QString()}));
    EXPECT_EQ(back[0].record.rating, 3);
    EXPECT_EQ(back[0].record.in, -1);
    EXPECT_EQ(back[0].record.out, -1);
}

TEST(ClipsDocument, LinkRecordAndKeywordsWithSeparatorsSurvive)
{
    ClipMetaRecord r;
    r.level = 2;
    r.targetServerId = QStringLiteral("0a12bc35");
    r.targetClipId = QStringLiteral("045B");
    r.targetUmid = QStringLiteral("0102");
    r.name = QStringLiteral("link <&> \"name\"");
    r.in = 10;
    r.out = 250;
    r.keywords = QStringList{QStringLiteral("a;b"), QString(), QStringLiteral("line\nbreak"), QStringLiteral("d"),
                             QStringLiteral("e"), QStringLiteral("sixth")};
    r.color = 5;
    r.archiveStatus = 2;
    r.memo = QStringLiteral("memo\twith tab");
    QVector<ClipsFileEntry> back;
    ASSERT_EQ(parseClipsXml(clipsToXml(kServer, {{QStringLiteral("777F"), r}}), kServer, &back),
              ClipsFileError::None);
    ASSERT_EQ(back.size(), 1);
    const ClipMetaRecord& b = back[0].record;
    EXPECT_EQ(b.level, 2);
    EXPECT_EQ(b.targetServerId, r.targetServerId);
    EXPECT_EQ(b.targetClipId, r.targetClipId);
    EXPECT_EQ(b.targetUmid, r.targetUmid);
    EXPECT_EQ(b.name, r.name);
    EXPECT_EQ(b.in, 10);
    EXPECT_EQ(b.out, 250);
    EXPECT_EQ(b.keywords, r.keywords);
    EXPECT_EQ(b.color, 5);
    EXPECT_EQ(b.archiveStatus, 2);
    EXPECT_EQ(b.memo, r.memo);
}

TEST(ClipsDocument, ReaderAcceptsOlderForms)
{
    auto doc = [](const QString& clips) {
        return QStringLiteral("<?xml version=\"1.0\"?><qvr><metadata><version>2.0</version><server>0a12bc34</server>"
                              "<type>clip</type></metadata><clips>%1</clips></qvr>")
            .arg(clips)
            .toUtf8();
    };
    const QStringList five{QString(), QString(), QString(), QString(), QString()};
    const struct {
        const char* name;
        QString clip;
        QString id;          // empty: skipped
        QStringList keywords;
        int in;
    } cases[] = {
        {"three ';' keywords are ignored",
         QStringLiteral("<clip id=\"001A\"><metadata><keywords>x;y;z</keywords></metadata></clip>"),
         QStringLiteral("001A"), five, 0},
        {"seven ';' keywords give the first five",
         QStringLiteral("<clip id=\"001A\"><metadata><keywords>a;b;c;d;e;f;g</keywords></metadata></clip>"),
         QStringLiteral("001A"), QStringList{"a", "b", "c", "d", "e"}, 0},
        {"one keywordsEx word is padded",
         QStringLiteral("<clip id=\"001A\" in=\"4\"><metadata><keywordsEx>w</keywordsEx></metadata></clip>"),
         QStringLiteral("001A"), QStringList{"w", "", "", "", ""}, 4},
        {"seven keywordsEx parts stay",
         QStringLiteral("<clip id=\"001A\"><metadata><keywordsEx>1&#13;2&#13;3&#13;4&#13;5&#13;6&#13;7</keywordsEx>"
                        "</metadata></clip>"),
         QStringLiteral("001A"), QStringList{"1", "2", "3", "4", "5", "6", "7"}, 0},
        {"id from the text", QStringLiteral("<clip>  045B \n</clip>"), QStringLiteral("045B"), five, 0},
        {"first child an element: skipped", QStringLiteral("<clip><metadata/>045B</clip>"), QString(), five, 0},
    };
    for (const auto& c : cases) {
        QVector<ClipsFileEntry> back;
        ASSERT_EQ(parseClipsXml(doc(c.clip), kServer, &back), ClipsFileError::None) << c.name;
        if (c.id.isEmpty()) {
            EXPECT_TRUE(back.isEmpty()) << c.name;
            continue;
        }
        ASSERT_EQ(back.size(), 1) << c.name;
        EXPECT_EQ(back[0].clipId, c.id) << c.name;
        EXPECT_EQ(back[0].record.keywords, c.keywords) << c.name;
        EXPECT_EQ(back[0].record.in, c.in) << c.name << ": an absent number reads 0";
    }
}

TEST(ClipsDocument, RefusesForeignDocuments)
{
    QMap<QString, qvr::VflObject> none;
    const struct {
        const char* name;
        QByteArray doc;
        ClipsFileError error;
    } cases[] = {
        {"not XML", QByteArray("<qvr>"), ClipsFileError::WrongRoot},
        {"other root", QByteArray("<clips/>"), ClipsFileError::WrongRoot},
        {"other server", clipsToXml(QStringLiteral("0a12bc35"), {}), ClipsFileError::WrongMetadata},
        {"playlists document", playlistsToXml(kServer, none), ClipsFileError::WrongMetadata},
        {"no metadata", QByteArray("<qvr><clips/></qvr>"), ClipsFileError::WrongMetadata},
    };
    for (const auto& c : cases) {
        QVector<ClipsFileEntry> back;
        EXPECT_EQ(parseClipsXml(c.doc, kServer, &back), c.error) << c.name;
        EXPECT_TRUE(back.isEmpty()) << c.name;
    }
    // An empty record map: metadata and an empty clips element.
    QVector<ClipsFileEntry> back;
    EXPECT_EQ(parseClipsXml(clipsToXml(kServer, {}), kServer, &back), ClipsFileError::None);
    EXPECT_TRUE(clipsToXml(kServer, {}).endsWith("</metadata><clips/></qvr>"));
}

TEST(PlaylistsDocument, KeyFramesOfReferencedClipsGoIntoTheClipsSection)
{
    qvr::VflObject p;
    p.location = QStringLiteral("PL1");
    p.name = QStringLiteral("with cut-outs");
    qvr::VflClip c;
    c.serverId = kServer;
    c.clipId = QStringLiteral("001A");
    c.umid = QStringLiteral("aa");
    p.clips.append(c);
    c.clipId = QStringLiteral("002A");
    p.clips.append(c);
    const QMap<QString, qvr::VflObject> table{{QStringLiteral("PL1"), p}};
    const QByteArray doc = playlistsToXml(kServer, table, [](const QString& sid, const QString& cid) {
        return sid == QLatin1String("0a12bc34") && cid == QLatin1String("001A")
                   ? QVector<CutoutKeyFrame>{kf(3, 1.f, 2.f, 3.f)}
                   : QVector<CutoutKeyFrame>();
    });
    EXPECT_TRUE(doc.contains("<clip umid=\"aa\" id=\"001A\">1<keyframes><kf ptX=\"1\""));
    EXPECT_TRUE(doc.contains("<clip umid=\"aa\" id=\"002A\">2</clip>"));
    QMap<QString, qvr::VflObject> back;
    PlaylistKeyFrames frames;
    ASSERT_TRUE(parsePlaylistsXml(doc, nullptr, &back, &frames));
    ASSERT_EQ(back.value(QStringLiteral("PL1")).clips.size(), 2) << "key frames do not disturb the references";
    ASSERT_EQ(frames.size(), 1);
    const QVector<CutoutKeyFrame> got = frames.value(qMakePair(kServer, QStringLiteral("001A")));
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].frame, 3);
    EXPECT_FLOAT_EQ(got[0].z, 3.f);
}
