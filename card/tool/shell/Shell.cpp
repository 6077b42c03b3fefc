#include "Shell.h"

#include "CCommandIf.h"
#include "CommandTable.h"
#include "ValueParsers.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

bool CommandHistory::Held(long number) const
{
    return m_Counter >= 0 && number >= 0 && number <= m_Counter && number > m_Counter - kLines;
}

void CommandHistory::Store(const char* line)
{
    if (m_Counter >= 0 && std::strcmp(Entry(m_Counter), line) == 0)
        return;
    m_Counter = (m_Counter + 1) & 0x7FFFFFFF;
    char* entry = m_Lines[m_Counter % kLines];
    std::memset(entry, 0, kLineBytes);
    std::snprintf(entry, kLineBytes, "%s", line);
}

bool CommandHistory::Handle(char* line)
{
    const size_t len = std::strlen(line);
    if (std::strncmp(line, "history", 7) == 0) {
        const int stored = m_Counter < 0 ? 0 : (m_Counter + 1 < kLines ? m_Counter + 1 : kLines);
        for (int k = 0; k < stored; ++k)
            std::fprintf(stderr, "%6d: %s", m_Counter - k, Entry(m_Counter - k));
        return true;
    }
    if (line[0] != '!')
        return false;
    auto fail = [&]() {
        if (len > 0 && line[len - 1] == '\n')
            line[len - 1] = '\0';
        std::fprintf(stderr, "Can't find candidate for \"%s\"\n", line);
        return true;
    };
    if (m_Counter < 0)
        return fail();
    if (std::strncmp(line, "!!", 2) == 0) {
        std::snprintf(line, kLineBytes, "%s", Entry(m_Counter));
        return false;
    }
    if (len < 3 || len > 254)
        return fail();
    const char* text = line + 1;
    if (std::isdigit(static_cast<unsigned char>(text[0]))) {
        char* end = nullptr;
        const long number = std::strtol(text, &end, 10);
        const bool whole = end && (*end == '\n' || *end == '\0');
        if (whole && (number > 0 || text[0] == '0') && Held(number)) {
            std::fprintf(stderr, "%6d: %s", static_cast<int>(number), Entry(static_cast<int>(number)));
            std::snprintf(line, kLineBytes, "%s", Entry(static_cast<int>(number)));
            return false;
        }
    }
    const size_t prefix = len - 2;
    const int stored = m_Counter + 1 < kLines ? m_Counter + 1 : kLines;
    for (int k = 0; k < stored; ++k) {
        const char* candidate = Entry(m_Counter - k);
        if (std::strncmp(candidate, text, prefix) == 0) {
            std::fprintf(stderr, "%s", candidate);
            std::snprintf(line, kLineBytes, "%s", candidate);
            return false;
        }
    }
    return fail();
}

namespace {

class Shell
{
public:
    int Run(int argc, char** argv);

private:
    bool ParseArguments(int argc, char** argv);
    CCommandIf* OpenContext(int slot, int* openResult);
    // Slot lines: 0 done (or the card missing: message printed), else the
    // failing Open result.
    int SwitchSlot(int slot);
    int RunScript();
    void Prompt();
    void Interactive();
    int Dispatch(char* line) { return DispatchLine(*m_Contexts[m_Current], line); }

    std::unique_ptr<CCommandIf> m_ContextsOwned[8];
    CCommandIf* m_Contexts[8] = {};
    int m_Current = 0;
    bool m_Single = false;
    bool m_Loop = false;
    bool m_GoOn = false;
    std::string m_Script;
    int m_LogCount = 0, m_LogSize = 0;
    std::string m_CommandLine;
    bool m_HasCommand = false;
    CommandHistory* m_History = nullptr;
};

// An argument matches an option when it is a leading part of it.
bool Matches(const char* argument, const char* option)
{
    const size_t n = std::strlen(argument);
    return n > 0 && n <= std::strlen(option) && std::strncmp(argument, option, n) == 0;
}

bool Shell::ParseArguments(int argc, char** argv)
{
    int i = 1;
    for (; i < argc; ++i) {
        const char* a = argv[i];
        if (Matches(a, "-f") && i + 1 < argc) {
            m_Script = std::string(argv[++i]).substr(0, 255);
        } else if (Matches(a, "-l")) {
            m_Loop = true;
        } else if (Matches(a, "-s")) {
            m_Single = true;
        } else if (Matches(a, "-g")) {
            m_GoOn = true;
        } else if (Matches(a, "-i") && i + 1 < argc) {
            const long slot = ReadAnyBase(argv[++i]);
            m_Current = slot < 0 || slot > 7 ? 0 : static_cast<int>(slot);
        } else if (Matches(a, "-o") && i + 2 < argc) {
            m_LogCount = static_cast<int>(ReadAnyBase(argv[i + 1]));
            m_LogSize = static_cast<int>(ReadAnyBase(argv[i + 2]));
            i += 2;
        } else {
            break;
        }
    }
    for (; i < argc; ++i) {
        if (m_HasCommand)
            m_CommandLine += ' ';
        m_CommandLine += argv[i];
        m_HasCommand = true;
    }
    if (m_CommandLine.size() > 254)
        m_CommandLine.resize(254);
    return true;
}

CCommandIf* Shell::OpenContext(int slot, int* openResult)
{
    *openResult = 0;
    auto context = std::unique_ptr<CCommandIf>(new (std::nothrow) CCommandIf(slot));
    if (!context) {
        *openResult = 1;
        return nullptr;
    }
    if (m_LogCount > 0 && m_LogSize > 0)
        context->SetLogLimits(m_LogCount, m_LogSize);
    *openResult = context->Open();
    if (*openResult != 0)
        return nullptr;
    m_ContextsOwned[slot] = std::move(context);
    m_Contexts[slot] = m_ContextsOwned[slot].get();
    return m_Contexts[slot];
}

int Shell::SwitchSlot(int slot)
{
    int result = 0;
    if (!m_Contexts[slot] && !OpenContext(slot, &result))
        std::printf("Error: Can't open device\n");
    if (!m_Contexts[slot]) {
        std::printf("Error: Cound not find the specified card.\n");
        return result;
    }
    m_Current = slot;
    std::printf("\n");
    return 0;
}

void Shell::Prompt()
{
    if (m_Single)
        std::printf("QTX60> ");
    else
        std::printf("QTX60[%d]> ", m_Current);
    std::fflush(stdout);
}

int Shell::RunScript()
{
    int result = 0;
    FILE* f = std::fopen(m_Script.c_str(), "r");
    if (!f) {
        std::fprintf(stderr, "Can't open \"%s\"\n", m_Script.c_str());
        return 1;
    }
    std::printf("Open %s\n", m_Script.c_str());
    char line[256];
    for (;;) {
        if (!std::fgets(line, sizeof line, f)) {
            std::fclose(f);
            if (!m_Loop)
                return result;
            f = std::fopen(m_Script.c_str(), "r");
            if (!f) {
                std::fprintf(stderr, "failed to re-open \"%s\"\n", m_Script.c_str());
                return 1;
            }
            // An empty script looped would never leave.
            if (std::fgetc(f) == EOF) {
                std::fclose(f);
                return result;
            }
            std::rewind(f);
            continue;
        }
        if (line[0] == '\n' || line[0] == '#') {
            std::printf("%s", line);
            continue;
        }
        if (std::strncmp(line, "//", 2) == 0)
            continue;
        if (line[0] >= '0' && line[0] <= '7' && line[1] == ';')
            continue;
        if (line[0] >= '0' && line[0] <= '7' && line[1] == ':') {
            if (m_Single)
                continue;
            const int r = SwitchSlot(line[0] - '0');
            if (r != 0) {
                std::fclose(f);
                return r;
            }
            continue;
        }
        if (m_Single)
            std::printf("QTX60> %s", line);
        else
            std::printf("QTX60[%d]> %s", m_Current, line);
        result = Dispatch(line);
        if (result == 255) {
            std::fclose(f);
            return 255;
        }
        if (m_GoOn) {
            result = 0;
        } else if (result != 0) {
            std::fclose(f);
            return result;
        }
    }
}

void Shell::Interactive()
{
    char line[CommandHistory::kLineBytes];
    for (;;) {
        Prompt();
        if (!std::fgets(line, 255, stdin))
            return;   // input ended: as exit
        if (line[0] == '\n' || line[0] == '#' || std::strncmp(line, "//", 2) == 0)
            continue;
        if (line[0] >= '0' && line[0] <= '7') {
            if (line[1] == ':') {
                if (!m_Single)
                    SwitchSlot(line[0] - '0');
                continue;
            }
            if (line[1] == ';')
                continue;
        }
        if (m_History->Handle(line))
            continue;
        m_History->Store(line);
        if (Dispatch(line) == 255)
            return;
    }
}

int Shell::Run(int argc, char** argv)
{
    ParseArguments(argc, argv);
    int openResult = 0;
    if (!OpenContext(m_Current, &openResult)) {
        std::printf("Error: Can't open device\n");
        return openResult;
    }
    std::printf("==================================\n");
    std::printf("  PCI-Ex Debug Application\n");
    std::printf("  compiled: %s\n", m_Contexts[m_Current]->BuildTime());
    std::printf("==================================\n");
    std::unique_ptr<CommandHistory> history(new (std::nothrow) CommandHistory);
    m_History = history.get();
    bool leave = false;
    if (!m_Script.empty() && RunScript() == 255)
        leave = true;
    if (!leave && m_HasCommand) {
        std::printf("[INFO]:param=%s\n", m_CommandLine.c_str());
        char line[256];
        std::snprintf(line, sizeof line, "%s", m_CommandLine.c_str());
        if (Dispatch(line) == 0)
            leave = true;
    }
    if (!leave && m_History)
        Interactive();
    history.reset();
    for (int slot = 0; slot < 8; ++slot) {
        if (!m_ContextsOwned[slot])
            continue;
        m_ContextsOwned[slot].reset();
        m_Contexts[slot] = nullptr;
        std::printf("Delete Cmd[%d]\n", slot);
    }
    std::printf("Finish\n");
    return 0;
}

} // namespace

int RunCardTool(int argc, char** argv)
{
    Shell shell;
    return shell.Run(argc, argv);
}
