// Viewers on a real X server (Xvfb of the test's own): what each renderer
// shows on the screen as another client reads it, the YUV conversion
// against FFmpeg's, the automatic renderer choice, a viewer on the second
// screen, and drags made with the pointer by xdotool.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMimeData>
#include <QMouseEvent>
#include <QDrag>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QStringListModel>
#include <QTest>
#include <QWindow>

#include <memory>
#include <thread>
#include <vector>

#include "DirectDrawWidget.h"
#include "DragDropData.h"
#include "DragDropLabel.h"
#include "ListView.h"
#include "NativeRenderer.h"
#include "OGLRenderer.h"
#include "RendererChoice.h"
#include "RendererFactory.h"
#include "SglContext.h"
#include "XvfbDisplay.h"

namespace {

kuvotest::XvfbDisplay *g_x = nullptr;
std::string g_why;

// Starts the X server before the first test of the process and makes the
// application on it.
class X11Environment : public ::testing::Environment {
public:
    void SetUp() override
    {
        g_x = new kuvotest::XvfbDisplay;
        if (!g_x->start(2, 640, 400, &g_why)) {
            delete g_x;
            g_x = nullptr;
            return;
        }
        setenv("DISPLAY", g_x->display().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        static int argc = 1;
        static char name[] = "x11test";
        static char *argv[] = {name, nullptr};
        m_app = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override
    {
        m_app.reset();
        delete g_x;
        g_x = nullptr;
    }

private:
    std::unique_ptr<QApplication> m_app;
};

const auto *g_env = ::testing::AddGlobalTestEnvironment(new X11Environment);

#define NEED_X()                                            \
    do {                                                    \
        if (!g_x)                                           \
            GTEST_SKIP() << "no X server: " << g_why;       \
    } while (0)

struct RendererSwitch {
    explicit RendererSwitch(int r) : old(g_renderer) { g_renderer = r; }
    ~RendererSwitch() { g_renderer = old; }
    int old;
};

constexpr int kW = 320, kH = 180;

// A frameless top-level viewer at a known place of a screen, shown.
std::unique_ptr<DirectDrawWidget> shownViewer(bool big, QPoint at, int screen = 0)
{
    auto v = std::make_unique<DirectDrawWidget>();
    v->setWindowFlags(Qt::FramelessWindowHint);
    v->m_bBigView = big;
    {
        QMutexLocker lock(&v->lock());
        v->setupOverlays();
    }
    v->setGeometry(QRect(at, QSize(kW, kH)));
    if (screen > 0) {
        v->winId();
        v->windowHandle()->setScreen(QGuiApplication::screens().at(screen));
    }
    v->show();
    if (!QTest::qWaitForWindowExposed(v.get()))
        return nullptr;
    return v;
}

// A frame handed over in a capture thread, as the display manager does.
void paintFrom(DirectDrawWidget *v, const std::vector<uint8_t> &pixels, int kind)
{
    CapturedImageDesc d;
    d.width = kW;
    d.height = kH;
    d.pixels = pixels.data();
    d.kind = kind;
    std::thread capture([&] { v->slotThreadPaint(d); });
    capture.join();
}

// Reads the viewer back from the screen until it matches the reference
// (the queued repaint may still be on its way), at most twenty seconds.
// inset: pixels left out at each edge.
double screenPsnr(DirectDrawWidget *v, const QImage &reference, int screen, QImage *seen, int inset = 0)
{
    const QRect inner = reference.rect().adjusted(inset, inset, -inset, -inset);
    const QPoint origin = v->mapToGlobal(QPoint(0, 0)) - v->screen()->geometry().topLeft();
    double best = 0;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 20000) {
        QCoreApplication::processEvents();
        const QImage img = g_x->grab(screen, origin.x(), origin.y(), kW, kH);
        const double p = kuvotest::psnr(img.copy(inner), reference.copy(inner));
        if (p >= best) {
            best = p;
            *seen = img;
        }
        if (best > 40)
            break;
    }
    return best;
}

// A picture with edges and gradients, as B, G, R, unused bytes.
std::vector<uint8_t> testPicture(QImage *asImage)
{
    QImage img(kW, kH, QImage::Format_RGB32);
    QPainter p(&img);
    for (int x = 0; x < kW; ++x)
        p.fillRect(x, 0, 1, kH, QColor(x * 255 / kW, 40, 255 - x * 255 / kW));
    p.fillRect(20, 20, 60, 40, Qt::white);
    p.fillRect(200, 100, 80, 50, QColor(0, 200, 0));
    p.end();
    std::vector<uint8_t> bytes(size_t(kW) * kH * 4);
    for (int y = 0; y < kH; ++y)
        memcpy(&bytes[size_t(y) * kW * 4], img.constScanLine(y), size_t(kW) * 4);
    *asImage = img;
    return bytes;
}

}  // namespace

TEST(X11Viewer, EachRendererShowsThePictureAsQPainterDrawsIt)
{
    NEED_X();
    QImage source;
    const auto pixels = testPicture(&source);
    // The reference: the picture drawn into the viewer's rectangle.
    QImage reference(kW, kH, QImage::Format_RGB32);
    {
        QPainter p(&reference);
        p.drawImage(QRect(0, 0, kW, kH), source);
    }
    for (int r : {1, 3, 2}) {  // GDI, Direct3D 11, OpenGL
        RendererSwitch choice(r);
        auto v = shownViewer(true, QPoint(40, 30));
        ASSERT_TRUE(v) << r;
        paintFrom(v.get(), pixels, 1);
        QImage seen;
        const double p = screenPsnr(v.get(), reference, 0, &seen);
        EXPECT_GT(p, 40) << "renderer " << r;
        if (getenv("KUVO_X11_DUMP"))
            seen.save(QStringLiteral("%1/seen%2.png").arg(getenv("KUVO_X11_DUMP")).arg(r));
        if (!seen.isNull()) {
            EXPECT_EQ(seen.pixel(40, 30) & 0xFFFFFF, 0xFFFFFFu) << r;  // inside the white box
        }
    }
}

TEST(X11Viewer, PackedYuvMatchesFfmpegBt709LimitedRange)
{
    NEED_X();
    // Smooth 4:2:2 samples; pairs of rows alike, as the renderer reads every
    // second row.
    std::vector<uint8_t> uyvy(size_t(kW) * kH * 2);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; x += 2) {
            uint8_t *q = &uyvy[(size_t(y) * kW + size_t(x)) * 2];
            const int row = y / 2 * 2;
            q[0] = uint8_t(64 + row * 128 / kH);        // Cb
            q[1] = uint8_t(16 + x * 219 / kW);          // Y0
            q[2] = uint8_t(192 - x * 128 / kW);         // Cr
            q[3] = q[1];                                 // Y1
        }
    // FFmpeg's conversion of the same samples.
    QProcess ff;
    ff.start(QStringLiteral("ffmpeg"),
             {"-loglevel", "error", "-f", "rawvideo", "-pix_fmt", "uyvy422", "-s", QStringLiteral("%1x%2").arg(kW).arg(kH),
              "-i", "-", "-vf", "scale=in_color_matrix=bt709:in_range=tv:out_range=pc:flags=accurate_rnd+full_chroma_int",
              "-pix_fmt", "bgra", "-f", "rawvideo", "-"});
    ASSERT_TRUE(ff.waitForStarted(10000));
    ff.write(reinterpret_cast<const char *>(uyvy.data()), qint64(uyvy.size()));
    ff.closeWriteChannel();
    ASSERT_TRUE(ff.waitForFinished(20000));
    const QByteArray bgra = ff.readAllStandardOutput();
    ASSERT_EQ(bgra.size(), kW * kH * 4);
    QImage reference(kW, kH, QImage::Format_RGB32);
    for (int y = 0; y < kH; ++y)
        memcpy(reference.scanLine(y), bgra.constData() + size_t(y) * kW * 4, size_t(kW) * 4);

    for (int r : {3, 2}) {  // Direct3D 11, OpenGL
        RendererSwitch choice(r);
        auto v = shownViewer(true, QPoint(100, 100));
        ASSERT_TRUE(v);
        paintFrom(v.get(), uyvy, 3);
        QImage seen;
        // The Direct3D sampler wraps, so the outermost rows and columns
        // blend with the opposite edge: they are left out.
        EXPECT_GT(screenPsnr(v.get(), reference, 0, &seen, 2), 40) << "renderer " << r;
        if (getenv("KUVO_X11_DUMP")) {
            seen.save(QStringLiteral("%1/yuv-seen%2.png").arg(getenv("KUVO_X11_DUMP")).arg(r));
            reference.save(QStringLiteral("%1/yuv-ffmpeg.png").arg(getenv("KUVO_X11_DUMP")));
        }
    }
}

TEST(X11Viewer, AutomaticChoiceOnAnXServerIsOpenGL)
{
    NEED_X();
    // The software Direct3D device is WARP only; the X server's OpenGL
    // reports 3.1 or later, so OpenGL is taken whichever is preferred.
    platform::NativeWindow window(64, 32);
    if (!g::OGLRenderer(&window).isAccelerated())
        GTEST_SKIP() << "no OpenGL 3.1 on this X server";
    g::RendererFactory::instance().resetProbe();
    for (int preferred : {0, int(g::DirectXRenderer), int(g::OpenGLRenderer)}) {
        std::unique_ptr<g::Renderer> r(g::RendererFactory::instance().create(&window, g::AutoRenderer, preferred));
        EXPECT_NE(dynamic_cast<g::OGLRenderer *>(r.get()), nullptr) << preferred;
        EXPECT_TRUE(r->isAccelerated());
    }
}

TEST(X11Viewer, ViewerOnTheSecondScreen)
{
    NEED_X();
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    QImage source;
    const auto pixels = testPicture(&source);
    RendererSwitch gdi(1);
    auto v = shownViewer(true, QPoint(200, 150), 1);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->screen(), QGuiApplication::screens().at(1));
    paintFrom(v.get(), pixels, 1);
    QImage seen;
    EXPECT_GT(screenPsnr(v.get(), source, 1, &seen), 40);
    // Nothing of it on the first screen.
    const QImage first = g_x->grab(0, 200, 150, kW, kH);
    EXPECT_LT(kuvotest::psnr(first, source), 20);
}

namespace {

// Runs xdotool with the words given while this process keeps handling its
// events (a drag runs in a nested event loop here).
bool xdotool(const QStringList &words)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("xdotool"), words);
    if (!p.waitForStarted(5000))
        return false;
    QElapsedTimer t;
    t.start();
    while (p.state() != QProcess::NotRunning && t.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return p.state() == QProcess::NotRunning && p.exitCode() == 0;
}

bool haveXdotool()
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), {"version"});
    return p.waitForFinished(5000) && p.exitCode() == 0;
}

// Presses at from, moves in steps to to, releases.
bool dragWithPointer(QPoint from, QPoint to)
{
    QStringList w{"mousemove", "--sync", QString::number(from.x()), QString::number(from.y()), "mousedown", "1"};
    for (int k = 1; k <= 10; ++k) {
        const QPoint p = from + (to - from) * k / 10;
        w << "sleep" << "0.05" << "mousemove" << QString::number(p.x()) << QString::number(p.y());
    }
    w << "sleep" << "0.2" << "mouseup" << "1";
    return xdotool(w);
}

QPoint centreOf(QWidget *w) { return w->mapToGlobal(QPoint(w->width() / 2, w->height() / 2)); }

// A frameless bank list of ten cells at a place on the first screen.
struct ShownList {
    ListView list;
    ShownList(CamNum cam, int page, int bank, QRect where)
    {
        list.setDisplayMode(7);  // ten rows of 35 pixels
        where.setHeight(360);
        list.setCam(cam);
        list.setPageAndBank(page, bank);
        list.setWindowFlags(Qt::FramelessWindowHint);
        list.setGeometry(where);
        list.show();
    }
    QPoint cell(int row)
    {
        return list.viewport()->mapToGlobal(list.visualRect(list.model()->index(row, 0)).center());
    }
};

}  // namespace

TEST(X11Drag, CameraOfASmallViewerOntoABigViewer)
{
    NEED_X();
    if (!haveXdotool())
        GTEST_SKIP() << "xdotool is not installed";
    RendererSwitch gdi(1);
    auto small = shownViewer(false, QPoint(10, 10));
    auto big = shownViewer(true, QPoint(300, 200));
    ASSERT_TRUE(small && big);
    small->m_iLocalCam = 3;
    int viewed = -1;
    QObject::connect(big.get(), &DirectDrawWidget::sigCanViewCam, [](CamNum, QString) { return true; });
    QObject::connect(big.get(), &DirectDrawWidget::sigViewCam, [&](CamNum cam) { viewed = cam; });
    ASSERT_TRUE(dragWithPointer(centreOf(small.get()), centreOf(big.get())));
    EXPECT_EQ(viewed, 3);
    // The drag is over: its data serves no later drag.
    EXPECT_TRUE(processDragData()->formats().isEmpty());
}

TEST(X11Drag, ClipOntoAViewer)
{
    NEED_X();
    if (!haveXdotool())
        GTEST_SKIP() << "xdotool is not installed";
    // A bank list of camera 3, bank 5 with ten cells.
    ListView list;
    list.setDisplayMode(7);
    list.setCam(3);
    list.setPageAndBank(1, 5);
    QObject::connect(&list, &ListView::sigCanCopyOrMove, [](ClipNum) { return true; });
    list.setWindowFlags(Qt::FramelessWindowHint);
    list.setGeometry(10, 220, 120, 170);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    const QRect second = list.visualRect(list.model()->index(1, 0));
    const QPoint from = list.viewport()->mapToGlobal(second.center());
    RendererSwitch gdi(1);
    auto big = shownViewer(true, QPoint(300, 200));
    ASSERT_TRUE(big);
    ClipNum viewed;
    bool got = false;
    QObject::connect(big.get(), &DirectDrawWidget::sigCanViewClip, [](ClipNum) { return true; });
    QObject::connect(big.get(), &DirectDrawWidget::sigViewClip, [&](ClipNum c) {
        viewed = c;
        got = true;
    });
    ASSERT_TRUE(dragWithPointer(from, centreOf(big.get())));
    ASSERT_TRUE(got);
    EXPECT_TRUE(viewed == ClipNum(1, 5, 1, 3));
    EXPECT_TRUE(processDragData()->formats().isEmpty());
}

TEST(X11Drag, CameraFromAnotherProcessIsRefused)
{
    NEED_X();
    if (!haveXdotool())
        GTEST_SKIP() << "xdotool is not installed";
    RendererSwitch gdi(1);
    auto big = shownViewer(true, QPoint(300, 200));
    ASSERT_TRUE(big);
    bool asked = false, viewed = false;
    QObject::connect(big.get(), &DirectDrawWidget::sigCanViewCam, [&](CamNum, QString) {
        asked = true;
        return true;
    });
    QObject::connect(big.get(), &DirectDrawWidget::sigViewCam, [&](CamNum) { viewed = true; });
    // Another program offers the same camera record in a window at 10, 10.
    QProcess other;
    other.setProgram(QStringLiteral(X11_DRAG_SOURCE));
    other.start();
    ASSERT_TRUE(other.waitForStarted(5000));
    ASSERT_TRUE(other.waitForReadyRead(10000));  // "ready" once its window is shown
    ASSERT_TRUE(dragWithPointer(QPoint(60, 40), centreOf(big.get())));
    other.waitForFinished(10000);
    const QByteArray said = other.readAll();
    EXPECT_TRUE(said.contains("drag started")) << said.constData();
    EXPECT_TRUE(said.contains("ignored")) << said.constData();
    EXPECT_FALSE(viewed);
    EXPECT_FALSE(asked);
}

TEST(X11Drag, ClipBetweenBankListsCopiesOrMovesWithShift)
{
    NEED_X();
    if (!haveXdotool())
        GTEST_SKIP() << "xdotool is not installed";
    ShownList from(3, 1, 5, QRect(10, 220, 120, 170)), to(2, 1, 6, QRect(300, 220, 120, 170));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&from.list) && QTest::qWaitForWindowExposed(&to.list));
    QObject::connect(&from.list, &ListView::sigCanCopyOrMove, [](ClipNum) { return true; });
    bool moveAllowed = true;
    QObject::connect(&to.list, &ListView::sigCanCopy, [](ClipNum, ClipNum) { return true; });
    QObject::connect(&to.list, &ListView::sigCanMove, [&](ClipNum, ClipNum) { return moveAllowed; });
    struct Done {
        ClipNum from, to;
        bool move;
    };
    std::vector<Done> done;
    QObject::connect(&to.list, &ListView::sigCopyOrMove, [&](ClipNum a, ClipNum b, bool move) {
        done.push_back({a, b, move});
        return true;
    });
    // Without Shift a copy; with Shift a move. A place that refuses the move
    // shows no drop action while the pointer is over it, so the release
    // there drops nothing.
    ASSERT_TRUE(dragWithPointer(from.cell(1), to.cell(2)));
    ASSERT_TRUE(xdotool({"keydown", "shift"}));
    const bool moved = dragWithPointer(from.cell(4), to.cell(0));
    moveAllowed = false;
    const bool refused = dragWithPointer(from.cell(4), to.cell(0));
    ASSERT_TRUE(xdotool({"keyup", "shift"}));
    ASSERT_TRUE(moved && refused);
    ASSERT_EQ(done.size(), 2u);
    EXPECT_TRUE(done[0].from == ClipNum(1, 5, 1, 3));
    EXPECT_TRUE(done[0].to == ClipNum(1, 6, 2, 2));
    EXPECT_FALSE(done[0].move);
    EXPECT_TRUE(done[1].from == ClipNum(1, 5, 4, 3));
    EXPECT_TRUE(done[1].to == ClipNum(1, 6, 0, 2));
    EXPECT_TRUE(done[1].move);
    EXPECT_TRUE(processDragData()->formats().isEmpty());
}

TEST(X11Drag, PlaylistPlaceBetweenBankListsIsCopied)
{
    NEED_X();
    if (!haveXdotool())
        GTEST_SKIP() << "xdotool is not installed";
    ShownList from(1, 0, ListView::kPlaylistBank, QRect(10, 220, 120, 170)), to(1, 2, 3, QRect(300, 220, 120, 170));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&from.list) && QTest::qWaitForWindowExposed(&to.list));
    QObject::connect(&from.list, &ListView::sigCanCopyOrMove, [](ClipNum) { return true; });
    QObject::connect(&to.list, &ListView::sigCanCopy, [](ClipNum, ClipNum) { return true; });
    int copiedOrMoved = 0;
    QObject::connect(&to.list, &ListView::sigCopyOrMove, [&](ClipNum, ClipNum, bool) {
        ++copiedOrMoved;
        return true;
    });
    std::vector<std::pair<ClipNum, ClipNum>> copied;
    QObject::connect(&to.list, &ListView::sigCopyPL, [&](ClipNum a, ClipNum b) { copied.push_back({a, b}); });
    ASSERT_TRUE(dragWithPointer(from.cell(3), to.cell(5)));
    ASSERT_EQ(copied.size(), 1u);
    EXPECT_TRUE(copied[0].first == ClipNum(0, ListView::kPlaylistBank, 3, 1));
    EXPECT_TRUE(copied[0].second == ClipNum(2, 3, 5, 1));
    EXPECT_EQ(copiedOrMoved, 0);
}

namespace {

// What the aux-clip label asks and tells its storyboard.
class FakeStoryBoard : public QObject {
    Q_OBJECT
public:
    int mode = 0;
    Q_INVOKABLE int editMode() const { return mode; }
signals:
    bool sigHasAuxClip();
    bool sigCanSetAuxClip(ClipNum iClip);
    void sigSetAuxClip(ClipNum iClip);
};

struct ShownAuxLabel {
    DragDropLabel label;
    FakeStoryBoard board;
    std::vector<ClipNum> set;
    int asked = 0;
    ShownAuxLabel(QRect where)
    {
        label.setStoryBoard(&board);
        label.setWindowFlags(Qt::FramelessWindowHint);
        label.setGeometry(where);
        label.show();
        QObject::connect(&board, &FakeStoryBoard::sigHasAuxClip, [] { return true; });
        QObject::connect(&board, &FakeStoryBoard::sigCanSetAuxClip, [this](ClipNum) {
            ++asked;
            return true;
        });
        QObject::connect(&board, &FakeStoryBoard::sigSetAuxClip, [this](ClipNum c) { set.push_back(c); });
    }
};

}  // namespace

TEST(X11Drag, ClipFromABankListBecomesTheAuxClipUnlessLockedOrAPlaylist)
{
    NEED_X();
    if (!haveXdotool())
        GTEST_SKIP() << "xdotool is not installed";
    ShownList clips(2, 0, 3, QRect(10, 220, 120, 170)), playlists(1, 0, ListView::kPlaylistBank, QRect(140, 220, 120, 170));
    ShownAuxLabel aux(QRect(400, 250, 300, 40));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&clips.list) && QTest::qWaitForWindowExposed(&aux.label));
    for (ListView *l : {&clips.list, &playlists.list})
        QObject::connect(l, &ListView::sigCanCopyOrMove, [](ClipNum) { return true; });
    const QPoint target = centreOf(&aux.label);
    ASSERT_TRUE(dragWithPointer(clips.cell(1), target));
    ASSERT_EQ(aux.set.size(), 1u);
    EXPECT_TRUE(aux.set[0] == ClipNum(0, 3, 1, 2));
    // A playlist place and a locked storyboard take nothing.
    ASSERT_TRUE(dragWithPointer(playlists.cell(2), target));
    aux.board.mode = 1;
    const int askedBefore = aux.asked;
    ASSERT_TRUE(dragWithPointer(clips.cell(4), target));
    EXPECT_EQ(aux.set.size(), 1u);
    EXPECT_EQ(aux.asked, askedBefore);
}

TEST(X11Drag, AuxClipDraggedOffTheLabelIsGivenUp)
{
    NEED_X();
    if (!haveXdotool())
        GTEST_SKIP() << "xdotool is not installed";
    ShownAuxLabel aux(QRect(400, 250, 300, 40));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&aux.label));
    aux.label.setAuxText(QStringLiteral("111A\nClip\n00:00:10:00"));
    aux.label.setClip(ClipNum(0, 3, 1, 2));
    // Off the label and back onto it: nothing changes.
    const QPoint on = centreOf(&aux.label);
    ASSERT_TRUE(dragWithPointer(on, on + QPoint(60, 0)));
    EXPECT_TRUE(aux.set.empty());
    EXPECT_FALSE(aux.label.auxText().isEmpty());
    // Released where nothing takes it.
    ASSERT_TRUE(dragWithPointer(on, QPoint(900, 600)));
    ASSERT_EQ(aux.set.size(), 1u);
    EXPECT_TRUE(aux.set[0] == DragDropLabel::noClip());
    EXPECT_TRUE(aux.label.auxText().isEmpty());
    EXPECT_TRUE(processDragData()->formats().isEmpty());
}

#include "X11Test.moc"

namespace {

// A context of the given version and profile on a window, created and
// initialised as the OpenGL renderer does; null with the reason when the
// X server offers no OpenGL.
sgl::Context *makeContext(platform::HDC dc, int major, int minor, int profile, std::string *why)
{
    sgl::ContextAttributes attributes;
    attributes.major = major;
    attributes.minor = minor;
    attributes.profile = profile;
    auto *context = new sgl::Context(dc, attributes);
    context->createContext();
    context->initialize();
    if (context->renderingContext() && context->registered())
        return context;
    *why = "no OpenGL " + std::to_string(major) + "." + std::to_string(minor) + " context on this X server";
    context->release();
    return nullptr;
}

}  // namespace

// A compatibility context on the X server's driver: registered with its
// tables and extensions, found as the thread's current context, and what
// it clears to reaches the window at SwapBuffers.
TEST(X11OpenGL, ContextDrawsIntoItsWindowAndIsFoundAsCurrent)
{
    NEED_X();
    platform::NativeWindow window(64, 32);
    platform::HDC dc = platform::GetDC(&window);
    std::string why;
    sgl::Context *context = makeContext(dc, 3, 1, 0, &why);
    if (!context) {
        platform::ReleaseDC(&window, dc);
        GTEST_SKIP() << why;
    }
    EXPECT_NE(context->core().glCreateProgram, nullptr);
    EXPECT_NE(context->core().glMapBuffer, nullptr);
    EXPECT_NE(context->wgl().wglChoosePixelFormatARB, nullptr);
    EXPECT_TRUE(context->hasExtension("WGL_ARB_create_context"));
    EXPECT_TRUE(context->hasExtension("GL_ARB_vertex_buffer_object"));
    EXPECT_EQ(sgl::Context::current(), nullptr);  // initialize leaves none current

    ASSERT_TRUE(platform::wgl::wglMakeCurrent(dc, context->renderingContext()));
    EXPECT_EQ(sgl::Context::current(), context);
    const sgl::SystemFunctions &gl = sgl::systemGl();
    sgl::GLint major = 0, minor = 0;
    gl.glGetIntegerv(sgl::GL_MAJOR_VERSION, &major);
    gl.glGetIntegerv(sgl::GL_MINOR_VERSION, &minor);
    EXPECT_GE(major * 10 + minor, 31);
    gl.glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    gl.glClear(sgl::GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(platform::wgl::SwapBuffers(dc));
    const QImage shown = window.presented();
    ASSERT_EQ(shown.size(), QSize(64, 32));
    EXPECT_EQ(shown.pixel(0, 0) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(shown.pixel(63, 31) & 0xFFFFFF, 0xFF0000u);

    // Released from another thread: the context goes from the registry, and
    // this thread's binding is left alone.
    const platform::wgl::HGLRC rc = context->renderingContext();
    std::thread([context] { context->release(); }).join();
    EXPECT_EQ(platform::wgl::wglGetCurrentContext(), rc);
    platform::wgl::wglMakeCurrent(nullptr, nullptr);
    EXPECT_EQ(sgl::Context::current(), nullptr);
    platform::ReleaseDC(&window, dc);
}

// A core profile has no GL_EXTENSIONS string: only the WGL names are kept.
TEST(X11OpenGL, CoreProfileRecordsOnlyTheWglExtensions)
{
    NEED_X();
    platform::NativeWindow window(16, 16);
    platform::HDC dc = platform::GetDC(&window);
    std::string why;
    sgl::Context *context = makeContext(dc, 3, 3, 1, &why);
    if (!context) {
        platform::ReleaseDC(&window, dc);
        GTEST_SKIP() << why;
    }
    EXPECT_TRUE(context->hasExtension("WGL_ARB_pixel_format"));
    EXPECT_FALSE(context->hasExtension("GL_ARB_vertex_buffer_object"));
    EXPECT_EQ(context->extensionCount(), 5u);
    context->release();
    platform::ReleaseDC(&window, dc);
}

namespace {

// A solid picture of n x n pixels of one pixel value.
std::vector<uint8_t> solid(int n, std::vector<uint8_t> pixel)
{
    std::vector<uint8_t> out;
    for (int i = 0; i < n * n; ++i)
        out.insert(out.end(), pixel.begin(), pixel.end());
    return out;
}

void expectNear(QRgb seen, int r, int g, int b, const char *what)
{
    EXPECT_NEAR(qRed(seen), r, 3) << what;
    EXPECT_NEAR(qGreen(seen), g, 3) << what;
    EXPECT_NEAR(qBlue(seen), b, 3) << what;
}

}  // namespace

// Layers on the X server's OpenGL: opaque formats cover whatever their
// fourth byte says, Bgra8 blends by its alpha, Rgb8 rows of an odd width
// arrive whole, invisible layers are skipped, and a moved layer is drawn at
// its new place.
TEST(X11OpenGL, LayersBlendByFormatAndFollowTheirRectangles)
{
    NEED_X();
    platform::NativeWindow window(64, 32);
    g::OGLRenderer renderer(&window);
    if (!renderer.isAccelerated())
        GTEST_SKIP() << "no OpenGL 3.1 on this X server";
    const auto blue = solid(4, {255, 0, 0, 255});
    const auto green = solid(4, {0, 255, 0, 0});  // fourth byte 0: still opaque
    const auto red = solid(4, {0, 0, 255, 128});
    const auto rgb = solid(3, {10, 200, 30});
    const auto white = solid(4, {255, 255, 255, 255});
    g::Layer layers[5];
    struct Setup {
        const std::vector<uint8_t> *pixels;
        int size;
        int32_t format;
        float x, y, w, h;
        bool visible;
    } setup[5] = {
        {&blue, 4, g::Bgrx8, 0, 0, 64, 32, true},
        {&green, 4, g::Bgrx8, 0, 0, 16, 16, true},
        {&red, 4, g::Bgra8, 32, 0, 16, 16, true},
        {&rgb, 3, g::Rgb8, 0, 16, 16, 16, true},
        {&white, 4, g::Bgra8, 0, 0, 64, 32, false},
    };
    g::LayerList list;
    for (int i = 0; i < 5; ++i) {
        g::Layer &l = layers[i];
        l.image.width = l.image.height = setup[i].size;
        l.image.format = setup[i].format;
        l.image.pixels = setup[i].pixels->data();
        l.image.pixelsChanged = 1;
        l.x = setup[i].x, l.y = setup[i].y, l.w = setup[i].w, l.h = setup[i].h;
        l.geometryChanged = 1;
        l.visible = setup[i].visible;
        list.push_back(&l);
    }
    renderer.setupLayers(list);
    // Rendered in a thread of its own, as capture threads do.
    long result = 0;
    std::thread([&] { result = renderer.render(); }).join();
    EXPECT_NE(result, 0);
    QImage shown = window.presented();
    ASSERT_EQ(shown.size(), QSize(64, 32));
    expectNear(shown.pixel(8, 8), 0, 255, 0, "opaque green");
    expectNear(shown.pixel(40, 8), 128, 0, 127, "half red over blue");
    expectNear(shown.pixel(8, 24), 10, 200, 30, "rgb of odd width");
    expectNear(shown.pixel(56, 24), 0, 0, 255, "blue background");
    EXPECT_EQ(layers[4].image.pixelsChanged, 1);  // invisible: untouched
    EXPECT_EQ(layers[0].image.pixelsChanged, 0);
    EXPECT_EQ(layers[1].geometryChanged, 0);

    layers[1].x = 48;
    layers[1].y = 16;
    layers[1].geometryChanged = 1;
    std::thread([&] { renderer.render(); }).join();
    shown = window.presented();
    expectNear(shown.pixel(8, 8), 0, 0, 255, "green moved away");
    expectNear(shown.pixel(56, 24), 0, 255, 0, "green at its new place");

    // A larger window: the surface follows, and what no layer covers is
    // cleared.
    window.setClientSize(80, 40);
    std::thread([&] {
        renderer.resize();
        renderer.render();
    }).join();
    shown = window.presented();
    ASSERT_EQ(shown.size(), QSize(80, 40));
    expectNear(shown.pixel(56, 24), 0, 255, 0, "green kept its place");
    expectNear(shown.pixel(75, 36), 0, 0, 0, "uncovered and cleared");
}
