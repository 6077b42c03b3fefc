#include "SimGateway.h"

#include "QVRMClient.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QSaveFile>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QXmlStreamWriter>

namespace {

constexpr int kMaxHeaderBytes = 16 * 1024;
constexpr int kMaxBodyBytes = 1024 * 1024;
constexpr int kConnectionDeadlineMs = 30000;

QByteArray document(const QString &root, const QString &record, const QList<QMap<QString, QString>> &records)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument();
    w.writeStartElement(root);
    for (const auto &r : records) {
        w.writeStartElement(record);
        for (auto it = r.cbegin(); it != r.cend(); ++it)
            w.writeTextElement(it.key(), it.value());
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

// "C1001" of "/srv/clips/C1001.mxf" (or of a path with back slashes).
QString fileBase(const QString &path)
{
    QString name = path;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return name.section(QLatin1Char('/'), -1).section(QLatin1Char('.'), 0, 0);
}

QByteArray errorPage(int code, const char *text)
{
    return QByteArray("<html><body><h1>") + QByteArray::number(code) + ' ' + text + "</h1></body></html>";
}

} // namespace

struct SimGateway::Model {
    mutable QMutex lock;
    QList<Drive> drives;
    QList<Server> servers;
    bool jobGroups = false;
    QList<Folder> folders;
    QList<Job> jobs;
    QList<Request> requests;
    Fault fault = Fault::None;
    JobEnd jobEnd = JobEnd::Finish;
    int step = 50;
    int nextJob = 1;
    QHostAddress address;
    quint16 port = 0;
    QMap<QString, QString> clipIds;
    QString shareRoot;
};

// Lives in the gateway's thread: the listener and its connections.
class SimGatewayServer {
public:
    explicit SimGatewayServer(SimGateway *gw) : m_gw(gw) {}

    bool listen(const QHostAddress &address, quint16 port)
    {
        m_server.reset(new QTcpServer);
        if (!m_server->listen(address, port))
            return false;
        QObject::connect(m_server.get(), &QTcpServer::newConnection, [this] { accept(); });
        return true;
    }
    quint16 port() const { return m_server ? m_server->serverPort() : 0; }
    void close()
    {
        for (const QPointer<QTcpSocket> &s : m_sockets) {
            if (s)
                s->abort();
            delete s;
        }
        m_sockets.clear();
        m_server.reset();
    }

private:
    void accept()
    {
        while (QTcpSocket *s = m_server->nextPendingConnection()) {
            m_sockets.append(s);
            auto *buffer = new QByteArray;
            QObject::connect(s, &QObject::destroyed, [buffer] { delete buffer; });
            QObject::connect(s, &QTcpSocket::readyRead, [this, s, buffer] { readMore(s, buffer); });
            QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            QTimer::singleShot(kConnectionDeadlineMs, s, [s] { s->abort(); });
        }
    }

    void readMore(QTcpSocket *s, QByteArray *buffer)
    {
        buffer->append(s->readAll());
        const int headerEnd = buffer->indexOf("\r\n\r\n");
        if (headerEnd < 0) {
            if (buffer->size() > kMaxHeaderBytes)
                s->abort();
            return;
        }
        const QList<QByteArray> lines = buffer->left(headerEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        qint64 length = 0;
        for (int i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            if (line.toLower().startsWith("content-length:")) {
                bool ok = false;
                length = line.mid(15).trimmed().toLongLong(&ok);
                if (!ok || length < 0 || length > kMaxBodyBytes) {
                    s->abort();
                    return;
                }
            }
        }
        if (requestLine.size() < 2) {
            s->abort();
            return;
        }
        if (buffer->size() - (headerEnd + 4) < length)
            return;  // the rest of the body is still coming

        SimGateway::Request req;
        req.method = QString::fromLatin1(requestLine.at(0));
        const QUrl url(QString::fromLatin1(requestLine.at(1)));
        req.path = url.path(QUrl::FullyDecoded);
        req.target = requestLine.at(1);
        for (const auto &kv : QUrlQuery(url).queryItems(QUrl::FullyDecoded))
            req.query.insert(kv.first, kv.second);
        req.body = buffer->mid(headerEnd + 4, int(length));
        buffer->clear();

        SimGateway::Fault fault;
        {
            QMutexLocker l(&m_gw->m_model->lock);
            m_gw->m_model->requests.append(req);
            fault = m_gw->m_model->fault;
        }
        if (fault == SimGateway::Fault::NoAnswer)
            return;  // hold the connection open, say nothing
        QPair<int, QByteArray> reply;
        switch (fault) {
        case SimGateway::Fault::ErrorPage: reply = {500, errorPage(500, "Internal Server Error")}; break;
        case SimGateway::Fault::EmptyBody: reply = {200, QByteArray()}; break;
        case SimGateway::Fault::Malformed: reply = {200, "<jobs><job><id>1</id><status>"}; break;
        default: reply = m_gw->answer(req); break;
        }
        QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.first) +
                          (reply.first == 200 ? " OK" : " Error") +
                          "\r\nContent-Type: application/xml\r\nContent-Length: " +
                          QByteArray::number(reply.second.size()) + "\r\nConnection: close\r\n\r\n";
        s->write(head + reply.second);
        s->disconnectFromHost();
    }

    SimGateway *m_gw;
    std::unique_ptr<QTcpServer> m_server;
    QList<QPointer<QTcpSocket>> m_sockets;
};

SimGateway::SimGateway() : m_model(new Model) {}

SimGateway::~SimGateway() { stop(); }

bool SimGateway::start(const QHostAddress &address, quint16 port)
{
    stop();
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("SimGateway"));
    m_thread->start();
    m_server = new SimGatewayServer(this);
    bool ok = false;
    quint16 bound = 0;
    QObject ctx;
    ctx.moveToThread(m_thread);
    QMetaObject::invokeMethod(&ctx, [&] {
        ok = m_server->listen(address, port);
        bound = m_server->port();
    }, Qt::BlockingQueuedConnection);
    {
        QMutexLocker l(&m_model->lock);
        m_model->address = address;
        m_model->port = bound;
    }
    if (!ok)
        stop();
    return ok;
}

bool SimGateway::identifyAt(const QString &managerHost, int managerPort, int kind, const QString &identity)
{
    leaveManager();
    auto client = std::make_unique<qvr::QVRMClient>();
    qvr::QVRMClientSettings settings = client->settings();
    if (!identity.isEmpty())
        settings.identity = identity;
    settings.kind = kind;
    settings.localAddress = address().toString();
    client->setSettings(settings);
    if (!client->connectToManager(managerHost, managerPort) || !client->identify())
        return false;
    m_client = std::move(client);
    return true;
}

void SimGateway::leaveManager()
{
    m_client.reset();
}

void SimGateway::stop()
{
    leaveManager();
    if (!m_thread)
        return;
    QObject ctx;
    ctx.moveToThread(m_thread);
    QMetaObject::invokeMethod(&ctx, [this] { m_server->close(); }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    delete m_server;
    m_server = nullptr;
}

quint16 SimGateway::port() const
{
    QMutexLocker l(&m_model->lock);
    return m_model->port;
}

QHostAddress SimGateway::address() const
{
    QMutexLocker l(&m_model->lock);
    return m_model->address;
}

void SimGateway::setDrives(const QList<Drive> &drives)
{
    QMutexLocker l(&m_model->lock);
    m_model->drives = drives;
}

void SimGateway::setServers(const QList<Server> &servers)
{
    QMutexLocker l(&m_model->lock);
    m_model->servers = servers;
}

void SimGateway::setJobGroups(bool on)
{
    QMutexLocker l(&m_model->lock);
    m_model->jobGroups = on;
}

void SimGateway::setFolders(const QList<Folder> &folders)
{
    QMutexLocker l(&m_model->lock);
    m_model->folders = folders;
}

void SimGateway::setFault(Fault fault)
{
    QMutexLocker l(&m_model->lock);
    m_model->fault = fault;
}

void SimGateway::setJobEnd(JobEnd end)
{
    QMutexLocker l(&m_model->lock);
    m_model->jobEnd = end;
}

void SimGateway::setProgressStep(int percent)
{
    QMutexLocker l(&m_model->lock);
    m_model->step = qBound(1, percent, 100);
}

void SimGateway::setClipIds(const QMap<QString, QString> &fileToClipId)
{
    QMutexLocker l(&m_model->lock);
    m_model->clipIds = fileToClipId;
}

void SimGateway::setShareRoot(const QString &root)
{
    QMutexLocker l(&m_model->lock);
    m_model->shareRoot = root;
}

QString SimGateway::shareFolder(const QString &direction) const
{
    QMutexLocker l(&m_model->lock);
    if (m_model->shareRoot.isEmpty())
        return QString();
    return m_model->shareRoot + QLatin1Char('/') + m_model->address.toString() + QStringLiteral("/MG_PLCD/") +
           direction + QStringLiteral("/qvrm/");
}

bool SimGateway::dropForRetrieval(const QString &baseName, const QByteArray &document, const QByteArray &idList)
{
    const QString folder = shareFolder(QStringLiteral("retrieve"));
    if (folder.isEmpty() || baseName.contains(QLatin1Char('/')) || !QDir().mkpath(folder))
        return false;
    auto write = [&](const QString &name, const QByteArray &bytes) {
        QSaveFile f(folder + name);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.commit();
    };
    return write(baseName + QStringLiteral(".xml"), document) && write(baseName + QStringLiteral(".txt"), idList);
}

QStringList SimGateway::shareFiles(const QString &direction) const
{
    const QString folder = shareFolder(direction);
    if (folder.isEmpty())
        return {};
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

QString SimGateway::startJob(const QString &driveId, const QString &deviceId, const QString &filePath)
{
    QMutexLocker l(&m_model->lock);
    Job job;
    job.id = QStringLiteral("J%1").arg(m_model->nextJob++);
    job.status = QStringLiteral("REGISTERED");
    job.driveId = driveId;
    job.deviceId = deviceId;
    job.filePath = filePath;
    m_model->jobs.append(job);
    return job.id;
}

QList<SimGateway::Request> SimGateway::requests() const
{
    QMutexLocker l(&m_model->lock);
    return m_model->requests;
}

QList<SimGateway::Job> SimGateway::jobs() const
{
    QMutexLocker l(&m_model->lock);
    return m_model->jobs;
}

QPair<int, QByteArray> SimGateway::answer(const Request &req)
{
    static const QString kBase = QStringLiteral("/library/");
    if (!req.path.startsWith(kBase))
        return {404, errorPage(404, "Not Found")};
    if (req.query.value(QStringLiteral("applicationId")).isEmpty())
        return {400, errorPage(400, "Bad Request")};
    QStringList parts = req.path.mid(kBase.size()).split(QLatin1Char('/'));
    // "jobs/J1/" names the same resource as "jobs/J1".
    if (parts.size() > 1 && parts.last().isEmpty())
        parts.removeLast();
    const QString resource = parts.value(0);

    QMutexLocker l(&m_model->lock);
    Model &m = *m_model;
    // Each read of a running job moves it on by one step.
    auto advance = [&m](Job &job) {
        if (job.status == QLatin1String("REGISTERED")) {
            job.status = QStringLiteral("PROCESSING");
        } else if (job.status == QLatin1String("PROCESSING")) {
            job.progress = qMin(100, job.progress + m.step);
            if (job.progress >= 100) {
                job.status = m.jobEnd == JobEnd::Finish ? QStringLiteral("FINISHED") : QStringLiteral("FAILED");
                if (m.jobEnd == JobEnd::Fail)
                    job.progress = 0;
            }
        }
    };
    if (req.method == QLatin1String("GET") && resource == QLatin1String("servers") && parts.size() == 1) {
        QList<QMap<QString, QString>> records;
        for (const Server &srv : m.servers)
            records.append({{"targetServerTableId", srv.id}, {"targetServerIp", srv.ip}});
        return {200, document(QStringLiteral("servers"), QStringLiteral("server"), records)};
    }
    if (req.method == QLatin1String("GET") && resource == QLatin1String("jobGroups") && parts.size() == 2) {
        for (Job &job : m.jobs) {
            if (job.groupId != parts.at(1))
                continue;
            advance(job);
            return {200, document(QStringLiteral("jobGroups"), QStringLiteral("jobGroup"),
                                  {{{"id", job.groupId},
                                    {"type", QStringLiteral("ARCHIVE_MGW")},
                                    {"status", job.status},
                                    {"progress", QString::number(job.progress)}}})};
        }
        return {404, errorPage(404, "Not Found")};
    }
    if (req.method == QLatin1String("GET") && resource == QLatin1String("drives") && parts.size() == 1) {
        QList<QMap<QString, QString>> records;
        for (const Drive &d : m.drives) {
            records.append({{"driveId", d.driveId},
                            {"cartridgeId", d.cartridgeId},
                            {"driveKind", QString::number(d.driveKind)},
                            {"driveName", d.driveName},
                            {"mountPoint", d.mountPoint},
                            {"status", d.status},
                            {"mountStatus", QString::number(d.mountStatus)},
                            {"useFlag", QStringLiteral("true")},
                            {"isFlag", d.isFlag ? QStringLiteral("true") : QStringLiteral("false")}});
        }
        return {200, document(QStringLiteral("drives"), QStringLiteral("drive"), records)};
    }
    if (req.method == QLatin1String("GET") && resource == QLatin1String("catalogs") && parts.size() == 1) {
        const QString cartridge = req.query.value(QStringLiteral("cartridgeId"));
        const QString parent = req.query.value(QStringLiteral("parentId"));
        if (cartridge.isEmpty() || req.query.value(QStringLiteral("type")) != QLatin1String("DIRECTORY"))
            return {400, errorPage(400, "Bad Request")};
        QList<QMap<QString, QString>> records;
        for (const Folder &f : m.folders) {
            if (f.cartridgeId != cartridge || f.parentId != parent)
                continue;
            records.append({{"id", f.id},
                            {"parentId", f.parentId},
                            {"originalFileType", QStringLiteral("DIRECTORY")},
                            {"name", f.name},
                            {"fullName", f.fullName},
                            {"cartridgeId", f.cartridgeId}});
        }
        return {200, document(QStringLiteral("catalogs"), QStringLiteral("catalog"), records)};
    }
    if (req.method == QLatin1String("POST") && resource == QLatin1String("catalogs") && parts.size() == 1) {
        QDomDocument doc;
        if (!doc.setContent(req.body) || doc.documentElement().tagName() != QLatin1String("catalogAddRequest"))
            return {400, errorPage(400, "Bad Request")};
        const QDomElement root = doc.documentElement();
        auto text = [&](const char *name) {
            return root.firstChildElement(QLatin1String(name)).text();
        };
        const QString filePath = root.elementsByTagName(QStringLiteral("filePath")).item(0).toElement().text();
        bool driveKnown = false;
        for (const Drive &d : m.drives)
            driveKnown = driveKnown || (d.driveId == text("driveId") && d.cartridgeId == text("cartridgeId"));
        if (!driveKnown || filePath.isEmpty() || text("catalogId").isEmpty())
            return {400, errorPage(400, "Bad Request")};
        Job job;
        job.id = QStringLiteral("J%1").arg(m.nextJob++);
        job.status = QStringLiteral("REGISTERED");
        job.driveId = text("driveId");
        job.deviceId = text("deviceID");
        job.filePath = filePath;
        job.mode = text("mode");
        job.document = req.body;
        if (m.jobGroups)
            job.groupId = QStringLiteral("G") + job.id;
        m.jobs.append(job);
        QString name = filePath;
        name.replace(QLatin1Char('\\'), QLatin1Char('/'));
        name = name.section(QLatin1Char('/'), -1);
        return {200, document(QStringLiteral("catalogs"), QStringLiteral("catalog"),
                              {{{"id", QStringLiteral("C") + job.id},
                                {"jobId", job.id},
                                {"subJobId", m.jobGroups ? QStringLiteral("S") + job.id : QString()},
                                {"parentId", text("catalogId")},
                                {"originalFileType", QStringLiteral("FILE")},
                                {"name", name},
                                {"fullName", name},
                                {"cartridgeId", text("cartridgeId")}}})};
    }
    if (resource == QLatin1String("jobs") && parts.size() >= 2) {
        Job *job = nullptr;
        for (Job &j : m.jobs)
            if (j.id == parts.at(1))
                job = &j;
        if (!job)
            return {404, errorPage(404, "Not Found")};
        if (req.method == QLatin1String("PUT") && parts.size() == 3 && parts.at(2) == QLatin1String("cancel-request")) {
            if (job->status == QLatin1String("REGISTERED") || job->status == QLatin1String("PROCESSING"))
                job->status = QStringLiteral("CANCELED");
            return {200, QByteArray()};
        }
        if (req.method != QLatin1String("GET") || parts.size() != 2)
            return {405, errorPage(405, "Method Not Allowed")};
        advance(*job);
        return {200, document(QStringLiteral("jobs"), QStringLiteral("job"),
                              {{{"id", job->id},
                                {"groupId", job->groupId},
                                {"status", job->status},
                                {"progress", QString::number(job->progress)},
                                {"driveId", job->driveId},
                                {"serverDeviceId", job->deviceId},
                                {"clipId", m.clipIds.value(fileBase(job->filePath), fileBase(job->filePath))},
                                {"fromFile", job->filePath},
                                {"cancelable", QStringLiteral("true")},
                                {"errorKey", job->status == QLatin1String("FAILED") ? QStringLiteral("E_ARCHIVE") : QString()}}})};
    }
    return {404, errorPage(404, "Not Found")};
}
