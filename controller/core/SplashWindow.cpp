#include "SplashWindow.h"

#include <QCloseEvent>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyleOption>
#include <QVBoxLayout>

#include "ControllerVersion.h"
#include "SettingData.h"
#include "UIBrowser.h"

SplashWindow::SplashWindow() : QWidget(nullptr)
{
    setObjectName(QStringLiteral("SplashWindow"));
    setWindowTitle(QStringLiteral("SplashWindow"));
    resize(562, 334);
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(6);
    layout->setContentsMargins(11, 11, 11, 11);
    m_splashImg = new QLabel(this);
    m_splashImg->setObjectName(QStringLiteral("m_splashImg"));
    m_splashImg->setScaledContents(true);
    m_splashImg->setAlignment(Qt::AlignCenter);
    m_lbStatBar = new QLabel(this);
    m_lbStatBar->setObjectName(QStringLiteral("m_lbStatBar"));
    m_lbStatBar->setMaximumHeight(24);
    layout->addWidget(m_splashImg);
    layout->addWidget(m_lbStatBar);

    QPixmap picture(QStringLiteral(":/KuvoCorvalManagerBrowser/Resources/IMG/QVR_splash.png"));
    if (picture.isNull()) {
        // Without the picture the texts are painted all the same.
        picture = QPixmap(540, 280);
        picture.fill(QColor(40, 40, 40));
    }
    QPainter p(&picture);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(14);
    font.setStyleStrategy(QFont::PreferAntialias);
    p.setFont(font);
    p.setPen(QPen(QColor(220, 220, 220)));
    p.drawText(20, 151, QStringLiteral("Version ") + QLatin1String(kControllerVersion));
    font.setPixelSize(11);
    p.setFont(font);
    p.drawText(20, 196, tr("Replay controller for live production."));
    p.drawText(20, 213, tr("All rights reserved."));
    p.end();
    m_splashImg->setPixmap(picture);
}

QString SplashWindow::statusText() const { return m_lbStatBar->text(); }

void SplashWindow::SetStatText(QString strText)
{
    m_lbStatBar->setText(strText);
    repaint();
}

void SplashWindow::slotClose() { hide(); }

void SplashWindow::paintEvent(QPaintEvent *)
{
    QStyleOption opt;
    opt.initFrom(this);
    QPainter p(this);
    style()->drawPrimitive(QStyle::PE_Widget, &opt, &p, this);
    emit sigSplashShow();
}

void SplashWindow::showEvent(QShowEvent *event) { QWidget::showEvent(event); }

KuvoCorvalManagerBrowser::KuvoCorvalManagerBrowser() : QWidget(nullptr)
{
    m_pBrowser = new UIBrowser(this);
    setObjectName(QStringLiteral("KuvoCorvalManagerBrowserClass"));
    resize(998, 773);
    setWindowTitle(QStringLiteral("KDS-QVR9"));
    m_horizontalLayout = new QHBoxLayout(this);
    m_horizontalLayout->setObjectName(QStringLiteral("m_horizontalLayout"));
    m_horizontalLayout->setSpacing(0);
    m_horizontalLayout->setContentsMargins(0, 0, 0, 0);
    auto *doc = new QWidget(this);
    doc->setObjectName(QStringLiteral("m_docWidget"));
    doc->setMaximumWidth(110);
    auto *docLayout = new QVBoxLayout(doc);
    docLayout->setSpacing(6);
    docLayout->setContentsMargins(11, 30, 11, 11);
    auto addButton = [&](const char *name, const QString &text) {
        auto *b = new QPushButton(text, doc);
        b->setObjectName(QLatin1String(name));
        docLayout->addWidget(b);
        return b;
    };
    QPushButton *monitor = addButton("m_btnMonitor", tr("Monitor"));
    addButton("m_btnViewMode", tr("ViewMode"));
    docLayout->addStretch();
    addButton("m_btnJobList", tr("Job List"));
    QPushButton *help = addButton("m_btnHelp", tr("Help"));
    QPushButton *setting = addButton("m_btnSetting", tr("Setting"));
    m_horizontalLayout->addWidget(doc);
    auto *temp = new QWidget(this);
    temp->setObjectName(QStringLiteral("m_widgetTemp"));
    m_horizontalLayout->addWidget(temp);
    connect(help, &QPushButton::clicked, this, &KuvoCorvalManagerBrowser::slotBtnHelpClicked);
    connect(setting, &QPushButton::clicked, this, &KuvoCorvalManagerBrowser::slotBtnSettingClicked);
    connect(monitor, &QPushButton::clicked, this, &KuvoCorvalManagerBrowser::slotBtnMonitorClicked);

    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
    doc->hide();
    m_horizontalLayout->removeWidget(temp);
    temp->hide();
    m_horizontalLayout->addWidget(m_pBrowser);
    QDir().mkpath(SettingData::getAppDataPath() + QStringLiteral("Thumbnails/"));
}

void KuvoCorvalManagerBrowser::Init()
{
    show();
    showMaximized();
}

void KuvoCorvalManagerBrowser::slotBtnMonitorClicked()
{
    QLayoutItem *item = m_horizontalLayout->itemAt(1);
    QWidget *w = item ? item->widget() : nullptr;
    if (!w || w == m_pBrowser)
        return;
    m_horizontalLayout->removeWidget(w);
    m_horizontalLayout->addWidget(m_pBrowser);
    m_pBrowser->show();
}

void KuvoCorvalManagerBrowser::slotExitApp() { close(); }

void KuvoCorvalManagerBrowser::closeEvent(QCloseEvent *event)
{
    if (!emit sigExit())
        event->ignore();
    else
        event->accept();
}
