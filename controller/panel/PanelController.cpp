#include "PanelController.h"

#include <QPointer>
#include <QTimerEvent>
#include <QWidget>

#include "ControllerLog.h"
#include "PanelKeyLed.h"
#include "Playlist.h"
#include "RealPanelCtrlModule.h"
#include "SettingData.h"
#include "Timecode.h"

namespace {

int g_clearLatchMs = 5000;
int g_identifyMs = 3000;

constexpr int kMaxMarks = 256;

bool isAd(int code)
{
    return (code >= 16 && code <= 19) || (code >= 116 && code <= 119);
}

}  // namespace

void TcEntry::parse(const QString &text)
{
    QString digitsText = text;
    digitsText.remove(QLatin1Char(':')).remove(QLatin1Char(';'));
    for (int i = 0; i < 8; ++i)
        digits[i] = i < digitsText.size() ? static_cast<unsigned char>(digitsText.at(i).unicode() - '0') : 0;
}

QString TcEntry::toString(bool dropFrame) const
{
    const char *form = dropFrame ? "%02d:%02d:%02d;%02d" : "%02d:%02d:%02d:%02d";
    return QString::asprintf(form, digits[0] * 10 + digits[1], digits[2] * 10 + digits[3],
                             digits[4] * 10 + digits[5], digits[6] * 10 + digits[7]);
}

void PanelController::setTimeouts(int clearLatchMs, int identifyMs)
{
    g_clearLatchMs = clearLatchMs;
    g_identifyMs = identifyMs;
}

PanelController::PanelController(int id) : m_id(id)
{
    m_tcFrom.parse(QStringLiteral("00:00:00:00"));
    m_tcTo.parse(QStringLiteral("00:00:00:00"));
}

PanelController::~PanelController()
{
    qDeleteAll(m_bindingStack);
}

const char *PanelController::panelName() const
{
    return m_id == 1 ? "Main Panel" : m_id == 2 ? "Second Panel" : "Unknown Panel";
}

// ---------------------------------------------------------------- events

void PanelController::keyPressed(int key, int flags)
{
    {
        QMutexLocker lock(&m_mutex);
        m_bPendingKey = false;
        if (m_bBlocked)
            return;
    }
    if (m_bLocked && flags != -1) {
        if (key == kMenu && m_bClear) {
            releaseClearLatch();
            unlock();
        } else if (key == kClear) {
            toggleShift();
        }
        return;
    }
    if (key == kShift) {
        switchShiftLed();
        return;
    }
    const bool shift = shiftLatched();
    const bool functionKey = key >= kF1 && key <= kF10;
    const int code = shift && !functionKey ? key + 100 : key;
    bool allowed = code < 128;
    if (keyFilterOn() || m_bForcedFilter)
        allowed = keyFlag(code);
    if (shift)
        setKeyLed(kShift, 2, false);
    if (code != kClear && m_bClear)
        setKeyLed(kClear, 2, false);

    if (allowed) {
        RangeAction range;
        for (auto it = m_bindings.rangeActions.cbegin(); it != m_bindings.rangeActions.cend(); ++it)
            if (it.key().first <= code && code <= it.key().second)
                range = it.value();
        if (range && isAd(code) && menuShown())
            range = nullptr;
        if (range) {
            range(this, code);
            if (code >= kKeyA && code <= kKeyD && !menuShown())
                updateSoftKeys(false);
        } else {
            KeyAction softAction;
            const int menu = m_lcd.state().m_iMenu;
            if (isAd(code))
                softAction = m_bindings.softKeyActions.value(SoftKeyId(menu, code < 100 ? code - 16 : code - 112));
            if (softAction) {
                softAction(this);
                refreshSoftKeyLabel(code);
            } else if (KeyAction handler = m_bindings.keyHandlers.value(code)) {
                handler(this);
            } else if (code == kMenu && !m_bPageSelect) {
                if (!m_bClear)
                    toggleMenu();
                else if (m_bLocked)
                    unlock();
                else
                    lockPanel();
            }
        }
    }
    if (code != kClear && m_bClear)
        toggleShift();
    if (shiftLatched())
        setShiftLatched(false);
}

void PanelController::leverChanged(int value)
{
    m_iLastLever = value;
    if (isBlocked() || m_bLocked)
        return;
    if (m_bindings.lever)
        m_bindings.lever(this, value);
}

void PanelController::dialChanged(int value, int raw)
{
    if (isBlocked() || m_bLocked)
        return;
    if (m_bindings.jog)
        m_bindings.jog(this, value, raw);
}

void PanelController::timerEvent(QTimerEvent *event)
{
    const int id = event->timerId();
    if (id == m_iClearTimer) {
        killTimer(m_iClearTimer);
        m_iClearTimer = -1;
        m_bClear = false;
        if (!keyFilterOn() || keyFlag(kClear) || m_bLocked) {
            if (m_bLocked)
                setPanelKeyLed(kClear, 1, true, m_id);
            else
                setPanelKeyLed(kClear, 2, false, m_id);
        }
        return;
    }
    if (id == m_iIdentifyTimer) {
        killTimer(m_iIdentifyTimer);
        m_iIdentifyTimer = -1;
        RealPanelCtrlModule *module = RealPanelCtrlModule::instance();
        if (!m_bPushedWhileIdentifying && module && m_id < 3)
            module->popLedState(m_id);
        m_bPushedWhileIdentifying = false;
        updateSoftKeys(false);
        if (m_bindings.idle)
            m_bindings.idle(m_id);
        if (isBlocked() && !m_bHold && !m_bKeepLeds && module && m_id < 3)
            module->clearLeds(m_id);
    }
}

// ---------------------------------------------------------------- bindings

PanelController::KeyAction PanelController::setKeyHandler(int key, KeyAction action)
{
    KeyAction previous = m_bindings.keyHandlers.value(key);
    if (action)
        m_bindings.keyHandlers.insert(key, std::move(action));
    else
        m_bindings.keyHandlers.remove(key);
    return previous;
}

void PanelController::setSoftKey(int menu, int key, KeyAction action, LabelProvider label)
{
    const SoftKeyId id(menu, key);
    m_bindings.softKeyActions.insert(id, std::move(action));
    m_bindings.softKeyLabels.insert(id, label);
    if (label)
        m_lcd.setSoftKey(menu, key, label(this));
}

void PanelController::removeSoftKey(int menu, int key)
{
    const SoftKeyId id(menu, key);
    m_bindings.softKeyActions.remove(id);
    m_bindings.softKeyLabels.remove(id);
    m_lcd.setSoftKey(menu, key, SoftKeyInfo());
}

void PanelController::setEnterMenuActions(RangeAction action, AdLabelProvider labels)
{
    m_bindings.rangeActions.insert(m_adRange, std::move(action));
    m_bindings.adLabels = std::move(labels);
    updateSoftKeys(false);
}

void PanelController::setFRangeHandler(std::function<void(PanelController *, int)> fn)
{
    if (!fn) {
        m_bindings.rangeActions.remove(m_fRange);
        return;
    }
    setFKeyAction([fn](PanelController *p, int code) { fn(p, code - kF1); });
}

void PanelController::clearPendingKey()
{
    QMutexLocker lock(&m_mutex);
    m_bPendingKey = false;
}

void PanelController::setFKeyAction(RangeAction action)
{
    m_bindings.rangeActions.insert(m_fRange, std::move(action));
}

void PanelController::updateSoftKeys(bool all)
{
    ++m_iSoftKeyUpdates;
    if (m_bindings.adLabels)
        for (int i = 0; i < 4; ++i)
            m_lcd.setSoftKey(0, i, m_bindings.adLabels(this, i));
    if (all) {
        for (int menu = 0; menu < 2; ++menu)
            for (int key = 0; key < 8; ++key) {
                if (menu == 0 && key < 4 && m_bindings.adLabels)
                    continue;
                const LabelProvider p = m_bindings.softKeyLabels.value(SoftKeyId(menu, key));
                m_lcd.setSoftKey(menu, key, p ? p(this) : SoftKeyInfo());
            }
        return;
    }
    // A copy: a provider may change the bindings.
    const QMap<SoftKeyId, LabelProvider> labels = m_bindings.softKeyLabels;
    for (auto it = labels.cbegin(); it != labels.cend(); ++it)
        if (it.value())
            m_lcd.setSoftKey(it.key().first, it.key().second, it.value()(this));
}

void PanelController::refreshSoftKeyLabel(int code)
{
    if (!isAd(code))
        return;
    const int menu = m_lcd.state().m_iMenu;
    const int key = code < 100 ? code - 16 : code - 112;
    if (const LabelProvider p = m_bindings.softKeyLabels.value(SoftKeyId(menu, key)))
        m_lcd.setSoftKey(menu, key, p(this));
}

void PanelController::clearSoftKeys()
{
    m_bindings.softKeyLabels.clear();
    m_bindings.adLabels = nullptr;
    m_bindings.softKeyActions.clear();
    m_bindings.rangeActions.remove(m_adRange);
    for (int menu = 0; menu < 2; ++menu)
        for (int key = 0; key < 8; ++key)
            m_lcd.setSoftKey(menu, key, SoftKeyInfo());
    if (!menuShown())
        for (int key = kKeyA; key <= kKeyD; ++key)
            if (!keyFilterOn() || keyFlag(key))
                setKeyLed(key, 2, false);
}

void PanelController::pushSoftKeys()
{
    m_bindings.action = m_iAction;
    m_bindingStack.append(new PanelBindings(m_bindings));
}

void PanelController::popSoftKeys()
{
    if (m_bindingStack.isEmpty())
        return;
    PanelBindings *top = m_bindingStack.takeLast();
    m_bindings = *top;
    delete top;
    updateSoftKeys(true);
    m_iAction = m_bindings.action;
    m_lcd.state().m_iAction = m_iAction;
    emit m_lcd.state().sigActionChanged();
}

void PanelController::setAction(int id)
{
    if (id != m_iAction) {
        clearSoftKeys();
        m_lcd.state().m_iMenu = 0;
        emit m_lcd.state().sigMenuChanged();
        setShiftLatched(false);
        if (!keyFilterOn() || keyFlag(kShift))
            setKeyLed(kShift, 2, false);
        m_data.clear();
    }
    m_iAction = id;
    m_lcd.state().m_iAction = id;
    emit m_lcd.state().sigActionChanged();
}

void PanelController::pushAction()
{
    m_actionStack.append(m_iAction);
}

void PanelController::popAction()
{
    if (m_actionStack.isEmpty())
        return;
    m_iAction = m_actionStack.takeLast();
}

// ---------------------------------------------------------------- key filter

void PanelController::setKeyFlag(int key, bool on)
{
    QMutexLocker lock(&m_mutex);
    m_bindings.keyFlags[key] = on;
}

void PanelController::setKeyFlags(int first, int last)
{
    QMutexLocker lock(&m_mutex);
    for (int key = first; key <= last; ++key)
        m_bindings.keyFlags[key] = true;
}

bool PanelController::keyFlag(int key) const
{
    QMutexLocker lock(&m_mutex);
    return m_bindings.keyFlags.value(key, false);
}

QMap<int, bool> PanelController::keyFlags() const
{
    QMutexLocker lock(&m_mutex);
    return m_bindings.keyFlags;
}

void PanelController::clearKeyFlags()
{
    QMutexLocker lock(&m_mutex);
    m_bindings.keyFlags.clear();
    m_bKeyFilter = false;
}

void PanelController::enableKeyFlags()
{
    QMutexLocker lock(&m_mutex);
    m_bKeyFilter = true;
    if (m_iIdentifyTimer != -1)
        m_bPushedWhileIdentifying = true;
}

bool PanelController::keyFilterOn() const
{
    QMutexLocker lock(&m_mutex);
    return m_bKeyFilter;
}

void PanelController::saveKeyFlags()
{
    QMutexLocker lock(&m_mutex);
    m_bindings.savedKeyFlags = m_bindings.keyFlags;
}

void PanelController::restoreKeyFlags()
{
    QMutexLocker lock(&m_mutex);
    m_bindings.keyFlags = m_bindings.savedKeyFlags;
}

void PanelController::clearFunctionKeyFlags()
{
    QMutexLocker lock(&m_mutex);
    for (int key = kF1; key <= kF10; ++key)
        m_bindings.keyFlags[key] = false;
}

bool PanelController::isBlocked() const
{
    QMutexLocker lock(&m_mutex);
    return m_bBlocked;
}

void PanelController::setBlocked(bool on)
{
    QMutexLocker lock(&m_mutex);
    m_bBlocked = on;
}

bool PanelController::claimPendingKey()
{
    QMutexLocker lock(&m_mutex);
    if (m_bPendingKey)
        return false;
    m_bPendingKey = true;
    return true;
}

bool PanelController::pendingKey() const
{
    QMutexLocker lock(&m_mutex);
    return m_bPendingKey;
}

bool PanelController::shiftLatched() const
{
    QMutexLocker lock(&m_mutex);
    return m_bShift;
}

void PanelController::setShiftLatched(bool on)
{
    QMutexLocker lock(&m_mutex);
    m_bShift = on;
}

int PanelController::shiftedCode(int key) const
{
    const bool functionKey = key >= kF1 && key <= kF10;
    return shiftLatched() && key != kShift && !functionKey ? key + 100 : key;
}

// ---------------------------------------------------------------- LEDs

bool PanelController::keyAllowedForLed(int key) const
{
    return !keyFilterOn() || keyFlag(key);
}

void PanelController::setKeyLed(int key, int mode, bool flash)
{
    if (m_id >= 3)
        return;
    const bool allowed = keyAllowedForLed(key) || (m_bLocked && key == kClear);
    if (!allowed || (isAd(key) && menuShown()))
        return;
    m_shownLeds[key] = qMakePair(mode, flash);
    setPanelKeyLed(key, mode, flash, m_id);
}

void PanelController::beep()
{
    ++m_iBeeps;
    if (m_id >= 3)
        return;
    RealPanelCtrlModule *module = RealPanelCtrlModule::instance();
    if (module)
        module->beep(m_id);
}

void PanelController::restoreKeyLeds()
{
    if (!keyAllowedForLed(kBrowse))
        return;
    setKeyLed(kBrowse, m_searchResults.isEmpty() ? 2 : 0, false);
}

void PanelController::identifyPanel()
{
    if (m_iIdentifyTimer != -1)
        return;
    RealPanelCtrlModule *module = RealPanelCtrlModule::instance();
    if (module && m_id < 3) {
        module->pushLedState(m_id);
        if (PanelEntry *entry = module->findPanel(m_id); entry && entry->panelId == m_id) {
            const uint32_t bit = m_id == 1 ? 0x1u : 0x100u;
            entry->ledOn |= bit;
            entry->ledColour |= bit;
            module->applyLeds(m_id);
        }
    }
    m_iIdentifyTimer = startTimer(g_identifyMs);
}

void PanelController::switchShiftLed()
{
    const bool on = !shiftLatched();
    setShiftLatched(on);
    if (m_id < 3 && keyAllowedForLed(kShift))
        setKeyLed(kShift, on ? 0 : 2, false);
}

void PanelController::setClearLed()
{
    if (keyFilterOn() && !keyFlag(kClear) && !m_bLocked)
        return;
    if (m_bClear)
        setPanelKeyLed(kClear, m_bLocked ? 1 : 0, false, m_id);
    else
        setPanelKeyLed(kClear, 2, m_bLocked, m_id);
}

void PanelController::toggleShift()
{
    if (m_bClear) {
        if (m_iClearTimer != -1)
            killTimer(m_iClearTimer);
        m_iClearTimer = -1;
        m_bClear = false;
    } else {
        m_bClear = true;
        m_iClearTimer = startTimer(g_clearLatchMs);
    }
    if (m_id < 3)
        setClearLed();
}

void PanelController::releaseClearLatch()
{
    if (m_bClear)
        toggleShift();
}

void PanelController::toggleMenu()
{
    PanelLcdState &st = m_lcd.state();
    RealPanelCtrlModule *module = m_id < 3 ? RealPanelCtrlModule::instance() : nullptr;
    if (st.m_iMenu == 0) {
        st.m_iMenu = 1;
        emit st.sigMenuChanged();
        clearKeyFlags();
        for (int key : {kMenu, kEnter, kShift, kRecord, kClear})
            setKeyFlag(key);
        if (m_iAction == 1)
            setKeyFlag(kBrowse);
        setKeyFlags(kKeyA, kKeyD);
        setKeyFlags(kShiftA, kShiftD);
        enableKeyFlags();
        if (module)
            module->pushLedState(m_id);
        setKeyLed(kMenu, 0, true);
    } else {
        st.m_iMenu = 0;
        emit st.sigMenuChanged();
        if (module)
            module->popLedState(m_id);
        clearKeyFlags();
        if (m_bindings.idle)
            m_bindings.idle(m_id);
        setKeyLed(kMenu, 2, false);
    }
}

void PanelController::toggleBrowse()
{
    m_bBrowse = !m_bBrowse;
    if (keyAllowedForLed(kBrowse))
        setKeyLed(kBrowse, m_bBrowse ? 0 : 2, false);
}

void PanelController::lockPanel()
{
    m_bLocked = true;
    setPanelLocked(m_id, true);
    idbg_api("[%04x] INFO <PanelController> %s Locked.", logThreadId(), panelName());
}

void PanelController::unlock()
{
    m_bLocked = false;
    setPanelLocked(m_id, false);
    idbg_api("[%04x] INFO <PanelController> %s Unlocked.", logThreadId(), panelName());
}

void PanelController::enterSelection(bool *flag)
{
    *flag = true;
    pushAction();
    if (m_bKeepLeds)
        return;
    setKeyFlag(kMenu);
    setKeyFlag(kEnter);
    setKeyFlags(kF1, kF10);
    enableKeyFlags();
    if (RealPanelCtrlModule *module = m_id < 3 ? RealPanelCtrlModule::instance() : nullptr)
        module->pushLedState(m_id);
    setKeyLed(kMenu, 0, true);
    setKeyLed(kEnter, 2, false);
}

void PanelController::enterPageSelection()
{
    enterSelection(&m_bPageSelect);
    int n = m_iPage;
    if (m_bKeepLeds && ((m_iSelector1 == 3 && m_iSelector2 == 0) || (m_iSelector1 == 2 && m_iSelector2 == 1)))
        n = m_iPage2;
    for (int i = 0; i < 10; ++i)
        setKeyLed(kF1 + i, i == n ? 0 : 1, false);
}

void PanelController::enterPushPageSelection()
{
    enterSelection(&m_bPushPageSel);
}

void PanelController::enterPushBankSelection()
{
    enterSelection(&m_bPushBankSel);
}

// ---------------------------------------------------------------- marks

PanelController::MarkKey PanelController::markKey(const TimeCode &tc)
{
    return MarkKey{wrapFrames(tc.format, tc.frames + tc.offset), tc.subFrame};
}

int PanelController::addMark(const TimeCode &tc, bool flag, int ref, int cur, int chA, int chB)
{
    const MarkKey key = markKey(tc);
    const auto found = m_marks.find(key);
    if (found != m_marks.end())
        return found->second.number;
    if (int(m_marks.size()) >= kMaxMarks) {
        auto oldest = m_marks.begin();
        for (auto it = m_marks.begin(); it != m_marks.end(); ++it)
            if (it->second.number < oldest->second.number)
                oldest = it;
        m_marks.erase(oldest);
    }
    ++m_iMarkNumber;
    auto state = [&](int ch) { return ch == ref ? 2 : ch == cur ? 1 : 0; };
    PanelMark mark;
    mark.number = m_iMarkNumber;
    mark.pgm1 = flag;
    mark.pgm2 = flag;
    mark.channelA = chA;
    mark.channelB = chB;
    mark.stateA = state(chA);
    mark.stateB = state(chB);
    mark.tc = tc;
    m_marks.emplace(key, mark);
    return mark.number;
}

bool PanelController::removeMark(const TimeCode &tc)
{
    const auto found = m_marks.find(markKey(tc));
    if (found == m_marks.end())
        return m_marks.empty();
    m_marks.erase(found);
    return true;
}

bool PanelController::findMark(const TimeCode &tc, int *number) const
{
    const auto found = m_marks.find(markKey(tc));
    if (found == m_marks.end())
        return false;
    if (number)
        *number = found->second.number;
    return true;
}

bool PanelController::markBefore(const TimeCode &tc, TimeCode *before, PanelMark *record) const
{
    auto it = m_marks.lower_bound(markKey(tc));
    if (it == m_marks.begin())
        return false;
    --it;
    if (before)
        *before = it->second.tc;
    if (record)
        *record = it->second;
    return true;
}

void PanelController::updateMarkState(const TimeCode &tc)
{
    if (m_marks.upper_bound(markKey(tc)) == m_marks.end())
        m_bMarkPos = false;
}

void PanelController::checkMarksAhead(const TimeCode &tc)
{
    if (m_marks.upper_bound(markKey(tc)) == m_marks.end())
        m_bMarkOption = false;
}

void PanelController::clearPgmFlag(int channel)
{
    m_clearedPgmFlags.append(channel);
    for (auto &m : m_marks) {
        if (channel == 1)
            m.second.pgm1 = false;
        else if (channel == 2)
            m.second.pgm2 = false;
    }
}

void PanelController::clearMarks()
{
    m_marks.clear();
}

QList<int> PanelController::markNumbers() const
{
    QList<int> numbers;
    for (const auto &m : m_marks)
        numbers << m.second.number;
    return numbers;
}

void PanelController::showLcdMessage(const QString &text, int ms)
{
    m_strLcdMessage = text;
    m_iLcdMessageMs = ms;
    m_lcd.showMessage(text, ms);
}

void PanelController::setLcdPgmTexts(int pgm, const QString &in, const QString &out, const QString &dur)
{
    m_lcdPgmTexts[pgm] = QStringList{in, out, dur};
    ++m_iLcdRefreshes;
    PanelLcdState &st = m_lcd.state();
    PgmInfo &info = st.m_pgmInfos[pgm];
    info.strTcIn = in;
    info.strTcOut = out;
    info.strTcDur = dur;
    emit st.sigPgmInfoChanged(pgm);
}

void PanelController::setLcdText(const QString &text)
{
    PanelLcdState &st = m_lcd.state();
    st.m_strMsg = text;
    emit st.sigMsgChanged();
}

PanelController *panelControllerOf(ChannelPanel *panel) { return dynamic_cast<PanelController *>(panel); }

const PanelController *panelControllerOf(const ChannelPanel *panel)
{
    return dynamic_cast<const PanelController *>(panel);
}

const Playlist *PanelController::lcdPlaylist() const { return m_lcd.state().m_pPlaylist; }

void PanelController::setLcdPlaylist(Playlist *playlist)
{
    PanelLcdState &st = m_lcd.state();
    st.m_pPlaylist = playlist;
    emit st.sigPlaylistChanged();
}

void PanelController::setClutchMode(int mode)
{
    if (RealPanelCtrlModule *module = RealPanelCtrlModule::instance())
        module->setClutchMode(mode, m_id);
}

// ---------------------------------------------------------------- F-key list

void PanelController::setListEntries(const QStringList &entries)
{
    m_listEntries = entries;
    m_iListPage = 0;
}

QString PanelController::listItemText(int index) const
{
    return m_listEntries.value(m_iListPage * 8 + index);
}

void PanelController::updatePageKeys()
{
    QStringList keys;
    for (int i = 0; i < 8; ++i)
        keys << listItemText(i);
    const int pages = (m_listEntries.size() + 7) / 8;
    keys << (m_iListPage > 0 ? QStringLiteral("Previous Page") : QString());
    keys << (m_iListPage + 1 < pages ? QStringLiteral("Next Page") : QString());
    m_lcd.showFKeyList(keys);
}

void PanelController::nextListPage()
{
    const int pages = (m_listEntries.size() + 7) / 8;
    if (m_iListPage + 1 >= pages)
        return;
    ++m_iListPage;
    updatePageKeys();
}

// ---------------------------------------------------------------- search

int tcFromPanelInput(const PanelController *panel)
{
    if (!panel)
        return -1;
    const QString text = panel->tcFrom().toString(cmn::drop_frame_display());
    int ok = 0;
    const int32_t tc = cmn::tc_from_text(text, &ok);
    if (!ok || tc < 0)
        return -1;
    const SettingData *s = SettingData::current();
    const int limit = s ? s->getTcFrameLimit() : 0;
    if ((tc & 0xFF) > limit)
        return -1;
    return tc;
}

void PanelController::setSearchWindow(QWidget *window)
{
    m_searchWindow = window;
}

void PanelController::setSearchType(int type)
{
    m_search.type = type;
    if (type < 2)
        m_lcd.setTitle(QStringLiteral("Search"));
    if (!m_searchWindow)
        return;
    QString title;
    switch (type) {
    case 1: title = QStringLiteral("Search"); break;
    case 2: title = QStringLiteral("Search (TC)"); break;
    case 3: title = QStringLiteral("Search (Clip name)"); break;
    case 4: title = QStringLiteral("Other Angle"); break;
    default: return;
    }
    QMetaObject::invokeMethod(m_searchWindow.data(), "setWindowTitle", Qt::QueuedConnection, Q_ARG(QString, title));
}

void PanelController::setSearchDate(const QDate &date)
{
    m_tcFrom.parse(date.toString(QStringLiteral("yyyyMMdd")));
    m_tcTo.parse(cmn::tc_text(0x101));
    m_typedDigits.clear();
    for (int key = 2; key <= 7; ++key)
        m_typedDigits.insert(key, m_tcFrom.digits[key - 2]);
}

void PanelController::showSearchDateFrom(const QDate &date)
{
    m_search.metadata.from = date;
    m_lcd.showMsgExText(6, date.toString(QStringLiteral("yyyy/MM/dd")));
}

void PanelController::showSearchDateTo(const QDate &date)
{
    m_search.metadata.to = date;
    m_lcd.showMsgExText(7, date.toString(QStringLiteral("yyyy/MM/dd")));
}

void PanelController::setSearchKeywords(const QStringList &keywords)
{
    m_search.metadata.keywords = keywords;
    m_lcd.showMsgExList(keywords);
}

void PanelController::showList()
{
    m_lcd.showMsgExList(m_metadata.keywords);
}

void PanelController::applySearchParams(const PanelSearchParams &params)
{
    setSearchType(params.type);
    showSearchDateFrom(params.metadata.from);
    showSearchDateTo(params.metadata.to);
    m_search.metadata.keywordMask = params.metadata.keywordMask;
    m_lcd.setMsgExIndex(params.metadata.keywordMask);
    m_search.metadata.rating = params.metadata.rating;
    m_search.metadata.colors = params.metadata.colors;
    m_search.metadata.archive = params.metadata.archive;
    m_lcd.showRating(params.metadata.rating);
    setSearchKeywords(params.metadata.keywords);
    m_search.metadata.lastNumber = params.metadata.lastNumber;
    m_search.metadata.text = params.metadata.text;
    m_search.metadata.number = params.metadata.number;
    m_search.number1 = params.number1;
    m_search.number2 = params.number2;
    updateSoftKeys(false);
}

void PanelController::clearMetadataEdit()
{
    PanelSearchParams params;
    params.type = m_search.type;
    params.number1 = 1;
    params.number2 = 1;
    applySearchParams(params);
}

bool PanelController::applyMetadataEdit(int searchType, bool fromSecondHistory)
{
    const QMap<int, PanelSearchParams> &history = fromSecondHistory ? m_searchHistory2 : m_searchHistory;
    const auto found = history.constFind(searchType);
    if (found == history.constEnd()) {
        setSearchType(searchType);
        return false;
    }
    // A copy: applying rewrites the working record, not the saved one.
    const PanelSearchParams saved = found.value();
    applySearchParams(saved);
    return true;
}

QMap<int, QString> PanelController::searchCriteria(const PanelMetadata &metadata) const
{
    QMap<int, QString> criteria;
    const int type = m_search.type;
    if (type == 1) {
        bool anyKeyword = false;
        for (const QString &k : metadata.keywords)
            anyKeyword = anyKeyword || !k.isEmpty();
        if (anyKeyword)
            criteria.insert(1, metadata.keywords.join(QLatin1Char('\r')));
        if (metadata.keywordMask != 0)
            criteria.insert(3, QString::number(metadata.keywordMask));
        if (metadata.rating != -1)
            criteria.insert(2, QString::number(metadata.rating));
    }
    if (type == 3 && !metadata.text.isEmpty())
        criteria.insert(0, metadata.text);
    if (type != 3 && (metadata.from.isValid() || metadata.to.isValid()))
        criteria.insert(4, metadata.from.toString(Qt::ISODate) + QLatin1Char('/') + metadata.to.toString(Qt::ISODate));
    if (type == 1 && metadata.number != -1)
        criteria.insert(7, QString::number(metadata.number));
    if (type == 2 && metadata.lastNumber != -1)
        criteria.insert(5, QString::number(metadata.lastNumber));
    return criteria;
}

void PanelController::saveSearchParams()
{
    m_searchHistory[m_search.type] = m_search;
    m_search = PanelSearchParams();
    m_typedDigits.clear();
}

void PanelController::setSearchTcRange(int from, int to)
{
    m_tcFrom.parse(cmn::tc_text(from));
    m_tcTo.parse(cmn::tc_text(to));
    m_typedDigits.clear();
}

void PanelController::clearSearchResult()
{
    m_searchResults.clear();
    PanelLcdState &st = m_lcd.state();
    const bool was = st.blockSignals(true);
    st.m_searchResult.clear();
    st.blockSignals(was);
}
