#pragma once
// The controller's critical message boxes. Tests and the acceptance runs
// replace the box by a hook that records the message, since nobody is there
// to press OK.

#include <QString>

#include <functional>

void showCriticalMessage(const QString &title, const QString &text);
void setOperatorMessageHook(std::function<void(const QString &title, const QString &text)> hook);
