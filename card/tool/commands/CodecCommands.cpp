// Set-up of the codec chips and of the engines that use them: enc_set and
// dec_set initialise one chip directly, encdec_init, enc_init and dec_init
// create the loop, encode and decode engines (the last two also across the
// four chips of a 4K group).
#include "CommandOptions.h"
#include "engines/CDecProc.h"
#include "engines/CEncDec.h"
#include "engines/CEncProc.h"
#include "shell/CCommandIf.h"
#include "shell/ValueParsers.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace {

constexpr const char* kInfoHelp = "video info        : WIDTHxHEIGHT_BITS (*port format's size, 10 bits)";
constexpr const char* kDdrHelp = "DdrFormat         : *0x20";
constexpr const char* kPixHelp = "pixel format      : *0=422 1=444 2=444A";
constexpr const char* kNumHelp = "frames            : *0=auto";
constexpr const char* kLogHelp = "display log level : 0=none 1=end *4=progress";
constexpr const char* kFilterHelp = "filter mode       : *0=no change 1=ON 2=THROUGH 3=LOW PASS 4=OFF";
constexpr const char* kPresetHelp = "codec preset      : *XAVCI100 (name or hexadecimal code)";

// 4K mode: the three further chips join the first one's group in order;
// 0, or -1 after naming the one refused.
int JoinSubCodecs(cardlib::IQtx60RscCodec& codec, const boost::shared_ptr<cardlib::IQtx60RscCodec> (&sub)[3])
{
    for (int k = 0; k < 3; ++k)
        if (static_cast<int32_t>(cardlib::AddSub(codec, sub[k])) < 0) {
            std::printf("Failed: Add Sub %d\n", k + 1);
            return -1;
        }
    return 0;
}

void PrintPresetList()
{
    for (const CodecPresetEntry& e : kCodecPresetTable)
        std::fprintf(stderr, "\t\t\t\t\t %02x or %s\n", e.code, e.name);
}

struct Info
{
    int width = 0, height = 0, depth = 2;
};

void ReadInfo(const char* value, Info& info)
{
    ParseVideoInfo(value, &info.width, &info.height, &info.depth);
    if (!std::strchr(value, 'x'))
        info.width = info.height = 0;
}

uint32_t ReadSize(const char* value)
{
    return static_cast<uint32_t>(std::strtoll(value, nullptr, 0));
}

// A chip's resource config record: zero but for its mode byte.
cardlib::ResourceRecord ModeRecord(uint8_t mode)
{
    cardlib::ResourceRecord r{};
    reinterpret_cast<uint8_t*>(&r)[8] = mode;
    return r;
}

} // namespace

int CCommandIf::cmd_enc_set(int argc, char** argv)
{
    if (AsksHelp(argc, argv) || argc < 2) {
        std::fprintf(stderr, "%s [port(0 or 1 or 2 or 3)]\n", argv[0]);
        return 1;
    }
    const int port = static_cast<int>(ReadHex(argv[1]));
    const int mask = port >= 0 && port < 32 ? 1 << port : 0;
    auto codec = GetRscCodec(nullptr, mask, 1);
    auto data = GetRscData(nullptr, mask);
    if (!codec)
        return 2;
    const cardlib::ResourceRecord config = ModeRecord(16);
    codec->Config(&config);
    uint8_t options[20] = {};
    const uint32_t flags = 0x40;
    std::memcpy(options + 4, &flags, 4);
    options[18] = 0x30;
    return static_cast<int>(codec->InitialiseEncoder(nullptr, nullptr, options, nullptr));
}

int CCommandIf::cmd_dec_set(int argc, char** argv)
{
    if (AsksHelp(argc, argv) || argc < 2) {
        std::fprintf(stderr, "%s [port(0 or 1 or 2 or 3)]\n", argv[0]);
        return 1;
    }
    const int port = static_cast<int>(ReadHex(argv[1]));
    const int mask = port >= 0 && port < 32 ? 1 << port : 0;
    auto codec = GetRscCodec(nullptr, mask, 1);
    auto data = GetRscData(nullptr, mask);
    if (!codec)
        return 2;
    const cardlib::ResourceRecord config = ModeRecord(32);
    codec->Config(&config);
    return static_cast<int>(codec->InitialiseDecoder(nullptr, nullptr, 0));
}

int CCommandIf::cmd_encdec_init(int argc, char** argv)
{
    static const std::vector<OptionSpec> options = {
        {"-info", kInfoHelp},
        {"-num", kNumHelp},
        {"-log", kLogHelp},
        {"-es", "elementary stream : file name (*none)"},
        {"-meta", "meta mode         : *0=original 2=parse"},
        {"-nonaud", "non-audio bits    : *0"},
        {"-gp", "audio groups      : *0"},
        {"-enc", "encoder chip      : *0"},
        {"-dec", "decoder chip      : *1"},
        {"-src", "source port       : port[,format[,value]] *0"},
        {"-dst", "destination port  : port[,format[,value]] *1"},
        {"-proc", "Process Id        : *0, 1"},
        {"-filter", kFilterHelp},
        {"-dbg", "debug             : *0, bit 0 cycle the non-audio channels"},
        {"-preset", kPresetHelp},
    };
    if (AsksHelp(argc, argv)) {
        PrintOptionUsage("%s", argv[0], options);
        PrintPresetList();
        return 1;
    }
    Info info;
    int num = 0, log = m_ReportLevel, meta = 0, nonAudio = 0, groups = 0, enc = 0, dec = 1, proc = 0, filter = 0;
    int debug = 0, preset = 0x30;
    std::string es;
    int srcPort = 0, srcFormat = kNoFormat, srcValue = -1, dstPort = 1, dstFormat = kNoFormat, dstValue = -1;
    bool refused = false;
    const char* bad = ParseOptions(argc, argv, 1, options, [&](int k, const char* v) {
        switch (k) {
        case 0: ReadInfo(v, info); break;
        case 1: num = static_cast<int>(ReadAnyBase(v)); break;
        case 2: log = static_cast<int>(ReadAnyBase(v)); break;
        case 3: es = v; break;
        case 4: meta = static_cast<int>(ReadAnyBase(v)); break;
        case 5: nonAudio = static_cast<int>(ReadAnyBase(v)); break;
        case 6: groups = static_cast<int>(ReadAnyBase(v)); break;
        case 7: enc = static_cast<int>(ReadAnyBase(v)); break;
        case 8: dec = static_cast<int>(ReadAnyBase(v)); break;
        case 9: refused |= ParsePortFormat(v, &srcPort, &srcFormat, &srcValue) != 0; break;
        case 10: refused |= ParsePortFormat(v, &dstPort, &dstFormat, &dstValue) != 0; break;
        case 11: proc = static_cast<int>(ReadAnyBase(v)); break;
        case 12: filter = static_cast<int>(ReadAnyBase(v)); break;
        case 13: debug = static_cast<int>(ReadAnyBase(v)); break;
        default: preset = static_cast<int>(CodecFormatOf(v)); break;
        }
    });
    if (bad) {
        std::fprintf(stderr, "Invalid Option %s\n", bad);
        return 3;
    }
    if (refused)
        return 3;
    if (proc < 0 || proc > 1) {
        std::fprintf(stderr, "Invalid EncDec Process Id %d\n", proc);
        return 4;
    }
    if (m_EncDec[proc] && m_EncDec[proc]->IsRunning()) {
        std::fprintf(stderr, "EncDec Process Id %d is active\n", proc);
        return 4;
    }
    if (enc == dec || srcPort == dstPort) {
        std::fprintf(stderr, "Same Id isn't accepted Enc=%d,Dec=%d/Src=%d,Dst=%d\n", enc, dec, srcPort, dstPort);
        return 4;
    }
    const int src = PortFormatDefaults(srcPort, srcFormat, srcValue);
    const int dst = PortFormatDefaults(dstPort, dstFormat, dstValue);
    if (info.width == 0)
        info.width = FormatWidth(src & 0xFF);
    if (info.height == 0)
        info.height = FormatHeight(src & 0xFF);
    auto bit = [](int n) { return n >= 0 && n < 32 ? 1 << n : 0; };
    auto encoder = GetRscCodec(nullptr, bit(enc), 1);
    auto decoder = GetRscCodec(nullptr, bit(dec), 1);
    auto source = GetRscSdi(nullptr, bit(srcPort));
    auto destination = GetRscSdi(nullptr, bit(dstPort));
    if (!encoder || !decoder || !source || !destination) {
        std::printf("Failed: cannot open codec resource\n");
        return -1;
    }
    delete m_EncDec[proc];
    m_EncDec[proc] = nullptr;
    auto* engine = new (std::nothrow) CEncDec(encoder, decoder, source, destination, m_LogCmd);
    if (!engine) {
        std::printf("Failed: cannot create encode task\n");
        return -1;
    }
    m_EncDec[proc] = engine;
    engine->SetLogLevel(log);
    engine->m_AudioCycle = debug & 1;
    int r = engine->SetBbParam(info.width, info.height, info.depth, 0x20, 0, ((groups & 0xF) << 4 | (meta & 0xF)) << 16);
    if (r != 0) {
        std::printf("Failed: CEncDecProc::SetBbParam(): [err]=%08x\n", r);
        std::printf("Can't start encdec[%d] thread.\n", enc);
        return 17;
    }
    r = engine->Init(es.empty() ? nullptr : es.c_str(), filter << 16 | preset, src, dst, nonAudio, num, 0x8000000,
                     nullptr, 0, 1);
    if (r != 0) {
        std::printf("Failed: CEncProc::Init(): [err]=%08x\n", r);
        return 18;
    }
    return 0;
}

int CCommandIf::cmd_enc_init(int argc, char** argv)
{
    static const std::vector<OptionSpec> options = {
        {"-info", kInfoHelp},
        {"-ddr", kDdrHelp},
        {"-pix", kPixHelp},
        {"-size", "buffering size    : *0x20000000"},
        {"-num", kNumHelp},
        {"-log", kLogHelp},
        {"-esfmt", "es format         : 0=no file *1=write"},
        {"-bbd", "baseband file     : *none (encode the file instead of the input)"},
        {"-tsel", "timecode select   : *2 (offset 0, SDI, AUTO)"},
        {"-enc", "encoder chip      : *0 - 3"},
        {"-src", "source port       : port[,format[,value]] *0, -1=none"},
        {"-data", "data port         : *0"},
        {"-end", "sequence end code : *0=off 1=on"},
        {"-4k", "4K mode           : *0 1=four chips"},
        {"-gp", "audio groups      : *0 (bits 0-3 groups 1-4)"},
        {"-mode", "Buffering Mode    : 0(None) 1(RealTime) 2(Intermittent) 3(MemoryRepeat) *4(RealTimeRound)\n"
                  "\t                   5(IntermittentRound)"},
        {"-lock", "lock wait         : *0=no <0=until locked >0=count of 100ms"},
        {"-chk", "timecode check    : DF or NDF"},
        {"-filter", kFilterHelp},
        {"-preset", kPresetHelp},
    };
    if (AsksHelp(argc, argv) || argc < 2) {
        PrintOptionUsage("%s esName", argv[0], options);
        PrintPresetList();
        return 1;
    }
    Info info;
    int ddr = 0x20, pix = 0, num = 0, log = m_ReportLevel, esfmt = 1, tsel = 2, chip = 0, dataPort = -1, seqEnd = 0;
    int fourK = 0, groups = 0, mode = 2, lock = 0, filter = 0, preset = 0x30;
    uint32_t size = 0x10000000;
    std::string bbd, check;
    int srcPort = 0, srcFormat = kNoFormat, srcValue = -1;
    bool refused = false, dataGiven = false;
    const char* bad = ParseOptions(argc, argv, 2, options, [&](int k, const char* v) {
        switch (k) {
        case 0: ReadInfo(v, info); break;
        case 1: ddr = static_cast<int>(ReadAnyBase(v)); break;
        case 2: pix = static_cast<int>(ReadAnyBase(v)); break;
        case 3: size = ReadSize(v); break;
        case 4: num = static_cast<int>(ReadAnyBase(v)); break;
        case 5: log = static_cast<int>(ReadAnyBase(v)); break;
        case 6: esfmt = static_cast<int>(ReadAnyBase(v)); break;
        case 7:
            bbd = v;
            srcPort = -1;
            if (!dataGiven)
                dataPort = 0;
            break;
        case 8: tsel = static_cast<int>(ReadAnyBase(v)); break;
        case 9: chip = static_cast<int>(ReadAnyBase(v)); break;
        case 10:
            // "-1" names no input; any other text is a port spec.
            if (ReadAnyBase(v) == -1)
                srcPort = -1;
            else
                refused |= ParsePortFormat(v, &srcPort, &srcFormat, &srcValue) != 0;
            break;
        case 11:
            dataPort = static_cast<int>(ReadAnyBase(v));
            dataGiven = true;
            break;
        case 12: seqEnd = static_cast<int>(ReadAnyBase(v)); break;
        case 13: fourK = static_cast<int>(ReadAnyBase(v)); break;
        case 14: groups = static_cast<int>(ReadAnyBase(v)); break;
        case 15: mode = static_cast<int>(ReadAnyBase(v)); break;
        case 16: lock = static_cast<int>(ReadAnyBase(v)); break;
        case 17: check = v; break;
        case 18: filter = static_cast<int>(ReadAnyBase(v)); break;
        default: preset = static_cast<int>(CodecFormatOf(v)); break;
        }
    });
    if (bad) {
        std::fprintf(stderr, "Invalid Option %s\n", bad);
        return 2;
    }
    if (refused)
        return 2;
    if (chip < 0 || chip > 3 || srcPort > 3 || dataPort > 3 || srcPort < -1 || dataPort < -1)
        return 3;
    int format = srcPort >= 0 ? PortFormatDefaults(srcPort, srcFormat, srcValue)
                              : PortFormatDefaults(-1, srcFormat == kNoFormat ? m_SysFormat : srcFormat, srcValue);
    if (info.width == 0)
        info.width = FormatWidth(format & 0xFF);
    if (info.height == 0)
        info.height = FormatHeight(format & 0xFF);
    int tcCheck = 0;
    if (!check.empty()) {
        tcCheck = FormatFrameRate(format & 0xFF);
        if (check == "DF" && (m_SysClock & 0xF) != 0)
            tcCheck |= 0x100;
    }
    auto codec = GetRscCodec(nullptr, 1 << chip, 1);
    if (!codec) {
        std::fprintf(stderr, "Failed: cannot open codec resource %d\n", m_Slot);
        return -1;
    }
    boost::shared_ptr<cardlib::IQtx60RscSdi> sdi;
    if (srcPort >= 0 && !(sdi = GetRscSdi(nullptr, 1 << srcPort))) {
        std::fprintf(stderr, "Failed: cannot open sdi resource %d\n", m_Slot);
        return -1;
    }
    boost::shared_ptr<cardlib::IQtx60RscData> data;
    if (dataPort >= 0 && !(data = GetRscData(nullptr, 1 << dataPort))) {
        std::fprintf(stderr, "Failed: cannot open data resource %d\n", m_Slot);
        return -1;
    }
    if (fourK == 1) {
        if (preset != 0x41)
            preset = 0x40;
        boost::shared_ptr<cardlib::IQtx60RscCodec> sub[3];
        for (int k = 0; k < 3; ++k)
            if (chip + k + 1 > 3 || !(sub[k] = GetRscCodec(nullptr, 1 << (chip + k + 1), 1))) {
                std::printf("Failed: cannot open codec resource %d\n", m_Slot);
                return -1;
            }
        if (JoinSubCodecs(*codec, sub) != 0)
            return -1;
    }
    if (m_Enc[chip] && m_Enc[chip]->IsRunning()) {
        std::fprintf(stderr, "EncProc[%d] Thread is running.\n", chip);
        std::fprintf(stderr, "Please execute enc_stop.\n");
        return 16;
    }
    delete m_Enc[chip];
    m_Enc[chip] = nullptr;
    auto* engine = new (std::nothrow) CEncProc(codec, sdi, data, m_LogCmd, 1 << chip);
    if (!engine) {
        std::fprintf(stderr, "Failed: cannot create encode task\n");
        return -1;
    }
    m_Enc[chip] = engine;
    engine->SetLogLevel(log);
    int r = engine->SetBbParam(info.width, info.height, info.depth, ddr, pix, 0);
    if (r != 0) {
        std::printf("Failed: CEncProc::SetBbParam(): [err]=%08x\n", r);
        std::printf("Can't start enc[%d] thread.\n", chip);
        return 17;
    }
    r = engine->Init(esfmt != 0 ? argv[1] : nullptr, bbd.empty() ? nullptr : bbd.c_str(), (groups << 8 | ((format >> 8) & 0xF)) << 8 | (format & 0xFF),
                     num, filter << 16 | preset, tsel, mode, size, lock, tcCheck, seqEnd != 0 ? 1 : 0, nullptr, 0, 1);
    if (r != 0) {
        std::printf("Failed: CEncProc::Init(): [err]=%08x\n", r);
        return 18;
    }
    return 0;
}

int CCommandIf::cmd_dec_init(int argc, char** argv)
{
    static const std::vector<OptionSpec> options = {
        {"-info", kInfoHelp},
        {"-ddr", kDdrHelp},
        {"-pix", kPixHelp},
        {"-size", "buffering size    : *0x20000000 (output)"},
        {"-buf", "buffering size    : *0x8000000 (input)"},
        {"-num", kNumHelp},
        {"-log", kLogHelp},
        {"-bbd", "baseband file     : *none, - = count without a file"},
        {"-codec", "codec type        : *-1=auto 0=AVC 1=MPEG-2"},
        {"-dec", "decoder chip      : 0 *1 2 3"},
        {"-dst", "output port       : port[,format[,value]] *-1=none"},
        {"-4k", "4K mode           : *0 1=four chips"},
        {"-meta", "meta mode         : *0"},
        {"-dolby", "Dolby-E channels  : *0 (bit 0 channel 1, ...)"},
        {"-sd24", "SD audio width    : *0=20 bits 1=24 bits"},
        {"-mode", "Buffering Mode    : 0(None) 1(RealTime) *2(Intermittent) 3(MemoryRepeat) 4(RealTimeRound)\n"
                  "\t                   5(IntermittentRound)"},
        {"-noout", "no output to SDI", false},
        {"-filter", kFilterHelp},
        {"-dbg", "debug             : *0"},
    };
    if (AsksHelp(argc, argv) || argc < 2) {
        PrintOptionUsage("%s", argv[0], options);
        return 1;
    }
    Info info;
    int ddr = 0x20, pix = 0, num = 0, log = m_ReportLevel, codecType = -1, chip = 1, fourK = 0, meta = 0, dolby = 0;
    int sd24 = 0, mode = 2, noOut = 0, filter = 0, debug = 0;
    uint32_t size = 0x10000000, buf = 0x8000000;
    std::string bbd;
    int dstPort = -1, dstFormat = kNoFormat, dstValue = -1;
    bool refused = false;
    const char* bad = ParseOptions(argc, argv, 2, options, [&](int k, const char* v) {
        switch (k) {
        case 0: ReadInfo(v, info); break;
        case 1: ddr = static_cast<int>(ReadAnyBase(v)); break;
        case 2: pix = static_cast<int>(ReadAnyBase(v)); break;
        case 3: size = ReadSize(v); break;
        case 4: buf = ReadSize(v); break;
        case 5: num = static_cast<int>(ReadAnyBase(v)); break;
        case 6: log = static_cast<int>(ReadAnyBase(v)); break;
        case 7: bbd = v; break;
        case 8: codecType = static_cast<int>(ReadAnyBase(v)); break;
        case 9: chip = static_cast<int>(ReadAnyBase(v)); break;
        case 10: refused |= ParsePortFormat(v, &dstPort, &dstFormat, &dstValue) != 0; break;
        case 11: fourK = static_cast<int>(ReadAnyBase(v)); break;
        case 12: meta = static_cast<int>(ReadAnyBase(v)) & 0xFF; break;
        case 13: dolby = static_cast<int>(ReadAnyBase(v)) & 0xFFFF; break;
        case 14: sd24 = static_cast<int>(ReadAnyBase(v)) & 0xF; break;
        case 15: mode = static_cast<int>(ReadAnyBase(v)); break;
        case 16: noOut = 1; break;
        case 17: filter = static_cast<int>(ReadAnyBase(v)); break;
        default: debug = static_cast<int>(ReadAnyBase(v)); break;
        }
    });
    if (bad) {
        std::fprintf(stderr, "Invalid Option %s\n", bad);
        return 3;
    }
    if (refused)
        return 3;
    if (chip < 0 || chip > 3 || dstPort > 3)
        return 2;
    const int format = dstPort >= 0 ? PortFormatDefaults(dstPort, dstFormat, dstValue)
                                    : PortFormatDefaults(-1, dstFormat == kNoFormat ? m_SysFormat : dstFormat, dstValue);
    if (info.width == 0)
        info.width = FormatWidth(format & 0xFF);
    if (info.height == 0)
        info.height = FormatHeight(format & 0xFF);
    auto codec = GetRscCodec(nullptr, 1 << chip, 1);
    boost::shared_ptr<cardlib::IQtx60RscSdi> sdi;
    if (dstPort >= 0)
        sdi = GetRscSdi(nullptr, 1 << dstPort);
    if (!codec) {
        std::printf("Failed: cannot open codec resource\n");
        return -1;
    }
    if (fourK == 1) {
        boost::shared_ptr<cardlib::IQtx60RscCodec> sub[3];
        for (int k = 0; k < 3; ++k)
            if (chip + k + 1 <= 3)
                sub[k] = GetRscCodec(nullptr, 1 << (chip + k + 1), 1);
        if (!sub[0] || !sub[1] || !sub[2]) {
            std::printf("Failed: cannot open %d resource SYS=%d 1=%d 2=%d 3=%d\n", m_Slot, 0, sub[0] ? 1 : 0,
                        sub[1] ? 1 : 0, sub[2] ? 1 : 0);
            return -1;
        }
        if (JoinSubCodecs(*codec, sub) != 0)
            return -1;
    }
    if (m_Dec[chip] && m_Dec[chip]->IsRunning()) {
        std::fprintf(stderr, "DecProc[%d] Thread is running.\n", chip);
        std::fprintf(stderr, "Please execute dec_stop.\n");
        return 16;
    }
    delete m_Dec[chip];
    m_Dec[chip] = nullptr;
    auto* engine = new (std::nothrow) CDecProc(codec, sdi, nullptr, m_LogCmd);
    if (!engine) {
        std::fprintf(stderr, "Failed: cannot create decode task\n");
        return -1;
    }
    m_Dec[chip] = engine;
    engine->SetLogLevel(log);
    engine->m_AudioCycle = debug;
    int r = engine->SetBbParam(info.width, info.height, info.depth, ddr, pix, 0, (dolby << 8 | meta) << 8);
    if (r != 0) {
        std::printf("Failed: CDecProc::SetBbParam(): [err]=%08x\n", r);
        std::printf("Can't start dec[%d] thread.\n", chip);
        return 17;
    }
    int formatWord = ((sd24 << 8 | noOut) << 4 | ((format >> 8) & 0xF)) << 8 | (format & 0xFF);
    const char* bbdFile = bbd.empty() ? nullptr : bbd.c_str();
    if (bbd == "-") {
        bbdFile = nullptr;
        formatWord |= 0x10000;
    }
    r = engine->Init(argv[1], bbdFile, formatWord, static_cast<uint64_t>(num), filter << 16 | (codecType & 0xFFFF),
                     mode, size, buf, 0, 0, 1);
    if (r != 0) {
        std::printf("Failed: CDecProc::Init(): [err]=%08x\n", r);
        return 18;
    }
    return 0;
}
