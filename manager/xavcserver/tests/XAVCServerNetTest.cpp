// The server object against the simulated server: sessions, SITE DISK
// frames on the wire, replies, status, file list and capacity.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include "XAVCServerClass.h"
#include "XAVCServerTestSupport.h"

using namespace XAVCServer;

namespace {

const std::string kDisk = "SITE DISK 0 0 ";

class ServerObjectTest : public SimServerTest {
protected:
    void OpenServer(uint8_t model = 0) { ASSERT_EQ(server.Open(kAddress, model), 0); }
    XAVCServerClass server;
};

// ---- sessions ----------------------------------------------------------------

struct GreetingCase {
    const char* greeting;
    int32_t expected;
};

TEST_F(ServerObjectTest, LoginResultFollowsTheGreeting) {
    const GreetingCase cases[] = {
        {"220 Service ready.\r\n", 0},
        {"220-Welcome\r\n220-to the server\r\n220 Ready.\r\n", 0},
        {"421 Too many sessions.\r\n", 1},
        {"450 Busy.\r\n", 1},
        {"426 Time wait.\r\n", 3},
        {"200 Unexpected.\r\n", 2},
        {"220 Half a gree", 2},   // the rest never comes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.greeting);
        sim.SetGreeting(c.greeting);
        sim.Model()->ClearReceived();
        XAVCServerClass s;
        EXPECT_EQ(s.Open(kAddress, 0), c.expected);
        EXPECT_EQ(s.IsConnected(), c.expected == 0);
        if (c.expected != 0) {
            // A refused greeting ends the attempt before any login line.
            EXPECT_TRUE(sim.Model()->ReceivedLines().empty());
        } else {
            const std::vector<std::string> want = {"USER usr1", "PASS kvm-2691", "TYPE I",
                                                   "USER usr1", "PASS kvm-2691", "TYPE I"};
            EXPECT_EQ(sim.Model()->ReceivedLines(), want);
        }
        s.Close();
    }
    EXPECT_TRUE(Logged(LogError, "ControlSocket::Open", "421 session full"));
    EXPECT_TRUE(Logged(LogError, "ControlSocket::Open", "450 session full"));
    EXPECT_TRUE(Logged(LogError, "ControlSokcet::Open", "426 time wait"));
    EXPECT_TRUE(Logged(LogError, "XAVCServerClass::Open", "PrimaryControl open error"));
}

TEST_F(ServerObjectTest, PasswordFollowsTheModelAndNeverReachesTheLog) {
    sim.SetLogin("usr1", "qzt7315");
    ASSERT_EQ(server.Open(kAddress, kModelRXC7100), 0);
    server.Close();

    XAVCServerClass other;
    EXPECT_EQ(other.Open(kAddress, 18), 2);   // TLV-7700 password is refused here
    EXPECT_TRUE(Logged(LogError, "ControlSocket::Open", "230 response error"));

    ASSERT_TRUE(ServerLoginSettings::Set(18, "operator", "s3cret-pw"));
    sim.SetLogin("operator", "s3cret-pw");
    EXPECT_EQ(other.Open(kAddress, 18), 0);
    EXPECT_EQ(sim.Logins(), 4);
    for (const char* secret : {"qzt7315", "s3cret-pw", "kvm-2691"}) EXPECT_FALSE(AnyLogContains(secret)) << secret;
}

TEST_F(ServerObjectTest, StatusSessionFailureClosesTheCommandSession) {
    // The second login of the same server finds the server full.
    sim.SetMaxSessions(1);
    EXPECT_EQ(server.Open(kAddress, 0), 1);
    EXPECT_TRUE(Logged(LogError, "XAVCServerClass::Open", "PrimaryStatus open error"));
    EXPECT_FALSE(server.IsConnected());
}

TEST_F(ServerObjectTest, LivenessProbeWantsA503) {
    OpenServer();
    EXPECT_TRUE(server.ConnectionStatus());
    EXPECT_TRUE(server.IsConnected());

    // A server that accepts the USER again is not the session we logged into.
    sim.AddRule({"USER", SimControlServer::Rule::Reply, "331 Password required.\r\n", 1});
    EXPECT_FALSE(server.ConnectionStatus());
    EXPECT_FALSE(server.IsConnected());
}

TEST_F(ServerObjectTest, LivenessProbeFailsWhenTheServerIsGone) {
    OpenServer();
    sim.Stop();
    EXPECT_FALSE(server.ConnectionStatus());
    EXPECT_FALSE(server.IsConnected());
}

TEST_F(ServerObjectTest, CloseDropsAReplyLeftFromTheOldConnection) {
    OpenServer();
    // The play gets two acceptances; the second stays unread.
    sim.AddRule({kDisk + "30011902", SimControlServer::Rule::Reply, "200 \r\n200 \r\n", 1});
    ASSERT_TRUE(server.PlayOnly(2));
    EXPECT_TRUE(server.Close());
    OpenServer();
    // The stop gets no answer: the stale 200 must not be taken for one.
    sim.AddRule({kDisk + "30011900", SimControlServer::Rule::Silence, "", 1});
    EXPECT_FALSE(server.StopOnly(2));
    EXPECT_TRUE(Logged(LogError, "XAVCServerClass::SiteCmdSend", "Receive error"));
}

TEST_F(ServerObjectTest, ReopenWhileOpenStartsAFreshLogin) {
    OpenServer();
    sim.AddRule({kDisk + "30011902", SimControlServer::Rule::Reply, "200 \r\n200 \r\n", 1});
    ASSERT_TRUE(server.PlayOnly(1));
    OpenServer();   // old sockets closed first
    EXPECT_EQ(sim.Connections(), 4);
    sim.AddRule({kDisk + "30011900", SimControlServer::Rule::Silence, "", 1});
    EXPECT_FALSE(server.StopOnly(1));
}

// ---- SITE DISK frames ----------------------------------------------------------

struct GoldenCase {
    const char* name;
    std::function<bool(XAVCServerClass&)> call;
    const char* hex;
    const char* kind;
    int port;
    int32_t speed;
};

TEST_F(ServerObjectTest, TransportCommandsSendTheirGoldenFrames) {
    const GoldenCase cases[] = {
        {"PlayOnly 3", [](XAVCServerClass& s) { return s.PlayOnly(3); }, "30011902034f", "PlayOnly", 3, 0},
        {"StopOnly 0", [](XAVCServerClass& s) { return s.StopOnly(0); }, "30011900004a", "StopOnly", 0, 0},
        {"StopOnly 5", [](XAVCServerClass& s) { return s.StopOnly(5); }, "30011900054f", "StopOnly", 5, 0},
        {"PortClose 2", [](XAVCServerClass& s) { return s.PortClose(2); }, "30011901024d", "PortClose", 2, 0},
        {"Shuttle 1 -2000", [](XAVCServerClass& s) { return s.Shuttle(1, -2000, 0); }, "3004191001d00780b5",
         "Shuttle", 1, -2000},
        {"Shuttle 1 -2000 alt", [](XAVCServerClass& s) { return s.Shuttle(1, -2000, 1); },
         "3004f91001d0078095", "Shuttle", 1, -2000},
        {"Shuttle 7 3000", [](XAVCServerClass& s) { return s.Shuttle(7, 3000, 0); }, "3004191007b80b0027",
         "Shuttle", 7, 3000},
        {"Shuttle 0 100000", [](XAVCServerClass& s) { return s.Shuttle(0, 100000, 0); },
         "3004191000a0860184", "Shuttle", 0, 100000},
        {"Variable 0 500", [](XAVCServerClass& s) { return s.Variable(0, 500, 0); }, "3004191200f4010054",
         "Variable", 0, 500},
        {"Variable 0 0", [](XAVCServerClass& s) { return s.Variable(0, 0, 0); }, "3004191200000080df",
         "Variable", 0, 0},
        {"Variable 2 -500", [](XAVCServerClass& s) { return s.Variable(2, -500, 0); }, "3004191202f40180d6",
         "Variable", 2, -500},
        {"Variable 4 -1000 alt", [](XAVCServerClass& s) { return s.Variable(4, -1000, 1); },
         "3004f91204e80380ae", "Variable", 4, -1000},
        {"FileCueUP1", [](XAVCServerClass& s) { return s.FileCueUP1(1, 0x01020304, 0, 1); },
         "3007f9150100010403020151", "FileCueUP1", 1, 0},
        {"FileCueUp2", [](XAVCServerClass& s) { return s.FileCueUp2(6, 2); }, "30021915060268", "FileCueUp2",
         6, 0},
    };
    OpenServer();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim.Model()->ClearReceived();
        EXPECT_TRUE(c.call(server));
        const auto cmds = sim.Model()->SiteCommands();
        ASSERT_EQ(cmds.size(), 1u);
        EXPECT_EQ(cmds[0].line, kDisk + c.hex);
        EXPECT_TRUE(cmds[0].checksumOk);
        EXPECT_EQ(cmds[0].kind, c.kind);
        EXPECT_EQ(cmds[0].port, c.port);
        EXPECT_EQ(cmds[0].speed, c.speed);
    }
    // The server's port follows what it was told.
    EXPECT_EQ(sim.Model()->Port(2).state, SimPlayState::Variable);
    EXPECT_EQ(sim.Model()->Port(2).speed, -500);
    EXPECT_EQ(sim.Model()->Port(3).state, SimPlayState::Playing);
}

struct FrameCase {
    const char* name;
    std::function<bool(XAVCServerClass&)> call;
    const char* hex;
};

TEST_F(ServerObjectTest, CatalogueCommandsSendTheirFrames) {
    const float cut[3] = {0.0f, 0.0f, 0.0f};
    const GenLockRecord genlock = [] {
        GenLockRecord r;
        r.controlMode = 0x101;   // only the low byte goes out
        r.roleType = 2;
        r.ptpDomain1 = 5;
        r.ptpDomain2 = 6;
        const uint8_t ip1[4] = {192, 168, 0, 1}, ip2[4] = {192, 168, 0, 2};
        std::memcpy(r.masterIp1, ip1, 4);
        std::memcpy(r.masterIp2, ip2, 4);
        return r;
    }();
    const FrameCase cases[] = {
        {"RefLockStatusSense 3", [](XAVCServerClass& s) { uint8_t l; return s.RefLockStatusSense(3, l); },
         "3002f1e1012126"},
        {"RefLockStatusSense 1", [](XAVCServerClass& s) { uint8_t l; return s.RefLockStatusSense(1, l); },
         "3002f1e1010005"},
        {"TotalSystemStatusSense", [](XAVCServerClass& s) { uint8_t r[1024]; return s.TotalSystemStatusSense(r); },
         "3003f1011010ff44"},
        {"TotalSharePlayStatusSense", [](XAVCServerClass& s) { uint8_t r[57]; return s.TotalSharePlayStatusSense(r); },
         "3003f10101100036"},
        {"IsServerNotInProgress", [](XAVCServerClass& s) { return s.IsServerNotInProgress(); }, "3003f4d0010004fc"},
        {"FileStatusSense", [](XAVCServerClass& s) { return s.FileStatusSense(3, 2) != 255; }, "30031ad003020123"},
        {"GetRemainTime", [](XAVCServerClass& s) { int32_t m; return s.GetRemainTime(m, 0x05); }, "3005f4de00000100050d"},
        {"SystemFrequency", [](XAVCServerClass& s) { return s.SystemFrequency() != 255; }, "3000f11233"},
        {"GetSetInfo", [](XAVCServerClass& s) { uint8_t r[67]; return s.GetSetInfo(r); }, "3002f11c8001c0"},
        {"OrvikSystemFormatSense", [](XAVCServerClass& s) { uint8_t r[145]; return s.OrvikSystemFormatSense(r); },
         "3005f19f0015000000da"},
        {"OptionBoardExistInfoSense", [](XAVCServerClass& s) { uint8_t a, b; return s.OptionBoardExistInfoSense(a, b); },
         "3000fde411"},
        {"DeleteSubClip", [](XAVCServerClass& s) { return s.DeleteSubClip("CLP1"); }, "3006130300434c5031005c"},
        {"CopySubClip", [](XAVCServerClass& s) { return s.CopySubClip("SRC", "DST"); }, "3009f34200535243004453540041"},
        {"ModifySubClip", [](XAVCServerClass& s) { return s.ModifySubClip("CLP1", 2, 300); },
         "300bf34100434c503100022c010000ae"},
        {"RenameClipId", [](XAVCServerClass& s) { return s.RenameClipId("CLP1", "012A"); }, "300bf34a0000434c503100303132415c"},
        {"RenameClipName 3 units", [](XAVCServerClass& s) { return s.RenameClipName("CLP1", u"ABC"); },
         "3047f34a0100434c503100004100420043000000000000000000000000000000000000000000"
         "000000000000000000000000000000000000000000000000000000000000000000000000008b"},
        {"CreateSubClipWithShort", [](XAVCServerClass& s) { return s.CreateSubClipWithShort("SRC", "SUB", 10, 250, 2, 3); },
         "301af3400053524300150a000000fa0000000200000003000000535542006d"},
        {"OpenEndClipCreate", [](XAVCServerClass& s) { return s.OpenEndClipCreate("SRC", "SUB", 10, 2); },
         "3013f343000053524300150a00000002000000535542006c"},
        {"OpenEndClipClose", [](XAVCServerClass& s) { return s.OpenEndClipClose("SUB", 250, 3); },
         "300ff34301005355420015fa0000000300000072"},
        {"CreateDummyFillerClip", [](XAVCServerClass& s) { return s.CreateDummyFillerClip("SRC", "SUB", 4, 600); },
         "301af60a0400c200000058020000000000005352430000000000535542003c"},
        {"MultiRecStart", [](XAVCServerClass& s) { return s.MultiRecStart(1, "MAIN", "SUB"); },
         "301510500ef60101000000004d41494e005355420001190300d7"},
        {"ShareOpenAndCueup", [](XAVCServerClass& s) { s.ShareOpenAndCueup(2, 0x15000002, 0x0123, 0x01000000, 1, 0); return true; },
         "301910500cf60202000002000015002301000007f9150201000000000103"},
        {"GenLockSetup", [&](XAVCServerClass& s) { return s.GenLockSetup(genlock); },
         "301bf0a3000001000200000000000506c0a80001c0a8000200000000000000bf"},
        {"MonitorDispSetup", [](XAVCServerClass& s) { return s.MonitorDispSetup(3); }, "3004f08600030000ad"},
        {"LoopPlayModeSetup", [](XAVCServerClass& s) { return s.LoopPlayModeSetup(1, 1, 100, 200); },
         "300af650010164000000c8000000ae"},
        {"ResourceRelease", [](XAVCServerClass& s) { return s.ResourceRelease(0x15000002, 3); }, "3006f0a7000200001503e7"},
        {"DualPortVFxPairingDefine", [](XAVCServerClass& s) { return s.DualPortVFxPairingDefine(1, 2, 1); },
         "3004f6590100010287"},
        {"SetCutOutOutputMode", [](XAVCServerClass& s) { return s.SetCutOutOutputMode(1, 2); }, "3003f63c01000268"},
        {"SetFTCUBMode", [](XAVCServerClass& s) { return s.SetFTCUBMode(0x05, 1); }, "3002fc02050136"},
        {"LoopRecAreaCleanUp", [](XAVCServerClass& s) { return s.LoopRecAreaCleanUp(); }, "3001f3550079"},
        {"AudioJogMutingSetup", [](XAVCServerClass& s) { return s.AudioJogMutingSetup(2, 0x101); }, "3002f6b90201e4"},
        {"SetHDCutOutControlParam", [&](XAVCServerClass& s) { return s.SetHDCutOutControlParam(1, 7, 8, cut); },
         "3010f63b0100010100000000000000000000000074"},
    };
    sim.Model()->SetPortType(1, 1);
    OpenServer();
    uint8_t status[TotalSystemStatus::kSize];
    ASSERT_TRUE(server.TotalSystemStatusSense(status));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim.Model()->ClearReceived();
        EXPECT_TRUE(c.call(server));
        const auto cmds = sim.Model()->SiteCommands();
        ASSERT_FALSE(cmds.empty());
        EXPECT_EQ(cmds.back().line, kDisk + c.hex);
        EXPECT_TRUE(cmds.back().checksumOk);
    }
}

TEST_F(ServerObjectTest, SpeedCommandsLogTheirCalledLineAtOperationLevel) {
    OpenServer();
    ASSERT_TRUE(server.Shuttle(0, 2000, 0));
    ASSERT_TRUE(server.Variable(0, 500, 0));
    ASSERT_TRUE(server.PlayOnly(0));
    EXPECT_TRUE(Logged(LogOperation, "XAVCServerClass::Shuttle", "Called"));
    EXPECT_TRUE(Logged(LogOperation, "XAVCServerClass::Variable", "Called"));
    EXPECT_TRUE(Logged(LogInfo, "XAVCServerClass::PlayOnly", "Called"));
}

TEST_F(ServerObjectTest, RefusedCommandFailsAndLogsTheReply) {
    OpenServer();
    sim.AddRule({kDisk + "30011902", SimControlServer::Rule::Reply, "550 Port not ready 7\r\n", 1});
    EXPECT_FALSE(server.PlayOnly(1));
    EXPECT_TRUE(Logged(LogError, "XAVCServerClass::SiteCmdSend", "FTP Error Response"));
    EXPECT_TRUE(Logged(LogError, "XAVCServerClass::SiteCmdSend", "550 Port not ready 7"));
    EXPECT_TRUE(Logged(LogError, "XAVCServerClass::PlayOnly", "SiteCmdSend Error"));
    // The session stays usable.
    EXPECT_TRUE(server.PlayOnly(1));
}

TEST_F(ServerObjectTest, InformationalLinesBeforeTheAcceptanceAreSkipped) {
    OpenServer();
    sim.AddRule({kDisk + "30011900", SimControlServer::Rule::Reply, "250 Noted.\r\n200 Command okay.\r\n", 1});
    EXPECT_TRUE(server.StopOnly(0));
}

TEST_F(ServerObjectTest, PeerClosingMidReplyFailsTheCommand) {
    OpenServer();
    sim.AddRule({kDisk, SimControlServer::Rule::CloseMidReply, "200 3001", 1});
    EXPECT_FALSE(server.PlayOnly(0));
    EXPECT_TRUE(Logged(LogError, "XAVCServerClass::SiteCmdSend", "Receive error"));
    // The connection is gone: the next command fails too, without hanging.
    EXPECT_FALSE(server.StopOnly(0));
    EXPECT_FALSE(server.ConnectionStatus());
}

TEST_F(ServerObjectTest, ReplyThatNeverComesFailsAfterTheReadTimeOut) {
    OpenServer();
    sim.AddRule({kDisk, SimControlServer::Rule::Silence, "", 1});
    EXPECT_FALSE(server.PlayOnly(0));
    EXPECT_TRUE(Logged(LogError, "SocketHelper::ReadNBSocket", "  select timeout"));
    EXPECT_TRUE(Logged(LogError, "XAVCServerClass::SiteCmdSend", "Receive error"));
}

TEST_F(ServerObjectTest, EndlessChatterEndsAtTheReplyDeadline) {
    Tune([](ProtocolSettings& s) { s.replyDeadlineMs = 600; });
    OpenServer();
    sim.AddRule({kDisk, SimControlServer::Rule::Trickle, "150 Still busy.\r\n", 1});
    EXPECT_FALSE(server.PlayOnly(0));
    EXPECT_TRUE(Logged(LogError, "ReplyReader", "reply deadline passed"));
}

TEST_F(ServerObjectTest, OverlongReplyLineIsRefused) {
    Tune([](ProtocolSettings& s) { s.maxLineLength = 256; });
    OpenServer();
    sim.AddRule({kDisk, SimControlServer::Rule::Reply, "200 " + std::string(600, '0') + "\r\n", 1});
    uint8_t mode = 0;
    int32_t in = 0, out = 0;
    EXPECT_FALSE(server.LoopPlayModeSense(0, mode, in, out));
    EXPECT_TRUE(Logged(LogError, "BasicSocket::ReadLine", "line too long"));
}

TEST_F(ServerObjectTest, ReturnedBytesAreDecodedFromTheReply) {
    OpenServer();
    ASSERT_TRUE(server.LoopPlayModeSetup(4, 1, 120, -1));
    uint8_t mode = 0;
    int32_t in = 0, out = 0;
    ASSERT_TRUE(server.LoopPlayModeSense(4, mode, in, out));
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(in, 120);
    EXPECT_EQ(out, -1);

    int32_t minutes = 0;
    ASSERT_TRUE(server.GetRemainTime(minutes, 0x03));
    EXPECT_EQ(minutes, 120);

    sim.Model()->SetSystemFrequency(2);
    EXPECT_EQ(server.SystemFrequency(), 2);

    // Reply bytes 01 02 ff and nothing else: byte 4 on stays as preset.
    sim.AddRule({kDisk, SimControlServer::Rule::Reply, "200 0102ff\r\n", 1});
    EXPECT_EQ(server.SystemFrequency(), 0);
    sim.AddRule({kDisk, SimControlServer::Rule::Reply, "500 No.\r\n", 1});
    EXPECT_EQ(server.SystemFrequency(), 255);
}

TEST_F(ServerObjectTest, LoopRecRemainTimesFollowTheBitmap) {
    OpenServer();
    // Reply frame: 30 0c f7 13, bitmap 05, 03, then two big-endian values.
    sim.AddRule({kDisk, SimControlServer::Rule::Reply, "200 300cf71305030000002a000000630000\r\n", 1});
    uint8_t bitmap = 0x05;
    std::vector<uint32_t> values;
    int32_t count = 0;
    ASSERT_TRUE(server.GetLoopRecRemainTime(bitmap, 3, values, count));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(values, (std::vector<uint32_t>{42, 99}));

    sim.AddRule({kDisk, SimControlServer::Rule::Reply, "200 3002f7130403\r\n", 1});
    EXPECT_FALSE(server.GetLoopRecRemainTime(bitmap, 3, values, count));
    EXPECT_TRUE(Logged(LogError, "XAVCServerClass::GetLoopRecRemainTime", " portbitmap != returned bitmap"));
}

TEST_F(ServerObjectTest, FeedPlayModeIsConfirmedByReadingItBack) {
    OpenServer();
    EXPECT_TRUE(server.SetFeedPlayMode(5, 2));
    EXPECT_EQ(server.GetFeedPlayMode(5), 2);
    EXPECT_EQ(sim.Model()->Port(5).feedPlayMode, 2);
    // A server that keeps reporting the old mode: false once the poll limit passes.
    sim.AddRule({kDisk + "3001f7f4", SimControlServer::Rule::Reply, "200 3002f7f40500\r\n", -1});
    EXPECT_FALSE(server.SetFeedPlayMode(5, 3));
}

TEST_F(ServerObjectTest, TotalSystemStatusFillsHeadAndPortRecords) {
    namespace T = TotalSystemStatus;
    auto model = sim.Model();
    model->SetPortType(0, 1);
    model->SetPortType(1, 1);
    model->SetErrorCounters(3, 9);
    model->SetStorageBusy(true);
    model->SetOwnerSerial(0x12345678);
    model->LoadFile(2, "CLIP0001");
    model->LoadFile(5, std::string(70, 'N'));   // longer than a port record keeps
    OpenServer();
    ASSERT_TRUE(server.Shuttle(2, -2000, 0));

    uint8_t status[T::kSize];
    ASSERT_TRUE(server.TotalSystemStatusSense(status));
    EXPECT_EQ(status[T::kErrorUpdateCounter], 3);
    EXPECT_EQ(status[T::kTotalErrors], 9);
    EXPECT_EQ(status[T::kStorageExec], 0xA0);
    EXPECT_EQ(status[T::kStorageExec + 1], 0x01);

    auto rec = [&](int port) { return status + T::kPortRecords + port * T::kPortRecordSize; };
    EXPECT_EQ(rec(0)[T::kPortType], 1);
    EXPECT_EQ(rec(2)[T::kPortType], 2);
    EXPECT_EQ(rec(0)[T::kNameFlag], 0xFF);
    EXPECT_EQ(rec(2)[T::kNameFlag], 0x00);
    EXPECT_STREQ(reinterpret_cast<const char*>(rec(2) + T::kName), "CLIP0001");
    EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(rec(5) + T::kName)), 63u);
    // speed -2000: magnitude d0 07, sign in bit 7 of the third byte
    EXPECT_EQ(rec(2)[T::kSpeed], 0xD0);
    EXPECT_EQ(rec(2)[T::kSpeed + 1], 0x07);
    EXPECT_EQ(rec(2)[T::kSpeed + 2], 0x80);
    // shuttle is state bit 4 of byte 29; a stopped port has bit 0 of byte 28
    EXPECT_EQ(rec(2)[29], 0x10);
    EXPECT_EQ(rec(0)[28], 0x01);
    uint32_t serial;
    std::memcpy(&serial, rec(7) + T::kOwnerSerial, 4);
    EXPECT_EQ(serial, 0x12345678u);

    // The port table follows the status.
    EXPECT_TRUE(server.PortStatus(0)->IsEncPort());
    EXPECT_TRUE(server.PortStatus(2)->IsDecPort());
    EXPECT_EQ(server.PortStatus(2)->CurrentFileName(), "CLIP0001");
    EXPECT_EQ(server.PortStatus(3)->CurrentFileName(), "");
    EXPECT_EQ(sim.Model()->SiteCommands().back().kind, "TotalSystemStatusSense");
}

// "200 " + the hexadecimal reply frame for c1 c2 and data, with CR LF.
std::string ReplyFrame(uint8_t c1, uint8_t c2, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> f{0x30, uint8_t(data.size()), c1, c2};
    f.insert(f.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (uint8_t b : f) sum += b;
    f.push_back(uint8_t(sum));
    static const char digits[] = "0123456789abcdef";
    std::string line = "200 ";
    for (uint8_t b : f) {
        line.push_back(digits[b >> 4]);
        line.push_back(digits[b & 15]);
    }
    return line + "\r\n";
}

struct PortConfigCase {
    uint8_t c2, c3, frequency;
    int32_t id, clock, width, height;
};

TEST_F(ServerObjectTest, PortConfigDerivesTheVideoFormat) {
    const PortConfigCase cases[] = {
        {1, 0, 3, 7, 3, 1920, 1080},
        {1, 0, 0, 9, 3, 1920, 1080},
        {0, 0, 0, 255, -7, -7, -7},    // unknown: only the id changes
        {0, 0, 2, 3, 2, 1920, 1080},
        {2, 0, 2, 11, 2, 1280, 720},
        {2, 1, 3, 2, 3, 1920, 1080},   // not cut-out, monitor output type 0
        {3, 0, 1, 6, 2, 1920, 1080},
        {5, 0, 2, 5, 2, 1920, 1080},
    };
    OpenServer();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "c2 " << int(c.c2) << " f " << int(c.frequency));
        std::vector<uint8_t> data(15, 0);
        data[0] = 4;
        data[1 + 2] = c.c2;
        data[1 + 3] = c.c3;
        sim.AddRule({kDisk + "3001f7a0", SimControlServer::Rule::Reply, ReplyFrame(0xF7, 0xA0, data), 1});
        sim.Model()->SetSystemFrequency(c.frequency);
        int32_t id = -7, clock = -7, width = -7, height = -7;
        uint8_t df = 9;
        ASSERT_TRUE(server.PortConfig(4, id, clock, width, height, df));
        EXPECT_EQ(id, c.id);
        EXPECT_EQ(clock, c.clock);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        EXPECT_EQ(df, 0);
    }
}

TEST_F(ServerObjectTest, RecordingNeedsAnEncoderPortAndStopReportsTheStop) {
    sim.Model()->SetPortType(0, 1);
    OpenServer();
    // Before any status the port table knows no encoder port: nothing is sent.
    EXPECT_FALSE(server.RecStart(0, "CAM1"));
    EXPECT_TRUE(Logged(LogError, "XAVCServerClass::RecStart", "not Enc Port"));
    EXPECT_TRUE(sim.Model()->SiteCommands().empty());

    uint8_t status[TotalSystemStatus::kSize];
    ASSERT_TRUE(server.TotalSystemStatusSense(status));
    sim.Model()->ClearReceived();
    ASSERT_TRUE(server.RecStart(0, "CAM1"));
    ASSERT_EQ(sim.Model()->SiteCommands().size(), 1u);
    EXPECT_EQ(sim.Model()->SiteCommands()[0].line, kDisk + "301010500916010000000043414d310001190300df");
    EXPECT_EQ(sim.Model()->Port(0).state, SimPlayState::Recording);
    EXPECT_EQ(sim.Model()->Port(0).loadedFile, "CAM1");

    EXPECT_FALSE(server.RecStop(1));   // decoder port
    EXPECT_TRUE(Logged(LogError, "XAVCServerClass::RecStop", "Not ENC port"));
    sim.AddRule({kDisk + "30011900", SimControlServer::Rule::Reply, "550 Cannot stop.\r\n", 1});
    EXPECT_FALSE(server.RecStop(0));
    EXPECT_TRUE(server.RecStop(0));
    EXPECT_EQ(sim.Model()->Port(0).state, SimPlayState::Stopped);
}

TEST_F(ServerObjectTest, ClipCommandsWaitForReadyStorage) {
    OpenServer();
    ASSERT_TRUE(server.DeleteSubClip("CLP20240101"));
    EXPECT_EQ(sim.Model()->SiteCommands().back().kind, "DeleteSubClip");
    sim.Model()->SetStorageBusy(true);
    sim.Model()->ClearReceived();
    EXPECT_FALSE(server.DeleteSubClip("CLP20240101"));
    EXPECT_TRUE(Logged(LogError, "XAVCServerClass::StorageAvailable", "Timeout"));
    EXPECT_TRUE(Logged(LogError, "XAVCServerClass::DeleteSubClip", " Storage is not ready"));
    for (const auto& cmd : sim.Model()->SiteCommands()) EXPECT_EQ(cmd.kind, "StorageSense");
}

// ---- text guards ---------------------------------------------------------------

TEST_F(ServerObjectTest, NamesWithLineBreaksOrNulAreRefusedUnsent) {
    sim.Model()->SetPortType(0, 1);
    OpenServer();
    uint8_t status[TotalSystemStatus::kSize];
    ASSERT_TRUE(server.TotalSystemStatusSense(status));
    sim.Model()->ClearReceived();
    const std::string bad[] = {"A\r\nSITE DISK", "A\nB", "A\rB", std::string("A\0B", 3), std::string(300, 'x')};
    for (const auto& name : bad) {
        EXPECT_FALSE(server.DeleteSubClip(name));
        EXPECT_FALSE(server.RecStart(0, name));
        EXPECT_FALSE(server.CopySubClip("SRC", name));
        EXPECT_FALSE(server.CreateSubClipWithShort(name, "SUB", 0, 10, 0, 0));
        EXPECT_FALSE(server.RenameClipId(name, "ABCD"));
    }
    EXPECT_FALSE(server.RecStart(0, std::string(112, 'x')));   // 128-byte frame buffer
    EXPECT_FALSE(server.RenameClipId("FILE", "AB"));
    EXPECT_TRUE(sim.Model()->ReceivedLines().empty());
    EXPECT_TRUE(server.RecStart(0, std::string(111, 'x')));
}

// ---- file list and capacity ----------------------------------------------------

SimClip Clip(uint16_t id, const std::string& name, uint32_t length) {
    SimClip c;
    c.fileId = id;
    c.fileName = name;
    c.clipId = "001A";
    c.length = length;
    c.playablePorts = 0x0C;
    return c;
}

TEST_F(ServerObjectTest, FileListArrivesOverThePassiveConnection) {
    sim.Model()->AddClip(Clip(0x0101, "CAM20240131120000000", 900));
    sim.Model()->AddClip(Clip(0x0102, "CLP20240131120500000", 25));
    sim.Model()->AddClip(Clip(0x0103, std::string(54, 'L'), 1));
    OpenServer();
    std::vector<FileEntryTable> files;
    ASSERT_TRUE(server.GetFileInfoAll(files));
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0].FileName(), "CAM20240131120000000");
    EXPECT_EQ(files[0].be16(FileEntryTable::kFileId), 0x0101);
    EXPECT_EQ(files[0].be32(FileEntryTable::kLength), 900u);
    EXPECT_EQ(files[1].be32(FileEntryTable::kPlayablePorts), 0x0Cu);
    EXPECT_EQ(files[2].FileName(), std::string(54, 'L'));
    const std::vector<std::string> want = {"PASV", "SITE STBF"};
    EXPECT_EQ(CommandLines(), want);
    // The session is free for the next command: the 150 and 226 were consumed.
    EXPECT_TRUE(server.PlayOnly(0));
}

TEST_F(ServerObjectTest, FileListEdgeCases) {
    OpenServer();
    const SimClip clip = Clip(7, "A", 1);
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 3; ++i) {
        const auto r = clip.ToRecord();
        bytes.insert(bytes.end(), r.begin(), r.end());
    }
    std::vector<FileEntryTable> files;

    // 1000 bytes: two whole records, the rest dropped.
    sim.SetFileListBytes(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 1000));
    ASSERT_TRUE(server.GetFileInfoAll(files));
    EXPECT_EQ(files.size(), 2u);

    // Nothing at all: an empty list.
    sim.SetFileListBytes({});
    ASSERT_TRUE(server.GetFileInfoAll(files));
    EXPECT_TRUE(files.empty());

    // No 226 after a whole list: false, but the list is the new one.
    sim.SetFileListBytes(bytes);
    sim.SetSkipTransferComplete(true);
    EXPECT_FALSE(server.GetFileInfoAll(files));
    EXPECT_EQ(files.size(), 3u);
    EXPECT_TRUE(Logged(LogError, "XAVCServerClass::GetFileInfoAll", "Transfer complete response recv error"));
    sim.SetSkipTransferComplete(false);

    // More records than the cap: false and the caller's list untouched.
    Tune([](ProtocolSettings& s) { s.maxFileListRecords = 2; });
    files.clear();
    files.resize(1);
    EXPECT_FALSE(server.GetFileInfoAll(files));
    EXPECT_EQ(files.size(), 1u);
    EXPECT_TRUE(Logged(LogError, "XAVCServerClass::GetFileInfoAll", "file list too large"));
}

TEST_F(ServerObjectTest, DataThatDripsEndsAtTheTransferDeadline) {
    // Each byte comes well within the per-receive wait, so only an overall
    // deadline ends these transfers.
    sim.Model()->AddClip(Clip(0x0101, "CAM20240131120000000", 900));
    sim.SetCapacityText(std::string(400, '9') + "\r\n");
    OpenServer();
    Tune([](ProtocolSettings& s) { s.transferDeadlineMs = 500; });
    sim.SetDataDrip(40);
    struct Case {
        const char* what;
        std::function<bool()> run;
    };
    std::vector<FileEntryTable> files;
    std::string capacity;
    const Case cases[] = {
        {"file list", [&] { return server.GetFileInfoAll(files); }},
        {"capacity", [&] { return server.GetServerCapacity(capacity); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(c.run());
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        EXPECT_LT(ms.count(), 3000);
    }
    EXPECT_TRUE(AnyLogContains("transfer deadline passed"));
    // At full pace the same transfers go through again.
    sim.SetDataDrip(0);
    Tune([](ProtocolSettings& s) { s.transferDeadlineMs = 5000; });
    OpenServer();
    EXPECT_TRUE(server.GetFileInfoAll(files));
    EXPECT_EQ(files.size(), 1u);
}

TEST_F(ServerObjectTest, ShuttingTheSessionsDownEndsADataRead) {
    // The data comes slowly and the overall deadline is far off: only the
    // shutdown can end these reads in time.
    sim.Model()->AddClip(Clip(0x0101, "CAM20240131120000000", 900));
    sim.SetCapacityText(std::string(400, '9') + "\r\n");
    Tune([](ProtocolSettings& s) { s.transferDeadlineMs = 20000; });
    sim.SetDataDrip(40);
    struct Case {
        const char* what;
        const char* line;
        std::function<bool(XAVCServerClass&)> run;
    };
    std::vector<FileEntryTable> files;
    std::string capacity;
    const Case cases[] = {
        {"file list", "SITE STBF", [&](XAVCServerClass& s) { return s.GetFileInfoAll(files); }},
        {"capacity", "SITE DF", [&](XAVCServerClass& s) { return s.GetServerCapacity(capacity); }},
    };
    auto asked = [this](const std::string& line) {
        const std::vector<std::string> lines = CommandLines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A shut-down object opens nothing more: one per case.
        XAVCServerClass closing;
        ASSERT_EQ(closing.Open(kAddress, 0), 0);
        std::atomic<bool> done{false};
        bool result = true;
        std::thread reader([&] {
            result = c.run(closing);
            done.store(true);
        });
        // Bounded wait until the read is under way on the data connection.
        for (int i = 0; i < 300 && !asked(c.line); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        EXPECT_FALSE(done.load());
        const auto start = std::chrono::steady_clock::now();
        closing.ShutdownSessions();
        reader.join();
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        EXPECT_FALSE(result);
        EXPECT_LT(ms.count(), 2000);
        closing.Close();
    }
}

TEST_F(ServerObjectTest, RefusedPasvEndsTheQueryAtOnce) {
    OpenServer();
    sim.AddRule({"PASV", SimControlServer::Rule::Reply, "425 Cannot open data connection.\r\n", 1});
    std::vector<FileEntryTable> files(2);
    EXPECT_FALSE(server.GetFileInfoAll(files));
    EXPECT_EQ(files.size(), 2u);
    EXPECT_TRUE(Logged(LogError, "DataSocket::Open", "PASV Receive error"));
    EXPECT_TRUE(Logged(LogError, "XAVCServerClass::GetFileInfoAll", "data socket open error"));
    EXPECT_FALSE(AnyLogContains("select timeout"));   // no wait for a 227 that cannot come
    const std::vector<std::string> want = {"PASV"};
    EXPECT_EQ(CommandLines(), want);
}

TEST_F(ServerObjectTest, CapacityTextIsKeptExactly) {
    const std::string text = "Storage  Total  Free\r\nInternalStorage1 7.6T 2.1T\r\nlast line\r\n";
    sim.SetCapacityText(text);
    OpenServer();
    std::string got = "previous;";
    ASSERT_TRUE(server.GetServerCapacity(got));
    EXPECT_EQ(got, "previous;" + text);

    Tune([](ProtocolSettings& s) { s.maxCapacityBytes = 30; });
    std::string capped;
    EXPECT_FALSE(server.GetServerCapacity(capped));
    EXPECT_TRUE(Logged(LogError, "XAVCServerClass::GetServerCapacity", "capacity report too large"));
}

TEST_F(ServerObjectTest, TwoServersOnTheirOwnAddresses) {
    SimControlServer second;
    ASSERT_TRUE(second.Start("127.0.0.3", sim.Port()));
    OpenServer();
    XAVCServerClass other;
    ASSERT_EQ(other.Open("127.0.0.3", 0), 0);
    ASSERT_TRUE(server.PlayOnly(1));
    ASSERT_TRUE(other.StopOnly(6));
    EXPECT_EQ(sim.Model()->SiteCommands().back().kind, "PlayOnly");
    EXPECT_EQ(second.Model()->SiteCommands().back().kind, "StopOnly");
    other.Close();
    second.Stop();
}

} // namespace

TEST_F(ServerObjectTest, ReplyDrippedByteByByteEndsAtItsDeadline) {
    // One byte every 50 ms keeps each receive short; the line as a whole
    // must still end at the read time-out, not at the line cap (20 s here).
    Tune([](ProtocolSettings& s) {
        s.readTimeoutMs = 400;
        s.replyDeadlineMs = 2000;
        s.maxLineLength = 400;
    });
    OpenServer();
    sim.AddRule({kDisk, SimControlServer::Rule::Drip, "", 1});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(server.PlayOnly(0));
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(ms, 1500);
    EXPECT_TRUE(Logged(LogError, "XAVCServerClass::SiteCmdSend", "Receive error"));
}

// ---- confirmation polls ---------------------------------------------------------

namespace {
int LinesBeginning(const std::vector<std::string>& lines, const std::string& prefix) {
    int n = 0;
    for (const auto& l : lines) n += l.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
}
} // namespace

TEST_F(ServerObjectTest, ConfirmationPollsArePacedWithinTheirLimit) {
    // 600 ms of polling at one query per 100 ms: a handful of queries, not
    // thousands, and the limit still ends each poll.
    Tune([](ProtocolSettings& s) {
        s.pollLimitMs = 600;
        s.pollIntervalMs = 100;
    });
    OpenServer();
    sim.AddRule({kDisk + "3001f7f4", SimControlServer::Rule::Reply, "200 3002f7f40500\r\n", -1});
    sim.Model()->ClearReceived();
    EXPECT_FALSE(server.SetFeedPlayMode(5, 3));
    const int feedQueries = LinesBeginning(CommandLines(), kDisk + "3001f7f4");
    EXPECT_GE(feedQueries, 3);
    EXPECT_LE(feedQueries, 9);

    sim.Model()->SetStorageBusy(true);
    sim.Model()->ClearReceived();
    EXPECT_FALSE(server.StorageAvailable());
    const int storageQueries = LinesBeginning(CommandLines(), kDisk + "3003f4d0");
    EXPECT_GE(storageQueries, 3);
    EXPECT_LE(storageQueries, 9);
}

TEST_F(ServerObjectTest, FeedModePollStopsOnADeadConnection) {
    Tune([](ProtocolSettings& s) {
        s.pollLimitMs = 2000;
        s.pollIntervalMs = 100;
    });
    OpenServer();
    sim.AddRule({kDisk + "3001f7f4", SimControlServer::Rule::Close, "", 1});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(server.SetFeedPlayMode(5, 3));
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(ms, 1000) << "the poll went on after the connection was lost";
    int sendErrors = 0;
    {
        std::lock_guard<std::mutex> g(logLock);
        for (const auto& l : logs) sendErrors += l.tag == "XAVCServerClass::SiteCmdSend" ? 1 : 0;
    }
    EXPECT_LE(sendErrors, 4);
}
