#include "UIBrowser.h"

#include <QMutexLocker>

#include "DirectDrawWidget.h"
#include "SettingData.h"
#include "SmallViewerWidget.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "AppClipManager.h"
#include "ClipName.h"
#include "ControllerLog.h"
#include "KhErrLogApi.h"
#include "ClipNameEdit.h"
#include "ExButton.h"
#include "ServerItemWidget.h"
#include "UINetWorkCopy.h"
#include "UISetting.h"

namespace {
UIBrowser *g_browser = nullptr;

const char kCellStyle[] = "border:1px solid #555;background-color:#202020;color:#e0e0e0;";
const char kCursorStyle[] = "border:2px solid #ffcc00;background-color:#404020;color:#ffffff;";
}  // namespace

UIBrowser::UIBrowser(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("UIBrowser"));
    auto *layout = new QVBoxLayout(this);

    // The form's panels sit in one area that the layout manager arranges by
    // slot; the rows of clip texts above it stand for the clip tables until
    // the rows are bound to them.
    auto *form = new QWidget(this);
    form->setObjectName(QStringLiteral("m_formArea"));
    ui.setupUi(form);
    form->setMinimumSize(960, 540);

    const struct {
        UIMode mode;
        QPushButton *button;
    } modes[] = {{Split, ui.m_btnSplit},         {Viewer, ui.m_btnViewer},   {ClipBoard, ui.m_btnClipBoard},
                 {Cutout, ui.m_btnCutout},       {NetWorkCopy, ui.m_btnNetWorkCopy},
                 {BigCutout, ui.m_btnBigCutout}, {Settings, ui.m_btnSettings}, {ClipName, ui.m_btnClipName}};
    for (const auto &m : modes) {
        QPushButton *b = m.button;
        switch (m.mode) {
        case Split: connect(b, &QPushButton::clicked, this, &UIBrowser::slotBtnSplitClicked); break;
        case Viewer: connect(b, &QPushButton::clicked, this, &UIBrowser::slotBtnViewerClicked); break;
        case ClipBoard: connect(b, &QPushButton::clicked, this, &UIBrowser::slotBtnClipBoardClicked); break;
        case Cutout: connect(b, &QPushButton::clicked, this, &UIBrowser::slotBtnCutOutClicked); break;
        case NetWorkCopy: connect(b, &QPushButton::clicked, this, &UIBrowser::slotBtnNetWorkCopyClicked); break;
        case BigCutout: connect(b, &QPushButton::clicked, this, &UIBrowser::slotBtnBigCutoutClicked); break;
        case Settings: connect(b, &QPushButton::clicked, this, &UIBrowser::slotBtnSettingClicked); break;
        default: connect(b, &QPushButton::clicked, this, &UIBrowser::slotBtnClipNameClicked); break;
        }
        m_modeButtons.insert(m.mode, b);
    }
    m_cmbUpServer = ui.comboBox;
    m_cmbNetworkServer = ui.m_NetWorkCopyWidget->ui.m_serverItemWidget->serverComboBox();
    m_txtClipIdx = ui.m_txtClipIdx;
    m_btnSync = ui.m_btnSync;
    connect(m_btnSync, &QPushButton::pressed, this, &UIBrowser::slotBtnSyncPressed);

    // Bank buttons: digit d names bank (d + 9) mod 10, so m_btnB0 is bank 9;
    // the same for the page buttons and the network view's bank buttons.
    auto *banks = new QHBoxLayout;
    m_lbPageBank = new QLabel(this);
    m_lbPageBank->setObjectName(QStringLiteral("m_lbPageBank"));
    banks->addWidget(m_lbPageBank);
    banks->addStretch(1);
    layout->addLayout(banks);
    QPushButton *bankButtons[] = {ui.m_btnB1, ui.m_btnB2, ui.m_btnB3, ui.m_btnB4, ui.m_btnB5,
                                  ui.m_btnB6, ui.m_btnB7, ui.m_btnB8, ui.m_btnB9, ui.m_btnB0};
    QPushButton *pageButtons[] = {ui.m_btnP1, ui.m_btnP2, ui.m_btnP3, ui.m_btnP4, ui.m_btnP5,
                                  ui.m_btnP6, ui.m_btnP7, ui.m_btnP8, ui.m_btnP9, ui.m_btnP0};
    const QList<QLabelEx *> remoteBanks = ui.m_NetWorkCopyWidget->ui.bankButtons();
    for (int bank = 0; bank < 10; ++bank) {
        QPushButton *b = bankButtons[bank];
        b->setCheckable(true);
        connect(b, &QPushButton::clicked, this, [this, bank] { setBank(bank); });
        connect(b, &QPushButton::clicked, this, &UIBrowser::slotBtnPageAndBankClicked);
        m_bankButtons.insert(bank, b);
        connect(pageButtons[bank], &QPushButton::clicked, this, &UIBrowser::slotBtnPageAndBankClicked);
        m_remoteBankButtons.insert(bank, remoteBanks[bank]);
    }

    // Clip cells: upper row, lower row, network row; cameras by line.
    auto *grid = new QGridLayout;
    grid->setSpacing(2);
    m_cells.resize(3 * kCams * kSlots);
    for (int row = 0; row < 3; ++row)
        for (int cam = 1; cam <= kCams; ++cam)
            for (int slot = 0; slot < kSlots; ++slot) {
                auto *l = new QLabel(this);
                l->setObjectName(QStringLiteral("cell_%1_%2_%3").arg(row).arg(cam).arg(slot));
                l->setMinimumSize(72, 22);
                l->setStyleSheet(QLatin1String(kCellStyle));
                m_cells[(row * kCams + cam - 1) * kSlots + slot] = l;
                if (row == NetworkRow)
                    l->hide();
                else
                    grid->addWidget(l, row * (kCams + 1) + cam - 1, slot + 1);
            }
    // Camera letters in front of each row; a gap between the bank rows.
    for (int row = 0; row < 2; ++row)
        for (int cam = 1; cam <= kCams; ++cam)
            grid->addWidget(new QLabel(QString(QChar('A' + cam - 1)), this), row * (kCams + 1) + cam - 1, 0);
    grid->setRowMinimumHeight(kCams, 8);
    layout->addLayout(grid);

    // The output channels' headers: loop play, live and the server choice.
    m_btnLoopPlayUp = ui.m_upPgmItemWidget->m_btnLoopPlay;
    m_btnLoopPlayDown = ui.m_downPgmItemWidget->m_btnLoopPlay;
    m_btnLiveUp = ui.m_upPgmItemWidget->m_btnLive;
    m_btnLiveDown = ui.m_downPgmItemWidget->m_btnLive;
    for (QPushButton *b : {m_btnLoopPlayUp, m_btnLoopPlayDown, m_btnLiveUp, m_btnLiveDown})
        b->setFocusPolicy(Qt::NoFocus);
    m_btnLiveUp->setCheckable(false);
    m_btnLiveDown->setCheckable(false);
    connect(m_btnLiveUp, &QPushButton::clicked, this, &UIBrowser::slotUpBtnLiveClicked);
    connect(m_btnLiveDown, &QPushButton::clicked, this, &UIBrowser::slotDownBtnLiveClicked);
    connect(m_btnLoopPlayUp, &QPushButton::clicked, this, &UIBrowser::slotUpPgmBtnLoopPlayClicked);
    connect(m_btnLoopPlayDown, &QPushButton::clicked, this, &UIBrowser::slotdownPgmBtnLoopPlayClicked);
    m_cmbUpPgmServer = ui.m_upPgmItemWidget->serverComboBox();
    m_cmbDownPgmServer = ui.m_downPgmItemWidget->serverComboBox();
    connect(m_cmbUpPgmServer, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &UIBrowser::slotUpPgmServerChanged);
    connect(m_cmbDownPgmServer, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &UIBrowser::slotDownPgmServerChanged);
    m_labCutoutInfo = ui.m_labCutoutInfo;
    // 0 system, 1 four, 2 ten, 3 six viewers.
    m_layoutButtons.insert(0, ui.m_btnSystemViewer);
    m_layoutButtons.insert(1, ui.m_btn4Viewer);
    m_layoutButtons.insert(2, ui.m_btn10Viewer);
    m_layoutButtons.insert(3, ui.m_btn6Viewer);
    m_panelArea = new QVBoxLayout;
    layout->addLayout(m_panelArea);
    layout->addWidget(form, 1);

    SmallViewerWidget *smalls[6] = {ui.m_smallViewA, ui.m_smallViewB, ui.m_smallViewC,
                                    ui.m_smallViewD, ui.m_smallViewE, ui.m_smallViewF};
    SmallViewerWidget **mine[6] = {&m_smallViewA, &m_smallViewB, &m_smallViewC,
                                   &m_smallViewD, &m_smallViewE, &m_smallViewF};
    for (int i = 0; i < 6; ++i) {
        *mine[i] = smalls[i];
        m_display.m_smallViews[size_t(i)] = smalls[i];
    }
    DirectDrawWidget *bigs[10] = {ui.m_bigViewA, ui.m_bigViewB, ui.m_bigViewC, ui.m_bigViewD, ui.m_bigViewE,
                                  ui.m_bigViewF, ui.m_bigViewG, ui.m_bigViewH, ui.m_bigViewI, ui.m_bigViewJ};
    DirectDrawWidget **bigMine[10] = {&m_bigViewA, &m_bigViewB, &m_bigViewC, &m_bigViewD, &m_bigViewE,
                                      &m_bigViewF, &m_bigViewG, &m_bigViewH, &m_bigViewI, &m_bigViewJ};
    QLabel *captions[10] = {ui.m_labBigViewAInfo, ui.m_labBigViewBInfo, ui.m_labBigViewCInfo, ui.m_labBigViewDInfo,
                            ui.m_labBigViewEInfo, ui.m_labBigViewFInfo, ui.m_labBigViewGInfo, ui.m_labBigViewHInfo,
                            ui.m_labBigViewIInfo, ui.m_labBigViewJInfo};
    for (int i = 0; i < 10; ++i) {
        DirectDrawWidget *v = bigs[i];
        {
            QMutexLocker lock(&v->lock());
            v->m_bBigView = true;
            v->setupOverlays();
        }
        *bigMine[i] = v;
        m_display.m_bigViews[size_t(i)] = v;
        if (i < kViewers)
            m_viewers[i] = v;
        m_captionLabels.append(captions[i]);
    }

    m_settingWidget = ui.m_settingWidget;
    m_settingWidget->hide();
    m_clipName = ui.m_clipNameWidget;
    m_clipName->hide();
    g_browser = this;
    // The form is built: the layout manager takes its widgets.
    m_layoutMng.initLayouts(this);
    applyModeLayout();
    qRegisterMetaType<DirectDrawWidget *>("DirectDrawWidget*");
    connect(this, &UIBrowser::sigPortViewChanged, &m_display, &DisplayMng::portViewChanged);
    m_bankButtons.value(0)->setChecked(true);
    paintCursor();
}

UIBrowser::~UIBrowser()
{
    if (g_browser == this)
        g_browser = nullptr;
}

UIBrowser *UIBrowser::instance() { return g_browser; }

void UIBrowser::setPgmInfo(const QString &label, const QString &camText, const QString &serverName)
{
    m_pgmInfo[label] = QStringList{label, camText, serverName}.join(QLatin1Char(' '));
}

void UIBrowser::setPage(int page)
{
    if (page == m_iPage || page < 0 || page > 9)
        return;
    m_iPage = page;
    updateClipLabels();
}

void UIBrowser::setBank(int bank)
{
    if (bank == m_iBank || bank < 0 || bank > 9)
        return;
    m_iBank = bank;
    for (auto it = m_bankButtons.begin(); it != m_bankButtons.end(); ++it)
        it.value()->setChecked(it.key() == bank);
    updateClipLabels();
}

void UIBrowser::setCurCursor(int slot, CamNum cam)
{
    if (slot < 0 || slot >= kSlots || cam < 1 || cam > kCams)
        return;
    m_iCurSlot = slot;
    m_iCurCam = cam;
    m_bUpperCursor = !m_bLowerCursor;
    paintCursor();
    emit sigCursorChanged(slot, cam);
}

void UIBrowser::clearBankCursor()
{
    m_bUpperCursor = false;
    paintCursor();
}

void UIBrowser::clearDownBankCursor()
{
    m_bLowerCursor = false;
    paintCursor();
}

void UIBrowser::setRemotePage(int page)
{
    if (page >= 0 && page <= 9)
        m_iRemotePage = page;
}

void UIBrowser::setRemoteBank(int bank)
{
    if (bank >= 0 && bank <= 9)
        m_iRemoteBank = bank;
}

void UIBrowser::setCurNetworkCursor(int slot, CamNum cam)
{
    if (slot < 0 || slot >= kSlots || cam < 1 || cam > kCams)
        return;
    m_iNetSlot = slot;
    m_iNetCam = cam;
    emit sigNetworkCursorChanged(slot, cam);
}

void UIBrowser::clearNetworkBankCursor() { m_iNetSlot = -1; }

QLabel *UIBrowser::cell(Row row, CamNum cam, int slot) const
{
    if (cam < 1 || cam > kCams || slot < 0 || slot >= kSlots)
        return nullptr;
    return m_cells.value((int(row) * kCams + cam - 1) * kSlots + slot);
}

void UIBrowser::setCellText(Row row, CamNum cam, int slot, const QString &text)
{
    if (QLabel *l = cell(row, cam, slot))
        l->setText(text);
}

QString UIBrowser::cellText(Row row, CamNum cam, int slot) const
{
    QLabel *l = cell(row, cam, slot);
    return l ? l->text() : QString();
}

QString UIBrowser::clipCellText(const ClipNum &num) const
{
    AppClipManager *cache = AppClipManager::instance();
    const AppClipObj *c = num.loc.remote ? cache->getNetworkClip(num) : cache->getLocalClip(num);
    if (!c || c->clipState == 0)
        return QString();
    return num.toString() + QLatin1Char(' ') + c->clipName;
}

void UIBrowser::updateBankClip(const ClipNum &clip)
{
    if (clip.loc.remote || clip.loc.page != m_iPage || clip.loc.slot < 0 || clip.loc.slot > 9)
        return;
    if (clip.loc.bank == m_iBank)
        setCellText(UpperRow, clip.camera, clip.loc.slot, clipCellText(clip));
    else if (clip.loc.bank == (m_iBank + 1) % 10)
        setCellText(LowerRow, clip.camera, clip.loc.slot, clipCellText(clip));
}

void UIBrowser::updateCamClip(const ClipNum &clip)
{
    if (clip.loc.remote && clip.loc.page == m_iRemotePage && clip.loc.bank == m_iRemoteBank)
        setCellText(NetworkRow, clip.camera, clip.loc.slot, clipCellText(clip));
}

void UIBrowser::updateClipLabels()
{
    for (int cam = 1; cam <= kCams; ++cam)
        for (int slot = 0; slot < kSlots; ++slot) {
            setCellText(UpperRow, cam, slot, clipCellText(ClipNum(m_iPage, m_iBank, slot, cam)));
            setCellText(LowerRow, cam, slot, clipCellText(ClipNum(m_iPage, (m_iBank + 1) % 10, slot, cam)));
        }
    m_lbPageBank->setText(QStringLiteral("Page %1 Bank %2").arg((m_iPage + 1) % 10).arg((m_iBank + 1) % 10));
}

void UIBrowser::updateRemoteBanks()
{
    for (int cam = 1; cam <= kCams; ++cam)
        for (int slot = 0; slot < kSlots; ++slot)
            setCellText(NetworkRow, cam, slot,
                        clipCellText(ClipNum(m_iRemotePage, m_iRemoteBank, slot, cam, true)));
}

QString UIBrowser::searchText()
{
    m_txtClipIdx->clearFocus();
    return m_txtClipIdx->text();
}

void UIBrowser::slotPortCountChanged(int)
{
    int ports = 0;
    if (SettingData *s = SettingData::current()) {
        QMutexLocker lock(&s->m_mutex);
        ports = s->m_iPortCount;
    }
    m_iShownCams = ports == 7 ? 6 : 4;
    for (int row : {UpperRow, LowerRow})
        for (int cam = 1; cam <= kCams; ++cam)
            for (int slot = 0; slot < kSlots; ++slot)
                cell(Row(row), cam, slot)->setVisible(cam <= m_iShownCams);
    emit sigChangeUILayoutDown();
}

void UIBrowser::switchUIMode(int mode)
{
    idbg_api("[%04x] INFO <UIBrowser> Switch UI Mode: old = %d, new = %d", logThreadId(), m_iUIMode, mode);
    m_iUIMode = mode;
    for (auto it = m_modeButtons.begin(); it != m_modeButtons.end(); ++it)
        it.value()->setChecked(it.key() == mode);
    m_settingWidget->setVisible(mode == Settings);
    applyModeLayout();
}

void UIBrowser::applyModeLayout()
{
    SettingData *settings = SettingData::current();
    int pgmMode = 6;
    if (settings) {
        QMutexLocker lock(&settings->m_mutex);
        pgmMode = settings->m_iPgmMode;
    }
    int slot;
    switch (m_iUIMode) {
    case Viewer:
        slot = (pgmMode == 12 || pgmMode == 13 || pgmMode == 18)                   ? 6
               : pgmMode == 16                                                      ? 7
               : (pgmMode == 11 || pgmMode == 14 || pgmMode == 15 || pgmMode == 17) ? 8
               : (pgmMode == 1 || pgmMode == 4)                                     ? 9
                                                                                    : 5;
        break;
    case ClipBoard: slot = 1; break;
    case Cutout: slot = 2; break;
    case NetWorkCopy: slot = 3; break;
    case BigCutout: slot = 10; break;
    case Settings: slot = 11; break;
    case ClipName: slot = 4; break;
    default: slot = 0; break;
    }
    if (slot == m_layoutMng.m_iCurLayout)
        return;
    m_layoutMng.applyLayout(slot);
    m_layoutMng.m_iCurLayout = slot;
}

void UIBrowser::applyViewerLayoutMode(int mode)
{
    SettingData *settings = SettingData::current();
    int pgmMode = 6;
    if (settings) {
        settings->m_iViewerLayoutMode = mode;
        QMutexLocker lock(&settings->m_mutex);
        pgmMode = settings->m_iPgmMode;
    }
    int arrangement = mode;
    if (mode == 0)
        arrangement = pgmMode >= 1 && pgmMode <= 10 ? 1 : (pgmMode >= 15 && pgmMode <= 17) ? 2 : 3;
    switch (arrangement) {
    case 1:
        m_layoutMng.set4ViewerLayout();
        m_layoutMng.set4ViewerCaptions();
        break;
    case 2:
        m_layoutMng.set10ViewerLayout();
        m_layoutMng.set10ViewerCaptions();
        break;
    default:
        m_layoutMng.set6ViewerLayout();
        m_layoutMng.set6ViewerCaptions();
        break;
    }
    m_layoutMng.m_iCurLayout = -1;
    applyModeLayout();
}

void UIBrowser::slot4ViewerMode()
{
    m_bSystemLayout = false;
    m_bViewerSelectionReady = false;
    if (SettingData *settings = SettingData::current())
        settings->m_iViewerLayoutMode = 1;
    m_layoutMng.set4ViewerLayout();
    m_layoutMng.set4ViewerCaptions();
    m_layoutMng.m_iCurLayout = -1;
    applyModeLayout();
    m_bViewerSelectionReady = true;
}

void UIBrowser::slot6ViewerMode()
{
    m_bSystemLayout = false;
    m_bViewerSelectionReady = false;
    if (SettingData *settings = SettingData::current())
        settings->m_iViewerLayoutMode = 3;
    m_layoutMng.set6ViewerLayout();
    m_layoutMng.set6ViewerCaptions();
    m_layoutMng.m_iCurLayout = -1;
    applyModeLayout();
    m_bViewerSelectionReady = true;
}

void UIBrowser::triggerShortcut(int kind)
{
    static const int kModes[] = {Split, Viewer, ClipBoard, UIModeNone, NetWorkCopy, BigCutout, UIModeNone, ClipName};
    if (kind < 0 || kind > 7 || kModes[kind] == UIModeNone)
        return;
    QPushButton *b = m_modeButtons.value(kModes[kind]);
    if (b && b->isEnabled())
        b->click();
}

void UIBrowser::requestMode(UIMode mode)
{
    m_iRequestedMode = mode;
    emit sigPrepareToChangeUIMode(mode);
}

void UIBrowser::slotBtnClipBoardClicked(bool)
{
    if (emit sigCanChangeToUIMode(ClipBoard)) {
        requestMode(ClipBoard);
        return;
    }
    switchUIMode(m_iUIMode);  // restores the buttons
}

void UIBrowser::slotBtnSyncPressed()
{
    emit sigSync();
    // The keyboard focus goes back to the cursor's clip cell.
    if (m_iCurSlot >= 0 && m_iCurSlot <= 9)
        if (QLabel *c = cell(UpperRow, m_iCurCam, m_iCurSlot))
            c->setFocus();
}

void UIBrowser::slotBtnPageAndBankClicked()
{
    const QObject *button = sender();
    if (!button)
        return;
    static const QRegularExpression kName(QStringLiteral("m_btn(P|B)(\\d)"));
    const QRegularExpressionMatch m = kName.match(button->objectName());
    if (!m.hasMatch())
        return;
    const int digit = m.captured(2).toInt();
    const int number = digit == 0 ? 9 : digit - 1;
    if (m.captured(1) == QLatin1String("P"))
        emit sigGotoPage(number);
    else
        emit sigGotoBank(number);
}

void UIBrowser::cursorDownClicked(int iIndex, CamNum iCam)
{
    if (!m_bLowerCursor) {
        if (m_cursorRows) {
            m_cursorRows->setCursorInLowerRow(true);
            m_cursorRows->addToCurrentBank(1);
        }
        m_bLowerCursor = true;
        clearBankCursor();
    }
    setCurCursor(iIndex, iCam);
}

void UIBrowser::cursorDbClicked(int iIndex, CamNum iCam)
{
    if (m_bLowerCursor) {
        if (m_cursorRows) {
            m_cursorRows->setCursorInLowerRow(false);
            m_cursorRows->addToCurrentBank(-1);
        }
        clearDownBankCursor();
    } else if (m_bNetworkCursor) {
        if (m_cursorRows)
            m_cursorRows->setCursorInNetworkRow(false);
        m_bNetworkCursor = false;
        clearNetworkBankCursor();
    }
    setCurCursor(iIndex, iCam);
    emit sigCursorDbClicked(iIndex, iCam);
}

void UIBrowser::cursorDownDbClicked(int iIndex, CamNum iCam)
{
    cursorDownClicked(iIndex, iCam);
    emit sigCursorDbClicked(iIndex, iCam);
}

void UIBrowser::cursorNetworkDbClicked(int iIndex, CamNum iCam)
{
    if (!m_bNetworkCursor) {
        if (m_cursorRows)
            m_cursorRows->setCursorInNetworkRow(true);
        m_bNetworkCursor = true;
        clearBankCursor();
    }
    setCurNetworkCursor(iIndex, iCam);
    emit sigCursorDbClicked(iIndex, iCam);
}

void UIBrowser::slotUpPgmBtnLoopPlayClicked(bool bClicked)
{
    m_btnLoopPlayUp->setChecked(bClicked);
    emit sigBtnLoopPlayClicked(1, bClicked);
}

void UIBrowser::slotdownPgmBtnLoopPlayClicked(bool bClicked)
{
    m_btnLoopPlayDown->setChecked(bClicked);
    emit sigBtnLoopPlayClicked(2, bClicked);
}

void UIBrowser::slotUpPgmServerChanged(int index)
{
    emit sigPgmServerChanged(1, m_cmbUpPgmServer->itemData(index, Qt::UserRole).toString());
}

void UIBrowser::slotDownPgmServerChanged(int index)
{
    emit sigPgmServerChanged(2, m_cmbDownPgmServer->itemData(index, Qt::UserRole).toString());
}

QString UIBrowser::pgmServerId(bool upper) const
{
    const QComboBox *box = upper ? m_cmbUpPgmServer : m_cmbDownPgmServer;
    return box->currentIndex() < 0 ? QString() : box->currentData(Qt::UserRole).toString();
}

void UIBrowser::slotBtnRecordTrainClicked(bool, bool bUp)
{
    const PgmNum pgm = bUp ? 1 : 2;
    emit sigFile(pgm, pgmServerId(bUp));
}

void UIBrowser::slotBtnLiveClicked(bool, bool bUp)
{
    const PgmNum pgm = bUp ? 1 : 2;
    emit sigLive(pgm, pgmServerId(bUp));
}

void UIBrowser::slotSetCutoutInfo(const QString &strInfo)
{
    m_strCutoutInfo = strInfo;
    m_labCutoutInfo->setText(strInfo);
}

void UIBrowser::startSync()
{
    m_bSyncRunning = true;
    ui.m_btnSync->slotStart();
}

void UIBrowser::stopSync()
{
    m_bSyncRunning = false;
    ui.m_btnSync->slotStop();
}

void UIBrowser::setViewerChannel(int index, PgmNum pgm)
{
    if (index >= 0 && index < kViewers)
        m_viewerPgm[index] = pgm;
}

void UIBrowser::paintCursor()
{
    for (int row = 0; row < 2; ++row)
        for (int cam = 1; cam <= kCams; ++cam)
            for (int slot = 0; slot < kSlots; ++slot) {
                const bool on = slot == m_iCurSlot && cam == m_iCurCam &&
                                (row == UpperRow ? m_bUpperCursor : m_bLowerCursor);
                cell(Row(row), cam, slot)->setStyleSheet(QLatin1String(on ? kCursorStyle : kCellStyle));
            }
}

void UIBrowser::setPanelView(QWidget *view)
{
    if (view == m_panelView)
        return;
    clearPanelView();
    m_panelView = view;
    if (!view)
        return;
    m_panelArea->addWidget(view);
    view->show();
}

void UIBrowser::clearPanelView()
{
    if (!m_panelView)
        return;
    m_panelArea->removeWidget(m_panelView);
    m_panelView->hide();
    m_panelView = nullptr;
}

void UIBrowser::enableLiveButton(PgmNum pgm, bool on)
{
    // The channel panels show the first two channels.
    if (pgm == 1 || pgm == 2)
        liveButton(pgm == 1)->setEnabled(on);
}
