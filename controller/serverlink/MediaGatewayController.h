#pragma once
// Stand-in of the controller's media gateway controller until it exists: the
// signals the main controller connects; it talks to no gateway yet.

#include <QObject>
#include <QStringList>

#include "ArchiveParam.h"
#include "ClipNum.h"

typedef QMap<ClipNum, QString> ClipNumMap;

class MediaGatewayController : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void sigDrivesUpdated(QStringList drives);
    void sigArchiveStatusUpdated(ClipNum iClip, int iProgress);
    void sigStatusUpdated(bool bActive);
    void sigDataRetrieved(QString strData, ClipNumMap clipMap);
    void sigEvsDrivesUpdated(QStringList drives);
    void sigClipTransferProgress(bool bPush, ClipNum iLocalClip, ClipNum iRemoteClip, int iProgress);
    void sigFoldersRetrieved(QString parentId, QStringList folders);

public slots:
    void prepareArchiveReady(ArchiveParam param) { Q_UNUSED(param) }
};
