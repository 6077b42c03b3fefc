// Board maintenance: reset with the card reopened, the serial number block,
// debug requests and memory checks, the reference source, init and the
// status observer.
#include "CommandOptions.h"
#include "engines/CBbInOut.h"
#include "engines/CBbOut.h"
#include "engines/CDecProc.h"
#include "engines/CEncDec.h"
#include "engines/CEncProc.h"
#include "engines/CLogMng.h"
#include "engines/CPrxyIn.h"
#include "engines/CReport.h"
#include "engines/CRsIn.h"
#include "shell/CCommandIf.h"
#include "shell/ValueParsers.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <thread>

namespace {

struct LockSource
{
    const char* name;
    int code;
};
const LockSource kLockSources[6] = {{"input", 0}, {"bb", 2}, {"trisync", 3}, {"internal", 4}, {"ext", 5}, {"ext_bb", 6}};

template <typename T, size_t N>
void DeleteSlots(T* (&slots)[N])
{
    for (auto& e : slots) {
        delete e;
        e = nullptr;
    }
}

} // namespace

void CCommandIf::Reopen(int, int flags)
{
    if (flags & 1) {
        DeleteSlots(m_Enc);
        DeleteSlots(m_Dec);
        DeleteSlots(m_EncDec);
        DeleteSlots(m_RsIn);
        DeleteSlots(m_BbOut);
        DeleteSlots(m_BbInOut);
        DeleteSlots(m_PrxyIn);
        delete m_Report;
        m_Report = nullptr;
        delete m_Observe;
        m_Observe = nullptr;
        m_RscSdi.clear();
        m_RscData.clear();
        m_RscCodec.clear();
        m_RscRs422.clear();
        m_System.reset();
        m_Lib.reset();
    }
    if (flags & 2) {
        m_Lib = CreateKvbIfLib(m_SysFormat);
        if (m_Lib) {
            if (m_LogLib)
                cardlib::SetBoardConfig(*m_Lib, &LogCallback, m_LogLib, 0, 0);
            m_Lib->Initialise(m_Slot, m_RscList, &m_RscCount);
            m_Report = new (std::nothrow) CReport(m_Lib, m_SlotNo, m_ReportLevel);
            if (m_Report)
                m_Report->Start(1);
        }
        m_SysFormat = 2;
        for (int& f : m_SdiFormat)
            f = 2;
        m_SysClock = 2;
        m_RefFormat = 0;
    }
}

int CCommandIf::cmd_reset(int argc, char** argv)
{
    if (AsksHelp(argc, argv)) {
        std::fprintf(stderr, "%s [reset mode(*0=with init,1=reset only,-4k or 4=4kMode)]\n", argv[0]);
        return 1;
    }
    int mode = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-4k") == 0)
            mode |= 4;
        else if (std::strcmp(argv[i], "-shift") == 0)
            mode |= 2;
        else if (std::strcmp(argv[i], "-codec") == 0)
            mode |= 0x100;
        else
            mode |= static_cast<int>(ReadAnyBase(argv[i]));
    }
    if (mode == 0x100) {
        m_RscCodec.clear();
        return 0;
    }
    if (!m_Lib) {
        std::fprintf(stderr, "Cannot create VIZI instance\n");
        return 2;
    }
    uint32_t r = 0;
    for (int attempt = 0; attempt < 3; ++attempt)
        if ((r = m_Lib->ResetBoard(mode & 0xFF)) == 0)
            break;
    Reopen(m_Slot, 3);
    return static_cast<int>(r);
}

int CCommandIf::cmd_serial(int argc, char** argv)
{
    if (m_Slot == -1)
        return 2;
    if (AsksHelp(argc, argv) || argc != 2) {
        std::fprintf(stderr, "%s [serial number]\n", argv[0]);
        return 1;
    }
    const uint32_t serial = static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10));
    int slot = -1;
    auto system = GetSystem(&slot);
    if (!system) {
        std::printf("Cannot open system resource slot:%d\n", m_Slot);
        return -1;
    }
    std::memset(m_WorkBuf, 0x0F, 0x20000);
    m_WorkBuf[0] = static_cast<uint8_t>(serial >> 24);
    m_WorkBuf[1] = static_cast<uint8_t>(serial >> 16);
    m_WorkBuf[2] = static_cast<uint8_t>(serial >> 8);
    m_WorkBuf[3] = static_cast<uint8_t>(serial);
    cardlib::IVmx214Util* util = system->GetUtil();
    cardlib::CVmx214Ctrl* ctrl = util ? cardlib::GetBoardApi(*util) : nullptr;
    if (!ctrl) {
        std::printf("Cannot get board instance slot:%d\n", m_Slot);
        return -2;
    }
    cardlib::SetDebugMode(*ctrl, 4);
    uint8_t bytes[4] = {};
    const uint32_t r = cardlib::ReadRegister(*ctrl, 0x0A00000C, 4, bytes);
    if (r != 0) {
        std::fprintf(stderr, "Error[%08x]: Failed to read register[%08x]\n", r, 0x0A00000Cu);
        return -3;
    }
    const uint32_t permit = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
    if (permit != 0x0000F1A1) {
        std::fprintf(stderr, "Error: illegal serial write process (%08x)\n", permit);
        return -3;
    }
    const int w = WriteFlashBlock(*system, 0x20000, 0x700000, 0x2001, "serial number");
    std::printf("SetSerialNo(%d): %d\n", static_cast<int>(serial), w);
    return w;
}

int CCommandIf::cmd_debug_mode(int argc, char** argv)
{
    if (m_Slot == -1)
        return 2;
    static const char* const kHelp[5][2] = {{"-pci", "shell output to pci       "},
                                            {"-uart", "shell output to uart      "},
                                            {"-dram", "check board dram          "},
                                            {"-codec", "check codec dram  (0-3)       "},
                                            {"-log", "display uart log  (1=on/0=off)"}};
    auto usage = [&]() {
        std::fprintf(stderr, "%s {-d slotname} [option]\n%s", argv[0], kSlotNameLine);
        for (const auto& h : kHelp)
            std::fprintf(stderr, " %s %s\n", h[0], h[1]);
        return 0;
    };
    uint32_t bits = 0;
    long log = -1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-pci") == 0) {
            bits |= 1;
        } else if (std::strcmp(argv[i], "-uart") == 0) {
            bits |= 2;
        } else if (std::strcmp(argv[i], "-dram") == 0) {
            bits |= 4;
        } else if (std::strcmp(argv[i], "-codec") == 0 && i + 1 < argc) {
            bits |= 0x10u << (ReadHex(argv[++i]) & 3);
        } else if (std::strcmp(argv[i], "-log") == 0 && i + 1 < argc) {
            log = ReadHex(argv[++i]);
        } else {
            std::fprintf(stderr, "Invalid Option %s\n", argv[i]);
            return usage();
        }
    }
    int slot = -1;
    cardlib::IVmx214Util* util = GetUtil(&slot);
    cardlib::CVmx214Ctrl* ctrl = util ? cardlib::GetBoardApi(*util) : nullptr;
    if (!ctrl) {
        std::printf("Cannot get board instance slot:%d\n", m_Slot);
        return 2;
    }
    if (m_LogLib && (log == 0 || log == 1)) {
        std::printf("Display uart log %s\n", log ? "on" : "off");
        m_LogLib->SetConsoleMask(log ? 0x1000000 : 0);
    }
    int result = 0;
    if (bits & 1) {
        std::printf("Shell Out to PCI\n");
        result = static_cast<int>(cardlib::SetDebugMode(*ctrl, 1));
    }
    if (bits & 2) {
        std::printf("Shell Out to Uart\n");
        result = static_cast<int>(cardlib::SetDebugMode(*ctrl, 2));
    }
    if (bits & 0xF0) {
        std::printf("Start Checking Codec Dram\n");
        const uint32_t r = cardlib::SetDebugMode(*ctrl, bits | 4);
        if (r == 0)
            std::printf("Checking Codec Dram Succeeded.\n");
        else
            std::printf("Checking Codec Dram Failed. (%08x)\n", r);
        result = static_cast<int>(r);
    }
    if (bits & 4) {
        std::printf("Check Board Dram\n");
        cardlib::SetDebugMode(*ctrl, 4);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!m_WorkBuf) {
            std::fprintf(stderr, "Maybe exitting\n");
            return -1;
        }
        cardlib::CVmx214Base* board = cardlib::GetBoardInfo(*util);
        const uint64_t size = board && board->ReadBoardId(nullptr, nullptr, nullptr) == 0x90C0 ? 0x40000000u
                                                                                                 : 0x20000000u;
        constexpr uint32_t kChunk = 0x800000;
        const uint8_t patterns[3] = {0x99, 0xAA, 0xCC};
        int ones = 0, zeros = 0;
        for (int pass = 0; pass < 2 && board; ++pass) {
            const uint32_t chunks = static_cast<uint32_t>(size / kChunk);
            for (uint32_t k = 0; k < chunks; ++k) {
                const uint8_t p = static_cast<uint8_t>(pass ? ~patterns[k % 3] : patterns[k % 3]);
                std::memset(m_WorkBuf, p, kChunk);
                board->DmaWrite(m_WorkBuf, static_cast<int32_t>(kChunk * k), static_cast<int32_t>(kChunk), 0);
            }
            for (uint32_t k = 0; k < chunks; ++k) {
                const uint8_t p = static_cast<uint8_t>(pass ? ~patterns[k % 3] : patterns[k % 3]);
                uint8_t* read = m_WorkBuf + kChunk;
                board->DmaRead(read, static_cast<int32_t>(kChunk * k), static_cast<int32_t>(kChunk), 0);
                for (uint32_t i = 0; i < kChunk; ++i) {
                    if (read[i] == p)
                        continue;
                    const uint32_t offset = kChunk * k + i;
                    std::fprintf(stderr, "write/read data not match : %08x %02x %02x\n", offset, p, read[i]);
                    ++((offset & 2) ? ones : zeros);
                }
            }
        }
        if (ones == 0 && zeros == 0) {
            std::printf("Board Dram Check %08x byte Succeed\n", static_cast<unsigned>(size));
        } else {
            std::printf("Board Dram Check Failed 0=%d 1=%d\n", ones, zeros);
            result = 5;
        }
    }
    return result;
}

int CCommandIf::cmd_config_ref_format(int argc, char** argv)
{
    static const std::vector<OptionSpec> options = {
        {"-h", "horizontal phase shift    : *0 (clock unit)"},
        {"-v", "vertical phase shift      : *0 (line unit)"},
    };
    auto usage = [&]() {
        PrintOptionUsage("%s [referece format]", argv[0], options);
        std::fprintf(stderr, "\t[LockSource List]\n");
        for (const LockSource& s : kLockSources)
            std::fprintf(stderr, "\t\t%-18s (0x%02x)\n", s.name, s.code);
        return 1;
    };
    if (argc < 2 || AsksHelp(argc, argv))
        return usage();
    int code = -1;
    for (const LockSource& s : kLockSources)
        if (std::strcmp(s.name, argv[1]) == 0)
            code = s.code;
    if (code < 0) {
        const long n = ReadAnyBase(argv[1]);
        for (const LockSource& s : kLockSources)
            if (s.code == n)
                code = s.code;
    }
    if (code < 0) {
        std::fprintf(stderr, "invalid lock mode name (%s)\n", argv[1]);
        return usage();
    }
    int h = 0, v = 0;
    const char* bad = ParseOptions(argc, argv, 2, options, [&](int k, const char* value) {
        (k == 0 ? h : v) = static_cast<int>(ReadAnyBase(value));
    });
    if (bad) {
        std::fprintf(stderr, "Invalid Option %s\n", bad);
        return usage();
    }
    m_RefFormat = code;
    int slot = -1;
    auto system = GetSystem(&slot);
    if (!system) {
        std::printf("Cannot open system resource slot:%d\n", m_Slot);
        return 2;
    }
    const uint32_t r = system->ConfigReferenceFormat(code, h, v);
    if (r != 0)
        std::printf("ConfigRefereceFormat failed (%08x)\n", r);
    return static_cast<int>(r);
}

int CCommandIf::cmd_init(int argc, char** argv)
{
    if (m_Slot == -1)
        return 2;
    if (AsksHelp(argc, argv) || argc < 2 || argc > 3) {
        std::fprintf(stderr, "%s {-d slotname} [video format] {exec(=1)}\n", argv[0]);
        std::fprintf(stderr, "   when the slotname is not spcified, this command initialize all board.\n");
        std::fprintf(stderr, "   exec option is only available when the slot name specified.\n");
        std::fprintf(stderr, "   slotname     = jr208 | jr209 | jr210 | lnc\n");
        std::fprintf(stderr, "   video format = \n");
        for (const VideoFormatEntry& e : kVideoFormatTable)
            std::fprintf(stderr, "\t%s\n", e.name);
        return 1;
    }
    const int code = VideoFormatCodeOf(argv[1]);
    if (code < 0 || code > 114) {
        std::fprintf(stderr, "%s format unknwon\n", argv[1]);
        return 1;
    }
    std::fprintf(stderr, "%s initialize format %x\n", "CCommandIf::cmd_init", code);
    if (m_Lib && m_RscList) {
        int slot = -1;
        GetSystem(&slot);
        for (int i = 0; i < m_RscCount; ++i) {
            if (m_RscList[i].resourceType != KvbIf::kResourceCodec)
                continue;
            cardlib::ResourceRecord record = m_RscList[i];
            record.portNumber = 1;
            boost::shared_ptr<cardlib::IQtx60RscCodec> codec;
            m_Lib->GetRscCodec(codec, &record);
            std::printf("Slot:%d %s open codec\n", record.slotNumber, BoardModelName(record.deviceId));
            break;
        }
    }
    return 0;
}

int CCommandIf::cmd_obsv_start(int argc, char** argv)
{
    static const std::vector<OptionSpec> options = {{"-log", "log level          : command app setting"}};
    if (AsksHelp(argc, argv)) {
        PrintOptionUsage("%s", argv[0], options);
        return 1;
    }
    const char* bad = ParseOptions(argc, argv, 1, options, [](int, const char*) {});
    if (bad) {
        std::fprintf(stderr, "Invalid Option %s\n", bad);
        return 3;
    }
    if (!m_Observe) {
        int slot = -1;
        m_Observe = new (std::nothrow) CObserve(GetSystem(&slot), m_SlotNo, m_ReportLevel);
        if (m_Observe)
            m_Observe->StartMain(1);
    }
    return 0;
}
