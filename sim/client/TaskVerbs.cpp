#include "TaskVerbs.h"

#include <QDeadlineTimer>
#include <QMap>
#include <QMutex>
#include <QPair>
#include <QVector>
#include <QWaitCondition>

#include "QVRMClient.h"
#include "TranscodeTaskInfo.h"

namespace taskverbs {

namespace {

using Key = QPair<QString, QString>;   // server id, clip id

// The last progress pushed per clip; waits wake on every push.
struct Watch {
    QMutex lock;
    QWaitCondition changed;
    QMap<Key, int> transfers;
    QMap<Key, TranscodeTaskInfo> transcodes;
};

Watch &watch()
{
    static Watch w;
    return w;
}

// Longest wait a verb accepts, in seconds.
constexpr int kMaxWaitSeconds = 3600;

bool isTranscodeEnd(const QString &state)
{
    return state == QLatin1String("Completed") || state == QLatin1String("Canceled")
           || state == QLatin1String("Failed");
}

// Waits until done() holds (under the watch's lock) or seconds pass.
bool waitFor(int seconds, const std::function<bool()> &done)
{
    Watch &w = watch();
    QDeadlineTimer deadline(qint64(seconds) * 1000);
    QMutexLocker lock(&w.lock);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        w.changed.wait(&w.lock, deadline);
    }
    return true;
}

bool waitArg(const QStringList &cmd, int i, int *seconds)
{
    *seconds = 0;
    if (i >= cmd.size())
        return true;
    bool ok = false;
    *seconds = cmd[i].toInt(&ok);
    return ok && *seconds >= 0 && *seconds <= kMaxWaitSeconds;
}

QString transferCodeText(int code)
{
    switch (code) {
    case 0: return QStringLiteral("queued");
    case 1: return QStringLiteral("destination clip id not free");
    case 3: return QStringLiteral("server not registered");
    case 4: return QStringLiteral("refused");
    default: return QStringLiteral("no answer");
    }
}

QString transcodeCodeText(int code)
{
    static const char *const texts[] = {"queued",        "not allowed on this server", "already running",
                                        "no such clip",  "already transcoded",         "not transcodable",
                                        "server formatting or not registered"};
    return code >= 0 && code < 7 ? QString::fromLatin1(texts[code]) : QStringLiteral("unknown");
}

// Transfer progress is pushed to the clients registered for the
// destination: the default bits and the transfer bit.
bool registerForTransfers(const QString &serverId, const std::function<void(const QString &)> &say)
{
    const int bits = 3 | 1024;
    const bool ok = qvr::QVRMClient::registerServerNotifications(serverId, bits);
    say(QStringLiteral("register %1 bits %2: %3").arg(serverId).arg(bits).arg(ok ? "ok" : "refused"));
    return ok;
}

// Waits for the transfer's last report: 100 done, negative failed or aborted.
int waitTransferEnd(const QString &serverId, const QString &clipId, int seconds,
                    const std::function<void(const QString &)> &say)
{
    const Key key(serverId, clipId);
    int progress = 0;
    const bool ended = waitFor(seconds, [&] {
        progress = watch().transfers.value(key, 0);
        return progress >= 100 || progress < 0;
    });
    if (!ended) {
        say(QStringLiteral("transfer %1 %2: no end within %3 s (progress %4)").arg(serverId, clipId).arg(seconds).arg(progress));
        return -1000;
    }
    say(QStringLiteral("transfer %1 %2 ended: %3").arg(serverId, clipId, progress >= 100 ? "completed" : "failed or aborted"));
    return progress;
}

// Command 13 across servers; the manager's code also comes with a refusal
// (status 2), so it is read from the answer whatever its status.
int transferCode(const QString &src, const QString &clip, const QString &dst, const QString &newId)
{
    qvr::QVRMClient *client = qvr::QVRMClient::instance();
    if (!client)
        return -1;
    QByteArray payload;
    QDataStream ds(&payload, QIODevice::WriteOnly);
    qvr::setupStream(ds);
    ds << src << dst << QMap<QString, QString>{{clip, newId}} << qint32(1);
    qvr::QVRMReply reply;
    if (!client->sendRequest(13, payload, false, &reply))
        return -1;
    QDataStream in(reply.data);
    qvr::setupStream(in);
    qint32 code = -1;
    in >> code;
    return in.status() == QDataStream::Ok ? code : -1;
}


void forgetTransfer(const QString &serverId, const QString &clipId)
{
    QMutexLocker lock(&watch().lock);
    watch().transfers.remove(Key(serverId, clipId));
}

}  // namespace

// The manager runs one client's requests in order: an answered heartbeat
// after a request without answer shows that request was taken (and that the
// program may end without losing it).
bool requestsTaken()
{
    qvr::QVRMClient *client = qvr::QVRMClient::instance();
    qvr::QVRMReply reply;
    return client && client->sendRequest(99, QByteArray(), false, &reply) && reply.status == qvr::StatusSuccess;
}

void noteTransferProgress(const QString &serverId, const QString &clipId, int progress)
{
    Watch &w = watch();
    QMutexLocker lock(&w.lock);
    w.transfers.insert(Key(serverId, clipId), progress);
    w.changed.wakeAll();
}

void noteTranscode(const TranscodeTaskInfo &task)
{
    Watch &w = watch();
    QMutexLocker lock(&w.lock);
    w.transcodes.insert(Key(task.serverId, task.clipId), task);
    w.changed.wakeAll();
}

QString taskText(const TranscodeTaskInfo &task)
{
    return QStringLiteral("%1 %2 \"%3\" progress %4 file \"%5\" client \"%6\"")
        .arg(task.serverId, task.clipId, task.statusText)
        .arg(task.progress)
        .arg(task.transcodeFile, task.client);
}

int run(const QStringList &cmd, const std::function<void(const QString &)> &say)
{
    if (cmd.isEmpty())
        return -1;
    const QString verb = cmd[0];
    int seconds = 0;
    if (verb == QLatin1String("transfer")) {
        // transfer SRCID CLIPID DSTID NEWID [WAIT]
        if ((cmd.size() != 5 && cmd.size() != 6) || !waitArg(cmd, 5, &seconds))
            return 2;
        const QString &src = cmd[1], &clip = cmd[2], &dst = cmd[3], &newId = cmd[4];
        if (seconds > 0 && !registerForTransfers(dst, say))
            return 1;
        forgetTransfer(dst, newId);
        const int code = transferCode(src, clip, dst, newId);
        say(QStringLiteral("transfer %1 %2 to %3 %4: result %5 (%6)")
                .arg(src, clip, dst, newId)
                .arg(code)
                .arg(transferCodeText(code)));
        if (code != 0)
            return 1;
        return seconds == 0 || waitTransferEnd(dst, newId, seconds, say) >= 100 ? 0 : 1;
    }
    if (verb == QLatin1String("abort")) {
        // abort DSTID NEWID [WAIT]: the transfer into that clip id.
        if ((cmd.size() != 3 && cmd.size() != 4) || !waitArg(cmd, 3, &seconds))
            return 2;
        const QString &dst = cmd[1], &newId = cmd[2];
        if (seconds > 0 && !registerForTransfers(dst, say))
            return 1;
        const bool ok = qvr::QVRMClient::cancelClipTransfer(dst, newId) && requestsTaken();
        say(QStringLiteral("abort %1 %2: %3").arg(dst, newId, ok ? "sent" : "not sent"));
        if (!ok)
            return 1;
        // The abort succeeded when the transfer's last report is a failure.
        if (seconds > 0) {
            const int progress = waitTransferEnd(dst, newId, seconds, say);
            return progress < 0 && progress != -1000 ? 0 : 1;
        }
        return 0;
    }
    if (verb == QLatin1String("transcode")) {
        // transcode SERVERID CLIPID [WAIT]
        if ((cmd.size() != 3 && cmd.size() != 4) || !waitArg(cmd, 3, &seconds))
            return 2;
        const QString &server = cmd[1], &clip = cmd[2];
        const Key key(server, clip);
        {
            QMutexLocker lock(&watch().lock);
            watch().transcodes.remove(key);
        }
        int code = -1;
        const bool answered = qvr::QVRMClient::transcodeClip(server, clip, &code);
        say(QStringLiteral("transcode %1 %2: result %3 (%4)")
                .arg(server, clip)
                .arg(answered ? code : -1)
                .arg(answered ? transcodeCodeText(code) : QStringLiteral("no answer")));
        if (!answered || code != 0)
            return 1;
        if (seconds == 0)
            return 0;
        TranscodeTaskInfo last;
        const bool ended = waitFor(seconds, [&] {
            last = watch().transcodes.value(key);
            return isTranscodeEnd(last.statusText);
        });
        if (!ended) {
            say(QStringLiteral("transcode %1 %2: no end within %3 s").arg(server, clip).arg(seconds));
            return 1;
        }
        say(QStringLiteral("transcode ended: ") + taskText(last));
        return last.statusText == QLatin1String("Completed") ? 0 : 1;
    }
    if (verb == QLatin1String("transcode-abort")) {
        if (cmd.size() != 3)
            return 2;
        const bool ok = qvr::QVRMClient::cancelTranscode(cmd[1], cmd[2]) && requestsTaken();
        say(QStringLiteral("transcode-abort %1 %2: %3").arg(cmd[1], cmd[2], ok ? "sent" : "not sent"));
        return ok ? 0 : 1;
    }
    if (verb == QLatin1String("tasks")) {
        // tasks [SERVERID]: every server's transcode tasks without an id.
        if (cmd.size() > 2)
            return 2;
        const QString server = cmd.value(1);
        QVector<TranscodeTaskInfo> tasks;
        if (!qvr::QVRMClient::getTranscodeTasks(server, &tasks)) {
            say(QStringLiteral("tasks %1: refused").arg(server));
            return 1;
        }
        say(QStringLiteral("transcode tasks: %1").arg(tasks.size()));
        for (const TranscodeTaskInfo &t : tasks)
            say(QStringLiteral("  ") + taskText(t));
        return 0;
    }
    return -1;
}

const char *usageText()
{
    return "          transfer SRCID CLIPID DSTID NEWID [WAIT] | abort DSTID NEWID [WAIT] |\n"
           "          transcode SERVERID CLIPID [WAIT] | transcode-abort SERVERID CLIPID |\n"
           "          tasks [SERVERID]\n";
}

}  // namespace taskverbs
