// A 1 GiB clip copied from one simulated server to another on loopback,
// twice over: through the destination server's transfer task manager (the
// request as a client makes it, to the session's completion callback and to
// the task's last report with the clip made), and as a raw server-to-server
// transfer of a file of the same size by the session alone (start to
// callback). Prints MB/s (10^6 bytes per second) of each run and the
// interval between the task's progress pushes (p50, p90, max).
//
//   build/bench/ClipTransferMgrBench [RUNS]      (default 3)

#include <QCoreApplication>
#include <QMutex>
#include <QString>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "SimClipPushes.h"
#include "ClipTransferMgr.h"
#include "FigureArgs.h"
#include "ManagerTestHarness.h"
#include "QVRDeviceCtrl.h"
#include "QVRDeviceManager.h"
#include "ServerCtrlModule.h"
#include "ServerSdk.h"
#include "SimServerModel.h"
#include "XAVCServerClass.h"
#include "FigureStats.h"

namespace {

using Clock = std::chrono::steady_clock;
using qvrm_test::SimServer;

constexpr uint64_t kSize = uint64_t(1) << 30;
constexpr uint32_t kFrames = uint32_t(kSize / 4096);   // the simulated server's bytes per frame
const QString kClient = QStringLiteral("QVR:127.0.0.1:41999");

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }
double mbPerSecond(double s) { return s > 0 ? double(kSize) / s / 1e6 : 0; }

// The end callback of a session: timed, then passed on (to the task
// manager, or nowhere for the raw runs).
class TimedEnd : public XAVCServer::FileTransferCallback {
public:
    explicit TimedEnd(XAVCServer::FileTransferCallback* next) : m_next(next) {}
    void OnTransferComplete(int32_t id, int32_t result) override
    {
        set(0);
        if (m_next)
            m_next->OnTransferComplete(id, result);
    }
    void OnTransferError(int32_t id, int32_t result) override
    {
        set(1);
        if (m_next)
            m_next->OnTransferError(id, result);
    }
    void OnTransferAbort(int32_t id, int32_t result) override
    {
        set(2);
        if (m_next)
            m_next->OnTransferAbort(id, result);
    }
    void reset()
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_outcome = -1;
    }
    // The outcome (0 completed) and its time; -1 when none came in time.
    int wait(int ms, Clock::time_point* at)
    {
        std::unique_lock<std::mutex> g(m_lock);
        m_cv.wait_for(g, std::chrono::milliseconds(ms), [&] { return m_outcome >= 0; });
        *at = m_at;
        return m_outcome;
    }
    int outcome(Clock::time_point* at)
    {
        std::lock_guard<std::mutex> g(m_lock);
        *at = m_at;
        return m_outcome;
    }

private:
    void set(int outcome)
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_outcome = outcome;
        m_at = Clock::now();
        m_cv.notify_all();
    }
    XAVCServer::FileTransferCallback* m_next;
    std::mutex m_lock;
    std::condition_variable m_cv;
    int m_outcome = -1;
    Clock::time_point m_at;
};

// Progress pushes (106) to the bench's client, with their times.
class ProgressSink : public RegistryPushSink {
public:
    ProgressSink() { QVRDeviceManager::setPushSink(this); }
    ~ProgressSink() override { QVRDeviceManager::setPushSink(nullptr); }
    void toSubscribers(qint16, const QByteArray&, int) override {}
    void toKind(qint16, const QByteArray&, int) override {}
    void toClient(const QString& clientId, qint16 id, const QByteArray& payload, int) override
    {
        if (id != 106 || clientId != kClient)
            return;
        QDataStream ds(payload);
        ds.setVersion(QDataStream::Qt_5_15);
        QString server, source[2];
        qint32 kind = 0, progress = 0;
        qvr::ClipInfo clip;
        ds >> server >> kind >> source[0] >> source[1] >> clip >> progress;
        QMutexLocker lock(&m_lock);
        m_pushes.push_back({Clock::now(), progress});
    }
    struct Push {
        Clock::time_point at;
        int progress;
    };
    std::vector<Push> take()
    {
        QMutexLocker lock(&m_lock);
        std::vector<Push> out;
        out.swap(m_pushes);
        return out;
    }
    bool ended()
    {
        QMutexLocker lock(&m_lock);
        return !m_pushes.empty() && (m_pushes.back().progress >= 100 || m_pushes.back().progress < 0);
    }

private:
    QMutex m_lock;
    std::vector<Push> m_pushes;
};

XAVCServer::TransferEndpoint endpoint(const QString& host, const std::string& name)
{
    XAVCServer::TransferEndpoint e;
    std::strncpy(e.host, host.toLatin1().constData(), sizeof e.host - 1);
    std::strncpy(e.fileName, name.c_str(), sizeof e.fileName - 1);
    return e;
}

}  // namespace

int main(int argc, char** argv)
{
    long runsArg = 3;
    kuvobench::FigureArgs("ClipTransferMgrBench [RUNS]\n"
                          "  a 1 GiB clip through the transfer task manager and as a raw transfer between\n"
                          "  two simulated servers, RUNS times each (1 to 10, default 3).\n")
        .count(&runsArg, 1, 10)
        .parse(argc, argv);
    QCoreApplication app(argc, argv);
    const int runs = int(runsArg);
    ProgressSink sink;
    qvrm_test::ManagerHarness h;
    h.options().ctrlReadyWaitMs = 5000;
    if (!h.start()) {
        std::fprintf(stderr, "the registry did not start\n");
        return 1;
    }
    SimServer* sa = nullptr;
    SimServer* sb = nullptr;
    QVRDeviceManager::CtrlPtr a =
        h.startServer("127.0.41.1", 0x12000301u, {qvrm_test::simClip(10, "111A", 0x31, kFrames)}, &sa);
    QVRDeviceManager::CtrlPtr b = h.startServer("127.0.41.2", 0x12000302u, {}, &sb);
    if (!a || !b || !h.registry().registerNotification(b->serverId(), kClient, 1024)) {
        std::fprintf(stderr, "the simulated servers did not come up\n");
        return 1;
    }
    // Received files become clips: their records reach the manager as pushes.
    SimPushClient* push = sb->push.get();
    ForwardClipChanges(sb->model(), push);
    ClipTransferMgr* mgr = b->module().transferMgr();
    TimedEnd managed(mgr);
    b->module().serverSdk()->SetTransferCallback(&managed);

    std::printf("1 GiB clip from %s to %s on loopback, %d runs; progress polled every %d ms\n",
                a->serverId().toLatin1().constData(), b->serverId().toLatin1().constData(), runs,
                ClipTransferMgr::pollDelayMs());
    std::vector<double> managedToCallback, managedToMade, raw, intervals;
    int failures = 0;
    for (int run = 0; run < runs; ++run) {
        const QString clip = QStringLiteral("2%1A").arg(21 + run);
        sink.take();
        managed.reset();
        const Clock::time_point start = Clock::now();
        if (b->transferClipsFrom(a, {{QStringLiteral("111A"), clip}}, kClient) != 0) {
            ++failures;
            continue;
        }
        const bool ended = qvrm_test::pumpUntil([&] { return sink.ended(); }, 600000);
        Clock::time_point done;
        const int outcome = managed.outcome(&done);
        const std::vector<ProgressSink::Push> pushes = sink.take();
        if (!ended || outcome != 0 || pushes.empty() || pushes.back().progress != 100) {
            std::printf("task manager run %d: failed (outcome %d)\n", run + 1, outcome);
            ++failures;
            continue;
        }
        // The whole file arrived: one more received file of the full size.
        int whole = 0;
        for (const std::string& name : sb->model().FileNames()) {
            SimStoredFile f;
            whole += name.rfind("IPT", 0) == 0 && sb->model().File(name, f, false) && f.size == kSize ? 1 : 0;
        }
        if (whole != run + 1 - failures) {
            std::printf("task manager run %d: the received file is not whole\n", run + 1);
            ++failures;
            continue;
        }
        managedToCallback.push_back(seconds(start, done));
        managedToMade.push_back(seconds(start, pushes.back().at));
        for (std::size_t i = 1; i < pushes.size(); ++i)
            intervals.push_back(seconds(pushes[i - 1].at, pushes[i].at) * 1000);
        std::printf("task manager run %d: %.3f s to the completion callback (%.0f MB/s), %.3f s to the clip made "
                    "(%.0f MB/s), %zu progress pushes\n",
                    run + 1, managedToCallback.back(), mbPerSecond(managedToCallback.back()), managedToMade.back(),
                    mbPerSecond(managedToMade.back()), pushes.size());
    }
    b->module().serverSdk()->SetTransferCallback(mgr);

    // The raw transfer: a session of its own on the destination, a file of
    // the same size, start to callback.
    sa->model().PutGeneratedFile("RAWBENCH.mxf", kSize);
    {
        XAVCServer::XAVCServerClass session;
        if (session.Open(sb->address.toStdString(), 0) != 0) {
            std::fprintf(stderr, "raw session: login failed\n");
            return 1;
        }
        TimedEnd end(nullptr);
        session.SetTransferCallback(&end);
        for (int run = 0; run < runs; ++run) {
            const std::string name = "RAW" + std::to_string(run) + ".mxf";
            end.reset();
            XAVCServer::TransferIds ids;
            const Clock::time_point start = Clock::now();
            Clock::time_point done;
            if (session.FileTransferWithCallback(endpoint(sa->address, "RAWBENCH.mxf"), endpoint(sb->address, name),
                                                 ids) != 0 ||
                end.wait(600000, &done) != 0) {
                std::printf("raw run %d: failed\n", run + 1);
                ++failures;
                continue;
            }
            raw.push_back(seconds(start, done));
            std::printf("raw transfer run %d: %.3f s (%.0f MB/s)\n", run + 1, raw.back(), mbPerSecond(raw.back()));
            sb->model().RemoveFile(name);
        }
        session.SetTransferCallback(nullptr);
        session.Close();
    }
    sb->model().SetClipObserver({});

    std::printf("\nmedian of %d runs, MB/s = 10^6 bytes per second:\n", runs);
    std::printf("  through ClipTransferMgr, start to completion callback: %.0f MB/s\n",
                mbPerSecond(kuvobench::Percentile(managedToCallback, 0.5)));
    std::printf("  through ClipTransferMgr, start to clip made (last push): %.0f MB/s\n",
                mbPerSecond(kuvobench::Percentile(managedToMade, 0.5)));
    std::printf("  raw XAVCServerTransfer, start to callback:            %.0f MB/s\n", mbPerSecond(kuvobench::Percentile(raw, 0.5)));
    std::printf("  interval between progress pushes: p50 %.1f ms, p90 %.1f ms, max %.1f ms (%zu intervals)\n",
                kuvobench::Percentile(intervals, 0.5), kuvobench::Percentile(intervals, 0.9), kuvobench::Percentile(intervals, 1.0), intervals.size());
    h.stop();
    return failures == 0 ? 0 : 1;
}
