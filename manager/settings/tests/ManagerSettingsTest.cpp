// Settings.xml: defaults, the written bytes, round trip, tolerant reading,
// keeping a file that cannot be read, and the command-line table.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "ManagerSettings.h"
#include "ProtocolSettings.h"

namespace {

const QStringList kNoArgs{QStringLiteral("KDS-QVRM")};

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QString settingsFile() { return ManagerSettings::defaultDataFolder() + QStringLiteral("Settings.xml"); }

const QByteArray kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

}  // namespace

TEST(ManagerSettings, DefaultsFoldersAndFirstSave)
{
    ManagerSettings s(kNoArgs);
    const QString data = QString::fromLocal8Bit(qgetenv("PROGRAMDATA")) + QStringLiteral("/Kuvo/QVRM/");
    EXPECT_EQ(s.dataFolder, data);
    for (const char *sub : {"Thumbnails", "Playlists", "CutoutData", "Clips"})
        EXPECT_TRUE(QDir(data + QLatin1String(sub)).exists()) << sub;
    EXPECT_EQ(s.role, 0);
    EXPECT_EQ(s.cmdPort, 51000);
    EXPECT_EQ(s.serverPort, 50000);
    EXPECT_FALSE(s.showUi);
    EXPECT_EQ(s.ptpDomain1, 100);
    EXPECT_EQ(s.ptpDomain2, 101);
    EXPECT_EQ(s.maintenanceMode, 0);
    EXPECT_TRUE(s.removeClip);
    EXPECT_TRUE(s.autoClean);
    EXPECT_EQ(s.autoCleanDays, 8);
    EXPECT_TRUE(s.servers.isEmpty());
    EXPECT_FALSE(QFile::exists(settingsFile()));

    ASSERT_TRUE(s.save());
    EXPECT_EQ(readAll(settingsFile()),
              kHead + "<qvrm ver=\"2.0\" ptp=\"100\" ptp1=\"101\" mtn=\"0\" removeClip=\"true\" "
                      "autoCleanDays=\"8\"><gateway applicationId=\"" +
                  s.gateway().applicationId.toLatin1() + "\"/><servers/></qvrm>\n");
}

TEST(ManagerSettings, WrittenBytesOfOneServer)
{
    ManagerSettings s(kNoArgs);
    ServerEntry e;
    e.name = QStringLiteral("Rec A");
    e.transferIp = QStringLiteral("10.0.0.5");
    e.pushPages = {1, 2};
    e.portNames = {{0, QStringLiteral("CAM1")}, {1, QStringLiteral("CAM2")}};
    s.setServerEntry(QStringLiteral("S1"), e);
    ASSERT_TRUE(s.save());
    const QByteArray first = readAll(settingsFile());
    EXPECT_EQ(first, kHead + "<qvrm ver=\"2.0\" ptp=\"100\" ptp1=\"101\" mtn=\"0\" removeClip=\"true\" "
                             "autoCleanDays=\"8\"><gateway applicationId=\"" +
                                 s.gateway().applicationId.toLatin1() +
                                 "\"/><servers><server id=\"S1\"><name>Rec A</name>"
                             "<transferIp>10.0.0.5</transferIp><pushPages>1;2</pushPages>"
                             "<canReadWrite>false</canReadWrite><Port_0>CAM1</Port_0><Port_1>CAM2</Port_1>"
                             "</server></servers></qvrm>\n");
    // Nothing changed: the same bytes again, and no temporary file left.
    ASSERT_TRUE(s.save());
    EXPECT_EQ(readAll(settingsFile()), first);
    EXPECT_FALSE(QFile::exists(s.dataFolder + QStringLiteral("~Settings.xml")));
}

TEST(ManagerSettings, RoundTrip)
{
    QMap<QString, ServerEntry> servers;
    {
        ManagerSettings s(kNoArgs);
        s.setPtpDomains(7, 8);
        s.setMaintenanceMode(2);
        s.setRemoveClip(false);
        s.setAutoCleanDays(0);
        ServerEntry a;
        a.name = QStringLiteral("Ünïcode & <name>");
        a.transferIp = QStringLiteral("10.1.2.3");
        a.pushPages = {5};
        a.clipPages = {1, 2, 3};
        a.clipProtectedPages = {9, 0};
        a.canReadWrite = true;
        a.portNames = {{7, QStringLiteral("REC 7")}, {0, QStringLiteral("")}};
        ServerEntry b;
        b.name = QStringLiteral("B");
        s.setServerEntry(QStringLiteral("0000abcd"), a);
        s.setServerEntry(QStringLiteral("00001234"), b);
        servers = s.serversCopy();
        ASSERT_TRUE(s.save());
    }
    ManagerSettings r(kNoArgs);
    EXPECT_FALSE(r.loadFailed());
    int d1 = 0, d2 = 0;
    r.ptpDomains(&d1, &d2);
    EXPECT_EQ(d1, 7);
    EXPECT_EQ(d2, 8);
    EXPECT_EQ(r.getMaintenanceMode(), 2);
    EXPECT_FALSE(r.getRemoveClip());
    EXPECT_EQ(r.getAutoCleanDays(), 0);
    EXPECT_FALSE(r.autoClean);
    EXPECT_EQ(r.serversCopy(), servers);
    EXPECT_EQ(r.serverClipPages(QStringLiteral("0000abcd")), (QList<int>{1, 2, 3}));
    EXPECT_EQ(r.serverName(QStringLiteral("00001234")), QStringLiteral("B"));
    EXPECT_TRUE(r.serverClipPages(QStringLiteral("missing")).isEmpty());
}

TEST(ManagerSettings, TolerantReading)
{
    writeAll(settingsFile(),
             "<?xml version=\"1.0\"?><qvrm ptp=\"x\" ptp1=\"55\" autoCleanDays=\"3\" removeClip=\"TRUE\">"
             "<servers>"
             "<server id=\"A\"><pushPages>3;;5</pushPages><clipPages></clipPages>"
             "<Port_7_extra>Seven</Port_7_extra><Port_>ignored</Port_><Other>x</Other>"
             "<canReadWrite>yes</canReadWrite></server>"
             "<anything id=\"A\"><name>again</name></anything>"
             "<server><name>no id</name></server>"
             "</servers></qvrm>");
    ManagerSettings s(kNoArgs);
    EXPECT_FALSE(s.loadFailed());
    EXPECT_EQ(s.ptpDomain1, 0) << "a non-numeric attribute reads as 0";
    EXPECT_EQ(s.ptpDomain2, 55);
    EXPECT_EQ(s.autoCleanDays, 3);
    EXPECT_TRUE(s.autoClean);
    EXPECT_FALSE(s.removeClip) << "only the exact text true is true";
    ServerEntry a;
    ASSERT_TRUE(s.serverEntry(QStringLiteral("A"), &a));
    EXPECT_EQ(a.pushPages, (QList<int>{3, 0, 5}));
    EXPECT_EQ(a.clipPages, (QList<int>{0})) << "an empty list element reads as one 0";
    EXPECT_EQ(a.portNames, (QMap<int, QString>{{7, QStringLiteral("Seven")}}));
    EXPECT_FALSE(a.canReadWrite);
    EXPECT_EQ(a.name, QStringLiteral("again")) << "a repeated id adds to the same entry";
    EXPECT_EQ(s.serverName(QString()), QStringLiteral("no id"));
}

TEST(ManagerSettings, UnreadableFileIsKeptNotOverwritten)
{
    struct Case {
        const char *what;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"malformed", "<qvrm ptp=\"1\"><servers><server id=\"A\">"},
        {"other root", "<other><servers/></other>"},
        {"no servers element", "<qvrm ptp=\"42\" mtn=\"3\"/>"},
        {"binary junk", QByteArray("\x00\xff\x10garbage", 10)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(settingsFile());
        QFile::remove(settingsFile() + QStringLiteral(".bad"));
        writeAll(settingsFile(), c.bytes);
        {
            ManagerSettings s(kNoArgs);
            EXPECT_TRUE(s.loadFailed());
            EXPECT_EQ(s.ptpDomain1, 100);
            EXPECT_EQ(s.maintenanceMode, 0);
            EXPECT_TRUE(s.servers.isEmpty());
            // Untouched until something is saved.
            EXPECT_EQ(readAll(settingsFile()), c.bytes);
            ASSERT_TRUE(s.save());
        }
        EXPECT_EQ(readAll(settingsFile() + QStringLiteral(".bad")), c.bytes);
        ManagerSettings again(kNoArgs);
        EXPECT_FALSE(again.loadFailed()) << "the new file reads back";
    }
}

// Nesting the DOM parser would recurse through, and files past the cap, are
// refused before a DOM is built and kept like a malformed file.
TEST(ManagerSettings, DeepOrHugeFileIsKeptAside)
{
    auto nested = [](int depth) {
        return QByteArray("<x>").repeated(depth) + QByteArray("</x>").repeated(depth);
    };
    const QByteArray head = "<qvrm ptp=\"7\"><servers/>";
    const QByteArray tail = "</qvrm>";
    QByteArray huge = head + tail;
    huge.append(QByteArray(int(kMaxSettingsFileBytes) + 1 - huge.size(), ' '));
    const struct {
        const char *what;
        QByteArray bytes;
        bool loads;
    } cases[] = {
        {"64 deep", head + nested(64) + tail, true},
        {"20,000 deep", head + nested(20000) + tail, false},
        {"60,000 deep", head + nested(60000) + tail, false},
        {"one byte over the cap", huge, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(settingsFile());
        QFile::remove(settingsFile() + QStringLiteral(".bad"));
        writeAll(settingsFile(), c.bytes);
        {
            ManagerSettings s(kNoArgs);
            EXPECT_EQ(s.loadFailed(), !c.loads);
            EXPECT_EQ(s.ptpDomain1, c.loads ? 7 : 100);
            ASSERT_TRUE(s.save());
        }
        EXPECT_EQ(QFile::exists(settingsFile() + QStringLiteral(".bad")), !c.loads);
        if (!c.loads) {
            EXPECT_EQ(readAll(settingsFile() + QStringLiteral(".bad")).size(), c.bytes.size());
        }
    }
}

TEST(ManagerSettings, IdentityIsStoredOnlyWhenChanged)
{
    {
        ManagerSettings s(kNoArgs);
        ASSERT_TRUE(s.save());
        EXPECT_FALSE(readAll(settingsFile()).contains("identity"));
        s.setIdentity(QStringLiteral("{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}"));
        ASSERT_TRUE(s.save());
    }
    ManagerSettings r(kNoArgs);
    EXPECT_EQ(r.identity(), QStringLiteral("{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}"));
}

TEST(ManagerSettings, ConnectionLimitsAreStoredOnlyWhenChanged)
{
    ClientLimits changed;
    changed.sendQueueBytes = 1 << 20;
    changed.sendTimeoutMs = 250;
    changed.listenBacklog = 16;
    changed.maxUnidentified = 3;
    changed.identifyTimeoutMs = 400;
    changed.unidentifiedBytes = 4096;
    {
        ManagerSettings s(kNoArgs);
        ASSERT_TRUE(s.save());
        const QByteArray written = readAll(settingsFile());
        for (const char *key : {"sendQueueBytes", "sendTimeoutMs", "listenBacklog", "maxUnidentified",
                                "identifyTimeoutMs", "unidentifiedBytes"})
            EXPECT_FALSE(written.contains(key)) << key;
        s.setClientLimits(changed);
        ASSERT_TRUE(s.save());
    }
    {
        ManagerSettings r(kNoArgs);
        EXPECT_TRUE(r.clientLimits() == changed);
        // Only the one that differs is written.
        ClientLimits one;
        one.sendTimeoutMs = 777;
        r.setClientLimits(one);
        ASSERT_TRUE(r.save());
        const QByteArray written = readAll(settingsFile());
        EXPECT_TRUE(written.contains("sendTimeoutMs=\"777\"")) << written.constData();
        EXPECT_FALSE(written.contains("listenBacklog"));
    }
    // Values that cannot work keep their defaults; the others are taken.
    writeAll(settingsFile(), kHead + "<qvrm ver=\"2.0\" sendTimeoutMs=\"0\" listenBacklog=\"x\" "
                                     "maxUnidentified=\"-5\" sendQueueBytes=\"99999999999999999999\" "
                                     "identifyTimeoutMs=\"1500\"><servers/></qvrm>");
    ManagerSettings t(kNoArgs);
    const ClientLimits defaults;
    const ClientLimits read = t.clientLimits();
    EXPECT_EQ(read.sendTimeoutMs, defaults.sendTimeoutMs);
    EXPECT_EQ(read.listenBacklog, defaults.listenBacklog);
    EXPECT_EQ(read.maxUnidentified, defaults.maxUnidentified);
    EXPECT_EQ(read.sendQueueBytes, defaults.sendQueueBytes);
    EXPECT_EQ(read.identifyTimeoutMs, 1500);
}

TEST(ManagerSettings, ThumbnailCacheSizeRoundTripsAndUnusableValuesGiveTheDefault)
{
    {
        ManagerSettings s(kNoArgs);
        EXPECT_EQ(s.thumbnailCacheSize(), ManagerSettings::kDefaultThumbnailCacheSize);
        s.setThumbnailCacheSize(7);
        ASSERT_TRUE(s.save());
        EXPECT_TRUE(readAll(settingsFile()).contains("thumbnailCacheSize=\"7\""));
    }
    EXPECT_EQ(ManagerSettings(kNoArgs).thumbnailCacheSize(), 7);
    for (const char* value : {"0", "-3", "x", ""}) {
        writeAll(settingsFile(), kHead + "<qvrm ver=\"2.0\" thumbnailCacheSize=\"" + value + "\"><servers/></qvrm>");
        EXPECT_EQ(ManagerSettings(kNoArgs).thumbnailCacheSize(), ManagerSettings::kDefaultThumbnailCacheSize) << value;
    }
}

TEST(ManagerSettings, TransferDeadlineIsStoredOnlyWhenChanged)
{
    {
        ManagerSettings s(kNoArgs);
        EXPECT_EQ(s.transferDeadlineMs(), ManagerSettings::kDefaultTransferDeadlineMs);
        ASSERT_TRUE(s.save());
        EXPECT_FALSE(readAll(settingsFile()).contains("transferDeadlineMs"));
        s.setTransferDeadlineMs(4321);
        ASSERT_TRUE(s.save());
        EXPECT_TRUE(readAll(settingsFile()).contains("transferDeadlineMs=\"4321\""));
    }
    ManagerSettings r(kNoArgs);
    EXPECT_EQ(r.transferDeadlineMs(), 4321);
    // The server protocol's own default is the same.
    EXPECT_EQ(XAVCServer::ProtocolSettings().transferDeadlineMs, ManagerSettings::kDefaultTransferDeadlineMs);
}

TEST(ManagerCommandLine, Table)
{
    struct Case {
        QStringList args;
        int role, cmdPort, serverPort;
        bool showUi, debug, valid;
    };
    const Case cases[] = {
        {{"KDS-QVRM"}, 0, 51000, 50000, false, false, true},
        {{"KDS-QVRM", "/Secondary"}, 1, 51000, 50000, false, false, true},
        {{"KDS-QVRM", "/Secondary", "/Primary"}, 0, 51000, 50000, false, false, true},
        {{"KDS-QVRM", "/CmdPort=51500", "/CmdPort=52000"}, 0, 52000, 50000, false, false, true},
        {{"KDS-QVRM", "/ServerPort=1", "/ShowUI", "--debug"}, 0, 51000, 1, true, true, true},
        {{"KDS-QVRM", "/ServerPort=65535", "/CmdPort=00080"}, 0, 80, 65535, false, false, true},
        {{"KDS-QVRM", "/cmdport=52000", "/showui", "/secondary"}, 0, 51000, 50000, false, false, true},
        {{"KDS-QVRM", "/CmdPort=abc"}, 0, 51000, 50000, false, false, false},
        {{"KDS-QVRM", "/CmdPort="}, 0, 51000, 50000, false, false, false},
        {{"KDS-QVRM", "/CmdPort=0"}, 0, 51000, 50000, false, false, false},
        {{"KDS-QVRM", "/CmdPort=65536"}, 0, 51000, 50000, false, false, false},
        {{"KDS-QVRM", "/ServerPort=-5"}, 0, 51000, 50000, false, false, false},
        {{"KDS-QVRM", "/ServerPort=5000x"}, 0, 51000, 50000, false, false, false},
        {{"KDS-QVRM", "/ServerPort=99999999999"}, 0, 51000, 50000, false, false, false},
        {{"KDS-QVRM", "/CmdPort= 5000"}, 0, 51000, 50000, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const ManagerCommandLine cl = ManagerCommandLine::parse(c.args);
        EXPECT_EQ(cl.role, c.role);
        EXPECT_EQ(cl.cmdPort, c.cmdPort);
        EXPECT_EQ(cl.serverPort, c.serverPort);
        EXPECT_EQ(cl.showUi, c.showUi);
        EXPECT_EQ(cl.debug, c.debug);
        EXPECT_EQ(cl.valid, c.valid);
        if (!c.valid) {
            EXPECT_FALSE(cl.error.isEmpty());
        }
    }
    // The settings object takes the same values.
    ManagerSettings s({"KDS-QVRM", "/Secondary", "/CmdPort=52001", "/ServerPort=52002", "/ShowUI"});
    EXPECT_EQ(s.role, 1);
    EXPECT_EQ(s.cmdPort, 52001);
    EXPECT_EQ(s.serverPort, 52002);
    EXPECT_TRUE(s.showUi);
    EXPECT_TRUE(s.commandLineValid());
}

TEST(ManagerSettings, ServerIdInCapitalsIsTheSameServer)
{
    writeAll(settingsFile(),
             "<?xml version=\"1.0\"?><qvrm><servers>"
             "<server id=\"1500000A\"><name>Cam A</name><Port_1>ONE</Port_1></server>"
             "</servers></qvrm>");
    ManagerSettings s(kNoArgs);
    ServerEntry e;
    ASSERT_TRUE(s.serverEntry(QStringLiteral("1500000a"), &e));
    EXPECT_EQ(e.name, QStringLiteral("Cam A"));
    EXPECT_EQ(s.serverName(QStringLiteral("1500000A")), QStringLiteral("Cam A"));
    // Changes under either spelling land on the one entry.
    s.setTransferIp(QStringLiteral("1500000a"), QStringLiteral("10.0.0.9"));
    e.portNames[2] = QStringLiteral("TWO");
    s.setServerEntry(QStringLiteral("1500000A"), e);
    ASSERT_EQ(s.serversCopy().keys(), QStringList{QStringLiteral("1500000a")});
    ASSERT_TRUE(s.serverEntry(QStringLiteral("1500000A"), &e));
    EXPECT_EQ(e.portNames, (QMap<int, QString>{{1, QStringLiteral("ONE")}, {2, QStringLiteral("TWO")}}));
    ASSERT_TRUE(s.save());
    const QByteArray bytes = readAll(settingsFile());
    EXPECT_TRUE(bytes.contains("<server id=\"1500000a\">")) << bytes.constData();
    EXPECT_FALSE(bytes.contains("1500000A"));
}

TEST(ManagerSettings, ServerLinkIsWrittenOnlyWhereItDiffers)
{
    const ServerLinkSettings defaults = ServerLinkSettings::defaults();
    EXPECT_EQ(defaults.controlPort, 21);
    {
        ManagerSettings s(kNoArgs);
        EXPECT_EQ(s.serverLink(), defaults);
        ServerLinkSettings link = defaults;
        link.controlPort = 2121;
        link.helloCap = 8;
        link.rxcPassword = QStringLiteral("n3w&<pass>");
        ASSERT_TRUE(s.setServerLink(link));
        ASSERT_TRUE(s.save());
        EXPECT_EQ(readAll(settingsFile()),
                  kHead + "<qvrm ver=\"2.0\" ptp=\"100\" ptp1=\"101\" mtn=\"0\" removeClip=\"true\" "
                          "autoCleanDays=\"8\"><serverLink controlPort=\"2121\" helloCap=\"8\">"
                          "<login model=\"RXC7100\" user=\"usr1\" password=\"n3w&amp;&lt;pass&gt;\"/>"
                          "</serverLink><gateway applicationId=\"" +
                      s.gateway().applicationId.toLatin1() + "\"/><servers/></qvrm>\n");
        EXPECT_EQ(QFile(settingsFile()).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                  QFileDevice::Permissions())
            << "a file with a password is for its owner only";
        // Refused values change nothing.
        ServerLinkSettings bad = link;
        bad.controlPort = 70000;
        EXPECT_FALSE(s.setServerLink(bad));
        bad = link;
        bad.tlvUser.clear();
        EXPECT_FALSE(s.setServerLink(bad));
        bad = link;
        bad.tlvPassword = QStringLiteral("a\r\nQUIT");
        EXPECT_FALSE(s.setServerLink(bad));
        bad = link;
        bad.helloTimeoutMs = 0;
        EXPECT_FALSE(s.setServerLink(bad));
        EXPECT_EQ(s.serverLink(), link);
    }
    ManagerSettings r(kNoArgs);
    ServerLinkSettings expected = defaults;
    expected.controlPort = 2121;
    expected.helloCap = 8;
    expected.rxcPassword = QStringLiteral("n3w&<pass>");
    EXPECT_EQ(r.serverLink(), expected);
}

TEST(ManagerSettings, HelloCapPerAddressRoundTripsAndRefusesZero)
{
    QFile::remove(settingsFile());
    {
        ManagerSettings s(kNoArgs);
        ServerLinkSettings link = ServerLinkSettings::defaults();
        link.helloCapPerAddress = 3;
        ASSERT_TRUE(s.setServerLink(link));
        ServerLinkSettings bad = link;
        bad.helloCapPerAddress = 0;
        EXPECT_FALSE(s.setServerLink(bad));
        ASSERT_TRUE(s.save());
        EXPECT_TRUE(readAll(settingsFile()).contains("<serverLink helloCapPerAddress=\"3\"/>"))
            << readAll(settingsFile()).constData();
    }
    ManagerSettings again(kNoArgs);
    EXPECT_EQ(again.serverLink().helloCapPerAddress, 3);
}

TEST(ManagerSettings, UnusableServerLinkValuesKeepTheirDefaults)
{
    writeAll(settingsFile(),
             "<?xml version=\"1.0\"?><qvrm><serverLink controlPort=\"0\" helloCap=\"x\" helloTimeoutMs=\"-5\" "
             "pollIntervalMs=\"250\" retrieveDeadlineMs=\"99999999999\">"
             "<login model=\"TLV-7700\" user=\"\" password=\"p\"/>"
             "<login model=\"RXC7100\" user=\"ops\" password=\"pw\"/>"
             "<login model=\"OTHER\" user=\"x\" password=\"y\"/>"
             "</serverLink><servers/></qvrm>");
    ManagerSettings s(kNoArgs);
    EXPECT_FALSE(s.loadFailed());
    const ServerLinkSettings d = ServerLinkSettings::defaults();
    const ServerLinkSettings link = s.serverLink();
    EXPECT_EQ(link.controlPort, d.controlPort);
    EXPECT_EQ(link.helloCap, d.helloCap);
    EXPECT_EQ(link.helloTimeoutMs, d.helloTimeoutMs);
    EXPECT_EQ(link.pollIntervalMs, 250);
    EXPECT_EQ(link.retrieveDeadlineMs, d.retrieveDeadlineMs);
    EXPECT_EQ(link.tlvUser, d.tlvUser) << "an empty user name is refused";
    EXPECT_EQ(link.tlvPassword, d.tlvPassword);
    EXPECT_EQ(link.rxcUser, QStringLiteral("ops"));
    EXPECT_EQ(link.rxcPassword, QStringLiteral("pw"));
}

TEST(ManagerSettings, GatewayApplicationIdIsMadeOnceAndKept)
{
    QString id;
    {
        ManagerSettings s(kNoArgs);
        id = s.gateway().applicationId;
        EXPECT_TRUE(GatewaySettings::isApplicationId(id)) << id.toStdString();
        EXPECT_EQ(s.gateway().httpPort, 8080);
        EXPECT_EQ(s.gateway().requestTimeoutMs, 30000);
        EXPECT_EQ(s.gatewayShareRoot(), s.dataFolder + QStringLiteral("MgwShare/"));
        ASSERT_TRUE(s.save());
    }
    ManagerSettings again(kNoArgs);
    EXPECT_EQ(again.gateway().applicationId, id);
}

TEST(ManagerSettings, GatewaySettingsRoundTripAndRefusals)
{
    GatewaySettings gw;
    {
        ManagerSettings s(kNoArgs);
        gw = s.gateway();
        gw.httpPort = 18080;
        gw.requestTimeoutMs = 300;
        gw.sweepIntervalMs = 50;
        gw.shareRoot = QStringLiteral("/mnt/shares");
        gw.allowedAddresses = QStringList{QStringLiteral("127.0.0.2"), QStringLiteral("10.1.1.9")};
        ASSERT_TRUE(s.setGateway(gw));
        // Refused values leave everything as it was.
        const GatewaySettings bad[] = {
            [&] { GatewaySettings g = gw; g.httpPort = 0; return g; }(),
            [&] { GatewaySettings g = gw; g.httpPort = 65536; return g; }(),
            [&] { GatewaySettings g = gw; g.requestTimeoutMs = 0; return g; }(),
            [&] { GatewaySettings g = gw; g.sweepIntervalMs = -1; return g; }(),
            [&] { GatewaySettings g = gw; g.applicationId = g.applicationId.toUpper(); return g; }(),
            [&] { GatewaySettings g = gw; g.applicationId = QStringLiteral("{") + g.applicationId + "}"; return g; }(),
            [&] { GatewaySettings g = gw; g.applicationId = QStringLiteral("x&y=1"); return g; }(),
        };
        for (const GatewaySettings &b : bad)
            EXPECT_FALSE(s.setGateway(b));
        EXPECT_EQ(s.gateway(), gw);
        EXPECT_EQ(s.gatewayShareRoot(), QStringLiteral("/mnt/shares"));
        // A gateway element beside a changed transfer deadline and server
        // link still gives a file that reads back.
        s.setTransferDeadlineMs(4321);
        ServerLinkSettings link = ServerLinkSettings::defaults();
        link.helloCap = 8;
        ASSERT_TRUE(s.setServerLink(link));
        ASSERT_TRUE(s.save());
    }
    ManagerSettings r(kNoArgs);
    EXPECT_FALSE(r.loadFailed());
    EXPECT_EQ(r.gateway(), gw);
    EXPECT_EQ(r.transferDeadlineMs(), 4321);
    EXPECT_EQ(r.serverLink().helloCap, 8);
}

TEST(ManagerSettings, UnusableGatewayValuesKeepTheirDefaults)
{
    const QByteArray id = "0f1e2d3c-4b5a-4978-8675-a4b3c2d1e0f9";
    writeAll(settingsFile(), kHead + "<qvrm ver=\"2.0\"><gateway applicationId=\"" + id +
                                 "\" httpPort=\"99999\" requestTimeoutMs=\"-5\" sweepIntervalMs=\"20\">"
                                 "<allow>127.0.0.3</allow><allow></allow></gateway><servers/></qvrm>");
    ManagerSettings s(kNoArgs);
    const GatewaySettings gw = s.gateway();
    EXPECT_EQ(gw.applicationId, QString::fromLatin1(id));
    EXPECT_EQ(gw.httpPort, 8080);
    EXPECT_EQ(gw.requestTimeoutMs, 30000);
    EXPECT_EQ(gw.sweepIntervalMs, 20);
    EXPECT_EQ(gw.allowedAddresses, QStringList{QStringLiteral("127.0.0.3")});

    // An id that is not a UUID text is replaced by a new one, not used in URLs.
    writeAll(settingsFile(), kHead + "<qvrm ver=\"2.0\"><gateway applicationId=\"a&amp;b\"/><servers/></qvrm>");
    ManagerSettings t(kNoArgs);
    EXPECT_TRUE(GatewaySettings::isApplicationId(t.gateway().applicationId));
}
