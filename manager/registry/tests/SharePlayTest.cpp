// Share-play accounting of the registry and the share-play report of one
// server, over controls known from their hello (no server connection).

#include <gtest/gtest.h>

#include <QDataStream>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QThread>

#include <array>

#include "KhErrLogApi.h"
#include "QVRDeviceCtrl.h"
#include "QVRDeviceManager.h"
#include "RegistryTestSupport.h"
#include "ServerFileInfo.h"

namespace {

// A 57-byte share-play report.
struct Report {
    std::array<unsigned char, 57> b{};
    Report(int genlock = 3, int ready = 1, int link = 1, int assignedTx = 4, int assignedRx = 4, int usingTx = 0)
    {
        b[6] = quint8(genlock);
        b[1] = quint8(ready);
        b[4] = quint8(link);
        b[8] = 0xFF;
        b[46] = quint8(assignedTx);
        b[47] = quint8(assignedRx);
        b[48] = quint8(usingTx);
    }
    Report& rx(int port, int n)
    {
        b[std::size_t(49 + port)] = quint8(n);
        return *this;
    }
    const unsigned char* data() const { return b.data(); }
};

class SharePlay : public ::testing::Test {
protected:
    void SetUp() override
    {
        QVRDeviceCtrl::setProvisionalLimitMs(10000);
        m_mgr = std::make_unique<QVRDeviceManager>(0);
        for (quint8 low : {0x01, 0x02, 0x03, 0x04}) {
            auto* ctrl = new QVRDeviceCtrl(-1);
            QByteArray hello(5, '\0');
            hello[1] = char(0x12);
            hello[4] = char(low);
            QDataStream ds(hello);
            ctrl->handlePush(ds, 0, hello.size());
            m_mgr->addServer(ctrl);
        }
    }
    void TearDown() override
    {
        m_mgr.reset();
        QVRDeviceCtrl::setProvisionalLimitMs(10000);
    }
    QVRDeviceManager::CtrlPtr ctrl(int n) { return m_mgr->getDeviceCtrl(id(n)); }
    static QString id(int n) { return QStringLiteral("1200000%1").arg(n); }
    void report(int n, const Report& r) { ctrl(n)->onSharePlayStatus(r.data()); }

    RecordingSink m_sink;
    std::unique_ptr<QVRDeviceManager> m_mgr;
};

TEST_F(SharePlay, CanSharePlayCases)
{
    struct Case {
        const char* name;
        Report src;
        Report dst;
        bool linkFromSrc;
        bool linkFromOther;
        bool expected;
    };
    const Case cases[] = {
        {"both ready, channels free", Report(), Report(), false, false, true},
        {"source not locked", Report(0), Report(), false, false, false},
        {"destination not ready", Report(), Report(3, 0), false, false, false},
        {"no genlock link", Report(3, 1, 0), Report(), false, false, false},
        {"source Tx all used", Report(3, 1, 1, 2, 4, 2), Report(), false, false, false},
        {"source Tx all used but it feeds the port", Report(3, 1, 1, 2, 4, 2), Report(), true, false, true},
        {"destination Rx all used", Report(), Report(3, 1, 1, 4, 2).rx(1, 1).rx(2, 1), false, false, false},
        {"destination Rx all used, port linked to another", Report(), Report(3, 1, 1, 4, 2).rx(1, 1).rx(2, 1),
         false, true, true},
        {"3 + 1 of 4 Rx: none free", Report(), Report(3, 1, 1, 4, 4).rx(1, 3).rx(2, 1), false, false, false},
        {"3 of 4 Rx: one free", Report(), Report(3, 1, 1, 4, 4).rx(1, 3), false, false, true},
    };
    const qvr::ServerPort dst(id(2), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_mgr->removeSharePlayLink(dst);
        report(1, c.src);
        report(2, c.dst);
        if (c.linkFromSrc)
            m_mgr->addSharePlayLink(id(1), dst, QStringLiteral("001A/CLP0001"));
        if (c.linkFromOther)
            m_mgr->addSharePlayLink(id(3), dst, QStringLiteral("002A/CLP0002"));
        bool fed = !c.linkFromSrc, linked = !(c.linkFromSrc || c.linkFromOther);
        EXPECT_EQ(m_mgr->canSharePlay(id(1), dst, &fed, &linked), c.expected);
        EXPECT_EQ(fed, c.linkFromSrc);
        EXPECT_EQ(linked, c.linkFromSrc || c.linkFromOther);
    }
    EXPECT_FALSE(m_mgr->canSharePlay(QStringLiteral("12000099"), dst));
}

TEST_F(SharePlay, LoadedPortsMakeAndDropLinks)
{
    for (int n : {1, 2, 3})
        report(n, Report());
    const QVRDeviceManager::CtrlPtr dst = ctrl(2);
    auto file = [](quint32 serial, const char* clip, const char* name) {
        ServerFileInfo f;
        f.serverSerial = serial;
        f.clipIdText = QString::fromLatin1(clip);
        f.fileName = QString::fromLatin1(name);
        return f;
    };
    auto text = [&](int src, const char* what, char port) {
        return QStringLiteral("Src: [%1] %2, Dst: [%3] Port %4").arg(id(src), QLatin1String(what), id(2), QChar(port));
    };
    // A clip of another server: clip id and file name; a failed load
    // changes nothing; a record train: its file name alone.
    dst->onClipLoaded(1, file(0x12000001u, "001A", "CLP0001"), 0, 0);
    dst->onClipLoaded(2, file(0x12000001u, "002A", "CLP0002"), 1, 0);
    dst->onRecordTrainLoaded(2, file(0x12000003u, "", "CAM0003"), 0);
    EXPECT_EQ(m_mgr->sharePlayLinkTexts(), (QStringList{text(1, "001A/CLP0001", 'B'), text(3, "CAM0003", 'C')}));
    // The port's own clip ends the link.
    dst->onClipLoaded(1, file(0x12000002u, "003A", "CLP0003"), 0, 0);
    EXPECT_EQ(m_mgr->sharePlayLinkTexts(), QStringList{text(3, "CAM0003", 'C')});

    // Port states: a port first seen with its first flag set keeps its
    // link; another server's file on a port makes one; the flag rising
    // drops it.
    auto state = [](bool first, quint32 fileServer, const char* name) {
        qvr::PortState p;
        p.flag8 = first;
        p.value15 = fileServer;
        p.currentFile = QString::fromLatin1(name);
        return p;
    };
    dst->onPortStatus({{2, state(true, 0xFFFFFFFFu, "")}});
    EXPECT_EQ(m_mgr->sharePlayLinkTexts(), QStringList{text(3, "CAM0003", 'C')});
    dst->onPortStatus({{2, state(false, 0x12000003u, "CAM0003")}, {3, state(false, 0x12000001u, "CLP0009")}});
    EXPECT_EQ(m_mgr->sharePlayLinkTexts(), (QStringList{text(3, "CAM0003", 'C'), text(1, "CLP0009", 'D')}));
    // While a booking is provisional the port states move no link.
    dst->setUsingRx(0, 1);
    dst->onPortStatus({{2, state(true, 0xFFFFFFFFu, "")}, {3, state(false, 0x12000001u, "CLP0009")}});
    EXPECT_EQ(m_mgr->sharePlayLinkTexts().size(), 2);
    dst->releaseProvisionalState();
    dst->onPortStatus({{2, state(false, 0xFFFFFFFFu, "")}, {3, state(false, 0x12000001u, "CLP0009")}});
    EXPECT_EQ(m_mgr->sharePlayLinkTexts().size(), 2);
    dst->onPortStatus({{2, state(true, 0xFFFFFFFFu, "")}, {3, state(false, 0x12000001u, "CLP0009")}});
    EXPECT_EQ(m_mgr->sharePlayLinkTexts(), QStringList{text(1, "CLP0009", 'D')});
}

TEST_F(SharePlay, PlaylistFeedsThroughItsUsage)
{
    report(1, Report(3, 1, 1, 1, 4, 1));   // no Tx free
    report(2, Report());
    report(3, Report());
    const qvr::ServerPort dst(id(2), 3);
    QStringList accepted;
    // Source 1 has no free Tx: left out, source 3 booked.
    ASSERT_TRUE(m_mgr->assignVflShareResources(dst, QStringLiteral("PL0001"), 1,
                                               {{id(1), 2}, {id(3), 1}}, &accepted));
    EXPECT_EQ(accepted, QStringList{id(3)});
    EXPECT_EQ(m_mgr->vflShareUsage(dst), (QMap<QString, int>{{id(3), 1}}));
    bool fed = false;
    EXPECT_TRUE(m_mgr->canSharePlay(id(3), dst, &fed));
    EXPECT_TRUE(fed);
    EXPECT_EQ(m_mgr->sharePlayLinkTexts(), QStringList{QStringLiteral("Src: [%1] PL0001, Dst: [%1] Port D").arg(id(2))});
    // Provisional values stand for the booked controls.
    EXPECT_EQ(ctrl(3)->resourceState().usingTx, 1u);
    EXPECT_EQ(ctrl(2)->resourceState().usingRx[3], 1u);
    EXPECT_EQ(ctrl(3)->provisionalCount(), 1);
    EXPECT_EQ(ctrl(2)->provisionalCount(), 1);
    EXPECT_EQ(ctrl(1)->provisionalCount(), 0);
    // A clip link replacing the playlist drops its usage.
    m_mgr->addSharePlayLink(id(1), dst, QStringLiteral("001A/CLP0001"));
    EXPECT_TRUE(m_mgr->vflShareUsage(dst).isEmpty());
}

TEST_F(SharePlay, PlaylistBookingChecksRxThenTx)
{
    report(1, Report(3, 1, 1, 4, 4, 0));
    report(3, Report(3, 1, 1, 4, 4, 0));
    // Destination: 3 of 4 Rx in use, one of them on port 0.
    report(2, Report(3, 1, 1, 4, 4).rx(0, 1).rx(1, 2));
    const qvr::ServerPort dst(id(2), 0);
    // 2 needed, 1 already on the port: 3 + 1 = 4, not above 4.
    EXPECT_TRUE(m_mgr->assignVflShareResources(dst, QStringLiteral("PL0002"), 2, {{id(1), 1}}));
    m_mgr->releaseVflShare(dst, QStringLiteral("PL0002"));
    EXPECT_TRUE(m_mgr->sharePlayLinkTexts().isEmpty());
    // The release gave the provisional values back: the reports count again.
    EXPECT_EQ(ctrl(1)->provisionalCount(), 0);
    EXPECT_EQ(ctrl(2)->provisionalCount(), 0);

    report(2, Report(3, 1, 1, 4, 4).rx(0, 1).rx(1, 2));
    // 3 needed on the port: 3 + 2 = 5 > 4, nothing booked.
    QStringList accepted;
    EXPECT_FALSE(m_mgr->assignVflShareResources(dst, QStringLiteral("PL0003"), 3, {{id(1), 1}}, &accepted));
    EXPECT_TRUE(accepted.isEmpty());
    EXPECT_TRUE(m_mgr->sharePlayLinkTexts().isEmpty());
    EXPECT_EQ(ctrl(1)->provisionalCount(), 0);
    // Every source short of Tx: nothing booked.
    report(1, Report(3, 1, 1, 2, 4, 1));
    EXPECT_FALSE(m_mgr->assignVflShareResources(dst, QStringLiteral("PL0004"), 1, {{id(1), 2}}));
    EXPECT_TRUE(m_mgr->sharePlayLinkTexts().isEmpty());
    // A source already giving one item to the port needs only the extra one.
    m_mgr->addSharePlayLink(id(1), dst, QStringLiteral("001A/CLP0001"));
    EXPECT_TRUE(m_mgr->assignVflShareResources(dst, QStringLiteral("PL0004"), 1, {{id(1), 2}}));
    EXPECT_EQ(ctrl(1)->resourceState().usingTx, 2u);
    // The playlist's re-evaluation confirms the booking and gives the
    // provisional values back.
    m_mgr->updateVflShareUsage(dst, QStringLiteral("PL0004"), {{id(1), 1}}, 1);
    EXPECT_EQ(ctrl(1)->provisionalCount(), 0);
    EXPECT_EQ(m_mgr->vflShareUsage(dst), (QMap<QString, int>{{id(1), 1}}));
    m_mgr->updateVflShareUsage(dst, QStringLiteral("PL0004"), {}, 0);
    EXPECT_TRUE(m_mgr->sharePlayLinkTexts().isEmpty());
}

TEST_F(SharePlay, RemovingASourceServerDropsWhatItFed)
{
    for (int n : {1, 2, 3})
        report(n, Report());
    const qvr::ServerPort clipPort(id(2), 1);
    const qvr::ServerPort listPort(id(2), 2);
    m_mgr->addSharePlayLink(id(1), clipPort, QStringLiteral("001A/CLP0001"));
    ASSERT_TRUE(m_mgr->assignVflShareResources(listPort, QStringLiteral("PL0001"), 2, {{id(1), 1}, {id(3), 1}}));
    m_mgr->addSharePlayLink(id(3), qvr::ServerPort(id(4), 0), QStringLiteral("003A/CLP0003"));
    m_mgr->removeServerLinks(id(1));
    // Only the link that server 1 did not take part in stays.
    EXPECT_EQ(m_mgr->sharePlayLinkTexts(),
              QStringList{QStringLiteral("Src: [%1] 003A/CLP0003, Dst: [%2] Port A").arg(id(3), id(4))});
    EXPECT_TRUE(m_mgr->vflShareUsage(listPort).isEmpty());
}

TEST_F(SharePlay, ReportBecomesGenlockAndResourceState)
{
    Report r(3, 1, 0, 4, 4);   // locked but no link
    r.b[8] = 1;                // master
    r.b[14] = 10;
    r.b[15] = 10;
    report(1, r);
    GenlockState g = ctrl(1)->genlockState();
    EXPECT_EQ(g.genlockStatus, 0);   // a master without link
    EXPECT_EQ(g.ptpDomain1, 10);
    EXPECT_EQ(g.ptpDomain2, 11);
    EXPECT_EQ(ctrl(1)->resourceState().genlockStatus, 0);
    EXPECT_EQ(ctrl(1)->requestedRole(), 1);
    r.b[8] = 0;                // slave
    report(1, r);
    EXPECT_EQ(ctrl(1)->genlockState().genlockStatus, 1);
    EXPECT_EQ(ctrl(1)->requestedRole(), 2);

    // Identical reports push once; a change of byte 49 pushes the total too.
    m_sink.clear();
    Report plain;
    report(2, plain);
    report(2, plain);
    EXPECT_EQ(m_sink.withId(119).size(), 1);
    plain.rx(0, 2);
    report(2, plain);
    const QVector<RecordedPush> pushes = m_sink.withId(119);
    ASSERT_EQ(pushes.size(), 2);
    EXPECT_EQ(pushes.last().route, RecordedPush::Kind);
    EXPECT_EQ(pushes.last().bitsOrKind, 1);
    QDataStream ds(pushes.last().payload);
    ds.setVersion(QDataStream::Qt_5_15);
    quint32 count = 0;
    QString sid;
    ResourceState state;
    ds >> count >> sid >> state;
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(sid, id(2));
    EXPECT_EQ(state.usingRx[0], 2u);
    EXPECT_EQ(state.usingRxTotal, 2u);
    EXPECT_EQ(state.assignedTx, 4u);
    EXPECT_TRUE(ds.atEnd());
}

TEST_F(SharePlay, ProvisionalValuesHoldOffReportsUntilReleasedOrStale)
{
    report(1, Report());
    ctrl(1)->setUsingRx(8, 1);   // no such port: nothing at all
    EXPECT_EQ(ctrl(1)->provisionalCount(), 0);
    ctrl(1)->setUsingTx(2);
    EXPECT_EQ(ctrl(1)->resourceState().usingTx, 2u);
    // The server still reports 0 in use: ignored while provisional, though
    // its genlock part is taken.
    report(1, Report(3, 2, 1, 4, 4, 0).rx(5, 1));
    EXPECT_EQ(ctrl(1)->resourceState().usingTx, 2u);
    EXPECT_EQ(ctrl(1)->resourceState().usingRx[5], 0u);
    EXPECT_EQ(ctrl(1)->genlockState().readyStatus, 2);
    ctrl(1)->releaseProvisionalState();
    ctrl(1)->releaseProvisionalState();   // not below 0
    EXPECT_EQ(ctrl(1)->provisionalCount(), 0);
    report(1, Report(3, 1, 1, 4, 4, 0).rx(5, 1));
    EXPECT_EQ(ctrl(1)->resourceState().usingTx, 0u);
    EXPECT_EQ(ctrl(1)->resourceState().usingRx[5], 1u);

    // A provisional change nobody releases is dropped after the limit.
    QVRDeviceCtrl::setProvisionalLimitMs(30);
    ctrl(1)->setUsingTx(3);
    report(1, Report(3, 1, 1, 4, 4, 1));
    EXPECT_EQ(ctrl(1)->resourceState().usingTx, 3u);
    EXPECT_TRUE(pumpUntil(
        [&] {
            report(1, Report(3, 1, 1, 4, 4, 1));
            return ctrl(1)->resourceState().usingTx == 1u;
        },
        5000));
    EXPECT_EQ(ctrl(1)->provisionalCount(), 0);
}

TEST_F(SharePlay, ARefusedBookingIsLoggedAndAGrantedOneIsNot)
{
    const QString root = QDir::currentPath() + QStringLiteral("/share-log");
    QDir(root).removeRecursively();
    g_pKhErrLogApi = new CKhErrLogApi(root.toUtf8().constData(), "HwErrLog", 30);
    report(1, Report());
    report(2, Report(3, 1, 1, 4, 4).rx(0, 3));
    const qvr::ServerPort dst(id(2), 1);
    EXPECT_TRUE(m_mgr->assignVflShareResources(dst, QStringLiteral("PL-GRANTED"), 1, {{id(1), 1}}));
    m_mgr->releaseVflShare(dst, QStringLiteral("PL-GRANTED"));
    report(2, Report(3, 1, 1, 4, 4).rx(0, 3));   // the server no longer counts it
    EXPECT_FALSE(m_mgr->assignVflShareResources(dst, QStringLiteral("PL-REFUSED"), 2, {{id(1), 1}}));
    CKhErrLogApi* log = g_pKhErrLogApi;
    g_pKhErrLogApi = nullptr;
    delete log;  // flushes
    QByteArray text;
    QDirIterator it(root, {QStringLiteral("*.log")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly))
            text += f.readAll();
    }
    const QByteArray line = QStringLiteral("[%1] Unable to SharePlay Vfl, Not enough RxNum. Port = 1, Required = 2, "
                                           "port using = 0, Using = 3, Assigned = 4.")
                                .arg(id(2))
                                .toLatin1();
    EXPECT_EQ(text.count(line), 1) << text.constData();
    EXPECT_FALSE(text.contains("Not enough TxNum")) << text.constData();
}

}  // namespace
