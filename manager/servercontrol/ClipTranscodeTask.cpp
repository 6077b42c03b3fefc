#include "ClipTranscodeTask.h"

QString ClipTranscodeTask::stateName(quint32 state)
{
    static const char* const names[] = {"Queued",    "Starting", "Started", "Processing",
                                        "Completed", "Canceled", "Failed"};
    if (state >= sizeof(names) / sizeof(names[0]))
        return QString();
    return QString::fromLatin1(names[state]);
}

QString ClipTranscodeTask::describe() const
{
    // One arg() call: texts from clients or the server may hold '%'.
    return QStringLiteral("%1 Sub clip : [%2:%3], Transcode file : [%4:%5], from Client : [%6], Task Status : [%7], "
                          "Progress : [%8].")
        .arg(statusText, QStringLiteral("%1").arg(sourceFile.serverSerial, 8, 16, QLatin1Char('0')),
             sourceFile.clipIdText, QString::number(transcodeFile.fileId), transcodeFile.fileName, client,
             stateName(state), QString::number(progress));
}
