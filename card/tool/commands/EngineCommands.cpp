// The settings every engine command falls back on: input and output ports
// (settings), the system video format and clock (config_sys_format), and
// the port defaults of the engine commands.
#include "CommandOptions.h"
#include "shell/CCommandIf.h"
#include "shell/ValueParsers.h"

#include <cstdio>
#include <cstring>

void PrintOptionUsage(const char* head, const char* command, const std::vector<OptionSpec>& options)
{
    std::fprintf(stderr, head, command);
    for (const OptionSpec& o : options)
        std::fprintf(stderr, " {%s}", o.name);
    std::fprintf(stderr, ".\n");
    for (const OptionSpec& o : options)
        std::fprintf(stderr, "\t%-8s %s\n", o.name, o.help);
}

int CCommandIf::PortFormatDefaults(int port, int format, int value) const
{
    if (format == kNoFormat)
        format = port >= 0 && port < 4 ? m_SdiFormat[port] : m_SysFormat;
    if (value == -1)
        value = m_SysClock & 0xF;
    return value << 8 | (format & 0xFF);
}

int CCommandIf::cmd_settings(int argc, char** argv)
{
    static const std::vector<OptionSpec> options = {
        {"-iPort", "Input port                : 0=PGM 1=CLEAN 2=STREAMING 3=T.B.D. 10=JRT208_SDI_0 11=JRT208_SDI_1"},
        {"-oPort", "Output port               : 0=FM1 1=FM2 2=FM3 3=FM4 4=LOGO1 5=LOGO2 6=T.B.D."},
        {"-oBuf", "Output buffer for FMxx etc:"},
    };
    const char* bad = ParseOptions(argc, argv, 1, options, [&](int k, const char* value) {
        const int v = static_cast<int>(ReadHex(value));
        (k == 0 ? m_InPort : k == 1 ? m_OutPort : m_OutBuf) = v;
    });
    if (bad) {
        std::fprintf(stderr, "Invalid Option %s\n", bad);
        std::fprintf(stderr, "%s [option]\n", argv[0]);
        for (const OptionSpec& o : options)
            std::fprintf(stderr, " %s %s\n", o.name, o.help);
    }
    std::fprintf(stderr, "settings now\n");
    std::fprintf(stderr, "iPort = %02x\n", m_InPort);
    std::fprintf(stderr, "oPort = %02x\n", m_OutPort);
    std::fprintf(stderr, "oBuf  = %d\n", m_OutBuf);
    return 0;
}

namespace {

const std::vector<OptionSpec>& SysFormatOptions()
{
    static const std::vector<OptionSpec> options = {
        {"-clk", "clock frequency : bits 3-0 0=1000/1000 1=1000/1001 *2=auto\n"
                 "\t                  bits 7-4 *0=SYNC 1=ASYNC 2=MultiFormat\n"
                 "\t                  bits 11-8 *0=NONE 1=4K"},
    };
    return options;
}

void SysFormatUsage(const char* command)
{
    PrintOptionUsage("%s [video format]", command, SysFormatOptions());
    std::fprintf(stderr, "\t[VideoFormat List]\n");
    for (const VideoFormatEntry& e : kVideoFormatTable)
        std::fprintf(stderr, "\t\t%-18s (0x%02x)\n", e.name, e.code);
}

} // namespace

int CCommandIf::cmd_config_sys_format(int argc, char** argv)
{
    if (argc < 2 || std::strncmp(argv[1], "help", 4) == 0) {
        SysFormatUsage(argv[0]);
        return 1;
    }
    int clock = m_SysClock;
    const char* bad = ParseOptions(argc, argv, 2, SysFormatOptions(),
                                   [&](int, const char* value) { clock = static_cast<int>(ReadAnyBase(value)); });
    if (bad) {
        std::fprintf(stderr, "Invalid Option %s\n", bad);
        SysFormatUsage(argv[0]);
        return 1;
    }
    int format = VideoFormatCodeOf(argv[1]);
    if (format < 0) {
        const long number = ReadAnyBase(argv[1]);
        if (!IsVideoFormatCode(number)) {
            std::fprintf(stderr, "invalid format name (%s)\n", argv[1]);
            SysFormatUsage(argv[0]);
            return 1;
        }
        format = static_cast<int>(number);
    }
    m_SysFormat = format;
    for (int& f : m_SdiFormat)
        f = format;
    m_SysClock = clock;
    if (!m_Lib)
        return 0;
    const uint32_t r = m_Lib->ConfigSystemFormat(format, clock);
    if (r != 0) {
        std::fprintf(stderr, "ConfigSystemFormat failed (%08x)\n", r);
        return static_cast<int>(r);
    }
    return 0;
}
