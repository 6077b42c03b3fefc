#include "SmallViewerWidget.h"

#include "DirectDrawWidget.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMutexLocker>
#include <QVBoxLayout>

namespace {
QString trSmall(const char *text) { return QCoreApplication::translate("SmallViewerWidget", text); }
}  // namespace

SmallViewerWidget::SmallViewerWidget(QWidget *parent) : QWidget(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("SmallViewerWidget"));
    resize(284, 100);
    setWindowTitle(trSmall("SmallViewerWidget"));
    verticalLayout_2 = new QVBoxLayout(this);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setSpacing(0);
    verticalLayout_2->setContentsMargins(0, 0, 0, 0);
    widget_2 = new QWidget(this);
    widget_2->setObjectName(QStringLiteral("widget_2"));
    horizontalLayout = new QHBoxLayout(widget_2);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(0);
    horizontalLayout->setContentsMargins(0, 0, 0, 0);
    widget = new QWidget(widget_2);
    widget->setObjectName(QStringLiteral("widget"));
    widget->setMinimumSize(104, 0);
    widget->setMaximumSize(104, 16777215);
    verticalLayout = new QVBoxLayout(widget);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    m_labelCam = new QLabel(trSmall("CAM A:"), widget);
    m_labelCam->setObjectName(QStringLiteral("m_labelCam"));
    verticalLayout->addWidget(m_labelCam);
    m_labelName = new QLabel(trSmall("NAME"), widget);
    m_labelName->setObjectName(QStringLiteral("m_labelName"));
    verticalLayout->addWidget(m_labelName);
    m_labelTc = new QLabel(trSmall("00:00:00:00"), widget);
    m_labelTc->setObjectName(QStringLiteral("m_labelTc"));
    verticalLayout->addWidget(m_labelTc);
    horizontalLayout->addWidget(widget);
    m_displayWidget = new DirectDrawWidget(widget_2);
    m_displayWidget->setObjectName(QStringLiteral("m_displayWidget"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    policy.setHeightForWidth(m_displayWidget->sizePolicy().hasHeightForWidth());
    m_displayWidget->setSizePolicy(policy);
    horizontalLayout->addWidget(m_displayWidget);
    verticalLayout_2->addWidget(widget_2);
    m_labelCam2 = new QLabel(this);
    m_labelCam2->setObjectName(QStringLiteral("m_labelCam2"));
    m_labelCam2->setMinimumSize(0, 14);
    m_labelCam2->setMaximumSize(16777215, 14);
    verticalLayout_2->addWidget(m_labelCam2);
    QMetaObject::connectSlotsByName(this);

    widget->hide();
    m_labelCam2->hide();
    QMutexLocker lock(&m_displayWidget->lock());
    m_displayWidget->m_bBigView = false;
    m_displayWidget->setupOverlays();
}

void SmallViewerWidget::setLabelText(const QString &text) { m_displayWidget->setLabelText(text); }

void SmallViewerWidget::setPortCount(int count)
{
    m_displayWidget->setPortCount(count);
    if (count == 4) {
        setMinimumSize(284, 160);
        setMaximumSize(284, 160);
    } else if (count == 7) {
        setMinimumSize(186, 160);
        setMaximumSize(186, 160);
    }
}
