// Command queues of the server control: routing, superseding, spacing of
// play-speed commands, exclusive commands and the two-output rendezvous,
// delayed commands. The server operations are replaced by a recorder.

#include "CmdRecorder.h"
#include "ServerCtrlModule.h"

#include <gtest/gtest.h>

#include <QDateTime>

using namespace std::chrono;

namespace {

Cmd speedCmd(ServerCtrlModule* m, int port, int speed)
{
    CmdParam p;
    p.ints = {port, speed, 2, 0};
    return Cmd(m, Cmd::CmdChangePlaySpeed, p);
}

Cmd portCmd(ServerCtrlModule* m, int kind, QVector<qint32> ints, QVector<bool> flags = {})
{
    CmdParam p;
    p.ints = std::move(ints);
    p.flags = std::move(flags);
    return Cmd(m, kind, p);
}

qint64 msBetween(steady_clock::time_point a, steady_clock::time_point b)
{
    return duration_cast<microseconds>(b - a).count() / 1000;
}

class QueueTest : public ::testing::Test
{
protected:
    void SetUp() override { rec.attach(module.dispatcher()); }
    void TearDown() override
    {
        rec.release();
        module.dispatcher().stopThreads();
    }
    SvrTaskDispatcher& d() { return module.dispatcher(); }

    ServerCtrlModule module;
    CmdRecorder rec;
};

} // namespace

TEST(CmdTest, KindNamesAndPorts)
{
    EXPECT_EQ(Cmd::kindName(33), "CmdChangePlaySpeed");
    EXPECT_EQ(Cmd::kindName(41), "CmdLoopPlaySetup");
    EXPECT_EQ(Cmd::kindName(0), "CmdGetFileList");
    EXPECT_EQ(Cmd::kindName(53), "CmdQuit");
    EXPECT_TRUE(Cmd::kindName(10).isEmpty());
    EXPECT_TRUE(Cmd::kindName(54).isEmpty());
    EXPECT_TRUE(Cmd::kindName(-1).isEmpty());

    CmdParam p;
    p.ints = {5};
    EXPECT_EQ(Cmd(nullptr, Cmd::CmdChangePlaySpeed, p).port(), 5);
    EXPECT_EQ(Cmd(nullptr, Cmd::CmdTlvCharInOut, p).port(), -1);
    EXPECT_EQ(Cmd(nullptr, Cmd::CmdTlvCharSuper, p).port(), -1);
    EXPECT_EQ(Cmd(nullptr, Cmd::CmdChangePlaySpeed).port(), -1);
}

TEST(CmdTest, SupersedeKeys)
{
    struct Case { int kind; QVector<qint32> a, b; QVector<bool> fa, fb; bool equal; };
    const Case cases[] = {
        {Cmd::CmdChangePlaySpeed, {1, 50}, {1, -200}, {}, {}, true},
        {Cmd::CmdChangePlaySpeed, {1, 50}, {2, 50}, {}, {}, false},
        {Cmd::CmdCueupAndPlay, {3, 0}, {3, 9}, {}, {}, true},
        {Cmd::CmdCheckCapacity, {}, {}, {}, {}, true},
        {Cmd::CmdGetFileList, {}, {}, {}, {}, true},
        {Cmd::CmdRecStartAll, {1}, {1}, {}, {}, false},   // never
        {Cmd::CmdVflNext, {1, 0}, {1, 0}, {}, {}, false}, // never
        {Cmd::CmdSetFtcUbMode, {}, {}, {true}, {true}, true},
        {Cmd::CmdSetFtcUbMode, {}, {}, {true}, {false}, false},
        {Cmd::CmdModifyClipTC, {7}, {7}, {true}, {false}, false},
    };
    for (const Case& c : cases) {
        CmdParam pa, pb;
        pa.ints = c.a;
        pb.ints = c.b;
        pa.flags = c.fa;
        pb.flags = c.fb;
        EXPECT_EQ(Cmd(nullptr, c.kind, pa) == Cmd(nullptr, c.kind, pb), c.equal) << "kind " << c.kind;
    }
    CmdParam p;
    p.ints = {1};
    EXPECT_FALSE(Cmd(nullptr, Cmd::CmdChangePlaySpeed, p) == Cmd(nullptr, Cmd::CmdCueupAndPlay, p));
}

TEST_F(QueueTest, RoutingByPgmPortAndKind)
{
    struct Case { int pgm1Port; Cmd cmd; int queue; };
    d().setPgm1Port(3);
    EXPECT_EQ(d().queueOf(speedCmd(&module, 3, 100)), 0);
    EXPECT_EQ(d().queueOf(speedCmd(&module, 4, 100)), 1);
    EXPECT_EQ(d().queueOf(portCmd(&module, Cmd::CmdRecStartAll, {1})), 0);
    EXPECT_EQ(d().queueOf(portCmd(&module, Cmd::CmdRecStart, {5})), 0);
    EXPECT_EQ(d().queueOf(Cmd(&module, Cmd::CmdGetFileList)), 2);
    EXPECT_EQ(d().queueOf(portCmd(&module, Cmd::CmdMeltStop, {1, 2})), 2);
    EXPECT_EQ(d().queueOf(portCmd(&module, Cmd::CmdTlvCharInOut, {1})), 1);
    // No program outputs: every real port goes to queue 1, the port-less
    // superimpose kinds to queue 0.
    d().setPgm1Port(-1);
    EXPECT_EQ(d().queueOf(speedCmd(&module, 0, 100)), 1);
    EXPECT_EQ(d().queueOf(portCmd(&module, Cmd::CmdTlvCharInOut, {1})), 0);
    EXPECT_EQ(d().queueOf(portCmd(&module, Cmd::CmdTlvCharSuper, {})), 0);
    // Ignored kinds.
    EXPECT_EQ(d().queueOf(Cmd(&module, Cmd::CmdSyncPgms)), -1);
    EXPECT_EQ(d().queueOf(Cmd(&module, Cmd::CmdQuit)), -1);
    d().addCmd(Cmd(&module, Cmd::CmdSyncPgms));
    d().addCmd(Cmd(&module, Cmd::CmdQuit));
    for (int n = 0; n < 3; ++n)
        EXPECT_EQ(d().procThread(n).pendingCount(), 0);
}

TEST_F(QueueTest, CommandsRunOnTheirQueueThreads)
{
    d().setPgm1Port(2);
    d().startThreads();
    d().addCmd(speedCmd(&module, 2, 100));
    d().addCmd(speedCmd(&module, 5, 100));
    d().addCmd(Cmd(&module, Cmd::CmdCheckCapacity));
    ASSERT_TRUE(rec.waitFor(3));
    for (const RunRecord& r : rec.runs()) {
        if (r.kind == Cmd::CmdCheckCapacity)
            EXPECT_EQ(r.thread, &d().procThread(2));
        else if (r.ints[0] == 2)
            EXPECT_EQ(r.thread, &d().procThread(0));
        else
            EXPECT_EQ(r.thread, &d().procThread(1));
    }
}

TEST_F(QueueTest, PendingSpeedCommandsAreSupersededPerPort)
{
    d().setPgm1Port(-1);
    d().startThreads();
    d().addCmd(Cmd(&module, Cmd::CmdCueupAndPlay, CmdRecorder::holdParam()));
    ASSERT_TRUE(rec.waitHeld());
    const int speeds[] = {100, 50, -200, 0, 300};
    for (int s : speeds)
        d().addCmd(speedCmd(&module, 1, s));
    EXPECT_EQ(d().procThread(1).pendingCount(), 1);
    d().addCmd(speedCmd(&module, 2, 75));
    d().addCmd(speedCmd(&module, 2, 25));
    EXPECT_EQ(d().procThread(1).pendingCount(), 2);
    rec.release();
    ASSERT_TRUE(rec.waitFor(3));
    QThread::msleep(100); // nothing else may run
    const std::vector<RunRecord> runs = rec.runs();
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[1].kind, Cmd::CmdChangePlaySpeed);
    EXPECT_EQ(runs[1].ints.mid(0, 2), (QVector<qint32>{1, 300}));
    EXPECT_EQ(runs[2].ints.mid(0, 2), (QVector<qint32>{2, 25}));
}

TEST_F(QueueTest, SpeedCommandsAreSpaced)
{
    d().setPgm1Port(-1);
    d().startThreads();
    d().addCmd(Cmd(&module, Cmd::CmdCueupAndPlay, CmdRecorder::holdParam(1)));
    ASSERT_TRUE(rec.waitHeld());
    // Different ports, so nothing is superseded; one queue.
    d().addCmd(speedCmd(&module, 1, 100));                                  // after cue-up: at once
    d().addCmd(speedCmd(&module, 2, 50));                                   // >= 33 ms
    d().addCmd(portCmd(&module, Cmd::CmdLoopPlaySetup, {3, 1, 10, 20}));
    d().addCmd(speedCmd(&module, 3, -200));                                 // >= 66 ms
    d().addCmd(portCmd(&module, Cmd::CmdPortSyncMode, {}, {true}));        // queue 0: exclusive
    d().addCmd(speedCmd(&module, 4, 0));                                    // >= 33 ms after port 3
    rec.release();
    ASSERT_TRUE(rec.waitFor(7));
    std::vector<RunRecord> runs = rec.runs();
    std::vector<RunRecord> q1;
    for (const RunRecord& r : runs)
        if (r.thread == &d().procThread(1))
            q1.push_back(r);
    ASSERT_EQ(q1.size(), 6u);
    // Order as queued.
    EXPECT_EQ(q1[1].ints[0], 1);
    EXPECT_EQ(q1[2].ints[0], 2);
    EXPECT_EQ(q1[3].kind, Cmd::CmdLoopPlaySetup);
    EXPECT_EQ(q1[4].ints[0], 3);
    EXPECT_EQ(q1[5].ints[0], 4);
    EXPECT_GE(msBetween(q1[1].end, q1[2].start), 32);
    EXPECT_GE(msBetween(q1[3].end, q1[4].start), 65);
    EXPECT_GE(msBetween(q1[4].end, q1[5].start), 32);
}

TEST_F(QueueTest, PortSyncModeDoesNotResetTheSpacing)
{
    // All on queue 0: the port sync mode command is exclusive.
    d().setPgm1Port(1);
    d().startThreads();
    d().addCmd(Cmd(&module, Cmd::CmdCueupAndPlay, CmdRecorder::holdParam(1)));
    ASSERT_TRUE(rec.waitHeld());
    d().addCmd(portCmd(&module, Cmd::CmdLoopPlaySetup, {1, 1, 10, 20}));
    d().addCmd(portCmd(&module, Cmd::CmdPortSyncMode, {}, {true}));
    d().addCmd(speedCmd(&module, 1, 50));
    rec.release();
    ASSERT_TRUE(rec.waitFor(4));
    const std::vector<RunRecord> runs = rec.runs();
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[2].kind, Cmd::CmdPortSyncMode);
    EXPECT_EQ(runs[3].kind, Cmd::CmdChangePlaySpeed);
    // Still 66 ms after the loop-play set-up.
    EXPECT_GE(msBetween(runs[1].end, runs[3].start), 65);
}

TEST_F(QueueTest, ExclusiveWithOnePgmQueuesNoPartner)
{
    d().setPgmCount(1);
    d().setPgm1Port(0);
    d().addCmd(portCmd(&module, Cmd::CmdRecStartAll, {1}));
    EXPECT_EQ(d().procThread(0).pendingCount(), 1);
    EXPECT_EQ(d().procThread(1).pendingCount(), 0);
    d().startThreads();
    ASSERT_TRUE(rec.waitFor(1));
    EXPECT_EQ(rec.runs()[0].thread, &d().procThread(0));
}

TEST_F(QueueTest, ExclusiveWithTwoPgmsHoldsTheSecondQueue)
{
    d().setPgmCount(2);
    d().setPgm1Port(0);
    d().startThreads();
    // Queue 1 is busy with an earlier command.
    d().addCmd(Cmd(&module, Cmd::CmdCueupAndPlay, CmdRecorder::holdParam(5)));
    ASSERT_TRUE(rec.waitHeld());
    d().addCmd(portCmd(&module, Cmd::CmdRecStopAll, {}, {false}));
    d().addCmd(speedCmd(&module, 5, 100)); // behind the partner on queue 1
    QThread::msleep(100);
    EXPECT_TRUE(rec.runs().empty()) << "the exclusive command must wait for queue 1";
    rec.release();
    ASSERT_TRUE(rec.waitFor(3));
    const std::vector<RunRecord> runs = rec.runs();
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].kind, Cmd::CmdCueupAndPlay);
    EXPECT_EQ(runs[1].kind, Cmd::CmdRecStopAll);
    EXPECT_EQ(runs[1].thread, &d().procThread(0));
    EXPECT_EQ(runs[2].kind, Cmd::CmdChangePlaySpeed);
    EXPECT_TRUE(runs[0].end <= runs[1].start);
    EXPECT_TRUE(runs[1].end <= runs[2].start);
}

TEST_F(QueueTest, ExclusivePlaylistLoadForSecondPgmCannotDeadlock)
{
    d().setPgmCount(2);
    d().setPgm1Port(0);
    // Port 4 is not PGM 1's, but an exclusive playlist load must not share
    // queue 1 with its own rendezvous partner.
    const Cmd load = portCmd(&module, Cmd::CmdLoadPlaylist, {4, 0}, {true});
    EXPECT_EQ(d().queueOf(load), 0);
    const Cmd plain = portCmd(&module, Cmd::CmdLoadPlaylist, {4, 0}, {false});
    EXPECT_EQ(d().queueOf(plain), 1);
    d().startThreads();
    d().addCmd(load);
    d().addCmd(speedCmd(&module, 4, 100));
    ASSERT_TRUE(rec.waitFor(2));
    const std::vector<RunRecord> runs = rec.runs();
    EXPECT_EQ(runs[0].kind, Cmd::CmdLoadPlaylist);
    EXPECT_EQ(runs[1].kind, Cmd::CmdChangePlaySpeed);
}

TEST_F(QueueTest, UnpairedExclusiveNeverWaits)
{
    // Queued while one output was configured; a second output appears
    // before it runs: it has no partner and must not wait for one.
    d().setPgmCount(1);
    d().setPgm1Port(0);
    d().addCmd(portCmd(&module, Cmd::CmdRecStartAll, {1}));
    d().setPgmCount(2);
    d().startThreads();
    ASSERT_TRUE(rec.waitFor(1, 3000));
}

TEST_F(QueueTest, StopReleasesARendezvousWaiter)
{
    d().setPgmCount(2);
    d().setPgm1Port(0);
    d().startThreads();
    d().addCmd(Cmd(&module, Cmd::CmdCueupAndPlay, CmdRecorder::holdParam(5)));
    ASSERT_TRUE(rec.waitHeld());
    d().addCmd(portCmd(&module, Cmd::CmdRecStartAll, {1}));
    QThread::msleep(50); // queue 0 waits at the rendezvous
    std::thread releaser([this] {
        QThread::msleep(200);
        rec.release();
    });
    d().stopThreads();
    releaser.join();
    for (int n = 0; n < 3; ++n)
        EXPECT_FALSE(d().procThread(n).isRunning());
}

TEST_F(QueueTest, DelayedCommandsRunWhenDue)
{
    d().setPgm1Port(-1);
    const QDateTime now = QDateTime::currentDateTime();
    d().addDelayedCmd(portCmd(&module, Cmd::CmdCueupAndPlay, {1, 10, 0, 0, 0}), now.addSecs(-1));
    d().addDelayedCmd(portCmd(&module, Cmd::CmdCueupAndPlay, {2, 20, 0, 0, 0}), now.addSecs(3600));
    d().addDelayedCmd(portCmd(&module, Cmd::CmdCueupAndPlay, {3, 30, 0, 0, 0}), now);
    EXPECT_EQ(d().delayedCount(), 3);
    d().processRetryCmds();
    EXPECT_EQ(d().delayedCount(), 1);
    // Queued, not yet run: the threads are not started.
    EXPECT_EQ(d().procThread(1).pendingCount(), 2);
    d().startThreads();
    ASSERT_TRUE(rec.waitFor(2));
    const std::vector<RunRecord> runs = rec.runs();
    EXPECT_EQ(runs[0].ints[0], 1);
    EXPECT_EQ(runs[1].ints[0], 3);
    // Still held: runs at a later pass once due.
    d().processRetryCmds();
    EXPECT_EQ(d().delayedCount(), 1);
}

TEST_F(QueueTest, CommandsWaitForTheThreadsAndStopDropsThem)
{
    d().setPgm1Port(-1);
    d().addCmd(speedCmd(&module, 1, 100));
    d().addCmd(Cmd(&module, Cmd::CmdGetFileList));
    EXPECT_EQ(d().procThread(1).pendingCount(), 1);
    EXPECT_EQ(d().procThread(2).pendingCount(), 1);
    d().startThreads();
    ASSERT_TRUE(rec.waitFor(2));
    d().stopThreads();
    d().addCmd(speedCmd(&module, 1, 50));
    d().procThread(1).stop();
    // Only the quit marker is left: the pending speed command was dropped.
    EXPECT_EQ(d().procThread(1).pendingCount(), 1);
    d().startThreads();
    QThread::msleep(100);
    EXPECT_EQ(rec.runs().size(), 2u);
}
