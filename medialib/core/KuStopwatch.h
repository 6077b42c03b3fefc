// Named wall-clock measurements reported through the process-wide library
// log; active only while that log is open.
#pragma once

#include "fileio/_KuString.h"

// Logs "start: <label> (<key>)" and (re)starts the key.
void KuStopwatchStart(const _KuString& label, const _KuString& key);
// Logs "stop: <label> (<key>): <seconds> seconds" for a running key and
// forgets it; nothing for a key that is not running.
void KuStopwatchStop(const _KuString& label, const _KuString& key);
