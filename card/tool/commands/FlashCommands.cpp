// Firmware and FPGA images into the card's flash, block by block (the card
// skips blocks that already hold the same data), then the version block.
#include "engines/CReport.h"
#include "shell/CCommandIf.h"
#include "shell/ImageReaders.h"
#include "shell/ValueParsers.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

struct FlashComponent
{
    const char* name;
    const char* fileName;
    uint32_t address;
    uint32_t flagOffset;
    uint32_t bpi;
    uint32_t boardId;
    uint32_t backup;
};

const FlashComponent kKvb810Table[] = {
    {"vm214hac", "hac_ver.mcs", 0x0, 0x10, 1, 0x9091, 0},
    {"vm214pen2s", "pen2s_ver.hexout", 0x200000, 0x11, 0, 0x9091, 0},
    {"vm214firm", "hst_os_prog.hex.mod", 0x1000000, 0x13, 0, 0x9091, 0},
    {nullptr, nullptr, 0, 0, 0, 0, 0},
};

const FlashComponent kQtx60Table[] = {
    {"q60firm", "loadimg.ihex", 0x0, 0x10, 0, 0x90C0, 0},
    {"q60sys", "SysCpu.ihex", 0x800000, 0x13, 0, 0x90C0, 0},
    {"q60sub", "SubCpu.ihex", 0xC00000, 0x14, 0, 0x90C0, 0},
    {"q60pec4", "pec4_ver.hexout", 0x1000000, 0x11, 0, 0x90C0, 0},
    {"q60sys4k", "SysCpu4K.ihex", 0x3800000, 0x17, 0, 0x90C0, 0},
    {"q60sub4k", "SubCpu4K.ihex", 0x3C00000, 0x18, 0, 0x90C0, 0},
    {"q60firmbk", "loadimg_bk.ihex", 0x400000, 0x15, 0, 0x90C0, 1},
    {"q60pec4bk", "pec4_ver_bk.hexout", 0x2800000, 0x16, 0, 0x90C0, 1},
    {nullptr, nullptr, 0, 0, 0, 0, 0},
};

constexpr uint32_t kBlockBytes = 0x100000;
constexpr uint32_t kSameData = 0x08000005;

struct VersionBlocks
{
    uint32_t normal, backup;
};

VersionBlocks BlocksOf(uint32_t boardId)
{
    return boardId == 0x9091 ? VersionBlocks{0x3D00000, 0x1D00000} : VersionBlocks{0x380000, 0x780000};
}

// One image block by block: 0, the first card result, or 4 a loader failure.
int WriteFlashImage(cardlib::IQtx60System& system, uint8_t* buffer, uint32_t blockSize, uint32_t target,
                    uint32_t address, uint32_t mode, const char* file, int* written, CReport* report)
{
    const uint32_t kind = mode & 0xFF, option = (mode >> 8) & 0xF;
    uint32_t total = 0;
    if (kind == 1) {
        total = (blockSize + 0xFFFF) & ~0xFFFFu;
        std::memset(buffer + blockSize, 0, total - blockSize);
    } else {
        int32_t size = 0;
        const int r = kind == 2 ? LoadBinaryImage(nullptr, 0, &size, nullptr, file)
                                : LoadIntelHexImage(nullptr, 0, &size, nullptr, file, static_cast<int>(option));
        if (r != 0)
            return 4;
        total = static_cast<uint32_t>(size);
    }
    std::printf("Update %02x %08x %15s(%08x bytes)\n", target, address, file, total);
    uint32_t offset = 0, same = 0;
    for (;;) {
        int32_t length = static_cast<int32_t>(blockSize);
        int complete = 1;
        if (kind != 1) {
            const int r = kind == 2 ? LoadBinaryImage(buffer, offset, &length, &complete, file)
                                    : LoadIntelHexImage(buffer, offset, &length, &complete, file,
                                                        static_cast<int>(option));
            if (r != 0)
                return 4;
        }
        const int saved = report ? report->ReportLevel() : -1;
        if (report)
            report->SetReportLevel(-1);
        uint32_t r = cardlib::WriteFlash(system, buffer, target, static_cast<int32_t>(address + offset),
                                         static_cast<uint32_t>(length) | (mode & 0xFFFFF000u) << 16);
        if (report && saved >= 0)
            report->SetReportLevel(saved);
        if (r == kSameData) {
            same += static_cast<uint32_t>(length);
            r = 0;
        } else if (written) {
            ++*written;
        }
        offset += static_cast<uint32_t>(length);
        if (r != 0) {
            std::printf("\n -> Failed.(%08x) ", r);
            switch (r) {
            case 0x82000006: std::printf("Dma verify error."); break;
            case 0x82000009: std::printf("Flash verify error."); break;
            case 0x82000007: std::printf("time out (update)."); break;
            case 0x82000008: std::printf("time out (verify)."); break;
            default: break;
            }
            std::printf("\n");
            return static_cast<int>(r);
        }
        std::printf("\r %08x/%08x done (same %08x)\n", offset, total, same);
        if (complete || length <= 0 || offset >= total) {
            std::printf(" \n-> Succeed.\n");
            return 0;
        }
    }
}

void FlashUpdateUsage(const char* command)
{
    std::fprintf(stderr, "%s [address] [file] {-bpi|-normal}. \n   or\n", command);
    std::fprintf(stderr, "%s [name] [file] {-bpi|-normal}. \n   or\n", command);
    std::fprintf(stderr, "%s [name] {-bpi|-normal}. \n", command);
    const struct { const char* label; const FlashComponent* table; } tables[] = {
        {"   Kvb810Table =", kKvb810Table}, {"   Qtx60Table =", kQtx60Table}};
    for (const auto& t : tables) {
        std::fprintf(stderr, "%s", t.label);
        for (int k = 0; t.table[k].name; ++k)
            std::fprintf(stderr, k % 4 == 0 ? "\n\t%16s " : " | %16s ", t.table[k].name);
        std::fprintf(stderr, "\n");
    }
}

} // namespace

// The board's table, the system resource and the board; 0 or the result
// the command ends with (after its usage).
int CCommandIf::FlashPreparation(boost::shared_ptr<cardlib::IQtx60System>& system, const void** table,
                                 uint32_t* boardId)
{
    *table = nullptr;
    *boardId = 0;
    if (!m_Lib) {
        std::fprintf(stderr, "Cannot create VIZI instance\n");
        return 2;
    }
    int slot = -1;
    system = GetSystem(&slot);
    if (!system) {
        std::fprintf(stderr, "Cannot find system resource :%d\n", m_Slot);
        return 2;
    }
    cardlib::IVmx214Util* util = system->GetUtil();
    cardlib::CVmx214Base* board = util ? cardlib::GetBoardInfo(*util) : nullptr;
    if (!board) {
        std::fprintf(stderr, "Cannot get board instance slot:%d\n", m_Slot);
        return 2;
    }
    *boardId = board->ReadBoardId(nullptr, nullptr, nullptr);
    if (*boardId == 0x9091) {
        *table = kKvb810Table;
    } else if (*boardId == 0x90C0) {
        *table = kQtx60Table;
        if (cardlib::CVmx214Ctrl* ctrl = cardlib::GetBoardApi(*util))
            cardlib::SetDebugMode(*ctrl, 4);
    }
    return 0;
}

int CCommandIf::cmd_flash_update(int argc, char** argv)
{
    if (AsksHelp(argc, argv) || argc < 2) {
        FlashUpdateUsage(argv[0]);
        return 1;
    }
    boost::shared_ptr<cardlib::IQtx60System> system;
    const void* tableWord = nullptr;
    uint32_t boardId = 0;
    if (FlashPreparation(system, &tableWord, &boardId) != 0) {
        FlashUpdateUsage(argv[0]);
        return 1;
    }
    const auto* table = static_cast<const FlashComponent*>(tableWord);
    int64_t address = -1;
    std::string file;
    const FlashComponent* row = nullptr;
    if (argv[1][0] >= '0' && argv[1][0] <= '9') {
        address = ReadHex(argv[1]);
    } else if (table) {
        for (int k = 0; table[k].name && !row; ++k)
            if (std::strcmp(table[k].name, argv[1]) == 0)
                row = &table[k];
        if (!row) {
            std::printf("Can't set the address due to unknown name(%s).\n", argv[1]);
            FlashUpdateUsage(argv[0]);
            return 1;
        }
        address = row->address;
        file = row->fileName;
    }
    int first = 2;
    if (argc > 2 && !(row && argv[2][0] == '-')) {
        file = argv[2];
        first = 3;
    }
    uint32_t option = 0, cfg = 0, kind = 0, force = 0;
    bool optionGiven = false;
    for (int i = first; i < argc; ++i) {
        if (std::strcmp(argv[i], "-bpi") == 0) {
            option = 0x100;
            optionGiven = true;
        } else if (std::strcmp(argv[i], "-normal") == 0) {
            option = 0;
            optionGiven = true;
        } else if (std::strcmp(argv[i], "-cfg") == 0) {
            cfg = 0x1000;
        } else if (std::strcmp(argv[i], "-bin") == 0) {
            kind = 2;
        } else if (std::strcmp(argv[i], "-force") == 0) {
            force = 0x2000;
        }
    }
    if (!optionGiven && boardId == 0x9091 && address == 0) {
        std::fprintf(stderr, "\n**** Attetion ******\n");
        std::fprintf(stderr, "The address you set is the area for HAC, so the option \"mode=bpi\" is automatically set.\n");
        std::fprintf(stderr, "If you want to upload the program with option \"mode=normal\",\n");
        std::fprintf(stderr, "you need to clearly specify that option.\n");
        std::fprintf(stderr, "i.e)\n\t%s 0 0 file -normal\n", argv[0]);
        std::fprintf(stderr, "********************\n\n");
        option = 0x100;
    }
    if (address < 0 || file.empty()) {
        FlashUpdateUsage(argv[0]);
        return 1;
    }
    int written = 0;
    int r = WriteFlashImage(*system, m_WorkBuf, kBlockBytes, 0, static_cast<uint32_t>(address),
                            kind | option | cfg | force, file.c_str(), &written, m_Report);
    if (r != 0)
        return r;
    if (!row && table)
        for (int k = 0; table[k].name && !row; ++k)
            if (table[k].address == static_cast<uint32_t>(address))
                row = &table[k];
    if (!row || !table || cfg)
        return 0;
    if (!force && written == 0)
        return 0;
    const uint32_t block = BlocksOf(boardId).normal;
    std::memset(m_WorkBuf, 0, 0x20000);
    r = static_cast<int>(cardlib::ReadFlash(*system, m_WorkBuf, 0, static_cast<int32_t>(block), 0x20000));
    if (r != 0)
        return r;
    m_WorkBuf[row->flagOffset] = 1;
    WriteFlashImage(*system, m_WorkBuf, 0x20000, 0, block, 1 | force, "version info", nullptr, m_Report);
    return 0;
}

int CCommandIf::FlashAreaUpdate(int argc, char** argv, bool backup)
{
    if (AsksHelp(argc, argv)) {
        std::fprintf(stderr, "%s {path(default=..)}. \n", argv[0]);
        if (backup)
            std::fprintf(stderr, "\t path : path to \"flash_data\" folder");
        else
            std::fprintf(stderr, "\t -path [path] : path to \"flash_data\" folder\t -force       : force to write flash data");
        return 1;
    }
    uint32_t force = 0;
    std::string folder = "..";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-force") == 0)
            force = 0x2000;
        else if (std::strcmp(argv[i], "-path") == 0 && i + 1 < argc)
            folder = argv[++i];
    }
    for (char& c : folder)
        if (c == '\\')
            c = '/';
    boost::shared_ptr<cardlib::IQtx60System> system;
    const void* tableWord = nullptr;
    uint32_t boardId = 0;
    const int prepared = FlashPreparation(system, &tableWord, &boardId);
    if (prepared != 0)
        return prepared;
    const auto* table = static_cast<const FlashComponent*>(tableWord);
    if (!table)
        return 0;
    const std::string data = folder + "/flash_data/";
    for (int k = 0; table[k].name; ++k) {
        if (!backup && table[k].backup)
            break;
        if (backup && !table[k].backup)
            continue;
        const std::string path = data + table[k].fileName;
        const int r = WriteFlashImage(*system, m_WorkBuf, kBlockBytes, 0, table[k].address, table[k].bpi << 8 | force,
                                      path.c_str(), nullptr, m_Report);
        if (r != 0)
            return r;
    }
    int slot = -1;
    cardlib::CVmx214Base* board = GetBoard(&slot);
    const VersionBlocks blocks = BlocksOf(boardId);
    const uint32_t block = backup ? blocks.backup : blocks.normal;
    const uint32_t size = backup ? 0x40000 : 0x20000;
    int sum = board ? static_cast<int>(cardlib::ReadFlash(*board, m_WorkBuf, 0, static_cast<int32_t>(block),
                                                          static_cast<int32_t>(size)))
                    : 2;
    std::memset(m_WorkBuf, 0, size);
    const std::string header = data + (backup ? "backup_version.h" : "normal_version.h");
    const char* keys[3] = {"NORMAL_MAJOR_VERSION", "NORMAL_MINOR_VERSION", "NORMAL_BUILD_NUMBER"};
    for (int k = 0; k < 3; ++k)
        sum += ReadVersionNumber(header.c_str(), keys[k], m_WorkBuf + k);
    if (backup) {
        sum += board ? static_cast<int>(cardlib::ReadFlash(*board, m_WorkBuf + 0x40000, 0, 0x3700000, 0x80000)) : 2;
        std::memcpy(m_WorkBuf + 0x20000, m_WorkBuf + 0x8E530, 0x20000);
    }
    if (sum != 0)
        return sum;
    return WriteFlashImage(*system, m_WorkBuf, size, 0, block, 1 | force, "version info", nullptr, m_Report);
}

int CCommandIf::cmd_flash_normal_update(int argc, char** argv)
{
    return FlashAreaUpdate(argc, argv, false);
}

int CCommandIf::cmd_flash_backup_update(int argc, char** argv)
{
    return FlashAreaUpdate(argc, argv, true);
}

int CCommandIf::WriteFlashBlock(cardlib::IQtx60System& system, uint32_t size, uint32_t address, uint32_t mode,
                                const char* label)
{
    return WriteFlashImage(system, m_WorkBuf, size, 0, address, mode, label, nullptr, m_Report);
}
