#include "GenlockElection.h"

namespace {
const QString kNoAddress = QStringLiteral("255.255.255.255");
}

int electGenlockMaster(const QVector<ElectionServer>& servers, int newIndex, bool reset, int ptpDomain1,
                       int ptpDomain2, MasterSetup& setup, ElectionActions& actions)
{
    if (servers.isEmpty())
        return -1;
    if (reset) {
        for (int i = 0; i < servers.size(); ++i) {
            actions.releaseShareResources(i);
            actions.setRole(i, 0, 0, 0, QString(), QString(), QDateTime());
        }
        actions.pauseAfterReset();
    }

    int master = -1;
    QList<QByteArray> setInfos;
    for (int i = 0; i < servers.size(); ++i) {
        const ElectionServer& s = servers[i];
        if (!reset && s.requestedRole == 1) {
            const GenlockState g = actions.genlockState(i);
            if (g.masterIp1 != QLatin1String("0.0.0.0") && g.linkStatus != 0) {
                master = i;
                setup.ptpDomain1 = g.ptpDomain1;
                setup.ptpDomain2 = g.ptpDomain2;
                setup.ip1 = g.masterIp1;
                setup.ip2 = g.masterIp2;
                setup.time = g.time;
            }
        }
        if (newIndex >= 0 && s.primaryIp != kNoAddress)
            setInfos.append(s.setInfo);
    }
    if (!setInfos.isEmpty()) {
        for (int i = 0; i < servers.size(); ++i)
            if (servers[i].moduleConnected)
                actions.transferSetInfos(i, setInfos);
    }

    for (int i = 0; i < servers.size(); ++i) {
        const ElectionServer& s = servers[i];
        const GenlockState g = actions.genlockState(i);
        if (s.primaryIp == kNoAddress || g.linkStatus == 0)
            continue;
        if (master >= 0) {
            if (i == master)
                continue;
            if (g.role == 2 && g.ptpDomain1 == setup.ptpDomain1 && g.ptpDomain2 == setup.ptpDomain2 &&
                g.masterIp1 == setup.ip1 && g.masterIp2 == setup.ip2 && g.time == setup.time)
                continue;
            actions.setRole(i, 2, setup.ptpDomain1, setup.ptpDomain2, setup.ip1, setup.ip2, setup.time);
        } else {
            MasterSetup candidate;
            candidate.ptpDomain1 = ptpDomain1;
            candidate.ptpDomain2 = ptpDomain2;
            candidate.time = actions.now();
            candidate.ip1 = s.primaryIp;
            candidate.ip2 = s.secondaryIp;
            setup = candidate;
            if (actions.setRole(i, 1, candidate.ptpDomain1, candidate.ptpDomain2, candidate.ip1, candidate.ip2,
                                candidate.time))
                master = i;
        }
    }
    return master;
}
