// One manager operation = one checked command exchange on a panel's bulk
// channel, logged under the operation's own name.
#pragma once

#include "CTpxRediViroruzBulkCtrl.h"

// Sends code with its payload and applies the reply's status rule. cls and op
// name the operation in the log lines.
HRESULT runPanelCommand(CTpxRediViroruzBulkCtrl* bulk, const char* cls, const char* op, BYTE code,
                        const BYTE* payload, BYTE length, BYTE replyLength, BulkCommandPacket& reply);
