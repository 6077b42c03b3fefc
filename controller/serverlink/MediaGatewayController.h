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

    // The gateway chosen in the settings window.
    void setGatewayId(const QString &id) { m_strGatewayId = id; }
    QString gatewayId() const { return m_strGatewayId; }
    void setAddress(const QString &address) { m_strAddress = address; }
    QString address() const { return m_strAddress; }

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

private:
    QString m_strGatewayId;
    QString m_strAddress;
};
