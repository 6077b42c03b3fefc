#include "OperatorMessage.h"

#include <QMessageBox>

namespace {
std::function<void(const QString &, const QString &)> g_hook;
}

void setOperatorMessageHook(std::function<void(const QString &, const QString &)> hook) { g_hook = std::move(hook); }

void showCriticalMessage(const QString &title, const QString &text)
{
    if (g_hook) {
        g_hook(title, text);
        return;
    }
    QMessageBox::critical(nullptr, title, text, QMessageBox::Ok);
}
