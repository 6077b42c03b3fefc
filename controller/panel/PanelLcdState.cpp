#include "PanelLcdState.h"

#include <QDataStream>

QString lcdPageNumberText(int page)
{
    return QString::number((page + 1) % 10);
}

QString lcdBankNumberText(int bank)
{
    return bank == 9 ? QStringLiteral("PL") : QString::number((bank + 1) % 10);
}

namespace {

// No list on an LCD has more entries than this; a count above it is bad data.
constexpr quint32 kMaxLcdEntries = 4096;

bool readString(QDataStream &ds, QString &out)
{
    QString s;
    ds >> s;
    if (ds.status() != QDataStream::Ok)
        return false;
    out = s;
    return true;
}

void readList(QDataStream &ds, QStringList &out)
{
    quint32 n = 0;
    ds >> n;
    if (ds.status() != QDataStream::Ok)
        return;
    for (quint32 i = 0; i < n && i < kMaxLcdEntries; ++i) {
        QString s;
        if (!readString(ds, s))
            return;
        out << s;
    }
}

void readMap(QDataStream &ds, QMap<qint32, QString> &out)
{
    quint32 n = 0;
    ds >> n;
    if (ds.status() != QDataStream::Ok)
        return;  // the message ended after the value: no map
    for (quint32 i = 0; i < n && i < kMaxLcdEntries; ++i) {
        qint32 key = 0;
        QString s;
        ds >> key;
        if (ds.status() != QDataStream::Ok || !readString(ds, s))
            return;
        out.insert(key, s);
    }
}

}  // namespace

LcdMsgEx readLcdMsgEx(const QByteArray &bytes)
{
    LcdMsgEx m;
    QDataStream ds(bytes);
    ds.setVersion(QDataStream::Qt_5_0);
    ds >> m.code;
    if (ds.status() != QDataStream::Ok) {
        m.code = 0;
        return m;
    }
    switch (m.code) {
    case 1:
    case 2:
        readList(ds, m.list);
        break;
    case 3:
    case 4:
    case 5:
        ds >> m.value;
        break;
    case 6:
    case 7:
    case 9:
        readString(ds, m.text);
        break;
    case 8:
        ds >> m.value;
        if (ds.status() == QDataStream::Ok)
            readMap(ds, m.map);
        break;
    default:
        break;
    }
    return m;
}
