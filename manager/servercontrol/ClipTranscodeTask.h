#pragma once
// One task of a server's transcode manager: which clip is transcoded into
// which file, for whom, and how far it got. The manager keeps them by task id
// and hands out copies; each change reaches the server's control object
// through its status callback.

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QtGlobal>

#include "ServerFileInfo.h"

class ClipTranscodeTask {
public:
    enum State : quint32 { Queued = 0, Starting, Started, Processing, Completed, Canceled, Failed };

    // "Queued", "Starting", "Started", "Processing", "Completed", "Canceled",
    // "Failed"; empty for any other value.
    static QString stateName(quint32 state);
    // The task's log line: status text, source clip, transcode file, client,
    // state and progress.
    QString describe() const;

    quint32 serverId = 0;              // serial of the server holding the source
    qint32 taskId = 0;
    quint32 state = Queued;
    qint32 progress = 0;               // 0 to 100; -1 after a failure or an abort
    quint32 errorCode = 0;
    qint32 retryCount = 0;
    ServerFileInfo sourceFile;         // the clip to transcode
    ServerFileInfo transcodeFile;      // the file the server writes
    QString statusText;                // last status message
    QString client;                    // who asked, passed through
    QDateTime added;
    QDateTime started;
    QDateTime ended;
    QSet<QString> waitingServers;      // server ids whose transfers wait for this task
};
