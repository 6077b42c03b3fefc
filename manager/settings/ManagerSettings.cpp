#include "ManagerSettings.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QUuid>
#include <QXmlStreamWriter>

#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

#include "BoundedXml.h"
#include "IdText.h"
#include "ManagerLog.h"
#include "ProtocolIdentify.h"
#include "platform/ProgramData.h"

namespace {

ManagerSettings *g_settings = nullptr;

const char kSettingsFile[] = "Settings.xml";
const char kBrokenSuffix[] = ".bad";

// Server entries are keyed by the server id's one form: an id written in
// capitals is the same server, not a second one.
QString serverKey(const QString &id)
{
    return serverIdKey(id);
}

QString joinNumbers(const QList<int> &list)
{
    QStringList parts;
    for (int v : list)
        parts << QString::number(v);
    return parts.join(QLatin1Char(';'));
}

QList<int> splitNumbers(const QString &text)
{
    QList<int> list;
    // Empty parts are kept and read as 0, as the writer never makes them.
    for (const QString &part : text.split(QLatin1Char(';'), Qt::KeepEmptyParts))
        list << part.toInt();
    return list;
}

// A port switch: the rest must be a plain decimal number of a usable port.
bool parsePort(const QString &text, int *port)
{
    if (text.isEmpty() || text.size() > 5)
        return false;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    const int v = text.toInt();
    if (v < 1 || v > 65535)
        return false;
    *port = v;
    return true;
}

bool writeWholeFile(const QString &path, const QByteArray &bytes, int mode)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0)
        return false;
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0) {
            ::close(fd);
            return false;
        }
        done += n;
    }
    // The rename below must never publish a file whose bytes are not on disc.
    const bool ok = ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

const char kRxcModel[] = "RXC7100";
const char kTlvModel[] = "TLV-7700";

// A login text that can go on a command line as it is: no CR, LF or NUL,
// and not longer than a server takes.
bool isLoginText(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    return bytes.size() <= ServerLinkSettings::kMaxLoginTextLength && !bytes.contains('\r') &&
           !bytes.contains('\n') && !bytes.contains('\0');
}

// A positive whole number of an attribute, or the fallback.
qint64 positiveAttribute(const QDomElement &e, const char *name, qint64 fallback, qint64 max)
{
    bool ok = false;
    const qint64 v = e.attribute(QLatin1String(name)).toLongLong(&ok);
    return ok && v > 0 && v <= max ? v : fallback;
}

}  // namespace

ServerLinkSettings ServerLinkSettings::defaults()
{
    // The values the server connection classes start with; a test of the
    // manager checks that the two stay equal.
    ServerLinkSettings s;
    s.controlPort = 21;
    s.rxcUser = QStringLiteral("usr1");
    s.rxcPassword = QStringLiteral("qzt7315");
    s.tlvUser = QStringLiteral("usr1");
    s.tlvPassword = QStringLiteral("kvm-2691");
    s.helloCap = 64;
    s.helloCapPerAddress = 8;
    s.helloTimeoutMs = 10000;
    s.pollIntervalMs = 100;
    s.retrieveDeadlineMs = 30000;
    s.maxRetrieveBytes = qint64(64) << 20;
    return s;
}

bool ServerLinkSettings::operator==(const ServerLinkSettings &o) const
{
    return controlPort == o.controlPort && rxcUser == o.rxcUser && rxcPassword == o.rxcPassword &&
           tlvUser == o.tlvUser && tlvPassword == o.tlvPassword && helloCap == o.helloCap &&
           helloCapPerAddress == o.helloCapPerAddress &&
           helloTimeoutMs == o.helloTimeoutMs && pollIntervalMs == o.pollIntervalMs &&
           retrieveDeadlineMs == o.retrieveDeadlineMs && maxRetrieveBytes == o.maxRetrieveBytes;
}

bool ServerEntry::operator==(const ServerEntry &o) const
{
    return name == o.name && transferIp == o.transferIp && pushPages == o.pushPages &&
           clipPages == o.clipPages && clipProtectedPages == o.clipProtectedPages &&
           canReadWrite == o.canReadWrite && portNames == o.portNames;
}

ManagerCommandLine ManagerCommandLine::parse(const QStringList &args)
{
    static const QString kCmdPort = QStringLiteral("/CmdPort=");
    static const QString kServerPort = QStringLiteral("/ServerPort=");
    ManagerCommandLine cl;
    for (const QString &arg : args) {
        if (arg == QLatin1String("/Primary")) {
            cl.role = 0;
        } else if (arg == QLatin1String("/Secondary")) {
            cl.role = 1;
        } else if (arg == QLatin1String("/ShowUI")) {
            cl.showUi = true;
        } else if (arg == QLatin1String("--debug")) {
            cl.debug = true;
        } else if (arg.startsWith(kCmdPort)) {
            if (!parsePort(arg.mid(kCmdPort.size()), &cl.cmdPort)) {
                cl.valid = false;
                cl.error = arg;
            }
        } else if (arg.startsWith(kServerPort)) {
            if (!parsePort(arg.mid(kServerPort.size()), &cl.serverPort)) {
                cl.valid = false;
                cl.error = arg;
            }
        }
    }
    return cl;
}

QString ManagerSettings::defaultDataFolder()
{
    return QDir::cleanPath(QString::fromStdString(platform::programDataPath("Kuvo/QVRM"))) +
           QLatin1Char('/');
}

QString ManagerSettings::currentDataFolder()
{
    const ManagerSettings *s = instance();
    QString data = s ? s->dataFolder : defaultDataFolder();
    if (!data.endsWith(QLatin1Char('/')))
        data += QLatin1Char('/');
    return data;
}

bool GatewaySettings::isApplicationId(const QString &text)
{
    static const QRegularExpression re(QStringLiteral(
        "^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    return re.match(text).hasMatch();
}

bool GatewaySettings::operator==(const GatewaySettings &o) const
{
    return httpPort == o.httpPort && applicationId == o.applicationId && shareRoot == o.shareRoot &&
           requestTimeoutMs == o.requestTimeoutMs && sweepIntervalMs == o.sweepIntervalMs &&
           allowedAddresses == o.allowedAddresses;
}

ManagerSettings::ManagerSettings(const QStringList &args)
{
    m_identity = QString::fromLatin1(qvr::kDefaultClientIdentity);
    // Replaced by the stored id when Settings.xml holds one.
    m_gateway.applicationId = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();

    dataFolder = defaultDataFolder();
    for (const char *sub : {"Thumbnails/", "Playlists/", "CutoutData/", "Clips/"})
        QDir().mkpath(dataFolder + QLatin1String(sub));

    m_cmdLine = ManagerCommandLine::parse(args);
    role = m_cmdLine.role;
    cmdPort = m_cmdLine.cmdPort;
    serverPort = m_cmdLine.serverPort;
    showUi = m_cmdLine.showUi;

    settingsPath = dataFolder + QLatin1String(kSettingsFile);
    load();
}

ManagerSettings::~ManagerSettings() = default;

ManagerSettings *ManagerSettings::instance() { return g_settings; }

ManagerSettings *ManagerSettings::create(const QStringList &args)
{
    if (!g_settings)
        g_settings = new ManagerSettings(args);
    return g_settings;
}

void ManagerSettings::destroy()
{
    ManagerSettings *s = g_settings;
    g_settings = nullptr;
    delete s;
}

bool ManagerSettings::load()
{
    if (!QFile::exists(settingsPath))
        return true;  // first start: defaults, no complaint
    m_loadFailed = true;
    QDomDocument doc;
    const qvr::XmlRead read = qvr::loadBoundedXml(settingsPath, qvr::XmlBounds{kMaxSettingsFileBytes}, &doc);
    if (read != qvr::XmlRead::Ok) {
        managerLog("[%04x] ERROR <ManagerSettings> Settings file not loaded (%s): [%s].", logThreadId(),
                   qvr::xmlReadText(read), settingsPath.toUtf8().constData());
        return false;
    }
    const QDomElement root = doc.documentElement();
    if (root.tagName() != QLatin1String("qvrm"))
        return false;
    const QDomElement serversElem = doc.elementsByTagName(QStringLiteral("servers")).item(0).toElement();
    if (serversElem.isNull())
        return false;
    m_loadFailed = false;

    {
        QMutexLocker l(&ptpLock);
        ptpDomain1 = root.attribute(QStringLiteral("ptp"), QStringLiteral("100")).toInt();
        ptpDomain2 = root.attribute(QStringLiteral("ptp1"), QStringLiteral("101")).toInt();
    }
    {
        QMutexLocker l(&modeLock);
        maintenanceMode = root.attribute(QStringLiteral("mtn"), QStringLiteral("0")).toInt();
        autoCleanDays = root.attribute(QStringLiteral("autoCleanDays"), QStringLiteral("8")).toInt();
        autoClean = autoCleanDays > 0;
        removeClip = root.attribute(QStringLiteral("removeClip"), QStringLiteral("true")) == QLatin1String("true");
    }
    if (root.hasAttribute(QStringLiteral("identity")))
        setIdentity(root.attribute(QStringLiteral("identity")));
    ClientLimits limits;
    limits.readFrom(root);
    setClientLimits(limits);
    {
        bool ok = false;
        const int ms = root.attribute(QStringLiteral("transferDeadlineMs")).toInt(&ok, 10);
        setTransferDeadlineMs(ok && ms > 0 ? ms : kDefaultTransferDeadlineMs);
        const int entries = root.attribute(QStringLiteral("thumbnailCacheSize")).toInt(&ok, 10);
        setThumbnailCacheSize(ok ? entries : kDefaultThumbnailCacheSize);
    }

    // Media gateways: as for the server connections below, an unusable
    // value keeps what was there.
    {
        const QDomElement e = root.firstChildElement(QStringLiteral("gateway"));
        if (!e.isNull()) {
            GatewaySettings gw = gateway();
            const GatewaySettings d;
            gw.httpPort = int(positiveAttribute(e, "httpPort", d.httpPort, 65535));
            gw.requestTimeoutMs = int(positiveAttribute(e, "requestTimeoutMs", d.requestTimeoutMs, 86400000));
            gw.sweepIntervalMs = int(positiveAttribute(e, "sweepIntervalMs", d.sweepIntervalMs, 86400000));
            gw.shareRoot = e.attribute(QStringLiteral("shareRoot"));
            const QString id = e.attribute(QStringLiteral("applicationId"));
            if (GatewaySettings::isApplicationId(id))
                gw.applicationId = id;
            gw.allowedAddresses.clear();
            for (QDomElement a = e.firstChildElement(QStringLiteral("allow")); !a.isNull();
                 a = a.nextSiblingElement(QStringLiteral("allow"))) {
                if (!a.text().isEmpty())
                    gw.allowedAddresses.append(a.text());
            }
            setGateway(gw);
        }
    }

    // Server connections: each value that is missing or unusable keeps its
    // default, so one bad attribute loses nothing else.
    {
        const ServerLinkSettings d = ServerLinkSettings::defaults();
        ServerLinkSettings link = d;
        const QDomElement e = root.firstChildElement(QStringLiteral("serverLink"));
        if (!e.isNull()) {
            link.controlPort = int(positiveAttribute(e, "controlPort", d.controlPort, 65535));
            link.helloCap = int(positiveAttribute(e, "helloCap", d.helloCap, 1000000));
            link.helloCapPerAddress =
                int(positiveAttribute(e, "helloCapPerAddress", d.helloCapPerAddress, 1000000));
            link.helloTimeoutMs = int(positiveAttribute(e, "helloTimeoutMs", d.helloTimeoutMs, 86400000));
            link.pollIntervalMs = int(positiveAttribute(e, "pollIntervalMs", d.pollIntervalMs, 86400000));
            link.retrieveDeadlineMs = int(positiveAttribute(e, "retrieveDeadlineMs", d.retrieveDeadlineMs, 86400000));
            link.maxRetrieveBytes = positiveAttribute(e, "maxRetrieveBytes", d.maxRetrieveBytes, qint64(1) << 40);
            for (QDomElement l = e.firstChildElement(QStringLiteral("login")); !l.isNull();
                 l = l.nextSiblingElement(QStringLiteral("login"))) {
                const QString model = l.attribute(QStringLiteral("model"));
                const QString user = l.attribute(QStringLiteral("user"));
                const QString password = l.attribute(QStringLiteral("password"));
                if (user.isEmpty() || !isLoginText(user) || !isLoginText(password))
                    continue;
                if (model == QLatin1String(kRxcModel)) {
                    link.rxcUser = user;
                    link.rxcPassword = password;
                } else if (model == QLatin1String(kTlvModel)) {
                    link.tlvUser = user;
                    link.tlvPassword = password;
                }
            }
        }
        QMutexLocker l(&m_linkLock);
        m_link = link;
    }

    QMap<QString, ServerEntry> map;
    for (QDomElement srv = serversElem.firstChildElement(); !srv.isNull(); srv = srv.nextSiblingElement()) {
        ServerEntry &entry = map[serverKey(srv.attribute(QStringLiteral("id")))];
        for (QDomElement e = srv.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
            const QString tag = e.tagName();
            if (tag == QLatin1String("name")) {
                entry.name = e.text();
            } else if (tag == QLatin1String("transferIp")) {
                entry.transferIp = e.text();
            } else if (tag == QLatin1String("pushPages")) {
                entry.pushPages << splitNumbers(e.text());
            } else if (tag == QLatin1String("clipPages")) {
                entry.clipPages << splitNumbers(e.text());
            } else if (tag == QLatin1String("clipProtectedPages")) {
                entry.clipProtectedPages << splitNumbers(e.text());
            } else if (tag == QLatin1String("canReadWrite")) {
                entry.canReadWrite = e.text() == QLatin1String("true");
            } else if (tag.startsWith(QLatin1String("Port_"))) {
                const QStringList parts = tag.split(QLatin1Char('_'), Qt::KeepEmptyParts);
                if (parts.size() >= 2 && !parts.at(1).isEmpty())
                    entry.portNames[parts.at(1).toInt()] = e.text();
            }
        }
    }
    QMutexLocker l(&serversLock);
    servers = map;
    return true;
}

QByteArray ManagerSettings::serialise() const
{
    int ptp1, ptp2, mtn, days;
    bool remove;
    {
        QMutexLocker l(&ptpLock);
        ptp1 = ptpDomain1;
        ptp2 = ptpDomain2;
    }
    {
        QMutexLocker l(&modeLock);
        mtn = maintenanceMode;
        remove = removeClip;
        days = autoCleanDays;
    }
    const QMap<QString, ServerEntry> map = serversCopy();
    const QString ident = identity();
    const ServerLinkSettings link = serverLink();
    const ServerLinkSettings linkDefaults = ServerLinkSettings::defaults();

    QByteArray bytes;
    QXmlStreamWriter w(&bytes);
    w.setAutoFormatting(false);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("qvrm"));
    w.writeAttribute(QStringLiteral("ver"), QStringLiteral("2.0"));
    w.writeAttribute(QStringLiteral("ptp"), QString::number(ptp1));
    w.writeAttribute(QStringLiteral("ptp1"), QString::number(ptp2));
    w.writeAttribute(QStringLiteral("mtn"), QString::number(mtn));
    w.writeAttribute(QStringLiteral("removeClip"), remove ? QStringLiteral("true") : QStringLiteral("false"));
    w.writeAttribute(QStringLiteral("autoCleanDays"), QString::number(days));
    if (ident != QLatin1String(qvr::kDefaultClientIdentity))
        w.writeAttribute(QStringLiteral("identity"), ident);
    clientLimits().writeTo(w);
    // Every attribute of the root before its first child element.
    const int transferMs = transferDeadlineMs();
    if (transferMs != kDefaultTransferDeadlineMs)
        w.writeAttribute(QStringLiteral("transferDeadlineMs"), QString::number(transferMs));
    const int thumbnails = thumbnailCacheSize();
    if (thumbnails != kDefaultThumbnailCacheSize)
        w.writeAttribute(QStringLiteral("thumbnailCacheSize"), QString::number(thumbnails));
    if (link != linkDefaults) {
        // Only what differs from the defaults, so that a later release's
        // defaults reach every installation that never changed them.
        w.writeStartElement(QStringLiteral("serverLink"));
        auto number = [&](const char *name, qint64 value, qint64 fallback) {
            if (value != fallback)
                w.writeAttribute(QLatin1String(name), QString::number(value));
        };
        number("controlPort", link.controlPort, linkDefaults.controlPort);
        number("helloCap", link.helloCap, linkDefaults.helloCap);
        number("helloCapPerAddress", link.helloCapPerAddress, linkDefaults.helloCapPerAddress);
        number("helloTimeoutMs", link.helloTimeoutMs, linkDefaults.helloTimeoutMs);
        number("pollIntervalMs", link.pollIntervalMs, linkDefaults.pollIntervalMs);
        number("retrieveDeadlineMs", link.retrieveDeadlineMs, linkDefaults.retrieveDeadlineMs);
        number("maxRetrieveBytes", link.maxRetrieveBytes, linkDefaults.maxRetrieveBytes);
        auto login = [&](const char *model, const QString &user, const QString &password, const QString &du,
                         const QString &dp) {
            if (user == du && password == dp)
                return;
            w.writeStartElement(QStringLiteral("login"));
            w.writeAttribute(QStringLiteral("model"), QLatin1String(model));
            w.writeAttribute(QStringLiteral("user"), user);
            w.writeAttribute(QStringLiteral("password"), password);
            w.writeEndElement();
        };
        login(kRxcModel, link.rxcUser, link.rxcPassword, linkDefaults.rxcUser, linkDefaults.rxcPassword);
        login(kTlvModel, link.tlvUser, link.tlvPassword, linkDefaults.tlvUser, linkDefaults.tlvPassword);
        w.writeEndElement();
    }
    {
        const GatewaySettings gw = gateway();
        const GatewaySettings d;
        w.writeStartElement(QStringLiteral("gateway"));
        w.writeAttribute(QStringLiteral("applicationId"), gw.applicationId);
        auto number = [&](const char *name, int value, int fallback) {
            if (value != fallback)
                w.writeAttribute(QLatin1String(name), QString::number(value));
        };
        number("httpPort", gw.httpPort, d.httpPort);
        number("requestTimeoutMs", gw.requestTimeoutMs, d.requestTimeoutMs);
        number("sweepIntervalMs", gw.sweepIntervalMs, d.sweepIntervalMs);
        if (!gw.shareRoot.isEmpty())
            w.writeAttribute(QStringLiteral("shareRoot"), gw.shareRoot);
        for (const QString &a : gw.allowedAddresses)
            w.writeTextElement(QStringLiteral("allow"), a);
        w.writeEndElement();
    }
    w.writeStartElement(QStringLiteral("servers"));
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const ServerEntry &e = it.value();
        w.writeStartElement(QStringLiteral("server"));
        w.writeAttribute(QStringLiteral("id"), it.key());
        w.writeTextElement(QStringLiteral("name"), e.name);
        w.writeTextElement(QStringLiteral("transferIp"), e.transferIp);
        if (!e.pushPages.isEmpty())
            w.writeTextElement(QStringLiteral("pushPages"), joinNumbers(e.pushPages));
        if (!e.clipPages.isEmpty())
            w.writeTextElement(QStringLiteral("clipPages"), joinNumbers(e.clipPages));
        if (!e.clipProtectedPages.isEmpty())
            w.writeTextElement(QStringLiteral("clipProtectedPages"), joinNumbers(e.clipProtectedPages));
        w.writeTextElement(QStringLiteral("canReadWrite"), e.canReadWrite ? QStringLiteral("true") : QStringLiteral("false"));
        for (auto p = e.portNames.cbegin(); p != e.portNames.cend(); ++p)
            w.writeTextElement(QStringLiteral("Port_") + QString::number(p.key()), p.value());
        w.writeEndElement();
    }
    w.writeEndElement();  // servers
    w.writeEndElement();  // qvrm
    w.writeEndDocument();
    return bytes;
}

bool ManagerSettings::save()
{
    const QByteArray bytes = serialise();
    const QString target = dataFolder + QLatin1String(kSettingsFile);
    const QString temp = dataFolder + QLatin1Char('~') + QLatin1String(kSettingsFile);

    if (m_loadFailed) {
        // The file we could not read stays for the operator to look at.
        const QString kept = target + QLatin1String(kBrokenSuffix);
        if (QFile::exists(target)) {
            if (std::rename(QFile::encodeName(target).constData(), QFile::encodeName(kept).constData()) != 0)
                return false;
            managerLog("[%04x] WARNING <ManagerSettings> Settings file could not be read; kept as [%s].",
                       logThreadId(), kept.toUtf8().constData());
        }
        m_loadFailed = false;
    }
    // A file that holds a server password is readable by its owner only.
    const ServerLinkSettings link = serverLink();
    const ServerLinkSettings linkDefaults = ServerLinkSettings::defaults();
    const bool holdsPassword = link.rxcPassword != linkDefaults.rxcPassword || link.rxcUser != linkDefaults.rxcUser ||
                               link.tlvPassword != linkDefaults.tlvPassword || link.tlvUser != linkDefaults.tlvUser;
    if (!writeWholeFile(temp, bytes, holdsPassword ? 0600 : 0644)) {
        QFile::remove(temp);
        return false;
    }
    if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(target).constData()) != 0) {
        QFile::remove(temp);
        return false;
    }
    return true;
}

int ManagerSettings::transferDeadlineMs() const
{
    QMutexLocker l(&m_identityLock);
    return m_transferDeadlineMs;
}

void ManagerSettings::setTransferDeadlineMs(int ms)
{
    QMutexLocker l(&m_identityLock);
    m_transferDeadlineMs = ms > 0 ? ms : kDefaultTransferDeadlineMs;
}

int ManagerSettings::thumbnailCacheSize() const
{
    QMutexLocker l(&m_identityLock);
    return m_thumbnailCacheSize;
}

void ManagerSettings::setThumbnailCacheSize(int entries)
{
    QMutexLocker l(&m_identityLock);
    m_thumbnailCacheSize = entries > 0 ? entries : kDefaultThumbnailCacheSize;
}

ClientLimits ManagerSettings::clientLimits() const
{
    QMutexLocker l(&m_identityLock);
    return m_clientLimits;
}

void ManagerSettings::setClientLimits(const ClientLimits &limits)
{
    QMutexLocker l(&m_identityLock);
    m_clientLimits = limits;
}

QMap<QString, QMap<int, QString>> ManagerSettings::serverPortNames() const
{
    QMap<QString, QMap<int, QString>> out;
    QMutexLocker l(&serversLock);
    for (auto it = servers.cbegin(); it != servers.cend(); ++it)
        out.insert(it.key(), it.value().portNames);
    return out;
}

QList<int> ManagerSettings::serverClipPages(const QString &serverId) const
{
    QMutexLocker l(&serversLock);
    auto it = servers.constFind(serverKey(serverId));
    return it == servers.cend() ? QList<int>() : it.value().clipPages;
}

QString ManagerSettings::serverName(const QString &serverId) const
{
    QMutexLocker l(&serversLock);
    auto it = servers.constFind(serverKey(serverId));
    return it == servers.cend() ? QString() : it.value().name;
}

void ManagerSettings::setTransferIp(const QString &serverId, const QString &address)
{
    QMutexLocker l(&serversLock);
    servers[serverKey(serverId)].transferIp = address;
}

bool ManagerSettings::serverEntry(const QString &serverId, ServerEntry *out) const
{
    QMutexLocker l(&serversLock);
    auto it = servers.constFind(serverKey(serverId));
    if (it == servers.cend())
        return false;
    if (out)
        *out = it.value();
    return true;
}

void ManagerSettings::setServerEntry(const QString &serverId, const ServerEntry &entry)
{
    QMutexLocker l(&serversLock);
    servers[serverKey(serverId)] = entry;
}

QMap<QString, ServerEntry> ManagerSettings::serversCopy() const
{
    QMutexLocker l(&serversLock);
    return servers;
}

void ManagerSettings::ptpDomains(int *domain1, int *domain2) const
{
    QMutexLocker l(&ptpLock);
    if (domain1)
        *domain1 = ptpDomain1;
    if (domain2)
        *domain2 = ptpDomain2;
}

void ManagerSettings::setPtpDomains(int domain1, int domain2)
{
    QMutexLocker l(&ptpLock);
    ptpDomain1 = domain1;
    ptpDomain2 = domain2;
}

int ManagerSettings::getMaintenanceMode() const
{
    QMutexLocker l(&modeLock);
    return maintenanceMode;
}

void ManagerSettings::setMaintenanceMode(int mode)
{
    QMutexLocker l(&modeLock);
    maintenanceMode = mode;
}

bool ManagerSettings::getRemoveClip() const
{
    QMutexLocker l(&modeLock);
    return removeClip;
}

void ManagerSettings::setRemoveClip(bool on)
{
    QMutexLocker l(&modeLock);
    removeClip = on;
}

int ManagerSettings::getAutoCleanDays() const
{
    QMutexLocker l(&modeLock);
    return autoCleanDays;
}

void ManagerSettings::setAutoCleanDays(int days)
{
    QMutexLocker l(&modeLock);
    autoCleanDays = days;
    autoClean = days > 0;
}

QString ManagerSettings::identity() const
{
    QMutexLocker l(&m_identityLock);
    return m_identity;
}

void ManagerSettings::setIdentity(const QString &text)
{
    QMutexLocker l(&m_identityLock);
    m_identity = text;
}

GatewaySettings ManagerSettings::gateway() const
{
    QMutexLocker l(&m_linkLock);
    return m_gateway;
}

bool ManagerSettings::setGateway(const GatewaySettings &gw)
{
    if (gw.httpPort < 1 || gw.httpPort > 65535 || gw.requestTimeoutMs < 1 || gw.sweepIntervalMs < 1 ||
        !GatewaySettings::isApplicationId(gw.applicationId))
        return false;
    QMutexLocker l(&m_linkLock);
    m_gateway = gw;
    return true;
}

QString ManagerSettings::gatewayShareRoot() const
{
    const QString root = gateway().shareRoot;
    return root.isEmpty() ? dataFolder + QStringLiteral("MgwShare/") : root;
}

ServerLinkSettings ManagerSettings::serverLink() const
{
    QMutexLocker l(&m_linkLock);
    return m_link;
}

bool ManagerSettings::setServerLink(const ServerLinkSettings &link)
{
    if (link.controlPort < 1 || link.controlPort > 65535 || link.helloCap < 1 || link.helloCapPerAddress < 1 ||
        link.helloTimeoutMs < 1 ||
        link.pollIntervalMs < 1 || link.retrieveDeadlineMs < 1 || link.maxRetrieveBytes < 1 ||
        link.rxcUser.isEmpty() || link.tlvUser.isEmpty() || !isLoginText(link.rxcUser) ||
        !isLoginText(link.rxcPassword) || !isLoginText(link.tlvUser) || !isLoginText(link.tlvPassword))
        return false;
    QMutexLocker l(&m_linkLock);
    m_link = link;
    return true;
}
