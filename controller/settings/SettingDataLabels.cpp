// Labels of cameras, ports and output channels, port mapping through the
// server link, network cameras and card channels, clip-name tokens.
#include "SettingData.h"

#include "QVRMClient.h"

namespace {

QString camLetterLabel(int cam) { return QStringLiteral("CAM %1").arg(QChar(ushort(64 + cam))); }

QString outputLabel(int pgm, bool pgmPrv)
{
    if (pgm == 1)
        return pgmPrv ? QStringLiteral("PGM") : QStringLiteral("PGM1");
    if (pgm == 2)
        return pgmPrv ? QStringLiteral("PRV") : QStringLiteral("PGM2");
    return QStringLiteral("PGM0");
}

}  // namespace

void SettingData::setPortName(const qvr::ServerPort &port, const QString &name)
{
    m_mapPortNames[port.serverId][port.port] = name;
}

QString SettingData::getPortName(const QString &serverId, int port) const
{
    if (port < 0 || port > 7)
        return QString();
    return m_mapPortNames.value(serverId).value(port);
}

QString SettingData::getCamLabel(const QString &serverId, int cam) const
{
    if (cam != 255) {
        const QString name = getPortName(serverId, getPortOfCam(serverId, cam));
        if (!name.isEmpty())
            return name;
    }
    return camLetterLabel(cam);
}

QString SettingData::getLocalCamLabel(int port) const
{
    const QString name = getPortName(m_pServerCtrl ? m_pServerCtrl->localServerId() : QString(), port);
    if (!name.isEmpty())
        return name;
    if (!m_pServerCtrl)
        return QString();
    const QMap<int, int> cams = m_pServerCtrl->localCamPortMap();
    for (auto it = cams.cbegin(); it != cams.cend(); ++it)
        if (it.value() == port)
            return camLetterLabel(it.key());
    return QString();
}

QString SettingData::getNetworkCamLabel(int cam) const
{
    NetworkCamEntry e;
    if (getNetworkCam(cam, &e))
        return getCamLabel(e.serverId, e.serverCam);
    return getCamLabel(m_strLocalServerId, cam);
}

QString SettingData::getPgmLabel(int pgm) const
{
    if (pgm == 1 || pgm == 2) {
        const QString name = getPortName(m_strLocalServerId, getPortOfPgm(pgm));
        if (!name.isEmpty())
            return name;
    }
    return outputLabel(pgm, PgmPrvMode);
}

QString SettingData::getOutputLabel(int pgm) const { return outputLabel(pgm, PgmPrvMode); }

QString SettingData::getPortLabel(int port)
{
    if (port == -1)
        return QString();
    return QStringLiteral("Port %1-%2").arg(QChar(ushort(65 + port % 4))).arg(port / 4 + 1);
}

QString SettingData::getViewerLabelOfPort(const QString &serverId, int port) const
{
    const int cam = getCamOfPort(serverId, port);
    if (cam != 255)
        return camLetterLabel(cam);
    if (!m_pServerCtrl)
        return QString();
    const QMap<qint32, qint32> pgms = m_pServerCtrl->getServerSettings(serverId).map21;
    for (auto it = pgms.cbegin(); it != pgms.cend(); ++it)
        if (it.value() == port)
            return outputLabel(it.key(), PgmPrvMode);
    return QString();
}

int SettingData::getCamNumberOfLabel(const QString &label)
{
    if (label.size() == 5 && label.startsWith(QLatin1String("CAM "))) {
        const ushort c = label.at(4).unicode();
        if (c >= 'A' && c <= 'H')
            return c - 64;
    }
    return 255;
}

int SettingData::getPortOfViewerLabel(const QString &serverId, const QString &label) const
{
    const int cam = getCamNumberOfLabel(label);
    if (cam != 255)
        return getPortOfCam(serverId, cam);
    int pgm = 0;
    if (label == QLatin1String("PGM") || label == QLatin1String("PGM1"))
        pgm = 1;
    else if (label == QLatin1String("PRV") || label == QLatin1String("PGM2"))
        pgm = 2;
    if (pgm == 0 || !m_pServerCtrl)
        return -1;
    return m_pServerCtrl->getServerSettings(serverId).map21.value(pgm, -1);
}

int SettingData::getPgmCount() const { return m_pServerCtrl ? m_pServerCtrl->localPgmPortMap().size() : 0; }

int SettingData::getPortOfPgm(int pgm) const
{
    return m_pServerCtrl ? m_pServerCtrl->localPgmPortMap().value(pgm, 8) : 8;
}

int SettingData::getPortOfLocalCam(int cam) const
{
    return m_pServerCtrl ? m_pServerCtrl->localCamPortMap().value(cam, 8) : 8;
}

int SettingData::getPortOfCam(const QString &serverId, int cam) const
{
    if (!m_pServerCtrl)
        return -1;
    return m_pServerCtrl->getServerSettings(serverId).map22.value(cam, -1);
}

int SettingData::getCamOfPort(const QString &serverId, int port) const
{
    if (!m_pServerCtrl)
        return 255;
    const QMap<qint32, qint32> cams = m_pServerCtrl->getServerSettings(serverId).map22;
    for (auto it = cams.cbegin(); it != cams.cend(); ++it)
        if (it.value() == port)
            return it.key();
    return 255;
}

// Never waits in the GUI thread: another server's states are the manager's
// last answer there, 1 until one came (as when the manager cannot be asked).
int SettingData::getCamPortState(const QString &serverId, int cam) const
{
    if (!qvr::QVRMClient::instance() || !m_pServerCtrl)
        return 1;
    bool known = false;
    const QMap<PortNo, qvr::PortState> states = m_pServerCtrl->portStatesOf(serverId, &known);
    if (!known)
        return 1;
    const auto it = states.constFind(getPortOfCam(serverId, cam));
    return it == states.cend() ? 0 : int(it.value().flag9);
}

bool SettingData::isNetworkCamServer(const QString &serverId, QList<NetworkCamEntry> *entries) const
{
    bool found = false;
    for (const NetworkCamEntry &e : NetworkCams) {
        if (e.serverId != serverId)
            continue;
        found = true;
        if (entries)
            entries->append(e);
    }
    return found;
}

bool SettingData::getNetworkCam(int cam, NetworkCamEntry *entry) const
{
    const auto it = NetworkCams.constFind(cam);
    if (it == NetworkCams.cend() || !it.value().counts())
        return false;
    if (entry)
        *entry = it.value();
    return true;
}

void SettingData::assignKvbChannel(int cam, int channel)
{
    for (auto it = m_mapCamKvb.begin(); it != m_mapCamKvb.end(); ++it)
        if (it.value() == channel) {
            m_mapCamKvb.erase(it);
            break;
        }
    m_mapCamKvb[cam] = channel;
}

QVector<int> SettingData::unusedKvbChannels() const
{
    QVector<int> left = m_vecKvbChannels;
    for (int used : m_mapCamKvb) {
        const int i = left.indexOf(used);
        if (i >= 0)
            left.remove(i);
    }
    return left;
}

int SettingData::getMainPanel() const
{
    for (auto it = PanelConfig.cbegin(); it != PanelConfig.cend(); ++it)
        if (it.value() & 1)
            return it.key();
    return 0;
}

int SettingData::getTcFrameLimit() const
{
    const int rate = m_pServerCtrl ? m_pServerCtrl->frameRateNumber() : 0;
    return (rate == 24 || rate == 25) ? rate - 1 : rate;
}

bool SettingData::isServerOptionSet() const { return m_pServerCtrl && m_pServerCtrl->optionNumber() != 0; }

bool SettingData::isServerModeByte21() const { return m_pServerCtrl && m_pServerCtrl->modeByte() == 21; }

QString SettingData::makeClipName(const QString &serverId, int cam, int port, const QString &date, const QString &tc,
                                  const QString &pattern) const
{
    QString out;
    QString pending;
    for (const QChar ch : pattern) {
        if (ch != QLatin1Char('%')) {
            if (pending.isEmpty())
                out += ch;
            else
                pending += ch;
            continue;
        }
        if (pending.isEmpty()) {
            pending = QStringLiteral("%");
            continue;
        }
        const QString token = pending + ch;
        const QString upper = token.toUpper();
        QString repl;
        bool known = true;
        if (upper == QLatin1String("%CAMLBL%"))
            repl = getCamLabel(serverId, cam);
        else if (upper == QLatin1String("%PORTLBL%"))
            repl = getPortLabel(port);
        else if (upper == QLatin1String("%CDATE%"))
            repl = date;
        else if (upper == QLatin1String("%TCIN1%"))
            repl = tc;
        else if (upper == QLatin1String("%TCIN2%"))
            repl = QString(tc).remove(QLatin1Char(':')).remove(QLatin1Char(';'));
        else
            known = false;
        if (known && repl != token) {
            out += repl;
            pending.clear();
        } else {
            out += pending;
            pending = QStringLiteral("%");
        }
    }
    out += pending;
    return out.left(32);
}
