#pragma once
// The settings store's record of one server, and the kinds of change the
// server table makes to it.

#include <QMap>
#include <QMetaType>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

struct XAVServerConfig {
    QString id;
    QString name;
    bool isLocal = false;
    bool isSetAsLocal = false;
    bool isConnected = false;
    QString address;
    QString clipCountText;
    QString totalDurationText;
    QString remainTimeText;
    int roleType = 0;
    QStringList addresses;
    QMap<int, QPair<int, int>> resourceCounts;  // 0: T counts, 1: R counts
    bool isEditable = false;
    QString transferIp;
    QVector<int> pushReceivePages;
    QVector<int> clipSavePages;
    QVector<int> protectedPages;
    int genlockStatus = 0;
    int readyStatus = 0;
};

enum ServerChangedType {
    Name = 0,
    Local = 1,
    Push = 2,
    TransferIp = 3,
    PushReceivePage = 4,
    ServerEditable = 5,
    ClipSavePage = 6,
    ProtectedPage = 7
};

// Status items of a server: 1 clip count, 2 total duration, 3 remaining time.
enum GlobalStatusItem { StatusNone = 0, StatusClipCount = 1, StatusTotalDuration = 2, StatusRemainTime = 3 };

Q_DECLARE_METATYPE(XAVServerConfig)
Q_DECLARE_METATYPE(ServerChangedType)
Q_DECLARE_METATYPE(GlobalStatusItem)
