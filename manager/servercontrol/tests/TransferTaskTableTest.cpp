// The transfer manager's task table over a scripted server link: start
// answers and the names on the wire, progress polls, "session full" queues
// on this and on the source server, the one retry of a failed transfer,
// aborts by state, an end callback that comes before its task holds the
// transfer id, and sources that travel as their transcoded file.
#include <gtest/gtest.h>

#include <QThread>

#include <functional>
#include <future>
#include <thread>

#include "ClipTransferMgr.h"
#include "ServerCtrlModule.h"
#include "ServerFileTable.h"
#include "ServerStatuDelegate.h"
#include "TaskLinkFake.h"

namespace {

const QString kSrc = QStringLiteral("12000001");
const QString kHfrSrc = QStringLiteral("15000001");
const QString kNoServer = QStringLiteral("15000009");

class Owner : public ServerStatuDelegate {
public:
    void onClipTransfer(const ClipTransferTask& task) override
    {
        {
            std::lock_guard<std::mutex> l(m_lock);
            m_reports.push_back(task);
        }
        if (onReport)
            onReport(task);
    }
    // Runs on each report, as the manager makes it (its lock held).
    std::function<void(const ClipTransferTask&)> onReport;
    std::vector<ClipTransferTask> take()
    {
        std::lock_guard<std::mutex> l(m_lock);
        std::vector<ClipTransferTask> out;
        out.swap(m_reports);
        return out;
    }

private:
    std::mutex m_lock;
    std::vector<ClipTransferTask> m_reports;
};

ServerFileInfo sourceClip(const QString& clipId, quint16 fileId, qint32 codec = 5, quint32 serial = 0x12000001u)
{
    ServerFileInfo f;
    f.serverSerial = serial;
    f.clipIdText = clipId;
    f.fileId = fileId;
    f.fileName = QStringLiteral("CLPB0001");
    f.codec = codec;
    f.entryType = 1;
    f.length = 300;
    return f;
}

std::vector<QueuedCmd> cmds(std::initializer_list<std::pair<int, qint32>> list)
{
    std::vector<QueuedCmd> out;
    for (const auto& p : list)
        out.push_back(CmdTap::cmd(p.first, p.second));
    return out;
}

class TransferTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClipTransferMgr::setPollDelayMs(0);
        ServerFileTable::setWaitPace(2, 5);
        dst.setTaskLink(&link);
        dst.Initialize(&owner);
        src.setTaskLink(&srcLink);
        src.Initialize(&srcOwner);
        ServerCtrlModule::setPeerResolver([this](const QString& id) {
            ServerCtrlModule::PeerRef r;
            if (id == kSrc || id == kHfrSrc)
                r.module = &src;
            return r;
        });
        tap = std::make_unique<CmdTap>(dst);
        srcTap = std::make_unique<CmdTap>(src);
    }
    void TearDown() override
    {
        for (std::thread& t : callbacks)
            t.join();
        tap.reset();
        srcTap.reset();
        ServerCtrlModule::setPeerResolver(nullptr);
        ClipTransferMgr::setPollDelayMs(100);
        ClipTransferMgr::setCallbackWaitMs(5000);
        ServerFileTable::setWaitPace(20, 100);
    }

    ClipTransferMgr& mgr() { return *dst.transferMgr(); }

    // A request for a copy to position; the new task's id.
    int request(const QString& position, const ServerFileInfo& source = sourceClip(QStringLiteral("111A"), 10))
    {
        EXPECT_TRUE(dst.ClipTransfer(QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.2"), source, position,
                                     QStringLiteral("client")));
        const QVector<ClipTransferTask> t = mgr().tasks();
        return t.isEmpty() ? -1 : t.last().taskId;
    }
    // Requests a copy and runs its start: the task's id.
    int started(const QString& position, int transferId, const ServerFileInfo& source = sourceClip(QStringLiteral("111A"), 10))
    {
        link.answerTransfer(0, transferId, transferId * 10, transferId * 10 + 1);
        const int id = request(position, source);
        EXPECT_EQ(tap->take(), cmds({{Cmd::CmdClipTransfer, id}}));
        tap->run(CmdTap::cmd(Cmd::CmdClipTransfer, id));
        EXPECT_EQ(tap->take(), cmds({{Cmd::CmdGetTransferProgress, id}}));
        return id;
    }
    ClipTransferTask task(int id)
    {
        for (const ClipTransferTask& t : mgr().tasks())
            if (t.taskId == id)
                return t;
        ClipTransferTask none;
        none.taskId = -1;
        return none;
    }
    void poll(int id) { tap->run(CmdTap::cmd(Cmd::CmdGetTransferProgress, id)); }

    FakeTaskLink link;
    FakeTaskLink srcLink;
    Owner owner;
    Owner srcOwner;
    ServerCtrlModule src;
    ServerCtrlModule dst;
    std::unique_ptr<CmdTap> tap;
    std::unique_ptr<CmdTap> srcTap;
    std::vector<std::thread> callbacks;
};

}  // namespace

TEST_F(TransferTable, RequestsAreCheckedAndNamedOnTheWire)
{
    // Refused before a task exists.
    const ServerFileInfo clip = sourceClip(QStringLiteral("111A"), 10);
    ServerFileInfo noName = clip;
    noName.fileName.clear();
    EXPECT_FALSE(dst.ClipTransfer(QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.2"), clip, QStringLiteral("22"),
                                  QString()));
    EXPECT_FALSE(dst.ClipTransfer(QString(), QStringLiteral("127.0.0.2"), clip, QStringLiteral("222A"), QString()));
    EXPECT_FALSE(dst.ClipTransfer(QStringLiteral("127.0.0.1"), QString(), clip, QStringLiteral("222A"), QString()));
    EXPECT_FALSE(dst.ClipTransfer(QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.2"), noName,
                                  QStringLiteral("222A"), QString()));
    EXPECT_TRUE(mgr().tasks().isEmpty());
    EXPECT_TRUE(owner.take().empty());

    // Three characters make the clip id; the task waits for its start.
    const int id = request(QStringLiteral("222"));
    ClipTransferTask t = task(id);
    EXPECT_EQ(t.destinationFile.clipIdText, QStringLiteral("222"));
    EXPECT_EQ(t.state, quint32(ClipTransferTask::Starting));
    EXPECT_TRUE(t.statusText.isEmpty());
    EXPECT_EQ(t.transferId, -1);
    EXPECT_EQ(owner.take().size(), 1u);
    EXPECT_EQ(tap->take(), cmds({{Cmd::CmdClipTransfer, id}}));

    link.answerTransfer(0, 7, 70, 71);
    tap->run(CmdTap::cmd(Cmd::CmdClipTransfer, id));
    t = task(id);
    EXPECT_EQ(t.state, quint32(ClipTransferTask::Started));
    EXPECT_EQ(t.statusText, QStringLiteral("Clip Transfer started."));
    EXPECT_EQ(t.transferId, 7);
    EXPECT_EQ(t.receiveSession, 70);
    EXPECT_EQ(t.sendSession, 71);
    ASSERT_EQ(link.transfers().size(), 1u);
    const FakeTaskLink::TransferCall call = link.transfers()[0];
    EXPECT_EQ(call.sourceName(), "CLPB0001.mxf");
    EXPECT_EQ(std::string(call.source.host), "127.0.0.1");
    EXPECT_EQ(call.source.modelCode, 0x12);
    EXPECT_EQ(call.source.partial, 0);
    // A fresh destination name: the request's first four characters and a
    // time stamp; the task keeps it without extension.
    EXPECT_EQ(std::string(call.destination.host), "127.0.0.2");
    EXPECT_EQ(call.destinationName().substr(0, 4), "IPTB");
    EXPECT_EQ(call.destinationName().size(), 4u + 17u + 4u);
    EXPECT_EQ(t.destinationFileName.toStdString() + ".mxf", call.destinationName());
    EXPECT_EQ(t.destinationFile.fileName, t.destinationFileName);
    EXPECT_EQ(tap->take(), cmds({{Cmd::CmdGetTransferProgress, id}}));
    EXPECT_FALSE(mgr().StartTransfer(id)) << "only a task that is starting starts";

    // ProRes goes as .mov with its marker, and byte 33 of a whole entry.
    struct ProRes {
        int entryBytes;
        int parameter;
    };
    for (const ProRes& c : {ProRes{432, 0x5A}, ProRes{100, 0}}) {
        ServerFileInfo prores = sourceClip(QStringLiteral("112A"), 11, 7);
        prores.fileEntry = QByteArray(c.entryBytes, '\0');
        if (c.entryBytes > 33)
            prores.fileEntry[33] = char(0x5A);
        const int pid = request(QStringLiteral("223A"), prores);
        link.answerTransfer(2);
        tap->run(CmdTap::cmd(Cmd::CmdClipTransfer, pid));
        const FakeTaskLink::TransferCall p = link.transfers().back();
        EXPECT_EQ(p.sourceName(), "CLPB0001.mov");
        EXPECT_EQ(p.destinationName().substr(p.destinationName().size() - 4), ".mxf");
        EXPECT_EQ(p.source.partial, 1);
        EXPECT_EQ(p.source.range[2], c.parameter) << c.entryBytes;
        EXPECT_EQ(p.source.range[3], 1);
    }
    tap->take();
}

TEST_F(TransferTable, StartAnswersDecideTheTask)
{
    struct Case {
        int answer;
        quint32 state;
        const char* status;
        bool kept;
    };
    // Nothing runs on either server, so a full session has no end to wait
    // for; a started one stays last so that the earlier ones find none.
    const Case cases[] = {
        {1, ClipTransferTask::Failed,
         "Server does not have enough resouce. All outstanding network copy jobs will be cancelled.", false},
        {2, ClipTransferTask::Failed, "Clip Transfer failed.", false},
        {3, ClipTransferTask::Failed, "Clip Transfer failed.", false},
        {0, ClipTransferTask::Started, "Clip Transfer started.", true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        const int id = request(QStringLiteral("30%1A").arg(n++));
        owner.take();
        link.answerTransfer(c.answer, 9, 90, 91);
        tap->take();
        tap->run(CmdTap::cmd(Cmd::CmdClipTransfer, id));
        const std::vector<ClipTransferTask> reports = owner.take();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].state, c.state);
        EXPECT_EQ(reports[0].statusText, QString::fromLatin1(c.status));
        EXPECT_EQ(reports[0].progress, c.kept ? 0 : -1);
        EXPECT_EQ(task(id).taskId == id, c.kept);
        EXPECT_EQ(tap->take().size(), c.kept ? 1u : 0u) << "only a started transfer is polled";
    }
}

TEST_F(TransferTable, PollsRaiseTheProgressAndTheEndIsLearntFromTheCallback)
{
    const int id = started(QStringLiteral("222A"), 7);
    const std::string name = task(id).destinationFileName.toStdString();
    owner.take();
    struct Step {
        int value;
        quint32 state;
        int progress;
    };
    // No transfer listed (0), not connected (-1) and a lower value leave
    // the progress; every poll is reported and polls again.
    const Step steps[] = {{0, ClipTransferTask::Started, 0},
                          {40, ClipTransferTask::Processing, 40},
                          {30, ClipTransferTask::Processing, 40},
                          {-1, ClipTransferTask::Processing, 40},
                          {90, ClipTransferTask::Processing, 90}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.value);
        link.setProgress(name, s.value);
        poll(id);
        EXPECT_EQ(link.progressAsked().back(), name);
        const std::vector<ClipTransferTask> r = owner.take();
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].state, s.state);
        EXPECT_EQ(r[0].progress, s.progress);
        EXPECT_EQ(tap->take(), cmds({{Cmd::CmdGetTransferProgress, id}}));
    }
    // The server's end is not reported by itself; the next poll finishes
    // the task. The received file never shows up: no clip is made.
    mgr().OnTransferComplete(7, 0);
    EXPECT_TRUE(owner.take().empty());
    EXPECT_EQ(task(id).state, quint32(ClipTransferTask::Completed));
    EXPECT_EQ(task(id).progress, 100);
    poll(id);
    const std::vector<ClipTransferTask> r = owner.take();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].state, quint32(ClipTransferTask::Failed));
    EXPECT_EQ(r[0].statusText, QStringLiteral("Clip Transfer failed to create Sub Clip."));
    EXPECT_EQ(r[0].progress, -1);
    EXPECT_TRUE(mgr().tasks().isEmpty());
    EXPECT_TRUE(tap->take().empty());
    EXPECT_FALSE(mgr().CheckProgress(id));
}

TEST_F(TransferTable, AFullSessionWaitsForTheRunningTransferToEnd)
{
    enum End { Completed, Aborted, Failed };
    struct Case {
        End end;
        bool queuedStarts;   // else the failed one is retried first
    };
    int n = 0;
    for (const Case& c : {Case{Completed, true}, Case{Aborted, true}, Case{Failed, false}}) {
        SCOPED_TRACE(int(c.end));
        const QString first = QStringLiteral("40%1A").arg(n), second = QStringLiteral("40%1B").arg(n);
        const int transferId = 20 + n++;
        const int running = started(first, transferId);
        const int waiting = request(second);
        link.answerTransfer(1);
        tap->take();
        tap->run(CmdTap::cmd(Cmd::CmdClipTransfer, waiting));
        EXPECT_EQ(task(waiting).state, quint32(ClipTransferTask::Queued));
        EXPECT_EQ(task(waiting).statusText, QStringLiteral("Server session full. Will retry clip transfer later."));
        EXPECT_TRUE(tap->take().empty());

        if (c.end == Completed)
            mgr().OnTransferComplete(transferId, 0);
        else if (c.end == Aborted)
            mgr().OnTransferAbort(transferId, 1);
        else
            mgr().OnTransferError(transferId, 2);
        poll(running);
        const int next = c.queuedStarts ? waiting : running;
        EXPECT_EQ(tap->take(), cmds({{Cmd::CmdClipTransfer, next}}));
        EXPECT_EQ(task(next).state, quint32(ClipTransferTask::Starting));
        EXPECT_EQ(task(next).statusText, QStringLiteral("Clip Transfer waiting for starting."));
        EXPECT_EQ(task(waiting).state, quint32(c.queuedStarts ? ClipTransferTask::Starting : ClipTransferTask::Queued));
        EXPECT_EQ(task(running).taskId == running, !c.queuedStarts);

        EXPECT_TRUE(dst.AbortClipTransfer(first, false) || c.queuedStarts);
        EXPECT_TRUE(dst.AbortClipTransfer(second, false));
        EXPECT_TRUE(mgr().tasks().isEmpty());
        tap->take();
    }
}

TEST_F(TransferTable, AFullSessionWaitsForTheSourceServerAndItsQueueMovesOnOurEnd)
{
    // The source server receives a transfer of its own and has one queued.
    const ServerFileInfo elsewhere = sourceClip(QStringLiteral("900A"), 90, 5, 0x12000009u);
    srcLink.answerTransfer(0, 3, 30, 31);
    srcLink.answerTransfer(1);
    ASSERT_TRUE(src.ClipTransfer(QStringLiteral("127.0.0.9"), QStringLiteral("127.0.0.1"), elsewhere,
                                 QStringLiteral("901A"), QString()));
    ASSERT_TRUE(src.ClipTransfer(QStringLiteral("127.0.0.9"), QStringLiteral("127.0.0.1"), elsewhere,
                                 QStringLiteral("902A"), QString()));
    for (const QueuedCmd& c : srcTap->take())
        srcTap->run(c);
    ASSERT_TRUE(src.transferMgr()->HasActiveTransfer());
    const int srcQueued = src.transferMgr()->tasks().last().taskId;
    ASSERT_EQ(src.transferMgr()->tasks().last().state, quint32(ClipTransferTask::Queued));
    srcTap->take();

    // Nothing runs here, but the source server is busy: the copy waits.
    const int waiting = request(QStringLiteral("410A"));
    link.answerTransfer(1);
    tap->take();
    tap->run(CmdTap::cmd(Cmd::CmdClipTransfer, waiting));
    EXPECT_EQ(task(waiting).state, quint32(ClipTransferTask::Queued));

    // A copy from that server into this one ends: our queue and the source
    // server's queue move on.
    const int running = started(QStringLiteral("411A"), 8);
    mgr().OnTransferAbort(8, 1);
    poll(running);
    EXPECT_EQ(tap->take(), cmds({{Cmd::CmdClipTransfer, waiting}}));
    EXPECT_EQ(srcTap->take(), cmds({{Cmd::CmdClipTransfer, srcQueued}}));
    EXPECT_EQ(src.transferMgr()->tasks().last().state, quint32(ClipTransferTask::Starting));
}

TEST_F(TransferTable, ACopyQueuedOnlyForTheSourceServerStartsWhenItsTransferEnds)
{
    // This server's copies are found by its id, as the source server sees it.
    const QString ownId = QStringLiteral("%1").arg(dst.serialNumber(), 8, 16, QLatin1Char('0'));
    ServerCtrlModule::setPeerResolver([this, ownId](const QString& id) {
        ServerCtrlModule::PeerRef r;
        if (id == kSrc)
            r.module = &src;
        else if (id == ownId)
            r.module = &dst;
        return r;
    });
    struct Case {
        const char* name;
        bool endWhileQueueing;   // the source's transfer ends as the copy is put in the queue
        void (ClipTransferMgr::*end)(int32_t, int32_t);
    };
    const Case cases[] = {
        {"completed later", false, &ClipTransferMgr::OnTransferComplete},
        {"failed later", false, &ClipTransferMgr::OnTransferError},
        {"aborted while queueing", true, &ClipTransferMgr::OnTransferAbort},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The source server receives a copy from a third server; nothing
        // runs here.
        const int32_t srcTransfer = 40 + n;
        srcLink.answerTransfer(0, srcTransfer, srcTransfer * 10, srcTransfer * 10 + 1);
        ASSERT_TRUE(src.ClipTransfer(QStringLiteral("127.0.0.9"), QStringLiteral("127.0.0.1"),
                                     sourceClip(QStringLiteral("900A"), 90, 5, 0x12000009u),
                                     QStringLiteral("95%1A").arg(n), QString()));
        for (const QueuedCmd& cmd : srcTap->take())
            srcTap->run(cmd);
        const int srcRunning = src.transferMgr()->tasks().last().taskId;
        ASSERT_TRUE(src.transferMgr()->HasActiveTransfer());
        srcTap->take();

        const int waiting = request(QStringLiteral("96%1A").arg(n++));
        tap->take();
        if (c.endWhileQueueing)
            owner.onReport = [&](const ClipTransferTask& t) {
                if (t.taskId == waiting && t.state == ClipTransferTask::Queued)
                    (src.transferMgr()->*c.end)(srcTransfer, 1);
            };
        link.answerTransfer(1);
        tap->run(CmdTap::cmd(Cmd::CmdClipTransfer, waiting));
        owner.onReport = nullptr;
        if (!c.endWhileQueueing) {
            EXPECT_EQ(task(waiting).state, quint32(ClipTransferTask::Queued));
            EXPECT_EQ(task(waiting).statusText, QStringLiteral("Server session full. Will retry clip transfer later."));
            EXPECT_TRUE(tap->take().empty());
            (src.transferMgr()->*c.end)(srcTransfer, 1);
        }

        // The source server's poll sees its end: the copy here starts, once.
        srcTap->run(CmdTap::cmd(Cmd::CmdGetTransferProgress, srcRunning));
        EXPECT_EQ(tap->take(), cmds({{Cmd::CmdClipTransfer, waiting}}));
        EXPECT_EQ(task(waiting).state, quint32(ClipTransferTask::Starting));
        link.answerTransfer(0, 50 + n, 500, 501);
        tap->run(CmdTap::cmd(Cmd::CmdClipTransfer, waiting));
        EXPECT_EQ(task(waiting).state, quint32(ClipTransferTask::Started));

        src.AbortClipTransferAll(false);   // the retried one, after a failure
        mgr().OnTransferAbort(50 + n, 1);
        poll(waiting);
        EXPECT_TRUE(mgr().tasks().isEmpty());
        EXPECT_TRUE(src.transferMgr()->tasks().isEmpty());
        tap->take();
        srcTap->take();
    }
}

TEST_F(TransferTable, CopiesWaitingOnASourceWhoseModuleClosesEndAsFailed)
{
    // The source module as a registry would find it by its own id.
    const quint32 srcSerial = src.serialNumber();
    const QString srcId = QStringLiteral("%1").arg(srcSerial, 8, 16, QLatin1Char('0'));
    ServerCtrlModule::setPeerResolver([this, srcId](const QString& id) {
        ServerCtrlModule::PeerRef r;
        if (id == srcId || id == kHfrSrc)
            r.module = &src;
        return r;
    });
    // The source server receives a copy of its own; nothing runs here.
    srcLink.answerTransfer(0, 70, 700, 701);
    ASSERT_TRUE(src.ClipTransfer(QStringLiteral("127.0.0.9"), QStringLiteral("127.0.0.1"),
                                 sourceClip(QStringLiteral("900A"), 90, 5, 0x12000009u), QStringLiteral("970A"),
                                 QString()));
    for (const QueuedCmd& cmd : srcTap->take())
        srcTap->run(cmd);
    ASSERT_TRUE(src.transferMgr()->HasActiveTransfer());
    srcTap->take();

    // A copy from it waits in the queue ("session full" there); one from
    // another server waits too.
    const int fromSource = request(QStringLiteral("980A"), sourceClip(QStringLiteral("111A"), 10, 5, srcSerial));
    const int fromOther = request(QStringLiteral("981A"), sourceClip(QStringLiteral("222A"), 20, 5, 0x15000001u));
    tap->take();
    for (int id : {fromSource, fromOther}) {
        link.answerTransfer(1);
        tap->run(CmdTap::cmd(Cmd::CmdClipTransfer, id));
        ASSERT_EQ(task(id).state, quint32(ClipTransferTask::Queued));
    }
    owner.take();

    // The source's module closes: the news reaches this module's command
    // thread, and the copy from it ends as failed with its report.
    srcTap.reset();
    src.CloseXAVCServer();
    for (const QueuedCmd& cmd : tap->take())
        tap->run(cmd);
    EXPECT_EQ(task(fromSource).taskId, -1) << "removed";
    EXPECT_EQ(task(fromOther).state, quint32(ClipTransferTask::Queued));
    const std::vector<ClipTransferTask> reports = owner.take();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].taskId, fromSource);
    EXPECT_EQ(reports[0].state, quint32(ClipTransferTask::Failed));
    EXPECT_EQ(reports[0].progress, -1);
    EXPECT_EQ(reports[0].statusText, QStringLiteral("Clip Transfer failed."));
    // News of a server nothing waits on changes nothing.
    ClipTransferMgr::SourceModuleClosed(QStringLiteral("12000005"), nullptr);
    for (const QueuedCmd& cmd : tap->take())
        tap->run(cmd);
    EXPECT_TRUE(owner.take().empty());
    EXPECT_EQ(task(fromOther).state, quint32(ClipTransferTask::Queued));
    mgr().AbortAll();
}

TEST_F(TransferTable, AFailedTransferIsRetriedOnceUnderANewNameThenRemoved)
{
    const int id = started(QStringLiteral("222A"), 7);
    const QString firstName = task(id).destinationFileName;
    owner.take();
    mgr().OnTransferError(7, 2);
    EXPECT_EQ(task(id).state, quint32(ClipTransferTask::Failed));
    poll(id);
    // The retry is told with the count before it, then restarted at once.
    std::vector<ClipTransferTask> r = owner.take();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].state, quint32(ClipTransferTask::Queued));
    EXPECT_EQ(r[0].statusText, QStringLiteral("Clip Transfer failed. Will retry later. Retry Time : [0]"));
    EXPECT_EQ(r[0].retryCount, 1);
    EXPECT_EQ(r[1].state, quint32(ClipTransferTask::Starting));
    EXPECT_EQ(tap->take(), cmds({{Cmd::CmdClipTransfer, id}}));

    QThread::msleep(2);   // the names carry milliseconds
    link.answerTransfer(0, 8, 80, 81);
    tap->run(CmdTap::cmd(Cmd::CmdClipTransfer, id));
    EXPECT_EQ(task(id).state, quint32(ClipTransferTask::Started));
    EXPECT_NE(task(id).destinationFileName, firstName);
    EXPECT_EQ(task(id).transferId, 8);
    tap->take();
    owner.take();

    mgr().OnTransferError(8, 2);
    poll(id);
    r = owner.take();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].state, quint32(ClipTransferTask::Failed));
    EXPECT_EQ(r[0].statusText, QStringLiteral("Clip Transfer failed."));
    EXPECT_EQ(r[0].progress, -1);
    EXPECT_TRUE(mgr().tasks().isEmpty());
    EXPECT_TRUE(tap->take().empty());
}

TEST_F(TransferTable, AbortsByState)
{
    const int running = started(QStringLiteral("500A"), 5);
    const int queued = request(QStringLiteral("500B"));
    link.answerTransfer(1);
    tap->take();
    tap->run(CmdTap::cmd(Cmd::CmdClipTransfer, queued));
    ASSERT_EQ(task(queued).state, quint32(ClipTransferTask::Queued));
    const int starting = request(QStringLiteral("500C"));
    owner.take();

    // Waiting ones go at once, each reported as aborted.
    EXPECT_TRUE(dst.AbortClipTransfer(QStringLiteral("500B"), false));
    EXPECT_TRUE(dst.AbortClipTransfer(QStringLiteral("500C"), false));
    std::vector<ClipTransferTask> r = owner.take();
    ASSERT_EQ(r.size(), 2u);
    for (const ClipTransferTask& t : r) {
        EXPECT_EQ(t.state, quint32(ClipTransferTask::Canceled));
        EXPECT_EQ(t.statusText, QStringLiteral("Clip Transfer aborted."));
        EXPECT_EQ(t.progress, -1);
    }
    EXPECT_EQ(task(queued).taskId, -1);
    EXPECT_EQ(task(starting).taskId, -1);
    EXPECT_FALSE(dst.AbortClipTransfer(QStringLiteral("999Z"), false));
    EXPECT_TRUE(link.aborts().empty());

    // A running one is aborted on the server by its receive session and
    // ends through the callback and the next poll.
    EXPECT_TRUE(dst.AbortClipTransfer(QStringLiteral("500A"), false));
    EXPECT_EQ(link.aborts(), std::vector<int32_t>{50});
    EXPECT_EQ(task(running).state, quint32(ClipTransferTask::Started));
    mgr().OnTransferAbort(5, 1);
    EXPECT_TRUE(dst.AbortClipTransfer(QStringLiteral("500A"), false)) << "an ended task is left alone";
    EXPECT_EQ(link.aborts().size(), 1u);
    poll(running);
    r = owner.take();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].state, quint32(ClipTransferTask::Canceled));
    EXPECT_TRUE(mgr().tasks().isEmpty());
    tap->take();

    // All: waiting and starting tasks go, the running one stays and every
    // data session of the server is aborted.
    const int running2 = started(QStringLiteral("501A"), 6);
    const int queued2 = request(QStringLiteral("501B"));
    link.answerTransfer(1);
    tap->take();
    tap->run(CmdTap::cmd(Cmd::CmdClipTransfer, queued2));
    request(QStringLiteral("501C"));
    owner.take();
    EXPECT_TRUE(dst.AbortClipTransferAll(false));
    EXPECT_EQ(owner.take().size(), 2u);
    const QVector<ClipTransferTask> left = mgr().tasks();
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left[0].taskId, running2);
    EXPECT_EQ(left[0].state, quint32(ClipTransferTask::Started));
    EXPECT_EQ(link.aborts().back(), -1);
    tap->take();
}

TEST_F(TransferTable, AnEndCallbackBeforeTheIdIsStoredIsAppliedOnceItIs)
{
    // The server ends the transfer while its start is still returning.
    link.onTransferStarted = [this](const XAVCServer::TransferIds& ids) {
        auto calling = std::make_shared<std::promise<void>>();
        std::future<void> called = calling->get_future();
        const int32_t transferId = ids.id;
        callbacks.emplace_back([this, transferId, calling] {
            calling->set_value();
            mgr().OnTransferComplete(transferId, 0);
        });
        called.wait();
    };
    link.answerTransfer(0, 12, 120, 121);
    const int id = request(QStringLiteral("600A"));
    tap->take();
    tap->run(CmdTap::cmd(Cmd::CmdClipTransfer, id));
    for (std::thread& t : callbacks)
        t.join();
    callbacks.clear();
    EXPECT_EQ(task(id).state, quint32(ClipTransferTask::Completed));
    EXPECT_EQ(task(id).progress, 100);
    EXPECT_EQ(task(id).statusText, QStringLiteral("Clip Transfer completed."));

    // One that no task will ever hold gives up and changes nothing.
    ClipTransferMgr::setCallbackWaitMs(60);
    mgr().OnTransferError(99, 2);
    EXPECT_EQ(task(id).state, quint32(ClipTransferTask::Completed));
    tap->take();
}

TEST_F(TransferTable, HighFrameRateDataTravelsAsItsTranscodedFile)
{
    struct Case {
        const char* name;
        quint32 serial;
        bool sourceKnown;
        int linkedLength;   // -1: no transcoded file
        bool starts;
        bool growing;
    };
    const Case cases[] = {
        {"source server not registered", 0x15000009u, true, -1, false, false},
        {"source file unknown", 0x15000001u, false, -1, false, false},
        // The source server is not one that transcodes: answered 1.
        {"transcode refused", 0x15000001u, true, -1, false, false},
        {"transcoded file still empty", 0x15000001u, true, 0, true, true},
        {"transcoded file written", 0x15000001u, true, 300, true, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        src.fileTable().clear();
        ServerFileInfo source = sourceClip(QStringLiteral("700A"), 10, 8, c.serial);
        if (c.linkedLength >= 0) {
            source.linkedFileId = 20;
            ServerFileInfo transcoded = sourceClip(QString(), 20, 5, c.serial);
            transcoded.fileName = QStringLiteral("TRSB20260101000000000");
            transcoded.entryType = 5;
            transcoded.length = c.linkedLength;
            src.fileTable().insert(transcoded);
        }
        if (c.sourceKnown)
            src.fileTable().insert(source);
        const int transferId = 30 + n;
        const int id = request(QStringLiteral("71%1A").arg(n++), sourceClip(QStringLiteral("700A"), 10, 8, c.serial));
        owner.take();
        tap->take();
        if (c.starts)
            link.answerTransfer(0, transferId, 300, 301);
        tap->run(CmdTap::cmd(Cmd::CmdClipTransfer, id));
        const ClipTransferTask t = task(id);
        if (!c.starts) {
            EXPECT_EQ(t.taskId, -1);
            const std::vector<ClipTransferTask> r = owner.take();
            ASSERT_EQ(r.size(), 1u);
            EXPECT_EQ(r[0].state, quint32(ClipTransferTask::Failed));
            EXPECT_EQ(r[0].statusText, QStringLiteral("Clip Transfer failed."));
            EXPECT_TRUE(tap->take().empty());
            continue;
        }
        ASSERT_EQ(t.state, quint32(ClipTransferTask::Started));
        EXPECT_EQ(t.growingSource, c.growing ? 1 : 0);
        EXPECT_EQ(link.transfers().back().sourceName(), "TRSB20260101000000000.mxf");
        // A file still being written is followed on the server that writes it.
        const std::size_t ownAsked = link.progressAsked().size(), srcAsked = srcLink.progressAsked().size();
        tap->take();
        poll(id);
        if (c.growing) {
            ASSERT_EQ(srcLink.progressAsked().size(), srcAsked + 1);
            EXPECT_EQ(srcLink.progressAsked().back(), "TRSB20260101000000000");
            EXPECT_EQ(link.progressAsked().size(), ownAsked);
        } else {
            ASSERT_EQ(link.progressAsked().size(), ownAsked + 1);
            EXPECT_EQ(link.progressAsked().back(), t.destinationFileName.toStdString());
        }
        dst.AbortClipTransferAll(false);
        mgr().OnTransferAbort(transferId, 1);
        poll(id);
        EXPECT_TRUE(mgr().tasks().isEmpty());
        tap->take();
    }
}

TEST(TransferTaskText, DescriptionLineAndStateNames)
{
    ClipTransferTask t;
    t.statusText = QStringLiteral("Clip Transfer started.");
    t.sourceFile.serverSerial = 0x00ab0001u;
    t.sourceFile.clipIdText = QStringLiteral("045B");
    t.destinationFile.serverSerial = 0x12000002u;
    t.destinationFile.clipIdText = QStringLiteral("%1%2");   // a client's position text
    t.state = ClipTransferTask::Processing;
    t.progress = 42;
    EXPECT_EQ(t.describe(), QStringLiteral("Clip Transfer started. Source Clip : [00ab0001:045B], Destination Clip : "
                                           "[12000002:%1%2], Task Status : [Processing], Progress : [42]."));
    EXPECT_EQ(ClipTransferTask::stateName(1), QStringLiteral("Waiting for transcode"));
    EXPECT_EQ(ClipTransferTask::stateName(7), QStringLiteral("Failed"));
    EXPECT_TRUE(ClipTransferTask::stateName(8).isEmpty());
}
