// The controller's INFO log line: "[<thread id>] INFO <tag> text".
#pragma once

#include <QString>

void logInfo(const QString& tag, const QString& text);
