#pragma once
// One task of a server's transfer manager: a clip of another server copied
// onto this one, with the names, sessions, state and progress of its
// server-to-server transfer.

#include <QString>
#include <QtGlobal>

#include "ServerFileInfo.h"

class ClipTransferTask {
public:
    enum State : quint32 { Queued = 0, WaitingForTranscode, Starting, Started, Processing, Completed, Canceled,
                           Failed };

    // "Queued", "Waiting for transcode", "Starting", "Started", "Processing",
    // "Completed", "Canceled", "Failed"; empty for any other value.
    static QString stateName(quint32 state);
    // The task's log line: status text, source and destination clips, state
    // and progress.
    QString describe() const;

    quint32 serverId = 0;            // serial of this (the destination) server
    qint32 taskId = 0;
    quint8 growingSource = 0;        // the transcoded source file was empty at the start
    ServerFileInfo sourceFile;
    ServerFileInfo destinationFile;
    QString sourceAddress;
    QString destinationAddress;
    QString sourceFileName;          // without extension
    QString destinationFileName;     // without extension
    QString statusText;
    QString client;
    qint32 transferId = -1;
    qint32 receiveSession = -1;
    qint32 sendSession = -1;
    quint32 state = Starting;
    qint32 progress = 0;             // 0 to 100; -1 after a failure or an abort
    qint32 retryCount = 0;
};
