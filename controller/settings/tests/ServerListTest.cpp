// The server list of the settings store.
#include <gtest/gtest.h>

#include "SettingData.h"

namespace {

qvr::ServerInfo server(const char *id, const char *name, const char *address)
{
    qvr::ServerInfo s;
    s.id = QLatin1String(id);
    s.name = QLatin1String(name);
    s.controlAddress = QLatin1String(address);
    s.text4 = QStringLiteral("10.1.0.1");
    s.text5 = QStringLiteral("10.2.0.1");
    s.resourceState.role = 1;
    s.text8 = QStringLiteral("12");
    return s;
}

}  // namespace

TEST(ServerList, InitMarksTheLocalServerAndLocalChangeSwaps)
{
    SettingData s;
    s.initServerList({});
    EXPECT_TRUE(s.m_vecServers.isEmpty());
    s.m_strXAVServerIp = QStringLiteral("127.0.0.3");
    s.initServerList({server("0000002a", "A", "127.0.0.2"), server("0000002b", "B", "127.0.0.3")});
    ASSERT_EQ(s.m_vecServers.size(), 2);
    EXPECT_FALSE(s.m_vecServers[0].isLocal);
    EXPECT_TRUE(s.m_vecServers[1].isLocal);
    EXPECT_EQ(s.m_vecServers[0].addresses,
              (QStringList{QStringLiteral("127.0.0.2"), QStringLiteral("10.1.0.1"), QStringLiteral("10.2.0.1")}));

    s.changeServer(Local, QStringLiteral("0000002a"), XAVServerConfig());
    EXPECT_TRUE(s.m_vecServers[0].isLocal);
    EXPECT_FALSE(s.m_vecServers[1].isLocal);
    EXPECT_EQ(s.m_strXAVServerIp, QStringLiteral("127.0.0.2"));
}

TEST(ServerList, UpdatesKeepWhatTheyDoNotOwn)
{
    SettingData s;
    s.initServerList({server("0000002a", "A", "127.0.0.2")});
    qvr::ServerInfo changed = server("0000002a", "Renamed", "127.0.0.9");
    changed.text8 = QStringLiteral("99");
    changed.resourceState.role = 2;
    changed.text18 = QStringLiteral("10.9.9.9");
    s.serverInfoChanged(changed);
    const XAVServerConfig &c = s.m_vecServers[0];
    EXPECT_EQ(c.name, QStringLiteral("Renamed"));
    EXPECT_EQ(c.address, QStringLiteral("127.0.0.9"));
    EXPECT_EQ(c.transferIp, QStringLiteral("10.9.9.9"));
    EXPECT_EQ(c.clipCountText, QStringLiteral("12"));  // status texts kept
    EXPECT_EQ(c.roleType, 1);                           // role kept

    s.serverInfoChanged(server("ffffffff", "X", "1.1.1.1"));
    EXPECT_EQ(s.m_vecServers.size(), 1);

    s.serverStatusUpdated(QStringLiteral("0000002a"), GlobalStatusItem(4), QStringLiteral("x"));
    s.serverStatusUpdated(QStringLiteral("0000002a"), StatusRemainTime, QStringLiteral("01:30"));
    EXPECT_EQ(s.m_vecServers[0].remainTimeText, QStringLiteral("01:30"));
    EXPECT_EQ(s.m_vecServers[0].clipCountText, QStringLiteral("12"));

    qvr::ResourceState r;
    r.role = 2;
    r.genlockStatus = 3;
    r.assignedTx = 4;
    r.usingTx = 1;
    s.resourceStateChanged(ResourceStateData{{QStringLiteral("0000002a"), r}, {QStringLiteral("x"), r}});
    EXPECT_EQ(s.m_vecServers[0].roleType, 2);
    EXPECT_EQ(s.m_vecServers[0].genlockStatus, 3);
    EXPECT_EQ(s.m_vecServers[0].resourceCounts.value(0), qMakePair(4, 1));
}

TEST(ServerList, ChangesAndNames)
{
    SettingData s;
    s.initServerList({server("0000002a", "A", "127.0.0.2"), server("0000002b", "", "127.0.0.3")});
    s.m_strLocalServerId = QStringLiteral("0000002a");
    XAVServerConfig v;
    v.name = QStringLiteral("New");
    v.protectedPages = {1, 2};
    s.changeServer(Name, QStringLiteral("0000002b"), v);
    s.changeServer(ProtectedPage, QStringLiteral("0000002b"), v);
    s.changeServer(Push, QStringLiteral("0000002b"), v);
    EXPECT_EQ(s.m_vecServers[1].name, QStringLiteral("New"));
    EXPECT_EQ(s.m_vecServers[1].protectedPages, (QVector<int>{1, 2}));
    EXPECT_EQ(s.m_strPushServerId, QStringLiteral("0000002b"));

    const XAVServerConfig before = s.m_vecServers[0];
    s.changeServer(ServerChangedType(9), QStringLiteral("0000002a"), v);
    EXPECT_EQ(s.m_vecServers[0].name, before.name);

    EXPECT_EQ(s.getServerName(QString()), QString());
    EXPECT_EQ(s.getServerName(QStringLiteral("0000002a")), QStringLiteral("Local"));
    EXPECT_EQ(s.getServerName(QStringLiteral("0000002b")), QStringLiteral("New"));
    EXPECT_EQ(s.getServerName(QStringLiteral("00000099")), QStringLiteral("00000099"));
    EXPECT_TRUE(s.isServerUnknown(QStringLiteral("00000099")));
    XAVServerConfig out;
    out.name = QStringLiteral("untouched");
    s.getServerConfig(QStringLiteral("00000099"), out);
    EXPECT_EQ(out.name, QStringLiteral("untouched"));
}
