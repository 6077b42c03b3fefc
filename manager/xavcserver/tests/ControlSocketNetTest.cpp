// One control connection against the simulated server: reply waits, the
// numbers they return, multi-line replies, and the command text guards.
#include <gtest/gtest.h>

#include <list>

#include "ControlSocket.h"
#include "DataSocket.h"
#include "XAVCServerTestSupport.h"

using namespace XAVCServer;

namespace {

class ControlConnectionTest : public SimServerTest {
protected:
    void SetUp() override {
        SimServerTest::SetUp();
        ASSERT_EQ(control.Open(kAddress, 0), 0);
    }
    void Reply(const std::string& prefix, const std::string& text) {
        sim.AddRule({prefix, SimControlServer::Rule::Reply, text, 1});
    }
    ControlSocket control;
};

TEST_F(ControlConnectionTest, TextWaitSkipsPreliminaryLinesAndStopsAtRefusals) {
    Reply("CWD", "150 About to.\r\n250-Still\r\n250 Done.\r\n");
    EXPECT_TRUE(control.CWD("InternalStorage1"));
    Reply("CWD", "550 No such directory.\r\n");
    EXPECT_FALSE(control.CWD("Missing"));
    EXPECT_TRUE(Logged(LogError, "ControlSocket::WaitResonseCode", "unexpected response received"));
    EXPECT_TRUE(Logged(LogError, "ControlSocket::CWD", "response error"));
    Reply("DELE", "250 Deleted.\r\n");
    EXPECT_TRUE(control.DEL("CLP1"));
    const std::vector<std::string> want = {"CWD InternalStorage1", "CWD Missing", "DELE CLP1"};
    EXPECT_EQ(CommandLines(), want);
}

struct NumberCase {
    const char* reply;
    bool ok;
    int32_t number;
};

TEST_F(ControlConnectionTest, ProgressQueryTakesTheLastNumberOfTheReply) {
    const NumberCase cases[] = {
        {"200 Progress 45\r\n", true, 45},
        {"550 Not running 7\r\n", false, 7},
        {"550 Not running\r\n", false, 550},
        {"550 Huge 99999999999\r\n", false, -1},   // does not fit: no number
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        Reply("SITE PRTR", c.reply);
        int32_t number = 1234;
        EXPECT_EQ(control.SITEPRTR(3, number), c.ok);
        EXPECT_EQ(number, c.number);
    }
    // No reply: the number stays.
    sim.AddRule({"SITE PRTR", SimControlServer::Rule::Silence, "", 1});
    int32_t number = 1234;
    EXPECT_FALSE(control.SITEPRTR(3, number));
    EXPECT_EQ(number, 1234);
}

TEST_F(ControlConnectionTest, TranscodeStartResults) {
    Reply("SITE STTR", "200 Started.\r\n");
    EXPECT_EQ(control.SITESTTR(77, "TRS20240131"), 0);
    Reply("SITE STTR", "550 Refused 12\r\n");
    EXPECT_EQ(control.SITESTTR(77, "TRS20240131"), 12);
    Reply("SITE STTR", "550 Refused\r\n");
    EXPECT_EQ(control.SITESTTR(77, "TRS20240131"), 550);
    // A refusal whose last number is 0 is still a refusal, never success.
    Reply("SITE STTR", "550 Refused 0\r\n");
    EXPECT_EQ(control.SITESTTR(77, "TRS20240131"), 9);
    Reply("SITE STTR", "450 Busy 0\r\n");
    EXPECT_EQ(control.SITESTTR(77, "TRS20240131"), 9);
    // No reply at all is a failure, not the success value.
    sim.AddRule({"SITE STTR", SimControlServer::Rule::Silence, "", 1});
    EXPECT_EQ(control.SITESTTR(77, "TRS20240131"), 9);
    EXPECT_EQ(CommandLines().back(), "SITE STTR 77 TRS20240131");
}

struct StartCase {
    const char* reply;
    int32_t result;
    int32_t number;
};

TEST_F(ControlConnectionTest, TransferStartsMapTheirReplyCodes) {
    const StartCase stor[] = {
        {"150-More to come\r\n150 Opening session 1048576\r\n", 0, 1048576},
        {"450 Busy 3\r\n", 1, -5},
        {"550 Full\r\n", 1, -5},
        {"226 Unlisted\r\n", 2, -5},
    };
    for (const auto& c : stor) {
        SCOPED_TRACE(c.reply);
        Reply("STOR", c.reply);
        int32_t number = -5;
        EXPECT_EQ(control.STOR("IPT1", &number), c.result);
        EXPECT_EQ(number, c.number);
    }
    const StartCase retr[] = {
        {"125 Go 11\r\n", 0, 11},
        {"150 Go 12\r\n", 0, 12},
        {"450 Busy 13\r\n", 1, -5},
        {"426 Wait\r\n", 3, -5},
        {"550 Full\r\n", 1, -5},
        {"200 Unlisted\r\n", 2, -5},
    };
    for (const auto& c : retr) {
        SCOPED_TRACE(c.reply);
        Reply("RETR", c.reply);
        int32_t number = -5;
        EXPECT_EQ(control.RETR("CAM1", &number), c.result);
        EXPECT_EQ(number, c.number);
    }
    EXPECT_TRUE(Logged(LogError, "ControlSocket::RETR", "426 time wait"));
}

TEST_F(ControlConnectionTest, AbortLinesAndPassiveAddressHandOver) {
    Reply("ABOR", "226 Aborted.\r\n");
    EXPECT_TRUE(control.ABOR(-1));
    Reply("ABOR", "226 Aborted.\r\n");
    EXPECT_TRUE(control.ABOR(3));
    Reply("PORT", "200 Port set.\r\n");
    EXPECT_TRUE(control.PORT("127,0,0,3,19,137"));
    const std::vector<std::string> want = {"ABOR", "ABOR 3", "PORT 127,0,0,3,19,137"};
    EXPECT_EQ(CommandLines(), want);
}

TEST_F(ControlConnectionTest, MultiLineStatusNeedsItsEndLine) {
    Reply("STAT", "212-Status of InternalStorage1\r\nready\r\nfree 2T\r\n212 End of status\r\n");
    std::list<std::string> lines;
    ASSERT_TRUE(control.StorageSTAT("InternalStorage1", lines));
    EXPECT_EQ(lines, (std::list<std::string>{"ready\r\n", "free 2T\r\n"}));

    // The list never ends: no answer, and the caller's list stays.
    Reply("STAT", "212-Status\r\nready\r\n");
    EXPECT_FALSE(control.StorageSTAT("InternalStorage1", lines));
    EXPECT_EQ(lines.size(), 2u);
    EXPECT_TRUE(Logged(LogError, "ControlSocket::SendSTAT", "end line not found"));

    Reply("STAT", "450 Busy.\r\n");
    EXPECT_FALSE(control.FileSTAT("CAM1", lines));
    EXPECT_TRUE(Logged(LogError, "ControlSocket::SendSTAT", "FTP Error Response"));
}

TEST_F(ControlConnectionTest, StatusClosedBeforeTheStartLineIsNoAnswer) {
    sim.AddRule({"STAT", SimControlServer::Rule::Close, "", 1});
    std::list<std::string> lines;
    EXPECT_FALSE(control.FileSTAT("CAM1", lines));
    EXPECT_TRUE(Logged(LogError, "ControlSocket::SendSTAT", "start line not found"));
}

TEST_F(ControlConnectionTest, FileListByStatusLines) {
    Reply("SITE ASTA", "550 List changed.\r\n");
    std::list<std::string> lines;
    EXPECT_EQ(control.SITEASTA(lines), 4);
    Reply("SITE ASTA", "150 Here.\r\n213-List\r\n  CAM1 \r\nCLP2\r\n213 End\r\n");
    EXPECT_EQ(control.SITEASTA(lines), 0);
    EXPECT_EQ(lines, (std::list<std::string>{"CAM1", "CLP2"}));
}

TEST_F(ControlConnectionTest, NextSkipTakesTwoFrameNumbers) {
    Reply("SITE NXSP", "200 Command complete 0x00000010 0x000000ff\r\n");
    int32_t start = -1, cut = -1;
    EXPECT_TRUE(control.SITENXSP("2 0\r\n", start, cut));
    EXPECT_EQ(start, 16);
    EXPECT_EQ(cut, 255);
    Reply("SITE NXSP", "200 Command complete 0x00000001\r\n");
    EXPECT_TRUE(control.SITENXSP("2 1\r\n", start, cut));
    EXPECT_EQ(start, 16);
    Reply("SITE NXSP", "200 Command incomplete\r\n");
    EXPECT_FALSE(control.SITENXSP("2 1\r\n", start, cut));
}

TEST_F(ControlConnectionTest, SiteHelperWantsAPreliminaryReply) {
    Reply("SITE VLSP", "150 Ready for data.\r\n");
    EXPECT_TRUE(control.SITEVLSP("PL01 1 0 0 1 0 01000000 00000000\r\n"));
    Reply("SITE CORP", "550 No.\r\n");
    EXPECT_FALSE(control.SITECORP("Cutout_1 1 0 0 10 1\r\n"));
    EXPECT_TRUE(Logged(LogError, "ControlSocket::SITECORP", "125 response error"));
}

TEST_F(ControlConnectionTest, UnsafeCommandTextIsRefusedAndNothingIsSent) {
    int32_t number = 0;
    int32_t start = 0, cut = 0;
    EXPECT_FALSE(control.CWD("InternalStorage1\r\nDELE CAM1"));
    EXPECT_FALSE(control.CWD("a\nb"));
    EXPECT_FALSE(control.DEL(std::string("CAM1\0x", 6)));
    EXPECT_FALSE(control.DEL(std::string(2000, 'a')));
    EXPECT_FALSE(control.PORT("1,2,3,4,5,6\r"));
    EXPECT_EQ(control.STOR("IPT\r\n1", &number), 2);
    EXPECT_EQ(control.RETR("CAM\n1", &number), 2);
    EXPECT_EQ(control.SITESTTR(1, "TRS\r\nQUIT"), 9);
    EXPECT_FALSE(control.SITESPIO("1 2 3 4 5\r\n6\r\n"));        // a second line inside
    EXPECT_FALSE(control.SITEMDTC("CAM1 1 a b"));                // no line end
    EXPECT_FALSE(control.SITENXSP(std::string("2\0 1\r\n", 6), start, cut));
    EXPECT_FALSE(control.SITERETN("CAM1\r 0 1\r\n"));
    EXPECT_EQ(control.SITEREPF("CAM1 0 0", &number), 2);         // no line end
    std::list<std::string> lines;
    EXPECT_FALSE(control.StorageSTAT("Internal\nStorage", lines));
    EXPECT_TRUE(Logged(LogError, "ControlSocket::WriteCommand",
                       "refused: command text with CR, LF or NUL, or too long"));
    EXPECT_TRUE(CommandLines().empty());
    // The connection is still in step with the server.
    Reply("CWD", "250 Ok.\r\n");
    EXPECT_TRUE(control.CWD("InternalStorage1"));
}

TEST(LoginSettingsTest, DefaultsAndGuards) {
    ServerLoginSettings::ResetDefaults();
    EXPECT_EQ(ServerLoginSettings::ForModel(kModelRXC7100).userName, "usr1");
    EXPECT_EQ(ServerLoginSettings::ForModel(kModelRXC7100).password, "qzt7315");
    EXPECT_EQ(ServerLoginSettings::ForModel(18).password, "kvm-2691");
    EXPECT_EQ(ServerLoginSettings::ForModel(255).password, "kvm-2691");
    const std::string bad[] = {"a\rb", "a\nb", std::string("a\0b", 3), std::string(121, 'p')};
    for (const auto& text : bad) {
        EXPECT_FALSE(ServerLoginSettings::Set(18, "usr1", text));
        EXPECT_FALSE(ServerLoginSettings::Set(18, text, "pw"));
    }
    EXPECT_FALSE(ServerLoginSettings::Set(18, "", "pw"));
    EXPECT_EQ(ServerLoginSettings::ForModel(18).password, "kvm-2691");
    EXPECT_TRUE(ServerLoginSettings::Set(18, std::string(120, 'u'), std::string(120, 'p')));
    EXPECT_EQ(ServerLoginSettings::ForModel(0).userName, std::string(120, 'u'));
    EXPECT_EQ(ServerLoginSettings::ForModel(kModelRXC7100).password, "qzt7315");
    ServerLoginSettings::ResetDefaults();
}

TEST_F(SimServerTest, LongestLoginLineStillLogsIn) {
    ASSERT_TRUE(ServerLoginSettings::Set(18, std::string(120, 'u'), std::string(120, 'p')));
    sim.SetLogin(std::string(120, 'u'), std::string(120, 'p'));
    ControlSocket c;
    EXPECT_EQ(c.Open(kAddress, 18), 0);
}

TEST_F(SimServerTest, DataConnectionWithoutControlConnectionFailsAtOnce) {
    DataSocket data(nullptr);
    EXPECT_FALSE(data.Open());
    EXPECT_TRUE(Logged(LogError, "DataSocket::Open", "m_pControlSocket NULL"));
}

TEST_F(SimServerTest, ConnectToAClosedPortFails) {
    XAVCServer::ProtocolSettings s = XAVCServer::GetProtocolSettings();
    const uint16_t port = sim.Port();
    sim.Stop();
    s.controlPort = port;
    XAVCServer::SetProtocolSettings(s);
    ControlSocket c;
    EXPECT_EQ(c.Open(kAddress, 0), 2);
    EXPECT_FALSE(c.IsOpen());
    // The refused connect shows as writable; its error is what counts.
    EXPECT_TRUE(AnyLogContains("connect exception err"));
}

} // namespace
