#include "CommandTable.h"

#include "ValueParsers.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#define ENTRY(handler, name) {&CCommandIf::handler, name, 1}

const CommandEntry kCommandTable[kCommandCount + 1] = {
    ENTRY(cmd_exit, "exit"),
    ENTRY(cmd_exit, "quit"),
    ENTRY(cmd_exit, "bye"),
    ENTRY(cmd_help, "help"),
    ENTRY(cmd_help, "?"),
    ENTRY(cmd_sleep, "sleep"),
    ENTRY(cmd_pci_cfg_read, "pci_cfg_read"),
    ENTRY(cmd_pci_cfg_dump, "pci_cfg_dump"),
    ENTRY(cmd_pci_reg_read, "pci_reg_read"),
    ENTRY(cmd_pci_reg_write, "pci_reg_write"),
    ENTRY(cmd_pci_reg_dump, "pci_reg_dump"),
    ENTRY(cmd_pci_result_dump, "pci_result_dump"),
    ENTRY(cmd_pci_set_command, "pci_set_command"),
    ENTRY(cmd_pci_set_command, "pci_set_cmd"),
    ENTRY(cmd_pci_dma_read, "pci_dma_read"),
    ENTRY(cmd_pci_dma_write, "pci_dma_write"),
    ENTRY(cmd_pci_dma_chk_read, "pci_dma_chk_read"),
    ENTRY(cmd_pci_dma_chk_write, "pci_dma_chk_write"),
    ENTRY(cmd_start_fsync, "start_fsync"),
    ENTRY(cmd_config_sys_format, "config_sys_format"),
    ENTRY(cmd_config_ref_format, "config_ref_format"),
    ENTRY(cmd_set_sdi, "set_sdi"),
    ENTRY(cmd_select_path, "select_path"),
    ENTRY(cmd_config_meta, "config_meta"),
    ENTRY(cmd_bbinout_init, "bbinout_init"),
    ENTRY(cmd_bbinout_start, "bbinout_start"),
    ENTRY(cmd_bbinout_stop, "bbinout_stop"),
    ENTRY(cmd_rsin_init, "rsin_init"),
    ENTRY(cmd_rsin_start, "rsin_start"),
    ENTRY(cmd_rsin_stop, "rsin_stop"),
    ENTRY(cmd_bbout_init, "bbout_init"),
    ENTRY(cmd_bbout_start, "bbout_start"),
    ENTRY(cmd_bbout_stop, "bbout_stop"),
    ENTRY(cmd_encdec_init, "encdec_init"),
    ENTRY(cmd_encdec_start, "encdec_start"),
    ENTRY(cmd_encdec_stop, "encdec_stop"),
    ENTRY(cmd_enc_set, "enc_set"),
    ENTRY(cmd_enc_init, "enc_init"),
    ENTRY(cmd_enc_start, "enc_start"),
    ENTRY(cmd_enc_stop, "enc_stop"),
    ENTRY(cmd_dec_set, "dec_set"),
    ENTRY(cmd_dec_init, "dec_init"),
    ENTRY(cmd_dec_start, "dec_start"),
    ENTRY(cmd_dec_stop, "dec_stop"),
    ENTRY(cmd_rs422_check, "rs422_check"),
    ENTRY(cmd_rs422_test, "rs422_test"),
    ENTRY(cmd_rs422_init, "rs422_init"),
    ENTRY(cmd_rs422_start, "rs422_start"),
    ENTRY(cmd_rs422_stop, "rs422_stop"),
    ENTRY(cmd_prxy_init, "prxy_init"),
    ENTRY(cmd_prxy_start, "prxy_start"),
    ENTRY(cmd_prxy_stop, "prxy_stop"),
    ENTRY(cmd_obsv_start, "obsv_start"),
    ENTRY(cmd_obsv_stop, "obsv_stop"),
    ENTRY(cmd_test, "test"),
    ENTRY(cmd_list, "list"),
    ENTRY(cmd_select_slot, "select_slot"),
    ENTRY(cmd_eep_rd, "eep_rd"),
    ENTRY(cmd_eep_wr, "eep_wr"),
    ENTRY(cmd_flash_dump, "flash_dump"),
    ENTRY(cmd_flash_update, "flash_update"),
    ENTRY(cmd_reset, "reset"),
    ENTRY(cmd_serial, "serial"),
    ENTRY(cmd_version, "version"),
    ENTRY(cmd_check, "check"),
    ENTRY(cmd_set_tc, "set_tc"),
    ENTRY(cmd_init, "init"),
    ENTRY(cmd_flash_normal_update, "flash_normal_update"),
    ENTRY(cmd_flash_backup_update, "flash_backup_update"),
    ENTRY(cmd_settings, "settings"),
    ENTRY(cmd_debug_mode, "debug_mode"),
    ENTRY(cmd_diff, "diff"),
    ENTRY(cmd_comp_aud, "comp_aud"),
    ENTRY(cmd_rep_aud, "rep_aud"),
    {nullptr, "", 0},
};

#undef ENTRY

namespace {

bool Blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

} // namespace

int SplitWords(char* line, char** words, int maxWords, bool* more)
{
    int count = 0;
    bool canStart = true, inWord = false, inQuote = false;
    if (more)
        *more = false;
    auto start = [&](char* at) {
        if (count < maxWords)
            words[count++] = at;
        else if (more)
            *more = true;
        inWord = true;
        canStart = false;
    };
    for (char* p = line; *p; ++p) {
        const char c = *p;
        if (c == '"') {
            *p = '\0';
            if (!inQuote) {
                inQuote = true;
                if (inWord)
                    inWord = false;   // a quote inside a word ends it; the quoted text is no word
                else if (canStart)
                    start(p + 1);
                canStart = false;
            } else {
                inQuote = false;
                inWord = false;
                canStart = true;
            }
            continue;
        }
        if (Blank(c) && !inQuote) {
            *p = '\0';
            inWord = false;
            canStart = true;
            continue;
        }
        if (!inWord && !inQuote && canStart)
            start(p);
    }
    return count;
}

int LookupCommand(const char* word, int* matches, int maxMatches)
{
    const size_t length = std::strlen(word);
    int found = 0;
    for (int i = 0; i < kCommandCount && kCommandTable[i].handler; ++i) {
        const char* name = kCommandTable[i].name;
        if (std::strncmp(word, name, length) != 0)
            continue;
        if (name[length] == '\0') {
            if (maxMatches > 0)
                matches[0] = i;
            return 1;
        }
        if (found < maxMatches)
            matches[found] = i;
        ++found;
    }
    return found;
}

int DispatchLine(CCommandIf& context, char* line)
{
    char* words[kMaxWords + 1] = {};
    bool more = false;
    const int count = SplitWords(line, words, kMaxWords, &more);
    if (count == 0)
        return 0;
    if (more) {
        std::fprintf(stderr, "Too many words: a command line holds at most %d\n", kMaxWords);
        return 1;
    }
    int matches[kCommandCount];
    const int found = LookupCommand(words[0], matches, kCommandCount);
    if (found == 1)
        return (context.*kCommandTable[matches[0]].handler)(count, words);
    if (found == 0) {
        std::fprintf(stderr, "%s is not found in command list\n", words[0]);
        return 1;
    }
    for (int i = 0; i < found; ++i)
        if (kCommandTable[matches[i]].visible)
            std::fprintf(stderr, "\t%s\n", kCommandTable[matches[i]].name);
    return 2;
}

// ---------------------------------------------------------------- built-in commands

int CCommandIf::cmd_exit(int argc, char** argv)
{
    if (argc == 1)
        return 255;
    std::fprintf(stderr, "%s\n", argv[0]);
    return 1;
}

int CCommandIf::cmd_help(int argc, char** argv)
{
    if (argc > 1) {
        std::fprintf(stderr, "%s\n", argv[0]);
        return 1;
    }
    for (int i = 0; i < kCommandCount; ++i)
        if (kCommandTable[i].visible)
            std::fprintf(stderr, "%s\n", kCommandTable[i].name);
    return 0;
}

int CCommandIf::cmd_test(int argc, char** argv)
{
    static const char* const kSets[5][4] = {
        {"bbinout_init", "bbinout_start", "sleep 5000", "bbinout_stop"},
        {"rsin_init _rs.bin -resize 01010", "rsin_start", "sleep 3000", "rsin_stop -wait 30000"},
        {"bbout_init _rose0.bbd", "bbout_start", "sleep 3000", "bbout_stop -wait 30000"},
        {"enc_init _enc.bin _rose0.bbd -bbfmt 0 -log 10", "enc_start", "sleep 3000", "enc_stop -wait 30000"},
        {"dec_init _enc.bin _dec.bbd -bbfmt 0", "dec_start", "sleep 3000", "dec_stop -wait 30000"},
    };
    static const char* const kNames[5] = {"bbinout", "rsin", "bbout", "enc", "dec"};
    int set = 0;
    if (argc > 1) {
        const char* word = argv[1];
        const long number = std::isdigit(static_cast<unsigned char>(word[0])) ? ReadAnyBase(word) : -1;
        set = -1;
        for (int i = 0; i < 5; ++i)
            if (number == i || std::strcmp(word, kNames[i]) == 0)
                set = i;
        if (set < 0)
            return 0;
    }
    for (const char* text : kSets[set]) {
        char line[128];
        std::snprintf(line, sizeof line, "%s", text);
        DispatchLine(*this, line);
    }
    return 0;
}
