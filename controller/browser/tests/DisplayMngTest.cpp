// The display manager: input bindings by PGM mode, the take and cut-out
// views, viewer mode lists, frames and user bits, and the input overrides.
#include <gtest/gtest.h>

#include <QGridLayout>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <vector>

#include "DisplayMng.h"
#include "RendererChoice.h"
#include "ServerPortMaps.h"
#include "SettingData.h"
#include "SmallViewerWidget.h"

namespace {

// The local server's ports: cameras 1 to 6 and channels 1 and 2 mapped
// unless told otherwise.
class Ports : public ServerPortMaps {
public:
    QMap<int, int> cams{{1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 4}, {6, 5}};
    QMap<int, int> pgms{{1, 6}, {2, 7}};
    QString localServerId() const override { return QStringLiteral("15000001"); }
    QMap<int, int> localPgmPortMap() const override { return pgms; }
    QMap<int, int> localCamPortMap() const override { return cams; }
    int frameRateNumber() const override { return 0; }
    int optionNumber() const override { return 0; }
    int modeByte() const override { return 0; }
    qvr::ServerSettings getServerSettings(const QString &) override { return {}; }
    QMap<PortNo, qvr::PortState> portStatesOf(const QString &, bool *known) override
    {
        *known = false;
        return {};
    }
};

struct Rig {
    SettingData settings;
    Ports ports;
    QWidget form;
    DisplayMng display;
    int oldRenderer = g_renderer;

    explicit Rig(int pgmMode, bool cutout = false, int cards = 2)
    {
        g_renderer = 1;
        settings.setServerController(&ports);
        settings.m_strLocalServerId = QStringLiteral("15000001");
        settings.m_iPgmMode = pgmMode;
        settings.m_bCutoutMode = cutout;
        settings.m_iCardCount = cards;
        auto *grid = new QGridLayout(&form);
        for (int i = 0; i < 6; ++i) {
            display.m_smallViews[size_t(i)] = new SmallViewerWidget(&form);
            grid->addWidget(display.m_smallViews[size_t(i)], 2, i);
        }
        for (int i = 0; i < 10; ++i) {
            auto *v = new DirectDrawWidget(&form);
            {
                QMutexLocker lock(&v->lock());
                v->m_bBigView = true;
                v->setupOverlays();
            }
            v->setMinimumSize(96, 54);
            display.m_bigViews[size_t(i)] = v;
            grid->addWidget(v, i / 5, i % 5);
        }
        form.resize(800, 600);
    }
    ~Rig() { g_renderer = oldRenderer; }
    DirectDrawWidget *big(char v) { return display.m_bigViews[size_t(v - 'A')]; }
    DirectDrawWidget *small(int cam) { return display.m_smallViews[size_t(cam - 1)]->m_displayWidget; }
    // Which big view (letter) an input feeds; '-' for none.
    char bigOf(int input)
    {
        for (int i = 0; i < 10; ++i)
            if (display.input(input).pBigView == display.m_bigViews[size_t(i)])
                return char('A' + i);
        return '-';
    }
    void show()
    {
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    }
};

std::vector<uint8_t> g_pixels(16 * 9 * 4, 0x40);

CapturedImageDesc frame(uint32_t tc = 0x01020304, uint32_t ub = 0x11223344)
{
    CapturedImageDesc d;
    d.width = 16;
    d.height = 9;
    d.pixels = g_pixels.data();
    d.kind = 1;
    d.timecode = tc;
    d.userBits = ub;
    d.label = QStringLiteral("01:02:03:04");
    return d;
}

}  // namespace

TEST(DisplayMng, BindsInputsByPgmMode)
{
    struct Case {
        int mode;
        bool cutout;
        const char *bigs;    // big view letter per input 0 to 7 ('-' none), take view applied
        const char *cams;    // camera per input ('-' none, 'X' cut-out), channels as 'p'/'q' (1/2)
        char take;
    } cases[] = {
        {1, false, "AB------", "1p------", 'A'},
        {2, false, "C-AB----", "1-pq----", '-'},
        {4, false, "DBA-----", "2p1-----", 'A'},
        {9, false, "A-DB----", "123p----", 'A'},
        {9, true, "CADB----", "1X3p-2--", 'A'},
        {11, false, "CGEB---A", "123q---p", '-'},
        {16, false, "D-FBAGE-", "246p135-", 'A'},
        {19, false, "--------", "--------", '-'},
    };
    for (const Case &c : cases) {
        Rig r(c.mode, c.cutout);
        r.display.setCutoutLayout(c.cutout);
        r.display.InitPortAndCam();
        for (int i = 0; i < 8; ++i) {
            const auto &in = r.display.input(i);
            const char cam = c.cams[i];
            if (cam == 'p' || cam == 'q') {
                EXPECT_TRUE(in.bIsPgm) << c.mode << " input " << i;
                EXPECT_EQ(in.iPgmNo, cam == 'p' ? 1 : 2) << c.mode << " input " << i;
            } else {
                EXPECT_FALSE(in.bIsPgm) << c.mode << " input " << i;
                EXPECT_EQ(in.iCam, cam == '-' ? -1 : cam == 'X' ? 20 : cam - '0') << c.mode << " input " << i;
                if (cam >= '1' && cam <= '6') {
                    EXPECT_EQ(in.pSmallDisplay, r.small(cam - '0')) << c.mode << " input " << i;
                }
            }
            // Big views after the take view went to camera 1's input.
            EXPECT_EQ(r.bigOf(i), c.bigs[i]) << c.mode << " input " << i;
        }
        EXPECT_EQ(r.display.takeView(), c.take == '-' ? nullptr : r.big(c.take)) << c.mode;
    }
    Rig r(2);
    r.display.InitPortAndCam();
    // Two cards: eight inputs, minus the channels' inputs 2 and 3.
    EXPECT_EQ(r.settings.m_vecKvbChannels, (QVector<int>{0, 1, 4, 5, 6, 7}));
    EXPECT_EQ(r.settings.m_mapCamKvb.value(1), 0);
    EXPECT_EQ(r.display.GetPgmWidget(1), r.big('A'));
    EXPECT_EQ(r.display.GetPgmWidget(3), nullptr);
    EXPECT_EQ(r.big('C')->item(1).text, QStringLiteral("CAM A"));
    EXPECT_EQ(r.small(1)->item(1).text, QStringLiteral("CAM A"));
}

TEST(DisplayMng, UnmappedCameraGetsNoViews)
{
    Rig r(4);
    r.ports.cams.remove(2);
    r.display.InitPortAndCam();
    EXPECT_EQ(r.display.input(0).iCam, 2);
    EXPECT_EQ(r.display.input(0).iPort, 8);
    EXPECT_EQ(r.display.input(0).pSmallDisplay, nullptr);
    EXPECT_EQ(r.display.input(0).pBigView, nullptr);
    EXPECT_EQ(r.display.viewSlot(1).iSource, 255);
}

TEST(DisplayMng, CutoutViewOrTakeViewByTheSwitch)
{
    Rig r(1, true);
    r.display.setCutoutLayout(true);
    r.display.InitPortAndCam();
    EXPECT_EQ(r.bigOf(2), 'A');
    EXPECT_EQ(r.display.input(2).iCam, 20);
    EXPECT_EQ(r.big('A')->item(1).text, QStringLiteral("CUTOUT"));
    EXPECT_EQ(r.bigOf(0), 'C');  // the take camera keeps its own view
    r.display.slotSetCutoutEnable(false);
    EXPECT_EQ(r.bigOf(2), '-');
    EXPECT_EQ(r.bigOf(0), 'A');  // the take view goes to camera 1's input
    r.display.slotTakeCamChange(0);
    for (int i = 0; i < 8; ++i)
        EXPECT_NE(r.bigOf(i), 'A') << i;
}

TEST(DisplayMng, ViewerModeListsAndFrames)
{
    qRegisterMetaType<PgmNum>("PgmNum");
    qRegisterMetaType<CamNum>("CamNum");
    Rig r(2);
    r.display.InitPortAndCam();
    r.show();
    r.display.setViewerMode(true);

    DirectDrawWidget *e = r.big('E');
    r.display.portViewChanged(1, false, e);
    r.display.portViewChanged(1, false, e);
    EXPECT_EQ(r.display.viewsOf(1).count(e), 1);
    r.display.portViewChanged(1, true, e);
    EXPECT_EQ(r.display.viewsOf(1).count(e), 0);
    EXPECT_EQ(r.display.viewsOf(DisplayMng::channelKey(1)).count(e), 1);

    QSignalSpy pgmBits(&r.display, &DisplayMng::sigPgmUserBits);
    QSignalSpy camBits(&r.display, &DisplayMng::sigCamUserBits);
    const uint64_t before = e->nativeWindow().presentCount();
    r.display.distributeFrame(2, frame());  // channel 1's input
    EXPECT_EQ(e->nativeWindow().presentCount(), before + 1);
    r.display.distributeFrame(0, frame(5, 6));  // camera 1
    r.display.distributeFrame(8, frame());      // no such input
    ASSERT_EQ(pgmBits.count(), 1);
    EXPECT_EQ(pgmBits.at(0).at(0).toInt(), 1);
    EXPECT_EQ(pgmBits.at(0).at(1).toInt(), 0x01020304);
    EXPECT_EQ(pgmBits.at(0).at(2).toInt(), 0x11223344);
    ASSERT_EQ(camBits.count(), 1);
    EXPECT_EQ(camBits.at(0).at(0).toInt(), 1);

    // Input 4 in place of channel 1's own input.
    r.display.showInput4OnPgm(1, true);
    EXPECT_FALSE(e->item(1).layer.visible);
    const uint64_t mid = e->nativeWindow().presentCount();
    r.display.distributeFrame(2, frame());
    EXPECT_EQ(e->nativeWindow().presentCount(), mid);
    r.display.distributeFrame(4, frame());
    EXPECT_EQ(e->nativeWindow().presentCount(), mid + 1);
    r.display.showInput4OnPgm(1, false);
    r.display.distributeFrame(4, frame());
    EXPECT_EQ(e->nativeWindow().presentCount(), mid + 1);
    r.display.distributeFrame(2, frame());
    EXPECT_EQ(e->nativeWindow().presentCount(), mid + 2);
}

TEST(DisplayMng, OverlayTextsGoToTheChannelsView)
{
    Rig r(2);
    EXPECT_TRUE(r.display.overlayText(1, 5).isEmpty());
    EXPECT_TRUE(r.display.overlayText(3, 5).isEmpty());
    r.display.setOverlayText(1, 5, QStringLiteral("stored"));  // no view yet: only stored
    r.display.InitPortAndCam();
    r.display.setOverlayText(1, 7, QStringLiteral("PLAY"));
    EXPECT_EQ(r.big('A')->item(7).text, QStringLiteral("PLAY"));
    EXPECT_EQ(r.display.overlayText(1, 7), QStringLiteral("PLAY"));
    r.display.setViewerMode(false);
    EXPECT_EQ(r.big('A')->item(5).text, QStringLiteral("stored"));
}

TEST(DisplayMng, NetworkCameraMovesTheSmallViewAndBack)
{
    Rig r(2);
    r.display.InitPortAndCam();
    r.display.setNetworkCamMapping(1, 5, -1);
    EXPECT_EQ(r.display.input(0).pSmallDisplay, nullptr);
    EXPECT_EQ(r.display.input(0).iCam, -1);
    EXPECT_EQ(r.display.input(5).iCam, 1);
    EXPECT_EQ(r.display.input(5).pSmallDisplay, r.small(1));
    EXPECT_EQ(r.small(1)->m_iMappedInput, 5);
    r.display.setNetworkCamMapping(1, -2, 5);
    EXPECT_EQ(r.display.input(0).pSmallDisplay, r.small(1));
    EXPECT_EQ(r.display.input(0).iCam, 1);
    EXPECT_EQ(r.small(1)->m_iMappedInput, -2);
}
