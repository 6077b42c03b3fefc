#pragma once
// The manager's one settings object: role, ports, PTP domains, maintenance
// mode, clean-up switches and one entry per production server, stored in
// Settings.xml under the data folder.
//
// Locks: take serversLock, ptpLock or modeLock only around the access itself
// (copy in or copy out); never take another lock while holding one of them.

#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QStringList>

#include "ClientLimits.h"

// Largest Settings.xml that is read; a larger one is kept aside like a
// malformed one (a few hundred servers take well under 1 MiB).
constexpr qint64 kMaxSettingsFileBytes = 8 * 1024 * 1024;

struct ServerEntry {
    QString name;
    QString transferIp;
    QList<int> pushPages;
    QList<int> clipPages;
    QList<int> clipProtectedPages;
    bool canReadWrite = false;
    QMap<int, QString> portNames;

    bool operator==(const ServerEntry &o) const;
    bool operator!=(const ServerEntry &o) const { return !(*this == o); }
};

// How the manager reaches its servers: the control port, the login of each
// server model, and the caps and deadlines of the server connections. Kept
// in Settings.xml only where they differ from the defaults (the values the
// server connection classes start with); the passwords are never logged.
struct ServerLinkSettings {
    int controlPort = 0;
    QString rxcUser;          // model code 21
    QString rxcPassword;
    QString tlvUser;          // every other model code
    QString tlvPassword;
    int helloCap = 0;         // push connections awaiting their hello at once
    int helloCapPerAddress = 0;   // of them from one source address
    int helloTimeoutMs = 0;   // time a push connection has to say hello
    int pollIntervalMs = 0;   // pause between two queries of a confirmation poll
    int retrieveDeadlineMs = 0;   // whole retrieval of one file
    qint64 maxRetrieveBytes = 0;  // largest file one retrieval takes

    static constexpr int kMaxLoginTextLength = 120;
    static ServerLinkSettings defaults();
    bool operator==(const ServerLinkSettings &o) const;
    bool operator!=(const ServerLinkSettings &o) const { return !(*this == o); }
};

// How the manager reaches its media gateways. The application id is made
// once (a UUID without braces) and kept in Settings.xml; the rest is kept
// only where it differs from these defaults.
struct GatewaySettings {
    int httpPort = 8080;
    QString applicationId;
    // Where the operator mounts the gateways' shares: "\\host\MG_PLCD\x"
    // is "<shareRoot>/host/MG_PLCD/x". Empty: the program-data folder's
    // "MgwShare/".
    QString shareRoot;
    int requestTimeoutMs = 30000;   // a request still running is aborted
    int sweepIntervalMs = 5000;     // time-out sweep, job polls, retrieval
    // Gateway client addresses accepted; empty accepts any.
    QStringList allowedAddresses;

    static bool isApplicationId(const QString &text);
    bool operator==(const GatewaySettings &o) const;
    bool operator!=(const GatewaySettings &o) const { return !(*this == o); }
};

// Result of reading the manager's command line.
struct ManagerCommandLine {
    int role = 0;            // 0 primary, 1 secondary
    int cmdPort = 51000;
    int serverPort = 50000;
    bool showUi = false;
    bool debug = false;      // "--debug" anywhere: full crash dumps
    bool valid = true;       // false: a port switch held no usable port
    QString error;           // which argument was refused, for the log

    // Reads every argument in order (the program path included); later
    // switches override earlier ones; matching is exact and case-sensitive.
    // A port that is not a plain decimal number in 1..65535 makes the line
    // invalid instead of giving port 0.
    static ManagerCommandLine parse(const QStringList &args);
};

class ManagerSettings {
public:
    static constexpr int kDefaultCmdPort = 51000;
    static constexpr int kDefaultServerPort = 50000;
    // Overall deadline of one data transfer with a server (file list, file).
    static constexpr int kDefaultTransferDeadlineMs = 1800000;
    // Thumbnails kept in memory per server (480 x 270 each, about 0.5 MB).
    static constexpr int kDefaultThumbnailCacheSize = 128;

    // Defaults, data folder and its sub-folders, command line, Settings.xml.
    explicit ManagerSettings(const QStringList &args);
    ~ManagerSettings();
    ManagerSettings(const ManagerSettings &) = delete;
    ManagerSettings &operator=(const ManagerSettings &) = delete;

    // The process-wide instance (null before main creates it and after the
    // exit clean-up).
    static ManagerSettings *instance();
    static ManagerSettings *create(const QStringList &args);  // no-op when it exists
    static void destroy();

    // Reads Settings.xml; false when the file exists but could not be used
    // (unreadable, malformed, other root, no "servers"). Such a file is kept:
    // the next save first moves it aside to "Settings.xml.bad".
    bool load();
    // Writes Settings.xml through a temporary file renamed over the old one.
    bool save();
    // The bytes save() writes, built from the current values.
    QByteArray serialise() const;

    // Accessors taking the lock of their group.
    QMap<QString, QMap<int, QString>> serverPortNames() const;
    QList<int> serverClipPages(const QString &serverId) const;
    QString serverName(const QString &serverId) const;
    void setTransferIp(const QString &serverId, const QString &address);
    bool serverEntry(const QString &serverId, ServerEntry *out) const;
    void setServerEntry(const QString &serverId, const ServerEntry &entry);
    QMap<QString, ServerEntry> serversCopy() const;

    void ptpDomains(int *domain1, int *domain2) const;
    void setPtpDomains(int domain1, int domain2);
    int getMaintenanceMode() const;
    void setMaintenanceMode(int mode);
    bool getRemoveClip() const;
    void setRemoveClip(bool on);
    int getAutoCleanDays() const;
    void setAutoCleanDays(int days);

    // The identity text a client must send to be accepted; a setting with
    // the protocol's default, kept in Settings.xml only when changed.
    QString identity() const;
    void setIdentity(const QString &text);

    // Overall deadline of a data transfer with a server; the server protocol
    // is told at start.
    int transferDeadlineMs() const;
    void setTransferDeadlineMs(int ms);
    // Settings.xml "thumbnailCacheSize"; values below 1 give the default.
    int thumbnailCacheSize() const;
    void setThumbnailCacheSize(int entries);

    // Caps and deadlines of the controller connections.
    ClientLimits clientLimits() const;
    void setClientLimits(const ClientLimits &limits);
    // The server connection settings (defaults until Settings.xml says
    // otherwise). A refused value (port outside 1..65535, a cap or a time
    // below 1, a login text with CR, LF or NUL, an empty user name) leaves
    // everything as it was and returns false.
    ServerLinkSettings serverLink() const;
    bool setServerLink(const ServerLinkSettings &link);

    // The media gateway settings. A refused value (port outside 1..65535, a
    // time below 1, an application id that is not a lower-case UUID text)
    // leaves everything as it was and returns false.
    GatewaySettings gateway() const;
    bool setGateway(const GatewaySettings &gw);
    // The share root in use: the setting, or the default folder.
    QString gatewayShareRoot() const;

    bool commandLineValid() const { return m_cmdLine.valid; }
    const ManagerCommandLine &commandLine() const { return m_cmdLine; }
    bool loadFailed() const { return m_loadFailed; }

    // The manager's data folder under the program-data root ("Kuvo/QVRM/",
    // always ending in a separator).
    static QString defaultDataFolder();
    // The data folder of the running settings (the default without any),
    // always ending in a separator.
    static QString currentDataFolder();

    // Fields, in the documented order. Role, ports and showUi come only from
    // the defaults and the command line.
    int role = 0;
    QString dataFolder;
    int cmdPort = kDefaultCmdPort;
    int serverPort = kDefaultServerPort;
    bool showUi = false;
    QString settingsPath;
    int ptpDomain1 = 100;
    int ptpDomain2 = 101;
    QMap<QString, ServerEntry> servers;
    mutable QMutex serversLock;
    mutable QMutex ptpLock;
    mutable QMutex modeLock;
    int maintenanceMode = 0;
    bool removeClip = true;
    bool autoClean = true;
    int autoCleanDays = 8;

private:
    ManagerCommandLine m_cmdLine;
    bool m_loadFailed = false;
    mutable QMutex m_identityLock;
    QString m_identity;
    ClientLimits m_clientLimits;  // under m_identityLock
    mutable QMutex m_linkLock;
    ServerLinkSettings m_link = ServerLinkSettings::defaults();
    int m_transferDeadlineMs = kDefaultTransferDeadlineMs;  // under m_identityLock
    int m_thumbnailCacheSize = kDefaultThumbnailCacheSize;  // under m_identityLock
    GatewaySettings m_gateway;  // under m_linkLock
};
