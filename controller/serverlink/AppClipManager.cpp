#include "AppClipManager.h"

#include <QCoreApplication>
#include <QImage>
#include <QThread>

#include "QVRMClient.h"
#include "XAVCServerController.h"

AppClipManager *AppClipManager::instance()
{
    static AppClipManager *s = new AppClipManager;
    return s;
}

AppClipManager::AppClipManager() : m_localTable(kTableSize), m_networkTable(kTableSize)
{
    // Positions and clip ids of the fixed slots are set once.
    for (std::vector<AppClipObj> *table : {&m_localTable, &m_networkTable}) {
        for (int cam = 1; cam <= 6; ++cam)
            for (int p = 0; p < 10; ++p)
                for (int b = 0; b < 10; ++b)
                    for (int s = 0; s < 10; ++s) {
                        AppClipObj &o = (*table)[tableIndex(ClipNum(p, b, s, cam))];
                        o.page = p;
                        o.bank = b;
                        o.slot = s;
                        o.cameraIndex = cam - 1;
                        o.clipIdText = b == ClipLoc::kPlaylistBank ? QString() : ClipNum(p, b, s, cam).toString();
                    }
    }
    defaultIcon.load(QStringLiteral(":/KuvoCorvalManagerBrowser/Resources/IMG/parts/icon_clip_default.png"));
    if (QCoreApplication::instance())
        moveToThread(QCoreApplication::instance()->thread());
}

void AppClipManager::runInCacheThread(std::function<void()> fn)
{
    if (QThread::currentThread() == thread())
        fn();
    else
        QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

int AppClipManager::tableIndex(const ClipNum &n)
{
    return (n.camera - 1) * 1000 + n.loc.page * 100 + n.loc.bank * 10 + n.loc.slot;
}

AppClipObj *AppClipManager::getLocalClip(const ClipNum &num)
{
    if (!num.isValid())
        return nullptr;
    if (num.loc.remote)
        return getNetworkClip(num);
    return &m_localTable[size_t(tableIndex(num))];
}

AppClipObj *AppClipManager::getNetworkClip(const ClipNum &num)
{
    return num.isValid() ? &m_networkTable[size_t(tableIndex(num))] : nullptr;
}

QVector<AppClipObj *> AppClipManager::getClipsOfAllCams(const ClipLoc &loc)
{
    if (loc.remote)
        return getNetworkClipsOfAllCams(loc);
    QVector<AppClipObj *> out;
    if (!loc.isValid())
        return out;
    for (int cam = 1; cam <= 6; ++cam)
        out.append(&m_localTable[size_t(tableIndex(ClipNum(loc, cam)))]);
    return out;
}

QVector<AppClipObj *> AppClipManager::getNetworkClipsOfAllCams(const ClipLoc &loc)
{
    QVector<AppClipObj *> out;
    if (!loc.isValid())
        return out;
    for (int cam = 1; cam <= 6; ++cam)
        out.append(&m_networkTable[size_t(tableIndex(ClipNum(loc, cam)))]);
    return out;
}

AppClipObj *AppClipManager::mapObject(const QString &serverId, const ClipNum &num, bool create)
{
    QMutexLocker lock(&networkLock);
    QMap<ClipNum, std::shared_ptr<AppClipObj>> &m = serverClips[serverId];
    auto it = m.find(num);
    if (it == m.end()) {
        if (!create)
            return nullptr;
        it = m.insert(num, std::make_shared<AppClipObj>());
    }
    return it.value().get();
}

AppClipObj *AppClipManager::getClip(const QString &serverId, const ClipNum &num)
{
    if (serverId.isEmpty())
        return nullptr;
    if (serverId == localServerId)
        return getLocalClip(num);
    if (serverId == networkServerId)
        return getNetworkClip(num);
    return mapObject(serverId, num, false);
}

AppClipObj *AppClipManager::getClipNetworkFirst(const QString &serverId, const ClipNum &num)
{
    if (serverId.isEmpty())
        return nullptr;
    if (serverId == networkServerId)
        return getNetworkClip(num);
    if (serverId == localServerId)
        return getLocalClip(num);
    return mapObject(serverId, num, false);
}

QVector<AppClipObj *> AppClipManager::getServerClipsAtLoc(const QString &serverId, ClipLoc loc)
{
    if (serverId.isEmpty())
        return {};
    loc.remote = false;
    if (serverId == localServerId)
        return getClipsOfAllCams(loc);
    if (serverId == networkServerId)
        return getNetworkClipsOfAllCams(loc);
    QVector<AppClipObj *> out;
    for (int cam = 1; cam <= 6; ++cam)
        if (AppClipObj *o = mapObject(serverId, ClipNum(loc, cam), false))
            out.append(o);
    return out;
}

QVector<AppClipObj *> AppClipManager::getServerLocClips(const QString &serverId, ClipLoc loc)
{
    if (serverId.isEmpty())
        return {};
    loc.remote = false;
    if (serverId == networkServerId)
        return getNetworkClipsOfAllCams(loc);
    return getServerClipsAtLoc(serverId, loc);
}

bool AppClipManager::isLocalClip(const AppClipObj *clip) const
{
    return clip && serverController && clip->serverIdText() == serverController->localServerId();
}

const QString &AppClipManager::currentServerId()
{
    QMutexLocker lock(&serverIdLock);
    return localServerId;
}

void AppClipManager::setLocalServerId(const QString &id)
{
    QMutexLocker lock(&serverIdLock);
    localServerId = id;
}

void AppClipManager::setNetworkServerId(const QString &id)
{
    QMutexLocker lock(&serverIdLock);
    networkServerId = id;
}

QString AppClipManager::localId() const
{
    QMutexLocker lock(&serverIdLock);
    return localServerId;
}

QString AppClipManager::networkId() const
{
    QMutexLocker lock(&serverIdLock);
    return networkServerId;
}

void AppClipManager::updateClip(const QString &serverId, const AppClipObj &clip)
{
    const ClipNum num = ClipNum::fromString(clip.clipIdText);
    if (serverId == localServerId) {
        if (AppClipObj *slot = getLocalClip(num)) {
            QMutexLocker lock(&localLock);
            slot->assignContent(clip);
        }
    }
    if (serverId == networkServerId && num.isValid()) {
        QMutexLocker lock(&networkLock);
        getNetworkClip(num)->assignContent(clip);
    }
    QMutexLocker lock(&networkLock);
    QMap<ClipNum, std::shared_ptr<AppClipObj>> &m = serverClips[serverId];
    auto it = m.find(num);
    if (it != m.end())
        *it.value() = clip;
    else
        m.insert(num, std::make_shared<AppClipObj>(clip));
}

void AppClipManager::updateClips(const QString &serverId, const QVector<qvr::ClipInfo> &clips)
{
    QVector<QPair<ClipNum, AppClipObj>> built;
    built.reserve(clips.size());
    for (const qvr::ClipInfo &r : clips)
        built.append(qMakePair(ClipNum::fromString(r.clipId), AppClipObj(r)));
    if (serverId == localServerId) {
        QMutexLocker lock(&localLock);
        for (const auto &b : built)
            if (b.first.isValid())
                m_localTable[size_t(tableIndex(b.first))].assignContent(b.second);
    }
    QMutexLocker lock(&networkLock);
    if (serverId == networkServerId)
        for (const auto &b : built)
            if (b.first.isValid())
                m_networkTable[size_t(tableIndex(b.first))].assignContent(b.second);
    QMap<ClipNum, std::shared_ptr<AppClipObj>> &m = serverClips[serverId];
    for (const auto &b : built) {
        auto it = m.find(b.first);
        if (it != m.end())
            *it.value() = b.second;
        else
            m.insert(b.first, std::make_shared<AppClipObj>(b.second));
    }
}

QVector<AppClipObj *> AppClipManager::placesOf(const QString &serverId, const ClipNum &num)
{
    QVector<AppClipObj *> out;
    if (serverId == localServerId)
        if (AppClipObj *o = getLocalClip(num))
            out.append(o);
    if (serverId == networkServerId)
        if (AppClipObj *o = getNetworkClip(num))
            out.append(o);
    if (AppClipObj *o = mapObject(serverId, num, false))
        out.append(o);
    return out;
}

void AppClipManager::resetClip(const QString &serverId, const ClipNum &num)
{
    const AppClipObj empty;
    for (AppClipObj *o : placesOf(serverId, num))
        o->assignContent(empty);
}

void AppClipManager::removeClip(const QString &serverId, const ClipNum &num)
{
    resetClip(serverId, num);
    const QString prefix = serverId + '-' + num.toString();
    QMutexLocker lock(&thumbnailLock);
    for (auto it = m_thumbOrder.begin(); it != m_thumbOrder.end();) {
        const QString key = *it;
        ++it;
        if (key.startsWith(prefix + ':'))
            dropThumbnailLocked(key);
    }
}

void AppClipManager::clearLocalClips()
{
    QMutexLocker lock(&localLock);
    for (AppClipObj &o : m_localTable)
        o.clear();
}

void AppClipManager::clearServerClips(const QString &serverId)
{
    QMutexLocker lock(&networkLock);
    if (serverId.isEmpty() || serverId == networkServerId) {
        for (AppClipObj &o : m_networkTable)
            o.clear();
        return;
    }
    for (auto &p : serverClips[serverId])
        p->clear();
}

void AppClipManager::setTransferProgress(const QString &serverId, const ClipNum &num, int progress,
                                         bool isDestination)
{
    for (AppClipObj *o : placesOf(serverId, num)) {
        if (progress < 0) {
            if (isDestination) {
                o->clipState = 0;
                o->playable = false;
            }
            o->transferProgress = -1;
        } else if (progress < 100) {
            if (isDestination && !o->isNetworkCopy) {
                o->clipState = 1;
                o->playable = false;
            }
            o->transferProgress = progress;
        } else if (!isDestination) {
            o->transferProgress = -1;
        } else if (o->transferProgress != -1) {
            o->transferProgress = 99;
        }
    }
}

void AppClipManager::setArchiveProgress(const QString &serverId, const ClipNum &num, int progress)
{
    for (AppClipObj *o : placesOf(serverId, num)) {
        if (o->clipState != 2)
            continue;
        o->archived = true;
        o->archiveFailed = progress < 0;
        o->archiveProgress = progress;
    }
}

void AppClipManager::updateClipFlags(const QString &serverId, const ClipNum &num, bool set, int bits)
{
    for (AppClipObj *o : placesOf(serverId, num)) {
        if (!set)
            o->usageFlags &= ~bits;
        else if (o->clipState == 1 || o->clipState == 2)
            o->usageFlags |= bits;
        o->hasUsageFlags = o->usageFlags != 0;
    }
}

void AppClipManager::finishClip(const QString &serverId, const ClipNum &num)
{
    for (AppClipObj *o : placesOf(serverId, num)) {
        if (o->transferProgress != -1 && !o->fileName.isEmpty() && o->fileName != QLatin1String("CLIP_RESERVED")) {
            o->clipState = 2;
            o->transferProgress = -1;
        }
    }
}

QString AppClipManager::thumbnailKey(const ServerClipId &clip, int tc)
{
    return QStringLiteral("%1-%2:%3").arg(clip.serverId, clip.clipId).arg(tc);
}

void AppClipManager::dropThumbnailLocked(const QString &key)
{
    const auto it = thumbnails.find(key.toStdString());
    if (it == thumbnails.end())
        return;
    m_thumbOrder.erase(it->second.second);
    thumbnails.erase(it);
}

QPixmap AppClipManager::thumbnail(const ServerClipId &clip, int tc)
{
    const QString key = thumbnailKey(clip, tc);
    QMutexLocker lock(&thumbnailLock);
    const auto it = thumbnails.find(key.toStdString());
    if (it != thumbnails.end()) {
        m_thumbOrder.splice(m_thumbOrder.begin(), m_thumbOrder, it->second.second);
        return it->second.first.isNull() ? defaultIcon : it->second.first;
    }
    qvr::QVRMClient::getThumbnailOfClip(clip, tc);
    return defaultIcon;
}

void AppClipManager::setThumbnail(const ServerClipId &clip, int tc, const QImage &img)
{
    const QString key = thumbnailKey(clip, tc);
    {
        QMutexLocker lock(&thumbnailLock);
        dropThumbnailLocked(key);
        m_thumbOrder.push_front(key);
        thumbnails[key.toStdString()] = std::make_pair(QPixmap::fromImage(img), m_thumbOrder.begin());
        while (int(m_thumbOrder.size()) > m_thumbCapacity)
            dropThumbnailLocked(m_thumbOrder.back());
    }
    emit sigThumUpdated(clip.serverId, ClipNum::fromString(clip.clipId), tc);
}

int AppClipManager::thumbnailCount() const
{
    QMutexLocker lock(&thumbnailLock);
    return int(thumbnails.size());
}

void AppClipManager::setThumbnailCapacity(int count)
{
    QMutexLocker lock(&thumbnailLock);
    m_thumbCapacity = qMax(1, count);
    while (int(m_thumbOrder.size()) > m_thumbCapacity)
        dropThumbnailLocked(m_thumbOrder.back());
}
