#include "ClipTransferTask.h"

QString ClipTransferTask::stateName(quint32 state)
{
    static const char* const names[] = {"Queued",     "Waiting for transcode", "Starting", "Started",
                                        "Processing", "Completed",             "Canceled", "Failed"};
    if (state >= sizeof(names) / sizeof(names[0]))
        return QString();
    return QString::fromLatin1(names[state]);
}

QString ClipTransferTask::describe() const
{
    // One arg() call: texts from clients or the server may hold '%'.
    return QStringLiteral("%1 Source Clip : [%2:%3], Destination Clip : [%4:%5], Task Status : [%6], Progress : [%7].")
        .arg(statusText, QStringLiteral("%1").arg(sourceFile.serverSerial, 8, 16, QLatin1Char('0')),
             sourceFile.clipIdText, QStringLiteral("%1").arg(destinationFile.serverSerial, 8, 16, QLatin1Char('0')),
             destinationFile.clipIdText, stateName(state), QString::number(progress));
}
