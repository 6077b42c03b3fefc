#include "CutOutWidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QSpacerItem>
#include <QStandardItemModel>
#include <QStyleOption>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

#include "CutoutZoomWidget.h"
#include "SettingData.h"
#include "StillItem.h"

namespace {

const QColor kColourA(59, 59, 59);
const QColor kColourB(52, 52, 52);

QString tr_(const char *text) { return QCoreApplication::translate("CutOutWidget", text); }

QString cellText(float value) { return QStringLiteral(" %1").arg(double(value), 0, 'g', 6); }

// Index a preset button stands for: the last digit of its object name.
int buttonIndex(const QObject *button)
{
    const QString name = button ? button->objectName() : QString();
    if (name.isEmpty() || !name.back().isDigit())
        return 0;
    return name.back().digitValue();
}

QString liveButtonStyle()
{
    const QString plain = QStringLiteral(":/KuvoCorvalManagerBrowser/Resources/IMG/png/button/normal/normal/height 38/fixed width/width 64/");
    const QString toggle = QStringLiteral(":/KuvoCorvalManagerBrowser/Resources/IMG/png/button/toggle/normal/height 38/fixed width/width 64/");
    auto rules = [](const QString &sel, const QString &dir) {
        return QStringLiteral("%1{border-image:url(%2rest.png);}"
                              "%1:hover{border-image:url(%2hover.png);}"
                              "%1:pressed{border-image:url(%2pressed.png);}"
                              "%1:disabled{border-image:url(%2disabled.png);}")
            .arg(sel, dir);
    };
    return rules(QStringLiteral("QPushButton"), plain)
        + rules(QStringLiteral("QPushButton:checkable:checked"), toggle + QStringLiteral("selected/"))
        + rules(QStringLiteral("QPushButton:checkable:!checked"), toggle + QStringLiteral("unselected/"));
}

QPushButton *fixedButton(QWidget *parent, const char *name, const QString &text, int w, int h)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setFixedSize(w, h);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

}  // namespace

CutOutWidget::CutOutWidget(QWidget *parent) : QWidget(parent)
{
    setupForm();
    installEventFilter(this);

    m_pModel = new QStandardItemModel(0, 5);
    m_tableKeyFrame->setModel(m_pModel);
    m_pModel->setHorizontalHeaderLabels(
        {tr_("TC"), tr_("X Position"), tr_("Y Position"), tr_("Zoom"), tr_("Still")});
    QHeaderView *header = m_tableKeyFrame->horizontalHeader();
    header->setFixedHeight(24);
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setSectionsClickable(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_tableKeyFrame->verticalHeader()->hide();
    m_tableKeyFrame->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_tableKeyFrame->verticalHeader()->setDefaultSectionSize(42);
    m_tableKeyFrame->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tableKeyFrame->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_btnMark->hide();

    connect(m_btnDelete, &QPushButton::clicked, this, &CutOutWidget::slotDeleteItem);
    connect(m_btnDeleteBig, &QPushButton::clicked, this, &CutOutWidget::slotDeleteItem);
    connect(m_btnDeleteAll, &QPushButton::clicked, this, &CutOutWidget::slotDeleteAll);
    connect(m_btnDeleteAllBig, &QPushButton::clicked, this, &CutOutWidget::slotDeleteAll);
    connect(m_btnCopyPrev, &QPushButton::clicked, this, &CutOutWidget::slotCopyPrev);
    connect(m_btnCopyPrevBig, &QPushButton::clicked, this, &CutOutWidget::slotCopyPrev);
    connect(m_btnMark, &QPushButton::clicked, this, &CutOutWidget::slotMark);
    connect(m_tableKeyFrame, &QTableView::clicked, this, &CutOutWidget::slotItemDoubleClicked);
    connect(m_tableKeyFrame, &QTableView::doubleClicked, this, &CutOutWidget::slotItemDoubleClicked);
    connect(m_pModel, &QAbstractItemModel::layoutChanged, this, &CutOutWidget::layoutChanged);
}

CutOutWidget::~CutOutWidget()
{
    // The still items go with the table view; the model is ours.
    m_tableKeyFrame->setModel(nullptr);
    delete m_pModel;
}

void CutOutWidget::setupForm()
{
    setObjectName(QStringLiteral("CutOutWidget"));
    setWindowTitle(tr_("CutOutWidget"));
    resize(712, 453);
    setFocusPolicy(Qt::ClickFocus);
    auto *formLayout = new QHBoxLayout(this);
    formLayout->setSpacing(0);
    formLayout->setContentsMargins(0, 0, 0, 0);

    m_titleWidget = new QWidget(this);
    m_titleWidget->setObjectName(QStringLiteral("m_titleWidget"));
    m_titleWidget->setFixedWidth(38);
    auto *titleLayout = new QVBoxLayout(m_titleWidget);
    titleLayout->setSpacing(0);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    titleLayout->addItem(new QSpacerItem(17, 47, QSizePolicy::Minimum, QSizePolicy::Expanding));
    for (int i = 0; i < 10; ++i) {
        auto *l = new QLabel(m_titleWidget);
        l->setObjectName(QStringLiteral("m_CutOutNum%1").arg(i + 1));
        l->setMinimumSize(20, 20);
        l->setAlignment(Qt::AlignCenter);
        titleLayout->addWidget(l);
        m_CutOutNum[i] = l;
    }
    titleLayout->addItem(new QSpacerItem(17, 47, QSizePolicy::Minimum, QSizePolicy::Expanding));
    formLayout->addWidget(m_titleWidget);

    m_cutoutWidget = new QWidget(this);
    m_cutoutWidget->setObjectName(QStringLiteral("m_cutoutWidget"));
    auto *cutoutLayout = new QVBoxLayout(m_cutoutWidget);
    cutoutLayout->setSpacing(0);
    cutoutLayout->setContentsMargins(0, 0, 0, 0);
    formLayout->addWidget(m_cutoutWidget);

    widget_11 = new QWidget(m_cutoutWidget);
    widget_11->setObjectName(QStringLiteral("widget_11"));
    auto *tableRow = new QHBoxLayout(widget_11);
    tableRow->setSpacing(0);
    tableRow->setContentsMargins(0, 0, 0, 0);
    m_tableKeyFrame = new QTableView(widget_11);
    m_tableKeyFrame->setObjectName(QStringLiteral("m_tableKeyFrame"));
    m_tableKeyFrame->setFixedWidth(584);
    m_tableKeyFrame->setFocusPolicy(Qt::NoFocus);
    m_tableKeyFrame->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_tableKeyFrame->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tableKeyFrame->setAlternatingRowColors(false);
    tableRow->addWidget(m_tableKeyFrame);
    m_btnwidget = new QWidget(widget_11);
    m_btnwidget->setObjectName(QStringLiteral("m_btnwidget"));
    m_btnwidget->setFixedWidth(90);
    auto *sideButtons = new QVBoxLayout(m_btnwidget);
    sideButtons->setSpacing(8);
    sideButtons->setContentsMargins(10, 0, 0, 0);
    m_btnCopyPrev = fixedButton(m_btnwidget, "m_btnCopyPrev", tr_(" Copy Prev"), 80, 35);
    sideButtons->addWidget(m_btnCopyPrev);
    sideButtons->addItem(new QSpacerItem(20, 321, QSizePolicy::Minimum, QSizePolicy::Expanding));
    m_btnDelete = fixedButton(m_btnwidget, "m_btnDelete", tr_("Delete"), 80, 35);
    sideButtons->addWidget(m_btnDelete);
    m_btnDeleteAll = fixedButton(m_btnwidget, "m_btnDeleteAll", tr_("Delete All"), 80, 35);
    sideButtons->addWidget(m_btnDeleteAll);
    tableRow->addWidget(m_btnwidget);
    cutoutLayout->addWidget(widget_11);

    m_btnwidgetBig = new QWidget(m_cutoutWidget);
    m_btnwidgetBig->setObjectName(QStringLiteral("m_btnwidgetBig"));
    m_btnwidgetBig->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_btnwidgetBig->setFixedHeight(54);
    auto *bigButtons = new QHBoxLayout(m_btnwidgetBig);
    bigButtons->setSpacing(6);
    bigButtons->setContentsMargins(0, 12, 0, 0);
    m_btnMark = fixedButton(m_btnwidgetBig, "m_btnMark", tr_("Mark"), 96, 38);
    bigButtons->addWidget(m_btnMark);
    m_btnCopyPrevBig = fixedButton(m_btnwidgetBig, "m_btnCopyPrevBig", tr_(" Copy Prev"), 116, 38);
    bigButtons->addWidget(m_btnCopyPrevBig);
    bigButtons->addItem(new QSpacerItem(1008, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_btnDeleteBig = fixedButton(m_btnwidgetBig, "m_btnDeleteBig", tr_("Delete"), 96, 38);
    bigButtons->addWidget(m_btnDeleteBig);
    m_btnDeleteAllBig = fixedButton(m_btnwidgetBig, "m_btnDeleteAllBig", tr_("Delete All"), 96, 38);
    bigButtons->addWidget(m_btnDeleteAllBig);
    cutoutLayout->addWidget(m_btnwidgetBig);
}

bool CutOutWidget::stillCheckLocked() const
{
    return m_bRecordTrain || !m_bEditEnabled || m_bClipCreating || m_bClipStillLocked;
}

void CutOutWidget::writeRow(int row, const CutoutKeyPoint &kp, bool stillRow)
{
    if (m_pModel->rowCount() <= row)
        m_pModel->setRowCount(row + 1);
    const QString tc = stillRow ? QString() : QStringLiteral(" %1").arg(kp.strTc);
    m_pModel->setItem(row, 0, new QStandardItem(tc));
    m_pModel->setItem(row, 1, new QStandardItem(cellText(stillRow ? kp.stillX : kp.x)));
    m_pModel->setItem(row, 2, new QStandardItem(cellText(stillRow ? kp.stillY : kp.y)));
    m_pModel->setItem(row, 3, new QStandardItem(cellText(stillRow ? kp.stillZoom : kp.zoom) + QLatin1Char('%')));
}

void CutOutWidget::colourRow(int row, const QColor &colour)
{
    for (int c = 0; c < 4; ++c)
        if (QStandardItem *item = m_pModel->item(row, c))
            item->setBackground(QBrush(colour));
}

StillItem *CutOutWidget::newStillItem(int row)
{
    auto *item = new StillItem(m_tableKeyFrame, row);
    connect(item, &StillItem::sigChkStillChanged, this, &CutOutWidget::slotChkStillChanged);
    return item;
}

void CutOutWidget::removeRowAt(int row)
{
    m_pModel->removeRow(row);
    if (row < m_stillItems.size())
        delete m_stillItems.takeAt(row);
}

int CutOutWidget::stillRowsAbove(int row, bool onlyButtonOn) const
{
    int n = 0;
    for (int r = 0; r < row && r < m_stillItems.size(); ++r)
        if (m_stillItems[r]->m_bStillRow && (!onlyButtonOn || m_stillItems[r]->m_bBtnChecked))
            ++n;
    return n;
}

void CutOutWidget::setKeyFrames(QMap<int, CutoutKeyPoint> keyFrames, QString strSelectTc)
{
    const int n = std::min(int(m_stillItems.size()), m_pModel->rowCount());
    const int k = keyFrames.size();
    for (int r = n - 1; r >= k; --r)
        removeRowAt(r);

    const bool locked = stillCheckLocked();
    auto itemAt = [this](int row) {
        if (row < m_stillItems.size())
            return m_stillItems[row];
        StillItem *item = newStillItem(row);
        m_stillItems.append(item);
        m_tableKeyFrame->setIndexWidget(m_pModel->index(row, 4), item);
        return item;
    };

    QColor colour = kColourA;
    int u = 0;
    int select = -1;
    for (const CutoutKeyPoint &kp : keyFrames) {
        writeRow(u, kp, false);
        StillItem *item = itemAt(u);
        item->m_chkStill->setEnabled(!locked);
        item->m_bStillRow = false;
        item->m_chkStill->show();
        item->m_btnStill->hide();
        item->m_bBtnChecked = false;
        item->m_btnStill->setChecked(false);
        item->m_chkStill->setChecked(kp.bHasStill);
        colourRow(u, colour);
        if (kp.bHasStill) {
            writeRow(u + 1, kp, true);
            StillItem *still = itemAt(u + 1);
            still->m_chkStill->setEnabled(!locked);
            still->m_bStillRow = true;
            still->m_chkStill->hide();
            still->m_btnStill->show();
            still->m_bBtnChecked = kp.bStillFlag;
            still->m_btnStill->setChecked(kp.bStillFlag);
            colourRow(u + 1, colour);
        }
        if (kp.strTc == strSelectTc)
            select = u;
        colour = colour == kColourA ? kColourB : kColourA;
        u += kp.bHasStill ? 2 : 1;
    }
    if (select >= 0)
        m_tableKeyFrame->selectRow(select);
    else
        m_tableKeyFrame->clearSelection();
}

void CutOutWidget::changeKeyFrame(int iRow, CutoutKeyPoint keyPoint, keyFrameChangeType type, bool bStill_S1)
{
    const int rows = m_pModel->rowCount();
    switch (type) {
    case KeyFrameInsert: {
        if (iRow < 0 || iRow > rows || iRow > m_stillItems.size())
            return;
        m_pModel->insertRow(iRow);
        writeRow(iRow, keyPoint, bStill_S1);
        StillItem *item = newStillItem(iRow);
        item->m_chkStill->setEnabled(!stillCheckLocked());
        item->m_bStillRow = bStill_S1;
        item->m_chkStill->setVisible(!bStill_S1);
        item->m_btnStill->setVisible(bStill_S1);
        if (bStill_S1) {
            item->m_bBtnChecked = false;
            item->m_btnStill->setChecked(false);
        }
        m_stillItems.insert(iRow, item);
        m_tableKeyFrame->setIndexWidget(m_pModel->index(iRow, 4), item);
        m_tableKeyFrame->selectRow(iRow);
        refreshBackgroundColor();
        break;
    }
    case KeyFrameRemove:
        if (iRow < 0 || iRow >= rows)
            return;
        removeRowAt(iRow);
        if (iRow - 1 >= 0)
            m_tableKeyFrame->selectRow(iRow - 1);
        refreshBackgroundColor();
        break;
    case KeyFrameModify: {
        if (iRow < 0 || iRow >= rows)
            return;
        const QBrush brush = m_pModel->item(iRow, 0) ? m_pModel->item(iRow, 0)->background() : QBrush();
        writeRow(iRow, keyPoint, bStill_S1);
        for (int c = 0; c < 4; ++c)
            m_pModel->item(iRow, c)->setBackground(brush);
        break;
    }
    }
}

void CutOutWidget::refreshBackgroundColor()
{
    QColor colour = kColourA;
    const int rows = m_pModel->rowCount();
    for (int r = 0; r < rows; ++r) {
        if (r < m_stillItems.size())
            m_stillItems[r]->m_iRow = r;
        colourRow(r, colour);
        const bool nextIsStill = r + 1 < m_stillItems.size() && m_stillItems[r + 1]->m_bStillRow;
        if (!nextIsStill)
            colour = colour == kColourA ? kColourB : kColourA;
    }
}

void CutOutWidget::slotDeleteItem()
{
    const QModelIndexList selected = m_tableKeyFrame->selectionModel()->selectedRows(0);
    QVector<int> rows;
    QVector<int> indices;
    for (const QModelIndex &index : selected) {
        const int r = index.row();
        if (r >= m_stillItems.size() || m_stillItems[r]->m_bStillRow)
            continue;
        rows << r;
        if (m_stillItems[r]->m_chkStill->isChecked())
            rows << r + 1;
        indices << r - stillRowsAbove(r, false);
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (int i = rows.size() - 1; i >= 0; --i)
        removeRowAt(rows[i]);
    refreshBackgroundColor();
    if (!indices.isEmpty())
        emit sigRemoveKeyFrame(indices);
}

void CutOutWidget::slotDeleteAll()
{
    SettingData *settings = SettingData::current();
    if (settings && settings->m_bDlgForCutout && m_pModel->rowCount() > 0) {
        if (!emit sigShowConfirmDlg(Cutout))
            return;
    }
    for (int r = m_pModel->rowCount() - 1; r >= 0; --r)
        m_pModel->removeRow(r);
    qDeleteAll(m_stillItems);
    m_stillItems.clear();
    emit sigRemoveAllKeyFrames();
}

void CutOutWidget::slotItemDoubleClicked(QModelIndex index)
{
    if (QGuiApplication::keyboardModifiers() & (Qt::ShiftModifier | Qt::ControlModifier))
        return;
    const int r = index.row();
    emit sigKeyFrameDbClicked(r + stillRowsAbove(r, true));
}

void CutOutWidget::slotChkShowCtrlPoints(bool bChecked)
{
    if (m_pZoomWidget)
        m_pZoomWidget->m_chkShowCtrlPoints->setChecked(bChecked);
    emit sigShowControlPoints(bChecked);
}

void CutOutWidget::slotCopyPrev() { emit sigCopyPrevKeyFrame(); }

void CutOutWidget::slotChkStillChanged(bool bChecked, int iRowNumber)
{
    const int s = stillRowsAbove(iRowNumber, false);
    const bool own = iRowNumber >= 0 && iRowNumber < m_stillItems.size() && m_stillItems[iRowNumber]->m_bStillRow;
    emit sigChkStillChanged(bChecked, iRowNumber, own ? s + 1 : s, own);
}

void CutOutWidget::selectRow(int iRowCount)
{
    if (iRowCount == -99)
        m_tableKeyFrame->selectRow(m_pModel->rowCount() - 1);
    else if (iRowCount < 0)
        m_tableKeyFrame->clearSelection();
    else
        m_tableKeyFrame->selectRow(iRowCount);
}

void CutOutWidget::slotMark() { emit sigMark(); }

void CutOutWidget::setCutoutLive(bool bLive)
{
    if (!m_pZoomWidget)
        return;
    m_pZoomWidget->m_bLive = bLive;
    const QString style = liveButtonStyle();
    for (QPushButton *b : m_pZoomWidget->m_widgetZoomBtn->findChildren<QPushButton *>()) {
        b->setCheckable(bLive);
        b->setStyleSheet(style);
    }
    if (bLive)
        emit m_pZoomWidget->sigLiveZoomEditChanged();
    m_pZoomWidget->refreshZoomButtons();
    m_pZoomWidget->refreshTransitionButtons();
    m_pZoomWidget->m_labelZoomLimit->setVisible(!bLive);
    m_pZoomWidget->m_combZoomLimit->setVisible(!bLive);
    m_pZoomWidget->m_chkShowCtrlPoints->setVisible(!bLive);
    m_cutoutWidget->setVisible(!bLive);
}

void CutOutWidget::slotLiveZoomChanged(QPushButton *pBtn)
{
    m_iLiveZoomIndex = buttonIndex(pBtn);
    selectLiveZoom(m_iLiveZoomIndex);
}

void CutOutWidget::slotZoomTransitionChanged(QPushButton *pBtn)
{
    m_iZoomTransitionIndex = buttonIndex(pBtn);
    if (m_pZoomWidget)
        m_pZoomWidget->m_iTransitionIndex = m_iZoomTransitionIndex;
    selectZoomTransition(m_iZoomTransitionIndex);
}

void CutOutWidget::slotLiveZoomEditChanged() { selectLiveZoom(m_iLiveZoomIndex); }

void CutOutWidget::slotZoomTransitionEditChanged() { selectZoomTransition(m_iZoomTransitionIndex); }

void CutOutWidget::selectLiveZoom(int index)
{
    m_iLiveZoomIndex = index;
    if (!m_pZoomWidget)
        return;
    for (QPushButton *b : m_pZoomWidget->m_widgetZoomBtn->findChildren<QPushButton *>()) {
        const bool match = buttonIndex(b) == index;
        b->setChecked(match);
        if (match)
            emit sigLiveZoomChanged(b->text().remove(QLatin1Char('%')).toInt());
    }
}

void CutOutWidget::selectZoomTransition(int index)
{
    m_iZoomTransitionIndex = index;
    if (!m_pZoomWidget)
        return;
    m_pZoomWidget->m_iTransitionIndex = index;
    for (QPushButton *b : m_pZoomWidget->m_widgetZoomTransitionBtn->findChildren<QPushButton *>()) {
        const bool match = buttonIndex(b) == index;
        b->setChecked(match);
        if (match)
            emit sigZoomTransitionChanged(b->text());
    }
}

void CutOutWidget::setClipCreating(bool b)
{
    if (!b && m_bClipCreating)
        for (StillItem *item : m_stillItems)
            item->m_chkStill->setEnabled(true);
    m_bClipCreating = b;
}

void CutOutWidget::setEditEnabled(bool b)
{
    m_bEditEnabled = b;
    if (m_pZoomWidget) {
        m_pZoomWidget->m_combZoomLimit->setEnabled(b);
        m_pZoomWidget->m_chkShowCtrlPoints->setEnabled(b);
        m_pZoomWidget->m_bEditLocked = !b;
        m_pZoomWidget->refreshZoomButtons();
    }
    for (StillItem *item : m_stillItems)
        item->m_chkStill->setEnabled(b);
    m_btnCopyPrevBig->setEnabled(b);
    m_btnDeleteBig->setEnabled(b);
    m_btnDeleteAllBig->setEnabled(b);
}

QVector<int> CutOutWidget::zoomValues() const
{
    QVector<int> values{100, 200, 300, 400, 500, 600};
    if (m_pZoomWidget) {
        const QList<QPushButton *> buttons = m_pZoomWidget->m_widgetZoomBtn->findChildren<QPushButton *>();
        for (int i = 0; i < buttons.size() && i < values.size(); ++i)
            values[i] = buttons[i]->text().remove(QLatin1Char('%')).toInt();
    }
    return values;
}

QVector<QString> CutOutWidget::zoomTransitionValues() const
{
    QVector<QString> values{QStringLiteral("00:00"), QStringLiteral("00:15"), QStringLiteral("01:00"),
                            QStringLiteral("02:00")};
    if (m_pZoomWidget) {
        const QList<QPushButton *> buttons =
            m_pZoomWidget->m_widgetZoomTransitionBtn->findChildren<QPushButton *>();
        for (int i = 0; i < buttons.size() && i < values.size(); ++i)
            values[i] = buttons[i]->text();
    }
    return values;
}

void CutOutWidget::fitColumns()
{
    const int w = m_tableKeyFrame->width() - 28;
    m_tableKeyFrame->setColumnWidth(0, w / 3);
    for (int c = 1; c < 5; ++c)
        m_tableKeyFrame->setColumnWidth(c, w / 6);
}

void CutOutWidget::slotSliderChanged(int value) { emit sigSliderChanged(value); }

void CutOutWidget::slotSliderReleased()
{
    if (m_pZoomWidget)
        emit sigSliderReleased(m_pZoomWidget->m_sliderCurve->value());
}

void CutOutWidget::layoutChanged(const QList<QPersistentModelIndex> &, QAbstractItemModel::LayoutChangeHint)
{
    fitColumns();
}

bool CutOutWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::ControlModifier)
            slotDeleteItem();
    }
    return QWidget::eventFilter(watched, event);
}

void CutOutWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitColumns();
}

void CutOutWidget::paintEvent(QPaintEvent *)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
