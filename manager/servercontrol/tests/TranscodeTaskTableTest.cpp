// The transcode manager's task table without a server: the answers of a
// request (codec, joining a queued task, reuse of a finished task's id),
// aborts by state, and a start that finds no server.
#include <gtest/gtest.h>

#include <QVector>

#include "ClipTranscodeMgr.h"
#include "ServerCtrlModule.h"
#include "ServerStatuDelegate.h"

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
