#pragma once
// Where the manager's debug lines (qDebug) go: to the log tracer at its
// debug level, so that a running manager writes nothing to the terminal;
// with "--debug" they stay on the terminal as Qt prints them. Warnings and
// worse keep Qt's own handling either way.

// Installs the handler; toTerminal leaves debug lines to Qt.
void routeDebugLines(bool toTerminal);
