// thumbnail-latency: time from a thumbnail request to its push, against a
// simulated server on loopback that serves one-frame 1920 x 1080 MXF files
// made by ffmpeg (MPEG-2, XAVC AVC-Intra 100, DNxHD 120), decoded through
// the media file library of the build.
//   uncached: every request a new frame (download, decode, scale, push)
//   cached:   frames already made (answered from the cache)
//
//   thumbnail-latency [--uncached 50] [--cached 2000]

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "FigureArgs.h"
#include "FileIoBinding.h"
#include "ManagerSettings.h"
#include "ManagerTestHarness.h"
#include "QVRDeviceCtrl.h"
#include "QVRDeviceManager.h"
#include "ServerCtrlModule.h"
#include "ServerFileInfo.h"
#include "ThumbnailManager.h"
#include "FigureStats.h"

namespace {

using Clock = std::chrono::steady_clock;

class TimingSink : public RegistryPushSink {
public:
    TimingSink() { QVRDeviceManager::setPushSink(this); }
    ~TimingSink() override { QVRDeviceManager::setPushSink(nullptr); }
    void toSubscribers(qint16, const QByteArray&, int) override {}
    void toKind(qint16, const QByteArray&, int) override {}
    void toClient(const QString&, qint16 id, const QByteArray&, int) override
    {
        if (id != 114)
            return;
        std::lock_guard<std::mutex> lock(m_lock);
        m_last = Clock::now();
        m_count.fetch_add(1);
    }
    int count() const { return m_count.load(); }
    Clock::time_point last()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_last;
    }

private:
    std::mutex m_lock;
    Clock::time_point m_last;
    std::atomic<int> m_count{0};
};

} // namespace

int main(int argc, char** argv)
{
    long uncachedArg = 50;
    long cachedArg = 2000;
    kuvobench::FigureArgs("thumbnail-latency [--uncached 50] [--cached 2000]\n"
                          "  thumbnail request to its push: frames made anew (download, decode, scale,\n"
                          "  push) and frames answered from the cache.\n")
        .option("--uncached", &uncachedArg, 1, 1000000)
        .option("--cached", &cachedArg, 1, 100000000)
        .parse(argc, argv);
    const int uncached = int(uncachedArg);
    const int cached = int(cachedArg);
    QTemporaryDir data;
    setenv("PROGRAMDATA", data.path().toLocal8Bit().constData(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);

    FileIoBinding::instance().bind(KUFILEIO_PATH);
    if (!FileIoBinding::instance().isLoaded()) {
        std::fprintf(stderr, "cannot load %s\n", KUFILEIO_PATH);
        return 1;
    }
    TimingSink sink;
    qvrm_test::ManagerHarness h;
    if (!h.start())
        return 1;
    qvrm_test::SimServer* sim = nullptr;
    QVRDeviceManager::CtrlPtr ctrl =
        h.startServer("127.0.0.2", 0x15000031u, {qvrm_test::simClip(10, "111A", 0x11)}, &sim);
    if (!ctrl)
        return 1;
    ManagerSettings::instance()->setThumbnailCacheSize(3 * uncached + 1);
    const QString client = QStringLiteral("QVR:127.0.0.1:41001");
    const struct {
        const char* name;
        const char* encode;
    } codecs[] = {
        {"MPEG-2", "-c:v mpeg2video -q:v 2"},
        {"XAVC (AVC-Intra 100)", "-c:v libx264 -pix_fmt yuv422p10le -x264-params avcintra-class=100"},
        {"DNxHD 120", "-c:v dnxhd -b:v 120M -pix_fmt yuv422p"},
    };
    std::printf("thumbnail latency, request to push 114 handed to the client registry (1920x1080 MXF -> 480x270)\n");
    int frameBase = 0;
    for (const auto& codec : codecs) {
        const QString mxf = data.filePath(QStringLiteral("frame.mxf"));
        const std::string command = "ffmpeg -loglevel error -y -f lavfi -i testsrc2=s=1920x1080:r=25 -frames:v 1 " +
                                    std::string(codec.encode) + " -f mxf " + mxf.toStdString();
        if (std::system(command.c_str()) != 0)
            return 1;
        QFile f(mxf);
        if (!f.open(QIODevice::ReadOnly))
            return 1;
        const QByteArray bytes = f.readAll();
        sim->model().PutFile("/RXC7100/InternalStorage1/C1010.mxf",
                             std::vector<uint8_t>(bytes.begin(), bytes.end()));

        std::vector<double> first;
        for (int i = 0; i < uncached; ++i) {
            const int before = sink.count();
            const Clock::time_point t0 = Clock::now();
            if (!ctrl->requestThumbnail(QStringLiteral("111A"), frameBase + i, client)
                || !qvrm_test::pumpUntil([&] { return sink.count() > before; }, 20000)) {
                std::fprintf(stderr, "no thumbnail for frame %d\n", i);
                return 1;
            }
            first.push_back(std::chrono::duration<double, std::milli>(sink.last() - t0).count());
        }
        std::vector<double> again;
        for (int i = 0; i < cached; ++i) {
            const int before = sink.count();
            const Clock::time_point t0 = Clock::now();
            // Answered inside the call.
            if (!ctrl->requestThumbnail(QStringLiteral("111A"), frameBase + i % uncached, client) ||
                sink.count() != before + 1) {
                std::fprintf(stderr, "cached frame %d not answered at once\n", i % uncached);
                return 1;
            }
            again.push_back(std::chrono::duration<double, std::milli>(sink.last() - t0).count());
        }
        // The parts of an uncached request on their own.
        std::vector<double> download, decode;
        qvr::ClipInfo clip;
        if (!ctrl->clipCopy(QStringLiteral("111A"), &clip))
            return 1;
        ServerFileInfo file;
        QVRDeviceCtrl::clipToFileInfo(clip, file);
        const QString out = data.filePath(QStringLiteral("part.mxf"));
        for (int i = 0; i < uncached; ++i) {
            const Clock::time_point t0 = Clock::now();
            if (!ctrl->module().Download1FrameMxf(&file, out, i))
                return 1;
            const Clock::time_point t1 = Clock::now();
            if (ThumbnailManager::decodeThumbnailFile(out, clip).isNull())
                return 1;
            const Clock::time_point t2 = Clock::now();
            download.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
            decode.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
        }
        std::printf("%s\n", codec.name);
        std::printf("  uncached (download + decode): n=%d p50 %.2f ms p99 %.2f ms\n", uncached,
                    kuvobench::Percentile(first, 0.5), kuvobench::Percentile(first, 0.99));
        std::printf("  cached:                       n=%d p50 %.4f ms p99 %.4f ms\n", cached,
                    kuvobench::Percentile(again, 0.5), kuvobench::Percentile(again, 0.99));
        std::printf("  of which the download alone:  n=%d p50 %.2f ms p99 %.2f ms\n", uncached,
                    kuvobench::Percentile(download, 0.5), kuvobench::Percentile(download, 0.99));
        std::printf("  of which the decode alone:    n=%d p50 %.2f ms p99 %.2f ms\n", uncached,
                    kuvobench::Percentile(decode, 0.5), kuvobench::Percentile(decode, 0.99));
        frameBase += 1000;
    }
    ctrl.reset();
    h.stop();
    return 0;
}
