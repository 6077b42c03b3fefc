// The monitor on-screen display of a server's ports: the controllers'
// layouts kept per port and sent as character superimposition records.

#include "QVRDeviceCtrl.h"

#include "ServerCtrlModule.h"

#include <mutex>

namespace {

std::mutex& tokenLock()
{
    static std::mutex lock;
    return lock;
}

OsdTokenLookup& tokenLookup()
{
    static OsdTokenLookup lookup;
    return lookup;
}

QString tokenOf(int key)
{
    OsdTokenLookup lookup;
    {
        std::lock_guard<std::mutex> lock(tokenLock());
        lookup = tokenLookup();
    }
    return lookup ? lookup(key) : QString();
}

}  // namespace

void QVRDeviceCtrl::setOsdTokenLookup(OsdTokenLookup lookup)
{
    std::lock_guard<std::mutex> lock(tokenLock());
    tokenLookup() = std::move(lookup);
}

bool QVRDeviceCtrl::initMonitorOsd(const OsdLayout& layout)
{
    sendMonitorOsd(m_osdLayout.replace(layout));
    return true;
}

bool QVRDeviceCtrl::updateMonitorOsd(int port, int itemId, const OsdItem& item, int mask)
{
    QByteArray record;
    switch (m_osdLayout.update(port, itemId, item, mask, &record)) {
    case MonitorOsdLayout::Update::PrerollOnly:
        if (!m_module || !m_module->isConnected())
            return false;
        return m_module->SetTlvCharSuper({{port, record}}, true);
    case MonitorOsdLayout::Update::Port:
        return sendMonitorOsd({port});
    case MonitorOsdLayout::Update::Nothing:
        break;
    }
    return false;
}

bool QVRDeviceCtrl::sendMonitorOsd(const QList<int>& ports)
{
    const QMap<int, QByteArray> records = m_osdLayout.records(ports, tokenOf);
    if (!m_module || !m_module->isConnected())
        return false;
    return m_module->SetTlvCharSuper(records, true);
}
