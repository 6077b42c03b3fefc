#include "QVRManager.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSpacerItem>
#include <QSystemTrayIcon>
#include <QVBoxLayout>

#include <atomic>

#include "ManagerLog.h"
#include "ManagerSettings.h"
#include "MgwManager.h"
#include "ProtocolSettings.h"
#include "QVRDeviceCtrl.h"
#include "QVRDeviceManager.h"
#include "ServerLoginSettings.h"
#include "ScheduleManager.h"

namespace {

std::atomic<int> g_scheduleStopWaitMs{3000};

const char kIconPath[] = ":/QVRManager/Resources/IMG/qvr.ico";

QIcon trayIcon()
{
    QIcon icon(QString::fromLatin1(kIconPath));
    if (!icon.isNull() && !icon.availableSizes().isEmpty())
        return icon;
    // Without the embedded icon, a plain drawn one keeps the tray usable.
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0x20, 0x60, 0xc0));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(1, 1, 30, 30, 6, 6);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(13);
    p.setFont(f);
    p.drawText(pm.rect(), Qt::AlignCenter, QStringLiteral("QVR"));
    p.end();
    return QIcon(pm);
}

}  // namespace

void QVRManager::applyServerLink(const ServerLinkSettings &link)
{
    XAVCServer::ProtocolSettings protocol = XAVCServer::GetProtocolSettings();
    protocol.controlPort = quint16(link.controlPort);
    protocol.pollIntervalMs = link.pollIntervalMs;
    protocol.retrieveDeadlineMs = link.retrieveDeadlineMs;
    protocol.maxRetrieveBytes = std::size_t(link.maxRetrieveBytes);
    XAVCServer::SetProtocolSettings(protocol);
    XAVCServer::ServerLoginSettings::Set(XAVCServer::kModelRXC7100, link.rxcUser.toStdString(),
                                         link.rxcPassword.toStdString());
    XAVCServer::ServerLoginSettings::Set(0, link.tlvUser.toStdString(), link.tlvPassword.toStdString());
    QVRDeviceCtrl::setHelloLimits(link.helloCap, link.helloTimeoutMs, link.helloCapPerAddress);
    // The passwords stay out of the log.
    managerLog("[%04x] INFO <QVRManager> Server connections: control port [%d], logins [%s] and [%s], "
               "connections awaiting hello [%d] for [%d ms], [%d] of them per address, poll pause [%d ms], "
               "retrieval [%d ms, %lld bytes].",
               logThreadId(), link.controlPort, link.rxcUser.toUtf8().constData(), link.tlvUser.toUtf8().constData(),
               link.helloCap, link.helloTimeoutMs, link.helloCapPerAddress, link.pollIntervalMs,
               link.retrieveDeadlineMs,
               static_cast<long long>(link.maxRetrieveBytes));
}

void QVRManager::setScheduleStopWaitMs(int ms) { g_scheduleStopWaitMs.store(ms); }

QString QVRManager::clientKindName(int type)
{
    switch (type) {
    case 1: return QStringLiteral("QVR");
    case 2: return QStringLiteral("MGW");
    case 3: return QStringLiteral("YTA");
    case 4: return QStringLiteral("RB4");
    case 5: return QStringLiteral("HMX");
    default: return QStringLiteral("Unknown");
    }
}

QVRManager::QVRManager(int cmdPort, int serverPort)
    : QWidget(nullptr),
      m_servers(std::make_unique<QVRDeviceManager>(serverPort)),
      m_gateways(std::make_unique<MgwManager>()),
      m_cmdPort(cmdPort),
      m_serverPort(serverPort)
{
    // Before any server connects: the registry only listens so far.
    if (const ManagerSettings *s = ManagerSettings::instance())
        applyServerLink(s->serverLink());
    // A desktop without a tray (headless runs) simply has no tray icon.
    if (QSystemTrayIcon::isSystemTrayAvailable())
        m_tray = new QSystemTrayIcon(trayIcon(), this);

    buildForm();

    connect(m_servers.get(), &QVRDeviceManager::sigNewServer, this, &QVRManager::slotNewServer,
            Qt::QueuedConnection);
    connect(m_servers.get(), &QVRDeviceManager::sigServerDisconnected, this,
            &QVRManager::slotServerDisconnected, Qt::QueuedConnection);
    connect(m_servers.get(), &QVRDeviceManager::sigSharePlayLinksChanged, this,
            &QVRManager::sharePlayLinksChanged, Qt::QueuedConnection);

    m_txtCmdPort->setText(QString::number(cmdPort));
    m_txtServerPort->setText(QString::number(serverPort));
    const ManagerSettings *settings = ManagerSettings::instance();
    const bool secondary = settings && settings->role != 0;
    m_labelRole->setText(QStringLiteral("Role: ") +
                         (secondary ? QStringLiteral("Secondary") : QStringLiteral("Primary")));

    if (m_tray) {
        m_trayMenu = new QMenu(this);
        QAction *exit = m_trayMenu->addAction(QStringLiteral("Exit"));
        connect(exit, &QAction::triggered, this, &QVRManager::actExit);
        m_tray->setContextMenu(m_trayMenu);
        m_tray->show();
    }
}

void QVRManager::buildForm()
{
    setObjectName(QStringLiteral("QVRManagerClass"));
    resize(532, 439);
    setWindowTitle(QApplication::translate("QVRManagerClass", "QVRManager"));

    auto *verticalLayout_3 = new QVBoxLayout(this);
    verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
    verticalLayout_3->setSpacing(0);
    verticalLayout_3->setContentsMargins(0, 0, 0, 0);
    auto *widget_3 = new QWidget(this);
    widget_3->setObjectName(QStringLiteral("widget_3"));
    verticalLayout_3->addWidget(widget_3);

    auto *verticalLayout = new QVBoxLayout(widget_3);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(6);
    verticalLayout->setContentsMargins(11, 11, 11, 11);

    auto *widget_2 = new QWidget(widget_3);
    widget_2->setObjectName(QStringLiteral("widget_2"));
    auto *horizontalLayout_2 = new QHBoxLayout(widget_2);
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout_2->setSpacing(6);
    horizontalLayout_2->setContentsMargins(0, 0, 0, 6);

    m_labelRole = new QLabel(widget_2);
    m_labelRole->setObjectName(QStringLiteral("m_labelRole"));
    m_labelRole->setMinimumWidth(100);
    m_labelRole->setText(QApplication::translate("QVRManagerClass", "Role: "));
    horizontalLayout_2->addWidget(m_labelRole);

    auto *label_2 = new QLabel(QApplication::translate("QVRManagerClass", "Cmd Port:"), widget_2);
    label_2->setObjectName(QStringLiteral("label_2"));
    horizontalLayout_2->addWidget(label_2);
    m_txtCmdPort = new QLineEdit(widget_2);
    m_txtCmdPort->setObjectName(QStringLiteral("m_txtCmdPort"));
    m_txtCmdPort->setEnabled(false);
    m_txtCmdPort->setMinimumWidth(60);
    horizontalLayout_2->addWidget(m_txtCmdPort);
    auto *label = new QLabel(widget_2);
    label->setObjectName(QStringLiteral("label"));
    label->setMinimumWidth(50);
    horizontalLayout_2->addWidget(label);
    auto *label_5 = new QLabel(QApplication::translate("QVRManagerClass", "Server Port:"), widget_2);
    label_5->setObjectName(QStringLiteral("label_5"));
    horizontalLayout_2->addWidget(label_5);
    m_txtServerPort = new QLineEdit(widget_2);
    m_txtServerPort->setObjectName(QStringLiteral("m_txtServerPort"));
    m_txtServerPort->setEnabled(false);
    m_txtServerPort->setMinimumWidth(60);
    horizontalLayout_2->addWidget(m_txtServerPort);
    horizontalLayout_2->addItem(new QSpacerItem(285, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout->addWidget(widget_2);

    auto *label_3 = new QLabel(QApplication::translate("QVRManagerClass", "XAVC Server List:"), widget_3);
    label_3->setObjectName(QStringLiteral("label_3"));
    verticalLayout->addWidget(label_3);
    m_listDevs = new QListWidget(widget_3);
    m_listDevs->setObjectName(QStringLiteral("m_listDevs"));
    m_listDevs->setMinimumHeight(120);
    verticalLayout->addWidget(m_listDevs);

    auto *label_4 = new QLabel(QApplication::translate("QVRManagerClass", "Client List:"), widget_3);
    label_4->setObjectName(QStringLiteral("label_4"));
    verticalLayout->addWidget(label_4);
    m_listClient = new QListWidget(widget_3);
    m_listClient->setObjectName(QStringLiteral("m_listClient"));
    m_listClient->setMinimumHeight(100);
    verticalLayout->addWidget(m_listClient);

    auto *label_6 = new QLabel(QApplication::translate("QVRManagerClass", "Share Play Links"), widget_3);
    label_6->setObjectName(QStringLiteral("label_6"));
    verticalLayout->addWidget(label_6);
    m_listLinks = new QListWidget(widget_3);
    m_listLinks->setObjectName(QStringLiteral("m_listLinks"));
    m_listLinks->setMinimumHeight(100);
    verticalLayout->addWidget(m_listLinks);
}

int QVRManager::commandPort() const
{
    const int bound = m_listener.boundPort();
    return bound > 0 ? bound : m_cmdPort;
}

bool QVRManager::start()
{
    connect(&m_listener, &QVRListenThread::sigClientConnected, &m_clients,
            &QVRClientManager::slotNewClientConnected);
    connect(&m_clients, &QVRClientManager::newClient, this, &QVRManager::newClient, Qt::QueuedConnection);
    connect(&m_clients, &QVRClientManager::sigClientDisConnected, this, &QVRManager::slotClientDisonnected,
            Qt::QueuedConnection);

    m_scheduleManager = ScheduleManager::instance();
    connect(&m_clients, &QVRClientManager::newClient, m_scheduleManager, &ScheduleManager::clientConnected,
            Qt::QueuedConnection);
    connect(m_servers.get(), &QVRDeviceManager::sigNewServer, m_scheduleManager,
            &ScheduleManager::serverConnected, Qt::QueuedConnection);
    connect(m_servers.get(), &QVRDeviceManager::sigServerDisconnected, m_scheduleManager,
            &ScheduleManager::serverDisconnected, Qt::QueuedConnection);
    m_gateways->setPushSink(m_clients.gatewaySink());
    connect(m_gateways.get(), &MgwManager::sigMgwConnected, m_scheduleManager, &ScheduleManager::mgwConnected,
            Qt::QueuedConnection);

    if (m_listener.openPort(m_cmdPort)) {
        m_listener.start(QThread::InheritPriority);
        m_started = m_servers->isListening();
    } else {
        m_started = false;
    }

    if (m_started && m_tray)
        m_tray->showMessage(QStringLiteral("QVRM"), QStringLiteral("QVRM is Running..."),
                            QSystemTrayIcon::Information, 10000);

    m_scheduleWorker.setObjectName(QStringLiteral("ScheduleWorker"));
    if (m_scheduleManager->thread() != &m_scheduleWorker)
        m_scheduleManager->moveToThread(&m_scheduleWorker);
    m_scheduleWorker.start(QThread::InheritPriority);
    return m_started;
}

QVRManager::~QVRManager()
{
    if (ManagerSettings *settings = ManagerSettings::instance())
        settings->save();
    m_listener.stopListening();
    m_clients.clearClients();
    if (m_scheduleWorker.isRunning()) {
        m_scheduleWorker.exit(0);
        if (!m_scheduleWorker.wait(static_cast<unsigned long>(g_scheduleStopWaitMs.load()))) {
            m_scheduleWorker.terminate();
            m_scheduleWorker.wait();
        }
    }
    if (m_scheduleManager)
        m_scheduleManager->save();
    managerLog("[%04x] INFO <QVRManager> exit QVRM.", logThreadId());
    delete m_tray;
    m_tray = nullptr;
}

void QVRManager::newClient(QString strId, int type, QString strIp)
{
    Q_UNUSED(strId);
    m_listClient->addItem(clientKindName(type) + QStringLiteral(": ") + strIp);
}

void QVRManager::slotClientDisonnected(QString strIp, int type)
{
    const QString text = clientKindName(type) + QStringLiteral(": ") + strIp;
    for (int row = 0; row < m_listClient->count(); ++row) {
        if (m_listClient->item(row)->text().contains(text, Qt::CaseSensitive)) {
            delete m_listClient->takeItem(row);
            return;
        }
    }
}

void QVRManager::slotNewServer(QString strId, QString strIp)
{
    Q_UNUSED(strId);
    m_listDevs->addItem(strIp);
    managerLog("[%04x] INFO <QVRManager> New Server added to list. IP address : [%s].", logThreadId(),
               strIp.toUtf8().constData());
}

void QVRManager::slotServerDisconnected(QString strId, QString strIp)
{
    Q_UNUSED(strId);
    for (int row = m_listDevs->count() - 1; row >= 0; --row) {
        if (m_listDevs->item(row)->text().contains(strIp, Qt::CaseInsensitive))
            delete m_listDevs->takeItem(row);
    }
    managerLog("[%04x] INFO <QVRManager> Disconnected server is removed from list. IP address of disconnected "
               "server : [%s].",
               logThreadId(), strIp.toUtf8().constData());
}

void QVRManager::actExit()
{
    QCoreApplication::exit(0);
}

void QVRManager::sharePlayLinksChanged(QStringList strLinks)
{
    m_listLinks->clear();
    for (const QString &link : strLinks)
        m_listLinks->addItem(link);
}
