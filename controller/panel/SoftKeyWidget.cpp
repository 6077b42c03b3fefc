#include "SoftKeyWidget.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

void SoftKeyLabel::setText(const QString &keyText)
{
    const QString previous = colour;
    const QStringList parts = keyText.split(QLatin1Char(':'));
    label->setText(parts.isEmpty() ? QString() : parts.first());
    if (parts.size() >= 2 && parts.at(1).startsWith(QLatin1Char('#')))
        colour = parts.at(1);
    else
        colour.clear();
    if (colour != previous)
        updateStyle();
}

void SoftKeyLabel::updateStyle()
{
    const char *border = active ? "rgb(150, 150, 150)" : "rgb(48, 48, 48)";
    QString text;
    QString background;
    if (highlighted) {
        text = QLatin1String(active ? "rgb(0, 0, 0)" : "rgb(21, 21, 21)");
        background = QLatin1String(active ? "rgb(180, 180, 180)" : "rgb(64, 64, 64)");
    } else {
        text = QLatin1String(active ? "rgb(180, 180, 180)" : "rgb(64, 64, 64)");
        background = colour.isEmpty() ? QStringLiteral("inherit") : colour;
    }
    const QString style = QStringLiteral("border-color: %1;color: %2;background-color: %3;")
                              .arg(QLatin1String(border), text, background);
    if (label->styleSheet() != style)
        label->setStyleSheet(style);
}

SoftKeyWidget::SoftKeyWidget(QWidget *parent) : QWidget(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("SoftKeyWidget"));
    resize(400, 300);
    setStyleSheet(QStringLiteral(
        "QLabel{\n\tborder: 2px solid rgb(219,219,219);\n\tcolor: rgb(219,219,219);\n\t padding: 2px;\n\t\n"
        "\twidth:120px;\n\theight:28px;\n\tqproperty-alignment: AlignCenter;\n\tfont-size: 15px;\n}\n\n"
        "QLabel:disabled{\n\tborder: 2px solid rgb(63,63,63);\n\tcolor: rgb(63,63,63);\n}\n\n"
        "#m_upperKey{\n\tborder-bottom:none;\n}"));
    verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    m_upperKey = new QLabel(this);
    m_upperKey->setObjectName(QStringLiteral("m_upperKey"));
    m_upperKey->setFont(QFont());
    verticalLayout->addWidget(m_upperKey);
    m_lowerKey = new QLabel(this);
    m_lowerKey->setObjectName(QStringLiteral("m_lowerKey"));
    m_lowerKey->setFont(QFont());
    verticalLayout->addWidget(m_lowerKey);
    setWindowTitle(QCoreApplication::translate("SoftKeyWidget", "SoftKeyWidget"));
    m_upperKey->setText(QString());
    m_lowerKey->setText(QString());
    lowerKey = new SoftKeyLabel(m_lowerKey);
    upperKey = new SoftKeyLabel(m_upperKey);
}

SoftKeyWidget::~SoftKeyWidget()
{
    delete upperKey;
    delete lowerKey;
}

ClipIdWidget::ClipIdWidget(QWidget *parent) : QWidget(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("ClipIdWidget"));
    resize(194, 36);
    auto *layout = new QHBoxLayout(this);
    layout->setObjectName(QStringLiteral("horizontalLayout"));
    layout->setSpacing(6);
    layout->setContentsMargins(0, 0, 0, 0);
    horizontalLayout = layout;
    m_labelId = new QLabel(this);
    m_labelId->setObjectName(QStringLiteral("m_labelId"));
    layout->addWidget(m_labelId);
    m_indicator = new QLabel(this);
    m_indicator->setObjectName(QStringLiteral("m_indicator"));
    m_indicator->setMinimumSize(4, 0);
    m_indicator->setMaximumSize(4, 16777215);
    layout->addWidget(m_indicator);
    setWindowTitle(QCoreApplication::translate("ClipIdWidget", "ClipIdWidget"));
}
