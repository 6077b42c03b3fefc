// Viewer layouts per mode and ViewerLayout.xml.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "SettingData.h"
#include "XmlCanon.h"

namespace {

QString path() { return QDir::currentPath() + QStringLiteral("/ViewerLayout.xml"); }

QByteArray readFile(const QString &p)
{
    QFile f(p);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &p, const QByteArray &b)
{
    QFile f(p);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(b);
}

QByteArray layoutFile(const char *version, const char *type, const QByteArray &modes)
{
    return QByteArray("<qvr>\n<metadata><version value=\"") + version + "\"/><type value=\"" + type +
           "\"/></metadata>\n<servermode>" + modes + "</servermode></qvr>\n";
}

}  // namespace

TEST(ViewerLayout, FirstSaveInMode6)
{
    SettingData s;
    s.initViewerLayoutData();
    ASSERT_TRUE(s.saveViewerLayoutData(path()));
    const QByteArray text = readFile(path());
    EXPECT_TRUE(text.startsWith("<qvr>\n    <metadata>\n        <version value=\"2.4\"/>\n"));
    EXPECT_EQ(canonXml(text),
              canonXml("<qvr>\n"
                         "    <metadata>\n"
                         "        <version value=\"2.4\"/>\n"
                         "        <type value=\"viewer layout\"/>\n"
                         "    </metadata>\n"
                         "    <servermode>\n"
                         "        <mode value=\"6\">\n"
                         "            <viewer layout=\"PGM1,PGM2,CAM A,CAM B\" count=\"1\"/>\n"
                         "            <viewer layout=\"None,None,CAM A,CAM B,None,None,None,None,PGM1,PGM2\" count=\"2\"/>\n"
                         "            <viewer layout=\"CAM A,CAM B,None,None,PGM1,PGM2\" count=\"3\"/>\n"
                         "        </mode>\n"
                         "    </servermode>\n"
                         "</qvr>\n"));
}

TEST(ViewerLayout, DefaultsByModeAndFlags)
{
    struct Case {
        int mode;
        bool cutout;
        bool pgmPrv;
        const char *modeText;
        const char *key1;
        const char *key3;
    };
    const Case cases[] = {
        {6, false, true, "6", "PGM,PRV,CAM A,CAM B", "CAM A,CAM B,None,None,PGM,PRV"},
        {1, true, false, "1(Cutout)", "PGM1,Cutout,CAM A,None", "CAM A,None,None,None,PGM1,Cutout"},
        {4, true, false, "4(Cutout)", "PGM1,None,CAM A,CAM B", "CAM A,CAM B,None,None,PGM1,None"},
        {16, false, false, "16", "CAM B,PGM1,CAM A,CAM C", "CAM A,CAM B,CAM C,CAM D,PGM1,None"},
        {0, false, false, "0", "", ""},
        {19, false, false, "19", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.modeText);
        SettingData s;
        s.m_iPgmMode = c.mode;
        s.m_bCutoutMode = c.cutout;
        s.PgmPrvMode = c.pgmPrv;
        s.initViewerLayoutData();
        EXPECT_EQ(s.viewerModeText(), QLatin1String(c.modeText));
        EXPECT_EQ(s.getViewerLayout(1).join(','), QLatin1String(c.key1));
        EXPECT_EQ(s.getViewerLayout(3).join(','), QLatin1String(c.key3));
    }
}

TEST(ViewerLayout, ReaderFitsListsAndKeepsOtherModes)
{
    writeFile(path(), layoutFile("2.4", "viewer layout",
                                 "<mode value=\"4\"><viewer layout=\"CAM F\" count=\"1\"/></mode>"
                                 "<mode value=\"6\"><viewer layout=\"CAM A,CAM B\" count=\"1\"/>"
                                 "<viewer layout=\"1,2,3,4,5,6,7,8,9,10,11\" count=\"2\"/>"
                                 "<viewer layout=\"\" count=\"3\"/><viewer layout=\"x\" count=\"4\"/></mode>"));
    SettingData s;
    s.initViewerLayoutData();
    ASSERT_TRUE(s.loadViewerLayoutData(path()));
    EXPECT_EQ(s.getViewerLayout(1).join(','), QStringLiteral("CAM A,CAM B,None,None"));
    EXPECT_EQ(s.getViewerLayout(2).join(','), QStringLiteral("1,2,3,4,5,6,7,8,9,10"));
    EXPECT_EQ(s.getViewerLayout(3).join(','), QStringLiteral("CAM A,CAM B,None,None,PGM1,PGM2"));

    s.getViewerLayout(1)[0] = QStringLiteral("CAM C");
    ASSERT_TRUE(s.saveViewerLayoutData(path()));
    const QByteArray text = readFile(path());
    EXPECT_TRUE(text.contains("layout=\"CAM F\"")) << text.constData();
    EXPECT_TRUE(text.contains("layout=\"CAM C,CAM B,None,None\""));
    EXPECT_TRUE(canonXml(text).contains("    viewer count=\"3\" layout=\"CAM A,CAM B,None,None,PGM1,PGM2\""));
}

TEST(ViewerLayout, ModeWithoutDataKeepsDefaults)
{
    writeFile(path(), layoutFile("2.4", "viewer layout", "<mode value=\"9\"/>"));
    SettingData s;
    s.initViewerLayoutData();
    EXPECT_TRUE(s.loadViewerLayoutData(path()));
    EXPECT_EQ(s.getViewerLayout(1).join(','), QStringLiteral("PGM1,PGM2,CAM A,CAM B"));
    ASSERT_TRUE(s.saveViewerLayoutData(path()));
    EXPECT_TRUE(readFile(path()).contains("<mode value=\"9\"/>"));
    EXPECT_TRUE(readFile(path()).contains("<mode value=\"6\">"));
}

TEST(ViewerLayout, FilesOfAnotherVersionOrTypeAreKeptAside)
{
    for (const char *variant : {"version", "type"}) {
        SCOPED_TRACE(variant);
        const bool version = QByteArray(variant) == "version";
        const QByteArray foreign = layoutFile(version ? "2.3" : "2.4", version ? "viewer layout" : "other",
                                              "<mode value=\"6\"><viewer layout=\"CAM F\" count=\"1\"/></mode>");
        writeFile(path(), foreign);
        SettingData s;
        s.initViewerLayoutData();
        // The writer leaves such a file alone.
        EXPECT_FALSE(s.saveViewerLayoutData(path()));
        EXPECT_EQ(readFile(path()), foreign);
        // The reader moves it out of the way; the defaults stay.
        EXPECT_FALSE(s.loadViewerLayoutData(path()));
        EXPECT_FALSE(QFile::exists(path()));
        EXPECT_EQ(s.getViewerLayout(1).join(','), QStringLiteral("PGM1,PGM2,CAM A,CAM B"));
        const QStringList aside = QDir::current().entryList({QStringLiteral("ViewerLayout-*.bad.xml")}, QDir::Files);
        ASSERT_FALSE(aside.isEmpty());
        EXPECT_TRUE(s.saveViewerLayoutData(path()));
        for (const QString &f : aside)
            QFile::remove(f);
    }
}

TEST(ViewerLayout, DeepOrHugeFileIsKeptAside)
{
    auto nested = [](int depth) {
        return QByteArray("<x>").repeated(depth) + QByteArray("</x>").repeated(depth);
    };
    const QByteArray mode = "<mode value=\"6\"><viewer layout=\"CAM F\" count=\"1\"/></mode>";
    const QByteArray plain = layoutFile("2.4", "viewer layout", mode);
    const struct {
        const char *what;
        QByteArray bytes;
        bool loads;
    } cases[] = {
        {"64 deep", layoutFile("2.4", "viewer layout", mode + nested(64)), true},
        {"20,000 deep", layoutFile("2.4", "viewer layout", mode + nested(20000)), false},
        {"60,000 deep", layoutFile("2.4", "viewer layout", mode + nested(60000)), false},
        {"one byte over the cap", plain + QByteArray(int(kMaxSettingFileBytes) + 1 - plain.size(), ' '), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString &f : QDir::current().entryList({QStringLiteral("ViewerLayout-*.bad.xml")}, QDir::Files))
            QFile::remove(f);
        writeFile(path(), c.bytes);
        SettingData s;
        s.initViewerLayoutData();
        // The writer leaves a refused file alone.
        EXPECT_EQ(s.saveViewerLayoutData(path()), c.loads);
        if (!c.loads) {
            EXPECT_EQ(readFile(path()), c.bytes);
        }
        writeFile(path(), c.bytes);
        EXPECT_EQ(s.loadViewerLayoutData(path()), c.loads);
        EXPECT_EQ(s.getViewerLayout(1).join(','),
                  c.loads ? QStringLiteral("CAM F,None,None,None") : QStringLiteral("PGM1,PGM2,CAM A,CAM B"));
        EXPECT_EQ(QFile::exists(path()), c.loads);
        const QStringList aside = QDir::current().entryList({QStringLiteral("ViewerLayout-*.bad.xml")}, QDir::Files);
        ASSERT_EQ(aside.size(), c.loads ? 0 : 1);
    }
}

TEST(ViewerLayout, RootOtherThanQvrIsNotRead)
{
    writeFile(path(), "<other/>");
    SettingData s;
    EXPECT_FALSE(s.loadViewerLayoutData(path()));
    EXPECT_FALSE(s.saveViewerLayoutData(path()));
    EXPECT_EQ(readFile(path()), QByteArray("<other/>"));
}
