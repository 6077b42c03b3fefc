#include "PciConfig.h"

#include "CCommandIf.h"
#include "HexDump.h"
#include "ValueParsers.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

class Printer
{
public:
    Printer(const uint8_t* image, FILE* out) : m_Image(image), m_Out(out) {}

    uint32_t Value(uint32_t offset, int bytes) const
    {
        uint32_t v = 0;
        for (int i = bytes - 1; i >= 0; --i)
            v = v << 8 | (offset + static_cast<uint32_t>(i) < 256 ? m_Image[offset + static_cast<uint32_t>(i)] : 0);
        return v;
    }
    void Line(const char* text) { std::fprintf(m_Out, "%s\n", text); }
    // Label to 33 characters, the offset, the value in 2, 4 or 8 digits.
    uint32_t Reg(const char* label, uint32_t offset, int digits, bool upper)
    {
        const uint32_t value = Value(offset, digits / 2);
        std::fprintf(m_Out, "%-33s: (", label);
        std::fprintf(m_Out, upper ? "%2.2X" : "%2.2x", offset);
        std::fprintf(m_Out, "h) = %0*x\n", digits, value);
        return value;
    }
    void RegNoValue(const char* label, uint32_t offset)
    {
        std::fprintf(m_Out, "%-33s: (%2.2xh)\n", label, offset);
    }
    void Field(const char* label, uint32_t value, int digits)
    {
        std::string text = std::string(6, ' ') + label;
        if (text.size() < 40)
            text.resize(40, ' ');
        std::fprintf(m_Out, "%s= %0*x\n", text.c_str(), digits, value);
    }
    void Text(const char* text) { std::fprintf(m_Out, "%43s<%s>\n", "", text); }

private:
    const uint8_t* m_Image;
    FILE* m_Out;
};

const char* Pick(const char* const* table, size_t count, uint32_t value, const char* other)
{
    return value < count ? table[value] : other;
}

const char* kDevsel[] = {"High timing", "Middle timing", "Low timig", "*"};
const char* kBaseClass[] = {"Undefined device", "Mass storage controller", "Network controller", "Display controller",
                            "Multimedia device", "Memory controler", "Bridge device", "Simple communication controllers",
                            "Base system peripherals", "Input device", "Docking stations", "Processors",
                            "Serial bus controllers", "Wireless controller", "Intelligent I/O controllers",
                            "Satellite communication controllers", "Encryption/Decryption controllers",
                            "Data acquisition and signal processing controllers"};

const char* SubclassText(uint32_t base, uint32_t sub)
{
    struct Row { uint32_t base, sub; const char* text; };
    static const Row rows[] = {
        {0, 0, "All currently implemented devices"}, {0, 1, "VGA-compatible device"},
        {1, 0, "SCSI bus controller"}, {1, 1, "IDE controller"}, {1, 2, "Floppy disk controller"},
        {1, 3, "IPI bus controller"}, {1, 4, "RAID controller"}, {1, 5, "ATA controller"},
        {1, 6, "Seriral ATA controller"}, {1, 7, "Serira attached SCSI (SAS) controller"},
        {1, 0x80, "Other mass storage controller"},
        {2, 0, "Ethernet controller"}, {2, 1, "Tooken ring controller"}, {2, 2, "FDDI controller"},
        {2, 3, "ATM controller"}, {2, 4, "ISDN controller"}, {2, 5, "WorldFip controller"},
        {2, 6, "PICMG 2.14 multi computing"}, {2, 0x80, "Other network controller"},
        {3, 0, "VGA-compatible controller"}, {3, 1, "XGA controller"}, {3, 2, "3D controller"},
        {3, 0x80, "Other display controller"},
        {4, 0, "Video device"}, {4, 1, "Audio device"}, {4, 2, "Computer telephony device"},
        {4, 0x80, "Other multimedia device"},
        {5, 0, "RAM"}, {5, 1, "Flash"}, {5, 0x80, "Other memory controller"},
        {6, 0, "Host bridge"}, {6, 1, "ISA bridge"}, {6, 2, "EISA bridge"}, {6, 3, "MCA bridge"},
        {6, 4, "PCI-toPCI bridge"}, {6, 5, "PCMCIA bridge"}, {6, 6, "NuBus bridge"}, {6, 7, "CardBus bridge"},
        {6, 8, "RACEway bridge"}, {6, 9, "Semi-transparent PCI-to-PCI bridge"},
        {6, 10, "InfiniBand-to-PCI host bridge"}, {6, 0x80, "Other bridge device"},
    };
    if (base > 6)
        return "*";
    for (const Row& r : rows)
        if (r.base == base && r.sub == sub)
            return r.text;
    return "---";
}

const char* kBarType[] = {"Locate anywhere in 32-bit access space", "reserved", "Locate anywhere in 64-bit access space",
                          "reserved"};
const char* kMsiCount[] = {"1", "2", "4", "8", "16", "32", "reserved", "reserved"};
const char* kPayload[] = {"128 Bytes", "256 Bytes", "512 Bytes", "1024 Bytes", "2048 Bytes", "4096 Bytes",
                          "reserved", "reserved"};
const char* kL0s[] = {"less than 64 nsec", "from 64 nsec to 128 nsec", "from 128 nsec to 256 nsec",
                      "from 256 nsec to 512 nsec", "from 512 nsec to 1 usec", "from 1 usec to 2 usec",
                      "from 2 usec to 4 usec", "more than 4 usec"};
const char* kL1[] = {"Less than 1 usec", "from 1 usec to 2 usec", "from 2 usec to 4 usec", "from 4 usec to 8 usec",
                     "from 8 usec to 16 usec", "from 16 usec to 32 usec", "from 32 usec to 64 usec",
                     "more than 64 usec"};
const char* kScale[] = {"x1.0", "x0.1", "x0.01", "x0.001"};
const char* kAspmControl[] = {"L0s and L1 are both disabled", "L0s is enabled", "L1 is enabled",
                              "L0s and L1 are both enabled"};

const char* DeviceType(uint32_t t)
{
    switch (t) {
    case 0: return "PCI Express Endpoint";
    case 1: return "PCI Express Legacy Endpoint";
    case 4: return "PCI Express Root Port";
    case 5: return "PCI Express Up Stream Switch Port";
    case 6: return "PCI Express Down Stream Switch Port";
    case 7: return "PCI Express To PCI-X Bridge";
    case 8: return "PCI-X To Express Bridge";
    case 9: return "PCI Express Root Complex Integrated Endpoint";
    case 10: return "PCI Express Root Complex Event Collector";
    default: return "---";
    }
}

const char* LinkSpeed(uint32_t s)
{
    return s == 1 ? "2.5Gbps" : s == 2 ? "5.0Gbps" : "another 2.5/5.0Gbps";
}

const char* AspmSupport(uint32_t s)
{
    return s == 1 ? "L0s is supported" : s == 3 ? "L0s and L1 are supported" : "---";
}

uint32_t Bits(uint32_t v, int low, int high) { return (v >> low) & ((1u << (high - low + 1)) - 1); }

void PowerManagement(Printer& p, uint32_t at)
{
    p.Line("----- PCI Power Management Capability Structure -----");
    const uint32_t v = p.Reg("capability data", at + 2, 4, false);
    p.Field("Version", Bits(v, 0, 2), 2);
    p.Field("PME clock", Bits(v, 3, 3), 2);
    p.Field("Device specific initialization", Bits(v, 5, 5), 2);
    p.Field("D1 support", Bits(v, 9, 9), 2);
    p.Field("D2 support", Bits(v, 10, 10), 2);
    p.Field("PME D0 state", Bits(v, 11, 11), 2);
    p.Field("PME D1 state", Bits(v, 12, 12), 2);
    p.Field("PME D2 state", Bits(v, 13, 13), 2);
    p.Field("PME D3 hot state", Bits(v, 14, 14), 2);
    p.Field("PME D3 cold state", Bits(v, 15, 15), 2);
    p.Line("----- PCI Power Management Capability Structure (End) -----");
    p.Line("");
}

void Msi(Printer& p, uint32_t at)
{
    p.Line("----- PCI MSI Structure -----");
    const uint32_t control = p.Reg("MSI message control data", at + 2, 4, false);
    char text[64];
    p.Field("MSI Enable", Bits(control, 0, 0), 1);
    p.Field("Multiple Message Capable", Bits(control, 1, 3), 1);
    std::snprintf(text, sizeof text, "Number of messages requested = %s", kMsiCount[Bits(control, 1, 3)]);
    p.Text(text);
    p.Field("Multiple Message Enable", Bits(control, 4, 6), 1);
    std::snprintf(text, sizeof text, "Number of messages allocated = %s", kMsiCount[Bits(control, 4, 6)]);
    p.Text(text);
    p.Field("Capable of 64bits", Bits(control, 7, 7), 1);
    p.Field("Per Vector Mask Capable", Bits(control, 8, 8), 1);
    const uint32_t lower = p.Reg("MSI message address lower", at + 4, 8, false);
    p.Field("Address", lower >> 2, 8);
    if (control & 0x80) {
        p.RegNoValue("Option 64bit", at + 8);
        p.Field("message address upper", p.Value(at + 8, 4), 8);
        p.Field("message data", p.Value(at + 12, 2), 4);
        p.Field("mask bits", p.Value(at + 16, 4), 8);
        p.Field("pending bits", p.Value(at + 20, 4), 8);
    } else {
        p.RegNoValue("Option 32bit", at + 8);
        p.Field("message data", p.Value(at + 8, 2), 4);
    }
    p.Line("----- PCI MSI Structure (End) -----");
    p.Line("");
}

void Express(Printer& p, uint32_t at)
{
    char text[96];
    p.Line("----- PCI Express Capability Structure -----");
    uint32_t v = p.Reg("Capabilities register", at + 2, 4, false);
    p.Field("capability version", Bits(v, 0, 3), 2);
    p.Field("device type", Bits(v, 4, 7), 2);
    p.Text(DeviceType(Bits(v, 4, 7)));
    p.Field("slot implemented", Bits(v, 8, 8), 1);
    p.Field("interrupt message number", Bits(v, 9, 13), 2);

    v = p.Reg("Device capabilities register", at + 4, 8, false);
    p.Field("max payload size supported", Bits(v, 0, 2), 1);
    std::snprintf(text, sizeof text, "%s maximum payload size supported", kPayload[Bits(v, 0, 2)]);
    p.Text(text);
    p.Field("phantom functions supported", Bits(v, 3, 4), 1);
    p.Field("extended tag supported", Bits(v, 5, 5), 1);
    p.Field("L0s acceptable latency", Bits(v, 6, 8), 1);
    p.Text(kL0s[Bits(v, 6, 8)]);
    p.Field("L1s acceptable latency", Bits(v, 9, 11), 1);
    p.Text(kL1[Bits(v, 9, 11)]);
    p.Field("role based error reporting", Bits(v, 15, 15), 1);
    p.Field("capture slot power limit", Bits(v, 18, 25), 2);
    p.Field("capture slot power limit scale", Bits(v, 26, 27), 1);
    p.Text(kScale[Bits(v, 26, 27)]);

    v = p.Reg("Device control register", at + 8, 4, false);
    p.Field("correctable error enable", Bits(v, 0, 0), 1);
    p.Field("non fatal error enable", Bits(v, 1, 1), 1);
    p.Field("fatal error enable", Bits(v, 2, 2), 1);
    p.Field("unsupported request error enable", Bits(v, 3, 3), 1);
    p.Field("enable relaxed order", Bits(v, 4, 4), 1);
    p.Field("max payload size", Bits(v, 5, 7), 1);
    std::snprintf(text, sizeof text, "%s maximum payload size", kPayload[Bits(v, 5, 7)]);
    p.Text(text);
    p.Field("extended tag enable", Bits(v, 8, 8), 1);
    p.Field("phantom function enable", Bits(v, 9, 9), 1);
    p.Field("aux power enable", Bits(v, 10, 10), 1);
    p.Field("no snoop enable", Bits(v, 11, 11), 1);
    p.Field("max read request size", Bits(v, 12, 14), 1);
    std::snprintf(text, sizeof text, "%s maximum read request size", kPayload[Bits(v, 12, 14)]);
    p.Text(text);

    v = p.Reg("Device status register", at + 10, 4, false);
    p.Field("correctable error detected", Bits(v, 0, 0), 1);
    p.Field("non fatal error detected", Bits(v, 1, 1), 1);
    p.Field("fatal error detected", Bits(v, 2, 2), 1);
    p.Field("unsupported request detected", Bits(v, 3, 3), 1);
    p.Field("aux power detected", Bits(v, 4, 4), 1);
    p.Field("transaction pending", Bits(v, 5, 5), 1);

    v = p.Reg("Link capabilities register", at + 12, 8, false);
    p.Field("maximum link speed", Bits(v, 0, 3), 2);
    p.Text(LinkSpeed(Bits(v, 0, 3)));
    p.Field("maximum link width", Bits(v, 4, 9), 2);
    std::snprintf(text, sizeof text, "x%d lane", static_cast<int>(Bits(v, 4, 9)));
    p.Text(text);
    p.Field("active state power management state", Bits(v, 10, 11), 1);
    p.Text(AspmSupport(Bits(v, 10, 11)));
    p.Field("L0s exit latency", Bits(v, 12, 14), 1);
    p.Text(kL0s[Bits(v, 12, 14)]);
    p.Field("L1  exit latency", Bits(v, 15, 17), 1);
    p.Text(kL1[Bits(v, 15, 17)]);
    p.Field("clock power management", Bits(v, 18, 18), 1);
    p.Field("surprise down error reporting capable", Bits(v, 19, 19), 1);
    p.Field("data link layer active reporting capable", Bits(v, 20, 20), 1);
    p.Field("port number", Bits(v, 24, 31), 2);

    v = p.Reg("Link control register", at + 16, 4, false);
    p.Field("active state power management control", Bits(v, 0, 1), 1);
    p.Text(kAspmControl[Bits(v, 0, 1)]);
    p.Field("read completion boundary", Bits(v, 3, 3), 1);
    p.Field("link disable", Bits(v, 4, 4), 1);
    p.Field("retrain link", Bits(v, 5, 5), 1);
    p.Field("common clock config", Bits(v, 6, 6), 1);
    p.Field("extended synch", Bits(v, 7, 7), 1);
    p.Field("enable clock power management", Bits(v, 8, 8), 1);

    v = p.Reg("Link status register", at + 18, 4, false);
    p.Field("negotiated link speed", Bits(v, 0, 3), 2);
    p.Text(LinkSpeed(Bits(v, 0, 3)));
    p.Field("negotiated link width", Bits(v, 4, 9), 2);
    std::snprintf(text, sizeof text, "x%d lane", static_cast<int>(Bits(v, 4, 9)));
    p.Text(text);
    p.Field("link training", Bits(v, 11, 11), 1);
    p.Field("slot clock config", Bits(v, 12, 12), 1);
    p.Field("data link layer active", Bits(v, 13, 13), 1);

    p.Reg("Slot capabilities register", at + 20, 8, false);
    p.Reg("Slot control register", at + 24, 4, false);
    p.Reg("Slot status register", at + 26, 4, false);
    p.Reg("Root control register", at + 28, 4, false);
    p.Reg("Root capabilities register", at + 30, 4, false);
    p.Reg("Root status register", at + 32, 8, false);
    p.Line("----- PCI Express Capability Structure (End) -----");
    p.Line("");
}

} // namespace

void DecodePciConfig(const uint8_t* image, FILE* out)
{
    Printer p(image, out);
    p.Line("----- PCI Common Configuration Header -----");
    p.Reg("VendorID", 0x00, 4, true);
    p.Reg("DeviceID", 0x02, 4, true);
    const uint32_t command = p.Reg("Command", 0x04, 4, true);
    if (command != 0) {
        static const char* bits[11] = {"I/O space", "memory space", "bus master", "special cycles",
                                       "memory write and invalidate enable", "VGA pallete snoop",
                                       "parity error response", "wait cycle control", "SERR# enable",
                                       "fast back-to-back enable", "interrupt disable"};
        for (int b = 0; b < 11; ++b)
            p.Field(bits[b], Bits(command, b, b), 1);
    }
    const uint32_t status = p.Reg("Status", 0x06, 4, true);
    if (status != 0) {
        p.Field("interrupt status", Bits(status, 3, 3), 1);
        p.Field("Capabilities List", Bits(status, 4, 4), 1);
        p.Field("66Mhz Capable", Bits(status, 5, 5), 1);
        p.Field("fast back-toback capable", Bits(status, 7, 7), 1);
        p.Field("data parity error detected", Bits(status, 8, 8), 1);
        p.Field("DEVSEL timing", Bits(status, 9, 10), 1);
        p.Text(kDevsel[Bits(status, 9, 10)]);
        p.Field("signal target abort", Bits(status, 11, 11), 1);
        p.Field("received target abort", Bits(status, 12, 12), 1);
        p.Field("received master abort", Bits(status, 13, 13), 1);
        p.Field("signaled system error", Bits(status, 14, 14), 1);
        p.Field("detected parity error", Bits(status, 15, 15), 1);
    }
    p.Reg("RevisionID", 0x08, 2, true);
    p.Reg("Programming Interface (ProgIf)", 0x09, 2, true);
    const uint32_t sub = p.Reg("SubClass", 0x0A, 2, true);
    const uint32_t base = p.Value(0x0B, 1);
    p.Text(SubclassText(base, sub));
    p.Reg("BaseClass", 0x0B, 2, true);
    p.Text(Pick(kBaseClass, sizeof kBaseClass / sizeof *kBaseClass, base, "*"));
    p.Reg("Cache Line Size", 0x0C, 2, true);
    p.Reg("Latency Timer", 0x0D, 2, true);
    const uint32_t headerType = p.Reg("Header Type", 0x0E, 2, true);
    p.Reg("Built-in test register (BIST)", 0x0F, 2, true);
    if (headerType == 0) {
        for (int i = 0; i < 6; ++i) {
            char label[24];
            std::snprintf(label, sizeof label, "BaseAddress_%d", i);
            const uint32_t bar = p.Reg(label, 0x10 + 4 * static_cast<uint32_t>(i), 8, true);
            if (bar == 0)
                continue;
            if (bar & 1) {
                p.Field("I/O space indicator", 1, 2);
            } else {
                p.Field("Memory space indicator", 0, 2);
                p.Field("Type", Bits(bar, 1, 2), 2);
                p.Text(kBarType[Bits(bar, 1, 2)]);
                p.Field("Prefetchable", Bits(bar, 3, 3), 2);
            }
        }
        p.Reg("Card information structure (CIS)", 0x28, 8, true);
        p.Reg("SubVendorID", 0x2C, 4, true);
        p.Reg("SubsystemID", 0x2E, 4, true);
        p.Reg("Expansion ROM Base Address", 0x30, 8, true);
        p.Reg("Capabilities Pointer", 0x34, 2, true);
        p.Reg("Interrupt Line", 0x3C, 2, true);
        p.Reg("Interrupt Pin", 0x3D, 2, true);
        p.Reg("Minimum Grant (MIN_GNT)", 0x3E, 2, true);
        p.Reg("Maximum Latency (MAX_LAT)", 0x3F, 2, true);
    }
    p.Line("----- PCI Common Configuration Header (End) -----");
    p.Line("");

    uint32_t at = p.Value(0x34, 1);
    if (at == 0) {
        p.Line("----- none PCI capability data -----");
        return;
    }
    if (at < 0x40) {
        p.Line("----- Can't look at PCI capability date -----");
        return;
    }
    // A chain is followed at most 48 steps and only while its structures
    // lie inside the image.
    for (int steps = 0; at != 0; ++steps) {
        const uint32_t id = p.Value(at, 1);
        const uint32_t size = id == 1 ? 8 : id == 5 ? 24 : id == 0x10 ? 36 : 2;
        if (steps >= 48 || at < 0x40 || at + size > 256) {
            p.Line("----- Can't look at PCI capability date -----");
            return;
        }
        if (id != 1 && id != 5 && id != 0x10) {
            p.Line("----- Don't look at PCI capability date -----");
            p.Line("");
            break;
        }
        p.Reg("capability header ID", at, 2, false);
        p.Reg("capability header next pointer", at + 1, 2, false);
        if (id == 1)
            PowerManagement(p, at);
        else if (id == 5)
            Msi(p, at);
        else
            Express(p, at);
        at = p.Value(at + 1, 1);
    }
    p.Line("----- no more PCI capability date -----");
}

int CCommandIf::cmd_pci_cfg_read(int argc, char** argv)
{
    if (m_Slot == -1)
        return 2;
    if (AsksHelp(argc, argv)) {
        std::fprintf(stderr, "%s {-d slotname} [width(4)]\n", argv[0]);
        std::fprintf(stderr, "%s", kSlotNameLine);
        return 1;
    }
    long width = argc > 1 ? ReadAnyBase(argv[1]) : 1;
    if (width < 1 || width > 4)
        width = width < 1 ? 1 : 4;
    cardlib::CVmx214Base* board = GetBoard(nullptr);
    if (!board) {
        std::fprintf(stderr, "Cannot get board instance slot:%d\n", m_Slot);
        return 2;
    }
    std::vector<uint8_t> image(256 * static_cast<size_t>(width), 0);
    cardlib::DumpPciConfig(*board, 0, image.data(), 256, static_cast<uint32_t>(width));
    DecodePciConfig(image.data(), stdout);
    return 0;
}

int CCommandIf::cmd_pci_cfg_dump(int argc, char** argv)
{
    if (m_Slot == -1)
        return 2;
    if (AsksHelp(argc, argv)) {
        std::fprintf(stderr, "%s {-d slotname} [size(hex,0=auto)] [width(4)]\n", argv[0]);
        std::fprintf(stderr, "%s", kSlotNameLine);
        return 1;
    }
    long size = argc > 1 ? ReadHex(argv[1]) : 0x100;
    if (size <= 0)
        size = 64;
    cardlib::CVmx214Base* board = GetBoard(nullptr);
    if (!board) {
        std::fprintf(stderr, "Cannot get board instance slot:%d\n", m_Slot);
        return 2;
    }
    uint8_t piece[256];
    for (long offset = 0; offset < size; offset += 256) {
        const uint32_t n = static_cast<uint32_t>(size - offset < 256 ? size - offset : 256);
        // The driver hands out whole 256-byte spaces.
        std::memset(piece, 0, sizeof piece);
        cardlib::DumpPciConfig(*board, static_cast<uint32_t>(offset), piece, 256, 1);
        HexDump(static_cast<uint32_t>(offset), n, piece);
    }
    return 0;
}
