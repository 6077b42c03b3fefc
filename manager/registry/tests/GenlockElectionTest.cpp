// Election of the genlock roles over a table of server situations.

#include <gtest/gtest.h>

#include <QStringList>

#include "GenlockElection.h"

namespace {

struct FakeServer {
    QString id;
    QString primary;
    QString secondary;
    int requestedRole = 0;
    GenlockState genlock;
    bool connected = true;
    bool setRoleFails = false;
};

// Records what the election does and answers like a server would.
class FakeActions : public ElectionActions {
public:
    explicit FakeActions(QVector<FakeServer>& s) : servers(s) {}
    GenlockState genlockState(int i) override { return servers[i].genlock; }
    void releaseShareResources(int i) override { log << QStringLiteral("release %1").arg(servers[i].id); }
    bool setRole(int i, int role, int d1, int d2, const QString& ip1, const QString& ip2,
                 const QDateTime& time) override
    {
        log << QStringLiteral("role %1 %2 %3/%4 %5 %6").arg(servers[i].id).arg(role).arg(d1).arg(d2).arg(ip1, ip2);
        if (role != 1 && role != 2)
            return true;
        if (servers[i].setRoleFails)
            return false;
        FakeServer& s = servers[i];
        s.requestedRole = role;
        s.genlock.role = role;
        s.genlock.ptpDomain1 = d1;
        s.genlock.ptpDomain2 = d2;
        s.genlock.masterIp1 = ip1;
        s.genlock.masterIp2 = ip2;
        s.genlock.time = time;
        return true;
    }
    void transferSetInfos(int i, const QList<QByteArray>& records) override
    {
        log << QStringLiteral("setinfos %1 %2").arg(servers[i].id).arg(records.size());
    }
    void pauseAfterReset() override { log << QStringLiteral("pause"); }
    QDateTime now() override { return QDateTime(QDate(2026, 12, 16), QTime(21, 0, 0)); }

    QVector<FakeServer>& servers;
    QStringList log;
};

FakeServer server(const QString& id, const QString& primary, int link)
{
    FakeServer s;
    s.id = id;
    s.primary = primary;
    s.secondary = primary.isEmpty() ? QString() : primary + QStringLiteral("0");
    s.genlock.linkStatus = link;
    return s;
}

QVector<ElectionServer> view(const QVector<FakeServer>& s)
{
    QVector<ElectionServer> out;
    for (const FakeServer& f : s) {
        ElectionServer e;
        e.id = f.id;
        e.requestedRole = f.requestedRole;
        e.primaryIp = f.primary;
        e.secondaryIp = f.secondary;
        e.setInfo = f.id.toLatin1();
        e.moduleConnected = f.connected;
        out.append(e);
    }
    return out;
}

QStringList roles(const QVector<FakeServer>& s)
{
    QStringList out;
    for (const FakeServer& f : s)
        out << QStringLiteral("%1=%2").arg(f.id).arg(f.requestedRole);
    return out;
}

}  // namespace

struct ElectionCase {
    const char* name;
    // Servers before the election: id, primary address, link status,
    // role already held, whether setting a role fails.
    struct S {
        const char* id;
        const char* primary;
        int link;
        int role;
        bool fails;
    };
    std::vector<S> servers;
    bool reset;
    int newIndex;
    int expectedMaster;
    const char* expectedRoles;
};

void PrintTo(const ElectionCase& c, std::ostream* os) { *os << c.name; }

class GenlockElectionTable : public ::testing::TestWithParam<ElectionCase> {};

TEST_P(GenlockElectionTable, AssignsRoles)
{
    const ElectionCase& c = GetParam();
    QVector<FakeServer> servers;
    for (const auto& s : c.servers) {
        FakeServer f = server(QString::fromLatin1(s.id), QString::fromLatin1(s.primary), s.link);
        f.requestedRole = s.role;
        f.setRoleFails = s.fails;
        if (s.role == 1) {
            // A master from an earlier election.
            f.genlock.role = 1;
            f.genlock.masterIp1 = f.primary;
            f.genlock.masterIp2 = f.secondary;
            f.genlock.ptpDomain1 = 7;
            f.genlock.ptpDomain2 = 8;
            f.genlock.time = QDateTime(QDate(2026, 1, 1), QTime(1, 0, 0));
        }
        servers.append(f);
    }
    FakeActions actions(servers);
    MasterSetup setup;
    const int master = electGenlockMaster(view(servers), c.newIndex, c.reset, 100, 101, setup, actions);
    EXPECT_EQ(master, c.expectedMaster) << actions.log.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(roles(servers).join(QLatin1Char(' ')).toStdString(), c.expectedRoles)
        << actions.log.join(QLatin1Char('\n')).toStdString();
    // Every slave follows the master's set-up.
    for (const FakeServer& f : servers) {
        if (f.requestedRole != 2 || master < 0)
            continue;
        EXPECT_EQ(f.genlock.masterIp1, servers[master].genlock.masterIp1);
        EXPECT_EQ(f.genlock.ptpDomain1, servers[master].genlock.ptpDomain1);
        EXPECT_EQ(f.genlock.time, servers[master].genlock.time);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GenlockElectionTable,
    ::testing::Values(
        ElectionCase{"FirstEligibleMasterSecondSlave",
                     {{"0000000a", "10.0.0.1", 1, 0, false}, {"0000000b", "10.0.0.2", 1, 0, false}},
                     false, 1, 0, "0000000a=1 0000000b=2"},
        ElectionCase{"NoAddressAndNoLinkLeftAlone",
                     {{"0000000a", "255.255.255.255", 1, 0, false},
                      {"0000000b", "10.0.0.2", 0, 0, false},
                      {"0000000c", "10.0.0.3", 1, 0, false}},
                     false, 2, 2, "0000000a=0 0000000b=0 0000000c=1"},
        ElectionCase{"ExistingMasterKeptNewServerSlave",
                     {{"0000000a", "10.0.0.1", 1, 0, false}, {"0000000b", "10.0.0.2", 1, 1, false}},
                     false, 0, 1, "0000000a=2 0000000b=1"},
        ElectionCase{"MasterLeftResetElectsFirstEligible",
                     // the old master is gone; the remaining slaves start over
                     {{"0000000b", "10.0.0.2", 1, 2, false}, {"0000000c", "10.0.0.3", 1, 2, false}},
                     true, -1, 0, "0000000b=1 0000000c=2"},
        ElectionCase{"FailedMasterSetUpTriesNext",
                     {{"0000000a", "10.0.0.1", 1, 0, true}, {"0000000b", "10.0.0.2", 1, 0, false},
                      {"0000000c", "10.0.0.3", 1, 0, false}},
                     false, 2, 1, "0000000a=0 0000000b=1 0000000c=2"},
        ElectionCase{"NobodyEligibleNoMaster",
                     {{"0000000a", "10.0.0.1", 0, 0, false}, {"0000000b", "255.255.255.255", 1, 0, false}},
                     false, 0, -1, "0000000a=0 0000000b=0"}),
    [](const ::testing::TestParamInfo<ElectionCase>& i) { return std::string(i.param.name); });

TEST(GenlockElection, FirstMasterTakesConfiguredDomainsAndOwnAddresses)
{
    QVector<FakeServer> servers{server("0000000a", "10.0.0.1", 1), server("0000000b", "10.0.0.2", 1)};
    FakeActions actions(servers);
    MasterSetup setup;
    electGenlockMaster(view(servers), 1, false, 100, 101, setup, actions);
    EXPECT_EQ(setup.ip1, QStringLiteral("10.0.0.1"));
    EXPECT_EQ(setup.ip2, QStringLiteral("10.0.0.10"));
    EXPECT_EQ(setup.ptpDomain1, 100);
    EXPECT_EQ(setup.ptpDomain2, 101);
    EXPECT_EQ(servers[1].genlock.masterIp1, QStringLiteral("10.0.0.1"));
    EXPECT_EQ(servers[1].genlock.ptpDomain2, 101);
    EXPECT_EQ(servers[1].genlock.time, actions.now());
}

TEST(GenlockElection, SlaveAlreadyInStepIsNotSentAgain)
{
    QVector<FakeServer> servers{server("0000000a", "10.0.0.1", 1), server("0000000b", "10.0.0.2", 1)};
    FakeActions first(servers);
    MasterSetup setup;
    electGenlockMaster(view(servers), 1, false, 100, 101, setup, first);
    FakeActions second(servers);
    electGenlockMaster(view(servers), -1, false, 100, 101, setup, second);
    for (const QString& line : second.log)
        EXPECT_FALSE(line.startsWith(QStringLiteral("role"))) << line.toStdString();
}

TEST(GenlockElection, ResetReleasesAndClearsEveryServerFirst)
{
    QVector<FakeServer> servers{server("0000000a", "10.0.0.1", 1), server("0000000b", "255.255.255.255", 1)};
    FakeActions actions(servers);
    MasterSetup setup;
    electGenlockMaster(view(servers), -1, true, 100, 101, setup, actions);
    ASSERT_GE(actions.log.size(), 5);
    EXPECT_EQ(actions.log[0], QStringLiteral("release 0000000a"));
    EXPECT_TRUE(actions.log[1].startsWith(QStringLiteral("role 0000000a 0 ")));
    EXPECT_EQ(actions.log[2], QStringLiteral("release 0000000b"));
    EXPECT_TRUE(actions.log[3].startsWith(QStringLiteral("role 0000000b 0 ")));
    EXPECT_EQ(actions.log[4], QStringLiteral("pause"));
}

TEST(GenlockElection, NewServerSpreadsSetInfosToConnectedServers)
{
    QVector<FakeServer> servers{server("0000000a", "10.0.0.1", 1), server("0000000b", "255.255.255.255", 1),
                                server("0000000c", "10.0.0.3", 1)};
    servers[2].connected = false;
    FakeActions actions(servers);
    MasterSetup setup;
    electGenlockMaster(view(servers), 2, false, 1, 2, setup, actions);
    // Two eligible set-infos; only connected modules receive them.
    EXPECT_TRUE(actions.log.contains(QStringLiteral("setinfos 0000000a 2")));
    EXPECT_TRUE(actions.log.contains(QStringLiteral("setinfos 0000000b 2")));
    EXPECT_FALSE(actions.log.contains(QStringLiteral("setinfos 0000000c 2")));
}
