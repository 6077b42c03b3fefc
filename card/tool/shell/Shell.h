// The card tool's program: command line, start-up, scripts, the prompt with
// its history, slot lines and the end.
#pragma once

#include <cstdio>

// Runs the program with its arguments on standard input and output; the
// exit status.
int RunCardTool(int argc, char** argv);

// The prompt's history: 128 lines of 256 bytes; line n in entry n mod 128.
class CommandHistory
{
public:
    static constexpr int kLines = 128;
    static constexpr int kLineBytes = 256;

    // Handles a typed line (with its newline): true when it was a listing or
    // a failed recall (nothing more to do); a recall replaces line.
    bool Handle(char* line);
    // Stores the line unless it equals the newest one.
    void Store(const char* line);
    int Counter() const { return m_Counter; }

private:
    const char* Entry(int number) const { return m_Lines[number % kLines]; }
    bool Held(long number) const;
    char m_Lines[kLines][kLineBytes] = {};
    int m_Counter = -1;
};
