#include "ClipName.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOption>
#include <QToolButton>

#include "AppClipObj.h"
#include "ClipNameEdit.h"
#include "SettingData.h"

namespace {

const char kFullWord[] = "fullWord";
constexpr int kElideMargin = 9;
constexpr int kClearButtonWidth = 40;
const char kWordStyle[] = "font-size: 24px;";

QString elideToWidth(const QString &text, int width, bool *elided)
{
    const QFontMetrics fm(QFont(QStringLiteral("Arial"), 18));
    *elided = fm.horizontalAdvance(text) > width;
    return *elided ? fm.elidedText(text, Qt::ElideRight, width) : text;
}

QRect frameAround(const QWidget *panel, const QWidget *w, int extraRight)
{
    const QPoint tl = w->mapTo(panel, QPoint(0, 0));
    return QRect(QPoint(tl.x() - 1, tl.y() - 1), QPoint(tl.x() + w->width() - 1 + extraRight, tl.y() + w->height() - 1));
}

}  // namespace

ClipName::ClipName(QWidget *parent) : QWidget(parent)
{
    m_ui.setupUi(this);
    m_grpCategory0 = new QButtonGroup(this);
    m_grpCategory0->setExclusive(true);
    m_grpRanking = new QButtonGroup(this);
    m_grpRanking->setExclusive(true);
    m_pFocusInput = m_ui.m_txtInputName;

    m_pConfig = getClipNameConfig();
    refreshPageTabTexts();
    refreshWordButtonTexts();

    m_pFileDialog = new QFileDialog(this, QString(), SettingData::getAppDataPath(), tr("TXT files (*.xml *.kwd)"));

    for (QWidget *w : {static_cast<QWidget *>(m_ui.m_txtInputBtnText), static_cast<QWidget *>(m_ui.m_txtInputMemo),
                       static_cast<QWidget *>(m_ui.m_txtInputName)})
        w->installEventFilter(this);
    m_ui.m_labelCopyMode->hide();
    m_ui.m_btnCopyMode->show();

    m_ui.m_btnClearAllKWDText->setText(QStringLiteral(" All"));
    m_ui.m_btnClearAllKWDText->setIconSize(QSize(18, 18));
    m_ui.m_btnClearAllKWDText->setIcon(QIcon(QStringLiteral(
        ":/KuvoCorvalManagerBrowser/Resources/IMG/png/titlebar/active/close button/icon_window_close.png")));
    m_ui.m_btnClearAllKWDText->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);

    for (QLineEdit *e : m_ui.m_txtInputKWD)
        m_lstKWDEdits << e;
    for (QPushButton *b : m_ui.m_btnColour)
        m_lstColorBtns << b;
    for (QPushButton *b : m_ui.m_btnRanking)
        m_lstRankingBtns << b;
    m_lstInputs << m_ui.m_txtInputName;
    for (QLineEdit *e : m_lstKWDEdits)
        m_lstInputs << e;
    m_lstInputs << m_ui.m_txtInputMemo;
    m_lstRatingColorBtns << m_lstRankingBtns << m_lstColorBtns;
    update();

    for (QLineEdit *e : m_lstKWDEdits) {
        e->installEventFilter(this);
        e->setContextMenuPolicy(Qt::NoContextMenu);
        e->setReadOnly(true);
    }
    for (QPushButton *b : m_lstRankingBtns) {
        b->installEventFilter(this);
        m_grpRanking->addButton(b);
    }
    for (QPushButton *b : m_lstColorBtns)
        b->installEventFilter(this);

    buildWordGrid(m_ui.m_widgetCategory1, m_ui.m_category1GridLayout, 1, kGrid1Columns);
    buildWordGrid(m_ui.m_widgetCategory2, m_ui.m_category2GridLayout, 2, kGrid2Columns);

    // Keyboard navigation order: per row its tab, then grid 1, then grid 2.
    for (int row = 0; row < kGridRows; ++row) {
        if (row < Ui::ClipName::kPages)
            m_lstNaviBtns << m_ui.m_btnCategory[row];
        for (int c = 0; c < kGrid1Columns; ++c)
            m_lstNaviBtns << wordButton(1, row, c);
        for (int c = 0; c < kGrid2Columns; ++c)
            m_lstNaviBtns << wordButton(2, row, c);
    }

    for (QPushButton *tab : m_ui.m_widgetCategory0->findChildren<QPushButton *>()) {
        m_grpCategory0->addButton(tab);
        tab->setCheckable(true);
        tab->setFixedSize(kWordButtonWidth, kWordButtonHeight);
        tab->setStyleSheet(QLatin1String(kWordStyle));
        connect(tab, &QPushButton::clicked, this, &ClipName::slotCategory0BtnClicked);
    }
    m_ui.m_txtInputBtnText->setFixedSize(kWordButtonWidth, kWordButtonHeight);
    m_ui.m_txtInputBtnText->setStyleSheet(QLatin1String(kWordStyle));
    m_ui.m_txtInputBtnText->hide();

    // Stand-ins of the view toggles until the metadata view has its own.
    m_btnView1 = new QPushButton(this);
    m_btnView1->setObjectName(QStringLiteral("m_btnView1"));
    m_btnView2 = new QPushButton(this);
    m_btnView2->setObjectName(QStringLiteral("m_btnView2"));
    for (QPushButton *b : {m_btnView1, m_btnView2}) {
        b->setCheckable(true);
        b->hide();
    }

    m_ui.m_btnCategory[0]->click();
}

ClipName::~ClipName()
{
    delete m_pFileDialog;
    m_pFileDialog = nullptr;
    if (m_pConfig)
        releaseClipNameConfig();  // writes the store to the data folder
}

void ClipName::buildWordGrid(QWidget *parent, QGridLayout *grid, int category, int columns)
{
    for (int row = 0; row < kGridRows; ++row)
        for (int c = 0; c < columns; ++c) {
            auto *b = new QPushButton(parent);
            b->setObjectName(QStringLiteral("m_btnCategory%1_%2_%3").arg(category).arg(row).arg(c));
            grid->addWidget(b, row, c);
            b->setFixedSize(kWordButtonWidth, kWordButtonHeight);
            b->setStyleSheet(QLatin1String(kWordStyle));
            b->setFocusPolicy(Qt::ClickFocus);
            connect(b, &QPushButton::clicked, this, &ClipName::slotNameBtnClick);
        }
}

QPushButton *ClipName::wordButton(int category, int row, int column) const
{
    const QWidget *parent = category == 1 ? m_ui.m_widgetCategory1 : category == 2 ? m_ui.m_widgetCategory2 : nullptr;
    if (!parent)
        return nullptr;
    return parent->findChild<QPushButton *>(QStringLiteral("m_btnCategory%1_%2_%3").arg(category).arg(row).arg(column),
                                            Qt::FindDirectChildrenOnly);
}

QCheckBox *ClipName::addSpaceBox(int index) const
{
    switch (index) {
    case 0: return m_ui.m_chkAddSpace0;
    case 1: return m_ui.m_chkAddSpace1;
    case 2: return m_ui.m_chkAddSpace2;
    default: return nullptr;
    }
}

QCheckBox *ClipName::optionBox(int type) const
{
    switch (type) {
    case 0: return m_ui.m_chkChooseName;
    case 1: return m_ui.m_chkChooseKWD;
    case 2: return m_ui.m_chkChooseMemo;
    default: return nullptr;
    }
}

void ClipName::setAddSpace(const QMap<int, bool> &addSpace)
{
    for (auto it = addSpace.constBegin(); it != addSpace.constEnd(); ++it) {
        m_mapAddSpace[it.key()] = it.value();
        if (QCheckBox *box = addSpaceBox(it.key()))
            box->setChecked(it.value());
    }
}

void ClipName::setChoose(const QMap<int, bool> &choose)
{
    for (auto it = choose.constBegin(); it != choose.constEnd(); ++it) {
        m_mapChooseType[it.key()] = it.value();
        if (QCheckBox *box = optionBox(it.key()))
            box->setChecked(it.value());
    }
}

void ClipName::setEditedClips(const QVector<AppClipObj *> &clips, AppClipObj *single)
{
    m_vecSelectTargets = clips;
    m_pLoadTarget = single;
    ++m_iTargetChanges;
    updateNameEdit();
}

void ClipName::updateMetadataView(int) { ++m_iMetadataRefreshes; }

void ClipName::updateNameEdit()
{
    const AppClipObj *clip = m_pLoadTarget ? m_pLoadTarget : m_pPgmClip;
    m_ui.m_txtInputName->setText(clip ? clip->clipName : QString());
}

void ClipName::refreshNameOf(const QString &clipId)
{
    const AppClipObj *clip = m_pLoadTarget ? m_pLoadTarget : m_pPgmClip;
    if (clip && clip->clipIdText == clipId)
        updateNameEdit();
}

QString ClipName::nameText() const { return m_ui.m_txtInputName->text(); }

QString ClipName::fullWord(const QObject *widget)
{
    const QVariant v = widget->property(kFullWord);
    if (v.isValid())
        return v.toString();
    if (auto *b = qobject_cast<const QAbstractButton *>(widget))
        return b->text();
    if (auto *e = qobject_cast<const QLineEdit *>(widget))
        return e->text();
    return QString();
}

void ClipName::setWordButtonText(QPushButton *btn, const QString &word)
{
    btn->setProperty(kFullWord, word);
    bool elided = false;
    QString shown = elideToWidth(word, btn->width() - kElideMargin, &elided);
    btn->setToolTip(elided ? word : QString());
    shown.replace(QLatin1Char('&'), QStringLiteral("&&"));  // literal, not a shortcut mark
    btn->setText(shown);
}

void ClipName::setElidedLineEditText(QLineEdit *edit, const QString &text)
{
    edit->setProperty(kFullWord, text);
    bool elided = false;
    edit->setText(elideToWidth(text, edit->width() - kElideMargin, &elided));
    edit->setToolTip(elided ? text : QString());
}

int ClipName::currentPage() const
{
    if (!m_pCurrentTab)
        return 0;
    return m_pCurrentTab->objectName().section(QLatin1Char('_'), 1, 1).right(1).toInt();
}

ClipNameKey ClipName::wordKey(const QPushButton *btn) const
{
    ClipNameKey key;
    const QString name = btn->objectName();
    const QString parentName = btn->parentWidget() ? btn->parentWidget()->objectName() : QString();
    key.category = parentName.right(1).toInt();
    if (key.category == 0) {
        key.page = name.section(QLatin1Char('_'), 1, 1).right(1).toInt();
        return key;
    }
    key.row = name.section(QLatin1Char('_'), 2, 2).toInt();
    key.column = name.section(QLatin1Char('_'), 3, 3).toInt();
    key.page = currentPage();
    return key;
}

void ClipName::refreshPageTabTexts()
{
    for (QPushButton *tab : m_ui.m_btnCategory)
        setWordButtonText(tab, m_pConfig ? m_pConfig->value(wordKey(tab)) : QString());
}

void ClipName::refreshWordButtonTexts()
{
    for (QWidget *grid : {m_ui.m_widgetCategory1, m_ui.m_widgetCategory2})
        for (QPushButton *b : grid->findChildren<QPushButton *>(QString(), Qt::FindDirectChildrenOnly))
            setWordButtonText(b, m_pConfig ? m_pConfig->value(wordKey(b)) : QString());
}

void ClipName::clearWordButtonTexts()
{
    for (QWidget *w : {m_ui.m_widgetCategory0, m_ui.m_widgetCategory1, m_ui.m_widgetCategory2})
        for (QPushButton *b : w->findChildren<QPushButton *>(QString(), Qt::FindDirectChildrenOnly))
            setWordButtonText(b, QString());
}

void ClipName::slotCategory0BtnClicked()
{
    auto *tab = qobject_cast<QPushButton *>(sender());
    if (!tab)
        return;
    if (tab != m_pCurrentTab && !m_bEditMode) {
        m_pCurrentBtn = tab;
        update();
        m_pCurrentTab = tab;
        refreshWordButtonTexts();
        return;
    }
    if (m_bEditMode && m_pCurrentTab)
        m_pCurrentTab->setChecked(true);  // the page stays while editing
    slotNameBtnClick();
}

void ClipName::slotNameBtnClick()
{
    auto *btn = qobject_cast<QPushButton *>(sender());
    if (!btn)
        return;
    m_pCurrentBtn = btn;
    m_strLastWord = fullWord(btn);
    update();
}

void ClipName::setLabelCopyModeText(QString str)
{
    m_ui.m_labelCopyMode->setText(str);
    m_ui.m_btnCopyMode->setText(str);
}

bool ClipName::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn) {
        auto *w = qobject_cast<QWidget *>(watched);
        auto *btn = qobject_cast<QPushButton *>(watched);
        if (w == m_ui.m_txtInputName) {
            m_iFocusSection = 0;
            m_pFocusInput = w;
        } else if (m_lstKWDEdits.contains(qobject_cast<QLineEdit *>(watched))) {
            m_iFocusSection = 1;
            m_pFocusInput = w;
        } else if (w == m_ui.m_txtInputMemo) {
            m_iFocusSection = 2;
            m_pFocusInput = w;
        } else if (btn && m_lstRankingBtns.contains(btn)) {
            m_iFocusSection = 3;
            m_pFocusButton = btn;
        } else if (btn && m_lstColorBtns.contains(btn)) {
            m_iFocusSection = 4;
            m_pFocusButton = btn;
        }
        update();
    }
    return QWidget::eventFilter(watched, event);
}

void ClipName::focusPreviousField()
{
    if (!m_pFocusInput)
        return;
    QWidget *target = nullptr;
    if (m_iFocusSection <= 2) {
        const int i = m_lstInputs.indexOf(m_pFocusInput);
        target = i > 0 ? m_lstInputs.at(i - 1) : static_cast<QWidget *>(m_lstRatingColorBtns.last());
    } else if (m_pFocusButton) {
        const int i = m_lstRatingColorBtns.indexOf(m_pFocusButton);
        target = i > 0 ? static_cast<QWidget *>(m_lstRatingColorBtns.at(i - 1)) : m_lstInputs.last();
    }
    if (target)
        target->setFocus(Qt::OtherFocusReason);
    update();
}

void ClipName::paintEvent(QPaintEvent *)
{
    QStyleOption opt;
    opt.initFrom(this);
    QPainter p(this);
    style()->drawPrimitive(QStyle::PE_Widget, &opt, &p, this);
    p.setPen(Qt::green);
    if (m_iFocusSection >= 3 && m_pFocusButton)
        p.drawRect(frameAround(this, m_pFocusButton, 0));
    else if (m_pFocusInput)
        p.drawRect(frameAround(this, m_pFocusInput, kClearButtonWidth));
    if (m_pCurrentBtn)
        p.drawRect(frameAround(this, m_pCurrentBtn, 0));
}
