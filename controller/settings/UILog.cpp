#include "UILog.h"

#include <QTextEdit>
#include <QVBoxLayout>

UILog::UILog() : QWidget(nullptr)
{
    setObjectName(QStringLiteral("UILog"));
    resize(787, 373);
    setWindowTitle(QStringLiteral("UILog"));
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(6);
    layout->setContentsMargins(11, 11, 11, 11);
    m_textEdit = new QTextEdit(this);
    m_textEdit->setObjectName(QStringLiteral("m_textEdit"));
    m_textEdit->setReadOnly(true);
    layout->addWidget(m_textEdit);
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint);
}
