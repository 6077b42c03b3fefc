#include "UIServerIpInput.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyleOption>
#include <QVBoxLayout>

#include "UIComboBox.h"

UIServerIpInput::UIServerIpInput() : QDialog(nullptr)
{
    setObjectName(QStringLiteral("UIServerIpInput"));
    setWindowTitle(QStringLiteral("UIServerIpInput"));
    resize(550, 260);
    setMinimumSize(550, 260);
    setMaximumSize(583, 260);
    auto *outer = new QVBoxLayout(this);
    outer->setSpacing(18);
    outer->setContentsMargins(18, 18, 18, 12);
    m_labelInfo = new QLabel(tr("Please Input QVRM Ip adderss"), this);
    m_labelInfo->setObjectName(QStringLiteral("m_labelInfo"));
    m_labelInfo->setAlignment(Qt::AlignCenter);
    outer->addWidget(m_labelInfo);
    outer->addStretch();

    auto *row1 = new QWidget(this);
    row1->setObjectName(QStringLiteral("widget_2"));
    row1->setMaximumHeight(30);
    auto *r1 = new QHBoxLayout(row1);
    r1->setSpacing(8);
    auto *label = new QLabel(tr("QVRM IP"), row1);
    label->setFixedWidth(80);
    m_lineQvrMngIp = new QLineEdit(row1);
    m_lineQvrMngIp->setObjectName(QStringLiteral("m_lineQvrMngIp"));
    auto *label2 = new QLabel(tr("QVRM Port"), row1);
    label2->setFixedWidth(80);
    m_lineQvrMngPort = new QLineEdit(row1);
    m_lineQvrMngPort->setObjectName(QStringLiteral("m_lineQvrMngPort"));
    sm_btnSetQvrMng = new QPushButton(tr("Set"), row1);
    sm_btnSetQvrMng->setObjectName(QStringLiteral("sm_btnSetQvrMng"));
    sm_btnSetQvrMng->setMinimumSize(48, 23);
    sm_btnSetQvrMng->setFocusPolicy(Qt::NoFocus);
    m_indicatorWidget = new QWidget(row1);
    m_indicatorWidget->setObjectName(QStringLiteral("m_indicatorWidget"));
    m_indicatorWidget->setFixedSize(16, 16);
    r1->addWidget(label);
    r1->addWidget(m_lineQvrMngIp);
    r1->addWidget(label2);
    r1->addWidget(m_lineQvrMngPort);
    r1->addWidget(sm_btnSetQvrMng);
    r1->addWidget(m_indicatorWidget);
    outer->addWidget(row1);

    auto *row2 = new QWidget(this);
    row2->setObjectName(QStringLiteral("widget_8"));
    row2->setMaximumHeight(30);
    auto *r2 = new QHBoxLayout(row2);
    r2->setSpacing(8);
    auto *label3 = new QLabel(tr("Servers"), row2);
    label3->setFixedWidth(80);
    m_combServerlistWidget = new UIComboBox(row2);
    m_combServerlistWidget->setObjectName(QStringLiteral("m_combServerlistWidget"));
    m_combServerlistWidget->setFixedSize(400, 26);
    r2->addWidget(label3);
    r2->addWidget(m_combServerlistWidget);
    outer->addWidget(row2);
    outer->addStretch();

    auto *row3 = new QWidget(this);
    row3->setObjectName(QStringLiteral("widget"));
    row3->setMaximumHeight(60);
    auto *r3 = new QHBoxLayout(row3);
    r3->addStretch();
    m_btnOk = new QPushButton(tr("OK"), row3);
    m_btnOk->setObjectName(QStringLiteral("m_btnOk"));
    m_btnCancel = new QPushButton(tr("Cancel"), row3);
    m_btnCancel->setObjectName(QStringLiteral("m_btnCancel"));
    for (QPushButton *b : {m_btnOk, m_btnCancel}) {
        b->setMinimumSize(75, 23);
        r3->addWidget(b);
    }
    outer->addWidget(row3);

    setModal(true);
    m_iResult = 0;
    m_btnOk->setEnabled(false);
    connect(m_btnOk, &QPushButton::clicked, this, &UIServerIpInput::slotBtnOkClicked);
    connect(m_btnCancel, &QPushButton::clicked, this, &UIServerIpInput::slotBtnCancelClicked);
    connect(sm_btnSetQvrMng, &QPushButton::clicked, this, &UIServerIpInput::slotBtnSetClicked);
    connect(m_lineQvrMngPort, &QLineEdit::textChanged, this, &UIServerIpInput::slotQvrMngPortChanged);
    m_lineQvrMngIp->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral(
            "((2[0-4]\\d|25[0-5]|[01]?\\d\\d?)\\.){3}(2[0-4]\\d|25[0-5]|[01]?\\d\\d?)")),
        m_lineQvrMngIp));
    setWindowFlags(Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
}

void UIServerIpInput::slotBtnOkClicked()
{
    m_strServerIp.clear();
    const int index = m_combServerlistWidget->currentIndex();
    const QVariant data = index >= 0 ? m_combServerlistWidget->itemData(index, Qt::UserRole) : QVariant();
    const QString id = data.canConvert<QString>() ? data.toString() : QString();
    for (auto it = m_mapServerIp.cbegin(); it != m_mapServerIp.cend(); ++it)
        if (it.key() == id) {
            m_strServerIp = it.value();
            break;
        }
    m_iResult = 1;
    accept();
}

void UIServerIpInput::slotBtnCancelClicked()
{
    m_iResult = 0;
    accept();
}

void UIServerIpInput::slotBtnSetClicked() { emit sigConnectQvrMng(); }

void UIServerIpInput::slotQvrMngPortChanged(const QString &strQvrMngPort)
{
    if (strQvrMngPort.isEmpty())
        return;
    bool ok = false;
    int value = strQvrMngPort.toInt(&ok, 10);
    if (!ok || unsigned(value) > 65535u)
        value = QStringLiteral("51000").toInt();
    const QString text = QString::number(value);
    if (text != strQvrMngPort)
        m_lineQvrMngPort->setText(text);
}

void UIServerIpInput::setConnected(bool connected)
{
    m_btnOk->setEnabled(connected);
    m_combServerlistWidget->clear();
    m_mapServerIp.clear();
    m_indicatorWidget->setStyleSheet(connected ? QStringLiteral("background-color: rgb(0, 255, 0)")
                                               : QStringLiteral("background-color: rgb(255, 0, 0)"));
}

void UIServerIpInput::setConnected(bool connected, const QString &message)
{
    setConnected(connected);
    m_labelInfo->setText(message);
}

void UIServerIpInput::setServerList(const QVector<qvr::ServerInfo> &servers)
{
    m_mapServerIp.clear();
    m_combServerlistWidget->clear();
    for (int i = 0; i < servers.size(); ++i) {
        const qvr::ServerInfo &s = servers.at(i);
        bool available = s.flag7;
        const qvr::ServerSettings settings = m_settingsOf ? m_settingsOf(s.id) : qvr::ServerSettings();
        if (settings.portCount2 <= 0)
            available = false;
        addColoredListItem(m_combServerlistWidget, available, s.name, false);
        m_combServerlistWidget->setItemData(i, s.id, Qt::UserRole);
        m_mapServerIp[s.id] = s.controlAddress;
    }
}

void UIServerIpInput::setCurrentServer(const QString &address)
{
    QString id;
    for (auto it = m_mapServerIp.cbegin(); it != m_mapServerIp.cend(); ++it)
        if (it.value() == address) {
            id = it.key();
            break;
        }
    int found = -1;
    for (int i = 0; i < m_combServerlistWidget->count(); ++i)
        if (m_combServerlistWidget->itemData(i, Qt::UserRole).toString() == id) {
            found = i;
            break;
        }
    m_combServerlistWidget->setCurrentIndex(-1);
    m_combServerlistWidget->setCurrentIndex(found >= 0 ? found : 0);
}

void UIServerIpInput::paintEvent(QPaintEvent *)
{
    QStyleOption opt;
    opt.initFrom(this);
    QPainter p(this);
    style()->drawPrimitive(QStyle::PE_Widget, &opt, &p, this);
}

void UIServerIpInput::closeEvent(QCloseEvent *event)
{
    m_iResult = 0;
    QDialog::closeEvent(event);
}

QvrMngDisconnected::QvrMngDisconnected(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("QvrMngDisconnected"));
    resize(352, 162);
    auto *outer = new QVBoxLayout(this);
    m_labelText = new QLabel(tr("QVRM Disconnected!\nTry to reconnect ..."), this);
    m_labelText->setObjectName(QStringLiteral("m_labelText"));
    m_labelText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_labelText->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    outer->addWidget(m_labelText);
    outer->addWidget(new QLabel(tr("Wait or click Exit button to exit."), this));
    outer->addStretch();
    auto *row = new QWidget(this);
    row->setFixedHeight(40);
    auto *r = new QHBoxLayout(row);
    r->addStretch();
    m_btnExit = new QPushButton(tr("Exit"), row);
    m_btnExit->setObjectName(QStringLiteral("m_btnExit"));
    m_btnExit->setMinimumSize(75, 25);
    r->addWidget(m_btnExit);
    outer->addWidget(row);
    m_bExit = false;
    setWindowTitle(QStringLiteral("QVRM Disconnected"));
    setWindowFlags((windowFlags() & ~(Qt::WindowContextHelpButtonHint | Qt::WindowCloseButtonHint)) | Qt::Dialog);
    connect(m_btnExit, &QPushButton::clicked, this, &QvrMngDisconnected::slotBtnExit);
}

void QvrMngDisconnected::init(QString strTitle)
{
    if (!strTitle.isEmpty())
        m_labelText->setText(strTitle);
    m_bExit = false;
}

bool QvrMngDisconnected::exit() { return m_bExit; }

void QvrMngDisconnected::slotBtnExit()
{
    m_bExit = true;
    accept();
}
