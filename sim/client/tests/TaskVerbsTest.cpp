// qvr-cli's transfer, abort, transcode and task-list verbs, run as a program
// against a manager (command side and registry in this process) with
// simulated servers on their own loopback addresses. The servers' faults
// (a held transfer, a held transcode start) are set here, so the tests wait
// on states, never on time.

#include <gtest/gtest.h>

#include <QProcess>

#include "SimClipPushes.h"
#include "ChildProgram.h"
#include "ClipTranscodeMgr.h"
#include "ClipTransferMgr.h"
#include "ManagerTestHarness.h"
#include "QVRDeviceCtrl.h"
#include "ServerCtrlModule.h"

namespace {

using qvrm_test::pumpUntil;
using qvrm_test::SimServer;

constexpr int kCliMs = 60000;

// One run of the program: started at once, its output read at the end.
class Cli {
public:
    Cli(int managerPort, const QString& script) : m_p(new kuvotest::TestChildProcess)
    {
        m_p->setProcessChannelMode(QProcess::MergedChannels);
        m_p->start(QStringLiteral(QVR_CLI_PATH),
                   {QStringLiteral("--manager"), QStringLiteral("127.0.0.1:%1").arg(managerPort),
                    QStringLiteral("-e"), script});
        m_p->waitForStarted(10000);
    }
    // Exit code, or -1 when it did not end in time; the manager's side keeps
    // running on this thread meanwhile.
    int finish(int ms = kCliMs)
    {
        if (!pumpUntil([&] { return m_p->state() == QProcess::NotRunning; }, ms))
            return -1;
        m_out += QString::fromLocal8Bit(m_p->readAll());
        return m_p->exitStatus() == QProcess::NormalExit ? m_p->exitCode() : -1;
    }
    const QString& out() const { return m_out; }
    QStringList linesWith(const QString& text) const
    {
        QStringList found;
        for (const QString& line : m_out.split(QLatin1Char('\n')))
            if (line.contains(text))
                found << line;
        return found;
    }

private:
    kuvotest::ChildProgram m_p;
    QString m_out;
};

class TaskVerbs : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_h.options().commandSide = true;
        m_h.options().ctrlReadyWaitMs = 5000;
        ClipTransferMgr::setPollDelayMs(20);
        ClipTranscodeMgr::setPollDelayMs(20);
        ASSERT_TRUE(m_h.start());
        m_port = m_h.commandPort();
    }
    void TearDown() override
    {
        for (SimServer& s : m_h.sims())
            s.model().SetClipObserver({});
        m_h.stop();
        ClipTransferMgr::setPollDelayMs(100);
        ClipTranscodeMgr::setPollDelayMs(200);
    }

    // A registered server whose file changes reach the manager as pushes.
    QVRDeviceManager::CtrlPtr start(const char* address, uint32_t serial, const std::vector<SimClip>& clips,
                                    SimServer** out)
    {
        QVRDeviceManager::CtrlPtr ctrl = m_h.startServer(address, serial, clips, out);
        SimPushClient* push = (*out)->push.get();
        ForwardClipChanges((*out)->model(), push);
        return ctrl;
    }

    static bool received(SimServer* s, const std::string& prefix)
    {
        for (const std::string& line : s->model().ReceivedLines())
            if (line.rfind(prefix, 0) == 0)
                return true;
        return false;
    }

    qvrm_test::ManagerHarness m_h;
    int m_port = 0;
};

SimClip dataClip(uint16_t fileId, const std::string& clipId, uint8_t umid)
{
    SimClip c = qvrm_test::simClip(fileId, clipId, umid, 2400);
    c.codec = 8;
    return c;
}

}  // namespace

TEST_F(TaskVerbs, TransferCopiesAClipToAnotherServerWithProgressPushes)
{
    SimServer* sa = nullptr;
    SimServer* sb = nullptr;
    QVRDeviceManager::CtrlPtr a = start("127.0.42.61", 0x12000261u, {qvrm_test::simClip(10, "111A", 0x61, 2400)}, &sa);
    QVRDeviceManager::CtrlPtr b = start("127.0.42.62", 0x12000262u, {}, &sb);
    ASSERT_TRUE(a && b);
    const QString A = a->serverId(), B = b->serverId();

    // The destination's clips are written: the operator gives the right first.
    Cli cli(m_port, QStringLiteral("setinfo %2 2 true; transfer %1 111A %2 222A 30; clips %2").arg(A, B));
    ASSERT_EQ(cli.finish(), 0) << cli.out().toStdString();
    EXPECT_EQ(cli.linesWith(QStringLiteral("result 0 (queued)")).size(), 1) << cli.out().toStdString();
    EXPECT_EQ(cli.linesWith(QStringLiteral("transfer %1 222A ended: completed").arg(B)).size(), 1);
    // Progress rises to 100 on the destination's pushes.
    const QStringList pushes = cli.linesWith(QStringLiteral("push clip copied 111A -> 222A progress"));
    ASSERT_FALSE(pushes.isEmpty()) << cli.out().toStdString();
    int last = -1;
    for (const QString& p : pushes) {
        const int progress = p.section(QLatin1Char(' '), -1).toInt();
        EXPECT_GE(progress, last) << p.toStdString();
        last = progress;
    }
    EXPECT_EQ(last, 100);
    // The new clip is listed on B, made from the received file.
    EXPECT_EQ(cli.linesWith(QStringLiteral("  222A ")).size(), 1) << cli.out().toStdString();
    qvr::ClipInfo c;
    ASSERT_TRUE(b->clipCopy(QStringLiteral("222A"), &c));
    EXPECT_TRUE(c.fileName.startsWith(QStringLiteral("CLP"))) << c.fileName.toStdString();
    EXPECT_TRUE(received(sb, "STOR "));
}

TEST_F(TaskVerbs, TransferOfAHighFrameRateClipWaitsForItsTranscodeOnTheSource)
{
    SimServer* sa = nullptr;
    SimServer* sb = nullptr;
    QVRDeviceManager::CtrlPtr a = start("127.0.42.68", 0x15000268u, {dataClip(10, "112A", 0x69)}, &sa);
    QVRDeviceManager::CtrlPtr b = start("127.0.42.69", 0x12000269u, {}, &sb);
    ASSERT_TRUE(a && b);
    const QString A = a->serverId(), B = b->serverId();

    Cli cli(m_port, QStringLiteral("setinfo %2 2 true; transfer %1 112A %2 444A 60; tasks %1").arg(A, B));
    ASSERT_EQ(cli.finish(), 0) << cli.out().toStdString();
    EXPECT_EQ(cli.linesWith(QStringLiteral("transfer %1 444A ended: completed").arg(B)).size(), 1);
    // The source's transcode ran for the transfer; what travelled is its file.
    EXPECT_FALSE(cli.linesWith(QStringLiteral("push transcode %1 112A").arg(A)).isEmpty()) << cli.out().toStdString();
    EXPECT_EQ(cli.linesWith(QStringLiteral("  %1 112A ").arg(A)).size(), 1) << cli.out().toStdString();
    const std::vector<SimTranscode> transcodes = sa->model().Transcodes();
    ASSERT_EQ(transcodes.size(), 1u);
    EXPECT_TRUE(received(sa, "SITE REPF " + transcodes[0].name + ".mxf"));
    qvr::ClipInfo c;
    ASSERT_TRUE(b->clipCopy(QStringLiteral("444A"), &c));
    EXPECT_TRUE(c.fileName.startsWith(QStringLiteral("CLP"))) << c.fileName.toStdString();
}

TEST_F(TaskVerbs, RefusalsAndBadUsageEndWithTheirExitCodes)
{
    SimServer* sa = nullptr;
    SimServer* sb = nullptr;
    QVRDeviceManager::CtrlPtr a = start("127.0.42.63", 0x15000263u, {qvrm_test::simClip(10, "111A", 0x63)}, &sa);
    QVRDeviceManager::CtrlPtr b = start("127.0.42.64", 0x12000264u, {qvrm_test::simClip(10, "111A", 0x64)}, &sb);
    ASSERT_TRUE(a && b);
    const QString A = a->serverId(), B = b->serverId();
    struct Case {
        QString script;
        int exitCode;
        QString line;
    } cases[] = {
        {QStringLiteral("transfer %1 111A 7f000001 222A").arg(A), 1, QStringLiteral("result 3 (server not registered)")},
        // Without the destination's read-write right, and for a clip the
        // source does not have.
        {QStringLiteral("transfer %1 111A %2 222A").arg(A, B), 1, QStringLiteral("result 4 (refused)")},
        {QStringLiteral("setinfo %2 2 true; transfer %1 999Z %2 222A").arg(A, B), 1, QStringLiteral("result 4 (refused)")},
        {QStringLiteral("transcode %1 999Z").arg(A), 1, QStringLiteral("result 3 (no such clip)")},
        {QStringLiteral("transcode %1 111A").arg(B), 1, QStringLiteral("result 1 (not allowed on this server)")},
        {QStringLiteral("transcode %1 111A").arg(A), 1, QStringLiteral("result 5 (not transcodable)")},
        {QStringLiteral("transcode 7f000001 111A"), 1, QStringLiteral("result 6 (server formatting or not registered)")},
        {QStringLiteral("tasks 7f000001"), 1, QStringLiteral("tasks 7f000001: refused")},
        {QStringLiteral("tasks"), 0, QStringLiteral("transcode tasks: 0")},
        {QStringLiteral("transfer %1 111A %2").arg(A, B), 2, QStringLiteral("bad command")},
        {QStringLiteral("transfer %1 111A %2 222A -5").arg(A, B), 2, QStringLiteral("bad command")},
        {QStringLiteral("abort %1").arg(B), 2, QStringLiteral("bad command")},
        {QStringLiteral("transcode %1 111A 5 6").arg(A), 2, QStringLiteral("bad command")},
        {QStringLiteral("tasks %1 %2").arg(A, B), 2, QStringLiteral("bad command")},
    };
    for (const Case& c : cases) {
        Cli cli(m_port, c.script);
        EXPECT_EQ(cli.finish(), c.exitCode) << c.script.toStdString() << "\n" << cli.out().toStdString();
        EXPECT_EQ(cli.linesWith(c.line).size(), 1) << c.script.toStdString() << "\n" << cli.out().toStdString();
    }
}

TEST_F(TaskVerbs, AbortEndsAQueuedAndARunningTransfer)
{
    SimServer* sa = nullptr;
    SimServer* sb = nullptr;
    QVRDeviceManager::CtrlPtr a = start(
        "127.0.42.65", 0x12000265u,
        {qvrm_test::simClip(10, "111A", 0x65, 2400), qvrm_test::simClip(11, "111B", 0x66, 2400)}, &sa);
    QVRDeviceManager::CtrlPtr b = start("127.0.42.66", 0x12000266u, {}, &sb);
    ASSERT_TRUE(a && b);
    const QString A = a->serverId(), B = b->serverId();
    SimTransferFaults faults;
    faults.pauseAtPercent = 50;
    sa->model().SetTransferFaults(faults);
    sb->model().SetMaxReceives(1);

    Cli start(m_port,
              QStringLiteral("setinfo %2 2 true; transfer %1 111A %2 555A; transfer %1 111B %2 555B").arg(A, B));
    ASSERT_EQ(start.finish(), 0) << start.out().toStdString();
    // One runs (held halfway by its sender), the other waits for a session.
    QString running, queued;
    ASSERT_TRUE(pumpUntil(
        [&] {
            running.clear();
            queued.clear();
            for (const ClipTransferTask& t : b->module().transferMgr()->tasks()) {
                if (t.state == ClipTransferTask::Queued)
                    queued = t.destinationFile.clipIdText;
                else if (t.state == ClipTransferTask::Processing || t.state == ClipTransferTask::Started)
                    running = t.destinationFile.clipIdText;
            }
            return !running.isEmpty() && !queued.isEmpty() && sa->model().WaitUntilPaused(0);
        },
        20000));

    Cli abortQueued(m_port, QStringLiteral("abort %1 %2 20").arg(B, queued));
    EXPECT_EQ(abortQueued.finish(), 0) << abortQueued.out().toStdString();
    EXPECT_EQ(abortQueued.linesWith(QStringLiteral("ended: failed or aborted")).size(), 1);
    EXPECT_FALSE(received(sb, "ABOR"));

    // The running one is aborted on the receiving server; the sender goes on
    // only after that.
    Cli abortRunning(m_port, QStringLiteral("abort %1 %2 20").arg(B, running));
    ASSERT_TRUE(pumpUntil([&] { return received(sb, "ABOR"); }, 20000)) << abortRunning.out().toStdString();
    sa->model().ReleasePause();
    EXPECT_EQ(abortRunning.finish(), 0) << abortRunning.out().toStdString();
    EXPECT_EQ(abortRunning.linesWith(QStringLiteral("ended: failed or aborted")).size(), 1)
        << abortRunning.out().toStdString();
    ASSERT_TRUE(pumpUntil([&] { return b->module().transferMgr()->tasks().isEmpty(); }, 20000));
    for (const QString& id : {running, queued}) {
        qvr::ClipInfo c;
        EXPECT_TRUE(!b->clipCopy(id, &c) || c.fileName.isEmpty()) << id.toStdString();
    }
}

TEST_F(TaskVerbs, TranscodeOfAHighFrameRateClipIsListedWhileItRunsAndCanBeAborted)
{
    SimServer* sa = nullptr;
    QVRDeviceManager::CtrlPtr a = start("127.0.42.67", 0x15000267u, {dataClip(10, "112A", 0x67), dataClip(11, "113A", 0x68)}, &sa);
    ASSERT_TRUE(a);
    const QString A = a->serverId();
    SimTranscodeFaults held;
    held.startDelayMs = 30000;   // the start is answered once this is lowered
    sa->model().SetTranscodeFaults(held);

    Cli first(m_port, QStringLiteral("transcode %1 112A 60").arg(A));
    ASSERT_TRUE(pumpUntil([&] { return received(sa, "SITE STTR 10 "); }, 20000)) << first.out().toStdString();

    // While the first starts, a second waits; it is listed and aborted.
    Cli second(m_port, QStringLiteral("transcode %1 113A; tasks %1; transcode-abort %1 113A").arg(A));
    ASSERT_EQ(second.finish(), 0) << second.out().toStdString();
    EXPECT_EQ(second.linesWith(QStringLiteral("transcode %1 113A: result 0 (queued)").arg(A)).size(), 1);
    EXPECT_EQ(second.linesWith(QStringLiteral("transcode tasks: 2")).size(), 1) << second.out().toStdString();
    EXPECT_EQ(second.linesWith(QStringLiteral("  %1 112A \"Starting\"").arg(A)).size(), 1) << second.out().toStdString();
    EXPECT_EQ(second.linesWith(QStringLiteral("  %1 113A \"Queued\"").arg(A)).size(), 1) << second.out().toStdString();

    sa->model().SetTranscodeFaults(SimTranscodeFaults());
    ASSERT_EQ(first.finish(), 0) << first.out().toStdString();
    EXPECT_EQ(first.linesWith(QStringLiteral("transcode ended: %1 112A \"Completed\" progress 100").arg(A)).size(), 1)
        << first.out().toStdString();
    EXPECT_FALSE(first.linesWith(QStringLiteral("push transcode %1 112A \"Processing\"").arg(A)).isEmpty())
        << first.out().toStdString();

    ASSERT_TRUE(pumpUntil(
        [&] {
            QVector<ClipTranscodeTask> tasks;
            a->module().transcodeMgr()->GetTasks(&tasks);
            for (const ClipTranscodeTask& t : tasks)
                if (t.sourceFile.clipIdText == QLatin1String("113A"))
                    return t.state == ClipTranscodeTask::Canceled;
            return false;
        },
        20000));
    Cli list(m_port, QStringLiteral("tasks"));
    ASSERT_EQ(list.finish(), 0);
    EXPECT_EQ(list.linesWith(QStringLiteral("  %1 112A \"Completed\" progress 100").arg(A)).size(), 1) << list.out().toStdString();
    EXPECT_EQ(list.linesWith(QStringLiteral("  %1 113A \"Canceled\" progress -1").arg(A)).size(), 1) << list.out().toStdString();
    // The transcoded file is on the server, linked from its source.
    const std::vector<SimTranscode> done = sa->model().Transcodes();
    ASSERT_FALSE(done.empty());
    EXPECT_EQ(done.front().progress, 100);
}
