#include "ServerInfo.h"

#include <QStringList>

namespace qvr {

bool operator==(const ResourceState &a, const ResourceState &b)
{
    return a.role == b.role && a.genlockStatus == b.genlockStatus && a.readyStatus == b.readyStatus
        && a.value4 == b.value4 && a.value5 == b.value5 && a.value6 == b.value6
        && a.assignedTx == b.assignedTx && a.assignedRx == b.assignedRx && a.usingTx == b.usingTx
        && a.usingRxTotal == b.usingRxTotal && a.usingRx == b.usingRx;
}

QDataStream &operator<<(QDataStream &s, const ResourceState &r)
{
    s << r.genlockStatus << r.readyStatus << r.value4 << r.value5 << r.value6 << r.assignedTx
      << r.assignedRx << r.usingTx << r.usingRxTotal;
    for (quint32 v : r.usingRx)
        s << v;
    s << r.role;
    return s;
}

QDataStream &operator>>(QDataStream &s, ResourceState &r)
{
    readField(s, r.genlockStatus);
    readField(s, r.readyStatus);
    readField(s, r.value4);
    readField(s, r.value5);
    readField(s, r.value6);
    readField(s, r.assignedTx);
    readField(s, r.assignedRx);
    readField(s, r.usingTx);
    readField(s, r.usingRxTotal);
    for (quint32 &v : r.usingRx)
        readField(s, v);
    readField(s, r.role);
    return s;
}

bool operator==(const ServerInfo &a, const ServerInfo &b)
{
    return a.id == b.id && a.name == b.name && a.controlAddress == b.controlAddress && a.text4 == b.text4
        && a.text5 == b.text5 && a.flag6 == b.flag6 && a.flag7 == b.flag7 && a.text8 == b.text8
        && a.text9 == b.text9 && a.text10 == b.text10 && a.value11 == b.value11 && a.value12 == b.value12
        && a.value13 == b.value13 && a.resourceState == b.resourceState && a.clipsUsable == b.clipsUsable
        && a.flag16 == b.flag16 && a.value17 == b.value17 && a.text18 == b.text18
        && a.numbers19 == b.numbers19 && a.numbers20 == b.numbers20 && a.numbers21 == b.numbers21
        && a.map22 == b.map22 && a.map23 == b.map23;
}

QDataStream &operator<<(QDataStream &s, const ServerInfo &r)
{
    s << r.id << r.name << r.controlAddress << r.text4 << r.text5 << r.flag6 << r.flag7 << r.text8
      << r.text9 << r.text10 << r.value11 << r.value12 << r.value13 << r.resourceState << r.clipsUsable
      << r.flag16 << r.value17 << r.text18 << r.numbers19 << r.numbers20 << r.numbers21 << r.map22
      << r.map23;
    return s;
}

QDataStream &operator>>(QDataStream &s, ServerInfo &r)
{
    readField(s, r.id);
    readField(s, r.name);
    readField(s, r.controlAddress);
    readField(s, r.text4);
    readField(s, r.text5);
    readField(s, r.flag6);
    readField(s, r.flag7);
    readField(s, r.text8);
    readField(s, r.text9);
    readField(s, r.text10);
    readField(s, r.value11);
    readField(s, r.value12);
    readField(s, r.value13);
    readField(s, r.resourceState);
    readField(s, r.clipsUsable);
    readField(s, r.flag16);
    readField(s, r.value17);
    readField(s, r.text18);
    readField(s, r.numbers19);
    readField(s, r.numbers20);
    readField(s, r.numbers21);
    readField(s, r.map22);
    readField(s, r.map23);
    return s;
}

QDataStream &operator>>(QDataStream &s, QVector<ServerInfo> &v)
{
    return readVector(s, v);
}

QString joinNumbers(const QVector<qint32> &numbers)
{
    QStringList parts;
    parts.reserve(numbers.size());
    for (qint32 n : numbers)
        parts.append(QString::number(n));
    return parts.join(QLatin1Char(';'));
}

QVector<qint32> splitNumbers(const QString &text, bool *ok)
{
    QVector<qint32> numbers;
    bool allOk = true;
    if (!text.isEmpty()) {
        const QStringList parts = text.split(QLatin1Char(';'));
        for (const QString &part : parts) {
            bool good = false;
            const int n = part.trimmed().toInt(&good);
            if (good)
                numbers.append(n);
            else
                allOk = false;
        }
    }
    if (ok)
        *ok = allOk;
    return numbers;
}

QDataStream &operator>>(QDataStream &s, QMap<QString, ResourceState> &m)
{
    return readMap(s, m);
}

} // namespace qvr
