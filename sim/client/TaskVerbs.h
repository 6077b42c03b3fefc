#pragma once
// qvr-cli verbs for the manager's tasks between servers: clip transfers from
// one server to another and their aborts, clip transcodes, their aborts and
// the transcode task list. Progress pushes are noted here (from the client's
// socket thread) so that a verb can wait for a task's end.

#include <QString>
#include <QStringList>

#include <functional>

class TranscodeTaskInfo;

namespace taskverbs {

// Push 106 for a clip of serverId.
void noteTransferProgress(const QString &serverId, const QString &clipId, int progress);
// Push 133.
void noteTranscode(const TranscodeTaskInfo &task);

// One task line: server, clip, state, progress, transcoded file, client.
QString taskText(const TranscodeTaskInfo &task);

// Runs cmd when it is one of these verbs: 0 done, 1 failed, 2 bad usage;
// -1 when the verb is not one of them.
int run(const QStringList &cmd, const std::function<void(const QString &)> &say);

// True once the manager has taken every request sent before (an answered
// heartbeat after them): a request without answer is not lost when the
// program ends right after it.
bool requestsTaken();

// The verbs' lines of the usage text.
const char *usageText();

}  // namespace taskverbs
