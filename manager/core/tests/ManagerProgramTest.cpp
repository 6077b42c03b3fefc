// The KDS-QVRM program: one instance per role, start failures with exit
// code -2 (254 as the shell sees it), a role lock that does not outlive a
// killed process, and SIGTERM ending the manager like its Exit.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QDataStream>
#include <QProcess>
#include <QProcessEnvironment>

#include "ChildProgram.h"

#include <memory>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "ManagerSettings.h"
#include "ProtocolIdentify.h"
#include "RecordStream.h"
#include "TestPeer.h"

namespace {

struct Manager {
    kuvotest::ChildProgram process;
    int cmdPort = 0;
    int serverPort = 0;
};

Manager startManager(QStringList extra, int cmdPort = 0, int serverPort = 0)
{
    Manager m;
    m.cmdPort = cmdPort ? cmdPort : freeTcpPort();
    m.serverPort = serverPort ? serverPort : freeTcpPort();
    m.process.reset(new kuvotest::TestChildProcess);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));  // the program must cope without a display itself
    m.process->setProcessEnvironment(env);
    m.process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList args{QStringLiteral("/CmdPort=%1").arg(m.cmdPort), QStringLiteral("/ServerPort=%1").arg(m.serverPort)};
    args += extra;
    m.process->start(QStringLiteral(KDS_QVRM_PATH), args);
    EXPECT_TRUE(m.process->waitForStarted(10000));
    return m;
}

bool acceptsConnections(int port)
{
    TestPeer p;
    return p.connectTo(port);
}

// Waits until both ports answer (or the process ended).
bool waitListening(Manager &m)
{
    return waitUntil(
        [&] {
            return m.process->state() != QProcess::Running ||
                   (acceptsConnections(m.cmdPort) && acceptsConnections(m.serverPort));
        },
        15000) &&
           m.process->state() == QProcess::Running;
}

int finish(Manager &m, int ms = 15000);

// Starts a manager that must come up: a port picked as free may be taken by
// another program before the manager binds it, and then the manager ends at
// once; such a start is tried again on other ports (three tries at most).
Manager startListening(const QStringList &extra, bool *listening)
{
    Manager m;
    for (int attempt = 0; attempt < 3; ++attempt) {
        m = startManager(extra);
        if (waitListening(m)) {
            *listening = true;
            return m;
        }
        finish(m, 5000);
    }
    *listening = false;
    return m;
}

// Exit code as a shell sees it.
int finish(Manager &m, int ms)
{
    if (!m.process->waitForFinished(ms)) {
        m.process->kill();
        m.process->waitForFinished(5000);
        return -1000;
    }
    if (m.process->exitStatus() != QProcess::NormalExit)
        return -2000;
    return m.process->exitCode();
}

int terminate(Manager &m)
{
    ::kill(pid_t(m.process->processId()), SIGTERM);
    return finish(m);
}

// Holds a listening socket on a port, as another program would.
class PortBlocker {
public:
    // Listens on a port the kernel picks, so nobody else can hold it.
    PortBlocker()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_ANY);
        a.sin_port = 0;
        socklen_t len = sizeof a;
        m_ok = ::bind(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 && ::listen(m_fd, 4) == 0
               && ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&a), &len) == 0;
        m_port = ntohs(a.sin_port);
    }
    ~PortBlocker() { ::close(m_fd); }
    bool ok() const { return m_ok; }
    int port() const { return m_port; }

private:
    int m_fd;
    int m_port = 0;
    bool m_ok = false;
};

QString dataFolder() { return ManagerSettings::defaultDataFolder(); }

// Everything the managers of this test logged so far.
QByteArray allLogs()
{
    QByteArray text;
    QDirIterator it(dataFolder() + QStringLiteral("HWERRLOG"), {QStringLiteral("*.log")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly))
            text += f.readAll();
    }
    return text;
}

}  // namespace

TEST(ManagerProgram, OneInstancePerRole)
{
    bool up = false;
    Manager primary = startListening({}, &up);
    ASSERT_TRUE(up);

    const int startedLines = allLogs().count("QVRM started.");
    Manager second = startManager({QStringLiteral("/Primary")});
    EXPECT_EQ(finish(second), 255) << "a second primary ends with -1";
    EXPECT_EQ(allLogs().count("QVRM started."), startedLines) << "it logs nothing";

    Manager secondary = startListening({QStringLiteral("/Secondary")}, &up);
    ASSERT_TRUE(up) << "the other role runs beside it";

    // A start that lost its port to another process and was retried has
    // logged its own exit line already.
    const int exits = allLogs().count("INFO <QVRManager> exit QVRM.");
    EXPECT_EQ(terminate(secondary), 0);
    EXPECT_EQ(terminate(primary), 0);
    EXPECT_TRUE(QFile::exists(dataFolder() + QStringLiteral("Settings.xml")));
    EXPECT_EQ(allLogs().count("INFO <QVRManager> exit QVRM."), exits + 2);
}

TEST(ManagerProgram, KilledManagerLeavesNoRoleLock)
{
    bool up = false;
    Manager first = startListening({}, &up);
    ASSERT_TRUE(up);
    first.process->kill();
    first.process->waitForFinished(10000);

    Manager next = startListening({}, &up);
    ASSERT_TRUE(up);
    EXPECT_EQ(terminate(next), 0);
}

TEST(ManagerProgram, TakenPortEndsWithMinusTwo)
{
    for (bool commandPort : {true, false}) {
        SCOPED_TRACE(commandPort ? "command port" : "server port");
        PortBlocker blocker;
        ASSERT_TRUE(blocker.ok());
        const int port = blocker.port();
        const int failed = allLogs().count("INFO <QVRManager> Start QVRM failed.");
        Manager m = commandPort ? startManager({}, port, 0) : startManager({}, 0, port);
        EXPECT_EQ(finish(m), 254);
        EXPECT_EQ(allLogs().count("INFO <QVRManager> Start QVRM failed."), failed + 1);
    }
}

TEST(ManagerProgram, BadPortOnTheCommandLineEndsWithMinusTwo)
{
    for (const char *arg : {"/CmdPort=abc", "/CmdPort=70000", "/ServerPort=", "/ServerPort=0"}) {
        SCOPED_TRACE(arg);
        // The bad switch comes last, so it overrides the valid ones.
        Manager m = startManager({QString::fromLatin1(arg)});
        EXPECT_EQ(finish(m), 254);
        EXPECT_TRUE(allLogs().contains(QByteArray("Invalid port on the command line: [") + arg + "]"));
    }
}

TEST(ManagerProgram, ServesAControllerAndStopsOnSigterm)
{
    bool up = false;
    Manager m = startListening({QStringLiteral("--debug")}, &up);
    ASSERT_TRUE(up);
    TestPeer peer;
    ASSERT_TRUE(peer.connectTo(m.cmdPort));
    peer.sendRequest(qvr::kCmdIdentify, identifyPayload(QString::fromLatin1(qvr::kDefaultClientIdentity)));
    qvr::Frame f;
    ASSERT_EQ(peer.readFrame(&f, 10000), TestPeer::Read::Frame);
    EXPECT_EQ(f.status, qvr::StatusSuccess);
    const QString rid = peer.sendRequest(qvr::kCmdHeartbeat);
    ASSERT_EQ(peer.readFrame(&f, 10000), TestPeer::Read::Frame);
    EXPECT_EQ(f.requestId, rid);

    EXPECT_EQ(terminate(m), 0);
    EXPECT_TRUE(peer.waitClosed(5000)) << "clients are closed at shutdown";
}

TEST(ManagerProgram, ServerLinkSettingsAreUsedAndThePasswordNeverLogged)
{
    QDir().mkpath(dataFolder());
    {
        QFile f(dataFolder() + QStringLiteral("Settings.xml"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("<?xml version=\"1.0\"?><qvrm><serverLink controlPort=\"2121\" helloCap=\"9\">"
                "<login model=\"RXC7100\" user=\"op7\" password=\"Zq-secret-77\"/></serverLink>"
                "<servers/></qvrm>");
    }
    bool up = false;
    Manager m = startListening({}, &up);
    ASSERT_TRUE(up);
    EXPECT_EQ(terminate(m), 0);
    const QByteArray logs = allLogs();
    EXPECT_TRUE(logs.contains("control port [2121], logins [op7]")) << logs.constData();
    EXPECT_TRUE(logs.contains("connections awaiting hello [9]")) << logs.constData();
    EXPECT_FALSE(logs.contains("Zq-secret-77")) << "a password is never logged";
    // Saved at the end as read, readable by its owner only.
    QFile saved(dataFolder() + QStringLiteral("Settings.xml"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll().contains("<login model=\"RXC7100\" user=\"op7\" password=\"Zq-secret-77\"/>"));
    EXPECT_EQ(saved.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
}

// Settings.xml nested deeper than the parser may recurse, or past its cap:
// the manager starts, serves, and keeps the file aside.
TEST(ManagerProgram, DeepOrHugeSettingsFileIsKeptAsideAndTheManagerServes)
{
    auto nested = [](int depth) {
        return QByteArray("<x>").repeated(depth) + QByteArray("</x>").repeated(depth);
    };
    const QByteArray head = "<?xml version=\"1.0\"?><qvrm ptp=\"7\"><servers/>";
    QByteArray huge = head + "</qvrm>";
    huge.append(QByteArray(int(kMaxSettingsFileBytes) + 1 - huge.size(), ' '));
    const struct {
        const char *what;
        QByteArray bytes;
    } cases[] = {
        {"20,000 deep", head + nested(20000) + "</qvrm>"},
        {"60,000 deep", head + nested(60000) + "</qvrm>"},
        {"one byte over the cap", huge},
    };
    const QString path = dataFolder() + QStringLiteral("Settings.xml");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QDir().mkpath(dataFolder());
        QFile::remove(path + QStringLiteral(".bad"));
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(c.bytes);
        }
        bool up = false;
        Manager m = startListening({}, &up);
        ASSERT_TRUE(up);
        TestPeer peer;
        ASSERT_TRUE(peer.connectTo(m.cmdPort));
        peer.sendRequest(qvr::kCmdIdentify, identifyPayload(QString::fromLatin1(qvr::kDefaultClientIdentity)));
        qvr::Frame f;
        ASSERT_EQ(peer.readFrame(&f, 10000), TestPeer::Read::Frame);
        EXPECT_EQ(f.status, qvr::StatusSuccess);
        EXPECT_EQ(terminate(m), 0);
        EXPECT_EQ(QFileInfo(path + QStringLiteral(".bad")).size(), c.bytes.size());
    }
}

// Command 1999 carries data to be dropped: nothing answers and nothing is
// logged of it.
TEST(ManagerProgram, DataToIgnoreIsDroppedSilently)
{
    bool up = false;
    Manager m = startListening({}, &up);
    ASSERT_TRUE(up);
    TestPeer peer;
    ASSERT_TRUE(peer.connectTo(m.cmdPort));
    peer.sendRequest(qvr::kCmdIdentify, identifyPayload(QString::fromLatin1(qvr::kDefaultClientIdentity)));
    qvr::Frame f;
    ASSERT_EQ(peer.readFrame(&f, 10000), TestPeer::Read::Frame);
    QByteArray payload;
    {
        QDataStream ds(&payload, QIODevice::WriteOnly);
        qvr::setupStream(ds);
        ds << QByteArray(300, 'z') << true;
    }
    peer.sendRequest(1999, payload);
    const QString rid = peer.sendRequest(qvr::kCmdHeartbeat);
    ASSERT_EQ(peer.readFrame(&f, 10000), TestPeer::Read::Frame);
    EXPECT_EQ(f.requestId, rid) << "no answer to 1999 before the heartbeat's";
    EXPECT_EQ(terminate(m), 0);
    const QByteArray logs = allLogs();
    EXPECT_TRUE(logs.contains("QVRM started.")) << "the log was written";
    EXPECT_FALSE(logs.contains("not supported yet: 1999")) << logs.right(2000).constData();
    EXPECT_FALSE(logs.contains("Command 1999")) << logs.right(2000).constData();
}
