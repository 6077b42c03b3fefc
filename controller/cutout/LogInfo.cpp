#include "LogInfo.h"

#include "KhErrLogApi.h"
#include "platform/ThreadId.h"

void logInfo(const QString& tag, const QString& text)
{
    const QByteArray line = QStringLiteral("[%1] INFO <%2> %3")
                                .arg(platform::GetCurrentThreadId(), 4, 16, QLatin1Char('0'))
                                .arg(tag, text)
                                .toUtf8();
    idbg_api("%s", line.constData());
}
