#include "UIBrowser.h"

#include <QVBoxLayout>

#include "UISetting.h"

namespace {
UIBrowser *g_browser = nullptr;
}

UIBrowser::UIBrowser(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("UIBrowser"));
    m_settingWidget = new UISetting(this);
    m_settingWidget->setObjectName(QStringLiteral("m_settingWidget"));
    m_settingWidget->hide();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_settingWidget);
    g_browser = this;
}

UIBrowser::~UIBrowser()
{
    if (g_browser == this)
        g_browser = nullptr;
}

UIBrowser *UIBrowser::instance() { return g_browser; }

void UIBrowser::setPgmInfo(const QString &label, const QString &camText, const QString &serverName)
{
    m_pgmInfo[label] = QStringList{label, camText, serverName}.join(QLatin1Char(' '));
}
