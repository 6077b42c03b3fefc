// Handlers of commands whose behaviour comes with later work on the
// manager: they stay in the command table and answer as a command this
// build does not support (status 2 where the command answers, a log line).
// Move a handler out of this file when it gets its real body.
#include "QVRClient.h"

#define QVR_PENDING(id, verb) \
    bool QVRClient::on##verb(QDataStream &, QDataStream &, bool &reply) { return notSupported(id, reply); }

QVR_PENDING(1999, IgnoreData)

