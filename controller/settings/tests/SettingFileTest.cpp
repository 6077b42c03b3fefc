// Setting.xml: the file a new store writes, the reader's rules, and files
// that cannot be read.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include "SettingData.h"
#include "XmlCanon.h"

namespace {

QString tempPath(const QString &name) { return QDir::currentPath() + '/' + name; }

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A file holding the given elements under a root.
QByteArray settingFile(const QByteArray &elements, const QByteArray &root = "SettingData")
{
    return "<" + root + " ver=\"1.2\">\n" + elements + "</" + root + ">\n";
}

}  // namespace

TEST(SettingFile, NewStoreWritesTheGoldenFile)
{
    SettingData s;
    const QString path = tempPath(QStringLiteral("Setting.xml"));
    ASSERT_TRUE(s.saveSetting(path));
    const QByteArray golden = readFile(QStringLiteral(SETTINGS_TEST_DATA "/DefaultSetting.xml"));
    ASSERT_FALSE(golden.isEmpty());
    EXPECT_EQ(canonXml(readFile(path)), canonXml(golden));
    // No declaration, four-space indentation, the groups where the table has them.
    const QByteArray text = readFile(path);
    EXPECT_TRUE(text.startsWith("<SettingData ver=\"1.2\">\n    <m_iPgmMode value=\"6\"/>\n"));
    const QString canon = canonXml(text);
    EXPECT_TRUE(canon.contains("  m_bPLSamllSize value=\"1\"\n  PanelConfig Config=\"3\" Id=\"1\"\n"
                               "  PanelConfig Config=\"4\" Id=\"2\"\n  RecordingPorts"));
    EXPECT_TRUE(text.contains("<DefaultName/>\n    <AddSpace/>\n    <ChooseType/>\n    <m_bInOutDurOnOSD"));
    EXPECT_FALSE(text.contains("NetworkCams"));
    EXPECT_TRUE(text.contains("<m_iDefaultInPointTc value=\"16777216\"/>"));
    EXPECT_FALSE(text.contains("RemoteListen"));
    EXPECT_FALSE(text.contains("MediaGatewayApplicationId"));
    EXPECT_FALSE(text.contains("MediaGatewayShareRoot"));
}

TEST(SettingFile, RoundTripChangesNothing)
{
    const QString path = tempPath(QStringLiteral("Setting.xml"));
    SettingData a;
    a.m_strPrimaryQvrMngIp = QStringLiteral("10.0.0.5");
    a.m_bLoopRecOn = true;
    a.Guardbands = 17;
    a.DefaultName[2] = QStringLiteral("Task <two> & \"more\"");
    a.AddSpace[3] = true;
    a.ChooseType[1] = true;
    a.NetworkCams[2] = NetworkCamEntry{QStringLiteral("0000002a"), 2, 3, 5};
    a.m_strRemoteListenAddress = QStringLiteral("0.0.0.0");
    a.m_strMgwApplicationId = QStringLiteral("site-app-7");
    a.m_strMgwShareRoot = QStringLiteral("/mnt/shares");
    ASSERT_TRUE(a.saveSetting(path));
    const QByteArray first = readFile(path);

    SettingData b;
    ASSERT_TRUE(b.loadSetting(path));
    ASSERT_TRUE(b.saveSetting(path));
    EXPECT_EQ(canonXml(readFile(path)), canonXml(first));
    EXPECT_EQ(b.m_strPrimaryQvrMngIp, QStringLiteral("10.0.0.5"));
    EXPECT_EQ(b.DefaultName.value(2), QStringLiteral("Task <two> & \"more\""));
    EXPECT_EQ(b.NetworkCams.value(2).kvbChannel, 5);
    EXPECT_EQ(b.m_strRemoteListenAddress, QStringLiteral("0.0.0.0"));
    EXPECT_EQ(b.m_strMgwApplicationId, QStringLiteral("site-app-7"));
    EXPECT_EQ(b.m_strMgwShareRoot, QStringLiteral("/mnt/shares"));
}

TEST(SettingFile, ReaderRules)
{
    struct Case {
        const char *element;
        std::function<bool(const SettingData &)> check;
    };
    const Case cases[] = {
        {"<Guardbands value=\"61\"/>", [](const SettingData &s) { return s.Guardbands == 5; }},
        {"<Guardbands value=\"-1\"/>", [](const SettingData &s) { return s.Guardbands == 5; }},
        {"<Guardbands value=\"60\"/>", [](const SettingData &s) { return s.Guardbands == 60; }},
        {"<HfrTcMode value=\"2\"/>", [](const SettingData &s) { return s.HfrTcMode == 1; }},
        {"<HfrTcMode value=\"0\"/>", [](const SettingData &s) { return s.HfrTcMode == 0; }},
        {"<LoadPlaylistMode value=\"2\"/>", [](const SettingData &s) { return s.LoadPlaylistMode == 0; }},
        {"<m_iHfrJogMode value=\"2\"/>", [](const SettingData &s) { return s.m_iHfrJogMode == 0; }},
        {"<m_iPlstMaxSpd value=\"2\"/>", [](const SettingData &s) { return s.m_iPlstMaxSpd == 0; }},
        {"<m_iPlstMaxSpd value=\"1\"/>", [](const SettingData &s) { return s.m_iPlstMaxSpd == 1; }},
        {"<m_strPrimaryQvrMngPort value=\"\"/>",
         [](const SettingData &s) { return s.m_strPrimaryQvrMngPort == QLatin1String("51000"); }},
        {"<m_strPrimaryQvrMngPort value=\"6000\"/>",
         [](const SettingData &s) { return s.m_strPrimaryQvrMngPort == QLatin1String("6000"); }},
        {"<m_iPgmMode value=\"six\"/>", [](const SettingData &s) { return s.m_iPgmMode == 0; }},
        {"<m_bLoopRecOn value=\"7\"/>", [](const SettingData &s) { return s.m_bLoopRecOn; }},
        {"<m_iPgmMode value=\"3\"/><m_iPgmMode value=\"4\"/>", [](const SettingData &s) { return s.m_iPgmMode == 4; }},
        {"<Unknown value=\"3\"/>", [](const SettingData &s) { return s.m_iPgmMode == 6; }},
        {"<PanelConfig Id=\"3\" Config=\"1\"/>",
         [](const SettingData &s) { return s.PanelConfig == (QMap<int, int>{{1, 3}, {2, 4}, {3, 1}}); }},
        {"<NetworkCams><CamNum value=\"1\"><ServerId value=\"\"/><Cam value=\"2\"/></CamNum></NetworkCams>",
         [](const SettingData &s) { return s.NetworkCams.isEmpty(); }},
        {"<NetworkCams><CamNum value=\"1\"><ServerId value=\"0000002a\"/></CamNum></NetworkCams>",
         [](const SettingData &s) { return s.NetworkCams.isEmpty(); }},
        {"<NetworkCams><CamNum value=\"1\"><ServerId value=\"0000002a\"/><Cam value=\"4\"/></CamNum></NetworkCams>",
         [](const SettingData &s) { return s.NetworkCams.value(1).kvbChannel == -2 && s.NetworkCams.value(1).serverCam == 4; }},
        {"<AddSpace><Space><Index value=\"2\"/><IsAdd value=\"1\"/></Space><Space><IsAdd value=\"1\"/></Space></AddSpace>",
         [](const SettingData &s) { return s.AddSpace == (QMap<int, bool>{{0, true}, {2, true}}); }},
        {"<DefaultName><Info Set=\"1\" DefaultTaskName=\"A\"/><Other/></DefaultName>",
         [](const SettingData &s) { return s.DefaultName == (QMap<int, QString>{{1, QStringLiteral("A")}}); }},
    };
    const QString path = tempPath(QStringLiteral("Setting.xml"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.element);
        writeFile(path, settingFile(c.element));
        SettingData s;
        ASSERT_TRUE(s.loadSetting(path));
        EXPECT_TRUE(c.check(s));
    }
}

TEST(SettingFile, AnyRootNameIsRead)
{
    const QString path = tempPath(QStringLiteral("Setting.xml"));
    writeFile(path, settingFile("<m_strXAVServerIp value=\"127.0.0.2\"/>", "Other"));
    SettingData s;
    ASSERT_TRUE(s.loadSetting(path));
    EXPECT_EQ(s.m_strXAVServerIp, QStringLiteral("127.0.0.2"));
}

TEST(SettingFile, MissingFileKeepsDefaults)
{
    SettingData s;
    EXPECT_FALSE(s.loadSetting(tempPath(QStringLiteral("none.xml"))));
    EXPECT_EQ(s.m_strPrimaryQvrMngPort, QStringLiteral("51000"));
}

TEST(SettingFile, MalformedFileChangesNothingAndIsKeptAside)
{
    const QString path = tempPath(QStringLiteral("Setting.xml"));
    const QByteArray broken = "<SettingData><m_iPgmMode value=\"3\"/><m_iPanelMode";
    writeFile(path, broken);
    SettingData s;
    EXPECT_FALSE(s.loadSetting(path));
    EXPECT_EQ(s.m_iPgmMode, 6);
    EXPECT_FALSE(QFile::exists(path));
    const QStringList aside = QDir::current().entryList({QStringLiteral("Setting-*.bad.xml")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readFile(aside.first()), broken);
}

// Nesting the DOM parser would recurse through, and files past the cap, are
// refused before a DOM is built and kept aside like a malformed file.
TEST(SettingFile, DeepOrHugeFileIsKeptAside)
{
    auto nested = [](int depth) {
        return QByteArray("<x>").repeated(depth) + QByteArray("</x>").repeated(depth);
    };
    const QByteArray pgm3 = "<m_iPgmMode value=\"3\"/>";
    const struct {
        const char *what;
        QByteArray bytes;
        bool loads;
    } cases[] = {
        {"64 deep", settingFile(pgm3 + nested(64)), true},
        {"20,000 deep", settingFile(pgm3 + nested(20000)), false},
        {"60,000 deep", settingFile(pgm3 + nested(60000)), false},
        {"one byte over the cap",
         settingFile(pgm3) + QByteArray(int(kMaxSettingFileBytes) + 1 - settingFile(pgm3).size(), ' '), false},
    };
    const QString path = tempPath(QStringLiteral("Setting.xml"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString &f : QDir::current().entryList({QStringLiteral("Setting-*.bad.xml")}, QDir::Files))
            QFile::remove(f);
        writeFile(path, c.bytes);
        SettingData s;
        EXPECT_EQ(s.loadSetting(path), c.loads);
        EXPECT_EQ(s.m_iPgmMode, c.loads ? 3 : 6);
        EXPECT_EQ(QFile::exists(path), c.loads);
        const QStringList aside = QDir::current().entryList({QStringLiteral("Setting-*.bad.xml")}, QDir::Files);
        ASSERT_EQ(aside.size(), c.loads ? 0 : 1);
        if (!c.loads) {
            EXPECT_EQ(QFileInfo(aside.first()).size(), c.bytes.size());
        }
    }
}

TEST(SettingFile, FolderAndUnwritablePath)
{
    EXPECT_EQ(SettingData::getAppDataPath(), QDir::currentPath() + QStringLiteral("/Kuvo/KDS-QVR9/"));
    SettingData s;
    EXPECT_FALSE(s.saveSetting(tempPath(QStringLiteral("no-such-folder/Setting.xml"))));
}

TEST(SettingFile, LastStoreIsCurrentAndMarkersAreRead)
{
    QDir().mkpath(SettingData::getAppDataPath());
    writeFile(SettingData::getAppDataPath() + QStringLiteral("PaintServerOn"), "7000\n");
    SettingData a;
    EXPECT_EQ(SettingData::current(), &a);
    EXPECT_TRUE(a.m_bPaintServerOn);
    auto *b = new SettingData;
    EXPECT_EQ(SettingData::current(), b);
    delete b;
}
