#pragma once
// A program that a test starts: the handle stops it (SIGTERM, then SIGKILL)
// and reaps it when it goes, so a failed assertion never leaves a child
// running behind the test; a killed test takes its children with it.

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/types.h>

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

} // namespace kuvotest
