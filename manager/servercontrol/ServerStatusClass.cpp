#include "ServerStatusClass.h"

#include "PortState.h"
#include "ServerCtrlModule.h"
#include "ServerFileTable.h"
#include "ServerSdk.h"
#include "ServerSdkLog.h"
#include "ServerSettings.h"
#include "ServerStatuDelegate.h"
#include "Timecode.h"
#include "XAVCServerRecords.h"

#include <QDebug>
#include <QMutexLocker>

#include <cstdlib>
#include <cstring>

namespace {

const QString kTag = QStringLiteral("SERVERSDK");

void logAt(int severity, const QString& message)
{
    serverSdkLog(quint32(severity), severity, kTag, message);
}

const int kRates[42] = {23, 24, 25, 29, 30, 47, 48, 50, 59, 75, 89, 100, 119, 120,
                        150, 179, 180, 200, 239, 240, 250, 299, 300, 359, 360, 400, 479, 480,
                        500, 599, 600, 719, 800, 959, 1000, 1199, 1200, 1439, 1500, 1799, 1600, 1919};
const int kWidths[7] = {1280, 1920, 2048, 2048, 3840, 4096, 4096};
const int kHeights[7] = {720, 1080, 1080, 1556, 2160, 2160, 3112};
const int kMultipliers[15] = {1, 2, 3, 4, 5, 6, 8, 10, 12, 15, 16, 20, 24, 30, 32};

int rateOfCode(int code) { return code >= 0 && code < 42 ? kRates[code] : 0; }

quint32 le32(const unsigned char* p)
{
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

QString hex8(quint32 v) { return QStringLiteral("%1").arg(v, 8, 16, QLatin1Char('0')); }

// Frame rate of a port from the system rate, the scan mode and the multiplier.
int portFrameRate(int systemRate, int scanMode, int multiplier)
{
    if (scanMode == 0 || scanMode == 2) {
        if (systemRate == 25)
            return 50 * multiplier;
        if (systemRate == 29)
            return 60 * multiplier - 1;
    }
    return systemRate;
}

void applyResolution(PortConfigRec& r, int code)
{
    if (code >= 0 && code < 7) {
        r.width = kWidths[code];
        r.height = kHeights[code];
    }
}

void applyMultiplier(PortConfigRec& r, int code, int scanByte)
{
    r.speedFactor = code >= 0 && code < 15 ? kMultipliers[code] : 0;
    r.scanMode = scanByte == 1 ? 3 : scanByte;
    if (scanByte == 2)
        r.speedFactor /= 2;
    r.highRate = r.speedFactor >= 2;
    r.frameRate = portFrameRate(r.systemFrameRate, r.scanMode, r.speedFactor);
}

void logPortConfig(int port, const uint8_t* bytes, int n)
{
    const QByteArray raw(reinterpret_cast<const char*>(bytes), n);
    logAt(4, QStringLiteral("Port config. Port : [%1], Config : [%2].")
                 .arg(port).arg(QString::fromLatin1(raw.toHex())));
}

const cmn::timecode_mode* modeOf(const ServerFileInfo& f)
{
    return cmn::timecode_format_of_rate(f.frameRate, f.dropFrame != 0).mode;
}

int bcdTextFrames(const cmn::timecode_mode* mode, const QString& text, bool* ok)
{
    const int bcd = text.toInt(ok, 16);
    return (*ok && mode) ? mode->bcd_to_frames(bcd) : 0;
}

} // namespace

// ---- port records ----------------------------------------------------------------

void PortStatusRec::fromPortRecord(const unsigned char* r)
{
    namespace T = XAVCServer::TotalSystemStatus;
    type = int(le32(r + T::kPortType));
    const unsigned char a = r[T::kStateBitsA], b = r[T::kStateBitsB];
    if (a & 0x01) state = 0;
    if (a & 0x02) state = 5;
    if (a & 0x20) state = 1;
    if (b & 0x01) state = 1;
    if (b & 0x08) state = 3;
    if (b & 0x10) state = 2;
    if (b & 0x20) state = 4;
    flag36 = (r[T::kBusyFlag] >> 7) & 1;
    const int magnitude = int(r[T::kSpeed]) | (int(r[T::kSpeed + 1]) << 8) | (int(r[T::kSpeed + 2] & 0x7F) << 16);
    speed = (r[T::kSpeed + 2] & 0x80) ? -magnitude : magnitude;
    position = int(le32(r + T::kPosition));
    ownerSerial = qint32(le32(r + T::kOwnerSerial));
    if (r[T::kNameFlag] == 0xFF) {
        loadedName.clear();
    } else {
        const int n = int(qstrnlen(reinterpret_cast<const char*>(r + T::kName), T::kNameSize - 1));
        loadedName = QString::fromLatin1(reinterpret_cast<const char*>(r + T::kName), n);
    }
    // "%02x%02x%02x%02x" of the masked bytes, without a formatter: eight
    // ports' two time codes on every tick of every server.
    auto tcText = [](const unsigned char* p) {
        static const char hex[] = "0123456789abcdef";
        const unsigned char bytes[4] = {uint8_t(p[3] & 0x3F), uint8_t(p[2] & 0x7F), uint8_t(p[1] & 0x7F),
                                        uint8_t(p[0] & 0x3F)};
        QChar text[8];
        for (int i = 0; i < 4; ++i) {
            text[2 * i] = QLatin1Char(hex[bytes[i] >> 4]);
            text[2 * i + 1] = QLatin1Char(hex[bytes[i] & 15]);
        }
        return QString(text, 8);
    };
    firstTcText = tcText(r + T::kFirstTimecode);
    secondTcText = tcText(r + T::kSecondTimecode);
    flag117 = r[T::kTrailFlag] & 1;
}

void PortConfigRec::parse(int portNo, const uint8_t* c)
{
    port = portNo;
    codec = c[0];
    applyMultiplier(*this, c[1], c[2]);
    applyResolution(*this, c[3]);
    formatCodeA = c[6];
    formatCodeB = c[7];
    excluded10 = c[10] == 15;
    pairingCode = c[11];
    excluded13 = c[13] == 1;
    raw.append(reinterpret_cast<const char*>(c), 14);
    logPortConfig(portNo, c, 14);
}

void PortConfigRec::parseDc(int portNo, const uint8_t* c)
{
    port = portNo;
    codec = c[4];
    applyMultiplier(*this, c[8], c[0]);
    applyResolution(*this, c[1]);
    formatCodeA = c[3];
    formatCodeB = c[5];
    excluded10 = false;
    excluded13 = false;
    pairingCode = 0;
    const int r = systemFrameRate;
    clockKind = (r == 23 || r == 29) ? 3 : 2;
    if (c[33] != 0) {
        dcWidth = 1920;
        dcHeight = 1080;
    } else {
        dcWidth = 1280;
        dcHeight = 720;
    }
    switch (c[32]) {
    case 0:
        if (r == 25) videoFormatId = 3;
        else if (r == 29) videoFormatId = 2;
        break;
    case 1:
        if (r == 23 || r == 24) videoFormatId = 9;
        else if (r == 25) videoFormatId = 8;
        else if (r == 29) videoFormatId = 7;
        break;
    case 2:
        if (c[33] != 0) {
            if (r == 25) videoFormatId = 3;
            else if (r == 29) videoFormatId = 2;
        } else {
            if (r == 25) videoFormatId = 11;
            else if (r == 29) videoFormatId = 10;
        }
        break;
    case 3:
        if (r == 23 || r == 24) videoFormatId = 6;
        else if (r == 25) videoFormatId = 5;
        else if (r == 29) videoFormatId = 4;
        break;
    default:
        break;
    }
    raw.append(reinterpret_cast<const char*>(c), 40);
    logPortConfig(portNo, c, 40);
    logAt(4, QStringLiteral("Port DC config. VideoFormatId : [%1], Is Clk : [%2], Pixel Width : [%3], Height : [%4].")
                 .arg(videoFormatId).arg(clockKind).arg(dcWidth).arg(dcHeight));
}

// ---- store -----------------------------------------------------------------------

ServerStatusClass::ServerStatusClass(ServerSdk* sdk, ServerStatuDelegate* owner,
                                     SvrTaskDispatcher* dispatcher, ServerCtrlModule* module,
                                     ServerFileTable* fileTable)
    : m_sdk(sdk), m_owner(owner), m_dispatcher(dispatcher), m_module(module), m_fileTable(fileTable)
{
}

void ServerStatusClass::setRemainTimeResetHook(std::function<void(int)> hook)
{
    QMutexLocker lock(&m_hookLock);
    m_remainTimeReset = std::move(hook);
}

QByteArray ServerStatusClass::statusHead() const
{
    QMutexLocker lock(&m_portLock);
    return m_head;
}

bool ServerStatusClass::senseSystemStatus()
{
    QByteArray block(int(XAVCServer::TotalSystemStatus::kSize), '\0');
    if (!m_sdk || !m_sdk->TotalSystemStatusSense(reinterpret_cast<uint8_t*>(block.data())))
        return false;
    applySystemStatus(block);
    return true;
}

void ServerStatusClass::applySystemStatus(const QByteArray& block)
{
    namespace T = XAVCServer::TotalSystemStatus;
    if (block.size() < kPortRecordOffset + kPorts * kPortRecordSize)
        return;
    const uchar* b = reinterpret_cast<const uchar*>(block.constData());
    const QString id = m_module ? m_module->serverIdText() : QString();
    if (b[T::kTotalErrors] > m_errorTotal)
        logAt(4, QStringLiteral("Server status Error. Server Sn : [%1], Error update counter : [%2], total num : [%3].")
                     .arg(id).arg(b[T::kErrorUpdateCounter]).arg(b[T::kTotalErrors]));
    const bool inProgress = b[T::kStorageExec] == 0xA0 && b[T::kStorageExec + 1] == 1;
    if (inProgress != m_storageExec.load()) {
        m_storageExec.store(inProgress);
        logAt(4, QStringLiteral("Server storage exec status is %1. Server Sn : [%2].")
                     .arg(inProgress ? QStringLiteral("in progress") : QStringLiteral("completed"), id));
    }
    const quint32 ownSerial = m_module ? m_module->serialNumber() : 0xFFFFFFFFu;
    const int count = m_portCount.load();
    quint32 bits = 0;
    bool noName = true;
    {
        QMutexLocker lock(&m_portLock);
        m_head = block.left(int(T::kHeadSize));
        m_errorTotal = b[T::kTotalErrors];
        for (int i = 0; i < kPorts; ++i) {
            const uchar* rec = b + kPortRecordOffset + kPortRecordSize * i;
            PortStatusRec& p = m_ports[i];
            if (m_configs[i].portType == 0) {
                m_configs[i].portType = int(le32(rec));
                if (m_configs[i].portType != 0)
                    logAt(4, QStringLiteral("Port Status Sense. Port No : [%1], Port Type : [%2].")
                                 .arg(i).arg(m_configs[i].portType));
            }
            p.fromPortRecord(rec);
            if (p.ownerSerial == -1)
                p.ownerSerial = qint32(ownSerial);
            if (i < count && p.type == 1 && p.state == 5 && !p.loadedName.isEmpty()) {
                bits |= 1u << i;
                if (m_lastRecName[i] != p.loadedName)
                    m_lastRecName[i] = p.loadedName;
                noName = false;
            }
        }
    }
    buildPortStates();
    m_noName.store(noName);
    const quint32 old = m_recordingBits.load();
    if (bits != old && count > 0) {
        const quint32 started = bits & ~old;
        std::function<void(int)> reset;
        {
            QMutexLocker lock(&m_hookLock);
            reset = m_remainTimeReset;
        }
        for (int i = 0; i < kPorts && reset; ++i)
            if ((started & (1u << i)) && isUsableEncoderPort(i))
                reset(i);
        m_recordingBits.store(bits);
        if (m_owner)
            m_owner->onRecordingChanged(bits != 0);
    }
}

bool ServerStatusClass::senseSharePlayStatus()
{
    uint8_t rec[kSharePlaySize];
    std::memset(rec, 0, sizeof rec);
    if (!m_sdk || !m_sdk->TotalSharePlayStatusSense(rec))
        return false;
    uint8_t lock = 0;
    if (!m_sdk->RefLockStatusSense(rec[2], lock))
        return false;
    rec[3] = lock;
    const QByteArray now(reinterpret_cast<const char*>(rec), kSharePlaySize);
    {
        QMutexLocker guard(&m_sharePlayLock);
        if (now != m_sharePlay) {
            const int oldLock = m_sharePlay.size() > 3 ? quint8(m_sharePlay[3]) : -1;
            if (oldLock != rec[3]) {
                const QString line = QStringLiteral("Server total share play status sense. Ext ref status %1. Server Sn : [%2], Ref type : [%3].")
                                         .arg(rec[3] == 1 ? QStringLiteral("locked") : QStringLiteral("error"),
                                              m_module ? m_module->serverIdText() : QString())
                                         .arg(rec[2]);
                logAt(rec[3] == 1 ? 4 : 2, line);
            }
            m_sharePlay = now;
        }
    }
    if (m_owner)
        m_owner->onSharePlayStatus(rec);
    return true;
}

QByteArray ServerStatusClass::sharePlayRecord() const
{
    QMutexLocker lock(&m_sharePlayLock);
    return m_sharePlay;
}

// ---- configuration check -------------------------------------------------------------

PortConfigRec ServerStatusClass::portConfig(int port) const
{
    if (port < 0 || port >= kPorts)
        return PortConfigRec();
    QMutexLocker lock(&m_portLock);
    return m_configs[port];
}

void ServerStatusClass::setPortConfig(int port, const PortConfigRec& rec)
{
    if (port < 0 || port >= kPorts)
        return;
    QMutexLocker lock(&m_portLock);
    m_configs[port] = rec;
}

bool ServerStatusClass::getServerVideoFormat(qvr::ServerSettings& s)
{
    qDebug() << "Get Server Video Format.";
    if (!m_sdk)
        return false;
    const int rate = rateOfCode(m_sdk->SystemFrequency());
    for (int i = 0; i < kPorts; ++i) {
        uint8_t config[14] = {0};
        if (!m_sdk->PortConfig(quint8(i), config))
            return false;
        QMutexLocker lock(&m_portLock);
        m_configs[i].systemFrameRate = rate;
        m_configs[i].parse(i, config);
    }
    const PortConfigRec c3 = portConfig(3);
    const int formatPort = (c3.portType == 2 && c3.usable()) ? 3 : 1;
    int32_t formatId = 0, clock = 0, width = 0, height = 0;
    uint8_t df = 0, cutOut = 0, boards1 = 0, boards2 = 0;
    if (!m_sdk->PortConfig(quint8(formatPort), formatId, clock, width, height, df))
        return false;
    if (!m_sdk->GetCutOutMode(quint8(formatPort), cutOut))
        return false;
    if (!m_sdk->OptionBoardExistInfoSense(boards1, boards2))
        return false;
    QVector<qint32> boards;
    for (int j = 0; j < 4; ++j) {
        const int k = portConfig(j).pairingCode;
        if ((boards2 & (1u << j)) && k != 1 && k != 2 && k != 3)
            boards << j;
    }
    const PortConfigRec f = portConfig(formatPort);
    s.value2 = formatId;
    s.value3 = clock;
    s.value4 = width;
    s.value5 = height;
    s.value6 = f.codec;
    s.value7 = f.scanMode;
    s.value8 = f.width;
    s.value9 = f.height;
    s.value10 = f.formatCodeA;
    s.value11 = f.formatCodeB;
    s.value12 = rate;
    s.value13 = df;
    cmn::set_drop_frame_display(df != 0);
    if (s.numbers14 != boards)
        s.numbers14 = boards;
    s.model = m_module ? quint8(m_module->serialNumber() >> 24) : 0;
    s.flag16 = cutOut != 0;
    s.hfrClipsUsable = false;
    qDebug().nospace() << "Dec Port Video Format.  Format ID : " << formatId << " \t IsClk1001 : " << clock
                       << " \t pixelWidth : " << width << " \t pixelHeight : " << height
                       << "\t FrameRate : " << rate << "\t DF Flag : " << df;
    return true;
}

bool ServerStatusClass::getRxcVideoFormat(qvr::ServerSettings& s)
{
    qDebug() << "Get Server Video Format.";
    uint8_t rec[145] = {0};
    if (!m_sdk || !m_sdk->OrvikSystemFormatSense(rec))
        return false;
    const int rate = rec[1] >= 42 ? 0 : rateOfCode(rec[1]);
    if (!(rec[2] == 5 || rec[2] == 9 || rec[2] == 13) || rec[3] > 3) {
        logAt(2, QStringLiteral("Invalid format setting for RXC. Will not connect."));
        return false;
    }
    const bool quad = rec[3] == 1 || rec[3] == 2;
    const bool cutOut = rec[3] == 3;
    {
        QMutexLocker lock(&m_portLock);
        m_configs[0].systemFrameRate = rate;
        m_configs[0].parseDc(0, rec + 9);
        m_configs[1].systemFrameRate = rate;
        m_configs[1].parseDc(1, rec + 49);
    }
    const PortConfigRec p1 = portConfig(1);
    QVector<qint32> boards;
    if (!(quad && p1.height >= 2160))
        boards << 1;
    uint8_t df = 0;
    if (!m_sdk->PortDFFlag(1, df))
        return false;
    cmn::set_drop_frame_display(df != 0);
    s.value2 = p1.videoFormatId;
    s.value3 = p1.clockKind;
    s.value4 = p1.dcWidth;
    s.value5 = p1.dcHeight;
    s.value6 = p1.codec;
    s.value7 = p1.scanMode;
    s.value8 = p1.width;
    s.value9 = p1.height;
    s.value10 = p1.formatCodeA;
    s.value11 = p1.formatCodeB;
    s.value12 = rate;
    s.value13 = df;
    s.numbers14 = boards;
    s.model = m_module ? quint8(m_module->serialNumber() >> 24) : 0;
    s.flag16 = cutOut;
    s.hfrClipsUsable = quad;
    qDebug().nospace() << "Dec Port Video Format.  Format ID : " << 0 << " \t IsClk1001 : " << 0
                       << " \t pixelWidth : " << 0 << " \t pixelHeight : " << 0
                       << "\t FrameRate : " << rate << "\t DF Flag : " << df;
    return true;
}

void ServerStatusClass::decideSystemConfig(qvr::ServerSettings& s, int& portCount, bool cutOutMode)
{
    PortConfigRec c[kPorts];
    {
        QMutexLocker lock(&m_portLock);
        for (int i = 0; i < kPorts; ++i)
            c[i] = m_configs[i];
    }
    auto T = [&](int i) { return c[i].portType; };
    auto K = [&](int i) { return c[i].pairingCode; };
    auto ok = [&](int i) { return c[i].usable(); };
    auto X10 = [&](int i) { return c[i].excluded10; };
    auto k23 = [&](int i) { return K(i) == 2 || K(i) == 3; };

    int setting = 24;
    QMap<int, int> cams;
    auto set = [&](int value, std::initializer_list<std::pair<int, int>> list) {
        setting = value;
        cams.clear();
        for (const auto& p : list)
            cams.insert(p.first, p.second);
    };
    const bool twoPort = c[2].excluded13 || c[3].excluded13 || T(2) == 255 || T(3) == 255;
    const bool p0 = T(0) == 1 && ok(0);
    const bool e2 = T(2) == 1 && !X10(2);   // port 2 encoder
    const bool d2 = T(2) == 2 && !X10(2);
    const bool d3 = T(3) == 2 && !X10(3);
    const bool d7 = T(7) == 2 && ok(7);
    const bool e1 = T(1) == 1 && ok(1);
    const bool d1 = T(1) == 2 && ok(1);
    if (p0 && !twoPort) {
        if (X10(1)) {
            if (cutOutMode && e2 && d3) set(7, {{1, 0}, {2, 2}});
            else if (d2 && d3) set(15, {{1, 0}});
            else if (e2 && d3 && d7 && K(3) == 1 && K(2) == 1) set(12, {{1, 0}, {2, 2}, {3, 6}});
            else if (e2 && d3 && d7 && K(3) == 1 && K(2) != 1) set(14, {{1, 0}, {2, 2}});
            else if (e2 && d3 && K(2) == 1) set(13, {{1, 0}, {2, 2}, {3, 6}});
            else if (e2 && d3 && K(2) != 1) set(4, {{1, 0}, {2, 2}});
        } else {
            const bool row8 = e1 && e2 && d3 && d7 && K(3) == 1;
            const bool k012 = K(0) == 1 && K(1) == 1 && K(2) == 1;
            const bool none1 = K(0) != 1 && K(1) != 1 && K(2) != 1 && K(3) != 1;
            if (row8 && k012) set(8, {{1, 0}, {2, 4}, {3, 1}, {4, 5}, {5, 2}, {6, 6}});
            else if (row8 && K(0) != 1 && K(1) == 1 && K(2) == 1) set(9, {{1, 0}, {2, 1}, {3, 5}, {4, 2}, {5, 6}});
            else if (row8 && K(1) != 1 && K(2) == 1) set(10, {{1, 0}, {2, 1}, {3, 2}, {4, 6}});
            else if (row8 && K(2) != 1) set(11, {{1, 0}, {2, 1}, {3, 2}});
            else if (e1 && e2 && k012 && d3) set(6, {{1, 0}, {2, 4}, {3, 1}, {4, 5}, {5, 2}, {6, 6}});
            else if (e2 && K(0) == 1 && K(2) == 1 && d1 && d3) set(5, {{1, 0}, {2, 4}, {3, 2}, {4, 6}});
            else if (e1 && e2 && d3 && K(2) == 1 && K(0) != 1 && K(1) != 1 && K(3) != 1) set(23, {{1, 0}, {2, 1}, {3, 2}, {4, 6}});
            else if (e2 && d1 && d3 && (k23(0) || k23(2))) set(16, {{1, 0}, {2, 2}});
            else if (e2 && d1 && d3) set(1, {{1, 0}, {2, 2}});
            else if (e1 && e2 && d3 && none1 && (k23(0) || k23(1) || k23(2))) set(17, {{1, 0}, {2, 1}, {3, 2}});
            else if (e1 && e2 && d3 && none1 && cutOutMode) set(3, {{1, 0}, {2, 1}, {3, 2}});
            else if (e1 && e2 && d3 && none1) set(2, {{1, 0}, {2, 1}, {3, 2}});
        }
    } else if (p0) {
        if (K(0) == 1 && d1 && K(1) == 1) set(18, {{1, 0}, {2, 4}});
        else if (K(0) == 1 && d1) set(19, {{1, 0}, {2, 4}});
        else if (d1 && K(0) != 1 && K(1) != 1 && !cutOutMode) set(20, {{1, 0}});
        else if (d1 && K(0) != 1 && K(1) != 1 && cutOutMode) set(21, {{1, 0}});
        else if (K(1) == 1 && d1) set(22, {{1, 0}});
    }
    if (setting == 24) {
        cams.clear();
        int next = 1;
        for (int i = 0; i < 4; ++i) {
            if (T(i) == 1 && ok(i))
                cams.insert(next++, i);
            if (K(i) == 1 && T(i + 4) == 1 && ok(i + 4))
                cams.insert(next++, i + 4);
        }
    }
    portCount = 4;
    for (int i = 0; i < 4; ++i)
        if (K(i) == 1 || k23(i))
            portCount = 8;
    m_portCount.store(portCount);
    s.value1 = setting;
    s.map22 = cams;
    s.portCount2 = cams.size();
    s.pgmPrvAllowed = false;

    auto usableDec = [&](int i) { return T(i) == 2 && ok(i); };
    QMap<int, int> outs;
    if (twoPort) {
        if (usableDec(1)) {
            outs.insert(1, 1);
            if (K(1) == 1 && usableDec(5)) {
                outs.insert(2, 5);
                s.pgmPrvAllowed = (c[1].codec == 5 || c[1].codec == 6 || c[1].codec == 7) && c[1].height < 2160;
            }
        }
    } else if (usableDec(1) && usableDec(3)) {
        outs.insert(1, 1);
        outs.insert(2, 3);
        s.pgmPrvAllowed = true;
    } else if (usableDec(2)) {
        if (usableDec(3)) {
            outs.insert(1, 2);
            outs.insert(2, 3);
            s.pgmPrvAllowed = true;
        }
    } else if (usableDec(3)) {
        outs.insert(1, 3);
        if (K(3) == 1 && usableDec(7)) {
            outs.insert(2, 7);
            s.pgmPrvAllowed = ((c[3].codec == 5 || c[3].codec == 6) || c[1].codec == 7) && c[3].height < 2160;
        }
    }
    s.map21 = outs;
    s.portCount1 = outs.size();
    const int P = twoPort ? 1 : 3;
    if (c[P].codec == 6 || c[P].codec == 7) {
        s.flag18 = K(P) != 1;
        s.flag20 = K(P) == 1;
    } else if (c[P].height < 2160) {
        s.flag18 = true;
    } else {
        s.flag18 = false;
        s.flag20 = outs.size() > 1;
    }
    quint32 mask = m_portsInUse.load();
    for (int p : cams)
        if (p >= 0 && p < kPorts) mask |= 1u << p;
    for (int p : outs)
        if (p >= 0 && p < kPorts) mask |= 1u << p;
    m_portsInUse.store(mask);
    {
        QMutexLocker lock(&m_mapLock);
        m_cameraMap = cams;
        m_outputMap = outs;
    }
    m_configSetting.store(setting);
    if (setting < 24 && !outs.isEmpty())
        logAt(4, QStringLiteral("Server Config Setting : [%1].").arg(setting));
    else
        logAt(2, QStringLiteral("Server system configuration is not supported. Config setting : [%1], number of Dec ports : [%2].")
                     .arg(setting).arg(outs.size()));
}

bool ServerStatusClass::checkSystemConfig(qvr::ServerSettings& s, int& portCount)
{
    m_configSetting.store(24);
    s.value1 = 24;
    if (!getServerVideoFormat(s)) {
        logAt(2, QStringLiteral("Failed to get server video format setting."));
        return false;
    }
    decideSystemConfig(s, portCount, s.flag16);
    return true;
}

bool ServerStatusClass::checkRxcSystemConfig(qvr::ServerSettings& s, int& portCount)
{
    m_configSetting.store(24);
    s.value1 = 24;
    if (!getRxcVideoFormat(s)) {
        logAt(2, QStringLiteral("Failed to get server video format setting."));
        return false;
    }
    const PortConfigRec c0 = portConfig(0), c1 = portConfig(1);
    const bool d1 = c1.portType == 2 && c1.usable();
    int setting = 24;
    QMap<int, int> cams, outs;
    if (c0.portType == 1 && c0.usable() && d1) {
        cams.insert(1, 0);
        setting = s.flag16 ? 21 : 20;
    }
    portCount = 4;
    m_portCount.store(4);
    s.pgmPrvAllowed = false;
    if (d1 && !(s.hfrClipsUsable && c1.height >= 2160))
        outs.insert(1, 1);
    s.flag18 = false;
    s.value1 = setting;
    s.map22 = cams;
    s.portCount2 = cams.size();
    s.map21 = outs;
    s.portCount1 = outs.size();
    quint32 mask = m_portsInUse.load();
    for (int p : cams) mask |= 1u << p;
    for (int p : outs) mask |= 1u << p;
    m_portsInUse.store(mask);
    {
        QMutexLocker lock(&m_mapLock);
        m_cameraMap = cams;
        m_outputMap = outs;
    }
    m_configSetting.store(setting);
    if (setting != 24 && !outs.isEmpty())
        logAt(4, QStringLiteral("Server Config Setting : [%1].").arg(setting));
    else
        logAt(2, QStringLiteral("Server system configuration is not supported. Config setting : [%1], number of Dec ports : [%2].")
                     .arg(setting).arg(outs.size()));
    return true;
}

// ---- port status questions ------------------------------------------------------------

bool ServerStatusClass::anyPortRecording() const
{
    const int count = m_portCount.load();
    QMutexLocker lock(&m_portLock);
    for (int i = 0; i < count && i < kPorts; ++i)
        if (m_ports[i].type == 1 && m_ports[i].state == 5)
            return true;
    return false;
}

bool ServerStatusClass::isPortRecording(int port) const
{
    if (port < 0 || port >= kPorts)
        return false;
    QMutexLocker lock(&m_portLock);
    return m_ports[port].type == 1 && m_ports[port].state == 5;
}

bool ServerStatusClass::isPortIdle(int port) const
{
    if (port < 0 || port >= kPorts)
        return false;
    QMutexLocker lock(&m_portLock);
    return m_ports[port].loadedName.isEmpty();
}

PortStatusRec ServerStatusClass::portEntry(int port) const
{
    if (port < 0 || port >= kPorts)
        return PortStatusRec();
    QMutexLocker lock(&m_portLock);
    return m_ports[port];
}

void ServerStatusClass::setPortEntry(int port, const PortStatusRec& rec)
{
    if (port < 0 || port >= kPorts)
        return;
    QMutexLocker lock(&m_portLock);
    m_ports[port] = rec;
    if (rec.type == 1 && rec.state == 5 && !rec.loadedName.isEmpty())
        m_lastRecName[port] = rec.loadedName;
}

QString ServerStatusClass::portSerialText(int port) const
{
    return hex8(quint32(portServerSerial(port)));
}

int ServerStatusClass::portSpeed(int port) const
{
    return port < 0 || port >= kPorts ? 0 : portEntry(port).speed;
}

int ServerStatusClass::portState(int port) const
{
    return port < 0 || port >= kPorts ? -1 : portEntry(port).state;
}

int ServerStatusClass::portPosition(int port) const
{
    return port < 0 || port >= kPorts ? -1 : portEntry(port).position;
}

qint32 ServerStatusClass::portServerSerial(int port) const
{
    return port < 0 || port >= kPorts ? -1 : portEntry(port).ownerSerial;
}

QString ServerStatusClass::portLoadedName(int port) const
{
    return portEntry(port).loadedName;
}

QString ServerStatusClass::portTimecodeText(int port) const
{
    return port < 0 || port >= kPorts ? QStringLiteral("FFFFFFFF") : portEntry(port).firstTcText;
}

QMap<int, PortStatusRec> ServerStatusClass::portStatusMap() const
{
    const int count = m_portCount.load();
    QMap<int, PortStatusRec> out;
    QMutexLocker lock(&m_portLock);
    for (int i = 0; i < count && i < kPorts; ++i)
        out.insert(i, m_ports[i]);
    return out;
}

int ServerStatusClass::loadedFileInfo(int port, ServerFileInfo* file) const
{
    if (port < 0 || port >= kPorts)
        return 0;
    const PortStatusRec p = portEntry(port);
    if (p.loadedName.isEmpty())
        return 0;
    ServerFileInfo f;
    if (m_fileTable && m_fileTable->findByName(p.loadedName, &f, hex8(quint32(p.ownerSerial)))) {
        if (file)
            *file = f;
        return 1;
    }
    return 2;
}

int ServerStatusClass::findRecordingPortByName(const QString& fileName, int* recordedFrames) const
{
    const int count = m_portCount.load();
    QMutexLocker lock(&m_portLock);
    for (int i = 0; i < count && i < kPorts; ++i) {
        const PortStatusRec& p = m_ports[i];
        if (p.type == 1 && p.state == 5 && p.loadedName == fileName) {
            if (recordedFrames)
                *recordedFrames = p.position;
            return i;
        }
    }
    return -1;
}

QString ServerStatusClass::lastRecordingName(int port) const
{
    if (port < 0 || port >= kPorts)
        return QString();
    QMutexLocker lock(&m_portLock);
    return m_lastRecName[port];
}

void ServerStatusClass::setChaseDelay(int port, int frames)
{
    if (port < 0 || port >= kPorts)
        return;
    QMutexLocker lock(&m_chaseLock);
    m_chaseDelay[port] = frames;
}

int ServerStatusClass::chaseDelay(int port) const
{
    if (port < 0 || port >= kPorts)
        return 0;
    QMutexLocker lock(&m_chaseLock);
    return m_chaseDelay[port];
}

// ---- port configuration questions ----------------------------------------------------------

bool ServerStatusClass::isUsableDecoderPort(int port) const
{
    if (port < 0 || port >= kPorts)
        return false;
    const PortConfigRec c = portConfig(port);
    return c.portType == 2 && c.usable();
}

bool ServerStatusClass::isUsableEncoderPort(int port) const
{
    if (port < 0 || port >= kPorts)
        return false;
    const PortConfigRec c = portConfig(port);
    return c.portType == 1 && c.usable();
}

int ServerStatusClass::portOfCamera(int camera) const
{
    QMutexLocker lock(&m_mapLock);
    return m_cameraMap.value(camera, -1);
}

int ServerStatusClass::cameraOfPort(int port) const
{
    if (!isUsableEncoderPort(port))
        return 0;
    QMutexLocker lock(&m_mapLock);
    for (auto it = m_cameraMap.constBegin(); it != m_cameraMap.constEnd(); ++it)
        if (it.value() == port)
            return it.key();
    return 0;
}

quint32 ServerStatusClass::LoopRecPortsOf(quint32 cameraBits) const
{
    quint32 out = 0;
    for (int camera = 1; camera <= 8; ++camera) {
        if (!(cameraBits & (1u << (camera - 1))))
            continue;
        const int p = portOfCamera(camera);
        if (p >= 0 && p < kPorts && isUsableEncoderPort(p))
            out |= 1u << p;
    }
    return out;
}

QMap<int, int> ServerStatusClass::cameraMap() const
{
    QMutexLocker lock(&m_mapLock);
    return m_cameraMap;
}

QMap<int, int> ServerStatusClass::outputMap() const
{
    QMutexLocker lock(&m_mapLock);
    return m_outputMap;
}

bool ServerStatusClass::isFormatPlayable(int port, const ServerFileInfo& f) const
{
    if (port < 0 || port >= kPorts)
        return false;
    const PortConfigRec c = portConfig(port);
    if (f.baseFrameRate != c.systemFrameRate)
        return false;
    if (f.codec == 8) {
        const bool onBoard = m_module && m_module->serverSettings().numbers14.contains(port);
        const bool heights = c.height == f.height || (f.height == 1080 && c.height == 720);
        const bool widths = c.width == f.width || (f.width == 1920 && c.width == 1280);
        return c.codec == 5 && onBoard && heights && widths && (c.scanMode == f.scanType || c.scanMode == 0);
    }
    const quint32 serial = m_module ? m_module->serialNumber() : 0xFFFFFFFFu;
    return f.codec == c.codec && f.width == c.width && f.height == c.height
        && f.formatCodeA == c.formatCodeA && f.formatCodeB == c.formatCodeB
        && f.scanType == c.scanMode && (serial >> 24) != 21;
}

// ---- port states for clients ------------------------------------------------------------

QMap<int, qvr::PortState> ServerStatusClass::buildPortStates()
{
    const QMap<int, PortStatusRec> entries = portStatusMap();
    QMap<int, qvr::PortState> out;
    if (!m_module)
        return out;
    const qvr::ServerSettings& s = m_module->serverSettings();
    const quint32 ownSerial = m_module->serialNumber();
    for (auto it = entries.constBegin(); it != entries.constEnd(); ++it) {
        const int p = it.key();
        const PortStatusRec& e = it.value();
        qvr::PortState st;
        st.value1 = 0;
        st.value2 = -1;
        st.value3 = -1;
        st.status = 0;
        st.value5 = 0;
        st.frameRatio = 1;
        st.currentLength = 0;
        st.flag8 = true;
        st.flag9 = false;
        st.flag10 = s.value13 != 0;
        st.flag11 = false;
        st.value12 = quint32(s.value12);
        st.value17 = 0;
        st.value18 = 0xFFFF;
        int ok = 0;
        st.value2 = cmn::tc_from_text(e.firstTcText, &ok);
        st.value3 = cmn::tc_from_text(e.secondTcText, &ok);
        st.value5 = e.speed / 10;
        st.value13 = quint32(e.position);
        st.value14 = quint32(e.position);
        st.value15 = quint32(e.ownerSerial);
        st.flag11 = e.flag117 != 0;
        if (e.type == 1) {
            st.value1 = 1;
            if (e.state == 5) {
                st.currentLength = e.position;
                st.value17 = 2;
                st.flag9 = true;
            } else {
                const int k = portConfig(p).speedFactor;
                st.frameRatio = k > 0 ? k : 1;
            }
        } else if (e.type == 2) {
            st.value1 = 2;
        }
        st.flag8 = e.loadedName.isEmpty();
        if (!e.loadedName.isEmpty()) {
            st.currentFile = e.loadedName;
            const QString& n = e.loadedName;
            const bool editList = (n.size() == 4 && n.startsWith(QLatin1String("PL")) && n[2].isDigit() && n[3].isDigit())
                || (n.size() >= 8 && n.startsWith(QLatin1String("Cutout_")));
            ServerFileInfo f;
            if (editList) {
                st.frameRatio = 1;
                st.status = 0;
                st.value17 = 3;
            } else if (m_fileTable && m_fileTable->findByName(n, &f, hex8(quint32(e.ownerSerial)))) {
                st.frameRatio = f.effectiveSpeedFactor();
                st.value12 = quint32(f.frameRate);
                st.flag10 = f.dropFrame != 0;
                st.status = cmn::tc_bin_to_bcd(f.refStartTimecode);
                st.value14 = quint32(e.position + f.stcOffset);
                st.value18 = f.fileId;
                if (f.entryType == 1 || f.entryType == 2) {
                    st.value17 = 1;
                } else if (f.entryType == 5) {
                    ServerFileInfo hfr;
                    if (m_fileTable->findHfrEntryById(f, &hfr)) {
                        st.value18 = hfr.fileId;
                        st.currentFile = hfr.fileName;
                        st.value17 = 1;
                    }
                } else if ((f.entryType == 3 || f.entryType == 4) && e.type == 2) {
                    st.value17 = 2;
                    if (f.recording) {
                        const bool same = f.serverSerial == ownSerial;
                        ServerCtrlModule::PeerRef peer;
                        ServerStatusClass* recStatus = this;
                        if (!same) {
                            peer = ServerCtrlModule::findPeer(f.serverIdText());
                            recStatus = peer.module ? peer.module->statusStore() : nullptr;
                        }
                        QMap<int, PortStatusRec> recPorts;
                        if (recStatus)
                            recPorts = recStatus->portStatusMap();
                        for (const PortStatusRec& r : recPorts) {
                            if (!(r.type == 1 && r.state == 5 && r.loadedName == n))
                                continue;
                            st.currentLength = r.position;
                            const int k = f.effectiveSpeedFactor();
                            if (e.type == 2 && e.state == 0 && e.speed == k * 1000) {
                                const cmn::timecode_mode* mode = modeOf(f);
                                bool ok1 = false, ok2 = false;
                                const int a = bcdTextFrames(mode, r.firstTcText, &ok1);
                                const int b = bcdTextFrames(mode, e.firstTcText, &ok2);
                                if (mode && ok1 && ok2) {
                                    const int day = mode->frames_per_day();
                                    int distance = (a - b) % day;
                                    if (distance < 0)
                                        distance += day;
                                    const int delay = chaseDelay(p);
                                    if (delay < 1)
                                        st.flag9 = distance < (same ? 60 : 120) * k;
                                    else
                                        st.flag9 = std::abs(distance - delay) <= (mode->rate() / 2) * k;
                                }
                            }
                            break;
                        }
                    } else {
                        st.currentLength = m_module ? m_module->availableLength(f, 0) : f.availableLength(0, false, -1);
                    }
                }
            }
        }
        out.insert(p, st);
    }
    if (m_owner && !out.isEmpty())
        m_owner->onPortStatus(out);
    return out;
}

// ---- pinned files -----------------------------------------------------------------------

bool ServerStatusClass::setPinnedFiles(int mode, const QMap<int, ServerFileInfo>& files)
{
    QMutexLocker lock(&m_pinnedLock);
    m_pinnedMode = mode;
    m_pinned.clear();
    if (mode == 1)
        m_pinned = files;
    return true;
}

QMap<int, ServerFileInfo> ServerStatusClass::pinnedFiles(int* mode) const
{
    QMutexLocker lock(&m_pinnedLock);
    if (mode)
        *mode = m_pinnedMode;
    return m_pinned;
}
