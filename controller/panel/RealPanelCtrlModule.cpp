#include "RealPanelCtrlModule.h"

#include "ControllerLog.h"
#include "KhDeviceManager.h"
#include "PanelCtrlDelegate.h"
#include "SettingData.h"

#include <QDebug>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

namespace {

constexpr const char* kTag = "PANELCTRL";
constexpr const char* kLogFolder = "C:\\ProgramData\\Kuvo\\KDS-QVR9";
constexpr int kLogDays = 30;
constexpr uint32_t kInOutMask = 0x0C000000;
constexpr int kJogHistory = 5;

struct KeyRow
{
    const char* name;
    uint32_t mask;
};

const KeyRow kKeys[kPanelKeyCount] = {
    {"SHIFT", 0x00000004}, {"MENU", 0x00000002}, {"CLEAR", 0x00000020}, {"ENTER", 0x00000080},
    {"RECORD", 0x40000000}, {"PLAY", 0x00200000}, {"F1", 0x00000001}, {"F2", 0x00000100},
    {"F3", 0x00000200}, {"F4", 0x00000400}, {"F5", 0x00000800}, {"F6", 0x00001000},
    {"F7", 0x00002000}, {"F8", 0x00004000}, {"F9", 0x00008000}, {"F10", 0x00000040},
    {"A", 0x00010000}, {"B", 0x00020000}, {"C", 0x00040000}, {"D", 0x00080000},
    {"IN", 0x04000000}, {"OUT", 0x08000000}, {"TAKE", 0x10000000}, {"BROWSE", 0x02000000},
    {"PLST", 0x01000000}, {"MARK", 0x00800000}, {"LAST_CUE", 0x00400000}, {"PRV_CTL", 0x80000000},
};

uint32_t le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

std::atomic<RealPanelCtrlModule*> g_module{nullptr};

} // namespace

PanelEntry::PanelEntry(int id) : panelId(id), jogHistory(kJogHistory, 0) {}

RealPanelCtrlModule* RealPanelCtrlModule::instance()
{
    return g_module.load();
}

RealPanelCtrlModule::RealPanelCtrlModule()
{
    m_entries.push_back(std::make_unique<PanelEntry>(1));
    m_entries.push_back(std::make_unique<PanelEntry>(2));
    g_module.store(this);
}

RealPanelCtrlModule::~RealPanelCtrlModule()
{
    RealPanelCtrlModule* self = this;
    g_module.compare_exchange_strong(self, nullptr);
}

uint32_t RealPanelCtrlModule::keyMask(int code)
{
    return code >= 0 && code < kPanelKeyCount ? kKeys[code].mask : 0;
}

QString RealPanelCtrlModule::keyName(int code)
{
    // Built once, on first use (thread-safe static).
    static const std::map<int, QString> names = [] {
        std::map<int, QString> m;
        for (int i = 0; i < kPanelKeyCount; ++i)
            m[i] = QString::fromLatin1(kKeys[i].name);
        return m;
    }();
    const auto it = names.find(code);
    return it == names.end() ? QString() : it->second;
}

bool RealPanelCtrlModule::Init(PanelCtrlDelegate* delegate)
{
    logInfo(kTag, QStringLiteral("Panel init start"));
    m_delegate = delegate;
    qDebug() << "Enter RealPanelCtrlModule::Init";
    if (!m_devMgr) {
        // A device manager that could not be made leaves the controller
        // without a panel, not with a null object to call.
        const HRESULT hr = CreateDevMgr(&m_devMgr, kLogFolder, kLogDays);
        if (hr < 0 || !m_devMgr) {
            m_devMgr = nullptr;
            m_lastResult = hr;
            qDebug() << "CreateDevMgr error";
            return false;
        }
    }
    qDebug() << "RealPanelCtrlModule::Init 1";
    void* panel = nullptr;
    HRESULT hr = m_devMgr->AllocInterface(IID_IKhRediViroruz, &panel, 0);
    m_lastResult = hr;
    if (hr < 0) {
        qDebug() << "AllocInterface error";
        return false;
    }
    m_panel = static_cast<IKhRediViroruz*>(panel);
    qDebug() << "RealPanelCtrlModule::Init 2";
    if (m_panel->Initialize() < 0) {
        qDebug() << "cannot initialize edit conpane";
        return false;
    }
    if (m_panel->EntryCallbackClass(this) < 0) {
        qDebug() << "Entry Callback failed";
        return false;
    }
    qDebug() << "RealPanelCtrlModule::Init 3";
    logInfo(kTag, QStringLiteral("Panel init wait panel connect callback start"));
    return true;
}

PanelEntry* RealPanelCtrlModule::findPanel(int panelId)
{
    std::lock_guard<std::recursive_mutex> g(m_mutex);
    if (panelId == 0)
        return m_entries.empty() ? nullptr : m_entries.front().get();
    for (auto& e : m_entries)
        if (e->panelId == panelId)
            return e.get();
    return nullptr;
}

std::vector<PanelEntry*> RealPanelCtrlModule::entries(int panelId)
{
    std::lock_guard<std::recursive_mutex> g(m_mutex);
    std::vector<PanelEntry*> out;
    for (auto& e : m_entries)
        if (panelId == 0 || panelId == -1 || e->panelId == panelId)
            out.push_back(e.get());
    return out;
}

PanelEntry* RealPanelCtrlModule::addEntry(int panelId)
{
    std::lock_guard<std::recursive_mutex> g(m_mutex);
    m_entries.push_back(std::make_unique<PanelEntry>(panelId));
    return m_entries.back().get();
}

int RealPanelCtrlModule::applyLeds(int panelId)
{
    PanelEntry* e = findPanel(panelId);
    if (!e)
        return 1;
    e->sentColour = e->ledColour;
    e->sentOn = e->ledOn;
    if (e->absent || e->locked || !m_panel)
        return 1;
    m_lastResult = m_panel->PutLedColor(e->panelId, e->sentColour);
    m_lastResult = m_panel->PutLedData(e->panelId, e->sentOn);
    return m_lastResult;
}

int RealPanelCtrlModule::applyLedFlashing(int panelId)
{
    PanelEntry* e = findPanel(panelId);
    if (!e)
        return 1;
    e->sentFlashing = e->ledFlashing;
    if (e->absent || e->locked || !m_panel)
        return 1;
    m_lastResult = m_panel->PutLedFlashingMode(e->panelId, e->sentFlashing);
    return m_lastResult;
}

int RealPanelCtrlModule::applyPanelLeds(PanelEntry* entry, int mode, bool flash)
{
    if (!entry)
        return 1;
    if (!entry->locked) {
        applyLeds(entry->panelId);
        return applyLedFlashing(entry->panelId);
    }
    if (!m_panel)
        return 1;
    const int pid = entry->panelId;
    m_lastResult = m_panel->PutLedBlue(pid, 0);
    m_lastResult = m_panel->PutLedFlashingMode(pid, flash ? 0x20 : 0x02);
    m_lastResult = m_panel->PutLedColor(pid, mode == 0 ? 0 : (flash ? 0x20 : 0x22));
    m_lastResult = m_panel->PutLedData(pid, 0xFFFFFFFFu);
    return m_lastResult;
}

int RealPanelCtrlModule::beep(int panelId)
{
    if (!m_panel)
        return 1;
    for (PanelEntry* e : entries(panelId == 0 ? 0 : panelId)) {
        if (panelId != 0 && e->panelId != panelId)
            continue;
        if (!e->absent)
            m_lastResult = m_panel->PutBeepSound(e->panelId, 1);
    }
    return m_lastResult;
}

int RealPanelCtrlModule::clearLeds(int panelId)
{
    for (PanelEntry* e : entries(panelId == -1 ? -1 : panelId)) {
        if (panelId != -1 && e->panelId != panelId)
            continue;
        if (e->absent || !m_panel)
            continue;
        m_lastResult = m_panel->PutLedBlue(e->panelId, kClearLedMask);
        m_lastResult = m_panel->PutLedData(e->panelId, kClearLedMask);
        m_lastResult = m_panel->PutLedFlashingMode(e->panelId, 0);
    }
    return 0;
}

void RealPanelCtrlModule::pushLedState(int panelId)
{
    const std::vector<PanelEntry*> targets = panelId == 0 ? entries(0) : std::vector<PanelEntry*>{findPanel(panelId)};
    for (PanelEntry* e : targets) {
        if (!e)
            continue;
        {
            std::lock_guard<std::recursive_mutex> g(m_mutex);
            e->ledStack.push_back({e->ledColour, e->ledFlashing, e->ledOn});
            e->ledColour = e->ledFlashing = e->ledOn = 0;
        }
        applyLeds(e->panelId);
        applyLedFlashing(e->panelId);
    }
}

void RealPanelCtrlModule::popLedState(int panelId)
{
    const std::vector<PanelEntry*> targets = panelId == 0 ? entries(0) : std::vector<PanelEntry*>{findPanel(panelId)};
    for (PanelEntry* e : targets) {
        if (!e)
            continue;
        {
            std::lock_guard<std::recursive_mutex> g(m_mutex);
            LedState top;
            if (!e->ledStack.empty()) {
                top = e->ledStack.back();
                e->ledStack.pop_back();
            }
            e->ledColour = top.colour;
            e->ledFlashing = top.flashing;
            e->ledOn = top.on;
        }
        applyLeds(e->panelId);
        applyLedFlashing(e->panelId);
    }
}

int RealPanelCtrlModule::setClutchMode(int mode, int panelId)
{
    PanelEntry* e = findPanel(panelId);
    if (!e)
        return m_lastResult;
    // Not while the jog dial turns.
    if (e->rawJog != 0)
        return m_lastResult;
    if (panelId == 0) {
        for (PanelEntry* each : entries(0)) {
            each->clutchMode = mode;
            if (!each->absent && m_panel)
                m_lastResult = m_panel->PutClutchMode(each->panelId, BYTE(mode));
        }
        return m_lastResult;
    }
    e->clutchMode = mode;
    if (e->absent)
        return 1;
    if (m_panel)
        m_lastResult = m_panel->PutClutchMode(e->panelId, BYTE(mode));
    return m_lastResult;
}

int RealPanelCtrlModule::shapeJog(PanelEntry& entry, int d)
{
    auto& h = entry.jogHistory;
    int& s = entry.smoothedJog;
    if (h.size() > 1 && (h[0] * d < 0 || h[1] * d < 0))
        h.assign(kJogHistory, 0);
    if (!h.empty())
        h.pop_back();
    h.push_front(d);
    if (s * d < 0)
        s = 0;
    if (h[0] == 0 && h[1] == 0) {
        s = 0;
        return 0;
    }
    const int sum = h[0] + h[1] + h[2];
    const int dir = sum > 0 ? 1 : (sum < 0 ? -1 : 0);
    const double m = std::ceil(std::fabs(0.9 * s + 0.1 * sum));
    const int hv = int(m * dir);
    const int mag = std::abs(hv);
    const SettingData* settings = SettingData::current();
    const bool impulse = settings ? settings->m_bImpulseJog : false;
    int result;
    if (impulse) {
        if (mag <= 6)
            result = 10 * dir;
        else if (mag <= 9)
            result = 20 * dir;
        else if (mag <= 15)
            result = 10 * (mag - 7) * dir;
        else if (mag <= 18)
            result = 100 * dir;
        else if (mag <= 27)
            result = int(std::floor((mag - 10) * (mag - 10) * 0.15 + 0.5) * 10 * dir);
        else
            result = int(std::floor((mag - 10) * (mag - 10) * 0.015 + 0.5) * 100 * dir);
    } else {
        if (mag <= 6)
            result = 10 * dir;
        else if (mag <= 8)
            result = 10 * (mag - 5) * dir;
        else if (mag <= 10)
            result = int(std::floor(hv * hv * 0.07) * 10 * dir);
        else if (mag <= 13)
            result = 100 * dir;
        else if (mag <= 19)
            result = int(std::floor((mag - 6) * 1.8 + 0.5) * 10 * dir);
        else
            result = int(std::floor((mag - 6) * 0.18 + 0.5) * 100 * dir);
    }
    s = hv;
    return result;
}

int RealPanelCtrlModule::OnKeyDataChanged(int32_t pid, const BYTE* keys16, const BYTE*)
{
    PanelEntry* e = findPanel(pid);
    if (!e)
        return 0;
    std::memcpy(e->keys, keys16, 16);
    const uint32_t newBits = le32(e->keys) & ~le32(e->previousKeys);
    for (int code = 0; code < kPanelKeyCount && newBits; ++code) {
        if (!(kKeys[code].mask & newBits))
            continue;
        // While the jog dial turns only IN and OUT pass.
        if (e->rawJog == 0 || (newBits & kInOutMask)) {
            QString name = keyName(code);
            if (name.isEmpty())
                name = QStringLiteral("Unknown Key");
            logInfo(kTag, QString::asprintf("Panel Key Pressed: %s(%d), Panel Id: [%d].", name.toUtf8().constData(),
                                            code, int(pid)));
            if (PanelCtrlDelegate* d = m_delegate)
                d->panelKeyDown(code, m_modifier, pid);
        }
        break;
    }
    std::memcpy(e->previousKeys, e->keys, 16);
    return 0;
}

int RealPanelCtrlModule::OnDialDataChanged(int32_t pid, const BYTE* d)
{
    PanelEntry* e = findPanel(pid);
    if (!e)
        return 0;
    e->clutchByte = d[10];
    e->clutchMode = d[10];
    e->rawJog = int16_t(d[12] | d[13] << 8);
    PanelCtrlDelegate* delegate = m_delegate;
    if (d[2]) {
        e->leverMoved = d[2];
        e->leverPosition = uint16_t(d[0] | d[1] << 8);
        if (delegate)
            delegate->panelValueChanged(3, e->leverPosition, e->leverPosition, pid);
        return 0;
    }
    const int before = e->smoothedJog;
    const int raw = e->rawJog;
    const int v = shapeJog(*e, raw);
    if (e->clutchMode != 0)
        return 0;
    if ((v != 0 || before != 0) && delegate)
        delegate->panelValueChanged(4, v, raw, pid);
    return 0;
}

int RealPanelCtrlModule::OnLedDataChanged(int32_t, const BYTE*)
{
    return 0;
}

int RealPanelCtrlModule::OnRediViroruzDeviceError(int32_t, int32_t code)
{
    m_lastDeviceError = code;
    return 0;
}

int RealPanelCtrlModule::OnPanelConnected(int32_t pid)
{
    std::printf("Panel %d is connected\n", int(pid));
    std::fflush(stdout);
    if (m_panel) {
        m_panel->PutLedBlue(pid, 0);
        m_panel->PutLedData(pid, 0);
    }
    bool empty;
    {
        std::lock_guard<std::recursive_mutex> g(m_mutex);
        empty = m_entries.empty();
        if (empty)
            m_entries.push_back(std::make_unique<PanelEntry>(pid));
    }
    PanelEntry* e = nullptr;
    auto announceNew = [&] {
        if (m_panel) {
            m_panel->PutLedData(pid, 0);
            m_panel->PutLedFlashingMode(pid, 0);
        }
        logInfo(kTag, QString::asprintf("Panel[%08X] is connected!!!", unsigned(pid)));
    };
    if (empty) {
        e = findPanel(pid);
        e->absent = 0;
        announceNew();
    } else {
        std::vector<PanelEntry*> same = entries(pid);
        e = same.empty() ? nullptr : same.front();
        if (e && e->panelId == pid) {
            // A panel that comes back shows what was set while it was away.
            e->locked = false;
            if (m_panel) {
                m_panel->PutLedData(pid, e->sentOn);
                m_panel->PutLedColor(pid, e->sentColour);
                m_panel->PutLedFlashingMode(pid, e->sentFlashing);
                m_panel->PutClutchMode(pid, BYTE(e->clutchMode.load()));
            }
            e->absent = 0;
            logInfo(kTag, QString::asprintf(" Panel[%08X] is connected again!!", unsigned(pid)));
        } else if (!m_forbidAdding) {
            e = addEntry(pid);
            e->absent = 0;
            announceNew();
        }
        m_forbidAdding = false;
    }
    if (PanelCtrlDelegate* d = m_delegate)
        d->panelConnectionChanged(pid, true);
    return 0;
}

int RealPanelCtrlModule::OnPanelRemoved(int32_t pid)
{
    if (PanelEntry* e = findPanel(pid); e && e->panelId == pid)
        e->absent = 1;
    logInfo(kTag, QString::asprintf(" Panel[%08X] is removed!!", unsigned(pid)));
    if (PanelCtrlDelegate* d = m_delegate)
        d->panelConnectionChanged(pid, false);
    return 0;
}
