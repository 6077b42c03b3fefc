// The board check for production scripts: each requested check passes
// silently or ends the command with its own code and message.
#include "CommandOptions.h"
#include "shell/CCommandIf.h"
#include "shell/ImageReaders.h"
#include "shell/ValueParsers.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

uint32_t WordAt(const uint8_t* record, size_t offset)
{
    uint32_t v;
    std::memcpy(&v, record + offset, 4);
    return v;
}

const std::vector<OptionSpec>& CheckOptions()
{
    static const std::vector<OptionSpec> options = {
        {"-serial", "serial number check "},
        {"-nserial", "not serial number check"},
        {"-ctmp", "cpu tmp check"},
        {"-ftmp", "fpga tmp check"},
        {"-version", "version check", false},
        {"-bkversion", "backup version check", false},
        {"-bid", "board id check"},
        {"-reg", "reg value check(adrs[hex],width,value / adrs[hex],width,min,max)"},
        {"-cfg", "cfg version check"},
        {"-ref", "reference lock check", false},
        {"-pci", "reg value check(adrs[hex],width,value / adrs[hex],width,min,max)"},
        {"-pciex", "pci express check"},
    };
    return options;
}

struct Range
{
    bool set = false;
    uint32_t address = 0, width = 0, min = 0, max = 0;
};

// 0, or 1 when the parser refuses the text (it names a zero address).
int ReadRange(const char* text, Range& r)
{
    uint32_t address = 0, width = 0, min = 0, max = 0;
    if (ParseAddrValues(text, &address, &width, &min, &max) != 0)
        return 1;
    r.set = true;
    r.address = address;
    r.width = width;
    r.min = min;
    r.max = max;
    return 0;
}

// Version numbers of a version header: 0 or the first failing look-up.
int ReadHeaderVersion(const char* file, uint8_t out[3])
{
    const char* keys[3] = {"NORMAL_MAJOR_VERSION", "NORMAL_MINOR_VERSION", "NORMAL_BUILD_NUMBER"};
    for (int k = 0; k < 3; ++k) {
        const int r = ReadVersionNumber(file, keys[k], &out[k]);
        if (r != 0)
            return r;
    }
    return 0;
}

} // namespace

int CCommandIf::cmd_check(int argc, char** argv)
{
    if (m_Slot == -1)
        return 2;
    const auto& options = CheckOptions();
    if (AsksHelp(argc, argv)) {
        PrintOptionUsage("%s", argv[0], options);
        return 1;
    }
    long serial = -1, nserial = -1, ctmp = -1, ftmp = -1, bid = -1, cfg = -1;
    bool version = false, bkversion = false, ref = false, refused = false;
    Range reg, pci, pciex;
    const char* bad = ParseOptions(argc, argv, 1, options, [&](int k, const char* v) {
        if (refused)
            return;
        switch (k) {
        case 0: serial = ReadDecimal(v); break;
        case 1: nserial = ReadDecimal(v); break;
        case 2: ctmp = ReadDecimal(v); break;
        case 3: ftmp = ReadDecimal(v); break;
        case 4: version = true; break;
        case 5: bkversion = true; break;
        case 6: bid = ReadHex(v); break;
        case 7: refused = ReadRange(v, reg) != 0; break;
        case 8: cfg = ReadHex(v); break;
        case 9: ref = true; break;
        case 10: refused = ReadRange(v, pci) != 0; break;
        default: refused = ReadRange(v, pciex) != 0; break;
        }
    });
    if (bad)
        std::fprintf(stderr, "Invalid Option %s\n", bad);
    if (bad || refused) {
        PrintOptionUsage("%s", argv[0], options);
        return 1;
    }
    int slot = -1;
    cardlib::IVmx214Util* util = GetUtil(&slot);
    cardlib::CVmx214Base* board = util ? cardlib::GetBoardInfo(*util) : nullptr;
    if (!board)
        return 2;
    int32_t index = 0;
    const uint32_t boardId = board->ReadBoardId(&index, nullptr, nullptr);
    if (index == -1)
        return 2;
    uint8_t record[sizeof(cardlib::VersionRecord)] = {};
    if (version || bkversion || cfg > 0 || bid != -1 || serial != -1 || nserial != -1 || ctmp != -1 || ftmp != -1) {
        cardlib::CVmx214Ctrl* ctrl = cardlib::GetBoardApi(*util);
        const uint32_t r = ctrl ? cardlib::ReadVersionRecord(*ctrl, 0, 0x42,
                                                             reinterpret_cast<cardlib::VersionRecord*>(record))
                                : 0x90000004u;
        if (r != 0) {
            std::fprintf(stderr, "Error[%08x]: Failed to read board's status\n", r);
            return 3;
        }
    }
    if (boardId != 0x90C0) {
        std::printf("No Error detected.\n");
        return 0;
    }
    const uint32_t recordSerial = WordAt(record, 20);
    if (serial != -1 && recordSerial != static_cast<uint32_t>(serial)) {
        std::fprintf(stderr, "Error: Serial   %d!=%d\n", static_cast<int>(serial), static_cast<int>(recordSerial));
        return 16;
    }
    if (nserial != -1 && recordSerial == static_cast<uint32_t>(nserial)) {
        std::fprintf(stderr, "Error: Serial   %d==%d\n", static_cast<int>(nserial), static_cast<int>(recordSerial));
        return 17;
    }
    const int cpu = record[36];
    if (ctmp != -1 && cpu >= ctmp) {
        std::fprintf(stderr, "Error: CpuTmp   %d>=%d\n", static_cast<int>(ctmp), cpu);
        return 18;
    }
    const int die = record[33];
    if (ftmp != -1 && die >= ftmp) {
        std::fprintf(stderr, "Error: FpgaTmp  %d>=%d\n", static_cast<int>(ftmp), die);
        return 19;
    }
    if (bid != -1 && WordAt(record, 24) != static_cast<uint32_t>(bid)) {
        std::fprintf(stderr, "Error: BoardId  %x!=%x\n", static_cast<unsigned>(bid), WordAt(record, 24));
        return 20;
    }
    auto versionMismatch = [&](const uint8_t file[3], uint32_t word) {
        const uint8_t major = static_cast<uint8_t>(word >> 24), minor = static_cast<uint8_t>(word >> 16),
                      build = static_cast<uint8_t>(word >> 8);
        if (file[0] == major && file[1] == minor && file[2] == build)
            return false;
        std::fprintf(stderr, "Error: Version %02x.%02x.%02x!=%02x.%02x.%02x\n", file[0], file[1], file[2], major,
                     minor, build);
        return true;
    };
    if (version) {
        if (record[28] != 0) {
            std::fprintf(stderr, "Error: Backup is selected (cfg_state=%d)\n", record[28]);
            return 21;
        }
        uint8_t file[3] = {};
        const char* name = "../flash_data/normal_version.h";
        if (ReadHeaderVersion(name, file) != 0) {
            std::fprintf(stderr, "Error: Can't find %s\n", name);
            return 22;
        }
        if (versionMismatch(file, WordAt(record, 4)))
            return 23;
        for (int k = 244; k <= 248; ++k)
            if (record[k] & 1) {
                std::fprintf(stderr, "Error: one or more program is individually updated\n");
                return 24;
            }
    }
    if (bkversion) {
        if (record[28] == 0) {
            std::fprintf(stderr, "Error: Normal is selected (cfg_state=%d)\n", 0);
            return 25;
        }
        uint8_t file[3] = {};
        const char* name = "../flash_data/backup_version.h";
        if (ReadHeaderVersion(name, file) != 0) {
            std::fprintf(stderr, "Error: Can't find %s\n", name);
            return 32;
        }
        if (versionMismatch(file, WordAt(record, 8)))
            return 33;
    }
    if (cfg > 0 && WordAt(record, 44) != static_cast<uint32_t>(cfg)) {
        const uint32_t w = WordAt(record, 44), v = static_cast<uint32_t>(cfg);
        std::fprintf(stderr, "Error: Cfg Version %02x.%02x.%02x!=%02x.%02x.%02x\n", (v >> 16) & 0xFF, (v >> 8) & 0xFF,
                     v & 0xFF, (w >> 16) & 0xFF, (w >> 8) & 0xFF, w & 0xFF);
        return 34;
    }
    auto outOfRange = [](uint32_t value, const Range& r) {
        if (value >= r.min && value <= r.max)
            return false;
        std::fprintf(stderr, "Error: %08x(adrs=%08x) is out of range(%08x-%08x)\n", value, r.address, r.min, r.max);
        return true;
    };
    if (reg.set) {
        cardlib::CVmx214Ctrl* ctrl = cardlib::GetBoardApi(*util);
        uint8_t bytes[4] = {};
        const uint32_t width = reg.width <= 4 ? reg.width : 4;
        const uint32_t r = ctrl ? cardlib::ReadRegister(*ctrl, reg.address, width ? width : 1, bytes) : 0x90000004u;
        if (r != 0) {
            std::fprintf(stderr, "Error[%08x]: Failed to read register[%08x]\n", r, reg.address);
            return 3;
        }
        uint32_t value = 0;
        std::memcpy(&value, bytes, 4);
        if (reg.width == 4)
            value = (value >> 24) | ((value >> 8) & 0xFF00) | ((value << 8) & 0xFF0000) | (value << 24);
        else if (reg.width == 2)
            value = ((value >> 8) & 0xFF) | ((value & 0xFF) << 8);
        else if (reg.width != 1)
            std::fprintf(stderr, "Error: Invalid register width %d\n", static_cast<int>(reg.width));
        if (outOfRange(value, reg))
            return 3;
    }
    if (pci.set) {
        uint32_t value = 0;
        const uint32_t r = cardlib::ReadIoPort(*board, pci.address, &value, 1, 4);
        if (r != 0) {
            std::fprintf(stderr, "Error[%08x]: Failed to read pci register[%08x]\n", r, pci.address);
            return 3;
        }
        if (outOfRange(value, pci))
            return 5;
    }
    if (ref) {
        // The one newest status record the library gives.
        if (auto system = GetSystem(&slot)) {
            cardlib::StatusRequest request{};
            request.capacity = 1;
            cardlib::GetStatusRecords(*system, request);
            const uint32_t word = WordAt(request.records[0], 8);
            if ((word & 0x30) != 0x30) {
                std::fprintf(stderr, "Error: %02x is not lock (expect 3?)\n", word);
                return 4;
            }
        }
    }
    if (pciex.set) {
        uint8_t config[256] = {};
        const uint32_t r = cardlib::DumpPciConfig(*board, 0, config, 256, 1);
        if (r != 0) {
            std::fprintf(stderr, "Error[%08x]: Failed to read pci config[92]\n", r);
            return 3;
        }
        const uint32_t link = config[0x92], speed = link & 0xF, lanes = (link >> 4) & 0xF;
        const uint32_t gen = pciex.address, wanted = pciex.width;
        if (!((wanted == 0 || lanes == wanted) && (gen == 0 || speed == gen))) {
            std::fprintf(stderr, "Error: %02x is %sx%d (expect Gen%dx%d)\n", link,
                         speed == 2 ? "Gen2" : speed == 1 ? "Gen1" : "Unknown", lanes, gen, wanted);
            return 6;
        }
    }
    std::printf("No Error detected.\n");
    return 0;
}
