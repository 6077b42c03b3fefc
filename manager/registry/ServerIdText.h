#pragma once
// Server ids name files and folders: only eight hexadecimal digits pass.

#include <QString>

inline bool isValidServerId(const QString& id)
{
    if (id.size() != 8)
        return false;
    for (QChar c : id) {
        const ushort u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F')))
            return false;
    }
    return true;
}
