// The command table of the card tool, its word splitter, the prefix lookup
// and the dispatcher shared by the prompt, scripts, the command line and
// the test command.
#pragma once

#include "CCommandIf.h"

#include <cstdint>

using CommandHandler = int (CCommandIf::*)(int argc, char** argv);

struct CommandEntry
{
    CommandHandler handler;
    char name[255];
    uint8_t visible;
};

constexpr int kCommandCount = 74;
constexpr int kMaxWords = 32;
// 74 entries and the empty one.
extern const CommandEntry kCommandTable[kCommandCount + 1];

// Splits the line in place; returns the number of words (at most maxWords
// kept); *more is set when the line had further words.
int SplitWords(char* line, char** words, int maxWords, bool* more);
// The entry of an exact name, else the entries the word is a leading part
// of; returns how many matched (entries written up to maxMatches).
int LookupCommand(const char* word, int* matches, int maxMatches);
// Splits and runs one line on the context; its result (0 for no words).
int DispatchLine(CCommandIf& context, char* line);
