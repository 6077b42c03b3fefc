#include "PanelLcdView.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QResizeEvent>
#include <QScreen>
#include <QTableWidget>
#include <QTimerEvent>

#include "MetadataWidget.h"
#include "PanelLcdState.h"
#include "SettingData.h"
#include "SoftKeyWidget.h"

namespace {

int g_identifyTimeoutMs = 3000;

void setFontSize(QLabel *l, int px)
{
    l->setStyleSheet(QStringLiteral("font-size:%1px;").arg(px));
}

}  // namespace

void PanelLcdView::setIdentifyTimeoutMs(int ms)
{
    g_identifyTimeoutMs = ms;
}

PanelLcdView::PanelLcdView(bool screenMode)
    : QWidget(nullptr),
      m_imgAudio(QStringLiteral(":/KuvoCorvalManagerBrowser/Resources/IMG/icon_effect/audio1.png")),
      m_imgLoop(QStringLiteral(":/KuvoCorvalManagerBrowser/Resources/IMG/parts/icon_loop_sub.png"))
{
    m_bScreenMode = screenMode;
    ui.setupUi(this);
    ui.m_pgmGroup->hide();

    m_lblMessage = new QLabel(this);
    QPalette pal = m_lblMessage->palette();
    pal.setColor(QPalette::Window, Qt::black);
    pal.setColor(QPalette::WindowText, Qt::white);
    m_lblMessage->setPalette(pal);
    m_lblMessage->setAutoFillBackground(true);
    m_lblMessage->setWordWrap(true);
    m_lblMessage->hide();

    m_tblPlaylist = new QTableWidget(this);
    m_tblPlaylist->hide();
    m_tblPlaylist->setColumnCount(8);
    m_tblPlaylist->verticalHeader()->hide();
    m_tblPlaylist->setHorizontalHeaderLabels({QStringLiteral("Index"), QStringLiteral("Clip Name"),
                                              QStringLiteral("Duration"), QStringLiteral("Speed"),
                                              QStringLiteral("V FX"), QStringLiteral("Split"),
                                              QStringLiteral("A FX"), QString()});
    m_tblPlaylist->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tblPlaylist->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tblPlaylist->horizontalHeader()->setStyleSheet(
        QStringLiteral("QHeaderView{font-size:24px;} QHeaderView::section{font-size:24px;}"));
    m_tblPlaylist->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_tblPlaylist->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tblPlaylist->setAlternatingRowColors(true);
    m_tblPlaylist->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tblPlaylist->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_tblPlaylist->setMinimumWidth(1211);
    m_tblPlaylist->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_tblPlaylist->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_tblPlaylist->verticalHeader()->setDefaultSectionSize(40);

    ui.gridLayout->setContentsMargins(0, 4, 19, 8);
    SoftKeyWidget *const rows[2][4] = {{ui.m_keyA, ui.m_keyB, ui.m_keyC, ui.m_keyD},
                                       {ui.m_skeyA, ui.m_skeyB, ui.m_skeyC, ui.m_skeyD}};
    for (int menu = 0; menu < 2; ++menu)
        for (int i = 0; i < 4; ++i) {
            m_softKeyLabels.insert((menu << 16) | i, rows[menu][i]->lowerKey);
            m_softKeyLabels.insert((menu << 16) | (i + 4), rows[menu][i]->upperKey);
        }
    setWindowTitle(QStringLiteral("LCD"));
    ui.m_mainMenuOn->hide();
    ui.m_secMenuOn->hide();
    ui.m_labelStatusPgm1->setText(QString());
    ui.m_labelStatusPgm2->setText(QString());
    ui.m_tcAreaPgm1->hide();
    ui.m_tcAreaPgm2->hide();
    ui.m_lblProtectIndicatorPgm1->hide();
    ui.m_lblProtectIndicatorPgm2->hide();
}

PanelLcdView::~PanelLcdView()
{
    setState(nullptr);
}

bool PanelLcdView::settingsMode() const
{
    return m_pSetting && m_pSetting->m_bSettingsMode;
}

void PanelLcdView::connectState(bool on)
{
    PanelLcdState *s = m_pState;
    if (!on) {
        disconnect(s, nullptr, this, nullptr);
        return;
    }
    connect(s, &PanelLcdState::sigPgmInfoChanged, this, &PanelLcdView::slotPgmInfoChanged);
    connect(s, &PanelLcdState::sigPageChanged, this, &PanelLcdView::slotPageChanged);
    connect(s, &PanelLcdState::sigBankChanged, this, &PanelLcdView::slotBankChanged);
    connect(s, &PanelLcdState::sigActionChanged, this, &PanelLcdView::slotActionChanged);
    connect(s, &PanelLcdState::sigMenuChanged, this, &PanelLcdView::slotMenuChanged);
    connect(s, &PanelLcdState::sigMsgChanged, this, &PanelLcdView::slotMsgChanged);
    connect(s, &PanelLcdState::sigTitleChanged, this, &PanelLcdView::slotTitleChanged);
    connect(s, &PanelLcdState::sigPlaylistChanged, this, &PanelLcdView::slotPlaylistChanged);
    connect(s, &PanelLcdState::sigSoftKeyChanged, this, &PanelLcdView::slotSoftKeyChanged);
    connect(s, &PanelLcdState::sigPlaylistClipChanged, this, &PanelLcdView::slotPlaylistClipChanged);
    connect(s, &PanelLcdState::sigClipsLocChanged, this, &PanelLcdView::slotClipsLocChanged);
    connect(s, &PanelLcdState::sigCursorChanged, this, &PanelLcdView::slotCursorChanged);
    connect(s, &PanelLcdState::sigServerListChanged, this, &PanelLcdView::serverListChanged);
    connect(s, &PanelLcdState::sigServerChanged, this, &PanelLcdView::slotServerChanged);
    connect(s, &PanelLcdState::sigSearchResultChanged, this, &PanelLcdView::slotSearchResultChanged);
    connect(s, &PanelLcdState::sigMsgExChanged, this, &PanelLcdView::slotMsgExChanged);
}

void PanelLcdView::setState(PanelLcdState *state)
{
    m_pSetting = SettingData::current();
    if (!state) {
        if (m_pState) {
            connectState(false);
            m_pState = nullptr;
        }
        return;
    }
    if (m_pState)
        return;  // attached once; detach first to change
    m_pState = state;
    connectState(true);
    slotPageChanged();
    slotBankChanged();
    slotActionChanged();
    slotMenuChanged();
    slotMsgChanged();
    slotTitleChanged();
    if (!settingsMode())
        refreshPlaylist();
    slotClipsLocChanged();
    slotCursorChanged();
    slotPgmInfoChanged(1);
    slotPgmInfoChanged(2);
    slotServerChanged();
    slotSearchResultChanged();
    slotMsgExChanged();
    if (m_bScreenMode) {
        initScreenMode();
        m_bScreenReady = true;
    }
}

void PanelLcdView::initScreenMode()
{
    setMinimumSize(1280, 720);
    ui.m_keyGroup->setMinimumHeight(120);
    ui.m_keyGroup->setMaximumHeight(120);
    ui.m_skeyGroup->setMinimumHeight(120);
    ui.m_skeyGroup->setMaximumHeight(120);
    for (QLabel *l : {ui.m_labelTitle, ui.m_labelText1, ui.m_labelText2, ui.m_labelText3, ui.m_labelText4,
                      ui.m_labelText5}) {
        setFontSize(l, 42);
        l->setMinimumHeight(49);
    }
    m_tblPlaylist->setStyleSheet(QStringLiteral("font-size:36px;"));
    m_lblMessage->setStyleSheet(QStringLiteral("font-size:48px;"));
    updateAreas();
}

void PanelLcdView::setLayoutMode(int mode)
{
    if (!layout())
        return;
    m_iLayoutMode = mode;
    for (QWidget *w : {ui.m_skeyGroup, ui.m_keyGroup, ui.m_skeyWidget, ui.m_keyWidget})
        w->setMinimumWidth(664);
    const int applied = settingsMode() ? 1 : mode;
    if (applied == 0 || applied == 1) {
        for (QWidget *w : {ui.m_keyGroup, ui.m_skeyGroup, ui.m_textGroup})
            ui.gridLayout->removeWidget(w);
        if (applied == 0) {
            ui.gridLayout->addWidget(ui.m_textGroup, 0, 0, 1, 1);
            ui.gridLayout->addWidget(ui.m_skeyGroup, 1, 0, 1, 1);
            ui.gridLayout->addWidget(ui.m_keyGroup, 2, 0, 1, 1);
            ui.m_labelText3->show();
            ui.m_labelText4->hide();
            ui.m_labelText5->hide();
            ui.m_textGroup->setMaximumWidth(1240);
            ui.gridLayout->setContentsMargins(0, 4, 19, 8);
        } else {
            ui.gridLayout->addWidget(ui.m_textGroup, 0, 0, 1, 1);
            ui.gridLayout->addWidget(ui.m_skeyGroup, 0, 1, 1, 1);
            ui.gridLayout->addWidget(ui.m_keyGroup, 0, 2, 1, 1);
            ui.m_labelText3->hide();
            ui.m_labelText4->hide();
            ui.m_labelText5->hide();
            ui.m_textGroup->setMaximumWidth(520);
            ui.gridLayout->setContentsMargins(0, 7, 19, 8);
        }
    }
    slotActionChanged();
    slotMenuChanged();
}

void PanelLcdView::arrangeTextArea()
{
    QGridLayout *g = ui.gridLayout_2;
    g->setContentsMargins(20, 0, 0, 0);
    QLabel *const texts[] = {ui.m_labelTitle, ui.m_labelText1, ui.m_labelText2,
                             ui.m_labelText3, ui.m_labelText4, ui.m_labelText5};
    for (QLabel *l : texts)
        g->removeWidget(l);
    g->removeWidget(m_tblPlaylist);
    g->removeItem(ui.verticalSpacer);
    if (m_bScreenMode) {
        for (SoftKeyWidget *k : {ui.m_skeyA, ui.m_skeyB, ui.m_skeyC, ui.m_skeyD, ui.m_keyA, ui.m_keyB, ui.m_keyC,
                                 ui.m_keyD})
            k->setStyleSheet(k->styleSheet().replace(QStringLiteral("font-size: 15px"), QStringLiteral("font-size:36px")));
        ui.verticalSpacer_2->changeSize(20, 2, QSizePolicy::Minimum, QSizePolicy::Expanding);
    }
    for (QLabel *l : m_serverLabels) {
        g->removeWidget(l);
        delete l;
    }
    m_serverLabels.clear();
    const int cols = qMax(1, g->columnCount());
    g->addWidget(ui.m_labelTitle, 0, 0, 1, cols);
    g->addWidget(ui.m_labelText1, 1, 0, 1, cols);
    g->setVerticalSpacing(0);
    const int action = m_pState ? m_pState->m_iAction : 0;
    if (action == 8 || action == 9) {
        g->addWidget(ui.m_labelText2, 2, 0, 1, 1);
        g->addWidget(m_tblPlaylist, 3, 0, 1, 1);
    } else {
        g->addWidget(ui.m_labelText2, 2, 0, 1, 1);
        g->addWidget(ui.m_labelText3, 3, 0, 1, 1);
        g->addWidget(ui.m_labelText4, 4, 0, 1, 1);
        g->addItem(ui.verticalSpacer, 5, 0, 1, 1);
        g->addWidget(ui.m_labelText5, 6, 0, 1, 1);
    }
    m_tblPlaylist->hide();
}

void PanelLcdView::updateAreas()
{
    const int action = m_pState ? m_pState->m_iAction : 0;
    const bool content = action == 1 || action == 10 || action == 11;
    ui.m_textGroup->setVisible(!(m_bScreenMode && content));
    ui.m_pgmGroup->setVisible(m_bScreenMode && content);
    if (action != 1) {
        ui.m_tcAreaPgm1->hide();
        ui.m_tcAreaPgm2->hide();
    }
    update();
}

void PanelLcdView::slotActionChanged()
{
    if (!m_pState)
        return;
    arrangeTextArea();
    ui.m_labelTitle->setVisible(m_bScreenMode);
    ui.m_labelText1->setVisible(m_bScreenMode);
    for (QLabel *l : {ui.m_labelTitle, ui.m_labelText1, ui.m_labelText2, ui.m_labelText3, ui.m_labelText4,
                      ui.m_labelText5})
        l->setText(QString());
    const int action = m_pState->m_iAction;
    if (action == 1) {
        showPageLine();
        showMessageLine();
        refreshPlaylist();
    } else if (action == 8 || action == 9 || action == 10 || action == 11) {
        refreshPlaylist();
    } else if (action == 3) {
        showTitle();
        serverListChanged();
    }
    ui.m_metadataGroup->m_iAction = action;
    if (m_bScreenMode)
        arrangeChannelArea();
    updateAreas();
    if (m_bScreenMode) {
        const int px = action == 8 || action == 9 ? 36 : 42;
        for (QLabel *l : {ui.m_labelTitle, ui.m_labelText1, ui.m_labelText2, ui.m_labelText3, ui.m_labelText4,
                          ui.m_labelText5})
            setFontSize(l, px);
    }
}

void PanelLcdView::showPageLine()
{
    if (!m_pState || m_pState->m_iAction != 1)
        return;
    showPgmInfos();
    const QString page = QStringLiteral("Page %1").arg(lcdPageNumberText(m_pState->m_iPage));
    const QString bank = QStringLiteral("Bank %1").arg(lcdBankNumberText(m_pState->m_iBank));
    if (m_iLayoutMode == 0) {
        showTitle();
        ui.m_labelText1->setText(page + QLatin1Char(' ') + bank + QString(m_bScreenMode ? 5 : 20, QLatin1Char(' ')));
    } else if (m_iLayoutMode == 1) {
        ui.m_labelTitle->setText(page + QLatin1Char(' ') + bank + QStringLiteral(" / ") + m_pState->m_strServer);
        ui.m_labelText1->setText(QString());
    }
}

void PanelLcdView::slotPageChanged() { showPageLine(); }
void PanelLcdView::slotBankChanged() { showPageLine(); }
void PanelLcdView::slotClipsLocChanged() { showPageLine(); }
void PanelLcdView::slotServerChanged() { showPageLine(); }
void PanelLcdView::serverChanged() { showPageLine(); }

void PanelLcdView::showTitle()
{
    if (!m_pState)
        return;
    const int action = m_pState->m_iAction;
    const QString &title = m_pState->m_strTitle;
    if (title.startsWith(QLatin1String("PGM")) && action == 1 && m_iLayoutMode == 1)
        return;
    const QStringList lines = title.split(QLatin1Char('\n'));
    if (lines.size() == 1) {
        if (m_bScreenMode && action != 8 && action != 9)
            ui.m_labelTitle->setText(title);
        if (action == 10 || action == 11)
            ui.m_metadataGroup->m_labelTitle->setText(title);
        return;
    }
    if (!m_bScreenMode)
        return;
    ui.m_labelTitle->setText(lines.at(0));
    ui.m_labelText1->setText(lines.at(1));
    if (lines.size() >= 3) {
        QString line = lines.at(2);
        if (!line.contains(QLatin1String("&nbsp"))) {
            const QFontMetrics fm(ui.m_labelText2->font());
            if (fm.horizontalAdvance(line) > ui.m_labelText2->width())
                line = fm.elidedText(line, Qt::ElideRight, ui.m_labelText2->width());
        }
        ui.m_labelText2->setText(line);
    } else if (m_iLayoutMode != 1) {
        ui.m_labelText2->setText(QString());
    }
    ui.m_labelText3->setText(lines.size() >= 4 ? lines.at(3) : QString());
    ui.m_labelText4->setText(lines.size() >= 5 ? lines.at(4) : QString());
    if (action == 1) {
        ui.m_labelText3->setText(QString());
        ui.m_labelText4->setText(QString());
    }
}

bool PanelLcdView::cursorMarkShown() const
{
    if (!m_pState)
        return false;
    const int action = m_pState->m_iAction;
    return action == 5 || (action == 11 && ui.m_metadataGroup->m_iDateMode == 1);
}

void PanelLcdView::updateCursorMark()
{
    if (!m_bScreenMode || !cursorMarkShown())
        return;
    QString line = m_pState->m_strTitle.section(QLatin1Char('\n'), 0, 0);
    // The first word and the blanks after it come before the digits.
    int s = line.indexOf(QLatin1Char(' '));
    if (s < 0)
        s = line.size();
    while (s < line.size() && line.at(s) == QLatin1Char(' '))
        ++s;
    const int n = m_pState->m_iCursor - m_pState->m_iCursorBase;
    const int pos = s + n + n / 2;
    if (pos < 0 || pos >= line.size())
        return;
    const QString marked = QStringLiteral("<u>%1</u>").arg(line.at(pos));
    QString head = line.left(pos);
    QString tail = line.mid(pos + 1);
    head.replace(QLatin1Char(' '), QStringLiteral("&nbsp;"));
    tail.replace(QLatin1Char(' '), QStringLiteral("&nbsp;"));
    const QString text = head + marked + tail;
    ui.m_labelTitle->setText(text);
    if (m_pState->m_iAction == 11)
        ui.m_metadataGroup->m_labelTitle->setText(text);
}

void PanelLcdView::slotTitleChanged()
{
    showTitle();
    updateCursorMark();
}

void PanelLcdView::slotCursorChanged()
{
    updateCursorMark();
}

void PanelLcdView::showMessageLine()
{
    if (!m_pState || !m_bScreenMode)
        return;
    const QString &msg = m_pState->m_strMsg;
    if (m_iLayoutMode == 0)
        ui.m_labelText5->setText(msg);
    else if (m_iLayoutMode == 1 && m_pState->m_iAction != 1)
        ui.m_labelText2->setText(msg);
}

void PanelLcdView::slotMsgChanged()
{
    if (!m_pState)
        return;
    if (!handleMsgCommand(m_pState->m_strMsg))
        showMessageLine();
}

void PanelLcdView::refreshSoftKey(int menu, int key)
{
    SoftKeyLabel *l = m_softKeyLabels.value((menu << 16) | key);
    if (!l || !m_pState || menu < 0 || menu > 1 || key < 0 || key > 7)
        return;
    const SoftKeyInfo &info = m_pState->m_softKeys[menu][key];
    l->setText(info.text);
    l->active = menu == m_pState->m_iMenu;
    l->highlighted = info.highlighted;
    l->updateStyle();
}

void PanelLcdView::slotMenuChanged()
{
    if (!m_pState)
        return;
    const int m = m_pState->m_iMenu;
    ui.m_keyGroup->setEnabled(m == 0);
    ui.m_skeyGroup->setEnabled(m == 1);
    const bool both = m_iLayoutMode != 0 || m_bScreenMode || settingsMode();
    ui.m_keyGroup->setVisible(both || m == 0);
    ui.m_skeyGroup->setVisible(both || m == 1);
    for (int menu = 0; menu < 2; ++menu)
        for (int key = 0; key < 8; ++key)
            refreshSoftKey(menu, key);
}

void PanelLcdView::slotSoftKeyChanged(int iMenu, int iKey)
{
    refreshSoftKey(iMenu, iKey);
}

void PanelLcdView::placeMessage()
{
    QRect r = rect();
    if (m_iMsgTimeout == -2)
        r.setBottom(r.bottom() - 260);
    m_lblMessage->setGeometry(r);
}

void PanelLcdView::showMessage(const QString &text, int timeoutMs)
{
    m_iMsgTimeout = timeoutMs;
    placeMessage();
    m_lblMessage->setAlignment(Qt::AlignCenter);
    m_lblMessage->setText(text);
    m_lblMessage->show();
    m_lblMessage->raise();
    if (m_iMsgTimer != -1) {
        killTimer(m_iMsgTimer);
        // A message that replaces the identification ends it, so that the
        // next request can identify again.
        if (m_iMsgTimer == m_iIdentifyTimer)
            m_iIdentifyTimer = -1;
        m_iMsgTimer = -1;
    }
    if (timeoutMs >= 1)
        m_iMsgTimer = startTimer(timeoutMs);
    else if (text.isEmpty())
        m_lblMessage->hide();
}

void PanelLcdView::hideMessage()
{
    m_lblMessage->hide();
    m_lblMessage->setText(QString());
}

void PanelLcdView::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_iMsgTimer || m_iMsgTimer == -1)
        return;
    killTimer(m_iMsgTimer);
    m_iMsgTimer = -1;
    if (event->timerId() == m_iIdentifyTimer) {
        m_iIdentifyTimer = -1;
        if (m_bScreenMode)
            showMessage(m_strSavedMsg, m_iMsgTimeout);
        else
            m_lblMessage->hide();
        return;
    }
    m_lblMessage->hide();
}

void PanelLcdView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeMessage();
    const int w = m_tblPlaylist->width();
    const int percent[8] = {9, 22, 18, 8, 12, 12, 12, 12};
    for (int c = 0; c < 8; ++c)
        m_tblPlaylist->setColumnWidth(c, w * percent[c] / 100);
    slotPgmInfoChanged(1);
    slotPgmInfoChanged(2);
}

void PanelLcdView::setScreen(QScreen *screen)
{
    if (!screen) {
        if (m_pScreen)
            disconnect(m_pScreen, nullptr, this, nullptr);
        m_pScreen = nullptr;
        hide();
        return;
    }
    if (screen != m_pScreen) {
        if (m_pScreen)
            disconnect(m_pScreen, nullptr, this, nullptr);
        m_pScreen = screen;
        connect(screen, &QObject::destroyed, this, &PanelLcdView::screenRemoved);
    }
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    const QRect g = screen->geometry();
    move(g.topLeft());
    resize(g.size());
    setMinimumSize(g.size());
    setMaximumSize(g.size());
}

void PanelLcdView::screenRemoved()
{
    hide();
    m_pScreen = nullptr;
}

void PanelLcdView::identifyScreen()
{
    if (m_iIdentifyTimer != -1)
        return;
    m_strSavedMsg = m_lblMessage->text();
    QString text;
    if (m_pScreen) {
        const QList<QScreen *> screens = QGuiApplication::screens();
        const int i = screens.indexOf(m_pScreen);
        if (i < 1)
            return;
        text = QStringLiteral("Submonitor %1").arg(i);
    } else {
        text = QStringLiteral("Main Monitor");
    }
    const int keep = m_iMsgTimeout;
    showMessage(text, g_identifyTimeoutMs);
    m_iMsgTimeout = keep;
    m_iIdentifyTimer = m_iMsgTimer;
}
