#include "CharSuperRecord.h"

QByteArray charSuperRecordForServer(const QByteArray& record)
{
    QByteArray out = record.left(kCharSuperRecordSize);
    if (out.size() < kCharSuperRecordSize)
        out.append(QByteArray(kCharSuperRecordSize - out.size(), '\0'));
    for (int line = 0; line < kCharSuperLines; ++line) {
        char* text = out.data() + charSuperLineTextOffset(line);
        for (int i = 0; i < kCharSuperLineSize; ++i)
            if (quint8(text[i]) > 0x80)
                text[i] = '_';
    }
    return out;
}
