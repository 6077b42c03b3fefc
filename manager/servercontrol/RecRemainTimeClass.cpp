#include "RecRemainTimeClass.h"

#include "ServerCtrlModule.h"
#include "ServerCtrlSupport.h"
#include "ServerSdk.h"
#include "ServerStatuDelegate.h"
#include "ServerStatusClass.h"

#include <QMutexLocker>

#include <algorithm>
#include <vector>

using namespace scm;

namespace {

// Frames of hh:mm:00:00 (minutes split into hours and minutes) in the
// file's timecode mode.
qint64 framesOfMinutes(const ServerFileInfo& f, int minutes)
{
    const cmn::timecode_mode* mode = modeOf(f);
    if (!mode || minutes < 0)
        return 0;
    const int h = (minutes / 60) % 100, m = minutes % 60;
    const int32_t bcd = ((h / 10) << 28) | ((h % 10) << 24) | ((m / 10) << 20) | ((m % 10) << 16);
    return mode->bcd_to_frames(bcd);
}

// Whole minutes (hours x 60 + minutes) of the timecode of a frame count.
int minutesOfFrames(const ServerFileInfo& f, qint64 frames)
{
    const cmn::timecode_mode* mode = modeOf(f);
    if (!mode)
        return 0;
    const int32_t bcd = mode->frames_to_bcd(int32_t(wrapDay(f, frames)));
    const int h = ((bcd >> 28) & 0xF) * 10 + ((bcd >> 24) & 0xF);
    const int m = ((bcd >> 20) & 0xF) * 10 + ((bcd >> 16) & 0xF);
    return h * 60 + m;
}

} // namespace

RecRemainTimeClass::RecRemainTimeClass(ServerSdk* sdk, ServerStatuDelegate* owner,
                                       ServerStatusClass* status, ServerCtrlModule* module)
    : m_sdk(sdk), m_owner(owner), m_status(status), m_module(module)
{
}

bool RecRemainTimeClass::usableEncoderPort(int port, int portCount) const
{
    return port >= 0 && port < 8 && port < portCount && m_status && m_status->isUsableEncoderPort(port);
}

void RecRemainTimeClass::checkRecMode(quint32 requestedPorts, int request)
{
    if (!m_sdk)
        return;
    uint8_t bitmap = 0xFF;
    std::vector<uint32_t> values;
    int32_t count = 0;
    if (!m_sdk->GetLoopRecRemainTime(bitmap, request, values, count))
        return;
    QMutexLocker lock(&m_modeLock);
    m_loopRecPorts = 0;
    const int ports = std::min(m_portCount, int(values.size()));
    for (int i = 0; i < ports; ++i) {
        if (!usableEncoderPort(i, m_portCount))
            continue;
        const qint32 remain = qint32(values[std::size_t(i)]);
        if (remain != -1)
            m_loopRecPorts |= 1u << i;
        if (!(requestedPorts & (1u << i)))
            continue;
        const int c = remain == -1 ? ModeDirect : ModeLoop;
        if (i == 0)
            m_recMode = c;
        else if (m_recMode != c)
            m_recMode = ModeMixed;
    }
    logInfo(QStringLiteral("Check Server Loop Rec or Direct Rec. Rec Ports Map : [0x%1], Rec Mode : [%2], Loop Rec Ports : [0x%3].")
                .arg(hexText(requestedPorts, 2))
                .arg(m_recMode)
                .arg(hexText(m_loopRecPorts, 2)));
}

int RecRemainTimeClass::setPortCount(int portCount, quint32 recPorts, QMap<int, int>* outputMap, bool force)
{
    {
        QMutexLocker lock(&m_modeLock);
        m_portCount = portCount;
    }
    if (recMode() == ModeUnknown || force)
        checkRecMode(recPorts, int(recPorts));
    QMutexLocker lock(&m_modeLock);
    if (outputMap) {
        outputMap->clear();
        for (int i = 0; i < m_portCount && i < 8; ++i)
            if (m_status && m_status->isUsableEncoderPort(i))
                outputMap->insert(i, (m_loopRecPorts & (1u << i)) ? 1 : 2);
    }
    return m_recMode;
}

void RecRemainTimeClass::setFirstRemain(int port, int minutes)
{
    QMutexLocker lock(&m_lock);
    m_firstRemain.insert(port, minutes);
}

int RecRemainTimeClass::firstRemain(int port) const
{
    QMutexLocker lock(&m_lock);
    return m_firstRemain.value(port, -1);
}

int RecRemainTimeClass::recMode() const
{
    QMutexLocker lock(&m_modeLock);
    return m_recMode;
}

quint32 RecRemainTimeClass::loopRecPorts() const
{
    QMutexLocker lock(&m_modeLock);
    return m_loopRecPorts;
}

int RecRemainTimeClass::portCount() const
{
    QMutexLocker lock(&m_modeLock);
    return m_portCount;
}

bool RecRemainTimeClass::checkRemainTime(int request, int /*extra*/)
{
    if (!m_sdk || !m_status || !m_module)
        return false;
    const quint32 mask = m_status->remainTimePortMask();
    QMap<int, int> perPort;
    int remain = 0;
    if (recMode() == ModeDirect) {
        int32_t minutes = 0;
        if (!m_sdk->GetRemainTime(minutes, uint8_t(mask)))
            return false;
        remain = minutes;
    } else {
        uint8_t bitmap = 0xFF;
        std::vector<uint32_t> values;
        int32_t count = 0;
        if (!m_sdk->GetLoopRecRemainTime(bitmap, request, values, count))
            return false;
        bool anyMasked = false, anyNonNegative = false;
        int smallest = 0;
        const int known = portCount();
        const int ports = std::min(known, int(values.size()));
        for (int i = 0; i < ports; ++i) {
            if (!usableEncoderPort(i, known))
                continue;
            const int m = qint32(values[std::size_t(i)]);
            perPort.insert(i, m);
            const int first = firstRemain(i);
            if (m >= 0 && first < 0)
                setFirstRemain(i, m);
            if (mask & (1u << i)) {
                smallest = anyMasked ? std::min(smallest, m) : m;
                anyMasked = true;
                anyNonNegative = anyNonNegative || m >= 0;
            }
            ServerFileInfo f;
            if (m < 0 || !m_status->isPortRecording(i) || m_status->loadedFileInfo(i, &f) != 1 || !f.recording)
                continue;
            const qint64 recorded = m_status->portPosition(i);
            const int firstMinutes = firstRemain(i);
            if (firstMinutes < 0)
                continue;
            const qint64 capacity = framesOfMinutes(f, firstMinutes) * f.effectiveSpeedFactor();
            if (recorded <= capacity)
                continue;
            const qint64 offset = recorded - f.effectiveSpeedFactor() * framesOfMinutes(f, m);
            if (offset > 0) {
                f.validStartOffset = qint32(offset);
                m_module->fileTable().updateLoopRecFileInfo(f);
            }
        }
        remain = anyNonNegative ? std::max(0, smallest) : 0;
    }
    if (!perPort.isEmpty()) {
        const QMap<quint16, QByteArray> growing = m_module->fileTable().recordingMap();
        for (auto it = growing.constBegin(); it != growing.constEnd(); ++it) {
            ServerFileInfo f, g;
            if (!m_module->fileTable().findById(it.key(), &f) || m_module->fileTable().findByMaterialId(f, &g) != 1
                || !g.recording)
                continue;
            int position = 0;
            const int d = m_status->findRecordingPortByName(g.fileName, &position);
            if (d < 0)
                continue;
            const qint64 c = qint64(position) - f.startOffset;
            if (c <= 0)
                continue;
            const int minutes = minutesOfFrames(f, c);
            if (minutes <= 0)
                continue;
            const int left = std::max(0, perPort.value(d, 0) - minutes);
            logInfo(QStringLiteral("check open end clip length. server : [%1], port : [%2], clip : [%3:%4], clip current length : [%5], remain recordable minutes : [%6].")
                        .arg(m_module->serverIdText())
                        .arg(d)
                        .arg(f.clipIdText, f.fileName)
                        .arg(minutes)
                        .arg(left));
            perPort.insert(d, left);
        }
    }
    if (m_owner)
        m_owner->onRecordRemain(remain, !perPort.isEmpty(), perPort);
    return true;
}
