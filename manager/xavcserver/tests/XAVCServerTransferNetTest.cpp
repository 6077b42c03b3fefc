// Transfers between two simulated servers, uploads and the retrieval of a
// file, with the faults of the data side.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <stdlib.h>
#include <fstream>
#include <iterator>
#include <thread>

#include "SimDataDigest.h"
#include "XAVCServerClass.h"
#include "XAVCServerTestSupport.h"

using namespace XAVCServer;

namespace {

const char* const kSecond = "127.0.0.3";

// Records the transfer ends the server object reports.
class EndRecorder : public FileTransferCallback {
public:
    struct End {
        int which;   // 0 complete, 1 error, 2 abort
        int32_t id;
        int32_t result;
    };
    void OnTransferComplete(int32_t id, int32_t result) override { Add({0, id, result}); }
    void OnTransferError(int32_t id, int32_t result) override { Add({1, id, result}); }
    void OnTransferAbort(int32_t id, int32_t result) override { Add({2, id, result}); }

    bool WaitFor(std::size_t count, int timeoutMs) {
        std::unique_lock<std::mutex> g(m_lock);
        return m_cv.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] { return m_ends.size() >= count; });
    }
    std::vector<End> Ends() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_ends;
    }

private:
    void Add(const End& e) {
        std::lock_guard<std::mutex> g(m_lock);
        m_ends.push_back(e);
        m_cv.notify_all();
    }
    std::mutex m_lock;
    std::condition_variable m_cv;
    std::vector<End> m_ends;
};

TransferEndpoint Endpoint(const char* host, const std::string& name) {
    TransferEndpoint e;
    std::strncpy(e.host, host, sizeof e.host - 1);
    std::strncpy(e.fileName, name.c_str(), sizeof e.fileName - 1);
    return e;
}

bool HasLine(const std::vector<std::string>& lines, const std::string& prefix) {
    for (const auto& l : lines)
        if (l.compare(0, prefix.size(), prefix) == 0) return true;
    return false;
}

// The manager drives the destination server (127.0.0.3, "dest"); the
// source server (127.0.0.2, "sim") sends. Both listen on one port number,
// as real servers all listen on port 21.
class TransferTest : public SimServerTest {
protected:
    void SetUp() override {
        SimServerTest::SetUp();
        for (int attempt = 0; attempt < 5 && !dest.Start(kSecond, sim.Port()); ++attempt) {
            sim.Stop();
            ASSERT_TRUE(sim.Start(kAddress, 0));
            Tune([](ProtocolSettings&) {});
        }
        ASSERT_EQ(dest.Port(), sim.Port());
        ProtocolSettings s = GetProtocolSettings();
        s.controlPort = sim.Port();
        SetProtocolSettings(s);
        ASSERT_EQ(server.Open(kSecond, 0), 0);
        server.SetTransferCallback(&ends);
    }
    void TearDown() override {
        sim.Model()->ReleasePause();
        dest.Stop();
        XAVCServer::XAVCServerClass::SetKnownAddresses(kAddress, {});
        SimServerTest::TearDown();
    }

    std::vector<std::string> DestLines() {
        std::vector<std::string> out;
        for (const auto& line : dest.Model()->ReceivedLines())
            if (line.rfind("USER ", 0) != 0 && line.rfind("PASS ", 0) != 0 && line != "TYPE I") out.push_back(line);
        return out;
    }

    // Waits (bounded) until the destination server reports this progress.
    int ProgressReaches(const std::string& name, int percent) {
        int last = -1;
        for (int i = 0; i < 200 && last != percent; ++i) {
            last = server.GetTransferProgress(name);
            if (last != percent) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return last;
    }

    SimControlServer dest;
    EndRecorder ends;
    XAVCServerClass server;
};

TEST_F(TransferTest, FileMovesBetweenServersWithProgress) {
    const uint64_t size = 8u << 20;
    sim.Model()->PutGeneratedFile("CLIP0001.MXF", size);
    SimTransferFaults faults;
    faults.pauseAtPercent = 50;
    sim.Model()->SetTransferFaults(faults);

    TransferIds ids;
    ASSERT_EQ(server.FileTransferWithCallback(Endpoint(kAddress, "CLIP0001.MXF"), Endpoint(kSecond, "IPT0001.MXF"), ids), 0);
    EXPECT_GT(ids.id, 0);

    // Held halfway: the destination reports the half it has.
    ASSERT_TRUE(sim.Model()->WaitUntilPaused(5000));
    // The server lists its transfers by file name without extension.
    EXPECT_EQ(ProgressReaches("IPT0001", 50), 50);
    const auto transfers = dest.Model()->Transfers();
    ASSERT_EQ(transfers.size(), 1u);
    EXPECT_EQ(ids.receiveSession, transfers[0].session);
    const auto sending = sim.Model()->Transfers();
    ASSERT_EQ(sending.size(), 1u);
    EXPECT_EQ(ids.sendSession, sending[0].session);
    const auto dstLines = DestLines();
    // A name the server does not list: 0, after asking for both groups of four.
    dest.Model()->ClearReceived();
    EXPECT_EQ(server.GetTransferProgress("IPT0001.MXF"), 0);
    ASSERT_EQ(dest.Model()->SiteCommands().size(), 2u);
    EXPECT_EQ(dest.Model()->SiteCommands()[0].frame, (std::vector<uint8_t>{0x30, 0x01, 0xF1, 0x30, 0x0F, 0x61}));
    EXPECT_EQ(dest.Model()->SiteCommands()[1].frame, (std::vector<uint8_t>{0x30, 0x01, 0xF1, 0x30, 0xF0, 0x42}));

    sim.Model()->ReleasePause();
    ASSERT_TRUE(ends.WaitFor(1, 10000));
    const auto got = ends.Ends();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].which, 0);
    EXPECT_EQ(got[0].id, ids.id);
    EXPECT_EQ(got[0].result, 0);

    SimStoredFile source, copy;
    ASSERT_TRUE(sim.Model()->File("CLIP0001.MXF", source));
    ASSERT_TRUE(dest.Model()->File("IPT0001.MXF", copy));
    EXPECT_EQ(copy.size, size);
    EXPECT_EQ(copy.digest, source.digest);

    // What each server was told, in order.
    const auto srcLines = CommandLines();
    ASSERT_GE(srcLines.size(), 4u);
    EXPECT_EQ(srcLines[0], "STAT InternalStorage1");
    EXPECT_EQ(srcLines[1], "CWD InternalStorage1");
    EXPECT_EQ(srcLines[2], "PASV");
    EXPECT_EQ(srcLines[3], "SITE REPF CLIP0001.MXF 0 0");
    EXPECT_TRUE(HasLine(dstLines, "CWD InternalStorage1"));
    bool portSeen = false;
    for (const auto& l : dstLines) portSeen = portSeen || l.rfind("PORT 127,0,0,2,", 0) == 0;
    EXPECT_TRUE(portSeen);
    EXPECT_TRUE(HasLine(dstLines, "STOR IPT0001.MXF"));

    // The object's own sessions were never touched by the transfer's.
    EXPECT_TRUE(server.IsConnected());
    EXPECT_TRUE(server.ConnectionStatus());
    EXPECT_TRUE(server.PlayOnly(1));
}

TEST_F(TransferTest, PartialSourceUsesTheRangeCommands) {
    sim.Model()->PutFile("PRORES.MOV", std::vector<uint8_t>(100000, 0x5A));
    TransferEndpoint source = Endpoint(kAddress, "PRORES.MOV");
    source.partial = 1;
    source.range[0] = 10;
    source.range[1] = -1;
    source.range[2] = 7;
    source.range[3] = 1;
    TransferIds ids;
    ASSERT_EQ(server.FileTransferWithCallback(source, Endpoint(kSecond, "IPT0002.MOV"), ids), 0);
    ASSERT_TRUE(ends.WaitFor(1, 10000));
    EXPECT_EQ(ends.Ends()[0].which, 0);
    EXPECT_TRUE(HasLine(CommandLines(), "SITE REPP PRORES.MOV 10 -1 7 1"));
    EXPECT_TRUE(HasLine(DestLines(), "SITE STPP IPT0002.MOV"));
    SimStoredFile copy;
    ASSERT_TRUE(dest.Model()->File("IPT0002.MOV", copy));
    EXPECT_EQ(copy.bytes, std::vector<uint8_t>(100000, 0x5A));
}

TEST_F(TransferTest, ClipOfTheFileListMovesAndJoinsTheDestinationsList) {
    SimClip clip;
    clip.fileName = "C0007";
    clip.fileId = 7;
    clip.length = 300;
    sim.Model()->AddClip(clip);
    std::vector<SimClip> added;
    dest.Model()->SetClipObserver([&](SimServerModel::ClipChange change, const SimClip& c) {
        if (change == SimServerModel::ClipChange::Added) added.push_back(c);
    });
    TransferIds ids;
    ASSERT_EQ(server.FileTransferWithCallback(Endpoint(kAddress, "C0007.mxf"), Endpoint(kSecond, "IPT7.mxf"), ids), 0);
    ASSERT_TRUE(ends.WaitFor(1, 10000));
    EXPECT_EQ(ends.Ends()[0].which, 0);
    SimStoredFile source, copy;
    ASSERT_TRUE(sim.Model()->File("C0007.mxf", source));
    ASSERT_TRUE(dest.Model()->File("IPT7.mxf", copy));
    EXPECT_EQ(copy.digest, source.digest);
    dest.Model()->SetClipObserver({});
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].fileName, "IPT7");
    // The new clip is in the destination's file list.
    std::vector<FileEntryTable> files;
    ASSERT_TRUE(server.GetFileInfoAll(files));
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].FileName(), "IPT7");
}

struct CutCase {
    const char* name;
    bool cutData;        // the data connection between the servers is reset
    int which;           // the callback that must come
    int32_t result;
};

TEST_F(TransferTest, CutHalfwayEndsWithItsCodeAndLeavesNoFile) {
    const CutCase cases[] = {
        {"data connection reset", true, 2, 1},     // the servers answer 426: aborted
        {"receiver control dropped", false, 1, 2}, // the watched connection is lost: failed
    };
    int expectedEnds = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = std::string("CUT") + (c.cutData ? "D" : "C") + ".MXF";
        sim.Model()->PutGeneratedFile("SRC.MXF", 4u << 20);
        SimTransferFaults faults;
        if (c.cutData)
            faults.cutDataAtPercent = 50;
        else
            faults.cutControlAtPercent = 50;
        (c.cutData ? sim : dest).Model()->SetTransferFaults(faults);

        TransferIds ids;
        ASSERT_EQ(server.FileTransferWithCallback(Endpoint(kAddress, "SRC.MXF"), Endpoint(kSecond, name), ids), 0);
        ++expectedEnds;
        ASSERT_TRUE(ends.WaitFor(std::size_t(expectedEnds), 15000));
        const auto end = ends.Ends().back();
        EXPECT_EQ(end.which, c.which);
        EXPECT_EQ(end.id, ids.id);
        EXPECT_EQ(end.result, c.result);

        SimStoredFile partial;
        EXPECT_FALSE(dest.Model()->File(name, partial)) << "half a file was kept";
        EXPECT_TRUE(server.IsConnected());
        EXPECT_TRUE(server.ConnectionStatus());
        EXPECT_TRUE(server.StopOnly(2));
        sim.Model()->SetTransferFaults({});
        dest.Model()->SetTransferFaults({});
    }
}

TEST_F(TransferTest, CompletionAlreadyInTheReceiveBufferIsSeen) {
    // The destination accepts and completes in one write: the completion
    // line arrives with the acceptance and waits in the connection's buffer.
    dest.AddRule({"STOR ", SimControlServer::Rule::Reply,
                  "150 Opening data connection, data session 9.\r\n226 Transfer complete.\r\n", 1});
    sim.Model()->PutFile("A.MXF", std::vector<uint8_t>(1000, 1));
    TransferIds ids;
    ASSERT_EQ(server.FileTransferWithCallback(Endpoint(kAddress, "A.MXF"), Endpoint(kSecond, "B.MXF"), ids), 0);
    EXPECT_EQ(ids.receiveSession, 9);
    ASSERT_TRUE(ends.WaitFor(1, 3000)) << "the buffered 226 was not seen";
    EXPECT_EQ(ends.Ends()[0].which, 0);
}

TEST_F(TransferTest, HostilePassiveNumbersAreRefusedAndNothingIsSent) {
    const char* replies[] = {
        "227 Entering Passive Mode (127,0,0,9,4,1)\r\n",          // not the sending server
        "227 Entering Passive Mode (10,0,0,1,4,1)\r\n",           // another network
        "227 Entering Passive Mode (127,0,0,2,256,1)\r\n",        // port byte out of range
        "227 Entering Passive Mode (127,0,0,2,4,4294967297)\r\n", // wraps a 32-bit number
        "227 Entering Passive Mode (383,0,0,2,4,1)\r\n",          // 383 & 255 == 127
        "227 Entering Passive Mode (127,0,0,2,0,0)\r\n",          // port 0
        "227 Entering Passive Mode (0127,0,0,2,4,1)\r\n",         // four digits
    };
    sim.Model()->PutFile("A.MXF", std::vector<uint8_t>(10, 1));
    for (const char* reply : replies) {
        SCOPED_TRACE(reply);
        sim.AddRule({"PASV", SimControlServer::Rule::Reply, reply, 1});
        sim.Model()->ClearReceived();
        dest.Model()->ClearReceived();
        TransferIds ids;
        EXPECT_EQ(server.FileTransferWithCallback(Endpoint(kAddress, "A.MXF"), Endpoint(kSecond, "B.MXF"), ids), 2);
        EXPECT_FALSE(HasLine(DestLines(), "PORT")) << "the receiver was told the address";
        EXPECT_FALSE(HasLine(DestLines(), "STOR"));
        EXPECT_FALSE(HasLine(CommandLines(), "SITE REPF"));
    }
    EXPECT_TRUE(Logged(LogError, "XAVCServerClass::FileTransferWithCallback", "PASV address refused"));
    EXPECT_TRUE(ends.Ends().empty());
    EXPECT_TRUE(server.IsConnected());
}

TEST_F(TransferTest, PassiveReplyVariantsStillMatch) {
    sim.Model()->PutFile("A.MXF", std::vector<uint8_t>(10, 1));
    // A reply without the period, with several blanks, after an unrelated line.
    sim.AddRule({"PASV", SimControlServer::Rule::Reply,
                 "100 Preparing.\r\n227 Entering Passive Mode   (127,0,0,2,1,2)\r\n", 1});
    TransferIds ids;
    // Nothing listens there, so the transfer fails later; the address went on unchanged.
    server.FileTransferWithCallback(Endpoint(kAddress, "A.MXF"), Endpoint(kSecond, "B.MXF"), ids);
    EXPECT_TRUE(HasLine(DestLines(), "PORT 127,0,0,2,1,2"));
}

struct StartCase {
    const char* name;
    bool onDest;
    const char* prefix;
    const char* reply;
    int32_t result;
    const char* message;
};

TEST_F(TransferTest, RefusedStartsReturnTheirCodes) {
    const StartCase cases[] = {
        {"store session full", true, "STOR ", "450 No session.\r\n", 1, "STOR session full"},
        {"store refused", true, "STOR ", "553 Not allowed.\r\n", 2, "send STOR failed"},
        {"send session full", false, "SITE REPF ", "550 No session.\r\n", 1, "RETR session full"},
        {"send time wait", false, "SITE REPF ", "426 Time wait.\r\n", 3, "RETR Timewait"},
        {"storage status", false, "STAT ", "550 No storage.\r\n", 2, "StorageSTAT failed"},
        {"directory", true, "CWD ", "550 No directory.\r\n", 2, "   sender CWD failed"},
        {"port refused", true, "PORT ", "500 Bad.\r\n", 2, "PORT failed"},
    };
    sim.Model()->PutFile("A.MXF", std::vector<uint8_t>(10, 1));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        (c.onDest ? dest : sim).AddRule({c.prefix, SimControlServer::Rule::Reply, c.reply, 1});
        TransferIds ids;
        EXPECT_EQ(server.FileTransferWithCallback(Endpoint(kAddress, "A.MXF"), Endpoint(kSecond, "B.MXF"), ids),
                  c.result);
        EXPECT_TRUE(Logged(LogError, "XAVCServerClass::FileTransferWithCallback", c.message));
        EXPECT_TRUE(server.IsConnected());
    }
    // A login refused by the source comes back as the login's own result.
    sim.SetGreeting("421 Too many sessions.\r\n");
    TransferIds ids;
    EXPECT_EQ(server.FileTransferWithCallback(Endpoint(kAddress, "A.MXF"), Endpoint(kSecond, "B.MXF"), ids), 1);
    EXPECT_TRUE(Logged(LogError, "XAVCServerClass::FileTransferWithCallback", "   Open10G failed"));
    EXPECT_TRUE(server.IsConnected());
    EXPECT_TRUE(ends.Ends().empty());
}

TEST_F(TransferTest, BadEndpointTextsSendNothing) {
    TransferEndpoint unterminated = Endpoint(kAddress, "A.MXF");
    std::memset(unterminated.fileName, 'A', sizeof unterminated.fileName);
    TransferEndpoint lineBreak = Endpoint(kAddress, "A.MXF\r\nDELE X");
    TransferEndpoint badHost = Endpoint("127.0.0.2; rm", "A.MXF");
    for (const TransferEndpoint* e : {&unterminated, &lineBreak, &badHost}) {
        TransferIds ids;
        EXPECT_EQ(server.FileTransferWithCallback(*e, Endpoint(kSecond, "B.MXF"), ids), 2);
    }
    EXPECT_TRUE(CommandLines().empty());
    EXPECT_EQ(sim.Connections(), 0);
}

TEST_F(TransferTest, AbortEndsARunningTransfer) {
    sim.Model()->PutGeneratedFile("LONG.MXF", 8u << 20);
    SimTransferFaults faults;
    faults.pauseAtPercent = 25;
    sim.Model()->SetTransferFaults(faults);
    TransferIds ids;
    ASSERT_EQ(server.FileTransferWithCallback(Endpoint(kAddress, "LONG.MXF"), Endpoint(kSecond, "C.MXF"), ids), 0);
    ASSERT_TRUE(sim.Model()->WaitUntilPaused(5000));
    EXPECT_TRUE(server.AbortTransfer(ids.receiveSession));
    EXPECT_TRUE(HasLine(DestLines(), "ABOR " + std::to_string(ids.receiveSession)));
    EXPECT_TRUE(Logged(LogInfo, "XAVCServerClass::AbortTransfer", "Data session no " + std::to_string(ids.receiveSession)));
    ASSERT_TRUE(ends.WaitFor(1, 10000));
    EXPECT_EQ(ends.Ends()[0].which, 2);
    SimStoredFile none;
    EXPECT_FALSE(dest.Model()->File("C.MXF", none));
}

TEST_F(TransferTest, DestroyingTheObjectStopsItsWaitsWithoutACallback) {
    sim.Model()->PutGeneratedFile("LONG.MXF", 8u << 20);
    SimTransferFaults faults;
    faults.pauseAtPercent = 10;
    sim.Model()->SetTransferFaults(faults);
    EndRecorder late;
    {
        XAVCServerClass other;
        ASSERT_EQ(other.Open(kSecond, 0), 0);
        other.SetTransferCallback(&late);
        TransferIds ids;
        ASSERT_EQ(other.FileTransferWithCallback(Endpoint(kAddress, "LONG.MXF"), Endpoint(kSecond, "D.MXF"), ids), 0);
        ASSERT_TRUE(sim.Model()->WaitUntilPaused(5000));
    }   // returns once its wait thread has seen the stop flag
    EXPECT_TRUE(Logged(LogInfo, "WaitThread::TerminateThread", "Called"));
    EXPECT_TRUE(late.Ends().empty());
}

TEST_F(TransferTest, DestroyingTheObjectStopsAWaitInsideADrippedLine) {
    // The sending server accepts, then sends a line one byte every 50 ms:
    // the wait must see its stop inside that line, not at its end.
    Tune([](ProtocolSettings& s) {
        s.readTimeoutMs = 5000;
        s.maxLineLength = 400;
    });
    sim.AddRule({"SITE REPF", SimControlServer::Rule::Drip, "150 Opening data connection, data session 7.\r\n", 1});
    EndRecorder late;
    std::chrono::steady_clock::time_point start;
    {
        XAVCServerClass other;
        ASSERT_EQ(other.Open(kSecond, 0), 0);
        other.SetTransferCallback(&late);
        TransferIds ids;
        ASSERT_EQ(other.FileTransferWithCallback(Endpoint(kAddress, "A.MXF"), Endpoint(kSecond, "E.MXF"), ids), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));   // the drip is under way
        start = std::chrono::steady_clock::now();
    }
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(ms, 1000);
    EXPECT_TRUE(late.Ends().empty());
}

// ---- uploads ----------------------------------------------------------------

class UploadTest : public SimServerTest {
protected:
    void SetUp() override {
        SimServerTest::SetUp();
        sim.Model()->SetPortType(3, 1);
        ASSERT_EQ(server.Open(kAddress, 0), 0);
        uint8_t record[1024];
        ASSERT_TRUE(server.TotalSystemStatusSense(record));   // learns the port types
        sim.Model()->ClearReceived();
    }
    XAVCServerClass server;
};

TEST_F(UploadTest, EachUploadSendsItsLineAndItsBytes) {
    const std::vector<uint8_t> data = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    std::vector<SetInfoEntry> info(3);
    info[2].bytes[23] = 0x77;
    std::vector<uint8_t> charSuper(2 * 308, 0xC5);

    struct Case {
        const char* verb;
        const char* argument;
        std::function<bool()> call;
        std::size_t size;
    };
    const std::vector<Case> cases = {
        {"VLSP", "PL01.vfl 2 0 0 1 0 01:00:00:00 00000000",
         [&] { return server.VflTransfer(2, 9, "PL01.vfl", "01:00:00:00", data.data(), 0); }, 9},
        {"VLSV", "PL02.vfl 2 0 0 1 0 00:00:10:00 00000000",
         [&] { return server.VflTransfer(2, 9, "PL02.vfl", "00:00:10:00", data.data(), 1); }, 9},
        {"VLAO", "PL01.vfl 2 1234", [&] { return server.VflOverwrite(2, 5, "PL01.vfl", 1234, data.data()); }, 5},
        {"CORP", "CO01.bin 4 0 100 250 1",
         [&] { return server.CutOutListTransfer(4, 100, 250, 9, "CO01.bin", data.data()); }, 9},
        {"CORT", "RT01.bin 4 0 1 1 1", [&] { return server.CutOutRtTableTransfer(4, 1, 7, "RT01.bin", data.data()); }, 7},
        {"SPDL", "5 300 0 0 SP01.bin", [&] { return server.SetStillPoints(5, 500, 9, "SP01.bin", data.data()); }, 9},
        {"SPCS", "3 12 CS01.bin", [&] { return server.SetQVRCharSuper(3, 12, "CS01.bin", charSuper); }, 616},
        {"SIDL", "sidl.bin", [&] { return server.SetInfoTransfer(info); }, 2400},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].verb);
        ASSERT_TRUE(cases[i].call());
        const auto uploads = sim.Model()->Uploads();
        ASSERT_EQ(uploads.size(), i + 1);
        EXPECT_EQ(uploads.back().verb, cases[i].verb);
        EXPECT_EQ(uploads.back().argument, cases[i].argument);
        EXPECT_EQ(uploads.back().data.size(), cases[i].size);
    }
    const auto uploads = sim.Model()->Uploads();
    EXPECT_EQ(uploads[0].data, data);
    EXPECT_EQ(uploads[2].data, std::vector<uint8_t>(data.begin(), data.begin() + 5));
    // Set information: the three records, then zero bytes to 2400.
    EXPECT_EQ(uploads[7].data[71], 0x77);
    EXPECT_EQ(std::count(uploads[7].data.begin() + 72, uploads[7].data.end(), 0), 2400 - 72);
    // Passive connection first, then the command line.
    const auto lines = CommandLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "PASV");
    EXPECT_EQ(lines.back(), "SITE SIDL sidl.bin");
}

TEST_F(UploadTest, RefusalsSendNoUpload) {
    const std::vector<uint8_t> data(16, 1);
    struct Case {
        const char* name;
        std::function<bool()> call;
        const char* tag;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"encoder port", [&] { return server.VflTransfer(3, 16, "A.vfl", "00:00:00:00", data.data(), 0); },
         "XAVCServerClass::VflTransfer", "not Dec Port"},
        {"port above 7", [&] { return server.VflOverwrite(8, 16, "A.vfl", 0, data.data()); },
         "XAVCServerClass::VflOverwrite", "not Dec Port"},
        {"cut-out to encoder", [&] { return server.CutOutListTransfer(3, 0, 1, 16, "C.bin", data.data()); },
         "XAVCServerClass::CutOutListTransfer", "Not DEC port"},
        {"no set information", [&] { return server.SetInfoTransfer({}); }, "XAVCServerClass::SetInfoTransfer",
         "Failed. Set Info Size Out of Bounds."},
        {"101 set information records",
         [&] { return server.SetInfoTransfer(std::vector<SetInfoEntry>(101)); }, "XAVCServerClass::SetInfoTransfer",
         "Failed. Set Info Size Out of Bounds."},
        {"nine superimpose records",
         [&] { return server.SetQVRCharSuper(1, 0, "CS.bin", std::vector<uint8_t>(9 * 308)); },
         "XAVCServerClass::SetQVRCharSuper", "Failed. Set Info Size Out of Bounds."},
        {"line break in a name",
         [&] { return server.VflTransfer(2, 16, "A.vfl\r\nDELE B", "00:00:00:00", data.data(), 0); },
         "XAVCServerClass::VflTransfer", "invalid argument"},
        {"NUL in a name",
         [&] { return server.SetStillPoints(2, 1, 16, std::string("S\0P", 3), data.data()); },
         "XAVCServerClass::SetStillPoints", "invalid argument"},
        {"line break in a cue-up text",
         [&] { return server.VflTransfer(2, 16, "A.vfl", "00\n", data.data(), 0); }, "XAVCServerClass::VflTransfer",
         "invalid argument"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim.Model()->ClearReceived();
        EXPECT_FALSE(c.call());
        EXPECT_TRUE(Logged(LogError, c.tag, c.message));
        EXPECT_FALSE(HasLine(CommandLines(), "PASV")) << "a data connection was asked for";
    }
    EXPECT_TRUE(sim.Model()->Uploads().empty());
}

TEST_F(UploadTest, MissingFinalReplyOrRefusedCommandFails) {
    const std::vector<uint8_t> data(16, 1);
    sim.AddRule({"SITE VLSP", SimControlServer::Rule::Reply, "550 Refused.\r\n", 1});
    EXPECT_FALSE(server.VflTransfer(2, 16, "A.vfl", "00:00:00:00", data.data(), 0));
    EXPECT_TRUE(Logged(LogError, "XAVCServerClass::VflTransfer", "Command send error"));
    sim.AddRule({"PASV", SimControlServer::Rule::Reply, "425 No data.\r\n", 1});
    EXPECT_FALSE(server.SetStillPoints(2, 1, 16, "S.bin", data.data()));
    EXPECT_TRUE(Logged(LogError, "XAVCServerClass::SetStillPoints", "Data socket open failed."));
    // The session stays in step afterwards.
    EXPECT_TRUE(server.PlayOnly(0));
    EXPECT_TRUE(server.SetStillPoints(2, 1, 16, "S.bin", data.data()));
}

TEST_F(UploadTest, TextualSiteCommands) {
    EXPECT_TRUE(server.SetQVRCharSuperInOut(2, 10, 20, 30, 40));
    EXPECT_TRUE(server.ModifyClipTc("CLIP.MXF", "01:00:00:00", "02:00:00:00"));
    sim.Model()->SetNextSkipFrames(0x120, 0x3456);
    int32_t start = -1, cut = -1;
    EXPECT_TRUE(server.VflNextSkip(2, 1, start, cut));
    EXPECT_EQ(start, 0x120);
    EXPECT_EQ(cut, 0x3456);
    const std::vector<std::string> want = {"SITE SPIO 2 10 20 30 40", "SITE MDTC CLIP.MXF 1 01:00:00:00 02:00:00:00",
                                           "SITE NXSP 2 1"};
    EXPECT_EQ(CommandLines(), want);
    sim.Model()->ClearReceived();
    EXPECT_FALSE(server.ModifyClipTc("CLIP.MXF", "01\r\n", "x"));
    EXPECT_TRUE(CommandLines().empty());
}

// ---- retrieval ------------------------------------------------------------

std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

bool Exists(const std::string& path) { return std::ifstream(path).good(); }

// A fresh folder of the test's own in the working folder.
std::string NewFolder() {
    char name[] = "retnXXXXXX";
    return ::mkdtemp(name) ? std::string(name) + "/" : std::string();
}

// Names in a folder besides the given one (temporary leftovers).
std::vector<std::string> Leftovers(const std::string& folder, const std::string& keep) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d)) {
            const std::string n = e->d_name;
            if (n != "." && n != ".." && folder + n != keep) names.push_back(n);
        }
        ::closedir(d);
    }
    return names;
}

TEST_F(UploadTest, RetrievedFileTakesItsNameOnlyWhenWhole) {
    const std::string dir = NewFolder();
    ASSERT_FALSE(dir.empty());
    const std::string out = dir + "thumb.mxf";
    std::vector<uint8_t> frame(300000);
    for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = uint8_t(i * 7);
    sim.Model()->PutFile("/InternalStorage1/C0001.MXF", frame);

    ASSERT_TRUE(server.SiteRetn("/InternalStorage1/C0001.MXF", 12, "0042", out));
    EXPECT_EQ(ReadAll(out), frame);
    EXPECT_TRUE(HasLine(CommandLines(), "SITE RETN /InternalStorage1/C0001.MXF 0042 12"));
    EXPECT_TRUE(Leftovers(dir, out).empty());

    // Cut halfway: false, the earlier file stays as it was, no partial file.
    SimTransferFaults faults;
    faults.cutDataAtPercent = 50;
    sim.Model()->SetTransferFaults(faults);
    EXPECT_FALSE(server.SiteRetn("/InternalStorage1/C0001.MXF", 0, "0042", out));
    EXPECT_EQ(ReadAll(out), frame);
    EXPECT_FALSE(server.SiteRetn("/InternalStorage1/C0001.MXF", 0, "0042", dir + "thumb2.mxf"));
    EXPECT_FALSE(Exists(dir + "thumb2.mxf"));
    EXPECT_TRUE(Leftovers(dir, out).empty());
    sim.Model()->SetTransferFaults({});

    // No such file: the command is refused, nothing written.
    EXPECT_FALSE(server.SiteRetn("/InternalStorage1/NONE.MXF", 0, "1", dir + "thumb3.mxf"));
    EXPECT_TRUE(Logged(LogError, "XAVCServerClass::SiteRetn", "Command send error"));
    EXPECT_FALSE(Exists(dir + "thumb3.mxf"));

    // Accepted, but no data and no completion: no file either.
    sim.AddRule({"SITE RETN", SimControlServer::Rule::Reply, "150 Opening.\r\n", 1});
    EXPECT_FALSE(server.SiteRetn("/InternalStorage1/C0001.MXF", 0, "0042", dir + "thumb4.mxf"));
    EXPECT_TRUE(Logged(LogError, "XAVCServerClass::SiteRetn", "Transfer complete response recv error"));
    EXPECT_FALSE(Exists(dir + "thumb4.mxf"));
    EXPECT_TRUE(Leftovers(dir, out).empty());
}

TEST_F(UploadTest, EmptyRetrievalStillWaitsForTheCompletion) {
    const std::string dir = NewFolder();
    sim.Model()->PutFile("EMPTY.MXF", {});
    ASSERT_TRUE(server.SiteRetn("EMPTY.MXF", 0, "1", dir + "empty.mxf"));
    EXPECT_TRUE(Exists(dir + "empty.mxf"));
    EXPECT_TRUE(ReadAll(dir + "empty.mxf").empty());
    EXPECT_TRUE(Leftovers(dir, dir + "empty.mxf").empty());
}

TEST_F(UploadTest, HostilePassivePortIsNotConnectedTo) {
    sim.Model()->PutFile("A.MXF", {1, 2, 3});
    sim.AddRule({"PASV", SimControlServer::Rule::Reply, "227 Entering Passive Mode (127,0,0,2,300,1)\r\n", 1});
    const std::string dir = NewFolder();
    EXPECT_FALSE(server.SiteRetn("A.MXF", 0, "1", dir + "h.mxf"));
    EXPECT_TRUE(Logged(LogError, "DataSocket::Open", "PASV Receive error"));
    EXPECT_FALSE(HasLine(CommandLines(), "SITE RETN"));
    EXPECT_TRUE(Leftovers(dir, "").empty());
}

// ---- faults of the simulated server ------------------------------------------

TEST_F(SimServerTest, RestartedServerIsSeenAndCanBeOpenedAgain) {
    XAVCServerClass server;
    ASSERT_EQ(server.Open(kAddress, 0), 0);
    const int logins = sim.Logins();
    ASSERT_TRUE(sim.Restart());
    EXPECT_FALSE(server.ConnectionStatus());
    EXPECT_FALSE(server.IsConnected());
    EXPECT_EQ(server.Open(kAddress, 0), 0);
    EXPECT_EQ(sim.Logins(), logins + 2);
    EXPECT_TRUE(server.PlayOnly(3));
}

TEST_F(SimServerTest, StatusReplyThatNeverComes) {
    XAVCServerClass server;
    ASSERT_EQ(server.Open(kAddress, 0), 0);
    sim.AddRule({"SITE DISK 0 0 3003f10110", SimControlServer::Rule::Silence, "", 1});
    uint8_t record[1024];
    EXPECT_FALSE(server.TotalSystemStatusSense(record));
    EXPECT_TRUE(Logged(LogError, "XAVCServerClass::SiteCmdSend", "Receive error"));
    // The command session was not involved.
    EXPECT_TRUE(server.PlayOnly(0));
}

TEST_F(SimServerTest, ConfigurationAnswersComeFromTheModel) {
    XAVCServerClass server;
    ASSERT_EQ(server.Open(kAddress, 0), 0);
    const std::array<uint8_t, 14> config = {5, 1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 1, 12, 1};
    sim.Model()->SetPortConfig(2, config);
    sim.Model()->SetCutOutMode(1, 3);
    sim.Model()->SetOptionBoards(0x01, 0x0A);
    sim.Model()->SetPortDropFrame(1, 1);
    std::array<uint8_t, 145> rxc{};
    for (std::size_t i = 0; i < rxc.size(); ++i) rxc[i] = uint8_t(i + 1);
    sim.Model()->SetRxcFormatRecord(rxc);

    uint8_t got[14] = {0};
    ASSERT_TRUE(server.PortConfig(2, got));
    EXPECT_TRUE(std::equal(config.begin(), config.end(), got));
    uint8_t mode = 9;
    ASSERT_TRUE(server.GetCutOutMode(1, mode));
    EXPECT_EQ(mode, 1);
    ASSERT_TRUE(server.GetCutOutMode(0, mode));
    EXPECT_EQ(mode, 0);
    uint8_t b1 = 0, b2 = 0;
    ASSERT_TRUE(server.OptionBoardExistInfoSense(b1, b2));
    EXPECT_EQ(b1, 0x01);
    EXPECT_EQ(b2, 0x0A);
    uint8_t df = 0;
    ASSERT_TRUE(server.PortDFFlag(1, df));
    EXPECT_EQ(df, 1);
    uint8_t record[145] = {0};
    ASSERT_TRUE(server.OrvikSystemFormatSense(record));
    EXPECT_TRUE(std::equal(rxc.begin(), rxc.end(), record));
}

TEST_F(SimServerTest, ClipChangesReachTheObserver) {
    std::vector<std::pair<SimServerModel::ClipChange, uint16_t>> seen;
    sim.Model()->SetClipObserver([&](SimServerModel::ClipChange change, const SimClip& c) {
        seen.push_back({change, c.fileId});
    });
    SimClip clip;
    clip.fileId = 5;
    clip.fileName = "C0005";
    sim.Model()->AddClip(clip);
    clip.length = 99;
    EXPECT_TRUE(sim.Model()->UpdateClip(clip));
    EXPECT_FALSE(sim.Model()->UpdateClip(SimClip()));
    EXPECT_TRUE(sim.Model()->RemoveClip(5));
    EXPECT_FALSE(sim.Model()->RemoveClip(5));
    sim.Model()->SetClipObserver({});
    using C = SimServerModel::ClipChange;
    const std::vector<std::pair<C, uint16_t>> want = {{C::Added, 5}, {C::Updated, 5}, {C::Removed, 5}};
    EXPECT_EQ(seen, want);
    EXPECT_TRUE(sim.Model()->Clips().empty());
}

} // namespace

TEST_F(UploadTest, RetrievalIsCappedInSizeAndTime) {
    const std::string dir = NewFolder();
    ASSERT_FALSE(dir.empty());
    sim.Model()->PutFile("/InternalStorage1/BIG.MXF", std::vector<uint8_t>(300000, 0x5A));

    // Larger than the cap: refused, nothing written.
    Tune([](ProtocolSettings& s) { s.maxRetrieveBytes = 100000; });
    EXPECT_FALSE(server.SiteRetn("/InternalStorage1/BIG.MXF", 0, "1", dir + "big.mxf"));
    EXPECT_TRUE(Logged(LogError, "XAVCServerClass::SiteRetn", "retrieved file too large"));
    EXPECT_FALSE(Exists(dir + "big.mxf"));
    EXPECT_TRUE(Leftovers(dir, "").empty());

    // Data that comes a byte at a time ends at the overall deadline, though
    // every single read is answered well within the read time-out.
    Tune([](ProtocolSettings& s) {
        s.maxRetrieveBytes = 1u << 20;
        s.retrieveDeadlineMs = 600;
    });
    sim.Model()->PutFile("/InternalStorage1/SLOW.MXF", std::vector<uint8_t>(2000, 0x11));
    SimTransferFaults faults;
    faults.dripDataEveryMs = 20;
    sim.Model()->SetTransferFaults(faults);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(server.SiteRetn("/InternalStorage1/SLOW.MXF", 0, "1", dir + "slow.mxf"));
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(ms, 2500);
    EXPECT_TRUE(Logged(LogError, "XAVCServerClass::SiteRetn", "retrieval deadline passed"));
    EXPECT_FALSE(Exists(dir + "slow.mxf"));
    sim.Model()->SetTransferFaults({});
    // The session is still usable afterwards.
    EXPECT_TRUE(server.PlayOnly(0));
}
