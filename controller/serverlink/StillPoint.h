#pragma once
// A position where the server holds the picture for a moment while a channel
// plays: (first flag, second flag, frame position); the second flag is off
// only for the out-point entry.

struct StillPoint {
    bool first = true;
    bool second = true;
    int position = 0;
};
