// Character superimposition records rendered from a port's on-screen
// display layout, and the layout changes of whole layouts and single items.

#include "MonitorOsd.h"

#include <gtest/gtest.h>

#include <QBuffer>

namespace {

OsdItem textItem(int row, int start, int end, const QString& text)
{
    OsdItem item;
    item.row = row;
    item.startColumn = start;
    item.endColumn = end;
    item.text = text;
    return item;
}

QByteArray line(const QByteArray& record, int n) { return record.mid(48 + 44 * n, 40); }

QString noTokens(int) { return QString(); }

// The record of a layout with nothing but empty cells and the line codes.
QByteArray blankRecord(bool cells = false)
{
    QByteArray r(308, '\0');
    r[0] = 1;
    r[1] = 1;
    r.replace(4, 16, QByteArray(16, char(0xFF)));
    r.replace(24, 20, QByteArray(20, char(0x80)));
    const quint8 codes[6] = {0x08, 0x2A, quint8(cells ? 0x4C : 0x3B), 0xD4, 0xE5, 0xF6};
    for (int n = 0; n < 6; ++n) {
        r[44 + 44 * n] = char(codes[n]);
        r.replace(48 + 44 * n, 40, QByteArray(40, char(0x80)));
    }
    return r;
}

} // namespace

TEST(MonitorOsdRecord, EmptyLayoutIsAllZero)
{
    EXPECT_EQ(renderCharSuperRecord({}, noTokens), QByteArray(308, '\0'));
}

TEST(MonitorOsdRecord, TitleTextsAndNumbers)
{
    OsdPortLayout layout;
    layout.insert(0, textItem(0, 0, 39, QStringLiteral("CAMERA A")));
    layout.insert(107, textItem(0, 0, 39, QStringLiteral("258")));
    layout.insert(108, textItem(0, 0, 39, QStringLiteral("-2")));
    layout.insert(20, textItem(2, 5, 14, QStringLiteral("ABCDEFGHIJKL")));
    const QByteArray r = renderCharSuperRecord(layout, noTokens);

    QByteArray expected = blankRecord();
    expected[21] = char(0xE5);
    expected.replace(24, 8, "CAMERA A");
    expected.replace(4, 4, QByteArray::fromHex("00000102"));
    expected.replace(8, 4, QByteArray::fromHex("fffffffe"));
    expected.replace(48 + 88 + 5, 10, "ABCDEFG...");
    EXPECT_EQ(r.toHex(), expected.toHex());

    layout[0].text = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXY");  // 25 characters
    EXPECT_EQ(renderCharSuperRecord(layout, noTokens).mid(24, 20), QByteArray("ABCDEFGHIJKLMNOPQ..."));
}

TEST(MonitorOsdRecord, CellsRollSecondsTokensAndOverflow)
{
    OsdPortLayout layout;
    layout.insert(110, textItem(1, 2, 39, QStringLiteral("AB;CDEFGHIJ;;X")));
    layout.insert(50, textItem(3, 0, 4, QStringLiteral("5:3")));
    OsdItem tokenItem = textItem(4, 0, 9, QStringLiteral("ignored"));
    tokenItem.useToken = true;
    tokenItem.tokenOffset = 1;
    layout.insert(30, tokenItem);
    layout.insert(40, textItem(5, 35, 39, QStringLiteral("OK")));
    layout.insert(41, textItem(5, 38, 45, QStringLiteral("TOOLONG")));  // runs past column 40
    const QByteArray r = renderCharSuperRecord(layout, [](int key) {
        return key == 31 ? QStringLiteral("TC %tc") : QString();
    });

    EXPECT_EQ(quint8(r[44 + 88]), 0x4C);
    QByteArray cells(40, char(0x80));
    cells.replace(2, 2, "AB");
    cells.replace(9, 6, "CDE...");
    cells.replace(23, 1, "X");
    EXPECT_EQ(line(r, 1).toHex(), cells.toHex());
    EXPECT_EQ(r[2], 5);
    EXPECT_EQ(r[3], 3);
    EXPECT_EQ(line(r, 3).left(5), QByteArray("5:3") + QByteArray(2, char(0x80)));
    EXPECT_EQ(line(r, 4).left(7), QByteArray("TC %tc") + char(0x80));
    QByteArray last(40, char(0x80));
    last.replace(35, 2, "OK");
    last.replace(38, 2, QByteArray(2, '\0'));
    EXPECT_EQ(line(r, 5).toHex(), last.toHex());
}

TEST(MonitorOsdRecord, ItemSixtyFiveShowsItsTokenOnlyWithInOutOrTheSwitchItems)
{
    OsdItem redraw = textItem(0, 0, 9, QStringLiteral("plain"));
    redraw.tokenOffset = 2;
    const OsdTokenLookup tokens = [](int key) { return key == 67 ? QStringLiteral("Left %pl_rem") : QString(); };

    OsdPortLayout layout;
    layout.insert(65, redraw);
    EXPECT_EQ(line(renderCharSuperRecord(layout, tokens), 0).left(6), QByteArray("plain") + char(0x80));
    layout.insert(103, textItem(9, 0, 0, QString()));
    EXPECT_EQ(line(renderCharSuperRecord(layout, tokens), 0).left(10), QByteArray("Left %p..."));
    layout.remove(103);
    layout.insert(107, textItem(0, 0, 0, QStringLiteral("12")));
    EXPECT_EQ(line(renderCharSuperRecord(layout, tokens), 0).left(10), QByteArray("Left %p..."));
}

TEST(MonitorOsdLayout, NewLayoutKeepsTheRollSettingAndItemsChangeByMask)
{
    MonitorOsdLayout osd;
    OsdLayout first;
    first[2].insert(50, textItem(0, 0, 4, QStringLiteral("5:3")));
    EXPECT_EQ(osd.replace(first), QList<int>{2});
    OsdLayout second;
    second[2].insert(50, textItem(0, 0, 4, QString()));
    second[2].insert(7, textItem(1, 0, 9, QStringLiteral("old")));
    second[1].insert(7, textItem(1, 0, 9, QStringLiteral("x")));
    EXPECT_EQ(osd.replace(second), (QList<int>{1, 2}));
    const QByteArray r = osd.records({2}, noTokens).value(2);
    EXPECT_EQ(r[2], 5);
    EXPECT_EQ(r[3], 3);

    QByteArray record;
    OsdItem change = textItem(4, 20, 30, QStringLiteral("new"));
    EXPECT_EQ(osd.update(2, 7, change, 32, &record), MonitorOsdLayout::Update::Port);
    OsdItem now = osd.portLayout(2).value(7);
    EXPECT_EQ(now.text, QStringLiteral("new"));
    EXPECT_EQ(now.row, 1) << "mask 32 changes only the text";
    EXPECT_EQ(osd.update(2, 7, change, 63, &record), MonitorOsdLayout::Update::Port);
    now = osd.portLayout(2).value(7);
    EXPECT_EQ(now.row, 4);
    EXPECT_EQ(now.startColumn, 20);

    EXPECT_EQ(osd.update(2, 99, change, 63, &record), MonitorOsdLayout::Update::Nothing);
    EXPECT_EQ(osd.update(8, 7, change, 63, &record), MonitorOsdLayout::Update::Nothing);
    EXPECT_EQ(osd.update(-1, 7, change, 63, &record), MonitorOsdLayout::Update::Nothing);

    // Item 50 on a port without one: a record with only the roll seconds.
    EXPECT_EQ(osd.update(1, 50, textItem(0, 0, 0, QStringLiteral("10:4")), 63, &record),
              MonitorOsdLayout::Update::PrerollOnly);
    QByteArray expected(308, '\0');
    expected[2] = 10;
    expected[3] = 4;
    EXPECT_EQ(record, expected);
    EXPECT_FALSE(osd.portLayout(1).contains(50)) << "the layout is not changed";
}

TEST(MonitorOsdStream, LayoutsTravelWholeAndBadCountsAreRefused)
{
    OsdLayout layout;
    OsdItem item = textItem(3, 4, 20, QStringLiteral("Left"));
    item.useToken = true;
    item.tokenOffset = -2;
    layout[1].insert(65, item);
    layout[1].insert(0, textItem(0, 0, 39, QStringLiteral("TITLE")));
    layout[4].insert(7, OsdItem());
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        qvr::setupStream(out);
        out << layout;
    }
    OsdLayout back;
    {
        QDataStream in(bytes);
        qvr::setupStream(in);
        qvr::readMap(in, back);
        ASSERT_EQ(in.status(), QDataStream::Ok);
    }
    ASSERT_EQ(back.keys(), layout.keys());
    const OsdItem& b = back[1][65];
    EXPECT_EQ(b.row, 3);
    EXPECT_EQ(b.startColumn, 4);
    EXPECT_EQ(b.endColumn, 20);
    EXPECT_EQ(b.tokenOffset, -2);
    EXPECT_TRUE(b.useToken);
    EXPECT_EQ(b.text, QStringLiteral("Left"));

    // A port map that claims more entries than the bytes can hold.
    QByteArray lying = QByteArray::fromHex("7fffffff") + bytes.mid(4, 10);
    QDataStream in(lying);
    qvr::setupStream(in);
    OsdLayout refused;
    qvr::readMap(in, refused);
    EXPECT_NE(in.status(), QDataStream::Ok);
    EXPECT_TRUE(refused.isEmpty());

    // A text longer than what follows leaves the item alone.
    QByteArray shortText;
    {
        QDataStream out(&shortText, QIODevice::WriteOnly);
        qvr::setupStream(out);
        out << qint32(1) << qint32(2) << qint32(3) << qint32(4) << true << quint32(1000) << quint16(0x41);
    }
    OsdItem kept = textItem(5, 5, 5, QStringLiteral("kept"));
    QDataStream itemIn(shortText);
    qvr::setupStream(itemIn);
    itemIn >> kept;
    EXPECT_NE(itemIn.status(), QDataStream::Ok);
    EXPECT_EQ(kept.text, QStringLiteral("kept"));
    EXPECT_EQ(kept.row, 5);
}
