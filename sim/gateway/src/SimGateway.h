#pragma once
// A simulated media gateway. Its HTTP server runs in a thread of its own, so
// a test can talk to it from any thread; the model (drives, folders, jobs,
// faults, the request record) is guarded by one lock and read by copy.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <memory>

class SimGatewayServer;
class QThread;
namespace qvr {
class QVRMClient;
}

class SimGateway {
public:
    struct Drive {
        QString driveId;
        QString cartridgeId;
        QString driveName;
        QString mountPoint;
        QString status = QStringLiteral("INJECTED");
        int driveKind = 1;
        int mountStatus = 2;
        bool isFlag = false;
    };
    struct Folder {
        QString id;
        QString parentId;   // empty: top level of the cartridge
        QString name;
        QString fullName;
        QString cartridgeId;
    };
    struct Job {
        QString id;
        QString status;     // REGISTERED, PROCESSING, FINISHED, FAILED, CANCELED
        int progress = 0;
        QString driveId;
        QString deviceId;
        QString filePath;
        QString mode;
        QByteArray document;  // the catalog add request that started it
        QString groupId;      // the group it is followed through, or empty
    };
    struct Server {
        QString id;   // the gateway's id of a production server
        QString ip;
    };
    struct Request {
        QString method;
        QString path;                  // decoded, e.g. "/library/jobs/J1"
        QByteArray target;             // as sent, still encoded
        QMap<QString, QString> query;  // decoded
        QByteArray body;
    };
    enum class Fault { None, NoAnswer, ErrorPage, EmptyBody, Malformed };
    enum class JobEnd { Finish, Fail };

    SimGateway();
    ~SimGateway();
    SimGateway(const SimGateway &) = delete;
    SimGateway &operator=(const SimGateway &) = delete;

    // Listens on that address; port 0 takes a free one. False when it
    // cannot listen.
    bool start(const QHostAddress &address, quint16 port = 0);
    void stop();
    quint16 port() const;
    QHostAddress address() const;

    void setDrives(const QList<Drive> &drives);
    // The production servers the gateway knows ("servers").
    void setServers(const QList<Server> &servers);
    // Catalog adds answer with a sub-job, and their jobs are followed
    // through a job group ("jobGroups/<id>") of type ARCHIVE_MGW.
    void setJobGroups(bool on);
    void setFolders(const QList<Folder> &folders);
    // Every later request meets this fault until it is set back to None.
    void setFault(Fault fault);
    // How a job ends, and by how much each read of it advances it.
    void setJobEnd(JobEnd end);
    void setProgressStep(int percent);

    // The clip id a job reports for a file (by its base name without
    // extension, as the server names it); other files report that name.
    void setClipIds(const QMap<QString, QString> &fileToClipId);

    // The share "MG_PLCD" as the manager reaches it: "<root>/<address>/
    // MG_PLCD/{archive,retrieve}/qvrm/". Empty root: no share.
    void setShareRoot(const QString &root);
    QString shareFolder(const QString &direction) const;
    // Places a document and its id list for retrieval, the id list last so
    // that a reader never sees the list without its document.
    bool dropForRetrieval(const QString &baseName, const QByteArray &document, const QByteArray &idList);
    // File names in one folder of the share, sorted.
    QStringList shareFiles(const QString &direction) const;

    // Identifies at the manager's command port, from the gateway's own
    // address, as a client of kind 2 or 4 (identity empty: the default key).
    // False when the manager cannot be reached or refuses. The connection
    // stays until leaveManager or stop.
    bool identifyAt(const QString &managerHost, int managerPort, int kind, const QString &identity = QString());
    void leaveManager();

    // Starts a job as a catalog add would, without the request; its id.
    QString startJob(const QString &driveId, const QString &deviceId, const QString &filePath);

    QList<Request> requests() const;
    QList<Job> jobs() const;

    // The document the gateway answers to one request (for the server and
    // for tests of the wire texts): status code and body.
    QPair<int, QByteArray> answer(const Request &request);

private:
    struct Model;
    std::unique_ptr<Model> m_model;
    QThread *m_thread = nullptr;
    SimGatewayServer *m_server = nullptr;
    std::unique_ptr<qvr::QVRMClient> m_client;
    friend class SimGatewayServer;
};
