// The program KDS-QVR9 as processes: one per program-data folder, a run
// killed by SIGKILL leaves nothing behind, SIGTERM quits (also with a modal
// window open), and a settings import restarts it with the new settings.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>

#include "ChildProgram.h"
#include <QTcpServer>
#include <QTcpSocket>

#include <csignal>

#include "ControllerTestSupport.h"
#include "SettingData.h"
#include "YVTCtrlServer.h"
#include "XAVCServerController.h"
#include "platform/NamedMutex.h"

using namespace ctltest;

namespace {

const char kMutex[] = "{1EF213D2-04F0-49CB-9F25-BA20DA62CFE9}";

quint16 freePort(const QHostAddress &a = QHostAddress::LocalHost)
{
    QTcpServer s;
    s.listen(a, 0);
    return s.serverPort();
}

bool lockHeld()
{
    platform::NamedMutex m;
    return m.create(kMutex) == platform::NamedMutex::Result::AlreadyExists;
}

kuvotest::ChildProgram startController()
{
    kuvotest::ChildProgram p = kuvotest::startChildProgram(QStringLiteral(KDS_QVR9_PATH), QStringList());
    EXPECT_EQ(QProcess::Running, p->state());
    return p;
}

void writeSettings(const QString &managerIp, quint16 managerPort, quint16 remotePort)
{
    SettingData s;
    s.m_strPrimaryQvrMngIp = managerIp;
    s.m_strPrimaryQvrMngPort = QString::number(managerPort);
    s.m_strXAVServerIp = QStringLiteral("127.0.0.2");
    s.m_bIsTcFromXavc = false;
    s.m_iRemoteListenPort = remotePort;
    QDir().mkpath(SettingData::getAppDataPath());
    ASSERT_TRUE(s.saveSetting(SettingData::getAppDataPath() + QStringLiteral("Setting.xml")));
}

int terminateAndWait(QProcess &p, int ms = 10000)
{
    return kuvotest::terminateProgram(p, ms);
}

// Pids of controllers running on this test's program-data folder.
QList<qint64> controllersOfThisFolder()
{
    QList<qint64> out;
    const QByteArray want = "PROGRAMDATA=" + qgetenv("PROGRAMDATA");
    const QByteArray exe = QFile::encodeName(QFileInfo(QStringLiteral(KDS_QVR9_PATH)).canonicalFilePath());
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok)
            continue;
        QFile link(QStringLiteral("/proc/%1/exe").arg(pid));
        if (QFile::encodeName(link.symLinkTarget()) != exe)
            continue;
        QFile env(QStringLiteral("/proc/%1/environ").arg(pid));
        if (env.open(QIODevice::ReadOnly) && env.readAll().split('\0').contains(want))
            out << pid;
    }
    return out;
}

// True once the controller's log says it has started (its settings are read
// by then, so a quit saves them).
bool controllerStarted()
{
    QDirIterator it(SettingData::getAppDataPath() + QStringLiteral("HWERRLOG"), {QStringLiteral("*.log")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly) && f.readAll().contains("KDS-QVR9 started."))
            return true;
    }
    return false;
}

}  // namespace

TEST(Program, SecondStartExitsZeroAndTheFirstRuns)
{
    // No manager answers: the first start waits in the address window.
    writeSettings(QStringLiteral("127.0.0.2"), freePort(QHostAddress(QStringLiteral("127.0.0.2"))), freePort());
    auto first = startController();
    ASSERT_TRUE(waitUntil(lockHeld, 10000));
    ASSERT_TRUE(waitUntil(controllerStarted, 10000));
    auto second = startController();
    ASSERT_TRUE(second->waitForFinished(10000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_EQ(first->state(), QProcess::Running);
    // SIGTERM with the address window open: settings saved, exit 0.
    QFile::remove(SettingData::getAppDataPath() + QStringLiteral("Setting.xml"));
    EXPECT_EQ(terminateAndWait(*first), 0);
    EXPECT_TRUE(QFile::exists(SettingData::getAppDataPath() + QStringLiteral("Setting.xml")));
    EXPECT_FALSE(lockHeld());
}

TEST(Program, StartAfterAKilledRunWorks)
{
    writeSettings(QStringLiteral("127.0.0.2"), freePort(QHostAddress(QStringLiteral("127.0.0.2"))), freePort());
    auto first = startController();
    ASSERT_TRUE(waitUntil(lockHeld, 10000));
    first->kill();  // SIGKILL
    first->waitForFinished(5000);
    EXPECT_FALSE(lockHeld());
    auto again = startController();
    ASSERT_TRUE(waitUntil(lockHeld, 10000));
    EXPECT_FALSE(again->waitForFinished(500));  // it stays
    EXPECT_EQ(terminateAndWait(*again), 0);
}

TEST(Program, ImportRestartsWithTheImportedSettings)
{
    useShortClientWaits();
    sim::FakeManager mgr;
    ASSERT_TRUE(mgr.start());
    ScriptedManager script(mgr);
    script.setServers({makeServer(QStringLiteral("15000002"), QStringLiteral("127.0.0.2"), 1)});
    const quint16 remote = freePort();
    writeSettings(mgr.address().toString(), mgr.port(), remote);
    auto first = startController();
    ASSERT_TRUE(mgr.waitForRequests(3, 1, 15000));

    QTcpSocket c;
    ASSERT_TRUE(waitUntil([&] {
        c.connectToHost(QHostAddress::LocalHost, remote);
        return c.waitForConnected(200);
    }, 10000));
    // The package: the current settings with one change.
    SettingData changed;
    ASSERT_TRUE(changed.loadSetting(SettingData::getAppDataPath() + QStringLiteral("Setting.xml")));
    changed.Guardbands = 42;
    const QString tmp = QDir::currentPath() + QStringLiteral("/pkg.xml");
    ASSERT_TRUE(changed.saveSetting(tmp));
    QFile f(tmp);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray pkg = payload(QStringLiteral("Version 2.7.0.671"), f.readAll(), QByteArray(),
                                   XAVCServerController::emptyServerConfig());
    c.write(YVTCtrlServer::buildFrame(YVTCtrlServer::CmdOpen, QByteArray()));
    c.write(YVTCtrlServer::buildFrame(YVTCtrlServer::CmdSetSettings, pkg));
    QByteArray replies;
    ASSERT_TRUE(waitUntil([&] {
        c.waitForReadyRead(20);
        replies += c.readAll();
        return replies.size() >= 6;
    }));
    EXPECT_EQ(replies.left(6), QByteArray::fromHex("040000040000"));

    // The first run ends, a new one starts on the imported settings and
    // registers again.
    ASSERT_TRUE(first->waitForFinished(10000));
    EXPECT_EQ(first->exitCode(), 0);
    EXPECT_TRUE(mgr.waitForRequests(3, 2, 15000));
    SettingData saved;
    ASSERT_TRUE(saved.loadSetting(SettingData::getAppDataPath() + QStringLiteral("Setting.xml")));
    EXPECT_EQ(saved.Guardbands, 42);
    const QList<qint64> pids = controllersOfThisFolder();
    ASSERT_EQ(pids.size(), 1);
    ::kill(pid_t(pids.first()), SIGTERM);
    EXPECT_TRUE(waitUntil([] { return !lockHeld(); }, 10000));
}
