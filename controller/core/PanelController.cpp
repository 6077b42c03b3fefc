#include "PanelController.h"

#include "PanelKeyLed.h"
#include "RealPanelCtrlModule.h"

void PanelController::saveKeyFlags()
{
    QMutexLocker lock(&m_lock);
    m_savedKeyFlags = m_keyFlags;
}

void PanelController::restoreKeyFlags()
{
    QMutexLocker lock(&m_lock);
    m_keyFlags = m_savedKeyFlags;
}

void PanelController::enableKeyFlags()
{
    QMutexLocker lock(&m_lock);
    m_bKeyFilter = true;
}

void PanelController::clearKeyFlags()
{
    QMutexLocker lock(&m_lock);
    m_keyFlags.clear();
    m_bKeyFilter = false;
}

bool PanelController::keyFilterOn() const
{
    QMutexLocker lock(&m_lock);
    return m_bKeyFilter;
}

void PanelController::setKeyFlag(int key, bool on)
{
    QMutexLocker lock(&m_lock);
    m_keyFlags[key] = on;
}

bool PanelController::keyFlag(int key) const
{
    QMutexLocker lock(&m_lock);
    return m_keyFlags.value(key, false);
}

QMap<int, bool> PanelController::keyFlags() const
{
    QMutexLocker lock(&m_lock);
    return m_keyFlags;
}

PanelController::KeyAction PanelController::keyAction(int key) const
{
    QMutexLocker lock(&m_lock);
    return m_keyActions.value(key);
}

void PanelController::setKeyHandler(int key, KeyAction action)
{
    QMutexLocker lock(&m_lock);
    m_keyActions[key] = std::move(action);
}

void PanelController::keyPressed(int key)
{
    KeyAction action;
    std::function<void(PanelController *, int)> range;
    int code = key;
    {
        QMutexLocker lock(&m_lock);
        m_bPendingKey = false;
        const bool functionKey = key >= 6 && key <= 15;
        if (m_bShift && key != kPanelKeyShift && !functionKey)
            code = key + 100;
        if (m_bKeyFilter && !m_keyFlags.value(code, false))
            return;
        action = m_keyActions.value(code);
        if (!action && functionKey)
            range = m_fRange;
    }
    if (action)
        action(this);
    else if (range)
        range(this, key - 6);
}

void PanelController::leverChanged(int value)
{
    if (isBlocked() || !m_lever)
        return;
    m_lever(this, value);
}

void PanelController::dialChanged(int value, int raw)
{
    if (isBlocked() || !m_dial)
        return;
    m_dial(this, value, raw);
}

void PanelController::clearPendingKey()
{
    QMutexLocker lock(&m_lock);
    m_bPendingKey = false;
}

void PanelController::beginPageSelect()
{
    m_bPageSelect = true;
    QMutexLocker lock(&m_lock);
    m_bKeyFilter = true;
    m_keyFlags.clear();
    for (int key = 6; key <= 15; ++key)
        m_keyFlags[key] = true;
    m_keyFlags[1] = true;
}

void PanelController::setKeyLed(int key, int mode, bool flashing)
{
    if (keyFilterOn() && !keyFlag(key))
        return;
    m_shownLeds[key] = qMakePair(mode, flashing);
    setPanelKeyLed(key, mode, flashing, m_id);
}

bool PanelController::findMark(const TimeCode &position, int *index) const
{
    for (int i = 0; i < m_marks.size(); ++i) {
        const TimeCode d = m_marks[i].durationFrom(position, false);
        if (d.offset == position.offset && d.subFrame == position.subFrame) {
            if (index)
                *index = i;
            return true;
        }
    }
    return false;
}

bool PanelController::claimPendingKey()
{
    QMutexLocker lock(&m_lock);
    if (m_bPendingKey)
        return false;
    m_bPendingKey = true;
    return true;
}

bool PanelController::pendingKey() const
{
    QMutexLocker lock(&m_lock);
    return m_bPendingKey;
}

int PanelController::shiftedCode(int key) const
{
    const bool functionKey = key >= 6 && key <= 15;
    return shiftLatched() && key != kPanelKeyShift && !functionKey ? key + 100 : key;
}

bool PanelController::shiftLatched() const
{
    QMutexLocker lock(&m_lock);
    return m_bShift;
}

void PanelController::setShiftLatched(bool on)
{
    QMutexLocker lock(&m_lock);
    m_bShift = on;
}

bool PanelController::isBlocked() const
{
    QMutexLocker lock(&m_lock);
    return m_bBlocked;
}

void PanelController::setBlocked(bool on)
{
    QMutexLocker lock(&m_lock);
    m_bBlocked = on;
}

void PanelController::unlock()
{
    RealPanelCtrlModule *module = RealPanelCtrlModule::instance();
    PanelEntry *entry = module ? module->findPanel(m_id) : nullptr;
    if (!entry || entry->panelId != m_id)
        return;
    entry->locked = false;
    module->applyPanelLeds(entry, 1, true);
}
