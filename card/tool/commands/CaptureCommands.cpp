// Set-up commands of the baseband engines: loop-through (bbinout_init),
// capture (rsin_init) and playout (bbout_init).
#include "CommandOptions.h"
#include "engines/CBbInOut.h"
#include "engines/CBbOut.h"
#include "engines/CLogMng.h"
#include "engines/CPrxyIn.h"
#include "engines/CRsIn.h"
#include "shell/CCommandIf.h"
#include "shell/ValueParsers.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr const char* kInfoHelp = "video info        : WIDTHxHEIGHT_BITS (*port format's size, 10 bits)";
constexpr const char* kDdrHelp =
    "DdrFormat         : b5 byte order 0=big *1=little, b4 data order 0=descending 1=ascending,\n"
    "\t                   b3 stuffing *0=LSB 1=MSB, b1-0 *0=U0Y0V0Y1 1=Y0U0Y1V0 2=V0Y1U0Y0 3=Y1V0Y0U0";
constexpr const char* kPixHelp = "pixel format      : *0=422 1=444 2=444A";
constexpr const char* kNumHelp = "frames            : *0=auto";
constexpr const char* kLogHelp = "display log level : 0=none 1=end *4=progress";
constexpr const char* kMetaHelp = "meta mode         : *0=original 2=parse";

uint32_t SizeOption(const char* value)
{
    return static_cast<uint32_t>(std::strtoll(value, nullptr, 0));
}

struct VideoInfo
{
    int width = 0, height = 0, depth = 2;
};

void ReadInfo(const char* value, VideoInfo& info)
{
    ParseVideoInfo(value, &info.width, &info.height, &info.depth);
    // A text without a size keeps the port's.
    if (!std::strchr(value, 'x'))
        info.width = info.height = 0;
}

} // namespace

int CCommandIf::cmd_bbinout_init(int argc, char** argv)
{
    static const std::vector<OptionSpec> options = {
        {"-info", kInfoHelp},
        {"-ddr", kDdrHelp},
        {"-pix", kPixHelp},
        {"-size", "buffering size    : *0x20000000"},
        {"-num", kNumHelp},
        {"-log", kLogHelp},
        {"-resize", "resize            : *0 1=Top RGBA 2=Top BGRA 3=Mix RGBA 4=BGRA"},
        {"-meta", kMetaHelp},
        {"-nonaud", "non-audio bits    : *0 (bit 0 = channel 1)"},
        {"-gp", "audio groups      : bit 0 group 1, bit 1 group 2, ..."},
        {"-src", "receive port      : port[,format[,value]] *0"},
        {"-dst", "transmit port     : port[,format[,value]] *1"},
        {"-data", "data port         : *1"},
        {"-dbg", "debug             : *0, bit 0 non-audio test of the transmitted audio"},
        {"-proc", "Process Id        : *0, 1"},
    };
    if (AsksHelp(argc, argv)) {
        PrintOptionUsage("%s", argv[0], options);
        return 1;
    }
    VideoInfo info;
    int ddr = 0x20, pix = 0, num = 0, log = m_ReportLevel, resize = 0, meta = 0, nonAudio = 0, groups = 0;
    int dataPort = 1, debug = 0, proc = 0;
    uint32_t size = 0x10000000;
    int srcPort = 0, srcFormat = kNoFormat, srcValue = -1, dstPort = 1, dstFormat = kNoFormat, dstValue = -1;
    bool refused = false;
    const char* bad = ParseOptions(argc, argv, 1, options, [&](int k, const char* v) {
        switch (k) {
        case 0: ReadInfo(v, info); break;
        case 1: ddr = static_cast<int>(ReadAnyBase(v)); break;
        case 2: pix = static_cast<int>(ReadAnyBase(v)); break;
        case 3: size = SizeOption(v); break;
        case 4: num = static_cast<int>(ReadAnyBase(v)); break;
        case 5: log = static_cast<int>(ReadAnyBase(v)); break;
        case 6: resize = static_cast<int>(ReadAnyBase(v)); break;
        case 7: meta = static_cast<int>(ReadAnyBase(v)); break;
        case 8: nonAudio = static_cast<int>(ReadAnyBase(v)); break;
        case 9: groups = static_cast<int>(ReadAnyBase(v)); break;
        case 10: refused |= ParsePortFormat(v, &srcPort, &srcFormat, &srcValue) != 0; break;
        case 11: refused |= ParsePortFormat(v, &dstPort, &dstFormat, &dstValue) != 0; break;
        case 12: dataPort = static_cast<int>(ReadAnyBase(v)); break;
        case 13: debug = static_cast<int>(ReadAnyBase(v)); break;
        default: proc = static_cast<int>(ReadAnyBase(v)); break;
        }
    });
    if (bad) {
        std::fprintf(stderr, "Invalid Option %s\n", bad);
        return 3;
    }
    if (refused)
        return 3;
    if (proc < 0 || proc > 1) {
        std::fprintf(stderr, "Invalid Process Id %d\n", proc);
        return 4;
    }
    if (m_BbInOut[proc] && m_BbInOut[proc]->IsRunning()) {
        std::fprintf(stderr, "Process Id %d is active\n", proc);
        return 4;
    }
    const int rx = PortFormatDefaults(srcPort, srcFormat, srcValue);
    const int tx = PortFormatDefaults(dstPort, dstFormat, dstValue);
    if (info.width == 0)
        info.width = FormatWidth(rx & 0xFF);
    if (info.height == 0)
        info.height = FormatHeight(rx & 0xFF);
    static const int resizeCodes[5] = {0, 0x101, 0x111, 0x103, 0x113};
    const int resizeCode = resize >= 1 && resize <= 4 ? resizeCodes[resize] : 0;
    const int packed = ((groups & 0xF) << 4 | (meta & 0xF)) << 16 | resizeCode;
    delete m_BbInOut[proc];
    m_BbInOut[proc] = nullptr;
    auto rxSdi = GetRscSdi(nullptr, 1 << srcPort);
    auto txSdi = GetRscSdi(nullptr, 1 << dstPort);
    auto data = GetRscData(nullptr, 1 << dataPort);
    if (!rxSdi || !txSdi || !data) {
        std::printf("Failed: cannot open resource\n");
        return -1;
    }
    auto* engine = new (std::nothrow) CBbInOut(rxSdi, txSdi, data, m_LogCmd);
    if (!engine)
        return -1;
    m_BbInOut[proc] = engine;
    engine->SetLogLevel(log);
    engine->m_TxAudioTest = debug & 1;
    int r = engine->SetBbParam(info.width, info.height, info.depth, ddr, pix, packed);
    if (r != 0) {
        std::printf("Failed: CBbInOut::SetBbParam(): [err]=%08x\n", r);
        std::printf("Can't start playback.\n");
        return 17;
    }
    r = engine->Init(rx, tx, nonAudio, static_cast<uint64_t>(num), size, nullptr, nullptr, 1);
    if (r != 0) {
        std::printf("Failed: CBbInOut::Init(): [err]=%08x\n", r);
        return 18;
    }
    return 0;
}

int CCommandIf::cmd_rsin_init(int argc, char** argv)
{
    static const std::vector<OptionSpec> options = {
        {"-info", kInfoHelp},
        {"-pix", kPixHelp},
        {"-ddr", kDdrHelp},
        {"-rsz", "ResizeMode        : b16 *0=top 1=mix, b12 *0=YUV 1=RGBA, b8 order, b5 v-filter, b4 h-filter,\n"
                 "\t                   b0 0=1/2 *1=1/4"},
        {"-gp", "audio groups      : *3 (bit 0 group 1, bit 1 group 2, ...)"},
        {"-meta", kMetaHelp},
        {"-size", "buffering size    : *0x10000000"},
        {"-num", kNumHelp},
        {"-type", "capture type      : b0 *BBD, b1 RSZ, b2 AUM"},
        {"-opt", "capture option    : *0 none, 1 ENC-IN, 2 DEC-OUT, b4 latest frame"},
        {"-src", "source port       : port[,format[,value]] *0"},
        {"-tsel", "timecode select   : b15-8 offset *0, b7-4 source *0=SDI 1-4=RS-422, b3-0 0=VITC 1=LTC *2=AUTO"},
        {"-log", kLogHelp},
        {"-dbg", "debug             : *0, bit 0 print the non-audio flags"},
        {"-chk", "timecode check    : DF or NDF"},
        {"-errlog", "timecode error log file"},
    };
    if (AsksHelp(argc, argv) || argc < 2) {
        PrintOptionUsage("%s basename", argv[0], options);
        return 1;
    }
    VideoInfo info;
    int pix = 0, ddr = 0x20, rsz = 3, groups = 3, meta = 0, num = 0, type = 1, opt = 0, tsel = -1;
    int log = m_ReportLevel, debug = 0;
    uint32_t size = 0x10000000;
    int srcPort = 0, srcFormat = kNoFormat, srcValue = -1;
    std::string check, errorLogName;
    bool refused = false;
    const char* bad = ParseOptions(argc, argv, 2, options, [&](int k, const char* v) {
        switch (k) {
        case 0: ReadInfo(v, info); break;
        case 1: pix = static_cast<int>(ReadAnyBase(v)); break;
        case 2: ddr = static_cast<int>(ReadAnyBase(v)); break;
        case 3: rsz = static_cast<int>(ReadHex(v)); break;
        case 4: groups = static_cast<int>(ReadHex(v)); break;
        case 5: meta = static_cast<int>(ReadAnyBase(v)); break;
        case 6: size = SizeOption(v); break;
        case 7: num = static_cast<int>(ReadAnyBase(v)); break;
        case 8: type = static_cast<int>(ReadAnyBase(v)); break;
        case 9: opt = static_cast<int>(ReadHex(v)); break;
        case 10: refused |= ParsePortFormat(v, &srcPort, &srcFormat, &srcValue) != 0; break;
        case 11: tsel = static_cast<int>(ReadAnyBase(v)); break;
        case 12: log = static_cast<int>(ReadAnyBase(v)); break;
        case 13: debug = static_cast<int>(ReadAnyBase(v)); break;
        case 14: check = v; break;
        default: errorLogName = v; break;
        }
    });
    if (bad) {
        std::fprintf(stderr, "Invalid Option %s\n", bad);
        return 3;
    }
    if (refused)
        return 3;
    if (srcPort < 0 || srcPort > 3) {
        std::fprintf(stderr, "Invalid Src Id %d\n", srcPort);
        return 4;
    }
    if (m_RsIn[srcPort] && m_RsIn[srcPort]->IsThreadRunning()) {
        std::fprintf(stderr, "Src Id %d is active\n", srcPort);
        return 4;
    }
    const int format = PortFormatDefaults(srcPort, srcFormat, srcValue);
    if (info.width == 0)
        info.width = FormatWidth(format & 0xFF);
    if (info.height == 0)
        info.height = FormatHeight(format & 0xFF);
    int tcCheck = 0;
    if (!check.empty()) {
        tcCheck = FormatFrameRate(format & 0xFF);
        if (check == "DF" && (m_SysClock & 0xF) != 0)
            tcCheck |= 0x100;
        if (IsFrameFormat(format & 0xFF))
            tcCheck |= 0x1000;
    }
    CLogMng* errorLog = nullptr;
    if (!errorLogName.empty()) {
        errorLog = new (std::nothrow) CLogMng;
        const int r = errorLog ? errorLog->Open(errorLogName.c_str(), 1, 0, 1) : -1;
        if (r != 0) {
            std::printf("Failed to open %s (%d)\n", errorLogName.c_str(), r);
            delete errorLog;
            return 3;
        }
        errorLog->SetConsoleMask(1);
        errorLog->Start(1);
    }
    auto sdi = GetRscSdi(nullptr, 1 << srcPort);
    if (!sdi) {
        std::printf("Failed: cannot open sdi resource\n");
        delete errorLog;
        return -1;
    }
    delete m_RsIn[srcPort];
    m_RsIn[srcPort] = nullptr;
    auto* engine = new (std::nothrow) CRsIn(sdi, m_LogCmd);
    if (!engine) {
        delete errorLog;
        return -1;
    }
    m_RsIn[srcPort] = engine;
    engine->SetLogLevel(log);
    engine->m_NonAudioDebug = debug & 1;
    int r = engine->SetBbParam(info.width, info.height, info.depth, ddr, pix, rsz, meta << 8 | groups);
    if (r != 0) {
        delete errorLog;
        std::printf("Failed: CRsIn::SetBbParam(): [err]=%08x\n", r);
        std::printf("Can't start capturing thread.\n");
        return 17;
    }
    const char* base = std::strcmp(argv[1], "-") == 0 ? nullptr : argv[1];
    r = engine->Init(base, format, type, opt, tsel, tcCheck, static_cast<uint64_t>(num), 2, size, nullptr, nullptr, 1,
                     errorLog);
    if (r != 0) {
        std::printf("Failed: CRsIn::Init(): [err]=%08x\n", r);
        return 18;
    }
    return 0;
}

int CCommandIf::cmd_bbout_init(int argc, char** argv)
{
    static const std::vector<OptionSpec> options = {
        {"-info", kInfoHelp},
        {"-ddr", kDdrHelp},
        {"-pix", kPixHelp},
        {"-size", "buffering size    : *0x20000000"},
        {"-num", kNumHelp},
        {"-log", kLogHelp},
        {"-dst", "transmit port     : port[,format[,value]] *0"},
        {"-data", "data port         : *0"},
        {"-mode", "Buffering Mode    : 0(None) 1(RealTime) 2(Intermittent) 3(MemoryRepeat) *4(RealTimeRound)\n"
                  "\t                   5(IntermittentRound)"},
        {"-meta", kMetaHelp},
    };
    if (AsksHelp(argc, argv) || argc < 2) {
        PrintOptionUsage("%s bbname", argv[0], options);
        return 1;
    }
    VideoInfo info;
    int ddr = 0x20, pix = 0, num = 0, log = m_ReportLevel, dataPort = 0, mode = 2, meta = 0;
    uint32_t size = 0x10000000;
    int dstPort = 0, dstFormat = kNoFormat, dstValue = -1;
    bool refused = false;
    const char* bad = ParseOptions(argc, argv, 2, options, [&](int k, const char* v) {
        switch (k) {
        case 0: ReadInfo(v, info); break;
        case 1: ddr = static_cast<int>(ReadAnyBase(v)); break;
        case 2: pix = static_cast<int>(ReadAnyBase(v)); break;
        case 3: size = SizeOption(v); break;
        case 4: num = static_cast<int>(ReadAnyBase(v)); break;
        case 5: log = static_cast<int>(ReadAnyBase(v)); break;
        case 6: refused |= ParsePortFormat(v, &dstPort, &dstFormat, &dstValue) != 0; break;
        case 7: dataPort = static_cast<int>(ReadAnyBase(v)); break;
        case 8: mode = static_cast<int>(ReadAnyBase(v)); break;
        default: meta = static_cast<int>(ReadAnyBase(v)); break;
        }
    });
    if (bad) {
        std::fprintf(stderr, "Invalid Option %s\n", bad);
        return 3;
    }
    if (refused)
        return 3;
    if (dstPort < 0 || dstPort > 3) {
        std::fprintf(stderr, "Invalid Destination Id %d\n", dstPort);
        return 4;
    }
    if (m_BbOut[dstPort] && m_BbOut[dstPort]->IsThreadRunning(1)) {
        std::fprintf(stderr, "Destination Id %d is active\n", dstPort);
        return 4;
    }
    const int format = PortFormatDefaults(dstPort, dstFormat, dstValue);
    if (info.width == 0)
        info.width = FormatWidth(format & 0xFF);
    if (info.height == 0)
        info.height = FormatHeight(format & 0xFF);
    auto sdi = GetRscSdi(nullptr, 1 << dstPort);
    auto data = GetRscData(nullptr, 1 << dataPort);
    if (!sdi || !data) {
        std::printf("Failed: cannot open resource\n");
        return -1;
    }
    delete m_BbOut[dstPort];
    m_BbOut[dstPort] = nullptr;
    auto* engine = new (std::nothrow) CBbOut(sdi, data, m_LogCmd);
    if (!engine)
        return -1;
    m_BbOut[dstPort] = engine;
    engine->SetLogLevel(log);
    int r = engine->SetBbParam(info.width, info.height, info.depth, ddr, pix, meta);
    if (r != 0) {
        std::printf("Failed: CBbOut::SetBbParam(): [err]=%08x\n", r);
        std::printf("Can't start playout thread.\n");
        return 17;
    }
    r = engine->Init(argv[1], format, static_cast<uint64_t>(num), mode, size, nullptr, nullptr, 1);
    if (r != 0) {
        std::printf("Failed: CBbOut::Init(): [err]=%08x\n", r);
        return 18;
    }
    return 0;
}

int CCommandIf::cmd_prxy_init(int argc, char** argv)
{
    static const std::vector<OptionSpec> options = {
        {"-info", kInfoHelp},
        {"-pix", kPixHelp},
        {"-ddr", kDdrHelp},
        {"-rsz", "ResizeMode        : b16 *0=top 1=mix, b12 *0=YUV 1=RGBA, b8 order, b5 v-filter, b4 h-filter,\n"
                 "\t                   b0 0=1/2 *1=1/4"},
        {"-size", "buffering size    : *0x10000000"},
        {"-num", kNumHelp},
        {"-type", "capture type      : b0 BBD, b1 *RSZ, b2 AUM"},
        {"-opt", "capture option    : *0 none, 1 ENC-IN, 2 DEC-OUT"},
        {"-esinfo", "encode parameter  : *0x30 AVC-I 100Mbps, 0x31 AVC-I 50Mbps"},
        {"-src", "source port       : port[,format[,value]] *0"},
        {"-data", "data port         : *0"},
        {"-enc", "encoder chip      : *0"},
        {"-log", kLogHelp},
        {"-preset", "codec preset      : *XAVCI100 (name or hexadecimal code)"},
    };
    if (AsksHelp(argc, argv) || argc < 2) {
        PrintOptionUsage("%s filename", argv[0], options);
        for (const CodecPresetEntry& e : kCodecPresetTable)
            std::fprintf(stderr, "\t\t\t\t\t %02x or %s\n", e.code, e.name);
        return 1;
    }
    VideoInfo info;
    int pix = 0, ddr = 0x20, rsz = 3, num = 0, type = 2, opt = 0, esinfo = 0, dataPort = 0, chip = 0;
    int log = m_ReportLevel;
    // The help marks XAVCI100; without the option the proxy preset is used.
    int preset = 0x54;
    uint32_t size = 0x10000000;
    int srcPort = 0, srcFormat = kNoFormat, srcValue = -1;
    bool refused = false;
    const char* bad = ParseOptions(argc, argv, 2, options, [&](int k, const char* v) {
        switch (k) {
        case 0: ReadInfo(v, info); break;
        case 1: pix = static_cast<int>(ReadAnyBase(v)); break;
        case 2: ddr = static_cast<int>(ReadAnyBase(v)); break;
        case 3: rsz = static_cast<int>(ReadHex(v)); break;
        case 4: size = SizeOption(v); break;
        case 5: num = static_cast<int>(ReadAnyBase(v)); break;
        case 6: type = static_cast<int>(ReadAnyBase(v)); break;
        case 7: opt = static_cast<int>(ReadAnyBase(v)); break;
        case 8: esinfo = static_cast<int>(ReadAnyBase(v)); break;
        case 9: refused |= ParsePortFormat(v, &srcPort, &srcFormat, &srcValue) != 0; break;
        case 10: dataPort = static_cast<int>(ReadAnyBase(v)); break;
        case 11: chip = static_cast<int>(ReadAnyBase(v)); break;
        case 12: log = static_cast<int>(ReadAnyBase(v)); break;
        default: preset = static_cast<int>(CodecFormatOf(v)); break;
        }
    });
    if (bad) {
        std::fprintf(stderr, "Invalid Option %s\n", bad);
        return 3;
    }
    if (refused)
        return 3;
    if (srcPort < 0 || srcPort > 3) {
        std::fprintf(stderr, "Invalid Src Id %d\n", srcPort);
        return 4;
    }
    if (m_PrxyIn[srcPort] && m_PrxyIn[srcPort]->IsThreadRunning()) {
        std::fprintf(stderr, "Src Id %d is active\n", srcPort);
        return 4;
    }
    const int format = PortFormatDefaults(srcPort, srcFormat, srcValue);
    if (info.width == 0)
        info.width = FormatWidth(format & 0xFF);
    if (info.height == 0)
        info.height = FormatHeight(format & 0xFF);
    auto sdi = GetRscSdi(nullptr, 1 << srcPort);
    auto data = dataPort >= 0 && dataPort < 8 ? GetRscData(nullptr, 1 << dataPort) : nullptr;
    auto codec = chip >= 0 && chip < 8 ? GetRscCodec(nullptr, 1 << chip, 1) : nullptr;
    if (!sdi || !data || !codec) {
        std::printf("Failed: cannot open sdi resource\n");
        return -1;
    }
    delete m_PrxyIn[srcPort];
    m_PrxyIn[srcPort] = nullptr;
    auto* engine = new (std::nothrow) CPrxyIn(sdi, data, codec, m_LogCmd);
    if (!engine)
        return -1;
    m_PrxyIn[srcPort] = engine;
    engine->SetLogLevel(log);
    int r = engine->SetBbParam(info.width, info.height, info.depth, ddr, pix, rsz);
    if (r != 0) {
        std::printf("Failed: CPrxyIn::SetBbParam(): [err]=%08x\n", r);
        std::printf("Can't start capturing thread.\n");
        return 17;
    }
    r = engine->Init(argv[1], format, esinfo, type, opt, preset, num, size, nullptr, nullptr, 1);
    if (r != 0) {
        std::printf("Failed: CPrxyIn::Init(): [err]=%08x\n", r);
        return 18;
    }
    return 0;
}
