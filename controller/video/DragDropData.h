#pragma once
// The drag formats between the controller's widgets, their payloads and the
// process-wide drag data that a drag source fills before its drag starts.

#include <QByteArray>
#include <QString>

#include "ClipNum.h"

class QMimeData;

extern const char kDragData[];          // "drag_data": a clip
extern const char kDragDataPl[];        // "drag_data_pl": a playlist location
extern const char kDragAudioLabel[];    // "drag_audio_label_data": the auxiliary clip
extern const char kDragCam[];           // "drag_cam": a camera of a small viewer

// The 20-byte image of a clip number (little-endian).
QByteArray clipNumImage(const ClipNum &clip);
// False for a payload shorter than 20 bytes.
bool clipNumFromImage(const QByteArray &payload, ClipNum *clip);

// The camera a small viewer drags: 24 bytes, then the server id as UTF-8.
struct CamSource {
    bool bBigView = false;
    bool bOwnServer = false;
    int iLocalCam = 255;
    QString strServerId;
    int iNetworkCam = 255;
    bool bNetworkCam = false;
};
QByteArray camSourceRecord(const CamSource &source);
// False for a payload shorter than 24 bytes or a server id over 64 bytes.
bool camSourceFromRecord(const QByteArray &payload, CamSource *source);

// The process-wide drag data: the payload of the drag running in this
// process.
QMimeData *processDragData();
// Copies the first of the four formats that mimeData has; called right
// before QDrag::exec.
void saveDragMimeData(const QMimeData *mimeData);
// Called when the drag of this process ended: the data serves no later drag.
void clearDragMimeData();
