// The server selection dialog: pages of ten, the selection and the modes.
#include <gtest/gtest.h>

#include <QLabel>

#include "ServerSelectDialog.h"

namespace {

QStringList names(int n)
{
    QStringList l;
    for (int i = 0; i < n; ++i)
        l << QStringLiteral("S%1").arg(i);
    return l;
}

QStringList shown(const ServerSelectDialog &d)
{
    QStringList l;
    for (int p = 0; p < 10; ++p)
        l << d.nameLabel(p)->text();
    return l;
}

}  // namespace

TEST(ServerSelect, PagesByCount)
{
    struct Case {
        int servers;
        int pages;
        bool next;
    };
    for (const Case &c : {Case{0, 1, false}, Case{10, 1, false}, Case{11, 2, true}}) {
        ServerSelectDialog d;
        d.m_listServers = names(c.servers);
        d.m_iPage = 0;
        d.updatePageButtons();
        d.showPage(0);
        EXPECT_EQ(d.pageCount(), c.pages) << c.servers;
        EXPECT_EQ(d.nextLabel()->isVisibleTo(&d), c.next) << c.servers;
        EXPECT_FALSE(d.prevLabel()->isVisibleTo(&d));
    }
    ServerSelectDialog d;
    d.m_listServers = names(11);
    d.showPage(0);
    d.highlightServer(4);
    d.nextPage();
    EXPECT_EQ(d.m_iPage, 1);
    EXPECT_EQ(shown(d).first(), QStringLiteral("S10"));
    EXPECT_EQ(shown(d).mid(1).join(QString()), QString());
    EXPECT_EQ(d.m_iSelectedPos, 0);  // position 4 shows nothing now
    EXPECT_TRUE(d.prevLabel()->isVisibleTo(&d));
    d.nextPage();  // last page: drawn again
    EXPECT_EQ(d.m_iPage, 1);
    EXPECT_EQ(d.nameLabel(9)->objectName(), QStringLiteral("m_labelS0"));
}

TEST(ServerSelect, HighlightAndModes)
{
    ServerSelectDialog d;
    d.m_listServers = names(3);
    d.showPage(0);
    d.highlightServer(2);
    EXPECT_EQ(d.m_iSelectedPos, 2);
    EXPECT_EQ(d.nameLabel(2)->styleSheet(), QStringLiteral("color:black;background-color:white;"));
    for (int pos : {5, 10, -1}) {
        d.highlightServer(pos);
        EXPECT_EQ(d.m_iSelectedPos, 2);
    }
    EXPECT_TRUE(d.nameLabel(5)->styleSheet().isEmpty());
    d.showPage(0);
    EXPECT_EQ(d.m_iSelectedPos, 2);  // still shown: kept
    d.updateModeLabels(3);
    EXPECT_EQ(d.modeLabel(3)->styleSheet(), QStringLiteral("color:black;background-color:white;"));
    d.updateModeLabels(7);  // no such label: stored all the same
    EXPECT_EQ(d.m_iMode, 7);
    EXPECT_TRUE(d.modeLabel(3)->styleSheet().isEmpty());
    d.slotUpdateServers(QStringList(QVector<QString>(9, QStringLiteral("Y")).toList()));
    EXPECT_EQ(d.nameLabel(0)->text(), QStringLiteral("S0"));
    d.slotUpdateServers(QStringList(QVector<QString>(10, QStringLiteral("X")).toList()));
    EXPECT_EQ(d.nameLabel(0)->text(), QStringLiteral("X"));
}
