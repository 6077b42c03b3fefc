#pragma once
// XML written by the store, in a canonical text: one element a line,
// indented by depth, attributes sorted by name (their order in a file is not
// significant). Tests compare files through it.

#include <QByteArray>
#include <QDomDocument>
#include <QStringList>

inline void canonElement(const QDomElement &e, int depth, QString *out)
{
    QStringList attrs;
    const QDomNamedNodeMap map = e.attributes();
    for (int i = 0; i < map.count(); ++i) {
        const QDomAttr a = map.item(i).toAttr();
        attrs << a.name() + "=\"" + a.value() + '"';
    }
    attrs.sort();
    *out += QString(depth * 2, ' ') + e.tagName() + (attrs.isEmpty() ? QString() : ' ' + attrs.join(' ')) + '\n';
    for (QDomElement c = e.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
        canonElement(c, depth + 1, out);
}

inline QString canonXml(const QByteArray &bytes)
{
    QDomDocument doc;
    if (!doc.setContent(bytes))
        return QStringLiteral("<not well-formed>");
    QString out;
    canonElement(doc.documentElement(), 0, &out);
    return out;
}
