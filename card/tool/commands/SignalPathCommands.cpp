// Commands that set up the card's video path outside the engines: an SDI
// port's format, a flow between two resources, the ancillary-data slots of
// a port, the card's timecode, and the empty start_fsync.
#include "CommandOptions.h"
#include "shell/CCommandIf.h"
#include "shell/ValueParsers.h"

#include <Timecode.h>

#include <cstdio>
#include <cstring>
#include <string>

int CCommandIf::cmd_start_fsync(int argc, char** argv)
{
    if (AsksHelp(argc, argv)) {
        std::fprintf(stderr, "%s \n", argv[0]);
        return 1;
    }
    return 0;
}

int CCommandIf::cmd_set_sdi(int argc, char** argv)
{
    if (AsksHelp(argc, argv) || argc < 3) {
        std::fprintf(stderr, "%s [port(0 or 1 or 2 or 3)] [select(rx or tx)] {VideoFormat List} {clk1001}\n", argv[0]);
        std::fprintf(stderr, "\t<VideoFormat List>\n");
        for (const VideoFormatEntry& e : kVideoFormatTable)
            std::fprintf(stderr, "\t\t%-18s (0x%02x)\n", e.name, e.code);
        return 1;
    }
    const int port = static_cast<int>(ReadHex(argv[1]));
    const int direction = std::strcmp(argv[2], "rx") == 0 ? 1 : 2;
    const bool remembered = port >= 0 && port < 4;
    int format = remembered ? m_SdiFormat[port] : m_SysFormat;
    if (argc > 3) {
        format = VideoFormatCodeOf(argv[3]);
        if (format < 0) {
            const long number = ReadAnyBase(argv[3]);
            if (!IsVideoFormatCode(number)) {
                std::fprintf(stderr, "invalid format name (%s)\n", argv[3]);
                return 2;
            }
            format = static_cast<int>(number);
        }
    }
    auto sdi = port >= 0 && port < 32 ? GetRscSdi(nullptr, 1 << port) : nullptr;
    if (!sdi) {
        std::fprintf(stderr, "Cannot open system resource slot:%d\n", m_Slot);
        return 2;
    }
    const uint32_t r = sdi->ConfigVideoFormat(format, m_SysClock & 0xF, direction, nullptr);
    if (r != 0) {
        std::printf("failed to set SDI[%d] %s ERR=%08x\n", port, argv[2], r);
        return static_cast<int>(r);
    }
    if (remembered)
        m_SdiFormat[port] = format;
    return 0;
}

namespace {

struct PathEnd
{
    char kind = 0;   // 's' SDI, 'c' codec, 'd' data, 'n' null, 0 none
    int port = 0;
};

PathEnd ParsePathWord(const std::string& word)
{
    PathEnd e;
    if (word == "null") {
        e.kind = 'n';
        return e;
    }
    for (const auto& prefix : {std::pair<const char*, char>{"sdi", 's'}, {"codec", 'c'}, {"data", 'd'}}) {
        const std::string p = prefix.first;
        if (word.size() == p.size() + 1 && word.compare(0, p.size(), p) == 0 && word.back() >= '0' &&
            word.back() <= '3') {
            e.kind = prefix.second;
            e.port = word.back() - '0';
        }
    }
    return e;
}

} // namespace

int CCommandIf::cmd_select_path(int argc, char** argv)
{
    static const std::vector<OptionSpec> options = {
        {"-to", "destination     : avilable resource is same as source"},
        {"-from", "source             : available resource is the list below\n"
                  "\t                            sdi0   sdi1   sdi2   sdi3\n"
                  "\t                            codec0 codec1 codec2 codec3\n"
                  "\t                            data0  data1  data2  data3\n"
                  "\t                            null\n"},
    };
    if (AsksHelp(argc, argv)) {
        PrintOptionUsage("%s", argv[0], options);
        return 1;
    }
    std::string to, from;
    const char* bad =
        ParseOptions(argc, argv, 1, options, [&](int k, const char* v) { (k == 0 ? to : from) = v ? v : ""; });
    if (bad) {
        std::fprintf(stderr, "Invalid Option %s\n", bad);
        return 3;
    }
    if (to.empty() || from.empty()) {
        std::fprintf(stderr, "%s resouce is not specified\n", to.empty() ? "To" : "From");
        return 16;
    }
    auto resourceOf = [&](const std::string& word, bool sourceSide,
                          boost::shared_ptr<cardlib::IQtx60RscBase>& out) -> bool {
        const PathEnd e = ParsePathWord(word);
        const int mask = 1 << e.port;
        switch (e.kind) {
        case 's': out = GetRscSdi(nullptr, mask); break;
        case 'c': out = GetRscCodec(nullptr, mask); break;
        case 'd': out = GetRscData(nullptr, mask); break;
        case 'n': return sourceSide;
        default: return false;
        }
        return out != nullptr;
    };
    boost::shared_ptr<cardlib::IQtx60RscBase> destination, source;
    if (!resourceOf(to, false, destination)) {
        std::printf("failed to create resource %s\n", to.c_str());
        return 17;
    }
    if (!resourceOf(from, true, source)) {
        std::printf("failed to create resource %s\n", from.c_str());
        return 17;
    }
    auto flow = CreateQtx60Flow();
    if (!flow) {
        std::printf("failed to create flow\n");
        return 18;
    }
    if (flow->PushSrcBack(destination) != 0) {
        std::printf("failed to add flow %s\n", to.c_str());
        return 19;
    }
    if ((source ? flow->PushSrcBack(source) : flow->Close()) != 0) {
        std::printf("failed to add flow %s\n", from.c_str());
        return 19;
    }
    if (flow->Apply(-1, -1) != 0) {
        std::printf("failed to apply flow\n");
        return 20;
    }
    return 0;
}

int CCommandIf::cmd_config_meta(int argc, char** argv)
{
    static const std::vector<OptionSpec> options = {
        {"-mode", "meta mode         : *0=off,1=rx,2=tx"},
        {"-no", "meta no           : *0 (max 8)"},
        {"-did", "did               : did "},
        {"-sdid", "sdid              : sdid"},
        {"-line1", "line number(1st)  : 1st field/frame line number "},
        {"-line2", "line number(2nd)  : 2nd field line number(available in interlace format) "},
        {"-is_h", "h anc or v anc    : 0 "},
    };
    if (AsksHelp(argc, argv) || argc < 2) {
        PrintOptionUsage("%s portNo", argv[0], options);
        return 1;
    }
    const int port = static_cast<int>(ReadAnyBase(argv[1]));
    int values[7] = {0, 0, 0, 0, 0xFFFF, 0xFFFF, 1};
    const char* bad = ParseOptions(argc, argv, 2, options,
                                   [&](int k, const char* v) { values[k] = static_cast<int>(ReadAnyBase(v)); });
    if (bad) {
        int index = 0;
        for (int i = 2; i < argc; ++i)
            if (argv[i] == bad)
                index = i;
        std::fprintf(stderr, "Invalid Option %s(%d)\n", bad, index);
        return 3;
    }
    auto sdi = port >= 0 && port < 32 ? GetRscSdi(nullptr, 1 << port) : nullptr;
    if (!sdi) {
        std::fprintf(stderr, "Cannot open system resource slot:%d\n", m_Slot);
        return 2;
    }
    cardlib::MetaConfigRecord record{};
    const uint32_t r = sdi->ConfigMeta(values[0], values[1], values[2], values[3], values[4], values[5],
                                       values[6] != 0 ? 1 : 0, &record);
    if (values[0] == 0x11 || values[0] == 0x12) {
        uint8_t bytes[104];
        static_assert(sizeof(cardlib::MetaConfigRecord) == 104, "the library's 104-byte record");
        std::memcpy(bytes, &record, sizeof bytes);
        uint32_t exist = 0;
        std::memcpy(&exist, bytes + 4, 4);
        std::printf("Mode=%02x Exist=%04x ERR=%08x\n", bytes[0], exist, r);
        for (int j = 0; j < 12; ++j) {
            if (!(exist & (1u << j)))
                continue;
            const uint8_t* e = bytes + 8 + 8 * j;
            uint16_t line1 = 0, line2 = 0;
            std::memcpy(&line1, e + 4, 2);
            std::memcpy(&line2, e + 6, 2);
            std::printf("\t%2d: %cANC DID=%02x SDID=%02x LINE=%d/%d\n", j, e[0] ? 'H' : 'V', e[1], e[2], line1, line2);
        }
    }
    return static_cast<int>(r);
}

int CCommandIf::cmd_set_tc(int argc, char** argv)
{
    if (AsksHelp(argc, argv) || argc != 2) {
        std::fprintf(stderr, "%s [timecode]\n", argv[0]);
        return 1;
    }
    if (m_Lib) {
        // 59.94 drop frame, the count wrapped into one day of that mode.
        cmn::timecode_format format;
        format.mode = cmn::get_timecode_mode(60, 1);
        format.divisor = 1001;
        int32_t frames = static_cast<int32_t>(ReadAnyBase(argv[1]));
        if (format.mode) {
            const int32_t day = format.mode->frames_per_day();
            frames = day > 0 ? ((frames % day) + day) % day : frames;
        }
        // The library takes the value on its system resource.
        int slot = -1;
        if (auto system = GetSystem(&slot))
            cardlib::SetTimecode(*system, cmn::timecode(frames, format));
    }
    return 0;
}
