// A total system status reply typed by hand from the reply's layout (not
// made by the simulated server, which shares the decoder's idea of it): the
// manager must read every field of it where the layout puts it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ServerStatusClass.h"
#include "XAVCServerClass.h"
#include "XAVCServerTestSupport.h"

using namespace XAVCServer;

namespace {

// One reply frame: 30, count FF, F1 01, 255 data bytes, a sum byte. Each
// group below is one field; the rest of the 255 bytes are zero.
std::string GoldenReplyLine() {
    std::string data =
        // ---- head, bytes 0..28
        "000000000000000000000000000000"   // 0..14
        "03"                               // 15 error update counter
        "09"                               // 16 total errors
        "0000000000"                       // 17..21
        "a001"                             // 22..23 storage execution: in progress
        "0000000000"                       // 24..28
        // ---- port 0: an encoder recording REC0001
        "01"                               // 0 port type: encoder
        "00"                               // 1
        "15302010"                         // 2..5 first timecode 10:20:30:15, frames first
        "00000000"                         // 6..9
        "00000001"                         // 10..13 second timecode 01:00:00:00
        "d2040000"                         // 14..17 position 1234
        "e80300"                           // 18..20 speed +1000
        "00" "02" "00"                     // 21, 22 state bits A (recording), 23 state bits B
        "000000000000"                     // 24..29
        "80"                               // 30 bit 7: busy
        "000000000000"                     // 31..36
        "ffffffff"                         // 37..40 owner serial: this server
        "00"                               // 41 a file is loaded, its name follows
        "5245433030303100"                 // "REC0001" NUL
        "78563412"                         // the word after the name
        "01"                               // and its flag byte
        "eeeeeeeeeeeeeeeeee"               // nine bytes never read
        // ---- port 1: a decoder shuttling backwards, nothing loaded
        "02"                               // 0 port type: decoder
        "00"                               // 1
        "00010000"                         // 2..5 first timecode 00:00:01:00
        "00000000"                         // 6..9
        "00000000"                         // 10..13
        "00000000"                         // 14..17 position 0
        "d00780"                           // 18..20 speed -2000
        "00" "20" "11"                     // 21, 22 A: playing, 23 B: playing and shuttle
        "000000000000"                     // 24..29
        "00"                               // 30
        "000000000000"                     // 31..36
        "78563412"                         // 37..40 owner serial 0x12345678
        "ff"                               // 41 no file loaded
        "00000000" "00"                    // the word and the flag byte
        "dddddddddddddddddd";              // nine bytes never read
    data += std::string(2 * 255 - data.size(), '0');
    return "200 30fff101" + data + "00\r\n";
}

class TotalStatusGolden : public SimServerTest {
protected:
    XAVCServerClass server;
};

} // namespace

TEST_F(TotalStatusGolden, EveryFieldIsReadWhereTheLayoutPutsIt) {
    namespace T = TotalSystemStatus;
    ASSERT_EQ(server.Open(kAddress, 0), 0);
    sim.AddRule({"SITE DISK 0 0 3003f1011010ff", SimControlServer::Rule::Reply, GoldenReplyLine(), 1});
    uint8_t record[T::kSize];
    std::memset(record, 0x5A, sizeof record);
    ASSERT_TRUE(server.TotalSystemStatusSense(record));

    // Head.
    EXPECT_EQ(record[T::kErrorUpdateCounter], 0x03);
    EXPECT_EQ(record[T::kTotalErrors], 0x09);
    EXPECT_EQ(record[T::kStorageExec], 0xA0);
    EXPECT_EQ(record[T::kStorageExec + 1], 0x01);
    EXPECT_EQ(record[0], 0x00);
    EXPECT_EQ(record[T::kPortRecords - 1], 0x00) << "bytes between the head and the ports stay zero";

    // Port 0, as bytes of its record ...
    const uint8_t* p0 = record + T::kPortRecords;
    const uint8_t type0[4] = {0x01, 0, 0, 0};
    EXPECT_EQ(std::memcmp(p0 + T::kPortType, type0, 4), 0);
    const uint8_t tc0[4] = {0x15, 0x30, 0x20, 0x10};
    EXPECT_EQ(std::memcmp(p0 + T::kFirstTimecode, tc0, 4), 0);
    const uint8_t tc1[4] = {0x00, 0x00, 0x00, 0x01};
    EXPECT_EQ(std::memcmp(p0 + T::kSecondTimecode, tc1, 4), 0);
    EXPECT_EQ(p0[T::kStateBitsA], 0x02);
    EXPECT_EQ(p0[T::kBusyFlag], 0x80);
    EXPECT_EQ(p0[T::kNameFlag], 0x00);
    EXPECT_STREQ(reinterpret_cast<const char*>(p0 + T::kName), "REC0001");
    const uint8_t trail[4] = {0x78, 0x56, 0x34, 0x12};
    EXPECT_EQ(std::memcmp(p0 + T::kTrailWord, trail, 4), 0);
    EXPECT_EQ(p0[T::kTrailFlag], 0x01);

    // ... and as the status store reads it.
    PortStatusRec s0;
    s0.fromPortRecord(p0);
    EXPECT_EQ(s0.type, 1);
    EXPECT_EQ(s0.state, 5) << "recording";
    EXPECT_EQ(s0.position, 1234);
    EXPECT_EQ(s0.speed, 1000);
    EXPECT_EQ(s0.flag36, 1);
    EXPECT_EQ(s0.flag117, 1);
    EXPECT_EQ(s0.ownerSerial, -1);
    EXPECT_EQ(s0.loadedName, QStringLiteral("REC0001"));
    EXPECT_EQ(s0.firstTcText, QStringLiteral("10203015"));
    EXPECT_EQ(s0.secondTcText, QStringLiteral("01000000"));

    const uint8_t* p1 = record + T::kPortRecords + T::kPortRecordSize;
    PortStatusRec s1;
    s1.fromPortRecord(p1);
    EXPECT_EQ(s1.type, 2);
    EXPECT_EQ(s1.state, 2) << "shuttle";
    EXPECT_EQ(s1.speed, -2000);
    EXPECT_EQ(s1.position, 0);
    EXPECT_EQ(s1.flag36, 0);
    EXPECT_EQ(s1.flag117, 0) << "the nine skipped bytes of port 0 are not port 1's";
    EXPECT_EQ(s1.ownerSerial, 0x12345678);
    EXPECT_TRUE(s1.loadedName.isEmpty());
    EXPECT_EQ(s1.firstTcText, QStringLiteral("00000100"));

    // The port table follows the reply too.
    EXPECT_TRUE(server.PortStatus(0)->IsEncPort());
    EXPECT_EQ(server.PortStatus(0)->CurrentFileName(), "REC0001");
    EXPECT_TRUE(server.PortStatus(1)->IsDecPort());
    EXPECT_EQ(server.PortStatus(1)->CurrentFileName(), "");
}
