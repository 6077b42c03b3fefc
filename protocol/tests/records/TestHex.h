#pragma once
// Hex fixtures: expected wire bytes written out field by field.

#include <QByteArray>

#include <initializer_list>

inline QByteArray hx(std::initializer_list<const char *> parts)
{
    QByteArray all;
    for (const char *p : parts)
        all += p;
    all.replace(' ', QByteArray());
    return QByteArray::fromHex(all);
}

inline QByteArray hx(const char *part) { return hx({part}); }
