#pragma once
// What the controller reads from the media gateway's XML replies: the item
// maps of a reply and the plain records made of them, and the catalog add
// document it sends.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

class ArchiveParam;

struct DriveObject {
    QString driveId;
    QString cartridgeId;
    QString driveName;
    QString status;
    int mountStatus = 0;
    int driveKind = 0;
    bool useFlag = false;
    bool isFlag = false;
};

struct ServerObject {
    QString id;
    QString ip;
};

struct CatalogObject {
    QString id;
    QString jobId;
    QString subJobId;
    QString parentId;
    int originalFileType = 0;  // 1 FILE, 2 DIRECTORY, 3 MXF, 4 XML, 0 other
    QString originalFileName;
    QString name;
    QString fullName;
};

struct JobObject {
    QString id;
    QString groupId;
    QString status;
    QString type;
    QString createTime;
    QString startTime;
    QString endTime;
    QString progress;
    QString fromFile;
    QString toFile;
    QString catalogName;
    QString errorKey;
    QString errorMessage;
    QString tagetServerId;
    QString driveId;
    bool cancelable = false;
    QString serverDeviceId;
};

struct JobGroupObject {
    QString id;
    QString type;
    QString status;
    int progress = 0;
};

using MgwItem = QMap<QString, QString>;
using MgwItems = QList<MgwItem>;

// Replies above this are dropped unread.
constexpr qint64 kMgwMaxReplyBytes = 16 * 1024 * 1024;

// The name of a reply's root element (empty for an empty document).
QString mgwRootName(const QByteArray &data);
// The item element of a root: "jobs" and "job" hold "job", "drives"
// "drive", "servers" "server", "catalogs" "catalog"; any other root is its
// own item.
QString mgwItemName(const QString &root);
// Every element named itemName, at any depth, as a map of the texts of the
// elements inside it (a later element of one name replaces an earlier
// one). Reading stops at the first XML error, keeping what was read.
MgwItems readMgwItems(const QByteArray &data, const QString &itemName);

// The usable drives (useFlag "true").
QList<DriveObject> mgwDrives(const MgwItems &items);
QList<ServerObject> mgwServers(const MgwItems &items);
QList<CatalogObject> mgwCatalogs(const MgwItems &items);
QList<JobObject> mgwJobs(const MgwItems &items);
// The archive groups (type "ARCHIVE_MGW").
QList<JobGroupObject> mgwJobGroups(const MgwItems &items);

// The catalog add document of an archive.
QByteArray mgwCatalogAddBody(const QString &targetServerId, const QString &driveId, const QString &cartridgeId,
                             const QStringList &files, const QString &catalogId, const QString &deviceId);
