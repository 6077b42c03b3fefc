#pragma once
// A program that a test starts: the handle stops it (SIGTERM, then SIGKILL)
// and reaps it when it goes, so a failed assertion never leaves a child
// running behind the test; a killed test takes its children with it.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QStringList>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <unistd.h>

#include <memory>

namespace kuvotest {

// Exit code after SIGTERM, or -1000 when the program had to be killed and
// -2000 when it ended by a signal.
inline int terminateProgram(QProcess &p, int ms = 10000)
{
    if (p.state() == QProcess::NotRunning)
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2000;
    ::kill(pid_t(p.processId()), SIGTERM);
    if (!p.waitForFinished(ms)) {
        p.kill();
        p.waitForFinished(3000);
        return -1000;
    }
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2000;
}

// A child that ends with the test process, however that ends (a killed
// test must not leave programs that hold the test runner's output pipe).
class TestChildProcess : public QProcess
{
protected:
    void setupChildProcess() override { ::prctl(PR_SET_PDEATHSIG, SIGKILL); }
};

struct ProgramStopper
{
    void operator()(QProcess *p) const
    {
        if (p)
            terminateProgram(*p, 5000);
        delete p;
    }
};

using ChildProgram = std::unique_ptr<QProcess, ProgramStopper>;

// Started with stdout dropped and stderr passed on; check state() for the
// start's outcome.
inline ChildProgram startChildProgram(const QString &path, const QStringList &args,
                                      const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    ChildProgram p(new TestChildProcess);
    p->setProcessEnvironment(env);
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->setStandardOutputFile(QProcess::nullDevice());
    p->start(path, args);
    p->waitForStarted(10000);
    return p;
}

// Whether the running program itself holds a listening TCP socket on port.
// A probe connection is not proof: tests run side by side, and another
// program may have taken the port that this one then failed to bind.
inline bool programListensOn(const QProcess &p, quint16 port)
{
    if (p.state() != QProcess::Running)
        return false;
    QSet<QByteArray> sockets;
    for (const char *table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile f(QString::fromLatin1(table));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        f.readLine();  // the column titles
        while (!f.atEnd()) {
            // sl local rem st tx:rx tr:when retrnsmt uid timeout inode ...
            const QList<QByteArray> cols = f.readLine().simplified().split(' ');
            if (cols.size() < 10 || cols[3] != "0A")  // 0A: listening
                continue;
            const int colon = cols[1].lastIndexOf(':');
            bool ok = false;
            if (colon >= 0 && cols[1].mid(colon + 1).toUInt(&ok, 16) == port && ok)
                sockets.insert("socket:[" + cols[9] + "]");
        }
    }
    if (sockets.isEmpty())
        return false;
    const QString fdFolder = QStringLiteral("/proc/%1/fd").arg(p.processId());
    for (const QString &fd : QDir(fdFolder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char target[64] = {};
        const QByteArray path = (fdFolder + QLatin1Char('/') + fd).toLocal8Bit();
        const ssize_t n = ::readlink(path.constData(), target, sizeof target - 1);
        if (n > 0 && sockets.contains(QByteArray(target, int(n))))
            return true;
    }
    return false;
}

} // namespace kuvotest
