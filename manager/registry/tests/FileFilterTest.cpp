// Clip search filters: one table of records against criteria of every
// kind, the wrap of a timecode range past midnight, recordings still
// growing, and the combination of all filters.
#include <gtest/gtest.h>

#include <QMap>

#include "FileFilter.h"
#include "Timecode.h"

namespace {

qint32 tc(int h, int m, int s, int f) { return (h << 24) | (m << 16) | (s << 8) | f; }

qvr::ClipInfo clip(const QString &id, const QString &name)
{
    qvr::ClipInfo c;
    c.clipId = id;
    c.clipName = name;
    c.fileName = QStringLiteral("C") + id;
    c.frameRateCode = 25;
    c.startTc = tc(10, 0, 0, 0);
    c.length = 250;
    return c;
}

struct Case {
    const char *what;
    qint32 key;
    QString criterion;
    std::function<void(qvr::ClipInfo &)> setUp;
    bool expected;
};

}  // namespace

TEST(FileFilters, EachKindMatchesByItsRule)
{
    auto none = [](qvr::ClipInfo &) {};
    const QString cr = QString(QChar(13));
    const Case cases[] = {
        {"name is a case-sensitive substring", FilterKeyName, "abc", [](qvr::ClipInfo &c) { c.clipName = "xabcx"; }, true},
        {"name abc does not match ABCD", FilterKeyName, "abc", [](qvr::ClipInfo &c) { c.clipName = "ABCD"; }, false},
        {"keywords a, empty, b need a and b", FilterKeyKeywords, "a" + cr + cr + "b",
         [](qvr::ClipInfo &c) { c.keywords = QStringList{"b", "x", "a"}; }, true},
        {"keywords a, b fail without b", FilterKeyKeywords, "a" + cr + "b",
         [](qvr::ClipInfo &c) { c.keywords = QStringList{"a", "bb"}; }, false},
        {"keyword compare is whole and case-sensitive", FilterKeyKeywords, "Key",
         [](qvr::ClipInfo &c) { c.keywords = QStringList{"key"}; }, false},
        {"a lone carriage return sets no keyword condition", FilterKeyKeywords, cr, none, true},
        {"rating at the minimum", FilterKeyRating, "3", [](qvr::ClipInfo &c) { c.rating = 3; }, true},
        {"rating below the minimum", FilterKeyRating, "3", [](qvr::ClipInfo &c) { c.rating = 2; }, false},
        {"a rating that is not a number asks for 0", FilterKeyRating, "x", [](qvr::ClipInfo &c) { c.rating = -1; }, false},
        {"a rating that is not a number keeps 0", FilterKeyRating, "x", [](qvr::ClipInfo &c) { c.rating = 0; }, true},
        {"colour mask 5 in 7", FilterKeyColor, "5", [](qvr::ClipInfo &c) { c.color = 7; }, true},
        {"colour mask 5 in 5", FilterKeyColor, "5", [](qvr::ClipInfo &c) { c.color = 5; }, true},
        {"colour mask 5 not in 4", FilterKeyColor, "5", [](qvr::ClipInfo &c) { c.color = 4; }, false},
        {"from date on the day", FilterKeyDate, "2024-01-01/", [](qvr::ClipInfo &c) { c.date = "20240101"; }, true},
        {"from date the day before", FilterKeyDate, "2024-01-01/", [](qvr::ClipInfo &c) { c.date = "20231231"; }, false},
        {"from date with an unreadable record date", FilterKeyDate, "2024-01-01/", [](qvr::ClipInfo &c) { c.date = "bad"; }, false},
        {"to date on the day", FilterKeyDate, "/2024-01-31", [](qvr::ClipInfo &c) { c.date = "20240131"; }, true},
        {"to date the day after", FilterKeyDate, "/2024-01-31", [](qvr::ClipInfo &c) { c.date = "20240201"; }, false},
        {"to date alone keeps unreadable dates", FilterKeyDate, "/2024-01-31", [](qvr::ClipInfo &c) { c.date = ""; }, true},
        {"both bounds", FilterKeyDate, "2024-01-01/2024-01-31", [](qvr::ClipInfo &c) { c.date = "20240115"; }, true},
        {"timecode inside", FilterKeyTimecode, QString::number(tc(10, 0, 5, 0)), none, true},
        {"timecode at the first frame", FilterKeyTimecode, QString::number(tc(10, 0, 0, 0)), none, true},
        {"timecode at the last frame", FilterKeyTimecode, QString::number(tc(10, 0, 9, 24)), none, true},
        {"timecode one past the last frame", FilterKeyTimecode, QString::number(tc(10, 0, 10, 0)), none, false},
        {"timecode before the first frame", FilterKeyTimecode, QString::number(tc(9, 59, 59, 24)), none, false},
        {"memo is a case-sensitive substring", FilterKeyMemo, "note", [](qvr::ClipInfo &c) { c.memo = "a note"; }, true},
        {"memo differs in case", FilterKeyMemo, "note", [](qvr::ClipInfo &c) { c.memo = "NOTE"; }, false},
        {"archive 0 matches 0", FilterKeyArchiveStatus, "0", [](qvr::ClipInfo &c) { c.archiveStatus = 0; }, true},
        {"archive 0 matches 4", FilterKeyArchiveStatus, "0", [](qvr::ClipInfo &c) { c.archiveStatus = 4; }, true},
        {"archive 0 does not match 1", FilterKeyArchiveStatus, "0", [](qvr::ClipInfo &c) { c.archiveStatus = 1; }, false},
        {"archive 2 matches 1", FilterKeyArchiveStatus, "2", [](qvr::ClipInfo &c) { c.archiveStatus = 1; }, true},
        {"archive 2 matches 2", FilterKeyArchiveStatus, "2", [](qvr::ClipInfo &c) { c.archiveStatus = 2; }, true},
        {"archive 3 matches only 3", FilterKeyArchiveStatus, "3", [](qvr::ClipInfo &c) { c.archiveStatus = 4; }, false},
        {"clip number 123 matches 123F", FilterKeyClipNumber, "123", [](qvr::ClipInfo &c) { c.clipId = "123F"; }, true},
        {"clip number 123 does not match 124A", FilterKeyClipNumber, "123", [](qvr::ClipInfo &c) { c.clipId = "124A"; }, false},
        {"an empty criterion is off", FilterKeyName, "", [](qvr::ClipInfo &c) { c.clipName = "anything"; }, true},
        {"an unknown key is ignored", 42, "zzz", none, true},
    };
    for (const Case &c : cases) {
        qvr::ClipInfo record = clip(QStringLiteral("111A"), QStringLiteral("clip"));
        c.setUp(record);
        const ClipFilterSet filters(QMap<qint32, QString>{{c.key, c.criterion}});
        EXPECT_EQ(filters.match(record), c.expected) << c.what;
    }
}

TEST(FileFilters, TimecodeRangeWrapsPastMidnight)
{
    // First frame 23:59:50:00, last 00:00:10:00 at 25 frames.
    qvr::ClipInfo record = clip(QStringLiteral("111A"), QStringLiteral("night"));
    record.startTc = tc(23, 59, 50, 0);
    record.length = 20 * 25 + 1;
    const struct {
        qint32 at;
        bool expected;
    } cases[] = {{tc(0, 0, 5, 0), true},    {tc(23, 59, 55, 0), true}, {tc(0, 0, 10, 0), true},
                 {tc(0, 0, 10, 1), false}, {tc(12, 0, 0, 0), false}, {tc(23, 59, 49, 24), false}};
    for (const auto &c : cases) {
        const FileTCFilter filter(QString::number(c.at));
        EXPECT_EQ(filter.match(record), c.expected) << std::hex << c.at;
    }
}

TEST(FileFilters, GrowingRecordingTakesTheLengthOfItsRecordPort)
{
    qvr::RecordTrainInfo train;
    train.fileName = QStringLiteral("RT0005");
    train.frameRateCode = 25;
    train.startTc = tc(10, 0, 0, 0);
    train.length = 25;  // one second as listed
    train.recording = true;
    train.serverSerial = 0x15000002u;
    const QString at = QString::number(tc(10, 1, 0, 0));  // one minute in

    FileTCFilter listed(at);
    EXPECT_FALSE(listed.match(train)) << "without the port state the listed length holds";

    FileTCFilter growing(at);
    QStringList asked;
    growing.recordingLength = [&](const QString &serverId, const QString &fileName) -> qint64 {
        asked << serverId + QLatin1Char(':') + fileName;
        return 2 * 60 * 25;
    };
    EXPECT_TRUE(growing.match(train));
    EXPECT_EQ(asked, QStringList{QStringLiteral("15000002:RT0005")});

    train.recording = false;
    asked.clear();
    EXPECT_FALSE(growing.match(train)) << "a finished recording keeps its own length";
    EXPECT_TRUE(asked.isEmpty());
}

TEST(FileFilters, AllCriteriaTogetherAndTheRecordTrainSet)
{
    qvr::ClipInfo record = clip(QStringLiteral("123B"), QStringLiteral("Goal replay"));
    record.keywords = QStringList{"goal", "home"};
    record.rating = 4;
    record.color = 3;
    record.date = QStringLiteral("20240510");
    record.memo = QStringLiteral("second half");
    record.archiveStatus = 2;
    QMap<qint32, QString> all{{FilterKeyName, "Goal"},          {FilterKeyKeywords, "home"},
                              {FilterKeyRating, "4"},          {FilterKeyColor, "2"},
                              {FilterKeyDate, "2024-05-01/2024-05-31"},
                              {FilterKeyTimecode, QString::number(tc(10, 0, 1, 0))},
                              {FilterKeyMemo, "half"},         {FilterKeyArchiveStatus, "2"},
                              {FilterKeyClipNumber, "123"}};
    EXPECT_TRUE(ClipFilterSet(all).match(record));
    for (auto it = all.constBegin(); it != all.constEnd(); ++it) {
        QMap<qint32, QString> oneWrong = all;
        oneWrong[it.key()] = it.key() == FilterKeyDate ? QStringLiteral("2025-01-01/") : QStringLiteral("999");
        EXPECT_FALSE(ClipFilterSet(oneWrong).match(record)) << "key " << it.key();
    }

    // Record trains: only the timecode and date criteria count, and the
    // clip-only criteria pass a record that is not a clip.
    qvr::RecordTrainInfo train = record;
    EXPECT_TRUE(RecordTrainFilterSet(all).match(train));
    EXPECT_TRUE(FileNameFilter(QStringLiteral("zzz")).match(train));
    EXPECT_TRUE(FileClipNumberFilter(QStringLiteral("999")).match(train));
    all[FilterKeyDate] = QStringLiteral("2025-01-01/");
    EXPECT_FALSE(RecordTrainFilterSet(all).match(train));
}
