// The transcode manager's task table: without a server, the answers of a
// request (codec, joining a queued task, reuse of a finished task's id),
// aborts by state and a start that finds no server; over a scripted server
// link, the road to Completed with the waiting transfers told, the answers
// while a task runs or is done, the one restart after the partial file went,
// refused starts and aborts of a running transcode.
#include <gtest/gtest.h>

#include <QThread>
#include <QVector>

#include "ClipTranscodeMgr.h"
#include "ServerCtrlModule.h"
#include "ServerFileTable.h"
#include "ServerStatuDelegate.h"
#include "TaskLinkFake.h"

namespace {

class Recorder : public ServerStatuDelegate {
public:
    void onTranscode(const ClipTranscodeTask& task) override { reports.append(task); }
    QVector<ClipTranscodeTask> reports;
};

ServerFileInfo hfrClip(const QString& clipId, quint16 fileId, qint32 codec = 8)
{
    ServerFileInfo f;
    f.serverSerial = 0x15000001u;
    f.clipIdText = clipId;
    f.fileId = fileId;
    f.fileName = QStringLiteral("CLPA0001");
    f.codec = codec;
    return f;
}

QVector<ClipTranscodeTask> tasksOf(const ClipTranscodeMgr& mgr)
{
    QVector<ClipTranscodeTask> out;
    EXPECT_TRUE(mgr.GetTasks(&out));
    return out;
}

}  // namespace

TEST(TranscodeTaskTable, RequestsAbortsAndAStartWithoutServer)
{
    ServerCtrlModule module;   // not initialised: its queues never run
    Recorder owner;
    ClipTranscodeMgr mgr(&module, &module.dispatcher(), nullptr, &owner);

    // Not a high-frame-rate data clip: 5, no task.
    EXPECT_EQ(mgr.AddTask(hfrClip(QStringLiteral("111A"), 10, 7), QStringLiteral("TRSA"), QStringLiteral("c1"), QString()),
              ClipTranscodeMgr::NotTranscodable);
    EXPECT_TRUE(tasksOf(mgr).isEmpty());

    // Queued, then joined by a second request that names a waiting server.
    EXPECT_EQ(mgr.AddTask(hfrClip(QStringLiteral("111A"), 10), QStringLiteral("TRSA"), QStringLiteral("c1"), QString()), 0);
    EXPECT_EQ(mgr.AddTask(hfrClip(QStringLiteral("111A"), 10), QStringLiteral("TRSA"), QStringLiteral("c2"),
                          QStringLiteral("15000002")),
              0);
    QVector<ClipTranscodeTask> tasks = tasksOf(mgr);
    ASSERT_EQ(tasks.size(), 1);
    EXPECT_EQ(tasks[0].taskId, 0);
    EXPECT_EQ(tasks[0].state, quint32(ClipTranscodeTask::Queued));
    EXPECT_EQ(tasks[0].statusText, QStringLiteral("Clip transcode task added to task queue."));
    EXPECT_TRUE(tasks[0].waitingServers.contains(QStringLiteral("15000002")));
    EXPECT_EQ(owner.reports.size(), 1) << "joining reports nothing";

    // A queued task is cancelled by its abort; a second abort is refused.
    EXPECT_TRUE(mgr.AbortTranscode(QStringLiteral("111A")));
    tasks = tasksOf(mgr);
    EXPECT_EQ(tasks[0].state, quint32(ClipTranscodeTask::Canceled));
    EXPECT_EQ(tasks[0].progress, -1);
    EXPECT_FALSE(mgr.AbortTranscode(QStringLiteral("111A")));
    EXPECT_FALSE(mgr.AbortTranscode(QStringLiteral("999F")));

    // A new request reuses the finished task's id; another clip gets the next.
    EXPECT_EQ(mgr.AddTask(hfrClip(QStringLiteral("111A"), 10), QStringLiteral("TRSA"), QStringLiteral("c3"), QString()), 0);
    EXPECT_EQ(mgr.AddTask(hfrClip(QStringLiteral("222B"), 11), QStringLiteral("TRSB"), QStringLiteral("c3"), QString()), 0);
    tasks = tasksOf(mgr);
    ASSERT_EQ(tasks.size(), 2);
    EXPECT_EQ(tasks[0].taskId, 0);
    EXPECT_EQ(tasks[0].state, quint32(ClipTranscodeTask::Queued));
    EXPECT_EQ(tasks[1].taskId, 1);

    // A start with no server fails the task with code 9 under a new name.
    ASSERT_TRUE(mgr.StartTranscode(0));
    tasks = tasksOf(mgr);
    EXPECT_EQ(tasks[0].state, quint32(ClipTranscodeTask::Failed));
    EXPECT_EQ(tasks[0].errorCode, 9u);
    EXPECT_EQ(tasks[0].statusText, QStringLiteral("Clip Transcode failed. error code : [9]."));
    EXPECT_TRUE(tasks[0].transcodeFile.fileName.startsWith(QStringLiteral("TRSA")));
    EXPECT_GT(tasks[0].transcodeFile.fileName.size(), 4);
    EXPECT_FALSE(mgr.StartTranscode(0)) << "only a queued task starts";
    // A failed task is refused an abort too.
    EXPECT_FALSE(mgr.AbortTranscode(QStringLiteral("111A")));
}

namespace {

const QString kWaiter = QStringLiteral("12000002");

// A server that transcodes over a scripted link: each accepted start makes
// a file (ids 20, 21, ...) in its file table; the source clip is file 10.
class TranscodeLink : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClipTranscodeMgr::setPollDelayMs(0);
        ServerFileTable::setWaitPace(2, 5);
        srv.setTaskLink(&link);
        srv.Initialize(&owner);
        ServerCtrlModule::setPeerResolver([this](const QString& id) {
            ServerCtrlModule::PeerRef r;
            if (id == kWaiter)
                r.module = &waiter;
            return r;
        });
        link.onTranscodeStart = [this](uint32_t, const std::string& name) {
            if (!makeFiles)
                return;
            ServerFileInfo f = hfrClip(QString(), quint16(20 + made++));
            f.fileName = QString::fromStdString(name);
            f.entryType = 5;
            f.codec = 5;
            f.length = 0;
            srv.fileTable().insert(f);
        };
        for (quint16 id : {quint16(10), quint16(11)}) {
            ServerFileInfo s = hfrClip(QString(), id);
            s.length = 300;
            srv.fileTable().insert(s);
        }
        tap = std::make_unique<CmdTap>(srv);
        waiterTap = std::make_unique<CmdTap>(waiter);
    }
    void TearDown() override
    {
        tap.reset();
        waiterTap.reset();
        ServerCtrlModule::setPeerResolver(nullptr);
        ClipTranscodeMgr::setPollDelayMs(200);
        ServerFileTable::setWaitPace(20, 100);
    }

    ClipTranscodeMgr& mgr() { return *srv.transcodeMgr(); }
    ClipTranscodeTask task(int id)
    {
        for (const ClipTranscodeTask& t : tasksOf(mgr()))
            if (t.taskId == id)
                return t;
        ClipTranscodeTask none;
        none.taskId = -1;
        return none;
    }
    int add(const QString& clipId, quint16 fileId, qint16 linked = -1)
    {
        ServerFileInfo f = hfrClip(clipId, fileId);
        f.linkedFileId = linked;
        return mgr().AddTask(f, QStringLiteral("TRSA"), QStringLiteral("c1"), kWaiter);
    }
    // Runs the start of a task; the command it queued.
    std::vector<QueuedCmd> start(int id)
    {
        tap->run(CmdTap::cmd(Cmd::CmdClipTranscode, id));
        return tap->take();
    }
    std::vector<QueuedCmd> progress(int id, bool ok, int32_t value)
    {
        link.answerTranscodeProgress(ok, value);
        tap->run(CmdTap::cmd(Cmd::CmdGetTranscodeProgress, id));
        return tap->take();
    }
    // The server ends the transcode: the source links the file and both
    // have one length.
    void finishOnServer(quint16 sourceId, quint16 transcodeId)
    {
        ServerFileInfo s, t;
        ASSERT_TRUE(srv.fileTable().findById(sourceId, &s));
        ASSERT_TRUE(srv.fileTable().findById(transcodeId, &t));
        s.linkedFileId = qint16(transcodeId);
        t.length = s.length;
        srv.fileTable().insert(s);
        srv.fileTable().insert(t);
    }
    // What the waiting server's transfers were told: one flag per notice.
    std::vector<bool> notices()
    {
        std::vector<bool> out;
        for (const QueuedCmd& c : waiterTap->take()) {
            EXPECT_EQ(c.kind, Cmd::CmdTransferExtraNotify);
            EXPECT_EQ(c.texts, (QStringList{QStringLiteral("15000001"), QStringLiteral("111A")}));
            out.push_back(c.flags.value(0));
        }
        return out;
    }

    FakeTaskLink link;
    Recorder owner;
    ServerCtrlModule waiter;
    ServerCtrlModule srv;
    std::unique_ptr<CmdTap> tap;
    std::unique_ptr<CmdTap> waiterTap;
    bool makeFiles = true;
    int made = 0;
};

}  // namespace

TEST_F(TranscodeLink, StartedProcessingCompletedWithTheAnswersOnTheWay)
{
    ASSERT_EQ(add(QStringLiteral("111A"), 10), 0);
    EXPECT_EQ(tap->take(), std::vector<QueuedCmd>{CmdTap::cmd(Cmd::CmdClipTranscode, 0)});
    EXPECT_EQ(start(0), std::vector<QueuedCmd>{CmdTap::cmd(Cmd::CmdGetTranscodeProgress, 0)});
    ClipTranscodeTask t = task(0);
    EXPECT_EQ(t.state, quint32(ClipTranscodeTask::Started));
    EXPECT_EQ(t.statusText, QStringLiteral("Clip Transcode started."));
    EXPECT_EQ(t.transcodeFile.fileId, 20);
    ASSERT_EQ(link.transcodeStarts().size(), 1u);
    EXPECT_EQ(link.transcodeStarts()[0].substr(0, 4), "TRSA");
    EXPECT_EQ(link.transcodeStarts()[0].size(), 4u + 17u);

    // While it runs: the same clip is refused with 2, another one waits
    // without being started.
    EXPECT_EQ(add(QStringLiteral("111A"), 10), ClipTranscodeMgr::InProgress);
    EXPECT_EQ(add(QStringLiteral("222B"), 11), 0);
    EXPECT_TRUE(tap->take().empty());

    // Progress: 0 is no start yet; the first rise tells the waiting
    // transfers once; a lower value and a missing answer change nothing.
    struct Step {
        bool ok;
        int value;
        quint32 state;
        int progress;
        bool reported;
    };
    const Step steps[] = {{true, 0, ClipTranscodeTask::Started, 0, true},
                          {true, 30, ClipTranscodeTask::Processing, 30, true},
                          {true, 20, ClipTranscodeTask::Processing, 30, true},
                          {false, -1, ClipTranscodeTask::Processing, 30, false},
                          {true, 60, ClipTranscodeTask::Processing, 60, true}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.value);
        owner.reports.clear();
        EXPECT_EQ(progress(0, s.ok, s.value), std::vector<QueuedCmd>{CmdTap::cmd(Cmd::CmdGetTranscodeProgress, 0)});
        EXPECT_EQ(task(0).state, s.state);
        EXPECT_EQ(task(0).progress, s.progress);
        EXPECT_EQ(owner.reports.size(), s.reported ? 1 : 0);
        EXPECT_EQ(notices(), s.value == 30 ? std::vector<bool>{true} : std::vector<bool>{});
    }

    // The server stops answering with a number and the files are complete:
    // Completed, and the queued transcode starts.
    finishOnServer(10, 20);
    EXPECT_EQ(progress(0, false, 5), std::vector<QueuedCmd>{CmdTap::cmd(Cmd::CmdClipTranscode, 1)});
    t = task(0);
    EXPECT_EQ(t.state, quint32(ClipTranscodeTask::Completed));
    EXPECT_EQ(t.progress, 100);
    EXPECT_EQ(t.statusText, QStringLiteral("Clip Transcode completed."));
    EXPECT_FALSE(mgr().CheckProgress(0)) << "polling ends";

    // Done: 4 while the source links the file; once the file is gone the
    // request makes a new task under the old id.
    EXPECT_EQ(add(QStringLiteral("111A"), 10, 20), ClipTranscodeMgr::AlreadyDone);
    EXPECT_EQ(add(QStringLiteral("111A"), 10, -1), 0);
    EXPECT_EQ(task(0).state, quint32(ClipTranscodeTask::Queued));
    EXPECT_EQ(tasksOf(mgr()).size(), 2);
    EXPECT_FALSE(mgr().AbortTranscode(QStringLiteral("999F")));
}

TEST_F(TranscodeLink, AStoppedTranscodeRestartsOnceOnlyWhenItsPartialFileWent)
{
    struct Case {
        const char* name;
        bool partialGoes;
    };
    for (const Case& c : {Case{"partial file gone", true}, Case{"partial file stays", false}}) {
        SCOPED_TRACE(c.name);
        mgr().AbortTranscode(QStringLiteral("111A"));
        tap->take();
        waiterTap->take();
        ASSERT_EQ(add(QStringLiteral("111A"), 10), 0);
        const int id = 0;   // a finished task's id is taken again
        tap->take();
        start(id);
        const quint16 partial = task(id).transcodeFile.fileId;
        if (c.partialGoes)
            srv.fileTable().onFileDeleted(partial);
        owner.reports.clear();
        const std::vector<QueuedCmd> next = progress(id, false, 3);
        ClipTranscodeTask t = task(id);
        if (!c.partialGoes) {
            EXPECT_EQ(t.state, quint32(ClipTranscodeTask::Failed));
            EXPECT_EQ(t.errorCode, 9u);
            EXPECT_EQ(t.statusText, QStringLiteral("Clip Transcode failed. error code : [9]."));
            EXPECT_TRUE(next.empty());
            EXPECT_EQ(notices(), std::vector<bool>{false});
            continue;
        }
        EXPECT_EQ(t.state, quint32(ClipTranscodeTask::Queued));
        EXPECT_EQ(t.retryCount, 1);
        EXPECT_EQ(t.statusText, QStringLiteral("Clip Transcode failed. Will retry. Retry time : [1]."));
        EXPECT_EQ(next, std::vector<QueuedCmd>{CmdTap::cmd(Cmd::CmdClipTranscode, id)});
        EXPECT_TRUE(notices().empty());

        // The restart writes a new file under a new name.
        QThread::msleep(2);   // the names carry milliseconds
        const std::size_t starts = link.transcodeStarts().size();
        start(id);
        const std::vector<std::string> names = link.transcodeStarts();
        ASSERT_EQ(names.size(), starts + 1);
        EXPECT_NE(names[starts], names[starts - 1]);
        EXPECT_NE(task(id).transcodeFile.fileId, partial);
        // A second stop ends it even with the file gone.
        srv.fileTable().onFileDeleted(task(id).transcodeFile.fileId);
        EXPECT_TRUE(progress(id, false, 3).empty());
        t = task(id);
        EXPECT_EQ(t.state, quint32(ClipTranscodeTask::Failed));
        EXPECT_EQ(t.errorCode, 9u);
        EXPECT_EQ(notices(), std::vector<bool>{false});
    }
}

TEST_F(TranscodeLink, RefusedStartsAndAbortsTellTheWaitingTransfers)
{
    struct Case {
        const char* name;
        int answer;
        bool fileAppears;
        quint32 code;
    };
    // The server's number, or 9 when it was not connected or no file came.
    const Case cases[] = {{"refused by the server", 3, true, 3},
                          {"not connected", 9, true, 9},
                          {"no file appeared", 0, false, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mgr().AbortTranscode(QStringLiteral("222B"));
        ASSERT_EQ(add(QStringLiteral("111A"), 10), 0);
        ASSERT_EQ(add(QStringLiteral("222B"), 11), 0);
        tap->take();
        waiterTap->take();
        link.answerTranscodeStart(c.answer);
        makeFiles = c.fileAppears;
        // The next queued one is started at once.
        EXPECT_EQ(start(0), std::vector<QueuedCmd>{CmdTap::cmd(Cmd::CmdClipTranscode, 1)});
        makeFiles = true;
        const ClipTranscodeTask t = task(0);
        EXPECT_EQ(t.state, quint32(ClipTranscodeTask::Failed));
        EXPECT_EQ(t.errorCode, c.code);
        EXPECT_EQ(t.progress, -1);
        EXPECT_EQ(notices(), std::vector<bool>{false});
    }

    // A running transcode is aborted on the server; the task ends whether
    // or not its file goes, and the next one starts.
    start(1);
    ASSERT_EQ(task(1).state, quint32(ClipTranscodeTask::Started));
    ASSERT_EQ(add(QStringLiteral("111A"), 10), 0);
    tap->take();
    EXPECT_TRUE(mgr().AbortTranscode(QStringLiteral("222B")));
    EXPECT_EQ(link.transcodeAborts(), std::vector<uint32_t>{11});
    EXPECT_EQ(task(1).state, quint32(ClipTranscodeTask::Canceled));
    EXPECT_EQ(task(1).statusText, QStringLiteral("Clip Transcode aborted."));
    EXPECT_EQ(tap->take(), std::vector<QueuedCmd>{CmdTap::cmd(Cmd::CmdClipTranscode, 0)});
    EXPECT_FALSE(mgr().AbortTranscode(QStringLiteral("222B"))) << "a finished task refuses";

    // Completed without ever reporting progress: the waiting transfers go.
    start(0);
    waiterTap->take();
    finishOnServer(10, task(0).transcodeFile.fileId);
    progress(0, false, 5);
    EXPECT_EQ(task(0).state, quint32(ClipTranscodeTask::Completed));
    EXPECT_EQ(notices(), std::vector<bool>{true});
}
