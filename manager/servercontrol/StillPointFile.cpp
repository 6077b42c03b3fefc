#include "StillPointFile.h"


QByteArray stillPointWords(const QVector<StillPoint>& points, int* written)
{
    QByteArray out;
    int count = 0;
    for (const StillPoint& p : points) {
        if (count == kMaxStillPoints)
            break;
        if (!p.stopForward && !p.stopReverse)
            continue;
        quint32 word = quint32(p.frame) & 0x0FFFFFFFu;
        if (p.stopReverse && !p.stopForward)
            word |= 0x80000000u;
        else if (p.stopForward && !p.stopReverse)
            word |= 0x40000000u;
        const char bytes[4] = {char(word >> 24), char(word >> 16), char(word >> 8), char(word)};
        out.append(bytes, 4);
        ++count;
    }
    if (written)
        *written = count;
    return out;
}

QString stillPointFileName(int port) { return QStringLiteral("port%1-spdl.bin").arg(port); }
