// RS-422 deck control: rs422_check sends one command on a port and checks
// that a port wired back to it receives the same bytes, rs422_test runs one
// port's operations one by one, rs422_init sets up the cyclic tester.
#include "CommandOptions.h"
#include "engines/CRs422.h"
#include "shell/CCommandIf.h"
#include "shell/ValueParsers.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <thread>

namespace {

struct DeckCommand
{
    const char* name;
    uint32_t length;
    uint32_t words[5];   // most significant byte sent first
};

const DeckCommand kDeckCommands[7] = {
    {"stop", 3, {0x20002000, 0, 0, 0, 0}},
    {"play", 3, {0x20012100, 0, 0, 0, 0}},
    {"rec", 3, {0x20022200, 0, 0, 0, 0}},
    {"eject", 3, {0x200F2F00, 0, 0, 0, 0}},
    {"fast_fwd", 3, {0x20103000, 0, 0, 0, 0}},
    {"rewind", 3, {0x20204000, 0, 0, 0, 0}},
    {"dummy", 18, {0x9F001122, 0x33445566, 0x778899AA, 0xBBCCDDEE, 0xFF000000}},
};

uint32_t Swap(uint32_t v)
{
    return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
}

const DeckCommand* DeckCommandNamed(const char* name)
{
    for (const DeckCommand& c : kDeckCommands)
        if (std::strcmp(c.name, name) == 0)
            return &c;
    return nullptr;
}

void Rs422Usage(const char* command, const std::vector<OptionSpec>& options, bool withList)
{
    PrintOptionUsage("%s", command, options);
    if (!withList)
        return;
    std::fprintf(stderr, "\t[Cmd Code List]\n");
    for (const DeckCommand& c : kDeckCommands)
        std::fprintf(stderr, "\t\t%-18s (0x%02x)\n", c.name, c.words[0]);
}

uint32_t ConfigPort(cardlib::IQtx60RscRs422& port, uint8_t mode)
{
    cardlib::ResourceRecord r{};
    reinterpret_cast<uint8_t*>(&r)[8] = mode;
    return port.Config(&r);
}

// The 64-byte result area of the cyclic transmit of rs422_test: the card
// writes it for as long as the program runs.
uint32_t g_CyclicResult[16] = {};

void OnCyclicDone(void*)
{
    std::fprintf(stderr, "CallBack Done!\n");
    for (int k = 0; k < 16; k += 4)
        std::fprintf(stderr, "%08x %08x %08x %08x\n", g_CyclicResult[k], g_CyclicResult[k + 1],
                     g_CyclicResult[k + 2], g_CyclicResult[k + 3]);
}

} // namespace

int CCommandIf::cmd_rs422_check(int argc, char** argv)
{
    static const std::vector<OptionSpec> options = {
        {"-txport", "tx port           : *0"},
        {"-rxport", "rx port           : *1"},
        {"-cmd", "command           : name or code of the list below"},
        {"-num", "length            : *3"},
    };
    if (AsksHelp(argc, argv) || argc < 2) {
        Rs422Usage(argv[0], options, true);
        return 1;
    }
    int txPort = 0, rxPort = 1, length = 3;
    std::string command;
    const char* bad = ParseOptions(argc, argv, 1, options, [&](int k, const char* v) {
        switch (k) {
        case 0: txPort = static_cast<int>(ReadDecimal(v)); break;
        case 1: rxPort = static_cast<int>(ReadDecimal(v)); break;
        case 2: command = v ? v : ""; break;
        default: length = static_cast<int>(ReadDecimal(v)); break;
        }
    });
    if (bad) {
        std::fprintf(stderr, "Invalid Option %s\n", bad);
        Rs422Usage(argv[0], options, true);
        return 1;
    }
    auto bit = [](int n) { return n >= 0 && n < 32 ? 1 << n : 0; };
    auto tx = GetRscRs422(nullptr, bit(txPort));
    auto rx = GetRscRs422(nullptr, bit(rxPort));
    if (!tx || !rx) {
        std::printf("Cannot open rs422i/f resource slot:%d\n", m_Slot);
        return 2;
    }
    uint32_t words[6] = {};
    if (!command.empty()) {
        if (const DeckCommand* c = DeckCommandNamed(command.c_str())) {
            words[0] = c->words[0];
            words[1] = c->words[1];
        } else {
            const uint32_t number = static_cast<uint32_t>(std::strtoul(command.c_str(), nullptr, 0));
            bool found = false;
            for (const DeckCommand& c : kDeckCommands)
                found |= c.words[0] == number;
            if (!found) {
                std::fprintf(stderr, "invalid cmd name (%s)\n", command.c_str());
                return 3;
            }
            words[0] = number;
        }
    }
    words[0] = Swap(words[0]);
    words[1] = Swap(words[1]);
    ConfigPort(*tx, 2);
    ConfigPort(*rx, 8);
    tx->SendTxCmd(words, static_cast<uint32_t>(length), nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    uint32_t received[2] = {}, size = 0, error = 0;
    const uint32_t r = cardlib::ReadRxData(*rx, received, sizeof received, &size, &error);
    // Only the bytes sent are compared; the rest of the words stays zero.
    uint32_t expected[2] = {words[0], words[1]};
    uint8_t* e = reinterpret_cast<uint8_t*>(expected);
    for (int i = length < 8 ? length : 8; i < 8; ++i)
        e[i] = 0;
    uint8_t* g = reinterpret_cast<uint8_t*>(received);
    for (uint32_t i = size < 8 ? size : 8; i < 8; ++i)
        g[i] = 0;
    if (expected[0] != received[0]) {
        std::printf("Verify Error0: tx=%08x rx=%08x\n", expected[0], received[0]);
        return 4;
    }
    if (expected[1] != received[1]) {
        std::printf("Verify Error1: tx=%08x rx=%08x\n", expected[1], received[1]);
        return 4;
    }
    std::printf("No Error detected.\n");
    return static_cast<int>(r);
}

int CCommandIf::cmd_rs422_test(int argc, char** argv)
{
    static const std::vector<OptionSpec> options = {
        {"-port", "port              : *0"},
        {"-cfg", "config            : 0=no *1=tx"},
        {"-tx", "send              : b0 *1=send, b1 without acknowledgement"},
        {"-rx", "receive           : *0"},
        {"-cyctx", "cyclic transmit   : *0"},
        {"-cycrx", "cyclic receive    : *0"},
        {"-cbrx", "cyclic acks       : *0"},
        {"-looptx", "loop of sends     : b0 on, b1 without acknowledgement"},
        {"-cmd", "command           : name of the list below or hexadecimal code"},
        {"-num", "length            : *4"},
        {"-cnt", "loop count        : *1"},
        {"-mwid", "mask width        : 1, 2, *4"},
        {"-madr", "mask address      : *1"},
        {"-mbit", "mask bits         : *0xff"},
    };
    if (AsksHelp(argc, argv) || argc < 2) {
        Rs422Usage(argv[0], options, true);
        return 1;
    }
    int v[14] = {0, 1, 1, 0, 0, 0, 0, 0, 0, 4, 1, 4, 1, 0xFF};
    std::string command;
    const char* bad = ParseOptions(argc, argv, 1, options, [&](int k, const char* value) {
        if (k == 8)
            command = value ? value : "";
        else
            v[k] = static_cast<int>(k == 13 ? ReadHex(value) : ReadDecimal(value));
    });
    if (bad) {
        std::fprintf(stderr, "Invalid Option %s\n", bad);
        Rs422Usage(argv[0], options, true);
        return 1;
    }
    const int portNo = v[0];
    auto port = GetRscRs422(nullptr, portNo >= 0 && portNo < 32 ? 1 << portNo : 0);
    if (!port) {
        std::printf("Cannot open rs422i/f resource slot:%d\n", m_Slot);
        return 2;
    }
    uint32_t words[6] = {};
    if (!command.empty()) {
        if (const DeckCommand* c = DeckCommandNamed(command.c_str()))
            std::memcpy(words, c->words, sizeof c->words);
        else
            words[0] = static_cast<uint32_t>(ReadHex(command.c_str()));
    }
    for (int k = 0; k < 5; ++k)
        words[k] = Swap(words[k]);
    const uint32_t length = static_cast<uint32_t>(v[9]);
    uint32_t result = 0;
    uint8_t ack[20] = {};
    uint32_t ackSize = 0, ackError = 0;
    const KvbIf::Rs422ReplyRecord reply{ack, sizeof ack, &ackSize, &ackError};
    if (v[1] != 0 && (result = ConfigPort(*port, 2)) != 0) {
        std::printf("Failed to config rs422\n");
        return 2;
    }
    if (v[2] & 1) {
        result = port->SendTxCmd(words, length, (v[2] & 2) ? nullptr : &reply);
        if (result != 0) {
            std::printf("Failed Send Rs422TxCmd port(%d)\n", portNo);
            return 3;
        }
    }
    if (v[3] != 0) {
        uint8_t buffer[20] = {};
        uint32_t size = 0, error = 0;
        result = cardlib::ReadRxData(*port, buffer, sizeof buffer, &size, &error);
    }
    if (v[4] != 0) {
        KvbIf::Rs422CyclicRecord record{};
        std::memcpy(record.bytes, words, 20);
        record.count = length;
        record.words[0] = static_cast<uint32_t>(v[11]);
        record.words[1] = static_cast<uint32_t>(v[12]);
        record.words[2] = static_cast<uint32_t>(v[13]);
        record.words[3] = 1;
        ConfigPort(*port, 2);
        result = cardlib::StartCyclicTx(*port, &OnCyclicDone, nullptr, g_CyclicResult, sizeof g_CyclicResult, &record);
    }
    if (v[5] != 0) {
        uint32_t buffer[5] = {}, size = 0, error = 0;
        result = cardlib::ReadCyclicRx(*port, buffer, sizeof buffer, &size, &error);
        std::printf("rx_size=%02x rx_data[0]=%08x err=%08x\n", size, buffer[0], error);
    }
    if (v[6] != 0 && portNo >= 0 && portNo < 4 && m_Rs422[portNo])
        m_Rs422[portNo]->PrintCycAck();
    if (v[7] & 1) {
        static const uint8_t play[8] = {0x20, 0x01, 0x21};
        static const uint8_t other[8] = {0x95, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
        for (int i = 0; i < v[10]; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            const bool even = i % 2 == 0;
            result = port->SendTxCmd(even ? play : other, even ? 3 : 8, (v[7] & 2) ? nullptr : &reply);
            if (result != 0) {
                std::printf("Failed Send Rs422TxCmd port(%d)\n", portNo);
                return 4;
            }
        }
    }
    return static_cast<int>(result);
}

int CCommandIf::cmd_rs422_init(int argc, char** argv)
{
    static const std::vector<OptionSpec> options = {
        {"-cmd", "command           : first command word (hexadecimal)"},
        {"-port", "port              : *0"},
        {"-num", "length            : *4"},
        {"-mwid", "mask width        : 1, 2, *4"},
        {"-madr", "mask address      : *1"},
        {"-mbit", "mask bits         : *0xff"},
        {"-cyc", "cycle mode        : b7-4 SDI port, b3-0 *1 every frame (0 none, 2 field, 3 two frames)"},
    };
    if (AsksHelp(argc, argv) || argc < 2) {
        Rs422Usage(argv[0], options, false);
        return 1;
    }
    uint32_t command = 0;
    int portNo = 0, length = 4, width = 4, address = 1, bits = 0xFF, cycle = 1;
    const char* bad = ParseOptions(argc, argv, 1, options, [&](int k, const char* v) {
        switch (k) {
        case 0: command = static_cast<uint32_t>(ReadHex(v)); break;
        case 1: portNo = static_cast<int>(ReadDecimal(v)); break;
        case 2: length = static_cast<int>(ReadDecimal(v)); break;
        case 3: width = static_cast<int>(ReadDecimal(v)); break;
        case 4: address = static_cast<int>(ReadDecimal(v)); break;
        case 5: bits = static_cast<int>(ReadHex(v)); break;
        default: cycle = static_cast<int>(ReadHex(v)); break;
        }
    });
    if (bad) {
        std::fprintf(stderr, "Invalid Option %s\n", bad);
        Rs422Usage(argv[0], options, false);
        return 1;
    }
    if (portNo < 0 || portNo > 3) {
        std::fprintf(stderr, "Invalid port number %d\n", portNo);
        return 4;
    }
    if (m_Rs422[portNo] && m_Rs422[portNo]->IsThreadRunning(0)) {
        std::fprintf(stderr, "Destination Id %d is active\n", portNo);
        return 4;
    }
    auto port = GetRscRs422(nullptr, 1 << portNo);
    if (!port) {
        std::printf("Cannot open rs422i/f resource slot:%d\n", m_Slot);
        return 2;
    }
    const uint32_t words[5] = {Swap(command), 0, 0, 0, 0};
    delete m_Rs422[portNo];
    m_Rs422[portNo] = nullptr;
    auto* engine = new (std::nothrow) CRs422(port, m_LogCmd);
    if (!engine)
        return -1;
    m_Rs422[portNo] = engine;
    const int r = engine->SetCycParam(words, length, width, address, bits, cycle);
    if (r != 0) {
        std::printf("Failed: CRs422::SetCycParam(): [err]=%08x\n", r);
        std::printf("Can't start cyclic thread.\n");
        return 17;
    }
    // The library takes receive rings of a power of two of 16-byte records.
    return engine->Init(256, nullptr, nullptr, 0);
}
