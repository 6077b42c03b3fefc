// Thumbnails against a simulated server: the one-frame files are MXF files
// that ffmpeg writes at test time, decoded through the media file library
// (libKuFileIO.so of the build, found on the library path); RAW files are
// hand-made.

#include <gtest/gtest.h>

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "ChildProgram.h"
#include "ClipsFile.h"
#include "FileIoBinding.h"
#include "KuvoRawDevWatch.h"
#include "ManagerSettings.h"
#include "ManagerTestHarness.h"
#include "PlaylistsFile.h"
#include "QVRDeviceCtrl.h"
#include "RegistryTestSupport.h"
#include "ThumbnailManager.h"

namespace {

const QString kClient = QStringLiteral("QVR:127.0.0.1:41001");
const QString kOther = QStringLiteral("QVR:127.0.0.1:41002");
const QString kThird = QStringLiteral("QVR:127.0.0.1:41003");
constexpr uint32_t kSerial = 0x15000031u;   // model 21: files under /RXC7100/
const std::string kStorage = "/RXC7100/InternalStorage1/";

struct Thumbnail {
    QString server;
    QString clip;
    qint32 frame = 0;
    QImage image;
};

Thumbnail decodePush(const RecordedPush& p)
{
    Thumbnail t;
    QDataStream ds(p.payload);
    ds.setVersion(QDataStream::Qt_5_15);
    ds >> t.server >> t.clip >> t.frame >> t.image;
    return t;
}

std::vector<uint8_t> readBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray all = f.readAll();
    return std::vector<uint8_t>(all.begin(), all.end());
}

void putBigEndian(std::vector<uint8_t>& b, std::size_t at, uint64_t v, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i, v >>= 8)
        b[at + std::size_t(i)] = uint8_t(v);
}

// A RAW one-frame file: partition pack counts at 52 and 60, the essence
// element after 1024 + both counts, its frame's length in the low half of
// the element's 8-byte length field.
std::vector<uint8_t> rawFile(uint64_t headerBytes, uint64_t indexBytes, const std::vector<uint8_t>& frame,
                             uint32_t lengthField)
{
    std::vector<uint8_t> b(1024 + std::size_t(headerBytes) + std::size_t(indexBytes) + 24, 0);
    const uint8_t key[4] = {0x06, 0x0E, 0x2B, 0x34};
    std::copy(key, key + 4, b.begin());
    putBigEndian(b, 52, headerBytes, 8);
    putBigEndian(b, 60, indexBytes, 8);
    const std::size_t element = 1024 + std::size_t(headerBytes) + std::size_t(indexBytes);
    std::copy(key, key + 4, b.begin() + std::ptrdiff_t(element));
    b[element + 16] = 0x87;
    putBigEndian(b, element + 20, lengthField, 4);
    b.insert(b.end(), frame.begin(), frame.end());
    return b;
}

// The dominant channel of a pixel: 'r', 'g', 'b' or '?'.
char dominant(QRgb c)
{
    const int r = qRed(c), g = qGreen(c), b = qBlue(c);
    if (r > 150 && g < 80 && b < 80)
        return 'r';
    if (b > 150 && r < 80 && g < 80)
        return 'b';
    if (g > 150 && r < 80 && b < 80)
        return 'g';
    return '?';
}

// Watches the RAW developer: the settings it is given, and every frame's
// development held at its start until the gate opens (bounded), counting
// how many run at once.
class DevelopmentGate : public kuvo_raw_dev::DevelopmentWatcher {
public:
    explicit DevelopmentGate(bool open) : m_open(open) { kuvo_raw_dev::setDevelopmentWatcher(this); }
    ~DevelopmentGate() override
    {
        openGate();
        kuvo_raw_dev::setDevelopmentWatcher(nullptr);
    }
    void initialized(const kuvo_raw_dev::RawDevControl3& control,
                     const kuvo_raw_dev::RawDevControlColorConv& color) override
    {
        std::lock_guard<std::mutex> l(m_lock);
        m_controls.push_back(control);
        m_colors.push_back(color);
    }
    void processStarted() override
    {
        std::unique_lock<std::mutex> l(m_lock);
        ++m_entered;
        m_most = std::max(m_most, ++m_inside);
        m_cv.notify_all();
        m_cv.wait_for(l, std::chrono::seconds(20), [this] { return m_open; });
    }
    void processEnded() override
    {
        std::lock_guard<std::mutex> l(m_lock);
        --m_inside;
    }
    void openGate()
    {
        std::lock_guard<std::mutex> l(m_lock);
        m_open = true;
        m_cv.notify_all();
    }
    int entered() const { return locked(m_entered); }
    int inside() const { return locked(m_inside); }
    int most() const { return locked(m_most); }
    std::vector<kuvo_raw_dev::RawDevControl3> controls() const { return locked(m_controls); }
    std::vector<kuvo_raw_dev::RawDevControlColorConv> colors() const { return locked(m_colors); }

private:
    template <class T>
    T locked(const T& v) const
    {
        std::lock_guard<std::mutex> l(m_lock);
        return v;
    }
    mutable std::mutex m_lock;
    std::condition_variable m_cv;
    bool m_open;
    int m_entered = 0;
    int m_inside = 0;
    int m_most = 0;
    std::vector<kuvo_raw_dev::RawDevControl3> m_controls;
    std::vector<kuvo_raw_dev::RawDevControlColorConv> m_colors;
};

class Thumbnails : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // By name: the media file library of the build, through the
        // library path the test sets.
        FileIoBinding::instance().bind();
        s_folder = new QTemporaryDir;
        // Red above, blue below: the picture must come out the right way up.
        s_mxf = s_folder->filePath(QStringLiteral("frame.mxf"));
        const std::string command =
            "ffmpeg -loglevel error -y -f lavfi -i color=c=red:s=1920x1080:r=25 -vf "
            "drawbox=x=0:y=540:w=1920:h=540:color=blue:t=fill -frames:v 1 -c:v mpeg2video -q:v 2 -f mxf "
            + s_mxf.toStdString();
        s_ffmpegOk = std::system(command.c_str()) == 0;
    }
    static void TearDownTestSuite()
    {
        delete s_folder;
        s_folder = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(FileIoBinding::instance().isLoaded()) << "libKuFileIO.so not on the library path";
        ASSERT_TRUE(s_ffmpegOk);
        ASSERT_TRUE(m_h.start());
        SimClip raw = qvrm_test::simClip(12, "111C", 0x13);
        raw.codec = 8;
        m_ctrl = m_h.startServer("127.0.0.2", kSerial,
                                 {qvrm_test::simClip(10, "111A", 0x11), qvrm_test::simClip(11, "111B", 0x12), raw},
                                 &m_sim);
        ASSERT_TRUE(m_ctrl);
        const std::vector<uint8_t> mxf = readBytes(s_mxf);
        ASSERT_FALSE(mxf.empty());
        m_sim->model().PutFile(kStorage + "C1010.mxf", mxf);
        m_sim->model().PutFile(kStorage + "C1011.mxf", mxf);
    }
    void TearDown() override
    {
        m_ctrl.reset();
        m_h.stop();
    }

    int downloads(qvrm_test::SimServer* sim = nullptr)
    {
        int n = 0;
        for (const std::string& line : (sim ? sim : m_sim)->model().ReceivedLines())
            n += line.rfind("SITE RETN ", 0) == 0;
        return n;
    }
    // Pushes 114 to client once count of them have come (bounded wait).
    QVector<RecordedPush> awaitThumbnails(const QString& client, int count)
    {
        qvrm_test::pumpUntil([&] { return m_sink.toClientOf(client, 114).size() >= count; }, 20000);
        return m_sink.toClientOf(client, 114);
    }
    // Waits until the thread has dealt with every queued request.
    bool queueDrained()
    {
        return qvrm_test::pumpUntil([&] { return m_ctrl->thumbnails().queuedCount() == 0; }, 20000);
    }

    static QTemporaryDir* s_folder;
    static QString s_mxf;
    static bool s_ffmpegOk;
    RecordingSink m_sink;
    qvrm_test::ManagerHarness m_h;
    QVRDeviceManager::CtrlPtr m_ctrl;
    qvrm_test::SimServer* m_sim = nullptr;
};

QTemporaryDir* Thumbnails::s_folder = nullptr;
QString Thumbnails::s_mxf;
bool Thumbnails::s_ffmpegOk = false;

} // namespace

TEST_F(Thumbnails, TwoRequestsShareOneDownloadAndBothAreAnsweredThenTheCacheAnswersAtOnce)
{
    {
        // The decode waits for this lock, so the second request surely
        // arrives while the first is still being made.
        std::lock_guard<std::mutex> hold(FileIoBinding::instance().decodeLock());
        ASSERT_TRUE(m_ctrl->requestThumbnail(QStringLiteral("111A"), -1, kClient));
        ASSERT_TRUE(m_ctrl->requestThumbnail(QStringLiteral("111A"), -1, kOther));
    }
    const QVector<RecordedPush> first = awaitThumbnails(kClient, 1);
    const QVector<RecordedPush> second = awaitThumbnails(kOther, 1);
    ASSERT_EQ(first.size(), 1);
    ASSERT_EQ(second.size(), 1);
    EXPECT_EQ(downloads(), 1);
    for (const RecordedPush& p : {first[0], second[0]}) {
        const Thumbnail t = decodePush(p);
        EXPECT_EQ(t.server, QStringLiteral("15000031"));
        EXPECT_EQ(t.clip, QStringLiteral("111A"));
        EXPECT_EQ(t.frame, -1);
        ASSERT_EQ(t.image.size(), QSize(480, 270));
        EXPECT_EQ(dominant(t.image.pixel(240, 20)), 'r');
        EXPECT_EQ(dominant(t.image.pixel(240, 250)), 'b');
    }
    EXPECT_TRUE(QFile::exists(ManagerSettings::instance()->dataFolder + QStringLiteral("/Thumbnails/15000031_111A.mxf")));

    // Cached: answered inside the call, without the server.
    m_sink.clear();
    ASSERT_TRUE(m_ctrl->requestThumbnail(QStringLiteral("111A"), -1, kThird));
    ASSERT_EQ(m_sink.toClientOf(kThird, 114).size(), 1);
    EXPECT_EQ(decodePush(m_sink.toClientOf(kThird, 114)[0]).image.size(), QSize(480, 270));
    EXPECT_EQ(downloads(), 1);

    // Without a requester: every client registered for thumbnails.
    ASSERT_TRUE(m_h.registry().registerNotification(m_ctrl->serverId(), kOther, 2048));
    ASSERT_TRUE(m_h.registry().registerNotification(m_ctrl->serverId(), kThird, 1));
    m_sink.clear();
    ASSERT_TRUE(m_ctrl->requestThumbnail(QStringLiteral("111A"), -1, QString()));
    EXPECT_EQ(m_sink.toClientOf(kOther, 114).size(), 1);
    EXPECT_EQ(m_sink.withId(114).size(), 1);

    // Unknown clips and clips without a file are refused.
    EXPECT_FALSE(m_ctrl->requestThumbnail(QStringLiteral("999F"), -1, kClient));
    EXPECT_FALSE(m_ctrl->requestThumbnail(QStringLiteral("../A"), -1, kClient));
}

TEST_F(Thumbnails, ARepeatedRequestMovesToTheFrontOfTheQueue)
{
    const QString a = QStringLiteral("111A");
    QVector<qint32> order;
    {
        std::lock_guard<std::mutex> hold(FileIoBinding::instance().decodeLock());
        ASSERT_TRUE(m_ctrl->requestThumbnail(a, -1, kClient));
        // Being made (downloaded, waiting to decode): it stays first.
        ASSERT_TRUE(qvrm_test::pumpUntil([&] { return downloads() == 1; }, 20000));
        ASSERT_TRUE(m_ctrl->requestThumbnail(a, 5, kClient));
        ASSERT_TRUE(m_ctrl->requestThumbnail(a, 9, kClient));
        ASSERT_TRUE(m_ctrl->requestThumbnail(a, 9, kOther));   // third: becomes first
        EXPECT_EQ(m_ctrl->thumbnails().queuedCount(), 3);
    }
    const QVector<RecordedPush> got = awaitThumbnails(kClient, 3);
    ASSERT_EQ(got.size(), 3);
    for (const RecordedPush& p : got)
        order << decodePush(p).frame;
    EXPECT_EQ(order, (QVector<qint32>{-1, 9, 5}));
    ASSERT_EQ(awaitThumbnails(kOther, 1).size(), 1);
    EXPECT_EQ(decodePush(m_sink.toClientOf(kOther, 114)[0]).frame, 9);
    EXPECT_EQ(downloads(), 3);
}

TEST_F(Thumbnails, CacheKeepsTheMostRecentlyUsedWithinItsBound)
{
    ManagerSettings::instance()->setThumbnailCacheSize(2);
    const QString a = QStringLiteral("111A");
    const QString b = QStringLiteral("111B");
    ASSERT_TRUE(m_ctrl->requestThumbnail(a, -1, kClient));
    ASSERT_EQ(awaitThumbnails(kClient, 1).size(), 1);
    ASSERT_TRUE(m_ctrl->requestThumbnail(b, -1, kClient));
    ASSERT_EQ(awaitThumbnails(kClient, 2).size(), 2);
    // A used again, so B is the least recently used when a third comes.
    ASSERT_TRUE(m_ctrl->requestThumbnail(a, -1, kClient));
    ASSERT_EQ(m_sink.toClientOf(kClient, 114).size(), 3);
    ASSERT_TRUE(m_ctrl->requestThumbnail(a, 5, kClient));
    ASSERT_EQ(awaitThumbnails(kClient, 4).size(), 4);
    EXPECT_EQ(m_ctrl->thumbnails().cachedCount(), 2);
    EXPECT_EQ(downloads(), 3);

    ASSERT_TRUE(m_ctrl->requestThumbnail(a, -1, kClient));   // kept: answered at once
    EXPECT_EQ(m_sink.toClientOf(kClient, 114).size(), 5);
    ASSERT_TRUE(m_ctrl->requestThumbnail(b, -1, kClient));   // dropped: fetched again
    ASSERT_EQ(awaitThumbnails(kClient, 6).size(), 6);
    EXPECT_EQ(downloads(), 4);
    EXPECT_EQ(m_ctrl->thumbnails().cachedCount(), 2);
}

TEST_F(Thumbnails, RawFramesAreDevelopedAndFramesOutsideTheFileRefused)
{
    const QString raw = QStringLiteral("111C");
    // Counts or a length past the end of the file: no push, nothing cached.
    const std::vector<uint8_t> frame(64, 0x7F);
    const struct {
        const char* name;
        std::vector<uint8_t> file;
    } bad[] = {
        {"header count past the end", [&] {
             std::vector<uint8_t> f = rawFile(0, 0, frame, 64);
             putBigEndian(f, 52, 1u << 20, 8);
             return f;
         }()},
        {"index count wrapping", [&] {
             std::vector<uint8_t> f = rawFile(16, 0, frame, 64);
             putBigEndian(f, 60, ~uint64_t(0) - 8, 8);
             return f;
         }()},
        {"frame length past the end", rawFile(16, 16, frame, 65)},
    };
    int failures = 0;
    for (const auto& c : bad) {
        SCOPED_TRACE(c.name);
        m_sim->model().PutFile(kStorage + "C1012.mxf", c.file);
        ASSERT_TRUE(m_ctrl->requestThumbnail(raw, -1, kClient));
        ASSERT_TRUE(queueDrained());
        EXPECT_EQ(downloads(), ++failures);
        EXPECT_TRUE(m_sink.toClientOf(kClient, 114).isEmpty());
        EXPECT_EQ(m_ctrl->thumbnails().cachedCount(), 0);
    }

    // The developer hands the essence through as RGBA: the top half of the
    // 1920 x 1080 picture in one colour, the rest left clear.
    std::vector<uint8_t> top;
    top.reserve(1920u * 540 * 4);
    for (int i = 0; i < 1920 * 540; ++i)
        top.insert(top.end(), {0x20, 0x40, 0x80, 0xFF});
    m_sim->model().PutFile(kStorage + "C1012.mxf", rawFile(100, 36, top, uint32_t(top.size())));
    ASSERT_TRUE(m_ctrl->requestThumbnail(raw, -1, kClient));
    const QVector<RecordedPush> got = awaitThumbnails(kClient, 1);
    ASSERT_EQ(got.size(), 1);
    const Thumbnail t = decodePush(got[0]);
    ASSERT_EQ(t.image.size(), QSize(480, 270));
    const QColor upper = t.image.pixelColor(240, 20);
    EXPECT_EQ(upper, QColor(0x20, 0x40, 0x80, 0xFF));
    EXPECT_EQ(t.image.pixelColor(240, 250).alpha(), 0);
}

// XAVC (AVC-Intra 100, decoded straight to BGRA), DNxHD (decoded frame by
// frame, through 4:2:0) and ProRes (the library's own decoder) beside the
// MPEG-2 clip: each comes out the right way up.
TEST_F(Thumbnails, XavcDnxhdAndProResClipsComeOutTheRightWayUp)
{
    const struct {
        const char* name;
        const char* encode;
    } codecs[] = {
        {"xavc", "-c:v libx264 -pix_fmt yuv422p10le -x264-params avcintra-class=100"},
        {"dnxhd", "-c:v dnxhd -b:v 120M -pix_fmt yuv422p"},
        {"prores", "-c:v prores -profile:v 3 -pix_fmt yuv422p10le"},
    };
    qint32 frame = 0;
    for (const auto& c : codecs) {
        SCOPED_TRACE(c.name);
        const QString file = s_folder->filePath(QString::fromLatin1(c.name) + QStringLiteral(".mxf"));
        const std::string command = "ffmpeg -loglevel error -y -f lavfi -i color=c=red:s=1920x1080:r=25 -vf "
                                    "drawbox=x=0:y=540:w=1920:h=540:color=blue:t=fill -frames:v 1 " +
                                    std::string(c.encode) + " -f mxf " + file.toStdString();
        ASSERT_EQ(std::system(command.c_str()), 0);
        m_sim->model().PutFile(kStorage + "C1011.mxf", readBytes(file));
        m_sink.clear();
        ASSERT_TRUE(m_ctrl->requestThumbnail(QStringLiteral("111B"), ++frame, kClient));
        const QVector<RecordedPush> got = awaitThumbnails(kClient, 1);
        ASSERT_EQ(got.size(), 1);
        const Thumbnail t = decodePush(got[0]);
        ASSERT_EQ(t.image.size(), QSize(480, 270));
        EXPECT_EQ(dominant(t.image.pixel(240, 20)), 'r');
        EXPECT_EQ(dominant(t.image.pixel(240, 250)), 'b');
    }
}

TEST_F(Thumbnails, ALinkClipIsFetchedFromTheServerHoldingItsMaterial)
{
    // The second server keeps 124A as a link to the first server's 111A,
    // and 125A as a link to a server that is not there. It has a 111A of
    // its own, without a file: a request sent there would find nothing.
    const uint32_t holderSerial = 0x15000032u;
    const QString holder = qvrm_test::serverIdOf(holderSerial);
    QMap<QString, ClipMetaRecord> records;
    ClipMetaRecord link;
    link.targetServerId = m_ctrl->serverId();
    link.targetClipId = QStringLiteral("111A");
    records.insert(QStringLiteral("124A"), link);
    link.targetServerId = QStringLiteral("15000039");
    records.insert(QStringLiteral("125A"), link);
    const QString clips = ManagerSettings::instance()->dataFolder + QStringLiteral("/Clips/");
    ASSERT_TRUE(QDir().mkpath(clips));
    bool keep = false;
    ASSERT_TRUE(writeFileReplacing(clips + QStringLiteral("clips_%1.xml").arg(holder), clipsToXml(holder, records),
                                   &keep));
    qvrm_test::SimServer* holderSim = nullptr;
    QVRDeviceManager::CtrlPtr linked =
        m_h.startServer("127.0.0.3", holderSerial, {qvrm_test::simClip(20, "111A", 0x21)}, &holderSim);
    ASSERT_TRUE(linked);
    QString target[2];
    ASSERT_TRUE(linked->linkTarget(QStringLiteral("124A"), target));

    ASSERT_TRUE(linked->requestThumbnail(QStringLiteral("124A"), -1, kClient));
    const QVector<RecordedPush> got = awaitThumbnails(kClient, 1);
    ASSERT_EQ(got.size(), 1);
    const Thumbnail t = decodePush(got[0]);
    EXPECT_EQ(t.server, m_ctrl->serverId());
    EXPECT_EQ(t.clip, QStringLiteral("111A"));
    ASSERT_EQ(t.image.size(), QSize(480, 270));
    EXPECT_EQ(dominant(t.image.pixel(240, 20)), 'r');
    EXPECT_EQ(dominant(t.image.pixel(240, 250)), 'b');
    EXPECT_EQ(downloads(), 1);
    EXPECT_EQ(downloads(holderSim), 0);
    EXPECT_EQ(m_sink.withId(114).size(), 1) << "only the requester is told";

    EXPECT_FALSE(linked->requestThumbnail(QStringLiteral("125A"), -1, kClient));
    linked.reset();
}

TEST_F(Thumbnails, TwoServersNeverDevelopAtOnce)
{
    qvrm_test::SimServer* otherSim = nullptr;
    SimClip raw = qvrm_test::simClip(12, "111C", 0x23);
    raw.codec = 8;
    QVRDeviceManager::CtrlPtr other = m_h.startServer("127.0.0.3", 0x15000032u, {raw}, &otherSim);
    ASSERT_TRUE(other);
    const std::vector<uint8_t> frame(1920u * 4, 0xC0);
    for (qvrm_test::SimServer* sim : {m_sim, otherSim})
        sim->model().PutFile(kStorage + "C1012.mxf", rawFile(16, 0, frame, uint32_t(frame.size())));

    DevelopmentGate gate(false);
    ASSERT_TRUE(m_ctrl->requestThumbnail(QStringLiteral("111C"), -1, kClient));
    ASSERT_TRUE(other->requestThumbnail(QStringLiteral("111C"), -1, kOther));
    // One development is held; it holds the process-wide decode lock, and
    // the other server's frame, fetched meanwhile, waits for it.
    ASSERT_TRUE(qvrm_test::pumpUntil([&] { return gate.entered() == 1; }, 20000));
    std::mutex& decode = FileIoBinding::instance().decodeLock();
    const bool free = decode.try_lock();
    if (free)
        decode.unlock();
    EXPECT_FALSE(free);
    ASSERT_TRUE(qvrm_test::pumpUntil([&] { return downloads() == 1 && downloads(otherSim) == 1; }, 20000));
    EXPECT_EQ(gate.entered(), 1);
    EXPECT_EQ(gate.inside(), 1);

    gate.openGate();
    EXPECT_EQ(awaitThumbnails(kClient, 1).size(), 1);
    EXPECT_EQ(awaitThumbnails(kOther, 1).size(), 1);
    EXPECT_EQ(gate.entered(), 2);
    EXPECT_EQ(gate.most(), 1);
    other.reset();
}

// The development mode follows the picture size: UHD only when the picture
// is both wider than 1920 and higher than 1080.
TEST(RawDevelopment, PictureSizeChoosesTheDevelopmentSettings)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("raw.mxf"));
    const std::vector<uint8_t> frame(4096, 0x55);
    {
        const std::vector<uint8_t> bytes = rawFile(0, 0, frame, uint32_t(frame.size()));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())), qint64(bytes.size()));
    }
    const struct {
        int width, height;
        uint32_t mode, quality;
    } cases[] = {
        {3840, 2160, 0x60, 0x5200},
        {4096, 2160, 0x60, 0x5200},
        {1920, 1080, 0x61, 0x7200},
        {3840, 1080, 0x61, 0x7200},
        {1920, 2160, 0x61, 0x7200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        DevelopmentGate watch(true);
        qvr::ClipInfo clip;
        clip.codec = ThumbnailManager::kCodecRaw;
        clip.width = quint32(c.width);
        clip.height = quint32(c.height);
        EXPECT_EQ(ThumbnailManager::decodeThumbnailFile(path, clip).size(), QSize(480, 270));
        ASSERT_EQ(watch.controls().size(), 1u);
        EXPECT_EQ(watch.entered(), 1);
        const kuvo_raw_dev::RawDevControl3 control = watch.controls()[0];
        std::vector<uint32_t> expected(16, 0);
        expected[0] = 1;
        expected[1] = c.mode;
        expected[2] = c.quality;
        expected[5] = 3200;
        EXPECT_EQ(std::vector<uint32_t>(control.words, control.words + 16), expected);
        const kuvo_raw_dev::RawDevControlColorConv color = watch.colors()[0];
        EXPECT_EQ((std::vector<uint32_t>{color.version, color.colorSpace, color.depth, color.gammaCode, color.black,
                                         color.white}),
                  (std::vector<uint32_t>{1, 2, 0x200, 0x1560, 0, 0xFF}));
    }
}

// The command-line client asks through the manager's command port and
// saves the pushed picture.
TEST(ThumbnailCommand, CliSavesThePushedPicture)
{
    FileIoBinding::instance().bind();
    ASSERT_TRUE(FileIoBinding::instance().isLoaded());
    QTemporaryDir folder;
    const QString mxf = folder.filePath(QStringLiteral("frame.mxf"));
    ASSERT_EQ(std::system(("ffmpeg -loglevel error -y -f lavfi -i color=c=lime:s=1920x1080:r=25 -frames:v 1 "
                           "-c:v mpeg2video -f mxf " + mxf.toStdString()).c_str()),
              0);
    qvrm_test::ManagerHarness h;
    h.options().commandSide = true;
    ASSERT_TRUE(h.start());
    qvrm_test::SimServer* sim = nullptr;
    QVRDeviceManager::CtrlPtr ctrl = h.startServer("127.0.0.2", kSerial, {qvrm_test::simClip(10, "111A", 0x11)}, &sim);
    ASSERT_TRUE(ctrl);
    sim->model().PutFile(kStorage + "C1010.mxf", readBytes(mxf));

    const QString png = folder.filePath(QStringLiteral("thumb.png"));
    kuvotest::ChildProgram cli = kuvotest::startChildProgram(
        QStringLiteral(QVR_CLI_PATH),
        {QStringLiteral("--manager"), QStringLiteral("127.0.0.1:%1").arg(h.commandPort()), QStringLiteral("--timeout"),
         QStringLiteral("15000"), QStringLiteral("thumbnail"), QStringLiteral("15000031"), QStringLiteral("111A"),
         QStringLiteral("-1"), png});
    ASSERT_EQ(cli->state(), QProcess::Running);
    ASSERT_TRUE(qvrm_test::pumpUntil([&] { return cli->state() == QProcess::NotRunning; }, 30000));
    EXPECT_EQ(cli->exitCode(), 0);
    const QImage saved(png);
    ASSERT_EQ(saved.size(), QSize(480, 270));
    EXPECT_EQ(dominant(saved.pixel(240, 135)), 'g');
    ctrl.reset();
    h.stop();
}

TEST(RawFrameSpan, CountsAndLengthMustStayInsideTheFile)
{
    const std::vector<uint8_t> frame(10, 1);
    const struct {
        const char* name;
        std::vector<uint8_t> file;
        bool found;
        std::size_t offset;
    } cases[] = {
        {"no counts", rawFile(0, 0, frame, 10), true, 1024 + 24},
        {"both counts", rawFile(200, 56, frame, 10), true, 1024 + 256 + 24},
        {"shorter length", rawFile(0, 8, frame, 4), true, 1024 + 8 + 24},
        {"length one past", rawFile(0, 0, frame, 11), false, 0},
        {"zero length", rawFile(0, 0, frame, 0), false, 0},
        {"partition only", [&] {
             std::vector<uint8_t> f = rawFile(0, 0, frame, 10);
             f.resize(1040);
             return f;
         }(), false, 0},
        {"shorter than the pack", std::vector<uint8_t>(67, 0), false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawFrameSpan span;
        EXPECT_EQ(locateRawFrame(c.file.data(), c.file.size(), &span), c.found);
        if (c.found) {
            EXPECT_EQ(span.offset, c.offset);
        }
    }
    // Counts near the top of 64 bits must not wrap into the file.
    std::vector<uint8_t> wrap = rawFile(0, 0, frame, 10);
    for (uint64_t header : {~uint64_t(0), ~uint64_t(0) - 1023, uint64_t(1) << 63}) {
        putBigEndian(wrap, 52, header, 8);
        putBigEndian(wrap, 60, uint64_t(0) - header + 1, 8);
        RawFrameSpan span;
        EXPECT_FALSE(locateRawFrame(wrap.data(), wrap.size(), &span)) << header;
    }
}
