// DMA transfers between files or patterns and card memory, with rates,
// verification and result files.
#include "CCommandIf.h"
#include "ValueParsers.h"
#include "engines/TimecodeRecords.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <sys/random.h>

namespace {

constexpr uint32_t kPiece = 0x1800000;
constexpr uint32_t kHalf = 0xC00000;

uint32_t RoundUp1024(uint32_t n) { return (n + 1023) & ~1023u; }

uint32_t ReadCounter(cardlib::CVmx214Base& board, uint32_t reg)
{
    uint32_t value = 0;
    cardlib::ReadIoPort(board, reg, &value, 1, 4);
    return value;
}

double Rate(double bits, double time) { return time == 0 ? 0.0 : bits / time; }

// Fills the buffer by the data type; with an address the pattern is also
// written to the card. limit bounds a size taken from a file.
uint32_t FillDmaPattern(const char* type, uint32_t& size, uint8_t* buffer, const uint32_t* address,
                        cardlib::CVmx214Base& board, uint32_t limit)
{
    if (std::strcmp(type, "inc") == 0) {
        for (uint32_t i = 0; i < size; ++i)
            buffer[i] = static_cast<uint8_t>(i);
    } else if (std::strcmp(type, "rand") == 0) {
        for (uint32_t done = 0; done < size;) {
            const ssize_t n = ::getrandom(buffer + done, size - done, 0);
            if (n <= 0)
                break;
            done += static_cast<uint32_t>(n);
        }
    } else if (std::strncmp(type, "file=", 5) == 0 && type[5] != '\0') {
        FILE* f = std::fopen(type + 5, "rb");
        if (!f) {
            std::printf("Can't Open File\n");
        } else {
            const int64_t fileSize = FileSize(f);
            if (size < 1 || size > fileSize)
                size = static_cast<uint32_t>(std::min<int64_t>(fileSize, 0xFFFFFFFF));
            // The file's size is checked as a typed size is.
            if (size > limit) {
                std::fclose(f);
                std::printf("Invalid Verify Size Max=%x Req=%x\n", limit, size);
                return 4;
            }
            const size_t got = std::fread(buffer, 1, size, f);
            std::fclose(f);
            if (got != size) {
                std::fprintf(stderr, "FileRead Err: Act=%x Req=%x\n", static_cast<unsigned>(got), size);
                return 16;
            }
        }
    } else {
        std::memset(buffer, static_cast<int>(ReadHex(type) & 0xFF), size);
    }
    if (address) {
        const uint32_t r = board.DmaWrite(buffer, static_cast<int32_t>(*address), static_cast<int32_t>(RoundUp1024(size)), 0);
        if (r != 0) {
            std::printf("DmaSet Err:%d\n", static_cast<int>(r));
            return r;
        }
    }
    return 0;
}

bool WriteFile(const char* name, const uint8_t* data, uint32_t size)
{
    FILE* f = std::fopen(name, "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

uint32_t VerifyDma(uint32_t size, const uint32_t* address, const uint8_t* expected, uint8_t* buffer,
                   cardlib::CVmx214Base& board)
{
    uint32_t result = 0;
    if (address) {
        result = board.DmaRead(buffer, static_cast<int32_t>(*address), static_cast<int32_t>(RoundUp1024(size)), 0);
        if (result != 0)
            return result;
    }
    for (uint32_t i = 0; i < size; ++i) {
        if (buffer[i] == expected[i])
            continue;
        std::printf("[%d] Verify Err\n", static_cast<int>(i));
        std::printf("dstData[%d] = %02X  srcData[%d] = %02X\n", static_cast<int>(i), buffer[i], static_cast<int>(i),
                    expected[i]);
        if (!WriteFile("dmain.bin", expected, size) || !WriteFile("dmaout.bin", buffer, size))
            std::printf("Can't Open File\n");
        return 256;
    }
    return result;
}

struct CheckTimes
{
    uint64_t dmaSum = 0, dmaMin = 0, dmaMax = 0;
    double hwSum = 0;
    uint64_t hwMin = 0, hwMax = 0;
    int skipped = 0;
    bool anyDma = false, anyHw = false;

    void Add(uint64_t dma, uint64_t hw)
    {
        dmaSum += dma;
        dmaMin = anyDma ? std::min(dmaMin, dma) : dma;
        dmaMax = anyDma ? std::max(dmaMax, dma) : dma;
        anyDma = true;
        if (hw > 999999) {
            hwSum += static_cast<double>(hw);
            hwMin = anyHw ? std::min(hwMin, hw) : hw;
            hwMax = anyHw ? std::max(hwMax, hw) : hw;
            anyHw = true;
        } else {
            ++skipped;
        }
    }
    void Print(uint32_t address, uint32_t lastBytes, uint32_t size, int loops) const
    {
        const double bits = static_cast<double>(size) * 8;
        std::printf("[%08x]: %08X/%08x\n", address, lastBytes, size);
        std::printf("dmaTotal   %15.4fMbps (%15d" "usec) \n", Rate(bits * loops, static_cast<double>(dmaSum)),
                    static_cast<int>(dmaSum));
        std::printf("dmaMax     %15.4fMbps (%15d" "usec) \n", dmaSum ? Rate(bits, static_cast<double>(dmaMin)) : 0.0,
                    static_cast<int>(dmaMin));
        std::printf("dmaMin     %15.4fMbps (%15d" "usec) \n", dmaSum ? Rate(bits, static_cast<double>(dmaMax)) : 0.0,
                    static_cast<int>(dmaMax));
        std::printf("hwTotal    %15.4fMbps (%15.0f" "nsec) \n",
                    Rate(static_cast<double>(loops - skipped) * size * 8000, hwSum), hwSum);
        std::printf("hwMax      %15.4fMbps (%15d" "nsec) \n",
                    hwSum != 0 ? Rate(static_cast<double>(size) * 8000, static_cast<double>(hwMin)) : 0.0,
                    static_cast<int>(hwMin));
        std::printf("hwMin      %15.4fMbps (%15d" "nsec) \n",
                    hwSum != 0 ? Rate(static_cast<double>(size) * 8000, static_cast<double>(hwMax)) : 0.0,
                    static_cast<int>(hwMax));
    }
};

const char* kCheckUsage[] = {
    "\tdata_type : inc(incremented value),\n\t            rand(randam value),\n\t            0xff(a single value),\n"
    "\t            file=filename(value written in the file)",
    "\toption    : [b1] verify    0= no verify\n\t                           *1=exec verify\n"
    "\t          : [b0] dma mode  *0=common buffer\n\t                           1=scatter gather list\n",
};

} // namespace

int CCommandIf::cmd_pci_dma_read(int argc, char** argv)
{
    if (AsksHelp(argc, argv) || argc < 4) {
        std::fprintf(stderr, "%s [file] [base_addr(hex)] [size(hex)] {option(=0)}\n", argv[0]);
        return 1;
    }
    if (m_Slot == -1)
        return 2;
    if (!GetSystem(nullptr)) {
        std::printf("Cannot open system resource slot:%d\n", m_Slot);
        return 2;
    }
    cardlib::CVmx214Base* board = GetBoard(nullptr);
    if (!board) {
        std::printf("Cannot get board instance slot:%d\n", m_Slot);
        return 3;
    }
    uint32_t address = static_cast<uint32_t>(ReadHex(argv[2]));
    const uint32_t size = static_cast<uint32_t>(ReadHex(argv[3]));
    const uint32_t option = argc > 4 ? static_cast<uint32_t>(ReadAnyBase(argv[4])) : 0;
    FILE* f = std::fopen(argv[1], "wb");
    if (!f) {
        std::printf("Can't open %s\n", argv[1]);
        return 4;
    }
    uint32_t done = 0, result = 0;
    uint64_t total = 0, dma = 0, file = 0;
    double hw = 0;
    while (done < size) {
        const uint32_t piece = std::min(size - done, kPiece);
        const uint64_t t0 = CounterNow();
        const uint32_t length = option != 0 ? piece : RoundUp1024(piece);
        const uint32_t r = board->DmaRead(m_WorkBuf, static_cast<int32_t>(address), static_cast<int32_t>(length), option);
        if (r != 0) {
            std::fprintf(stderr, "DmaRead Err: %d\n", static_cast<int>(r));
            result = r;
            break;
        }
        const uint64_t t1 = CounterNow();
        const size_t written = std::fwrite(m_WorkBuf, 1, piece, f);
        const uint64_t t2 = CounterNow();
        if (written != piece) {
            std::fprintf(stderr, "FileWrite Err: Act=%x Req=%x\n", static_cast<unsigned>(written), piece);
            break;
        }
        address += piece;
        done += piece;
        total += ElapsedMicroseconds(t0, t2);
        dma += ElapsedMicroseconds(t0, t1);
        file += ElapsedMicroseconds(t1, t2);
        const uint32_t counter = ReadCounter(*board, 0xB0);
        hw += static_cast<double>(counter) * (piece > 2516581 ? piece / 2516582 : 1);
    }
    const uint32_t id = board->ReadBoardId(nullptr, nullptr, nullptr);
    hw *= id == 0x9091 ? 16 : id == 0x90C0 ? 8 : 1;
    const double bits = static_cast<double>(size) * 8;
    std::printf("[%08x]: %08X/%08x\n", address, done, size);
    std::printf("total   %15.4fMbps (%8dusec) \n", Rate(bits, static_cast<double>(total)), static_cast<int>(total));
    std::printf("dma     %15.4fMbps (%8dusec) \n", Rate(bits, static_cast<double>(dma)), static_cast<int>(dma));
    std::printf("file    %15.4fMbps (%8dusec) \n", Rate(bits, static_cast<double>(file)), static_cast<int>(file));
    std::printf("hw      %15.4fMbps (%8dnsec) \n", Rate(bits * 1000, hw), static_cast<int>(hw));
    std::fclose(f);
    return static_cast<int>(result);
}

int CCommandIf::cmd_pci_dma_write(int argc, char** argv)
{
    if (AsksHelp(argc, argv) || argc < 4) {
        std::fprintf(stderr, "%s [file] [base_addr(hex)] [size(hex)] {option(=0)}\n", argv[0]);
        return 1;
    }
    if (m_Slot == -1)
        return 2;
    if (!GetSystem(nullptr)) {
        std::printf("Cannot open system resource slot:%d\n", m_Slot);
        return 2;
    }
    cardlib::CVmx214Base* board = GetBoard(nullptr);
    if (!board) {
        std::printf("Cannot get board instance slot:%d\n", m_Slot);
        return 3;
    }
    uint32_t address = static_cast<uint32_t>(ReadHex(argv[2]));
    long typed = ReadHex(argv[3]);
    const uint32_t option = argc > 4 ? static_cast<uint32_t>(ReadAnyBase(argv[4])) : 0;
    FILE* f = std::fopen(argv[1], "rb");
    if (!f) {
        std::fprintf(stderr, "Can't open %s\n", argv[1]);
        return 4;
    }
    const int64_t fileSize = FileSize(f);
    const uint32_t size = static_cast<uint32_t>(typed <= 0 || typed > fileSize ? std::min<int64_t>(fileSize, 0xFFFFFFFF)
                                                                               : typed);
    uint32_t done = 0;
    uint64_t total = 0, dma = 0, file = 0;
    double hw = 0;
    while (done < size) {
        const uint32_t piece = std::min(size - done, kPiece);
        const uint64_t t0 = CounterNow();
        const size_t got = std::fread(m_WorkBuf, 1, piece, f);
        const uint64_t t1 = CounterNow();
        if (got != piece) {
            std::fprintf(stderr, "FileRead Err: Act=%x Req=%x\n", static_cast<unsigned>(got), piece);
            break;
        }
        const uint32_t length = option != 0 ? piece : RoundUp1024(piece);
        const uint32_t r = board->DmaWrite(m_WorkBuf, static_cast<int32_t>(address), static_cast<int32_t>(length), option);
        const uint64_t t2 = CounterNow();
        if (r != 0) {
            std::fprintf(stderr, "DmaWrite Err: %d\n", static_cast<int>(r));
            break;
        }
        address += piece;
        done += piece;
        total += ElapsedMicroseconds(t0, t2);
        file += ElapsedMicroseconds(t0, t1);
        dma += ElapsedMicroseconds(t1, t2);
        const uint32_t counter = ReadCounter(*board, 0xB4);
        hw += static_cast<double>(counter) * (piece > 2516581 ? piece / 2516582 : 1);
    }
    const uint32_t id = board->ReadBoardId(nullptr, nullptr, nullptr);
    hw *= id == 0x9091 ? 16 : id == 0x90C0 ? 8 : 1;
    const double bits = static_cast<double>(size) * 8;
    std::printf("[%08x]: %08X/%08x\n", address, done, size);
    std::printf("total   %15.4fMbps (%8dusec) \n", Rate(bits, static_cast<double>(total)), static_cast<int>(total));
    std::printf("dma     %15.4fMbps (%8dusec) \n", Rate(bits, static_cast<double>(dma)), static_cast<int>(dma));
    std::printf("file    %15.4fMbps (%8dusec) \n", Rate(bits, static_cast<double>(file)), static_cast<int>(file));
    std::printf("hw      %15.4fMbps (%8dnsec) \n", Rate(bits * 1000, hw), static_cast<int>(hw));
    std::fclose(f);
    return 0;
}

int CCommandIf::cmd_pci_dma_chk_read(int argc, char** argv)
{
    if (AsksHelp(argc, argv) || argc < 5) {
        std::fprintf(stderr, "%s [data_type] [loop] [base_addr(hex)] [size(hex)] {option(=0)}\n", argv[0]);
        std::fprintf(stderr, "%s\n", kCheckUsage[0]);
        std::fprintf(stderr, "%s\n", kCheckUsage[1]);
        return 1;
    }
    if (m_Slot == -1)
        return 2;
    if (!GetSystem(nullptr)) {
        std::printf("Cannot open system resource slot:%d\n", m_Slot);
        return 2;
    }
    cardlib::CVmx214Base* board = GetBoard(nullptr);
    if (!board) {
        std::printf("Cannot get board instance slot:%d\n", m_Slot);
        return 3;
    }
    const long loops = ReadDecimal(argv[2]);
    const uint32_t address = static_cast<uint32_t>(ReadHex(argv[3]));
    uint32_t size = static_cast<uint32_t>(ReadHex(argv[4]));
    const uint32_t option = argc > 5 ? static_cast<uint32_t>(ReadAnyBase(argv[5])) : 0;
    const bool verify = (option & 2) != 0;
    const uint32_t limit = verify ? kHalf : kPiece;
    if (size > limit) {
        std::printf("Invalid Verify Size Max=%x Req=%x\n", limit, size);
        return 4;
    }
    uint8_t* const first = m_WorkBuf;
    uint8_t* const second = m_WorkBuf + kHalf;
    if (verify) {
        const uint32_t r = FillDmaPattern(argv[1], size, second, &address, *board, limit);
        if (r != 0)
            return static_cast<int>(r);
    }
    FILE* results = std::fopen("dma_read_result.xls", "w");
    if (!results) {
        std::printf("Can't open %s\n", "dma_read_result.xls");
        return 5;
    }
    std::fprintf(results, "count  \tdmaRate\thwRate \n");
    CheckTimes times;
    uint32_t result = 0, lastBytes = 0;
    int rep = 0;
    for (; rep < loops; ++rep) {
        result = 0;
        lastBytes = 0;
        uint64_t dmaUs = 0;
        double hw = 0;
        for (uint32_t offset = 0; offset < size || (size == 0 && offset == 0); offset += kPiece) {
            const uint32_t piece = std::min(size - offset, kPiece);
            const uint64_t t0 = CounterNow();
            const uint32_t r = board->DmaRead(first, static_cast<int32_t>(address + offset),
                                              static_cast<int32_t>(RoundUp1024(piece)), option & 1);
            dmaUs += ElapsedMicroseconds(t0, CounterNow());
            if (r != 0) {
                std::fprintf(stderr, "DmaRead Err: %d\n", static_cast<int>(r));
                result = r;
                break;
            }
            lastBytes += piece;
            const uint32_t counter = ReadCounter(*board, 0xB0);
            hw += static_cast<double>(counter) * (piece >= 0x80000 ? piece / 0x80000 : 1);
            if (size == 0)
                break;
        }
        const uint32_t id = board->ReadBoardId(nullptr, nullptr, nullptr);
        hw *= id == 0x9091 ? 8 : id == 0x90C0 ? 4 : 1;
        times.Add(dmaUs, static_cast<uint64_t>(hw));
        std::fprintf(results, "%7d\t%6.0f\t%6.0f\n", rep, Rate(static_cast<double>(size) * 8, static_cast<double>(dmaUs)),
                     Rate(static_cast<double>(size) * 8000, hw));
        if (verify && result == 0)
            result = VerifyDma(size, nullptr, second, first, *board);
        const bool last = rep + 1 >= loops || result != 0;
        if (last || rep % 10 == 0)
            std::printf("\rLoop[%5d/%5d]   Done", rep + 1, static_cast<int>(loops));
        if (result != 0) {
            ++rep;
            break;
        }
    }
    std::printf("\n");
    times.Print(address, lastBytes, size, rep);
    std::fclose(results);
    return static_cast<int>(result);
}

int CCommandIf::cmd_pci_dma_chk_write(int argc, char** argv)
{
    if (AsksHelp(argc, argv) || argc < 5) {
        std::fprintf(stderr, "%s [data_type] [loop] [base_addr(hex)] [size(hex)] {option(=0)}\n", argv[0]);
        std::fprintf(stderr, "%s\n", kCheckUsage[0]);
        std::fprintf(stderr, "%s\n", kCheckUsage[1]);
        return 1;
    }
    if (m_Slot == -1)
        return 2;
    if (!GetSystem(nullptr)) {
        std::printf("Cannot open system resource slot:%d\n", m_Slot);
        return 2;
    }
    cardlib::CVmx214Base* board = GetBoard(nullptr);
    if (!board) {
        std::printf("Cannot get board instance slot:%d\n", m_Slot);
        return 3;
    }
    const long loops = ReadDecimal(argv[2]);
    const uint32_t address = static_cast<uint32_t>(ReadHex(argv[3]));
    uint32_t size = static_cast<uint32_t>(ReadHex(argv[4]));
    const uint32_t option = argc > 5 ? static_cast<uint32_t>(ReadAnyBase(argv[5])) : 0;
    const bool verify = (option & 2) != 0;
    FILE* results = std::fopen("dma_write_result.xls", "w");
    if (!results) {
        std::printf("Can't open %s\n", "dma_write_result.xls");
        return 4;
    }
    const uint32_t limit = verify ? kHalf : kPiece;
    if (size > limit) {
        std::fclose(results);
        std::printf("Invalid Verify Size Max=%x Req=%x\n", limit, size);
        return 4;
    }
    uint8_t* const first = m_WorkBuf;
    uint8_t* const second = m_WorkBuf + kHalf;
    const uint32_t filled = FillDmaPattern(argv[1], size, first, nullptr, *board, limit);
    if (filled != 0) {
        std::fclose(results);
        return static_cast<int>(filled);
    }
    std::fprintf(results, "count  \tdmaRate\thwRate \n");
    CheckTimes times;
    uint32_t result = 0, lastBytes = 0;
    int rep = 0;
    for (; rep < loops; ++rep) {
        result = 0;
        lastBytes = 0;
        uint64_t dmaUs = 0;
        double hw = 0;
        for (uint32_t offset = 0; offset < size; offset += kPiece) {
            const uint32_t piece = std::min(size - offset, kPiece);
            const uint64_t t0 = CounterNow();
            const uint32_t r = board->DmaWrite(first + offset, static_cast<int32_t>(address + offset),
                                               static_cast<int32_t>(RoundUp1024(piece)), option & 1);
            dmaUs += ElapsedMicroseconds(t0, CounterNow());
            if (r != 0) {
                std::printf("DmaWrite Err: %d\n", static_cast<int>(r));
                result = r;
                break;
            }
            lastBytes += piece;
            const uint32_t counter = ReadCounter(*board, 0xB4);
            hw += static_cast<double>(counter) * (piece >= 0x80000 ? piece / 0x80000 : 1);
        }
        const uint32_t id = board->ReadBoardId(nullptr, nullptr, nullptr);
        hw *= id == 0x9091 ? 8 : id == 0x90C0 ? 4 : 1;
        times.Add(dmaUs, static_cast<uint64_t>(hw));
        std::fprintf(results, "%7d\t%6.0f\t%6.0f\n", rep, Rate(static_cast<double>(size) * 8, static_cast<double>(dmaUs)),
                     Rate(static_cast<double>(size) * 8000, hw));
        if (verify && result == 0)
            result = VerifyDma(size, &address, first, second, *board);
        const bool last = rep + 1 >= loops || result != 0;
        if (last || rep % 10 == 0)
            std::printf("\rLoop[%5d/%5d]   Done", rep + 1, static_cast<int>(loops));
        if (result != 0) {
            ++rep;
            break;
        }
    }
    std::printf("\n");
    std::fclose(results);
    times.Print(address, lastBytes, size, rep);
    return 0;
}
