// The gateway share: local paths and names that cannot leave the folder,
// the numbering of archived files, and the id lists of retrieved documents.
#include <gtest/gtest.h>

#include "MgwShare.h"

namespace {

TEST(MgwShareTest, PathsUnderTheShareRoot)
{
    EXPECT_EQ(mgwSharePath("/mnt/gw", "127.0.0.2", "archive", "A_15000002_001.xml"),
              "/mnt/gw/127.0.0.2/MG_PLCD/archive/qvrm/A_15000002_001.xml");
    EXPECT_EQ(mgwShareFolder("/mnt/gw/", "127.0.0.2", "retrieve"), "/mnt/gw/127.0.0.2/MG_PLCD/retrieve/qvrm/");
    EXPECT_EQ(mgwGatewayDocumentPath("P1_15000002_004.xml"), "C:\\MG_PLCD\\archive\\qvrm\\P1_15000002_004.xml");
    for (const char *bad : {"", ".", "..", "../Settings.xml", "a/b.xml", "..\\..\\x.txt"})
        EXPECT_TRUE(mgwSharePath("/mnt/gw", "127.0.0.2", "archive", QString::fromUtf8(bad)).isEmpty()) << bad;
}

TEST(MgwShareTest, ArchiveNumbering)
{
    const QString prefix = QStringLiteral("P1_15000002_");
    const struct {
        const char *name;
        QStringList files;
        const char *expected;
    } cases[] = {
        {"empty folder", {}, "P1_15000002_001.txt"},
        {"after seven", {"P1_15000002_001.txt", "p1_15000002_007.TXT", "P1_15000002_009.xml"},
         "P1_15000002_008.txt"},
        {"other prefixes do not count", {"P2_15000002_050.txt", "P1_15000002_002.txt"}, "P1_15000002_003.txt"},
        {"not digits count as 0", {"P1_15000002_abc.txt"}, "P1_15000002_001.txt"},
        {"past 999", {"P1_15000002_999.txt"}, "P1_15000002_1000.txt"},
        // 1000 must not read as 100 and be handed out again.
        {"after 1000", {"P1_15000002_999.txt", "P1_15000002_1000.txt"}, "P1_15000002_1001.txt"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nextShareName(c.files, prefix, "txt"), QString::fromUtf8(c.expected));
    }
}

TEST(MgwShareTest, PlaylistIdLists)
{
    typedef QMap<QPair<QString, QString>, QString> Map;
    const struct {
        const char *name;
        const char *text;
        Map expected;
        const char *server;
    } cases[] = {
        {"six words after the version line",
         "Version2.0 anything\n\\15000002\\ 101A x \\15000003\\ 201B y\n15000002 102A x 15000003 202C\ny",
         {{{"15000002", "101A"}, "201B"}, {{"15000002", "102A"}, "202C"}}, "15000003"},
        {"five words, first id from the fourth",
         "101A x 15000003 201B y\n102A x 15000003 202C y", 
         {{{"15000003", "101A"}, "201B"}, {{"15000003", "102A"}, "202C"}}, "15000003"},
        {"later record replaces", "101A x 15000003 201B y 101A x 15000003 203D y",
         {{{"15000003", "101A"}, "203D"}}, "15000003"},
        {"ids out of form are skipped", "101A x ..\\etc 201B y 10A x 15000003 201B y 101A x 15000003 2O1B y", {}, ""},
        {"short tail ignored", "101A x 15000003 201B", {}, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QString server;
        EXPECT_EQ(parsePlaylistIdList(QString::fromUtf8(c.text), &server), c.expected);
        EXPECT_EQ(server, QString::fromUtf8(c.server));
    }
}

TEST(MgwShareTest, CutoutIdLists)
{
    QString server;
    const QMap<QString, QString> map = parseCutoutIdList(
        QStringLiteral("k1 a \\15000002\\ 101A c\r\n"
                       "k2 101A b c 102B\n"      // the last clip id wins
                       "k3 a b c d\n"            // no clip id: empty value
                       "k4 a b c\n"              // too few parts
                       " 101A b c d\n"           // empty key
                       "k5 a \\..\\ 123g d\n"),  // neither a server id nor a clip id
        &server);
    const QMap<QString, QString> expected{{"k1", "101A"}, {"k2", "102B"}, {"k3", ""}, {"k5", ""}};
    EXPECT_EQ(map, expected);
    EXPECT_EQ(server, "15000002");
}

} // namespace
