// Melt, port-sync and program/preview calls: their frames on the wire and
// the answers they decode.
#include <gtest/gtest.h>

#include <functional>

#include "XAVCServerClass.h"
#include "XAVCServerTestSupport.h"

using namespace XAVCServer;

namespace {

using Bytes = std::vector<uint8_t>;

class MeltTest : public SimServerTest {
protected:
    void SetUp() override {
        SimServerTest::SetUp();
        ASSERT_EQ(server.Open(kAddress, 0), 0);
        sim.Model()->ClearReceived();
    }
    // Frames of the SITE DISK commands received since the last clear,
    // storage senses left out.
    std::vector<Bytes> Frames() {
        std::vector<Bytes> out;
        for (const auto& c : sim.Model()->SiteCommands())
            if (!(c.c1 == 0xF4 && c.c2 == 0xD0)) out.push_back(c.frame);
        return out;
    }
    XAVCServerClass server;
};

struct GoldenCase {
    const char* name;
    std::function<bool(XAVCServerClass&)> call;
    Bytes frame;
};

TEST_F(MeltTest, CallsSendTheirGoldenFrames) {
    const uint8_t identity[8] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80};
    const std::vector<GoldenCase> cases = {
        {"MeltPairingDefine", [](XAVCServerClass& s) { return s.MeltPairingDefine(4, 1); },
         {0x30, 0x05, 0xF6, 0x58, 0x04, 0x00, 0x01, 0x00, 0x00, 0x88}},
        {"MeltRecTCSetup",
         [](XAVCServerClass& s) { return s.MeltRecTCSetup(4, 0x01020304, 1); },
         {0x30, 0x0D, 0xF6, 0x58, 0x04, 0x04, 0x03, 0x00, 0x01, 0x01, 0x00, 0x01, 0xF0, 0x04, 0x03, 0x02, 0x01, 0x93}},
        {"MeltRecStop", [](XAVCServerClass& s) { return s.MeltRecStop(4); },
         {0x30, 0x04, 0xF6, 0x58, 0x04, 0x03, 0x00, 0x00, 0x89}},
        {"MeltPairingRelease", [](XAVCServerClass& s) { return s.MeltPairingRelease(4); },
         {0x30, 0x04, 0xF6, 0x58, 0x04, 0x01, 0x00, 0x00, 0x87}},
        {"MeltStatusSense",
         [](XAVCServerClass& s) {
             std::map<int32_t, std::vector<uint32_t>> m;
             return s.MeltStatusSense(m);
         },
         {0x30, 0x04, 0xF7, 0x58, 0xFF, 0x00, 0x00, 0x00, 0x82}},
        {"MeltAvaiableRecPortSense",
         [](XAVCServerClass& s) {
             uint8_t a = 0, d = 0;
             return s.MeltAvaiableRecPortSense(1, a, d);
         },
         {0x30, 0x04, 0xF7, 0x58, 0x01, 0x01, 0x00, 0x00, 0x85}},
        {"SetPortSyncMode", [](XAVCServerClass& s) { return s.SetPortSyncMode(); },
         {0x30, 0x01, 0xF0, 0x10, 0x00, 0x31}},
        {"SetPortSyncModeMap", [&](XAVCServerClass& s) { return s.SetPortSyncModeMap(identity); },
         {0x30, 0x09, 0xF0, 0x10, 0x02, 0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0x3A}},
        {"PortSyncModeSense",
         [](XAVCServerClass& s) {
             uint8_t mode = 0, map[8] = {0};
             return s.PortSyncModeSense(mode, map);
         },
         {0x30, 0x00, 0xF1, 0x10, 0x31}},
        {"ProgramPreviewParingDefine", [](XAVCServerClass& s) { return s.ProgramPreviewParingDefine(2, 3); },
         {0x30, 0x04, 0xF0, 0x40, 0x00, 0x00, 0x02, 0x03, 0x69}},
        {"ProgramPreviewParingRelease", [](XAVCServerClass& s) { return s.ProgramPreviewParingRelease(); },
         {0x30, 0x02, 0xF0, 0x40, 0x03, 0x00, 0x65}},
        {"ProgramPreviewStatusSense",
         [](XAVCServerClass& s) {
             uint8_t g = 0, v = 0, w = 0;
             return s.ProgramPreviewStatusSense(g, v, w);
         },
         {0x30, 0x02, 0xF1, 0x40, 0x00, 0x00, 0x63}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim.Model()->ClearReceived();
        ASSERT_TRUE(c.call(server));
        const auto frames = Frames();
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0], c.frame);
        EXPECT_TRUE(sim.Model()->SiteCommands().back().checksumOk);
        EXPECT_TRUE(Logged(LogInfo, std::string("XAVCServerClass::") + c.name, "Called"));
    }
}

TEST_F(MeltTest, ExchangeCarriesBothSpeedsAndTheTakeTwice) {
    TakeEffect take;
    take.type = 2;
    take.time = 0x1530;   // already two BCD bytes: 30, then 15
    ASSERT_TRUE(server.ProgramPreviewExchange(MakeSpeedCtrl(1, 1000), MakeSpeedCtrl(2, -1500), take));
    const Bytes want = {0x30, 0x1A, 0xF0, 0x40, 0x01, 0x00,
                        0x01, 0xE8, 0x03, 0x00,                    // PGM 1000
                        0x02, 0xDC, 0x05, 0x80,                    // PRV -1500
                        0x02, 0x00, 0x30, 0x15, 0x00, 0x00, 0x30, 0x15,
                        0, 0, 0, 0, 0, 0, 0, 0, 0x56};
    ASSERT_EQ(Frames().size(), 1u);
    EXPECT_EQ(Frames()[0], want);
    EXPECT_TRUE(sim.Model()->SiteCommands().back().checksumOk);
    EXPECT_EQ(sim.Model()->ProgramPreview().exchanges, 1);
}

TEST_F(MeltTest, RecordStartFrameHoldsBothNames) {
    ASSERT_TRUE(server.MeltRecStart(5, "TRAIN00001", "CLIP0001"));
    const auto frames = Frames();
    ASSERT_EQ(frames.size(), 1u);
    const Bytes& f = frames[0];
    ASSERT_EQ(f.size(), 50u);
    EXPECT_EQ(f[1], 45);
    EXPECT_EQ(Bytes(f.begin() + 9, f.begin() + 19), Bytes({'T', 'R', 'A', 'I', 'N', '0', '0', '0', '0', '1'}));
    EXPECT_EQ(Bytes(f.begin() + 19, f.begin() + 40), Bytes(21, 0));
    EXPECT_EQ(Bytes(f.begin() + 40, f.begin() + 48), Bytes({'C', 'L', 'I', 'P', '0', '0', '0', '1'}));
    EXPECT_EQ(f[48], 0);
    EXPECT_TRUE(sim.Model()->SiteCommands().back().checksumOk);
    // The storage was asked first.
    EXPECT_EQ(sim.Model()->SiteCommands().front().kind, "StorageSense");
    EXPECT_EQ(sim.Model()->MeltPort(5).recordTrainName, "TRAIN00001");
    EXPECT_EQ(sim.Model()->MeltPort(5).clipName, "CLIP0001");
}

TEST_F(MeltTest, RecordStartNamesMustFitTheCountByte) {
    // 228 bytes of names: count byte 255, the largest frame there is.
    ASSERT_TRUE(server.MeltRecStart(5, std::string(200, 'T'), std::string(28, 'C')));
    ASSERT_EQ(Frames().size(), 1u);
    EXPECT_EQ(Frames()[0].size(), 260u);
    EXPECT_EQ(Frames()[0][1], 255);
    sim.Model()->ClearReceived();
    // One more byte would wrap the count: refused before anything is sent.
    EXPECT_FALSE(server.MeltRecStart(5, std::string(200, 'T'), std::string(29, 'C')));
    EXPECT_FALSE(server.MeltRecStart(5, std::string(600, 'T'), std::string(400, 'C')));
    EXPECT_FALSE(server.MeltRecStart(5, std::string("TR\0IN", 5), "C"));
    EXPECT_TRUE(sim.Model()->SiteCommands().empty());
    EXPECT_TRUE(Logged(LogError, "XAVCServerClass::MeltRecStart", "file names too long for the frame"));
}

TEST_F(MeltTest, RecordStartWaitsForReadyStorage) {
    sim.Model()->SetStorageBusy(true);
    EXPECT_FALSE(server.MeltRecStart(5, "TRAIN", "CLIP"));
    EXPECT_TRUE(Logged(LogError, "XAVCServerClass::MeltRecStart", " Storage is not ready"));
    EXPECT_TRUE(Frames().empty());
}

TEST_F(MeltTest, AnswersAreDecodedFromTheServersState) {
    sim.Model()->SetPortType(4, 1);
    sim.Model()->SetPortType(5, 1);
    ASSERT_TRUE(server.MeltPairingDefine(4, 1));
    ASSERT_TRUE(server.MeltRecTCSetup(4, 0x10000000, 0));

    std::map<int32_t, std::vector<uint32_t>> status = {{99, {1}}};
    ASSERT_TRUE(server.MeltStatusSense(status));
    ASSERT_EQ(status.size(), 8u);   // replaces the caller's map
    EXPECT_EQ(status[4], (std::vector<uint32_t>{1, 1, 0x10000000, 0}));
    EXPECT_EQ(status[5], (std::vector<uint32_t>{0, 0xFF, 0, 0}));

    uint8_t available = 0, detail = 9;
    ASSERT_TRUE(server.MeltAvaiableRecPortSense(1, available, detail));
    EXPECT_EQ(available, 0x20);   // port 5: an encoder port not yet paired
    EXPECT_EQ(detail, 0);

    const uint8_t map[8] = {0x03, 0x03, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80};
    ASSERT_TRUE(server.SetPortSyncModeMap(map));
    uint8_t mode = 0, sensed[8] = {0};
    ASSERT_TRUE(server.PortSyncModeSense(mode, sensed));
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(Bytes(sensed, sensed + 8), Bytes(map, map + 8));
    ASSERT_TRUE(server.SetPortSyncMode());
    ASSERT_TRUE(server.PortSyncModeSense(mode, sensed));
    EXPECT_EQ(mode, 0);

    ASSERT_TRUE(server.ProgramPreviewParingDefine(2, 3));
    uint8_t pgm = 0, prv = 0, swap = 9;
    ASSERT_TRUE(server.ProgramPreviewStatusSense(pgm, prv, swap));
    EXPECT_EQ(pgm, 2);
    EXPECT_EQ(prv, 3);
    EXPECT_EQ(swap, 0);
    ASSERT_TRUE(server.ProgramPreviewExchange(MakeSpeedCtrl(0, 1000), MakeSpeedCtrl(0, 0), TakeEffect()));
    ASSERT_TRUE(server.ProgramPreviewStatusSense(pgm, prv, swap));
    EXPECT_EQ(swap, 1);
}

struct ReplyCase {
    const char* name;
    std::string reply;
};

TEST_F(MeltTest, UnusualAnswersLeaveWhatTheyDoNotCarry) {
    // Melt status without the all-ports marker: success, map untouched.
    sim.AddRule({"SITE DISK 0 0 3004f758ff", SimControlServer::Rule::Reply, "200 3004f7580000080000\r\n", 1});
    std::map<int32_t, std::vector<uint32_t>> status = {{7, {7, 7, 7, 7}}};
    ASSERT_TRUE(server.MeltStatusSense(status));
    EXPECT_EQ(status.size(), 1u);
    EXPECT_EQ(status[7], (std::vector<uint32_t>{7, 7, 7, 7}));

    // Twelve ports announced: only eight are read.
    std::string twelve = "200 3084f758ff000c00";
    for (int i = 0; i < 12 * 16; ++i) twelve += "01";
    sim.AddRule({"SITE DISK 0 0 3004f758ff", SimControlServer::Rule::Reply, twelve + "\r\n", 1});
    ASSERT_TRUE(server.MeltStatusSense(status));
    EXPECT_EQ(status.size(), 8u);
    EXPECT_EQ(status[0][0], 0x01010101u);

    // Port sync answer without the map: the mode is taken, the map kept.
    sim.AddRule({"SITE DISK 0 0 3000f11031", SimControlServer::Rule::Reply, "200 3001f11002\r\n", 1});
    uint8_t mode = 0, map[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    ASSERT_TRUE(server.PortSyncModeSense(mode, map));
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(Bytes(map, map + 8), Bytes(8, 9));
}

TEST_F(MeltTest, FailuresLogTheirLineAndChangeNoOutput) {
    struct Case {
        const char* prefix;
        std::function<bool()> call;
        const char* tag;
        const char* message;
    };
    uint8_t a = 5, d = 6, mode = 7, map[8] = {1, 1, 1, 1, 1, 1, 1, 1}, g = 8, v = 9, w = 10;
    const std::vector<Case> cases = {
        {"SITE DISK 0 0 3004f75801", [&] { return server.MeltAvaiableRecPortSense(1, a, d); },
         "XAVCServerClass::MeltAvaiableRecPortSense", "site command failed"},
        {"SITE DISK 0 0 3000f110", [&] { return server.PortSyncModeSense(mode, map); },
         "XAVCServerClass::PortSyncModeSense", "SiteCmdSend error"},
        {"SITE DISK 0 0 3002f140", [&] { return server.ProgramPreviewStatusSense(g, v, w); },
         "XAVCServerClass::ProgramPreviewStatusSense", "SiteCmdSend Error"},
        {"SITE DISK 0 0 3005f658", [&] { return server.MeltPairingDefine(4, 1); },
         "XAVCServerClass::MeltPairingDefine", "site command failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        sim.AddRule({c.prefix, SimControlServer::Rule::Reply, "500 Refused.\r\n", 1});
        EXPECT_FALSE(c.call());
        EXPECT_TRUE(Logged(LogError, c.tag, c.message));
    }
    EXPECT_EQ(a, 5);
    EXPECT_EQ(d, 6);
    EXPECT_EQ(mode, 7);
    EXPECT_EQ(Bytes(map, map + 8), Bytes(8, 1));
    EXPECT_EQ(g, 8);
    EXPECT_EQ(v, 9);
    EXPECT_EQ(w, 10);
}

} // namespace
