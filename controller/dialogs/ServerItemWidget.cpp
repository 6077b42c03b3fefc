#include "ServerItemWidget.h"

#include <QLabel>
#include <QPushButton>

#include "CombServers.h"
#include "UIComboBox.h"

namespace {

template <class T>
T *child(QWidget *parent, const char *name)
{
    T *w = new T(parent);
    w->setObjectName(QLatin1String(name));
    return w;
}

}  // namespace

ServerItemWidget::ServerItemWidget(QWidget *parent) : QWidget(parent)
{
    m_labServer = child<QLabel>(this, "m_labItemServer");
    m_labServer->setText(tr("Server"));
    m_combServers = child<CombServers>(this, "m_combServers");
    m_btnLive = child<QPushButton>(this, "m_btnItemLive");
    m_btnLive->setText(tr("Live"));
    m_btnLive->setCheckable(true);
    m_btnRecTrain = child<QPushButton>(this, "m_btnItemRecTrain");
    m_btnRecTrain->setText(tr("Rec Train"));
    m_btnRecTrain->setCheckable(true);
    m_btnLoopPlay = child<QPushButton>(this, "m_btnItemLoopPlay");
    m_btnLoopPlay->setText(tr("Loop Play"));
    m_btnLoopPlay->setCheckable(true);
    m_txtServer = child<QLabel>(this, "m_txtItemServer");
    m_labInfo = child<QLabel>(this, "m_labItemInfo");
    m_labInfo->setStyleSheet(QStringLiteral("color: rgb(140, 140, 140);"));
}

void ServerItemWidget::setCompactLayout()
{
    for (QWidget *w : {static_cast<QWidget *>(m_btnLive), static_cast<QWidget *>(m_btnRecTrain),
                       static_cast<QWidget *>(m_btnLoopPlay), static_cast<QWidget *>(m_txtServer),
                       static_cast<QWidget *>(m_labInfo)})
        w->hide();
    m_labServer->setGeometry(0, 0, 249, 37);
    m_labServer->setFixedSize(249, 37);
    m_combServers->setGeometry(310, 0, 681, 37);
    m_combServers->setFixedSize(681, 37);
    m_labServer->show();
    m_combServers->show();
}

QComboBox *ServerItemWidget::serverComboBox() const { return m_combServers->ui.m_combServers; }
