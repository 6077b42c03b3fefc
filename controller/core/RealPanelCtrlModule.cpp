#include "RealPanelCtrlModule.h"

#include "ControllerLog.h"
#include "KhDeviceManager.h"
#include "SettingData.h"

namespace {
RealPanelCtrlModule *g_module = nullptr;
}

RealPanelCtrlModule *RealPanelCtrlModule::instance() { return g_module; }

RealPanelCtrlModule *RealPanelCtrlModule::create()
{
    if (!g_module)
        g_module = new RealPanelCtrlModule;
    return g_module;
}

void RealPanelCtrlModule::destroy()
{
    delete g_module;
    g_module = nullptr;
}

RealPanelCtrlModule::RealPanelCtrlModule()
{
    for (int id : {1, 2}) {
        auto e = std::make_shared<PanelEntry>();
        e->id = id;
        m_entries.append(e);
    }
}

RealPanelCtrlModule::~RealPanelCtrlModule()
{
    if (m_pDevMgr) {
        if (m_pPanelInterface)
            m_pDevMgr->ReleaseInterface(IID_IKhRediViroruz);
        ReleaseDevMgr();
    }
}

bool RealPanelCtrlModule::Init(PanelCtrlDelegate *delegate)
{
    m_pDelegate = delegate;
    if (!m_pDevMgr)
        CreateDevMgr(&m_pDevMgr, SettingData::getAppDataPath().toUtf8().constData(), 30);
    logInfo("RealPanelCtrlModule", QStringLiteral("Panel init start"));
    if (!m_pDevMgr)
        return false;
    const HRESULT hr = m_pDevMgr->AllocInterface(IID_IKhRediViroruz, &m_pPanelInterface, 0);
    if (hr != 0 || !m_pPanelInterface) {
        m_pPanelInterface = nullptr;
        logLine("WARNING", "RealPanelCtrlModule",
                QStringLiteral("Panel interface unavailable, hr=[%1]; running without panels.")
                    .arg(QString::number(uint(hr), 16).toUpper()));
        return false;
    }
    return true;
}

PanelEntry *RealPanelCtrlModule::findPanel(int id)
{
    QMutexLocker lock(&m_lock);
    if (id == 0)
        return m_entries.isEmpty() ? nullptr : m_entries.first().get();
    for (const auto &e : m_entries)
        if (e->id == id)
            return e.get();
    return nullptr;
}

void RealPanelCtrlModule::applyLeds(int id)
{
    if (PanelEntry *e = findPanel(id)) {
        QMutexLocker lock(&m_lock);
        e->sentColour = e->ledColour;
        e->sentOn = e->ledOn;
        ++e->ledSends;
    }
}

void RealPanelCtrlModule::applyLedFlashing(int id)
{
    if (PanelEntry *e = findPanel(id)) {
        QMutexLocker lock(&m_lock);
        e->sentFlashing = e->ledFlashing;
        ++e->flashSends;
    }
}

void RealPanelCtrlModule::applyPanelLeds(PanelEntry *entry, int mode, bool flashing)
{
    if (!entry)
        return;
    QMutexLocker lock(&m_lock);
    entry->clearKeyMode = mode;
    Q_UNUSED(flashing)
}

void RealPanelCtrlModule::pushLedState(int id)
{
    PanelEntry *e = findPanel(id);
    if (!e)
        return;
    {
        QMutexLocker lock(&m_lock);
        e->ledStack.append({e->ledOn, e->ledColour, e->ledFlashing});
        e->ledOn = e->ledColour = e->ledFlashing = 0;
    }
    applyLeds(id);
    applyLedFlashing(id);
}

void RealPanelCtrlModule::popLedState(int id)
{
    PanelEntry *e = findPanel(id);
    if (!e)
        return;
    {
        QMutexLocker lock(&m_lock);
        if (e->ledStack.isEmpty())
            return;
        const QVector<quint32> w = e->ledStack.takeLast();
        e->ledOn = w[0];
        e->ledColour = w[1];
        e->ledFlashing = w[2];
    }
    applyLeds(id);
    applyLedFlashing(id);
}

void RealPanelCtrlModule::clearLeds(int id)
{
    QList<int> ids;
    {
        QMutexLocker lock(&m_lock);
        for (const auto &e : m_entries)
            if (id == -1 || e->id == id) {
                e->ledOn = e->ledFlashing = 0;
                ids.append(e->id);
            }
    }
    for (int i : ids) {
        applyLeds(i);
        applyLedFlashing(i);
    }
}
