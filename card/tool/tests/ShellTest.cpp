// The shell's word splitter, prefix lookup, command table and history.
#include "shell/CommandTable.h"
#include "shell/Shell.h"

#include "ToolTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Split(const std::string& text, bool* more = nullptr)
{
    std::vector<char> line(text.begin(), text.end());
    line.push_back('\0');
    char* words[kMaxWords + 1] = {};
    const int n = SplitWords(line.data(), words, kMaxWords, more);
    return std::vector<std::string>(words, words + n);
}

std::vector<std::string> Candidates(const char* word)
{
    int matches[kCommandCount];
    const int n = LookupCommand(word, matches, kCommandCount);
    std::vector<std::string> out;
    for (int i = 0; i < n && i < kCommandCount; ++i)
        out.push_back(kCommandTable[matches[i]].name);
    return out;
}

} // namespace

TEST(CardToolShell, WordSplitter)
{
    using V = std::vector<std::string>;
    const struct { const char* line; V words; } cases[] = {
        {"list -v 2\n", {"list", "-v", "2"}},
        {"  \t list\r\n", {"list"}},
        {"", {}},
        {"   \n", {}},
        {"enc_init \"my file.bin\" x", {"enc_init", "my file.bin", "x"}},
        {"a\"quoted text\"b c", {"a", "b", "c"}},
        {"\"abc\"def", {"abc", "def"}},
        {"\"\" x", {"", "x"}},
        {"open \"unclosed quote", {"open", "unclosed quote"}},
        {"\vx\fy", {"x", "y"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Split(c.line), c.words) << c.line;

    std::string many;
    for (int i = 0; i < 32; ++i)
        many += "w" + std::to_string(i) + " ";
    bool more = true;
    EXPECT_EQ(Split(many, &more).size(), 32u);
    EXPECT_FALSE(more);
    EXPECT_EQ(Split(many + "last", &more).size(), 32u);
    EXPECT_TRUE(more);
}

TEST(CardToolShell, TableAndPrefixLookup)
{
    int count = 0;
    while (kCommandTable[count].handler)
        ++count;
    EXPECT_EQ(count, 74);
    EXPECT_STREQ(kCommandTable[73].name, "rep_aud");
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(kCommandTable[i].visible, 1);

    using V = std::vector<std::string>;
    EXPECT_EQ(Candidates("pci_set_c"), (V{"pci_set_command", "pci_set_cmd"}));
    EXPECT_EQ(Candidates("pci_set_cmd"), (V{"pci_set_cmd"}));
    EXPECT_EQ(Candidates("q"), (V{"quit"}));
    EXPECT_EQ(Candidates("exi"), (V{"exit"}));
    EXPECT_EQ(Candidates("enc_init"), (V{"enc_init"}));
    EXPECT_EQ(Candidates("enc_s"), (V{"enc_set", "enc_start", "enc_stop"}));
    EXPECT_EQ(Candidates("list"), (V{"list"}));
    EXPECT_EQ(Candidates("lists"), V{});
    EXPECT_EQ(Candidates("?"), (V{"?"}));
    EXPECT_EQ(Candidates("init"), (V{"init"})) << "an exact name wins over longer ones";
}

TEST(CardToolShell, DispatchResults)
{
    CCommandIf context(0);   // never opened: the built-in commands need no card
    auto run = [&](const char* text) {
        std::vector<char> line(text, text + std::strlen(text) + 1);
        return DispatchLine(context, line.data());
    };
    EXPECT_EQ(run(""), 0);
    EXPECT_EQ(run("   "), 0);
    EXPECT_EQ(run("exi"), 255);
    EXPECT_EQ(run("exit now"), 1);
    EXPECT_EQ(run("pci_set_c"), 2);
    EXPECT_EQ(run("nonsense"), 1);
    EXPECT_EQ(run("help"), 0);
    EXPECT_EQ(run("help me"), 1);
    EXPECT_EQ(run("list help"), 1);
    EXPECT_EQ(run("select_slot"), 1);
    EXPECT_EQ(run("enc_init a b"), 2) << "enc_init refuses an unknown option with 2";
    std::string tooMany = "list";
    for (int i = 0; i < 40; ++i)
        tooMany += " -v";
    EXPECT_EQ(run(tooMany.c_str()), 1) << "a line of more than 32 words is refused";
}

TEST(CardToolShell, History)
{
    CommandHistory h;
    auto typed = [&](const std::string& text, std::string* out = nullptr) {
        char line[256] = {};
        std::snprintf(line, sizeof line, "%s", text.c_str());
        const bool handled = h.Handle(line);
        if (out)
            *out = line;
        return handled;
    };
    std::string line;
    EXPECT_TRUE(typed("history\n"));
    EXPECT_TRUE(typed("!!\n")) << "empty history: no candidate";
    EXPECT_TRUE(typed("!li\n"));
    EXPECT_FALSE(typed("list\n", &line));
    h.Store(line.c_str());
    EXPECT_EQ(h.Counter(), 0);
    h.Store("list\n");
    EXPECT_EQ(h.Counter(), 0) << "the same line twice is stored once";
    h.Store("help\n");
    EXPECT_EQ(h.Counter(), 1);

    const struct { const char* typed; bool handled; const char* line; } cases[] = {
        {"!li\n", false, "list\n"},   {"!1\n", false, "help\n"},  {"!0\n", false, "list\n"},
        {"!!\n", false, "help\n"},    {"!5\n", true, nullptr},    {"!x\n", true, nullptr},
        {"!he\n", false, "help\n"},   {"!\n", true, nullptr},     {"plain\n", false, "plain\n"},
        {"!00\n", false, "list\n"},
    };
    for (const auto& c : cases) {
        std::string out;
        EXPECT_EQ(typed(c.typed, &out), c.handled) << c.typed;
        if (c.line) {
            EXPECT_EQ(out, c.line) << c.typed;
        }
    }

    // Only the newest 128 lines are held.
    for (int i = 0; i < 200; ++i)
        h.Store(("cmd" + std::to_string(i) + "\n").c_str());
    EXPECT_TRUE(typed("!1\n")) << "line 1 is gone";
    EXPECT_FALSE(typed("!201\n", &line));
    EXPECT_EQ(line, "cmd199\n");
    EXPECT_FALSE(typed("!cmd7\n", &line));
    EXPECT_EQ(line, "cmd79\n") << "the newest line with the prefix";
}
