#include "ConfirmDialog.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStyleOption>
#include <QVBoxLayout>

#include "PanelKeyLed.h"
#include "RealPanelCtrlModule.h"
#include "UIBrowser.h"

namespace {
ConfirmDialog *s_pCurrent = nullptr;
constexpr int kMenuKey = 1;
constexpr int kEnterKey = 3;
}  // namespace

ConfirmDialog::ConfirmDialog(PanelController *panel, bool bindPanel, bool noForm)
    : QDialog(UIBrowser::instance()), m_bBindPanel(bindPanel), m_pPanel(panel)
{
    if (!noForm) {
        setObjectName(QStringLiteral("ConfirmDialog"));
        resize(405, 167);
        auto *outer = new QVBoxLayout(this);
        outer->setSpacing(0);
        outer->setContentsMargins(11, 11, 11, 11);
        auto *widget = new QWidget(this);
        widget->setObjectName(QStringLiteral("widget"));
        auto *row = new QHBoxLayout(widget);
        row->setSpacing(6);
        m_icon = new QWidget(widget);
        m_icon->setObjectName(QStringLiteral("m_icon"));
        m_icon->setMaximumSize(64, 64);
        m_labelText = new QLabel(widget);
        m_labelText->setObjectName(QStringLiteral("m_labelText"));
        m_labelText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        row->addWidget(m_icon);
        row->addWidget(m_labelText);
        outer->addWidget(widget);
        auto *hints = new QWidget(this);
        hints->setObjectName(QStringLiteral("horizontalWidget"));
        hints->setMinimumHeight(20);
        hints->setMaximumHeight(35);
        auto *hintRow = new QHBoxLayout(hints);
        hintRow->setSpacing(10);
        m_labelCancel = new QLabel(tr("[MENU/ESC] Cancel"), hints);
        m_labelCancel->setObjectName(QStringLiteral("m_labelCancel"));
        m_labelCancel->setMinimumWidth(75);
        m_labelOK = new QLabel(tr("[ENTER] OK"), hints);
        m_labelOK->setObjectName(QStringLiteral("m_labelOK"));
        m_labelOK->setMinimumWidth(75);
        hintRow->addWidget(m_labelCancel);
        hintRow->addWidget(m_labelOK);
        hintRow->addStretch();
        outer->addWidget(hints);
        auto *buttons = new QWidget(this);
        buttons->setObjectName(QStringLiteral("horizontalWidget1"));
        buttons->setFixedHeight(40);
        auto *buttonRow = new QHBoxLayout(buttons);
        buttonRow->setSpacing(4);
        buttonRow->setContentsMargins(11, 0, 11, 0);
        buttonRow->addStretch();
        m_btnOK = new QPushButton(tr("OK"), buttons);
        m_btnNo = new QPushButton(tr("No"), buttons);
        m_btnCancel = new QPushButton(tr("Cancel"), buttons);
        m_btnOK->setObjectName(QStringLiteral("m_btnOK"));
        m_btnNo->setObjectName(QStringLiteral("m_btnNo"));
        m_btnCancel->setObjectName(QStringLiteral("m_btnCancel"));
        for (QPushButton *b : {m_btnOK, m_btnNo, m_btnCancel}) {
            b->setMinimumSize(75, 25);
            buttonRow->addWidget(b);
        }
        outer->addWidget(buttons);
        connect(m_btnOK, &QPushButton::clicked, this, &ConfirmDialog::slotBtnOk);
        connect(m_btnCancel, &QPushButton::clicked, this, &ConfirmDialog::slotBtnCancel);
        connect(m_btnNo, &QPushButton::clicked, this, &ConfirmDialog::slotBtnNo);
    }
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    s_pCurrent = this;
}

ConfirmDialog::~ConfirmDialog()
{
    if (s_pCurrent == this)
        s_pCurrent = nullptr;
}

ConfirmDialog *ConfirmDialog::current() { return s_pCurrent; }

int ConfirmDialog::setupMessage(const QString &message, const QString &title, int type)
{
    prepareMessage(message, title, type);
    return exec();
}

void ConfirmDialog::closeForNewerQuestion()
{
    // The newer question has put its own keys on the panel already.
    m_bRestored = true;
    done(2);
}

void ConfirmDialog::openMessage(const QString &message, const QString &title, int type)
{
    prepareMessage(message, title, type);
    open();
}

void ConfirmDialog::prepareMessage(const QString &message, const QString &title, int type)
{
    setWindowTitle(title);
    showMessage(message);
    if (m_labelCancel)
        m_labelCancel->hide();
    if (m_labelOK)
        m_labelOK->hide();
    if (m_icon)
        m_icon->hide();
    if (m_btnOK) {
        switch (type) {
        case 0:
            m_btnOK->setText(tr("Yes"));
            m_btnCancel->hide();
            break;
        case 1:
            m_btnOK->setText(tr("Yes"));
            break;
        case 2:
            m_btnNo->hide();
            break;
        case 3:
            m_btnNo->hide();
            m_btnCancel->hide();
            break;
        case 4:
            m_btnOK->hide();
            m_btnNo->hide();
            break;
        default:
            break;
        }
    }
    setupPanelKeys(type);
}

void ConfirmDialog::setupPanelKeys(int type)
{
    if (!m_pPanel)
        return;
    RealPanelCtrlModule *module = RealPanelCtrlModule::instance();
    const int id = m_pPanel->id();
    if (m_bBindPanel) {
        m_pPanel->saveKeyFlags();
        m_pPanel->clearKeyFlags();
        if (!m_pPanel->keyFilterOn()) {
            m_pPanel->enableKeyFlags();
            m_bKeyFilterSet = true;
        }
        if (id < 3 && module)
            module->pushLedState(id);
        m_pPanel->setKeyFlag(kMenuKey, true);
        m_pPanel->setKeyFlag(kEnterKey, true);
        if (id < 3 && module)
            setPanelKeyLed(kMenuKey, 0, true, id);
        if (type != 4)
            m_pPanel->setKeyLed(kEnterKey, 0, true);
    }
    m_savedEnterAction = m_pPanel->keyAction(kEnterKey);
    m_savedMenuAction = m_pPanel->keyAction(kMenuKey);
    // A dialog gone (closed by a newer question) leaves keys that do nothing
    // until the panel's next menu replaces them.
    const QPointer<ConfirmDialog> self(this);
    if (type == 4)
        m_pPanel->setKeyHandler(kEnterKey, [](PanelController *) {});
    else
        m_pPanel->setKeyHandler(kEnterKey, [self](PanelController *) {
            if (self)
                self->answerOk();
        });
    m_pPanel->setKeyHandler(kMenuKey, [self](PanelController *) {
        if (self)
            self->answerCancel();
    });
    m_bRestored = false;
}

void ConfirmDialog::restorePanelKeys()
{
    // Closing after an answer must not give the keys back a second time.
    if (!m_pPanel || m_bRestored)
        return;
    m_bRestored = true;
    m_pPanel->setKeyHandler(kEnterKey, m_savedEnterAction);
    m_pPanel->setKeyHandler(kMenuKey, m_savedMenuAction);
    if (!m_bBindPanel)
        return;
    RealPanelCtrlModule *module = RealPanelCtrlModule::instance();
    const int id = m_pPanel->id();
    const bool filter = m_pPanel->keyFilterOn();
    if (!((filter && !m_pPanel->keyFlag(kMenuKey)) || id > 2))
        setPanelKeyLed(kMenuKey, 2, false, id);
    if (!(filter && !m_pPanel->keyFlag(kEnterKey)) && id < 3 && module)
        setPanelKeyLed(kEnterKey, 2, false, id);
    if (m_bKeyFilterSet) {
        m_pPanel->clearKeyFlags();
        m_bKeyFilterSet = false;
    }
    if (id < 3 && module)
        module->popLedState(id);
    m_pPanel->restoreKeyFlags();
}

void ConfirmDialog::slotBtnOk()
{
    if (!m_btnOK || m_btnOK->isVisibleTo(this))
        answerOk();
}

void ConfirmDialog::slotBtnCancel() { answerCancel(); }

void ConfirmDialog::slotBtnNo() { answerNo(); }

void ConfirmDialog::answerOk()
{
    done(1);
    restorePanelKeys();
}

void ConfirmDialog::answerCancel()
{
    done(0);
    restorePanelKeys();
}

void ConfirmDialog::answerNo()
{
    done(2);
    restorePanelKeys();
}

void ConfirmDialog::showMessage(QString strMsg)
{
    static const QString kGoto = QStringLiteral("Goto TC>");
    if (!m_labelText)
        return;
    if (!strMsg.startsWith(kGoto)) {
        m_bGotoTc = false;
        m_labelText->setText(strMsg);
        return;
    }
    m_bGotoTc = true;
    const QStringList lines = strMsg.remove(kGoto).split(QLatin1Char('\n'));
    if (lines.size() >= 2)
        m_iGotoTcCursor = lines.at(1).toInt();
    QString text = lines.first();
    const QString current = m_labelText->text();
    const int blanks = current.indexOf(QStringLiteral("   "));
    const int pos = m_iGotoTcCursor + m_iGotoTcCursor / 2 + 5 + (blanks < 0 ? current.size() : blanks);
    if (pos >= 0 && pos < text.size()) {
        text.replace(pos, 1, QStringLiteral("<u>%1</u>").arg(text.at(pos)));
        m_labelText->setStyleSheet(QStringLiteral("font-size: 24px;"));
        m_labelText->setText(text);
    }
}

void ConfirmDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Enter)
        answerOk();
    else if (event->key() == Qt::Key_Escape)
        answerCancel();
}

void ConfirmDialog::paintEvent(QPaintEvent *)
{
    QStyleOption opt;
    opt.initFrom(this);
    QPainter p(this);
    style()->drawPrimitive(QStyle::PE_Widget, &opt, &p, this);
}

void ConfirmDialog::closeEvent(QCloseEvent *event)
{
    setResult(0);
    QDialog::closeEvent(event);
    restorePanelKeys();
}
