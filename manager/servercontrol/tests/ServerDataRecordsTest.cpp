// Bytes the server receives beside the edit lists: cut-out records from key
// frames (zoom clamp, part length), still-point words and the cleaned
// character superimposition record; and the files they are kept in.

#include "CharSuperRecord.h"
#include "CutOutControlData.h"
#include "CutoutCalculator.h"
#include "SdkTestSupport.h"
#include "ServerDataFiles.h"
#include "ServerFileInfo.h"
#include "StillPointFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <cstring>

namespace {

float floatAt(const QByteArray& bytes, int offset)
{
    const auto* p = reinterpret_cast<const quint8*>(bytes.constData()) + offset;
    const quint32 bits = quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3];
    float v = 0.f;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

ServerFileInfo fileAtRate(int rateCode, int scanType = 0)
{
    ServerFileInfo f;
    f.frameRate = rateCode;
    f.scanType = scanType;
    return f;
}

} // namespace

TEST(CutOutRecords, ZoomBelow107IsRaisedOnlyForA4096WideSource)
{
    struct Case {
        float zoom, width, expected;
    };
    const Case cases[] = {
        {50.f, 4096.f, 107.f}, {106.9f, 4096.f, 107.f}, {107.f, 4096.f, 107.f},
        {250.f, 4096.f, 250.f}, {50.f, 3840.f, 50.f},   {50.f, 4095.f, 50.f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cutOutZoomForSource(c.zoom, c.width), c.expected) << c.zoom << " at " << c.width;

    CutoutCalculator wide;
    ASSERT_TRUE(setCutOutPictureSizes(wide, 4096, 2160, 1920, 1080));
    const CutOutKeyFrames asked = {{2048.f, 1080.f, 50.f}}, raised = {{2048.f, 1080.f, 107.f}};
    EXPECT_EQ(cutOutRecords(wide, asked, 1), cutOutRecords(wide, raised, 1));

    CutoutCalculator uhd;
    EXPECT_NE(cutOutRecords(uhd, asked, 1), cutOutRecords(uhd, raised, 1))
        << "on a 3840-wide source 50 % is converted as it stands";
}

TEST(CutOutRecords, RecordIsTheViewAsBigEndianFloats)
{
    CutoutCalculator calc;
    const QByteArray r = cutOutRecords(calc, {{3000.f, 300.f, 400.f}}, 1);
    ASSERT_EQ(r.size(), 12);
    // A window well inside the picture keeps the aimed angles and zoom
    // (400 % of the focal 125/3 in single precision).
    EXPECT_NEAR(floatAt(r, 0), -0.013508f, 2e-5);
    EXPECT_NEAR(floatAt(r, 4), -0.009748f, 2e-5);
    EXPECT_EQ(r.mid(8, 4), QByteArray::fromHex("4326aaac"));
    EXPECT_EQ(quint8(r[0]), 0xBC);
    EXPECT_EQ(quint8(r[4]), 0xBC);
}

TEST(CutOutRecords, OnePartCarriesNinetySecondsOfKeyFrames)
{
    LogCapture log;
    CutoutCalculator calc;
    CutOutKeyFrames frames;
    for (int i = 0; i < 6000; ++i)
        frames.append({1000.f + i % 500, 800.f, 150.f});
    const CutOutListPart part = cutOutListPart(calc, QStringLiteral("012A"), fileAtRate(29), frames);
    EXPECT_EQ(part.keyFrames, 2700);
    EXPECT_EQ(part.records.size(), 2700 * 12);
    EXPECT_EQ(part.serverName, QStringLiteral("012A-0"));
    EXPECT_EQ(part.fileName, QStringLiteral("012A-0.bin"));
    EXPECT_TRUE(log.has(QStringLiteral("Cut out key frames beyond the first part are not sent. List : [012A], "
                                       "key frames : [6000], sent : [2700].")));

    struct Rate {
        int code, scanType, length;
    };
    for (const Rate r : {Rate{25, 0, 2250}, Rate{50, 0, 2250}, Rate{29, 2, 5400}, Rate{24, 0, 2160}})
        EXPECT_EQ(cutOutPartLength(fileAtRate(r.code, r.scanType)), r.length) << r.code;

    const CutOutListPart shortList = cutOutListPart(calc, QStringLiteral("PL"), fileAtRate(25), frames.mid(0, 10));
    EXPECT_EQ(shortList.keyFrames, 10);
}

TEST(CutOutRecords, PictureSizesReachTheCalculatorClamped)
{
    CutoutCalculator calc;
    EXPECT_FALSE(setCutOutPictureSizes(calc, 3840, 2160, 1920, 1080));
    ASSERT_TRUE(setCutOutPictureSizes(calc, 4096, 2160, 1920, 1080));
    EXPECT_EQ(calc.m_sourceWidth, 4096.f);
    EXPECT_FLOAT_EQ(calc.calculator().sourceCentreX(), 2047.f);
    // Too small a source is limited to the smallest extent the servers use.
    ASSERT_TRUE(setCutOutPictureSizes(calc, 1920, 1080, 1280, 720));
    EXPECT_FLOAT_EQ(calc.calculator().sourceCentreX(), 1919.5f);
    EXPECT_FLOAT_EQ(calc.calculator().sourceCentreY(), 857.5f);
}

TEST(CutOutRecords, ListFileIsWrittenUnderTheServersFolder)
{
    const QString folder = cutOutListFolder(QStringLiteral("11000001"));
    EXPECT_TRUE(folder.endsWith(QStringLiteral("Kuvo/QVRM/CutOutList/11000001"))) << folder.toStdString();
    ASSERT_TRUE(writeServerDataFile(folder, QStringLiteral("012A-0.bin"), QByteArray("abc")));
    ASSERT_TRUE(writeServerDataFile(folder, QStringLiteral("012A-0.bin"), QByteArray("de")));
    QFile f(folder + QStringLiteral("/012A-0.bin"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("de"));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 1) << "no temporary file is left";

    // Names come from clients: none may leave the folder.
    for (const char* bad : {"", "../x.bin", "a/b.bin", "a\\b.bin", "..", "x..bin"})
        EXPECT_FALSE(writeServerDataFile(folder, QString::fromLatin1(bad), QByteArray("z"))) << bad;
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 1);
    EXPECT_EQ(vflFileName(QString()), QStringLiteral("PL"));
    EXPECT_EQ(vflFileName(QStringLiteral("PL007")), QStringLiteral("PL007"));
}

TEST(StillPointWords, DirectionBitsFrameMaskAndLimit)
{
    struct Case {
        StillPoint point;
        const char* hex;  // empty: left out
    };
    const Case cases[] = {
        {{0, 1, 100}, "80000064"},
        {{1, 0, 100}, "40000064"},
        {{1, 1, 100}, "00000064"},
        {{0, 0, 100}, ""},
        {{1, 1, 0x1FFFFFFF}, "0fffffff"},
        {{0, 1, -1}, "8fffffff"},
    };
    for (const Case& c : cases) {
        int written = -1;
        const QByteArray words = stillPointWords({c.point}, &written);
        EXPECT_EQ(words.toHex(), QByteArray(c.hex)) << c.hex;
        EXPECT_EQ(written, int(words.size() / 4));
    }

    QVector<StillPoint> many(350, StillPoint{1, 1, 7});
    many[0] = StillPoint{0, 0, 1};  // skipped, does not count
    int written = 0;
    const QByteArray words = stillPointWords(many, &written);
    EXPECT_EQ(written, 300);
    EXPECT_EQ(words.size(), 1200);
    EXPECT_EQ(stillPointFileName(3), QStringLiteral("port3-spdl.bin"));
    EXPECT_TRUE(vflFolder(QStringLiteral("11000001")).endsWith(QStringLiteral("Kuvo/QVRM/VFL/11000001")));
}

TEST(CharSuperRecordForServer, BytesAboveTheEmptyCellMarkBecomeUnderscoresInTextsOnly)
{
    QByteArray record(kCharSuperRecordSize, char(0x80));
    record[4] = char(0xFF);            // in value
    record[24] = char(0xE9);           // title: not a text line
    record[48] = char(0xE9);           // line 0, column 0
    record[48 + 39] = char(0x81);      // line 0, column 39
    record[268 + 5] = char(0xC3);      // line 5
    record[44] = char(0xE5);           // line code 4 style byte in the code slot
    const QByteArray out = charSuperRecordForServer(record);
    ASSERT_EQ(out.size(), kCharSuperRecordSize);
    EXPECT_EQ(out[48], '_');
    EXPECT_EQ(out[87], '_');
    EXPECT_EQ(out[273], '_');
    EXPECT_EQ(quint8(out[49]), 0x80);
    EXPECT_EQ(quint8(out[4]), 0xFF);
    EXPECT_EQ(quint8(out[24]), 0xE9);
    EXPECT_EQ(quint8(out[44]), 0xE5);
    EXPECT_EQ(charSuperRecordForServer(QByteArray(10, 'a')).size(), kCharSuperRecordSize);
}
