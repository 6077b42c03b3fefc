#pragma once
// The controller's flat copy of one clip of a server, with the state only the
// controller keeps (make state, transfer and archive progress, usage bits).

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "ClipInfo.h"

class AppClipObj {
public:
    AppClipObj() = default;
    explicit AppClipObj(const qvr::ClipInfo &info);

    qvr::ClipInfo toClipInfo() const;
    // Every field but the position, clip id, usage bits, transfer progress
    // and spare flags: writes a clip into a fixed slot.
    void assignContent(const AppClipObj &other);
    void clear();
    QString serverIdText() const;

    qint16 fileId = -1;
    qint16 fileAux1 = -1;
    qint16 fileAux2 = -1;
    QByteArray fileData1;
    QByteArray fileData2;
    int fileValue = 1;
    int slot = 0;
    int bank = 0;
    int page = 0;
    int cameraIndex = 0;
    int inTc = -1;
    int outTc = -1;
    int usageFlags = 0;
    int frameRate = 0;
    bool dropFrame = false;
    int duration = 0;
    int startTc = -1;
    int endTc = -1;
    int length = 0;
    int scanType = 0;
    int width = 0;
    int height = 0;
    QString createDate;
    QString createTime;
    int codec = 0;
    bool playable = true;
    int serverValue1 = 0;
    int serverValue2 = 0;
    QString clipIdText;
    QString markText;
    QString clipName;
    QString fileName;
    QString extraText;
    bool spareFlag1 = false;
    bool hasUsageFlags = false;
    bool archived = false;
    bool archiveFailed = false;
    int archiveProgress = -1;
    int transferProgress = -1;
    bool spareFlag2 = false;
    int serverNumber = 0;
    int serverValue3 = 0;
    int clipState = 0;  // 0 empty, 1 being created, 2 ready
    bool isNetworkCopy = false;
    int inOffset = 0;
    int outOffset = 0;
    int serverValue4 = 0;
    int markCode = 0;
    QString sourceServerId;
    QString sourceClipId;
    QStringList keywords;
    int rating = -1;
    int colour = 0;
    int archiveStatus = 0;
    QString memo;
    bool recording = false;
    int refStc = 0;
    bool spareFlag3 = false;
};
