// The server combo box: entries from the settings' server list, colours by
// state, mapping mode, and which changes are announced.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "CombServers.h"
#include "SettingData.h"
#include "UIComboBox.h"

namespace {

const QColor kLocalBlue(76, 199, 255), kLightGrey(220, 220, 220), kDarkGrey(108, 108, 108);

XAVServerConfig server(const char *id, const char *name, bool connected)
{
    XAVServerConfig s;
    s.id = QLatin1String(id);
    s.name = QLatin1String(name);
    s.isConnected = connected;
    return s;
}

struct Servers : testing::Test {
    Servers()
    {
        settings.m_strLocalServerId = QStringLiteral("11111111");
        settings.m_vecServers = {server("11111111", "S1", true), server("22222222", "S2", true),
                                 server("33333333", "S3", false)};
    }
    QStringList texts() const
    {
        QStringList t;
        for (int i = 0; i < box->count(); ++i)
            t << box->itemText(i);
        return t;
    }
    SettingData settings;
    CombServers comb;
    UIComboBox *box = comb.ui.m_combServers;
    QSignalSpy changed{&comb, &CombServers::sigIndexChanged};
};

}  // namespace

TEST_F(Servers, FormAndFirstFill)
{
    EXPECT_EQ(comb.objectName(), QStringLiteral("CombServers"));
    EXPECT_EQ(comb.size(), QSize(263, 52));
    EXPECT_EQ(box->objectName(), QStringLiteral("m_combServers"));
    EXPECT_EQ(box->maximumSize(), QSize(250, 38));
    comb.initCombServers();
    EXPECT_EQ(texts(), (QStringList{"S1", "S2", "S3"}));
    EXPECT_EQ(box->currentIndex(), 0);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toInt(), 0);
    const QColor colours[] = {kLocalBlue, kLightGrey, kDarkGrey};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(box->itemColour(i), colours[i]) << i;
    EXPECT_EQ(box->itemData(2, Qt::UserRole).toString(), QStringLiteral("33333333"));
    EXPECT_EQ(box->palette().color(QPalette::Text), kLocalBlue);
}

TEST_F(Servers, MappingModeOffersNoLocalServer)
{
    comb.setMappingMode();
    comb.initCombServers(QStringLiteral("11111111"));
    EXPECT_EQ(texts(), (QStringList{"No mapping", "S2", "S3"}));
    EXPECT_EQ(box->itemData(0, Qt::UserRole).toString(), QStringLiteral("No mapping"));
    EXPECT_EQ(box->currentIndex(), 0);
    // The local server's change adds nothing; the choice is kept silently.
    comb.initCombServers(QStringLiteral("33333333"));
    changed.clear();
    comb.combServersChanged(QStringLiteral("11111111"));
    EXPECT_EQ(texts(), (QStringList{"No mapping", "S2", "S3"}));
    EXPECT_EQ(box->currentIndex(), 2);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(box->palette().color(QPalette::Text), kDarkGrey);
}

TEST_F(Servers, RefillKeepsTheChoiceAnnouncedOrSilently)
{
    comb.initCombServers(QStringLiteral("22222222"));
    struct Case {
        bool silent;
        int announced;
    };
    for (const Case c : {Case{false, 1}, Case{true, 0}}) {
        changed.clear();
        comb.initCombServers(QString(), c.silent);
        EXPECT_EQ(box->currentIndex(), 1);
        ASSERT_EQ(changed.count(), c.announced);
        if (c.announced) {
            EXPECT_EQ(changed.at(0).at(0).toInt(), 1);
        }
    }
    // An id nobody has selects the first entry; an empty list stays empty.
    comb.initCombServers(QStringLiteral("99999999"));
    EXPECT_EQ(box->currentIndex(), 0);
    settings.m_vecServers.clear();
    changed.clear();
    comb.initCombServers();
    EXPECT_EQ(box->count(), 0);
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(Servers, OneServerChangesInPlaceOrIsAppended)
{
    comb.initCombServers(QStringLiteral("22222222"));
    changed.clear();
    settings.m_vecServers[1].name = QStringLiteral("S2 new");
    settings.m_vecServers[2].isConnected = true;
    comb.combServersChanged(QStringLiteral("22222222"));
    comb.combServersChanged(QStringLiteral("33333333"));
    EXPECT_EQ(texts(), (QStringList{"S1", "S2 new", "S3"}));
    EXPECT_EQ(box->itemColour(2), kLightGrey);
    settings.m_vecServers.append(server("44444444", "S4", false));
    comb.combServersChanged(QStringLiteral("44444444"));
    EXPECT_EQ(texts(), (QStringList{"S1", "S2 new", "S3", "S4"}));
    // A server the store lacks: an empty, disconnected entry.
    comb.combServersChanged(QStringLiteral("55555555"));
    EXPECT_EQ(box->count(), 5);
    EXPECT_TRUE(box->itemText(4).isEmpty());
    EXPECT_EQ(box->itemColour(4), kDarkGrey);
    EXPECT_EQ(box->currentIndex(), 1);
    EXPECT_EQ(changed.count(), 0);
}
