#pragma once
// The records a media gateway returns (drives, catalog entries, jobs), as the
// manager reads them from the flat field maps of a reply document.

#include <QMap>
#include <QString>

// One record of a reply: field name -> element text.
typedef QMap<QString, QString> MgwRecord;

struct DriveInfo {
    QString driveId;
    QString cartridgeId;
    QString displayName;
    QString status;
    int mountStatus = 0;
    int driveKind = 0;
    bool useFlag = false;
    bool isFlag = false;

    static DriveInfo fromRecord(const MgwRecord &r);
    // Whether operators are offered this drive: a loaded, mounted cartridge,
    // and neither a kind-2 drive nor a kind-4 drive without its flag.
    bool offered() const;
};

struct CatalogInfo {
    enum FileType { Other = 0, File = 1, Directory = 2 };
    QString id;
    QString jobId;
    QString subJobId;
    QString parentId;
    int fileType = Other;
    QString name;
    QString fullName;
    QString cartridgeId;

    static CatalogInfo fromRecord(const MgwRecord &r);
};

struct JobInfo {
    enum Status {
        Unknown = 0,
        Registered = 1,
        Standby = 2,
        Processing = 3,
        Finished = 4,
        Failed = -1,
        Canceled = -2,
    };
    QString id;
    QString groupId;
    Status status = Unknown;
    QString type;
    QString createTime;
    QString startTime;
    QString endTime;
    int progress = 0;
    QString fromFile;
    QString toFile;
    QString catalogName;
    QString errorKey;
    QString errorMessage;
    QString driveId;
    bool cancelable = false;
    QString serverDeviceId;
    QString clipId;
    int transferredFc = 0;

    static Status statusFromText(const QString &text);
    static JobInfo fromRecord(const MgwRecord &r);
};
