#include "DragDropData.h"

#include <QMimeData>
#include <QtEndian>

#include <cstring>

const char kDragData[] = "drag_data";
const char kDragDataPl[] = "drag_data_pl";
const char kDragAudioLabel[] = "drag_audio_label_data";
const char kDragCam[] = "drag_cam";

namespace {

constexpr int kClipImageSize = 20;
constexpr int kCamRecordSize = 24;
constexpr int kMaxServerIdBytes = 64;

void put32(char *p, int32_t v) { qToLittleEndian<qint32>(v, p); }
int32_t get32(const char *p) { return qFromLittleEndian<qint32>(p); }

}  // namespace

QByteArray clipNumImage(const ClipNum &clip)
{
    QByteArray b(kClipImageSize, '\0');
    put32(b.data(), clip.loc.page);
    put32(b.data() + 4, clip.loc.bank);
    put32(b.data() + 8, clip.loc.slot);
    b[12] = clip.loc.remote ? 1 : 0;
    put32(b.data() + 16, clip.camera);
    return b;
}

bool clipNumFromImage(const QByteArray &payload, ClipNum *clip)
{
    if (payload.size() < kClipImageSize || !clip)
        return false;
    const char *p = payload.constData();
    clip->loc.page = get32(p);
    clip->loc.bank = get32(p + 4);
    clip->loc.slot = get32(p + 8);
    clip->loc.remote = p[12] != 0;
    clip->camera = get32(p + 16);
    return true;
}

QByteArray camSourceRecord(const CamSource &s)
{
    QByteArray b(kCamRecordSize, '\0');
    b[0] = s.bBigView ? 1 : 0;
    b[1] = s.bOwnServer ? 1 : 0;
    put32(b.data() + 4, s.iLocalCam);
    // Bytes 8 to 15 stay zero: the server id follows the record as text.
    put32(b.data() + 16, s.iNetworkCam);
    b[20] = s.bNetworkCam ? 1 : 0;
    b += s.strServerId.toUtf8().left(kMaxServerIdBytes);
    return b;
}

bool camSourceFromRecord(const QByteArray &payload, CamSource *s)
{
    if (payload.size() < kCamRecordSize || payload.size() > kCamRecordSize + kMaxServerIdBytes || !s)
        return false;
    const char *p = payload.constData();
    s->bBigView = p[0] != 0;
    s->bOwnServer = p[1] != 0;
    s->iLocalCam = get32(p + 4);
    s->iNetworkCam = get32(p + 16);
    s->bNetworkCam = p[20] != 0;
    s->strServerId = QString::fromUtf8(payload.mid(kCamRecordSize));
    return true;
}

QMimeData *processDragData()
{
    static QMimeData *data = new QMimeData;  // lives as long as the process
    return data;
}

void saveDragMimeData(const QMimeData *mimeData)
{
    QMimeData *d = processDragData();
    d->clear();
    if (!mimeData)
        return;
    for (const char *format : {kDragData, kDragAudioLabel, kDragDataPl, kDragCam}) {
        const QString name = QLatin1String(format);
        if (mimeData->hasFormat(name)) {
            d->setData(name, mimeData->data(name));
            return;
        }
    }
}

void clearDragMimeData() { processDragData()->clear(); }
