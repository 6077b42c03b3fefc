#pragma once
// The clip cache: one object per clip of every server the operator works
// with, in two fixed tables (the local server and the network server, 6
// cameras x 10 pages x 10 banks x 10 clips) and one map per server, plus the
// clips' thumbnails.
//
// Every write happens in the cache's own (GUI) thread: writes that come from
// the manager client's socket thread are queued there through
// runInCacheThread, ahead of the signal that announces them, so readers in
// the GUI thread never see a clip half written.

#include <QMap>
#include <QMutex>
#include <QObject>
#include <QPixmap>
#include <QString>
#include <QVector>

#include <functional>
#include <list>
#include <memory>
#include <unordered_map>

#include "AppClipObj.h"
#include "ClipNum.h"
#include "ServerClipId.h"

class XAVCServerController;

class AppClipManager : public QObject {
    Q_OBJECT
public:
    static constexpr int kTableSize = 6000;

    static AppClipManager *instance();

    // Runs fn in the cache's thread: at once when called there, else queued.
    void runInCacheThread(std::function<void()> fn);

    AppClipObj *getLocalClip(const ClipNum &num);
    AppClipObj *getNetworkClip(const ClipNum &num);
    QVector<AppClipObj *> getClipsOfAllCams(const ClipLoc &loc);
    QVector<AppClipObj *> getNetworkClipsOfAllCams(const ClipLoc &loc);
    AppClipObj *getClip(const QString &serverId, const ClipNum &num);
    AppClipObj *getClipNetworkFirst(const QString &serverId, const ClipNum &num);
    QVector<AppClipObj *> getServerClipsAtLoc(const QString &serverId, ClipLoc loc);
    QVector<AppClipObj *> getServerLocClips(const QString &serverId, ClipLoc loc);
    bool isLocalClip(const AppClipObj *clip) const;
    const QString &currentServerId();

    void updateClip(const QString &serverId, const AppClipObj &clip);
    void updateClips(const QString &serverId, const QVector<qvr::ClipInfo> &clips);
    void resetClip(const QString &serverId, const ClipNum &num);
    void removeClip(const QString &serverId, const ClipNum &num);
    void clearLocalClips();
    void clearServerClips(const QString &serverId);
    void setTransferProgress(const QString &serverId, const ClipNum &num, int progress, bool isDestination);
    void setArchiveProgress(const QString &serverId, const ClipNum &num, int progress);
    void updateClipFlags(const QString &serverId, const ClipNum &num, bool set, int bits);
    void finishClip(const QString &serverId, const ClipNum &num);

    static QString thumbnailKey(const ServerClipId &clip, int tc);
    QPixmap thumbnail(const ServerClipId &clip, int tc);
    void setThumbnail(const ServerClipId &clip, int tc, const QImage &img);
    int thumbnailCount() const;
    // At most this many thumbnails are kept; the least recently used go.
    void setThumbnailCapacity(int count);

    void setServerController(XAVCServerController *ctrl) { serverController = ctrl; }
    void setLocalServerId(const QString &id);
    void setNetworkServerId(const QString &id);
    QString localId() const;
    QString networkId() const;

signals:
    void sigThumUpdated(QString strServerId, ClipNum iClip, int iClipIn);

private:
    AppClipManager();
    static int tableIndex(const ClipNum &num);
    // The places of a clip: local slot, network slot, map object.
    QVector<AppClipObj *> placesOf(const QString &serverId, const ClipNum &num);
    AppClipObj *mapObject(const QString &serverId, const ClipNum &num, bool create);
    void dropThumbnailLocked(const QString &key);

    mutable QMutex localLock;
    mutable QMutex networkLock;
    mutable QMutex thumbnailLock;
    mutable QMutex serverIdLock;
    XAVCServerController *serverController = nullptr;
    std::vector<AppClipObj> m_localTable;
    std::vector<AppClipObj> m_networkTable;
    QMap<QString, QMap<ClipNum, std::shared_ptr<AppClipObj>>> serverClips;
    // Thumbnails with their use order, most recent first.
    std::list<QString> m_thumbOrder;
    std::unordered_map<std::string, std::pair<QPixmap, std::list<QString>::iterator>> thumbnails;
    int m_thumbCapacity = 2000;
    QString localServerId;
    QString networkServerId;
    QPixmap defaultIcon;
};
