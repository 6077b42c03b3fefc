#include "SettingData.h"

#include <atomic>

#include <QDateTime>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>

#include <functional>

#include "BoundedXml.h"
#include "platform/ProgramData.h"

namespace {

// Read by the panel module's threads as well.
std::atomic<SettingData *> g_current{nullptr};

enum class Kind { Int, Bool, Text, Group };

// One key of Setting.xml: where it lives and the rule applied when read.
struct Field {
    Field(const char *k, Kind kd) : key(k), kind(kd) {}
    const char *key;
    Kind kind;
    int SettingData::*i = nullptr;
    bool SettingData::*b = nullptr;
    QString SettingData::*s = nullptr;
    std::function<int(int)> rule;  // reader rule of an int key
};

Field fi(const char *k, int SettingData::*m, std::function<int(int)> rule = nullptr)
{
    Field f{k, Kind::Int};
    f.i = m;
    f.rule = std::move(rule);
    return f;
}
Field fb(const char *k, bool SettingData::*m)
{
    Field f{k, Kind::Bool};
    f.b = m;
    return f;
}
Field ft(const char *k, QString SettingData::*m)
{
    Field f{k, Kind::Text};
    f.s = m;
    return f;
}
Field fg(const char *k) { return Field{k, Kind::Group}; }

int zeroOrOne(int v, int other) { return (v == 0 || v == 1) ? v : other; }

const std::vector<Field> &fields()
{
    static const std::vector<Field> table = {
        fi("m_iPgmMode", &SettingData::m_iPgmMode),
        fi("m_iLeverRangeMin", &SettingData::m_iLeverRangeMin),
        fi("m_iLeverRangeMax", &SettingData::m_iLeverRangeMax),
        fi("m_iFastJogRatio", &SettingData::m_iFastJogRatio),
        ft("m_strXAVServerIp", &SettingData::m_strXAVServerIp),
        ft("m_strSelectedRemoteName", &SettingData::m_strSelectedRemoteName),
        ft("m_strMeidaGateWayIp", &SettingData::m_strMeidaGateWayIp),
        ft("m_strMeidaGateWaySvrDir", &SettingData::m_strMeidaGateWaySvrDir),
        ft("m_strJobRefreshInterval", &SettingData::m_strJobRefreshInterval),
        fi("m_iDefaultClipDur", &SettingData::m_iDefaultClipDur),
        fb("m_bEnableDefaultClipDur", &SettingData::m_bEnableDefaultClipDur),
        ft("m_strMediaGateWayDiskName", &SettingData::m_strMediaGateWayDiskName),
        fi("m_iRecTrainOutMode", &SettingData::m_iRecTrainOutMode),
        fi("m_iAutoNameClipMode", &SettingData::m_iAutoNameClipMode),
        fi("m_iPostRollDur", &SettingData::m_iPostRollDur),
        fi("m_iPgm1ChaseDelayDur", &SettingData::m_iPgm1ChaseDelayDur),
        fi("m_iPgm2ChaseDelayDur", &SettingData::m_iPgm2ChaseDelayDur),
        fi("m_iPlaylistPreRollDur", &SettingData::m_iPlaylistPreRollDur),
        fi("m_iPlaylistPostRollDur", &SettingData::m_iPlaylistPostRollDur),
        fi("m_iPgmSpd", &SettingData::m_iPgmSpd),
        fi("m_iLeverEngageMode", &SettingData::m_iLeverEngageMode),
        fb("m_bRecallClipOn", &SettingData::m_bRecallClipOn),
        fi("m_iRecordKeyMode", &SettingData::m_iRecordKeyMode),
        fi("m_iPlayKeyMode", &SettingData::m_iPlayKeyMode),
        fi("m_iPortCount", &SettingData::m_iPortCount),
        fb("m_bLoopRecOn", &SettingData::m_bLoopRecOn),
        ft("m_strPushServerId", &SettingData::m_strPushServerId),
        fi("m_iMarkMode", &SettingData::m_iMarkMode),
        fi("m_iPanelMode", &SettingData::m_iPanelMode),
        fi("m_iLeverMode", &SettingData::m_iLeverMode),
        fi("PushMachineType", &SettingData::PushMachineType),
        ft("EvsDriveName", &SettingData::EvsDriveName),
        fb("m_bEditFromQVR9", &SettingData::m_bEditFromQVR9),
        fb("m_bPLSamllSize", &SettingData::m_bPLSamllSize),
        fg("PanelConfig"),
        fi("RecordingPorts", &SettingData::RecordingPorts),
        fi("AutoCam", &SettingData::AutoCam),
        fb("FreezeOnCuepoints", &SettingData::FreezeOnCuepoints),
        fi("Guardbands", &SettingData::Guardbands, [](int v) { return (v < 0 || v > 60) ? 5 : v; }),
        fi("HfrTcMode", &SettingData::HfrTcMode, [](int v) { return zeroOrOne(v, 1); }),
        fi("LoadPlaylistMode", &SettingData::LoadPlaylistMode, [](int v) { return zeroOrOne(v, 0); }),
        fb("m_bIsTcFromXavc", &SettingData::m_bIsTcFromXavc),
        fb("PgmPrvMode", &SettingData::PgmPrvMode),
        fb("PreviewWithDummyClip", &SettingData::PreviewWithDummyClip),
        fi("TakeEffectDur", &SettingData::TakeEffectDur),
        fi("PrerollValue", &SettingData::PrerollValue),
        ft("m_strQvrMngIp", &SettingData::m_strQvrMngIp),
        ft("m_strQvrMngCmdPort", &SettingData::m_strQvrMngCmdPort),
        ft("m_strQvrMngTcPort", &SettingData::m_strQvrMngTcPort),
        fb("m_SharePlay", &SettingData::m_SharePlay),
        ft("m_strPrimaryQvrMngIp", &SettingData::m_strPrimaryQvrMngIp),
        ft("m_strPrimaryQvrMngPort", &SettingData::m_strPrimaryQvrMngPort),
        ft("m_strSecQvrMngIp", &SettingData::m_strSecQvrMngIp),
        ft("m_strSecQvrMngPort", &SettingData::m_strSecQvrMngPort),
        fi("m_iDefaultEffectMode", &SettingData::m_iDefaultEffectMode),
        fi("m_iDefaultSpdForHfrClip", &SettingData::m_iDefaultSpdForHfrClip),
        fi("m_iInsertInPlaylistMode", &SettingData::m_iInsertInPlaylistMode),
        fi("m_iVideoEffectDur", &SettingData::m_iVideoEffectDur),
        fi("m_iAudioEffectDur", &SettingData::m_iAudioEffectDur),
        fb("m_bLockToVideo", &SettingData::m_bLockToVideo),
        fb("AudioSlowMotion", &SettingData::AudioSlowMotion),
        fb("AdvanceAudioEditing", &SettingData::AdvanceAudioEditing),
        fi("m_iSwapAudioTrackMode", &SettingData::m_iSwapAudioTrackMode),
        fi("m_iCharacterSuper", &SettingData::m_iCharacterSuper),
        fb("m_bSharePlayFromRXC", &SettingData::m_bSharePlayFromRXC),
        fi("m_iViewerLayoutMode", &SettingData::m_iViewerLayoutMode),
        fi("m_iDefaultScreenMode", &SettingData::m_iDefaultScreenMode),
        fb("m_bMetadataOnOSD", &SettingData::m_bMetadataOnOSD),
        fi("m_iDefaultCueupMode", &SettingData::m_iDefaultCueupMode),
        fi("m_iMetadataClipNameMode", &SettingData::m_iMetadataClipNameMode),
        fi("m_iBrowseKeyMode", &SettingData::m_iBrowseKeyMode),
        fi("m_iDefaultNameIndex", &SettingData::m_iDefaultNameIndex),
        fi("m_iAuxSourceChannel", &SettingData::m_iAuxSourceChannel),
        fi("m_iAuxOutputTrack", &SettingData::m_iAuxOutputTrack),
        fb("m_bImpulseJog", &SettingData::m_bImpulseJog),
        fi("m_iHfrJogMode", &SettingData::m_iHfrJogMode, [](int v) { return zeroOrOne(v, 0); }),
        fg("DefaultName"),
        fg("AddSpace"),
        fg("ChooseType"),
        fg("NetworkCams"),
        fb("m_bInOutDurOnOSD", &SettingData::m_bInOutDurOnOSD),
        fi("m_iDefaultInPointTc", &SettingData::m_iDefaultInPointTc),
        fb("m_bMarkForEachAngle", &SettingData::m_bMarkForEachAngle),
        fb("m_bEffectByTwoPorts", &SettingData::m_bEffectByTwoPorts),
        fb("m_bOutPointInclude", &SettingData::m_bOutPointInclude),
        fb("m_bShowPushDlg", &SettingData::m_bShowPushDlg),
        fi("m_iPlstMaxSpd", &SettingData::m_iPlstMaxSpd, [](int v) { return zeroOrOne(v, 0); }),
        fb("m_bDlgForPlaylist", &SettingData::m_bDlgForPlaylist),
        fb("m_bDlgForCutout", &SettingData::m_bDlgForCutout),
        fi("m_iPlFirstLeverMode", &SettingData::m_iPlFirstLeverMode),
    };
    return table;
}

const char kRemoteListenKey[] = "RemoteListenAddress";
const char kDefaultRemoteListen[] = "127.0.0.1";
const char kRemotePortKey[] = "RemoteListenPort";
const int kDefaultRemotePort = 50001;
const char kMgwApplicationIdKey[] = "MediaGatewayApplicationId";
const char kMgwShareRootKey[] = "MediaGatewayShareRoot";

QDomElement valueElement(QDomDocument &doc, const QString &tag, const QString &value)
{
    QDomElement e = doc.createElement(tag);
    e.setAttribute(QStringLiteral("value"), value);
    return e;
}

int childValue(const QDomElement &parent, const char *tag, int fallback, bool *present = nullptr)
{
    const QDomElement c = parent.firstChildElement(QLatin1String(tag));
    if (present)
        *present = !c.isNull();
    return c.isNull() ? fallback : c.attribute(QStringLiteral("value")).toInt(nullptr, 10);
}

}  // namespace

// A file the program cannot use is renamed out of the way with the time in
// its name, so the operator's data is never lost to the defaults.
void keepFileAside(const QString &path)
{
    const QFileInfo info(path);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = info.absolutePath() + '/' + info.completeBaseName() + '-' + stamp + ".bad." + info.suffix();
    for (int n = 2; QFile::exists(aside) && n < 100; ++n)
        aside = info.absolutePath() + '/' + info.completeBaseName() + '-' + stamp + '-' + QString::number(n) +
                ".bad." + info.suffix();
    QFile::rename(path, aside);
}

SettingData::SettingData()
{
    g_current = this;
    const QDir dir(getAppDataPath());
    dir.exists(QStringLiteral("demo.txt"));
    m_bPaintServerOn = dir.exists(QStringLiteral("PaintServerOn"));
}

SettingData::~SettingData()
{
    // Never leave the current-store pointer on a freed store.
    SettingData *self = this;
    g_current.compare_exchange_strong(self, nullptr);
}

SettingData *SettingData::current() { return g_current.load(); }

QString SettingData::getAppDataPath()
{
    return QString::fromStdString(platform::programDataPath("Kuvo/KDS-QVR9")) + '/';
}

int SettingData::getPgmMode()
{
    QMutexLocker lock(&m_mutex);
    return m_iPgmMode;
}

bool SettingData::saveSetting(const QString &path)
{
    QDomDocument doc;
    doc.setContent(QStringLiteral("<SettingData/>"));
    QDomElement root = doc.documentElement();
    root.setAttribute(QStringLiteral("ver"), QStringLiteral("1.2"));
    for (const Field &f : fields()) {
        const QString key = QLatin1String(f.key);
        switch (f.kind) {
        case Kind::Int:
            root.appendChild(valueElement(doc, key, QString::number(this->*f.i)));
            break;
        case Kind::Bool:
            root.appendChild(valueElement(doc, key, (this->*f.b) ? QStringLiteral("1") : QStringLiteral("0")));
            break;
        case Kind::Text:
            root.appendChild(valueElement(doc, key, this->*f.s));
            break;
        case Kind::Group:
            if (key == QLatin1String("PanelConfig")) {
                const QMap<int, int> copy = PanelConfig;
                for (auto it = copy.cbegin(); it != copy.cend(); ++it) {
                    QDomElement e = doc.createElement(key);
                    e.setAttribute(QStringLiteral("Id"), it.key());
                    e.setAttribute(QStringLiteral("Config"), it.value());
                    root.appendChild(e);
                }
            } else if (key == QLatin1String("DefaultName")) {
                QDomElement g = doc.createElement(key);
                for (auto it = DefaultName.cbegin(); it != DefaultName.cend(); ++it) {
                    QDomElement e = doc.createElement(QStringLiteral("Info"));
                    e.setAttribute(QStringLiteral("Set"), it.key());
                    e.setAttribute(QStringLiteral("DefaultTaskName"), it.value());
                    g.appendChild(e);
                }
                root.appendChild(g);
            } else if (key == QLatin1String("AddSpace") || key == QLatin1String("ChooseType")) {
                const bool space = key == QLatin1String("AddSpace");
                const QMap<int, bool> &m = space ? AddSpace : ChooseType;
                QDomElement g = doc.createElement(key);
                for (auto it = m.cbegin(); it != m.cend(); ++it) {
                    QDomElement e = doc.createElement(space ? QStringLiteral("Space") : QStringLiteral("Choose"));
                    e.appendChild(valueElement(doc, space ? QStringLiteral("Index") : QStringLiteral("Type"),
                                               QString::number(it.key())));
                    e.appendChild(valueElement(doc, space ? QStringLiteral("IsAdd") : QStringLiteral("IsChosed"),
                                               it.value() ? QStringLiteral("1") : QStringLiteral("0")));
                    g.appendChild(e);
                }
                root.appendChild(g);
            } else if (key == QLatin1String("NetworkCams")) {
                for (auto it = NetworkCams.cbegin(); it != NetworkCams.cend(); ++it) {
                    if (!it.value().counts())
                        continue;
                    QDomElement g = doc.createElement(key);
                    QDomElement cam = valueElement(doc, QStringLiteral("CamNum"), QString::number(it.key()));
                    cam.appendChild(valueElement(doc, QStringLiteral("ServerId"), it.value().serverId));
                    cam.appendChild(valueElement(doc, QStringLiteral("Cam"), QString::number(it.value().serverCam)));
                    cam.appendChild(valueElement(doc, QStringLiteral("KVB"), QString::number(it.value().kvbChannel)));
                    g.appendChild(cam);
                    root.appendChild(g);
                }
            }
            break;
        }
    }
    if (m_strRemoteListenAddress != QLatin1String(kDefaultRemoteListen))
        root.appendChild(valueElement(doc, QLatin1String(kRemoteListenKey), m_strRemoteListenAddress));
    if (m_iRemoteListenPort != kDefaultRemotePort)
        root.appendChild(valueElement(doc, QLatin1String(kRemotePortKey), QString::number(m_iRemoteListenPort)));
    if (!m_strMgwApplicationId.isEmpty())
        root.appendChild(valueElement(doc, QLatin1String(kMgwApplicationIdKey), m_strMgwApplicationId));
    if (!m_strMgwShareRoot.isEmpty())
        root.appendChild(valueElement(doc, QLatin1String(kMgwShareRootKey), m_strMgwShareRoot));

    // Written beside the old file and renamed over it: a crash never leaves
    // half a file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QTextStream ts(&file);
    ts.setCodec("UTF-8");
    doc.save(ts, 4, QDomNode::EncodingFromDocument);
    ts.flush();
    return file.commit();
}

bool SettingData::loadSetting(const QString &path)
{
    QDomDocument doc;
    const qvr::XmlRead read = qvr::loadBoundedXml(path, qvr::XmlBounds{kMaxSettingFileBytes}, &doc);
    if (read != qvr::XmlRead::Ok) {
        if (read != qvr::XmlRead::Missing && read != qvr::XmlRead::Unreadable)
            keepFileAside(path);
        return false;
    }
    const QDomElement root = doc.firstChildElement();
    for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        const QString tag = e.tagName();
        const QString value = e.attribute(QStringLiteral("value"));
        if (tag == QLatin1String(kRemoteListenKey)) {
            if (!value.isEmpty())
                m_strRemoteListenAddress = value;
            continue;
        }
        if (tag == QLatin1String(kMgwApplicationIdKey)) {
            m_strMgwApplicationId = value.trimmed();
            continue;
        }
        if (tag == QLatin1String(kMgwShareRootKey)) {
            m_strMgwShareRoot = value.trimmed();
            continue;
        }
        if (tag == QLatin1String(kRemotePortKey)) {
            bool ok = false;
            const int port = value.toInt(&ok, 10);
            if (ok && port >= 0 && port <= 65535)
                m_iRemoteListenPort = port;
            continue;
        }
        for (const Field &f : fields()) {
            if (tag != QLatin1String(f.key))
                continue;
            switch (f.kind) {
            case Kind::Int: {
                const int v = value.toInt(nullptr, 10);
                this->*f.i = f.rule ? f.rule(v) : v;
                break;
            }
            case Kind::Bool:
                this->*f.b = value.toInt(nullptr, 10) != 0;
                break;
            case Kind::Text:
                if (f.s == &SettingData::m_strPrimaryQvrMngPort && value.isEmpty())
                    break;
                this->*f.s = value;
                break;
            case Kind::Group:
                if (tag == QLatin1String("PanelConfig")) {
                    PanelConfig[e.attribute(QStringLiteral("Id")).toInt()] =
                        e.attribute(QStringLiteral("Config")).toInt();
                } else if (tag == QLatin1String("DefaultName")) {
                    for (QDomElement c = e.firstChildElement(QStringLiteral("Info")); !c.isNull();
                         c = c.nextSiblingElement(QStringLiteral("Info")))
                        DefaultName[c.attribute(QStringLiteral("Set")).toInt()] =
                            c.attribute(QStringLiteral("DefaultTaskName"));
                } else if (tag == QLatin1String("AddSpace")) {
                    for (QDomElement c = e.firstChildElement(QStringLiteral("Space")); !c.isNull();
                         c = c.nextSiblingElement(QStringLiteral("Space")))
                        AddSpace[childValue(c, "Index", 0)] = childValue(c, "IsAdd", 0) != 0;
                } else if (tag == QLatin1String("ChooseType")) {
                    for (QDomElement c = e.firstChildElement(QStringLiteral("Choose")); !c.isNull();
                         c = c.nextSiblingElement(QStringLiteral("Choose")))
                        ChooseType[childValue(c, "Type", 0)] = childValue(c, "IsChosed", 0) != 0;
                } else if (tag == QLatin1String("NetworkCams")) {
                    for (QDomElement c = e.firstChildElement(QStringLiteral("CamNum")); !c.isNull();
                         c = c.nextSiblingElement(QStringLiteral("CamNum"))) {
                        NetworkCamEntry entry;
                        entry.camNumber = c.attribute(QStringLiteral("value")).toInt();
                        const QDomElement sid = c.firstChildElement(QStringLiteral("ServerId"));
                        entry.serverId = sid.isNull() ? QString() : sid.attribute(QStringLiteral("value"));
                        entry.serverCam = childValue(c, "Cam", 255);
                        entry.kvbChannel = childValue(c, "KVB", -2);
                        if (entry.counts())
                            NetworkCams[entry.camNumber] = entry;
                    }
                }
                break;
            }
            break;
        }
    }
    return true;
}
