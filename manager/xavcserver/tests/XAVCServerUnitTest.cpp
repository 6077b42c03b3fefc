// Frame building and reply decoding, without sockets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "ControlSocket.h"
#include "SiteFrame.h"
#include "PassiveReply.h"
#include "XAVCServerClass.h"
#include "XAVCServerLog.h"
#include "ServerSdkLog.h"

using namespace XAVCServer;

namespace {

TEST(SiteFrameTest, ReplyBytesComeFromTheHexPairsAfterTheCode) {
    uint8_t reply[1024];
    std::memset(reply, 0xEE, sizeof reply);
    EXPECT_EQ(SiteFrame::DecodeReply("200 0102ff\r\n", reply), 3);
    EXPECT_EQ(reply[0], 0x01);
    EXPECT_EQ(reply[1], 0x02);
    EXPECT_EQ(reply[2], 0xFF);
    EXPECT_EQ(reply[3], 0xEE);   // preset left alone
    std::memset(reply, 0xEE, sizeof reply);
    EXPECT_EQ(SiteFrame::DecodeReply("200 \r\n", reply), 0);
    EXPECT_EQ(reply[0], 0xEE);
    // At most 1024 bytes, whatever the line carries.
    const std::string longLine = "200 " + std::string(3000, 'a') + "\r\n";
    EXPECT_EQ(SiteFrame::DecodeReply(longLine, reply), 1024);
    EXPECT_EQ(reply[1023], 0xAA);
}

// Every pair of characters a server could send decodes as base-16 strtol
// reads it (the reading of the reply bytes), odd ones included: blanks and
// signs before a digit, a non-digit second character, bytes above 127.
TEST(SiteFrameTest, EveryPairDecodesAsStrtolReadsIt) {
    std::string line = "200 ";
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b) {
            line.push_back(char(a));
            line.push_back(char(b));
        }
    line += "\r\n";
    uint8_t reply[1024];
    for (std::size_t chunk = 0; chunk < 65536; chunk += 1024) {
        const std::string part = "200 " + line.substr(4 + 2 * chunk, 2048) + "\r\n";
        ASSERT_EQ(SiteFrame::DecodeReply(part, reply), 1024);
        for (std::size_t k = 0; k < 1024; ++k) {
            const char pair[3] = {part[4 + 2 * k], part[5 + 2 * k], 0};
            ASSERT_EQ(reply[k], uint8_t(std::strtol(pair, nullptr, 16)))
                << "pair " << int(uint8_t(pair[0])) << " " << int(uint8_t(pair[1]));
        }
    }
}

TEST(SiteFrameTest, FrameEnvelopeAndLimits) {
    const auto frame = SiteFrame::Build(0x19, 0x00, {0x05});
    EXPECT_EQ(SiteFrame::ControlLine(frame.data(), frame.size()), "SITE DISK 0 0 30011900054f\r\n");
    EXPECT_EQ(SiteFrame::Build(0xF3, 0x40, std::vector<uint8_t>(255, 1)).size(), 260u);
    EXPECT_TRUE(SiteFrame::Build(0xF3, 0x40, std::vector<uint8_t>(256, 1)).empty());
}

struct SpeedCase {
    int32_t speed;
    uint8_t b0, b1, b2;
};

TEST(SiteFrameTest, SpeedBytesCarryMagnitudeAndSign) {
    const SpeedCase cases[] = {
        {1000, 0xE8, 0x03, 0x00}, {-2000, 0xD0, 0x07, 0x80}, {0, 0x00, 0x00, 0x80},
        {1, 0x01, 0x00, 0x00},    {-1, 0x01, 0x00, 0x80},    {0x7FFFFF, 0xFF, 0xFF, 0x7F},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        std::vector<uint8_t> out;
        SiteFrame::PutSpeed(out, c.speed);
        EXPECT_EQ(out, (std::vector<uint8_t>{c.b0, c.b1, c.b2}));
    }
}

TEST(ControlRepliesTest, LastNumberOfALine) {
    ControlSocket c;
    EXPECT_EQ(c.GetLastNumber("226 Transfer complete.\r\n"), 226);
    EXPECT_EQ(c.GetLastNumber("200 done 12 34\r\n"), 34);
    EXPECT_EQ(c.GetLastNumber("no digits\r\n"), -1);
    EXPECT_EQ(c.GetLastNumber("150 2147483647\r\n"), 2147483647);
    EXPECT_EQ(c.GetLastNumber("150 2147483648\r\n"), -1);
}

class RecordingCallback : public FileTransferCallback {
public:
    void OnTransferComplete(int32_t id, int32_t result) override { calls.push_back({0, id, result}); }
    void OnTransferError(int32_t id, int32_t result) override { calls.push_back({2, id, result}); }
    void OnTransferAbort(int32_t id, int32_t result) override { calls.push_back({1, id, result}); }
    struct Call {
        int which;
        int32_t id, result;
        bool operator==(const Call& o) const { return which == o.which && id == o.id && result == o.result; }
    };
    std::vector<Call> calls;
};

TEST(TransferEndTest, ResultsReachTheMatchingCallback) {
    std::vector<std::string> messages;
    SetLogObserver([&](int, const std::string& tag, const std::string& message) {
        if (tag == "XAVCServerClass::CallbackCatcher") messages.push_back(message);
    });
    RecordingCallback callback;
    {
        XAVCServerClass server;
        server.CallbackCatcher(1, 0);   // no callback yet: nothing called
        server.SetTransferCallback(&callback);
        server.CallbackCatcher(2, 0);
        server.CallbackCatcher(3, 1);
        server.CallbackCatcher(4, 2);
        server.CallbackCatcher(5, 7);   // unknown result: nothing called
    }
    SetLogObserver({});
    const std::vector<RecordingCallback::Call> want = {{0, 2, 0}, {1, 3, 1}, {2, 4, 2}};
    EXPECT_EQ(callback.calls, want);
    // None of these ids had a wait thread.
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "ThreadList lookup: not found"), 5);
}

TEST(PortStatusTest, TypeAndLoadedName) {
    PortStatusClass port;
    EXPECT_FALSE(port.IsEncPort());
    EXPECT_FALSE(port.IsDecPort());
    port.SetPortType(1);
    EXPECT_TRUE(port.IsEncPort());
    port.SetCurrentFileName("CAM20240131");
    EXPECT_TRUE(port.CmpCurrentFileName("CAM20240131"));
    EXPECT_FALSE(port.CmpCurrentFileName("CAM2024"));
    port.ClearCurrentFileName();
    EXPECT_TRUE(port.CmpCurrentFileName(""));
}

TEST(PassiveReplyTest, ShapeAndNumbers) {
    struct Case {
        const char* line;
        bool matches;
        const char* six;
    };
    const Case cases[] = {
        {"227 Entering Passive Mode (127,0,0,2,4,1)\r\n", true, "127,0,0,2,4,1"},
        {"227 Entering Passive Mode. (127,0,0,2,4,1)\r\n", true, "127,0,0,2,4,1"},
        {"227 Entering Passive Mode.(127,0,0,2,4,1)\r\n", true, "127,0,0,2,4,1"},
        {"227 Entering Passive Mode  \t (1,2,3,4,5,6)\r\n", true, "1,2,3,4,5,6"},
        {"227 Entering Passive Mode (1,2,3,4,5)\r\n", false, ""},
        {"227 Entering Passive Mode (1,2,3,4,5,6) \r\n", false, ""},
        {"227 Entering Passive Mode (1,2,3,4,5,6)\n", false, ""},
        {"227 Entering Passive Mode (1,2,3,4,5,-6)\r\n", false, ""},
        {"227 Entering passive mode (1,2,3,4,5,6)\r\n", false, ""},
        {"200 Entering Passive Mode (1,2,3,4,5,6)\r\n", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        std::string six = "unchanged";
        EXPECT_EQ(PassiveReply::Parse(c.line, six), c.matches);
        if (c.matches) {
            EXPECT_EQ(six, c.six);
        }
    }
    uint8_t address[4] = {0, 0, 0, 0};
    uint16_t port = 0;
    EXPECT_TRUE(PassiveReply::Numbers("127,0,0,2,4,1", address, port));
    EXPECT_EQ(port, 1025);
    EXPECT_EQ(address[0], 127);
    EXPECT_EQ(address[3], 2);
    for (const char* bad : {"127,0,0,2,256,0", "127,0,0,2,0,0", "1270,0,0,2,4,1", "127,0,0,2,4", "127,0,0,2,4,1,",
                            "127,0,0,2,4,99999999999999999999"})
        EXPECT_FALSE(PassiveReply::Numbers(bad, address, port)) << bad;
}

TEST(PassiveReplyTest, OnlyTheSendingServersAddressesPass) {
    EXPECT_TRUE(XAVCServerClass::PassiveAddressAllowed("127,0,0,2,4,1", "127.0.0.2"));
    EXPECT_FALSE(XAVCServerClass::PassiveAddressAllowed("127,0,0,3,4,1", "127.0.0.2"));
    EXPECT_FALSE(XAVCServerClass::PassiveAddressAllowed("127,0,0,2,4,1", "not an address"));
    // A fast interface of that server, made known by its owner.
    XAVCServerClass::SetKnownAddresses("127.0.0.2", {"10.1.0.2"});
    EXPECT_TRUE(XAVCServerClass::PassiveAddressAllowed("10,1,0,2,4,1", "127.0.0.2"));
    EXPECT_FALSE(XAVCServerClass::PassiveAddressAllowed("10,1,0,2,4,1", "127.0.0.3"));
    XAVCServerClass::SetKnownAddresses("127.0.0.2", {});
    EXPECT_FALSE(XAVCServerClass::PassiveAddressAllowed("10,1,0,2,4,1", "127.0.0.2"));
}

TEST(SpeedCtrlTest, SignAndMagnitude) {
    struct Case {
        int32_t speed;
        uint8_t b1, b2, b3;
    };
    const Case cases[] = {
        {1000, 0xE8, 0x03, 0x00}, {-1500, 0xDC, 0x05, 0x80}, {0, 0, 0, 0}, {-1, 1, 0, 0x80}, {0x7FFFFF, 0xFF, 0xFF, 0x7F},
    };
    for (const auto& c : cases) {
        const SpeedCtrl s = MakeSpeedCtrl(3, c.speed);
        EXPECT_EQ(s.bytes[0], 3) << c.speed;
        EXPECT_EQ(s.bytes[1], c.b1) << c.speed;
        EXPECT_EQ(s.bytes[2], c.b2) << c.speed;
        EXPECT_EQ(s.bytes[3], c.b3) << c.speed;
    }
}

} // namespace

// The status session polls many times a second per server: its "Called"
// line goes to the debug level, where the tracer drops it unless asked;
// the command session's stays at INFO.
TEST(SiteCmdSendLog, StatusPollsLogAtTheDebugLevelCommandsAtInfo) {
    struct Case {
        int32_t session;
        int level;
    };
    const Case cases[] = {{1, kServerSdkDebugLevel}, {0, 0}, {2, 0}};
    for (const Case& c : cases) {
        std::vector<std::pair<int, QString>> lines;
        setServerSdkLogObserver([&](int level, const QString& line) { lines.emplace_back(level, line); });
        XAVCServerClass server;
        const auto frame = SiteFrame::Build(0x19, 0x00, {0x05});
        uint8_t reply[1024];
        server.SiteCmdSend(frame.data(), int32_t(frame.size()), reply, c.session, 0);  // not connected: fails
        setServerSdkLogObserver(nullptr);
        const auto called = std::find_if(lines.begin(), lines.end(), [](const std::pair<int, QString>& l) {
            return l.second.contains(QStringLiteral("SiteCmdSend")) && l.second.contains(QStringLiteral("Called"));
        });
        ASSERT_NE(called, lines.end()) << "session " << c.session;
        EXPECT_EQ(called->first, c.level) << "session " << c.session;
    }
}
