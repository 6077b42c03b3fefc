#include "CutoutZoomWidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "PaintZooms.h"
#include "Timecode.h"

namespace {

QString tr_(const char *text) { return QCoreApplication::translate("CutoutZoomWidget", text); }

QWidget *boxWidget(QWidget *parent, const char *name)
{
    auto *w = new QWidget(parent);
    w->setObjectName(QLatin1String(name));
    return w;
}

template <class Layout>
Layout *boxLayout(QWidget *owner, const char *name, int spacing, int l = 0, int t = 0, int r = 0, int b = 0)
{
    auto *lay = new Layout(owner);
    lay->setObjectName(QLatin1String(name));
    lay->setSpacing(spacing);
    lay->setContentsMargins(l, t, r, b);
    return lay;
}

QString withoutPercent(QString text) { return text.remove(QLatin1Char('%')); }

// One part of "S:F": a single digit stands for that digit followed by 0.
int partValue(const QString &part)
{
    if (part.size() == 1)
        return (part + QLatin1Char('0')).toInt();
    return part.toInt();
}

}  // namespace

CutoutZoomWidget::CutoutZoomWidget(QWidget *parent) : QWidget(parent)
{
    setupForm();

    const QList<QPushButton *> presets = zoomButtons() + transitionButtons();
    for (QPushButton *b : presets)
        b->setFixedSize(64, 38);
    m_txtZoomValueInput->setFixedSize(64, 38);
    m_txtZoomTransitionValueInput->setFixedSize(64, 38);

    m_txtZoomValueInput->hide();
    m_txtZoomValueInput->setContextMenuPolicy(Qt::NoContextMenu);
    m_txtZoomValueInput->setValidator(new QIntValidator(0, 600, m_txtZoomValueInput));
    m_txtZoomValueInput->installEventFilter(this);
    m_txtZoomTransitionValueInput->hide();
    m_txtZoomTransitionValueInput->setContextMenuPolicy(Qt::NoContextMenu);
    m_txtZoomTransitionValueInput->installEventFilter(this);

    connect(m_txtZoomValueInput, &QLineEdit::textChanged, this, &CutoutZoomWidget::slotEidtZoom);
    connect(m_txtZoomTransitionValueInput, &QLineEdit::textChanged, this, &CutoutZoomWidget::slotEditZoomTransition);
    connect(m_txtZoomValueInput, &QLineEdit::editingFinished, this, &CutoutZoomWidget::slotFinishZoomInput);
    connect(m_txtZoomTransitionValueInput, &QLineEdit::editingFinished, this,
            &CutoutZoomWidget::slotFinishZoomTransitionInput);
    connect(m_btnNormalEdit, &QPushButton::clicked, this, &CutoutZoomWidget::slotEditBtnClick);
    connect(m_combZoomLimit, &QComboBox::currentTextChanged, this, &CutoutZoomWidget::slotZoomLimitChanged);
    for (QPushButton *b : zoomButtons())
        connect(b, &QPushButton::clicked, this, &CutoutZoomWidget::slotZoomBtnClick);
    for (QPushButton *b : transitionButtons())
        connect(b, &QPushButton::clicked, this, &CutoutZoomWidget::slotZoomTransitionBtnClick);

    setZoomValues({100, 200, 300, 400, 500, 600});
    setZoomTransitionValues({QStringLiteral("00:00"), QStringLiteral("00:15"), QStringLiteral("01:00"),
                             QStringLiteral("02:00")});
}

void CutoutZoomWidget::setupForm()
{
    setObjectName(QStringLiteral("CutoutZoomWidget"));
    resize(1588, 117);
    setFocusPolicy(Qt::ClickFocus);
    setWindowTitle(tr_("CutoutZoomWidget"));
    verticalLayout = boxLayout<QVBoxLayout>(this, "verticalLayout", 0);

    m_widgetZoom = boxWidget(this, "m_widgetZoom");
    auto *horizontalLayout = boxLayout<QHBoxLayout>(m_widgetZoom, "horizontalLayout", 12);
    verticalLayout->addWidget(m_widgetZoom);

    // Curve group: title, slider column, preview.
    widget = boxWidget(m_widgetZoom, "widget");
    auto *horizontalLayout_3 = boxLayout<QHBoxLayout>(widget, "horizontalLayout_3", 18);
    label = new QLabel(tr_("Cut-out"), widget);
    label->setObjectName(QStringLiteral("label"));
    label->setFixedWidth(50);
    horizontalLayout_3->addWidget(label);

    widget_7 = boxWidget(widget, "widget_7");
    widget_7->setFixedWidth(100);
    auto *verticalLayout_3 = boxLayout<QVBoxLayout>(widget_7, "verticalLayout_3", 0, 0, 0, 0, 10);
    verticalLayout_3->addItem(new QSpacerItem(20, 50, QSizePolicy::Minimum, QSizePolicy::Expanding));
    widget_8 = boxWidget(widget_7, "widget_8");
    auto *horizontalLayout_8 = boxLayout<QHBoxLayout>(widget_8, "horizontalLayout_8", 0);
    label_2 = new QLabel(QStringLiteral("0"), widget_8);
    label_2->setObjectName(QStringLiteral("label_2"));
    horizontalLayout_8->addWidget(label_2);
    horizontalLayout_8->addItem(new QSpacerItem(85, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    label_3 = new QLabel(QStringLiteral("1"), widget_8);
    label_3->setObjectName(QStringLiteral("label_3"));
    horizontalLayout_8->addWidget(label_3);
    verticalLayout_3->addWidget(widget_8);
    m_sliderCurve = new QSlider(Qt::Horizontal, widget_7);
    m_sliderCurve->setObjectName(QStringLiteral("m_sliderCurve"));
    m_sliderCurve->setMinimumSize(100, 26);
    m_sliderCurve->setMaximumWidth(100);
    m_sliderCurve->setFocusPolicy(Qt::NoFocus);
    verticalLayout_3->addWidget(m_sliderCurve);
    verticalLayout_3->addItem(new QSpacerItem(20, 60, QSizePolicy::Minimum, QSizePolicy::Expanding));
    horizontalLayout_3->addWidget(widget_7);

    m_paintZoomWidget = new PaintZooms(widget);
    m_paintZoomWidget->setObjectName(QStringLiteral("m_paintZoomWidget"));
    m_paintZoomWidget->setFixedWidth(70);
    m_paintZoomWidget->setStyleSheet(QString());
    horizontalLayout_3->addWidget(m_paintZoomWidget);
    horizontalLayout->addWidget(widget);
    horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

    // Controls column: the control-points row over the preset row.
    widget_9 = boxWidget(m_widgetZoom, "widget_9");
    auto *verticalLayout_4 = boxLayout<QVBoxLayout>(widget_9, "verticalLayout_4", 12);
    verticalLayout_4->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    widget_3 = boxWidget(widget_9, "widget_3");
    auto *horizontalLayout_5 = boxLayout<QHBoxLayout>(widget_3, "horizontalLayout_5", 0);
    horizontalLayout_5->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_chkShowCtrlPoints = new QCheckBox(tr_("Show control points"), widget_3);
    m_chkShowCtrlPoints->setObjectName(QStringLiteral("m_chkShowCtrlPoints"));
    m_chkShowCtrlPoints->setFixedWidth(152);
    m_chkShowCtrlPoints->setFocusPolicy(Qt::NoFocus);
    horizontalLayout_5->addWidget(m_chkShowCtrlPoints);
    verticalLayout_4->addWidget(widget_3);

    widget_10 = boxWidget(widget_9, "widget_10");
    widget_10->setFixedHeight(73);
    auto *horizontalLayout_9 = boxLayout<QHBoxLayout>(widget_10, "horizontalLayout_9", 18, 0, 0, 0, 35);
    verticalLayout_4->addWidget(widget_10);

    m_widgetZoomTransitionBtn = boxWidget(widget_10, "m_widgetZoomTransitionBtn");
    auto *horizontalLayout_6 = boxLayout<QHBoxLayout>(m_widgetZoomTransitionBtn, "horizontalLayout_6", 2);
    m_labelZoom_2 = new QLabel(tr_("Time"), m_widgetZoomTransitionBtn);
    m_labelZoom_2->setObjectName(QStringLiteral("m_labelZoom_2"));
    m_labelZoom_2->setFixedSize(40, 35);
    m_labelZoom_2->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalLayout_6->addWidget(m_labelZoom_2);
    const char *formTimes[4] = {"00:00", "01:00", "02:00", "03:00"};
    for (int i = 0; i < 4; ++i) {
        auto *b = new QPushButton(QLatin1String(formTimes[i]), m_widgetZoomTransitionBtn);
        b->setObjectName(QStringLiteral("m_btnZoomTransition%1").arg(i));
        b->setFocusPolicy(Qt::NoFocus);
        b->setCheckable(true);
        horizontalLayout_6->addWidget(b);
        m_btnZoomTransition[i] = b;
    }
    horizontalLayout_9->addWidget(m_widgetZoomTransitionBtn);

    m_txtZoomTransitionValueInput = new QLineEdit(widget_10);
    m_txtZoomTransitionValueInput->setObjectName(QStringLiteral("m_txtZoomTransitionValueInput"));
    m_txtZoomTransitionValueInput->setFixedWidth(60);
    m_txtZoomTransitionValueInput->setFocusPolicy(Qt::ClickFocus);
    m_txtZoomTransitionValueInput->setMaxLength(5);
    m_txtZoomTransitionValueInput->setAlignment(Qt::AlignCenter);
    horizontalLayout_9->addWidget(m_txtZoomTransitionValueInput);

    widget_2 = boxWidget(widget_10, "widget_2");
    widget_2->setFixedWidth(145);
    auto *horizontalLayout_4 = boxLayout<QHBoxLayout>(widget_2, "horizontalLayout_4", 0);
    m_labelZoomLimit = new QLabel(tr_("Limit"), widget_2);
    m_labelZoomLimit->setObjectName(QStringLiteral("m_labelZoomLimit"));
    m_labelZoomLimit->setFixedSize(45, 35);
    horizontalLayout_4->addWidget(m_labelZoomLimit);
    m_combZoomLimit = new QComboBox(widget_2);
    m_combZoomLimit->setObjectName(QStringLiteral("m_combZoomLimit"));
    m_combZoomLimit->setFixedSize(100, 38);
    for (int z = 600; z >= 100; z -= 25)
        m_combZoomLimit->addItem(QStringLiteral("%1%").arg(z));
    m_combZoomLimit->setCurrentIndex(0);
    horizontalLayout_4->addWidget(m_combZoomLimit);
    horizontalLayout_9->addWidget(widget_2);

    m_widgetZoomBtn = boxWidget(widget_10, "m_widgetZoomBtn");
    auto *horizontalLayout_2 = boxLayout<QHBoxLayout>(m_widgetZoomBtn, "horizontalLayout_2", 2);
    m_labelZoom = new QLabel(tr_("Zoom "), m_widgetZoomBtn);
    m_labelZoom->setObjectName(QStringLiteral("m_labelZoom"));
    m_labelZoom->setFixedSize(40, 35);
    m_labelZoom->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalLayout_2->addWidget(m_labelZoom);
    for (int i = 0; i < 6; ++i) {
        auto *b = new QPushButton(m_widgetZoomBtn);
        b->setObjectName(QStringLiteral("m_btnZoom%1").arg(i));
        b->setFocusPolicy(Qt::NoFocus);
        horizontalLayout_2->addWidget(b);
        m_btnZoom[i] = b;
    }
    horizontalLayout_9->addWidget(m_widgetZoomBtn);

    m_txtZoomValueInput = new QLineEdit(widget_10);
    m_txtZoomValueInput->setObjectName(QStringLiteral("m_txtZoomValueInput"));
    m_txtZoomValueInput->setFocusPolicy(Qt::ClickFocus);
    m_txtZoomValueInput->setMaxLength(3);
    m_txtZoomValueInput->setAlignment(Qt::AlignCenter);
    horizontalLayout_9->addWidget(m_txtZoomValueInput);

    m_btnNormalEdit = new QPushButton(tr_("Edit"), widget_10);
    m_btnNormalEdit->setObjectName(QStringLiteral("m_btnNormalEdit"));
    m_btnNormalEdit->setFixedSize(64, 38);
    m_btnNormalEdit->setFocusPolicy(Qt::NoFocus);
    m_btnNormalEdit->setCheckable(true);
    horizontalLayout_9->addWidget(m_btnNormalEdit);

    horizontalLayout->addWidget(widget_9);
}

QList<QPushButton *> CutoutZoomWidget::zoomButtons() const
{
    return m_widgetZoomBtn->findChildren<QPushButton *>();
}

QList<QPushButton *> CutoutZoomWidget::transitionButtons() const
{
    return m_widgetZoomTransitionBtn->findChildren<QPushButton *>();
}

void CutoutZoomWidget::setZoomValues(const QVector<int> &values)
{
    const QList<QPushButton *> buttons = zoomButtons();
    for (int i = 0; i < buttons.size() && i < values.size(); ++i)
        buttons[i]->setText(QStringLiteral("%1%").arg(values[i]));
}

void CutoutZoomWidget::setZoomTransitionValues(const QVector<QString> &values)
{
    const QList<QPushButton *> buttons = transitionButtons();
    for (int i = 0; i < buttons.size() && i < values.size(); ++i)
        buttons[i]->setText(values[i]);
}

int CutoutZoomWidget::transitionFrames(const QString &text)
{
    const int colon = text.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return -1;
    return partValue(text.left(colon)) * 30 + partValue(text.mid(colon + 1));
}

bool CutoutZoomWidget::isUsableTransition(const QString &text)
{
    if (text == QLatin1String("00:00"))
        return false;
    return transitionFrames(text) >= 10;
}

QString CutoutZoomWidget::normaliseTransition(const QString &text)
{
    const int colon = text.indexOf(QLatin1Char(':'));
    if (colon < 0) {
        if (text.size() == 1)
            return QLatin1Char('0') + text + QLatin1String(":00");
        if (text.size() == 2)
            return text + QLatin1String(":00");
        return text;
    }
    QString secs = text.left(colon);
    QString frames = text.mid(colon + 1);
    if (secs.isEmpty())
        secs = QStringLiteral("00");
    else if (secs.size() == 1)
        secs.prepend(QLatin1Char('0'));
    if (frames.isEmpty())
        frames = QStringLiteral("00");
    else if (frames.size() == 1)
        frames.append(QLatin1Char('0'));
    return secs + QLatin1Char(':') + frames;
}

bool CutoutZoomWidget::isValidTransitionText(const QString &text) const
{
    const QString t = normaliseTransition(text);
    const QStringList parts = t.split(QLatin1Char(':'));
    if (parts.size() != 2)
        return false;
    bool okS = false, okF = false;
    const int secs = parts[0].toInt(&okS);
    const int frames = parts[1].toInt(&okF);
    if (!okS || !okF || secs > 30 || (secs == 30 && frames != 0))
        return false;
    if (!cmn::is_valid_tc_text(QStringLiteral("00:00:") + t))
        return false;
    // The edited preset is judged with the new text in its place.
    for (QPushButton *b : transitionButtons()) {
        const int len = transitionFrames(b == m_pEditButton ? t : b->text());
        if (len >= 10 && len <= 900)
            return true;
    }
    return false;
}

void CutoutZoomWidget::refreshZoomButtons()
{
    const QList<QPushButton *> buttons = zoomButtons();
    if (m_bLive || m_bEditMode) {
        for (QPushButton *b : buttons)
            b->setEnabled(true);
        return;
    }
    if (m_bEditLocked) {
        for (QPushButton *b : buttons)
            b->setEnabled(false);
        return;
    }
    const int limit = withoutPercent(m_combZoomLimit->currentText()).toInt();
    for (QPushButton *b : buttons)
        b->setEnabled(withoutPercent(b->text()).toInt() <= limit);
}

void CutoutZoomWidget::refreshTransitionButtons()
{
    if (m_bLive) {
        for (QPushButton *b : m_btnZoomTransition)
            b->setEnabled(true);
        return;
    }
    const QChar wanted = QLatin1Char(char('0' + m_iTransitionIndex));
    QPushButton *selected = nullptr;
    QPushButton *fallback = nullptr;
    for (QPushButton *b : m_btnZoomTransition) {
        const bool usable = isUsableTransition(b->text());
        b->setEnabled(m_bEditMode || usable);
        if (!usable)
            continue;
        if (b->objectName().endsWith(wanted))
            selected = b;
        else if (!fallback)
            fallback = b;
    }
    emit sigZoomTransitionChanged(selected ? selected : fallback);
}

void CutoutZoomWidget::openEditor(QLineEdit *editor, QPushButton *button, bool zoom)
{
    m_pEditButton = button;
    editor->setParent(button->parentWidget());
    editor->setGeometry(button->geometry());
    editor->setText(withoutPercent(button->text()));
    editor->setFocus();
    editor->selectAll();
    editor->show();
    editor->raise();
    m_bEditingZoom = zoom;
}

void CutoutZoomWidget::slotZoomBtnClick()
{
    auto *button = qobject_cast<QPushButton *>(sender());
    if (!button)
        return;
    if (m_bEditMode)
        openEditor(m_txtZoomValueInput, button, true);
    else if (m_bLive)
        emit sigLiveZoomChanged(button);
    else
        emit sigSetZoom(withoutPercent(button->text()).toInt());
}

void CutoutZoomWidget::slotZoomTransitionBtnClick()
{
    auto *button = qobject_cast<QPushButton *>(sender());
    if (!button)
        return;
    if (m_bEditMode)
        openEditor(m_txtZoomTransitionValueInput, button, false);
    else
        emit sigZoomTransitionChanged(button);
}

void CutoutZoomWidget::slotEditBtnClick()
{
    m_bEditMode = !m_bEditMode;
    refreshZoomButtons();
    refreshTransitionButtons();
}

void CutoutZoomWidget::slotEidtZoom(QString strText)
{
    m_txtZoomValueInput->setStyleSheet(strText.toInt() < 100 ? QStringLiteral("color:rgb(255,0,0)")
                                                              : QStringLiteral("color:rgb(255,255,255)"));
}

void CutoutZoomWidget::slotFinishZoomInput()
{
    const int value = m_txtZoomValueInput->text().toInt();
    if (m_pEditButton && value >= 100 && value <= 600)
        m_pEditButton->setText(m_txtZoomValueInput->text() + QLatin1Char('%'));
    refreshZoomButtons();
    emit sigLiveZoomEditChanged();
    m_txtZoomValueInput->hide();
}

void CutoutZoomWidget::slotEditZoomTransition(QString strZoomTransition)
{
    QLineEdit *editor = m_txtZoomTransitionValueInput;
    const QSignalBlocker block(editor);
    QString text = strZoomTransition;
    if (m_bSkipColonInsert) {
        m_bSkipColonInsert = false;
    } else {
        const int cursor = editor->cursorPosition();
        if ((cursor == 2 || cursor == 3) && !text.contains(QLatin1Char(':')) && text.left(cursor).size() >= 2) {
            text = text.left(2) + QLatin1Char(':') + text.mid(2);
            editor->setText(text);
            editor->setCursorPosition(cursor + 1);
        }
    }
    editor->setStyleSheet(isValidTransitionText(text) ? QStringLiteral("color:rgb(255,255,255)")
                                                      : QStringLiteral("color:rgb(255,0,0)"));
}

void CutoutZoomWidget::slotFinishZoomTransitionInput()
{
    const QString text = m_txtZoomTransitionValueInput->text();
    if (m_pEditButton && isValidTransitionText(text))
        m_pEditButton->setText(normaliseTransition(text));
    refreshTransitionButtons();
    emit sigZoomTransitionEditChanged();
    m_txtZoomTransitionValueInput->hide();
}

void CutoutZoomWidget::slotZoomLimitChanged(QString strCurrentText)
{
    m_combZoomLimit->setCurrentText(strCurrentText);
    const int limit = withoutPercent(strCurrentText).toInt();
    refreshZoomButtons();
    emit sigZoomLimitChanged(limit);
}

void CutoutZoomWidget::slotCancelZoomInput() { m_txtZoomValueInput->clear(); }

void CutoutZoomWidget::slotCancelZoomTransitionInput() { m_txtZoomTransitionValueInput->clear(); }

bool CutoutZoomWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_txtZoomValueInput || watched == m_txtZoomTransitionValueInput) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab) {
                if (m_bEditingZoom)
                    slotFinishZoomInput();
                else
                    slotFinishZoomTransitionInput();
            } else if (key == Qt::Key_Escape) {
                if (m_bEditingZoom)
                    slotCancelZoomInput();
                else
                    slotCancelZoomTransitionInput();
            }
        } else if (event->type() == QEvent::FocusOut && m_bEditingZoom) {
            slotFinishZoomInput();
        }
    }
    return QWidget::eventFilter(watched, event);
}
