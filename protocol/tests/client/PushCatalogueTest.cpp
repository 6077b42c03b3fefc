// Every push id of the catalogue reaches its own delegate operation, and the
// same push cut short by one byte reaches nothing.

#include <gtest/gtest.h>

#include <QDataStream>
#include <QImage>

#include <memory>

#include "FakeManager.h"
#include "QVRMClient.h"
#include "RecordingDelegate.h"

using namespace qvr;

namespace {

template <class... T>
QByteArray pl(const T &...v) {
    QByteArray b;
    QDataStream ds(&b, QIODevice::WriteOnly);
    setupStream(ds);
    (ds << ... << v);
    return b;
}

// Records the name of every operation called.
class CatalogueDelegate : public RecordingDelegate {
public:
    void onClipsOfServer(const QString &, const QVector<ClipInfo> &) override { rec("onClipsOfServer"); }
    void onClipInfoChanged(const QString &, const ClipInfo &, int) override { rec("onClipInfoChanged"); }
    void onRecordTrainsOfServer(const QString &, const QVector<RecordTrainInfo> &) override {
        rec("onRecordTrainsOfServer");
    }
    void onRecordTrainChanged(const QString &, const RecordTrainInfo &) override {
        rec("onRecordTrainChanged");
    }
    void onClipDeleted(const ServerClipId &) override { rec("onClipDeleted"); }
    void onAllClipsCleared(const QString &) override { rec("onAllClipsCleared"); }
    void onServerStatus(const QString &, int, const QString &) override { rec("onServerStatus"); }
    void onServerInfoChanged(const ServerInfo &) override { rec("onServerInfoChanged"); }
    void onTranscodeProgress(const TranscodeTaskInfo &) override { rec("onTranscodeProgress"); }
    void onClipTransferProgress(const QString &, int, const QString &, const ServerClipId &,
                                const ClipInfo &, int) override {
        rec("onClipTransferProgress");
    }
    void onPlaylistsReady(const QString &, const QVector<VflObject> &) override { rec("onPlaylistsReady"); }
    void onPlaylistChanged(const QString &, const VflObject &, int) override { rec("onPlaylistChanged"); }
    void onPlaylistDeleted(const QString &, const QString &) override { rec("onPlaylistDeleted"); }
    void onMakeClipProgress(const ClipInfo &, int, const QString &) override { rec("onMakeClipProgress"); }
    void onConnectStateChanged(bool) override { rec("onConnectStateChanged"); }
    void onRecordStateChanged(const QString &, bool, const QMap<PortNo, bool> &) override {
        rec("onRecordStateChanged");
    }
    void onPortStates(const QString &, const QMap<PortNo, PortState> &) override { rec("onPortStates"); }
    void onLoadDone(int, int, const QString &, const QString &, int, bool, const QString &,
                    const QByteArray &) override {
        rec("onLoadDone");
    }
    void onPush117() override { rec("onPush117"); }
    void onThumbnail(const ServerClipId &, int, const QImage &picture) override {
        rec(picture.size() == QSize(2, 2) ? "onThumbnail" : "onThumbnail(bad picture)");
    }
    void onPgmPrvTakeDone(bool) override { rec("onPgmPrvTakeDone"); }
    void onResourceStates(const ResourceStateData &) override { rec("onResourceStates"); }
    void onClipIdReserved(const ServerClipId &, bool, int) override { rec("onClipIdReserved"); }
    void onCutoutData(const QString &, const QMap<QString, CutoutCtrlKeyFrames> &) override {
        rec("onCutoutData");
    }
    void onMediaGatewayJobProgress(const QString &, const QString &, int) override {
        rec("onMediaGatewayJobProgress");
    }
    void onPush127(const QString &, const QString &, int) override { rec("onPush127"); }
    void onServersReady(const QVector<ServerInfo> &) override { rec("onServersReady"); }
    void onCutoutDataChanged(const ServerClipId &, const CutoutCtrlKeyFrames &) override {
        rec("onCutoutDataChanged");
    }
    void onMediaGatewaysReady(const QVector<MgwInfo> &) override { rec("onMediaGatewaysReady"); }
    void onArchiveDataReady(const ArchiveParam &) override { rec("onArchiveDataReady"); }
    void onPtpDomainChanged(int, int) override { rec("onPtpDomainChanged"); }
    void onPlaylistJumpDone(int, int, bool, int, int) override { rec("onPlaylistJumpDone"); }
    void onSchedules(const QList<ScheduleInfo> &, qint64) override { rec("onSchedules"); }
    void onScheduleAdded(const ScheduleInfo &) override { rec("onScheduleAdded"); }
    void onScheduleChanged(const ScheduleInfo &, int) override { rec("onScheduleChanged"); }
    void onScheduleRemoved(const QString &) override { rec("onScheduleRemoved"); }
    void onPush2005(const QString &, const QString &, const QList<FourTextEntry> &) override {
        rec("onPush2005");
    }
    void onPush2999(const QByteArray &) override { rec("onPush2999"); }
    void onDatedSchedulesRemoved(const QString &, int) override { rec("onDatedSchedulesRemoved"); }
    void onPortNameChanged(const ServerPort &, const QString &) override { rec("onPortNameChanged"); }
    void onMaintenanceModeChanged(int, bool) override { rec("onMaintenanceModeChanged"); }
    void onMeltProgress(const QString &, int, int, const QString &, int, const QString &) override {
        rec("onMeltProgress");
    }

private:
    void rec(const char *name) { add(QString::fromLatin1(name)); }
};

struct PushCase {
    int id;
    const char *operation;
    QByteArray payload;
};

QVector<PushCase> catalogue() {
    const QString s = QStringLiteral("0a1b2c3d");
    const ServerClipId clip(s, QStringLiteral("123A"));
    QImage picture(2, 2, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QMap<QString, ResourceState> resources;
    resources.insert(s, ResourceState());
    QMap<QString, CutoutCtrlKeyFrames> cutouts;
    cutouts.insert(QStringLiteral("123A"), CutoutCtrlKeyFrames(2));
    MgwInfo gw;
    gw.drives.append(qMakePair(QStringLiteral("d1"), QStringLiteral("Drive 1")));
    return {
        {101, "onClipsOfServer", pl(s, QVector<ClipInfo>(2))},
        {102, "onClipInfoChanged", pl(s, ClipInfo(), qint32(3))},
        {103, "onRecordTrainsOfServer", pl(s, QVector<RecordTrainInfo>(2))},
        {104, "onRecordTrainChanged", pl(s, RecordTrainInfo())},
        {105, "onMakeClipProgress", pl(ClipInfo(), qint32(50), QStringLiteral("m"))},
        {106, "onClipTransferProgress",
         pl(QStringLiteral("a"), qint32(1), clip, ClipInfo(), qint32(10), QStringLiteral("b"))},
        {107, "onClipDeleted", pl(clip)},
        {108, "onAllClipsCleared", pl(s)},
        {109, "onServerStatus", pl(qint32(1), QStringLiteral("v"), s)},
        {110, "onConnectStateChanged", pl(true)},
        {111, "onRecordStateChanged", pl(s, true, QMap<qint32, bool>{{1, true}})},
        {112, "onPortStates", pl(QMap<qint32, PortState>{{1, PortState()}}, s)},
        {113, "onLoadDone",
         pl(qint32(1), qint32(2), clip, true, QStringLiteral("m"), QByteArray("x"), qint32(0))},
        {114, "onThumbnail", pl(clip, qint32(5), picture)},
        {115, "onPgmPrvTakeDone", pl(true)},
        {117, "onPush117", QByteArray()},
        {118, "onServerInfoChanged", pl(ServerInfo())},
        {119, "onResourceStates", pl(resources)},
        {120, "onClipIdReserved", pl(clip, true, qint32(5))},
        {121, "onPlaylistChanged", pl(s, VflObject(), qint32(1))},
        {122, "onPlaylistDeleted", pl(s, QStringLiteral("PL01"))},
        {123, "onPlaylistsReady", pl(s, QVector<VflObject>(2))},
        {124, "onCutoutData", pl(s, cutouts)},
        {125, "onCutoutDataChanged", pl(clip, CutoutCtrlKeyFrames(3))},
        {126, "onMediaGatewayJobProgress", pl(QStringLiteral("a"), QStringLiteral("b"), qint32(100))},
        {127, "onPush127", pl(QStringLiteral("a"), QStringLiteral("b"), qint32(1))},
        {128, "onServersReady", pl(QVector<ServerInfo>(2))},
        {129, "onMediaGatewaysReady", pl(QVector<MgwInfo>{gw})},
        {130, "onArchiveDataReady", pl(ArchiveParam())},
        {131, "onPtpDomainChanged", pl(qint32(1), qint32(2))},
        {133, "onTranscodeProgress", pl(TranscodeTaskInfo())},
        {134, "onPlaylistJumpDone", pl(qint32(1), qint32(2), true, qint32(3), qint32(4))},
        {2001, "onSchedules", pl(QList<ScheduleInfo>{ScheduleInfo()}, qint64(7))},
        {2002, "onScheduleAdded", pl(ScheduleInfo())},
        {2003, "onScheduleChanged", pl(ScheduleInfo(), qint32(1))},
        {2004, "onScheduleRemoved", pl(QStringLiteral("id"))},
        {2005, "onPush2005",
         pl(QStringLiteral("a"), QStringLiteral("b"), QList<FourTextEntry>{FourTextEntry()})},
        {2006, "onDatedSchedulesRemoved",
         pl(QStringLiteral("t"), qint32(1), QDate(2026, 1, 1), qint32(2))},
        {2007, "onPortNameChanged", pl(ServerPort(s, 2), QStringLiteral("Cam A"))},
        {2008, "onMaintenanceModeChanged", pl(qint32(1), true)},
        {2009, "onMeltProgress",
         pl(s, qint32(1), qint32(2), QStringLiteral("123A"), qint32(10), QStringLiteral("ok"))},
        {2999, "onPush2999", pl(QByteArray("data"))},
    };
}

}  // namespace

TEST(PushCatalogue, EveryPushReachesItsOperationAndNothingHalfRead) {
    sim::FakeManager mgr;
    ASSERT_TRUE(mgr.start());
    CatalogueDelegate delegate;
    QVRMClient client(&delegate);
    ASSERT_TRUE(client.connectToManager(mgr.address().toString(), mgr.port()));
    ASSERT_TRUE(client.identify());

    const QVector<PushCase> cases = catalogue();
    ASSERT_EQ(cases.size(), 42);
    QStringList expected;
    for (const PushCase &c : cases) {
        // Cut short first (dropped), then whole (delivered).
        // The picture of 114 is a PNG, which decodes whole without its last
        // checksum byte; cut it inside the picture data instead.
        const int cut = c.id == 114 ? c.payload.size() / 2 : c.payload.size() - 1;
        if (!c.payload.isEmpty())
            mgr.sendPush(c.id, c.payload.left(cut));
        mgr.sendPush(c.id, c.payload);
        expected << QString::fromLatin1(c.operation);
    }
    mgr.sendPush(116, QByteArray());
    mgr.sendPush(132, QByteArray());
    mgr.sendPush(117, QByteArray());
    expected << "onPush117";
    ASSERT_TRUE(delegate.waitForCount(expected.size(), 10000));
    EXPECT_EQ(delegate.events().join(' ').toStdString(), expected.join(' ').toStdString());
    EXPECT_TRUE(client.isConnected());
}
