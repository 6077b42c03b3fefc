// Registers, the driver's result block, firmware text commands, EEPROM and
// flash of the card.
#include "CCommandIf.h"
#include "HexDump.h"
#include "ValueParsers.h"

#include <cstdio>
#include <cstring>

void HexDump(uint32_t address, uint32_t count, const uint8_t* bytes, FILE* out)
{
    const uint32_t lines = count / 16 + (count % 16 ? 1 : 0);
    for (uint32_t line = 0; line < lines; ++line) {
        std::fprintf(out, "%08x: ", address + 16 * line);
        for (uint32_t k = 0; k < 16; ++k) {
            const uint32_t i = 16 * line + k;
            if (i < count)
                std::fprintf(out, "%02x", bytes[i]);
            else
                std::fprintf(out, "  ");
            if (k == 3 || k == 7 || k == 11)
                std::fprintf(out, " ");
        }
        std::fprintf(out, "  ");
        for (uint32_t k = 0; k < 16; ++k) {
            const uint32_t i = 16 * line + k;
            if (i >= count)
                std::fputc(' ', out);
            else
                std::fputc(bytes[i] >= 0x20 && bytes[i] <= 0x7F ? bytes[i] : '.', out);
        }
        std::fprintf(out, "\n");
    }
}

namespace {

int BoardUsage(const char* format, const char* command)
{
    std::fprintf(stderr, format, command);
    std::fprintf(stderr, "%s", kSlotNameLine);
    return 1;
}

} // namespace

int CCommandIf::cmd_pci_reg_read(int argc, char** argv)
{
    if (m_Slot == -1)
        return 2;
    if (AsksHelp(argc, argv) || argc != 2)
        return BoardUsage("%s {-d slotname} [base_addr(hex)]\n", argv[0]);
    cardlib::CVmx214Base* board = GetBoard(nullptr);
    if (!board) {
        std::fprintf(stderr, "Cannot get board instance slot:%d\n", m_Slot);
        return 2;
    }
    const uint32_t address = static_cast<uint32_t>(ReadHex(argv[1]));
    uint32_t value = 0;
    cardlib::ReadIoPort(*board, address, &value, 1, 4);
    std::printf("[%08x]: %08X\n", address, value);
    return 0;
}

int CCommandIf::cmd_pci_reg_write(int argc, char** argv)
{
    if (m_Slot == -1)
        return 2;
    if (AsksHelp(argc, argv) || argc != 3)
        return BoardUsage("%s {-d slotname} [base_addr(hex)] [data(hex)]\n", argv[0]);
    cardlib::CVmx214Base* board = GetBoard(nullptr);
    if (!board) {
        std::fprintf(stderr, "Cannot get board instance slot:%d\n", m_Slot);
        return 2;
    }
    const uint32_t address = static_cast<uint32_t>(ReadHex(argv[1]));
    const uint32_t data = static_cast<uint32_t>(ReadAnyBase(argv[2]));
    cardlib::WriteIoPort(*board, address, &data, 1, 4);
    uint32_t value = 0xCDCDCDCD;
    cardlib::ReadIoPort(*board, address, &value, 1, 4);
    std::printf("read  - [%08X]: %08X\n", address, value);
    return 0;
}

int CCommandIf::cmd_pci_reg_dump(int argc, char** argv)
{
    if (m_Slot == -1)
        return 2;
    if (AsksHelp(argc, argv) || argc != 3)
        return BoardUsage("%s {-d slotname} [base_addr(hex)] [size(hex)]\n", argv[0]);
    cardlib::CVmx214Base* board = GetBoard(nullptr);
    if (!board) {
        std::fprintf(stderr, "Cannot get board instance slot:%d\n", m_Slot);
        return 2;
    }
    uint32_t address = static_cast<uint32_t>(ReadHex(argv[1]));
    uint32_t size = static_cast<uint32_t>(ReadHex(argv[2]));
    uint8_t buffer[256];
    while (size != 0) {
        const uint32_t piece = size < 256 ? size : 256;
        std::memset(buffer, 0, sizeof buffer);
        cardlib::ReadIoPort(*board, address, buffer, piece / 4, 4);
        HexDump(address, piece, buffer);
        address += piece;
        size -= piece;
    }
    return 0;
}

int CCommandIf::cmd_pci_result_dump(int argc, char** argv)
{
    if (m_Slot == -1)
        return 2;
    if (AsksHelp(argc, argv) || argc != 1)
        return BoardUsage("%s {-d slotname}\n", argv[0]);
    cardlib::CVmx214Base* board = GetBoard(nullptr);
    if (!board) {
        std::fprintf(stderr, "Cannot get board instance slot:%d\n", m_Slot);
        return 2;
    }
    uint8_t buffer[256] = {};
    const uint32_t result = board->RetrieveResult(buffer, sizeof buffer);
    uint32_t length = 0;
    std::memcpy(&length, buffer, 4);
    if (result == 0 && length < 256)
        HexDump(0, length, buffer);
    else
        std::printf("Read Failed %d (%08x, %08lx)\n", static_cast<int>(result), length, 256ul);
    return static_cast<int>(result);
}

int CCommandIf::cmd_pci_set_command(int argc, char** argv)
{
    if (m_Slot == -1)
        return 2;
    if (AsksHelp(argc, argv)) {
        std::fprintf(stderr, "%s [cmd]\n", argv[0]);
        return 1;
    }
    cardlib::IVmx214Util* util = GetUtil(nullptr);
    cardlib::CVmx214Base* board =
        util && cardlib::GetBoardApi(*util) ? cardlib::GetBoardInfo(*util) : nullptr;
    if (!board) {
        std::printf("Cannot get board instance slot:%d\n", m_Slot);
        return 2;
    }
    // Without a text there is nothing to send.
    if (argc < 2) {
        std::fprintf(stderr, "%s [cmd]\n", argv[0]);
        return 1;
    }
    cardlib::SendTextCommand(*board, 0, argv[1]);
    return 0;
}

int CCommandIf::cmd_eep_rd(int argc, char** argv)
{
    if (m_Slot == -1)
        return 2;
    if (AsksHelp(argc, argv) || argc != 4)
        return BoardUsage("%s {-d slotname} [0:normal 1:DIF] [adress] [size]\n", argv[0]);
    const long target = ReadAnyBase(argv[1]);
    const long address = ReadAnyBase(argv[2]);
    const long size = ReadAnyBase(argv[3]);
    if (target < 0 || target > 1 || size < 0 || size > 80) {
        std::fprintf(stderr, "%s {-d slotname} [0:normal 1:DIF] [adress] [size<=80]\n", argv[0]);
        return 2;
    }
    boost::shared_ptr<cardlib::IQtx60System> system = GetSystem(nullptr);
    if (!system) {
        std::fprintf(stderr, "Cannot open system resource slot:%d\n", m_Slot);
        return 2;
    }
    std::memset(m_WorkBuf, 0, 256);
    const uint32_t result = system->ReadCommandData(m_WorkBuf, static_cast<uint32_t>(target),
                                                    static_cast<uint32_t>(address), static_cast<uint32_t>(size));
    std::printf("RdEeprom ERR:%d\n", static_cast<int>(result));
    HexDump(static_cast<uint32_t>(address), static_cast<uint32_t>(size), m_WorkBuf);
    return 0;
}

int CCommandIf::cmd_eep_wr(int argc, char** argv)
{
    if (AsksHelp(argc, argv) || argc != 5) {
        std::fprintf(stderr, "%s [target] [adress] [size] [data]\n", argv[0]);
        return 1;
    }
    const uint32_t target = static_cast<uint32_t>(ReadHex(argv[1]));
    const uint32_t address = static_cast<uint32_t>(ReadHex(argv[2]));
    const uint32_t size = static_cast<uint32_t>(ReadHex(argv[3]));
    const uint32_t data = static_cast<uint32_t>(ReadAnyBase(argv[4]));
    boost::shared_ptr<cardlib::IQtx60System> system = GetSystem(nullptr);
    if (!system) {
        std::printf("Cannot open system resource slot:%d\n", m_Slot);
        return 2;
    }
    if (size != 1 && size != 2 && size != 4) {
        std::printf("Invalid Size :%d\n", static_cast<int>(size));
        return 2;
    }
    const uint32_t result = system->SendCommandData(&data, target, address, size);
    std::printf("WrEeprom ERR:%d\n", static_cast<int>(result));
    return 0;
}

int CCommandIf::cmd_flash_dump(int argc, char** argv)
{
    if (m_Slot == -1)
        return 2;
    if (AsksHelp(argc, argv) || argc != 2)
        return BoardUsage("%s {-d slotname} [file_name]\n", argv[0]);
    if (!m_WorkBuf) {
        std::printf("Cannot allocate buffer\n");
        return -3;
    }
    boost::shared_ptr<cardlib::IQtx60System> system = GetSystem(nullptr);
    if (!system) {
        std::fprintf(stderr, "Cannot open system resource slot:%d\n", m_Slot);
        return 2;
    }
    cardlib::ResourceRecord record{};
    system->GetResourceInfo(&record);
    const uint32_t id = record.deviceId;
    if (id != 0x9091 && id != 0x90C0 && !(id >= 0x104D7500 && id <= 0x104D7503)) {
        std::fprintf(stderr, "%08x(%s) is not available.\n", id, BoardModelName(id));
        return 1;
    }
    FILE* f = std::fopen(argv[1], "wb");
    if (!f) {
        std::fprintf(stderr, "Can't open file\n");
        return 16;
    }
    std::printf("read flash ");
    uint32_t sum = 0;
    for (int32_t offset = 0; offset <= 0x3F00000; offset += 0x100000) {
        sum += cardlib::ReadFlash(*system, m_WorkBuf, 0, offset, 0x100000);
        std::printf(".");
        std::fflush(stdout);
        std::fwrite(m_WorkBuf, 1, 0x100000, f);
    }
    std::fclose(f);
    std::printf(sum != 0 ? " failed.\n" : " succeed.\n");
    return static_cast<int>(sum);
}
