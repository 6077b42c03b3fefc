// The clip-name word store: entry numbers, the XML file, text word files,
// the default file's life, and the name line edit.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "ClipNameConfig.h"
#include "ClipNameEdit.h"

namespace {

QString write(const QTemporaryDir &dir, const char *name, const QByteArray &bytes)
{
    const QString path = dir.filePath(QLatin1String(name));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

QByteArray xml(const char *version, const QByteArray &entries)
{
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><qvr><metadata><version>") + version +
           "</version><type>clip_name_helper_config</type></metadata><config>" + entries + "</config></qvr>";
}

ClipNameKey key(int column, int row, int category, int page)
{
    ClipNameKey k;
    k.column = column;
    k.row = row;
    k.category = category;
    k.page = page;
    return k;
}

}  // namespace

TEST(ClipNameWords, EntryNumbersToKeys)
{
    const struct {
        int n;
        ClipNameKey k;
    } cases[] = {{1, key(0, 0, 0, 0)},   {2, key(0, 0, 1, 0)},  {12, key(0, 2, 1, 0)},  {26, key(4, 4, 1, 0)},
                 {27, key(0, 5, 1, 0)},  {30, key(3, 5, 1, 0)}, {31, key(0, 0, 2, 0)},  {50, key(3, 4, 2, 0)},
                 {51, key(0, 0, 0, 1)},  {200, key(3, 4, 2, 3)}, {0, key(0, -1, 0, 0)},  {250, key(3, 4, 2, 4)}};
    for (const auto &c : cases) {
        const ClipNameKey k = clipNameKeyFromNumber(c.n);
        EXPECT_TRUE(k == c.k) << c.n << ": " << k.column << ' ' << k.row << ' ' << k.category << ' ' << k.page;
    }
    // Keys order by page, category, row, column.
    EXPECT_TRUE(clipNameKeyFromNumber(50) < clipNameKeyFromNumber(51));
    EXPECT_TRUE(clipNameKeyFromNumber(7) < clipNameKeyFromNumber(8));
}

TEST(ClipNameWords, SaveWritesAllEntriesAndReadsBackEscapedWords)
{
    QTemporaryDir dir;
    ClipNameConfig words;
    words[clipNameKeyFromNumber(12)] = QStringLiteral("Goal & <Save>");
    words[clipNameKeyFromNumber(28)] = QStringLiteral("hidden");
    words[clipNameKeyFromNumber(250)] = QStringLiteral("nowhere");
    const QString path = dir.filePath(QStringLiteral("w.xml"));
    ASSERT_TRUE(saveClipNameHelperConfig(words, path));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_EQ(text.count("<name number="), 200);
    EXPECT_TRUE(text.contains("        <name number=\"001\"></name>\n"));
    EXPECT_TRUE(text.contains("<name number=\"012\">Goal &amp; &lt;Save&gt;</name>"));
    EXPECT_TRUE(text.contains("<version>2.2</version>"));
    ClipNameConfig back;
    ASSERT_TRUE(loadClipNameHelperConfig(&back, path));
    EXPECT_EQ(back.value(clipNameKeyFromNumber(12)), words.value(clipNameKeyFromNumber(12)));
    EXPECT_EQ(back.value(clipNameKeyFromNumber(28)), QStringLiteral("hidden"));
    EXPECT_FALSE(back.contains(clipNameKeyFromNumber(250)));  // dropped at the save
    ASSERT_FALSE(saveClipNameHelperConfig(words, dir.filePath(QStringLiteral("no/such/dir.xml"))));
}

TEST(ClipNameWords, HeaderVersionsAndBrokenDocuments)
{
    QTemporaryDir dir;
    const QByteArray entries = "<name number=\"003\">Shot</name><name number=\"0\">zero</name>"
                               "<name number=\"250\">far</name><name>nonum</name>";
    struct Case {
        const char *what;
        QByteArray bytes;
        bool accepted;
        QString word3;
    };
    const Case cases[] = {
        {"2.2", xml("2.2", entries), true, QStringLiteral("Shot")},
        {"2.15", xml("2.15", entries), true, QStringLiteral("Shot")},
        {"other version", xml("2.3", entries), false, QStringLiteral("old")},
        {"type missing", "<qvr><metadata><version>2.2</version></metadata></qvr>", false, QStringLiteral("old")},
        {"broken later", xml("2.2", "<name number=\"3\">Sh<x/>ot</name><name number=\"4\">lost</name>"), true,
         QStringLiteral("Sh")},
        {"cut off", xml("2.2", "<name number=\"3\">Shot</name><name num").left(200), true, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ClipNameConfig words;
        words[clipNameKeyFromNumber(3)] = QStringLiteral("old");
        EXPECT_EQ(loadClipNameHelperConfig(&words, write(dir, "c.xml", c.bytes)), c.accepted);
        if (QByteArray(c.what) != "cut off") {
            EXPECT_EQ(words.value(clipNameKeyFromNumber(3)), c.word3);
        }
        if (c.accepted) {
            EXPECT_FALSE(words.contains(clipNameKeyFromNumber(4)));
        }
    }
    ClipNameConfig words;
    ASSERT_TRUE(loadClipNameHelperConfig(&words, write(dir, "c.xml", xml("2.2", entries))));
    EXPECT_EQ(words.value(clipNameKeyFromNumber(0)), QStringLiteral("nonum"));  // no number reads as 0
    EXPECT_EQ(words.value(clipNameKeyFromNumber(250)), QStringLiteral("far"));
    EXPECT_FALSE(loadClipNameHelperConfig(&words, dir.filePath(QStringLiteral("missing.xml"))));
}

TEST(ClipNameWords, WordFileLines)
{
    QTemporaryDir dir;
    ClipNameConfig words;
    words[clipNameKeyFromNumber(40)] = QStringLiteral("gone after import");
    const QByteArray lines = "\xEF\xBB\xBF"
                             "12 = Goal\n"
                             "  51   =   Page   two \t\n"
                             "13=Foul\n"
                             "x = Skip\n"
                             "no equals here\n"
                             "14 = a = b\n"
                             "12 = Goal again\n";
    ASSERT_TRUE(importClipNameFile(&words, write(dir, "w.kwd", lines)));
    EXPECT_EQ(words.value(clipNameKeyFromNumber(12)), QStringLiteral("Goal again"));
    EXPECT_EQ(words.value(clipNameKeyFromNumber(51)), QStringLiteral("Page two"));
    EXPECT_EQ(words.value(clipNameKeyFromNumber(14)), QStringLiteral("a = b"));
    // "13=Foul" is not of the form "N = word": no entry 1 "oul", no 13.
    EXPECT_FALSE(words.contains(clipNameKeyFromNumber(1)));
    EXPECT_FALSE(words.contains(clipNameKeyFromNumber(13)));
    EXPECT_FALSE(words.contains(clipNameKeyFromNumber(40)));
    EXPECT_EQ(words.size(), 3);
    // Too big, or not there: refused, the store stays.
    EXPECT_FALSE(importClipNameFile(&words, write(dir, "big.kwd", QByteArray(1024 * 1024 + 1, ' '))));
    EXPECT_FALSE(importClipNameFile(&words, dir.filePath(QStringLiteral("none.kwd"))));
    EXPECT_EQ(words.size(), 3);
}

TEST(ClipNameWords, DefaultFileLoadedOnceRefusedOneSetAside)
{
    QTemporaryDir dir;
    qputenv("PROGRAMDATA", dir.path().toUtf8());
    const QString path = clipNameConfigPath();
    QDir().mkpath(QFileInfo(path).path());
    // Missing: an empty store, whose release writes all entries.
    ClipNameConfig *words = getClipNameConfig();
    EXPECT_TRUE(words->isEmpty());
    EXPECT_EQ(getClipNameConfig(), words);
    (*words)[clipNameKeyFromNumber(5)] = QStringLiteral("Kick");
    releaseClipNameConfig();
    EXPECT_EQ(getClipNameConfig()->value(clipNameKeyFromNumber(5)), QStringLiteral("Kick"));
    releaseClipNameConfig();
    // A refused file is kept under a dated name, never overwritten.
    const QByteArray foreign = xml("9.9", "<name number=\"005\">Mine</name>");
    write(dir, "unused", QByteArray());
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(foreign);
    }
    EXPECT_TRUE(getClipNameConfig()->isEmpty());
    releaseClipNameConfig();
    const QStringList aside =
        QDir(QFileInfo(path).path()).entryList({QStringLiteral("ClipNameConfig.xml.refused-*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    QFile kept(QFileInfo(path).path() + '/' + aside.first());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), foreign);
    qunsetenv("PROGRAMDATA");
}

TEST(ClipNameLineEdit, NoMenuAndCursorToTheEndOnFocusOut)
{
    QWidget w;
    ClipNameEdit edit(&w);
    QLineEdit other(&w);
    other.move(0, 40);
    EXPECT_EQ(edit.objectName(), QStringLiteral("ClipNameEdit"));
    EXPECT_EQ(edit.contextMenuPolicy(), Qt::NoContextMenu);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    edit.setText(QStringLiteral("A long clip name"));
    edit.setFocus();
    edit.setCursorPosition(3);
    QTest::keyClicks(&edit, QStringLiteral("xy"));
    EXPECT_EQ(edit.cursorPosition(), 5);
    other.setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !edit.hasFocus(); }, 2000));
    EXPECT_EQ(edit.cursorPosition(), edit.text().size());
    EXPECT_FALSE(edit.hasSelectedText());
}
