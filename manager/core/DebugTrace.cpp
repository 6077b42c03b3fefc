#include "DebugTrace.h"

#include <QString>
#include <QtGlobal>

#include "KhErrLogApi.h"
#include "ManagerLog.h"

namespace {

QtMessageHandler g_qtHandler = nullptr;

void traceHandler(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtDebugMsg || type == QtInfoMsg) {
        // Level 5: written only when the tracer's level asks for debug lines.
        idbg_api5("%s", text.toLocal8Bit().constData());
        return;
    }
    if (g_qtHandler)
        g_qtHandler(type, context, text);
}

}  // namespace

void routeDebugLines(bool toTerminal)
{
    g_managerDebugToTerminal.store(toTerminal);
    if (toTerminal) {
        if (g_qtHandler) {
            qInstallMessageHandler(g_qtHandler);
            g_qtHandler = nullptr;
        }
        return;
    }
    QtMessageHandler previous = qInstallMessageHandler(traceHandler);
    if (previous != traceHandler)
        g_qtHandler = previous;
}
