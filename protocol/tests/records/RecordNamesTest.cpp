// Codec, resolution, frame-rate and date texts of a record, its current
// length and current timecode.

#include "RecordTrainInfo.h"

#include <gtest/gtest.h>

using qvr::RecordTrainInfo;

namespace {

RecordTrainInfo completeRecord()
{
    RecordTrainInfo r;
    r.fileName = "RT0001";
    r.frameRateCode = 30;
    r.baseRateCode = 30;
    r.startTc = 0x0A000000;
    r.value5 = 0;
    r.width = 1920;
    r.height = 1080;
    r.date = "20250131";
    r.time = "1423";
    return r;
}

struct ProviderReset {
    ~ProviderReset() { setRecordTrainLengthProvider(nullptr); }
};

} // namespace

TEST(RecordNames, Codec)
{
    const std::pair<int, const char *> rows[] = {{5, "XAVC"},          {6, "DNxHD"},
                                                 {7, "ProRes"},        {8, "HFR-DATA"},
                                                 {0, "Unknown Codec"}, {9, "Unknown Codec"},
                                                 {-1, "Unknown Codec"}};
    for (const auto &row : rows) {
        RecordTrainInfo r;
        r.codec = row.first;
        EXPECT_EQ(r.codecName(), QString(row.second)) << row.first;
    }
}

TEST(RecordNames, Resolution)
{
    struct Row {
        quint32 width, height;
        const char *text;
    } rows[] = {{1280, 720, "720P"},        {0, 720, "720P"},     {1920, 1080, "HD"},
                {2048, 1080, "2K"},         {3840, 2160, "QFHD"}, {4096, 2160, "4K"},
                {1440, 1080, "Unknown Resolution"}, {1920, 2160, "Unknown Resolution"},
                {0, 0, "Unknown Resolution"}};
    for (const Row &row : rows) {
        RecordTrainInfo r;
        r.width = row.width;
        r.height = row.height;
        EXPECT_EQ(r.resolutionName(), QString(row.text)) << row.width << "x" << row.height;
    }
}

TEST(RecordNames, FrameRate)
{
    struct Row {
        quint32 rateCode, base;
        qint32 scan;
        quint32 ratio;
        const char *text;
    } rows[] = {
        {59, 29, 2, 4, "59.94p 4x"}, {50, 25, 0, 1, "50i"},   {24, 24, 0, 1, "24i"},
        {24, 24, 1, 1, "24p"},       {23, 23, 2, 1, "23.98p"}, {23, 23, 0, 1, "23.98i"},
        {29, 29, 1, 1, "29.97p"},    {59, 29, 0, 1, "59.94i"}, {25, 25, 1, 1, "25p"},
        {50, 25, 2, 1, "50p"},       {30, 30, 1, 1, "30p"},    {60, 30, 2, 1, "60p"},
        {60, 60, 0, 1, "60i"},       {30, 30, 3, 0, "30p"},    {30, 30, 1, 2, "30p 2x"},
        {0, 29, 2, 4, "Unkown"},
    };
    for (const Row &row : rows) {
        RecordTrainInfo r;
        r.frameRateCode = row.rateCode;
        r.baseRateCode = row.base;
        r.scan = row.scan;
        r.frameRatio = row.ratio;
        EXPECT_EQ(r.frameRateText(), QString(row.text)) << row.text;
    }
}

TEST(RecordNames, CompletenessAndDateText)
{
    EXPECT_TRUE(completeRecord().isComplete());
    EXPECT_EQ(completeRecord().formatText(), QString("2025/01/31 14:23"));
    EXPECT_EQ(completeRecord().creationDateText(), QString("2025/01/31 14:23"));

    RecordTrainInfo noTime = completeRecord();
    noTime.time.clear();
    EXPECT_EQ(noTime.formatText(), QString("Unknown"));

    auto incomplete = [](void (*spoil)(RecordTrainInfo &)) {
        RecordTrainInfo r = completeRecord();
        spoil(r);
        return r;
    };
    const RecordTrainInfo spoiled[] = {
        incomplete([](RecordTrainInfo &r) { r.frameRateCode = 0; }),
        incomplete([](RecordTrainInfo &r) { r.fileName.clear(); }),
        incomplete([](RecordTrainInfo &r) { r.startTc = -1; }),
        incomplete([](RecordTrainInfo &r) { r.value5 = -1; }),
        incomplete([](RecordTrainInfo &r) { r.width = 0; }),
        incomplete([](RecordTrainInfo &r) { r.height = 0; }),
    };
    for (const RecordTrainInfo &r : spoiled) {
        EXPECT_FALSE(r.isComplete());
        EXPECT_EQ(r.formatText(), QString());
        EXPECT_EQ(r.currentTc(), -1);
    }
    RecordTrainInfo noRate = completeRecord();
    noRate.frameRateCode = 0;
    EXPECT_EQ(noRate.frameRateText(), QString("Unkown"));
}

TEST(RecordNames, CurrentTimecodeFollowsTheLength)
{
    RecordTrainInfo r = completeRecord();
    r.length = 30;
    EXPECT_EQ(quint32(r.currentTc()), 0x0A00001Du); // 10:00:00:29

    r.startTc = 0;
    r.length = 0;
    EXPECT_EQ(quint32(r.currentTc()), 0x173B3B1Du); // 23:59:59:29

    // drop frame: three frames from 00:00:59:28 end on 00:01:00:02
    RecordTrainInfo df = completeRecord();
    df.frameRateCode = 29;
    df.dropFrame = true;
    df.startTc = 0x00003B1C; // 00:00:59:28
    df.length = 3;
    EXPECT_EQ(quint32(df.currentTc()), 0x00010002u);
}

TEST(RecordNames, CurrentLengthComesFromTheProvider)
{
    ProviderReset reset;
    RecordTrainInfo r = completeRecord();
    r.length = 30;
    EXPECT_EQ(currentRecordTrainLength(r, false), 30);

    bool seenFlag = false;
    setRecordTrainLengthProvider([&seenFlag](const RecordTrainInfo &rec, bool flag) {
        seenFlag = flag;
        return int(rec.length) * 2;
    });
    EXPECT_EQ(currentRecordTrainLength(r, true), 60);
    EXPECT_TRUE(seenFlag);
    EXPECT_EQ(quint32(r.currentTc()), 0x0A00011Du); // 60 frames: 10:00:01:29
    EXPECT_FALSE(seenFlag);                          // currentTc asks with the flag clear

    setRecordTrainLengthProvider([](const RecordTrainInfo &, bool) { return -5; });
    EXPECT_EQ(currentRecordTrainLength(r, false), 0);
}

TEST(RecordNames, ServerIdAndUmidTexts)
{
    RecordTrainInfo r;
    EXPECT_EQ(r.serverIdText(), QString("ffffffff"));
    r.serverSerial = 0x1A;
    EXPECT_EQ(r.serverIdText(), QString("0000001a"));
    EXPECT_EQ(qvr::umidText(QByteArray("\x06\x0A\xFF", 3)), QString("060aff"));
}

#include "ServerInfo.h"
#include "TranscodeTaskInfo.h"

TEST(RecordNames, UpdateValueTexts)
{
    EXPECT_EQ(qvr::joinNumbers({1, 3, 5}), QString("1;3;5"));
    EXPECT_EQ(qvr::joinNumbers({-2}), QString("-2"));
    EXPECT_EQ(qvr::joinNumbers({}), QString(""));
    bool ok = false;
    EXPECT_EQ(qvr::splitNumbers("1;3;5", &ok), (QVector<qint32>{1, 3, 5}));
    EXPECT_TRUE(ok);
    EXPECT_EQ(qvr::splitNumbers("", &ok), QVector<qint32>());
    EXPECT_TRUE(ok);
    EXPECT_EQ(qvr::splitNumbers("1;x;5", &ok), (QVector<qint32>{1, 5}));
    EXPECT_FALSE(ok);
    EXPECT_EQ(qvr::flagText(true), QString("true"));
    EXPECT_EQ(qvr::flagText(false), QString("false"));
}

TEST(RecordNames, TranscodeStateTexts)
{
    const char *const names[] = {"Queued", "Starting", "Started", "Processing", "Completed", "Canceled", "Failed"};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(TranscodeTaskInfo::stateText(i), QString(names[i]));
        EXPECT_EQ(TranscodeTaskInfo::stateOfText(names[i]), i);
    }
    EXPECT_TRUE(TranscodeTaskInfo::stateText(7).isEmpty());
    EXPECT_EQ(TranscodeTaskInfo::stateOfText("Cancelled"), -1);
}
