// What the manager builds, read back the way the simulated server reads it:
// edit lists in both layouts and the follow-up file, cut-out records,
// still points and character records.

#include "CharSuperRecord.h"
#include "CutOutControlData.h"
#include "CutoutCalculator.h"
#include "SimUploadRecords.h"
#include "StillPointFile.h"
#include "VFLObject.h"

#include <gtest/gtest.h>

namespace {

std::vector<uint8_t> bytesOf(const QByteArray& a) { return std::vector<uint8_t>(a.begin(), a.end()); }

VFLEntry clip(int in, int out, quint32 serial)
{
    VFLEntry e;
    e.file.serverSerial = serial;
    e.file.frameRate = 25;
    e.file.length = 1000;
    e.file.fileEntry = QByteArray(432, '\0');
    e.file.fileEntry[3] = char(in);
    e.inOffset = in;
    e.outOffset = out;
    return e;
}

} // namespace

TEST(UploadRoundTrip, EditListsInBothLayoutsReadBackAlike)
{
    VFLObject list;
    list.name = QStringLiteral("PL1");
    list.localServer = 0x11000001;
    for (int i = 0; i < 12; ++i)
        list.clips.append(clip(i, 100 + i, i == 5 ? 0x22000002u : 0x11000001u));
    list.clips[3].speed = 50;

    for (bool variable : {false, true}) {
        QByteArray header, file;
        QString error;
        ASSERT_TRUE(list.buildVflFile(&header, &file, &error, variable));
        SimEditList read;
        std::string why;
        ASSERT_TRUE(DecodeEditList(bytesOf(file), read, why)) << why;
        EXPECT_EQ(read.fixedLayout, !variable);
        EXPECT_EQ(read.receiveNeed, 2);
        ASSERT_EQ(read.remoteServers.size(), 1u);
        EXPECT_EQ(read.remoteServers[0].first, 0x22000002u);
        EXPECT_EQ(read.remoteServers[0].second, 1);
        ASSERT_EQ(read.tracks[0].size(), 12u);
        for (int i = 0; i < 12; ++i) {
            EXPECT_EQ(read.tracks[0][size_t(i)].entryNumber, i + 1);
            EXPECT_EQ(read.tracks[0][size_t(i)].in, i);
            EXPECT_EQ(read.tracks[0][size_t(i)].fileId, i);
        }
        EXPECT_EQ(read.tracks[0][3].playDurationBcd, 0x00000802u) << "101 frames at half speed: 202";
        ASSERT_EQ(read.tracks[8].size(), 12u);
        EXPECT_EQ(read.tracks[8][3].kind, 2) << "not at normal speed: mute";
    }

    QByteArray header, file, followUp;
    QString error;
    ASSERT_TRUE(list.buildVflFile(&header, &file, &error, true));
    list.clips.append(clip(20, 80, 0x11000001u));
    qint32 edit = -1;
    ASSERT_TRUE(list.buildAddClipVfl(header, &followUp, &edit));
    SimEditList read;
    std::string why;
    ASSERT_TRUE(DecodeEditList(bytesOf(followUp), read, why)) << why;
    EXPECT_TRUE(read.fixedLayout);
    ASSERT_EQ(read.tracks[0].size(), 2u);
    EXPECT_EQ(read.tracks[0][1].entryNumber, 13);
    EXPECT_EQ(read.tracks[0][1].in, 20);
}

TEST(UploadRoundTrip, CutOutStillPointAndCharacterData)
{
    CutoutCalculator calc;
    const CutOutKeyFrames frames = {{3000.f, 300.f, 400.f}, {1919.5f, 1079.5f, 100.f}};
    std::vector<SimCutOutRecord> cut;
    std::string why;
    ASSERT_TRUE(DecodeCutOutRecords(bytesOf(cutOutRecords(calc, frames, 2)), cut, why)) << why;
    ASSERT_EQ(cut.size(), 2u);
    for (size_t i = 0; i < cut.size(); ++i) {
        const CutOutValues v = convertCutOutKeyFrame(calc, frames[int(i)]);
        EXPECT_EQ(cut[i].pan, v.pan);
        EXPECT_EQ(cut[i].tilt, v.tilt);
        EXPECT_EQ(cut[i].zoom, v.zoom);
    }

    int written = 0;
    const QByteArray words = stillPointWords({{1, 0, 10}, {0, 1, 20}, {1, 1, 30}}, &written);
    std::vector<SimStillPoint> still;
    ASSERT_TRUE(DecodeStillPoints(bytesOf(words), still, why)) << why;
    ASSERT_EQ(still.size(), 3u);
    EXPECT_TRUE(still[0].stopForward && !still[0].stopReverse);
    EXPECT_EQ(still[1].frame, 20);
    EXPECT_TRUE(still[2].stopForward && still[2].stopReverse);

    QByteArray record(kCharSuperRecordSize, char(0x80));
    record[0] = 1;
    record.replace(charSuperLineTextOffset(2), 4, "caf\xE9");
    std::vector<SimCharSuper> chars;
    ASSERT_TRUE(DecodeCharSuperRecords(bytesOf(charSuperRecordForServer(record)), chars, why)) << why;
    EXPECT_EQ(chars[0].lines[2].substr(0, 4), "caf_");
}
