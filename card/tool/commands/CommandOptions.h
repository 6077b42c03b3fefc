// Option lists of the engine commands: pairs of an option word and a value
// word (switches take none), names compared exactly, and the usage printed
// in one form.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

struct OptionSpec
{
    const char* name;
    const char* help;
    bool takesValue = true;
};

// The usage: head ("%s", "%s basename" ...) with the command word, " {%s}"
// for every option, ".\n", then "\t%-8s %s\n" per option.
void PrintOptionUsage(const char* head, const char* command, const std::vector<OptionSpec>& options);

// Walks argv from first on: for each word the index of its option and its
// value word (null for switches) go to handle; returns the first word that
// names no option (or lacks its value), null when all were taken.
template <typename Handle>
const char* ParseOptions(int argc, char** argv, int first, const std::vector<OptionSpec>& options, Handle handle)
{
    for (int i = first; i < argc;) {
        int found = -1;
        for (size_t k = 0; k < options.size(); ++k)
            if (std::string(options[k].name) == argv[i]) {
                found = static_cast<int>(k);
                break;
            }
        if (found < 0)
            return argv[i];
        if (options[static_cast<size_t>(found)].takesValue) {
            if (i + 1 >= argc)
                return argv[i];
            handle(found, argv[i + 1]);
            i += 2;
        } else {
            handle(found, nullptr);
            i += 1;
        }
    }
    return nullptr;
}
