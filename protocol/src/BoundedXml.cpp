#include "BoundedXml.h"

#include <QDomDocument>
#include <QFile>
#include <QXmlStreamReader>

namespace qvr {

const char *xmlReadText(XmlRead result)
{
    switch (result) {
    case XmlRead::Ok:
        return "ok";
    case XmlRead::Missing:
        return "missing";
    case XmlRead::Unreadable:
        return "unreadable";
    case XmlRead::TooLarge:
        return "too large";
    case XmlRead::TooDeep:
        return "nested too deep";
    case XmlRead::Malformed:
        return "not well-formed XML";
    }
    return "unknown";
}

XmlRead readBoundedFile(const QString &path, qint64 maxBytes, QByteArray *bytes)
{
    bytes->clear();
    QFile f(path);
    if (!f.exists())
        return XmlRead::Missing;
    if (!f.open(QIODevice::ReadOnly))
        return XmlRead::Unreadable;
    if (f.size() > maxBytes)
        return XmlRead::TooLarge;
    // One byte more than the cap tells a file that grew (or a device that
    // reports no size) from one that fits.
    QByteArray data = f.read(maxBytes + 1);
    if (data.size() > maxBytes)
        return XmlRead::TooLarge;
    if (f.error() != QFileDevice::NoError)
        return XmlRead::Unreadable;
    *bytes = std::move(data);
    return XmlRead::Ok;
}

XmlRead parseBoundedXml(const QByteArray &bytes, const XmlBounds &bounds, QDomDocument *doc)
{
    if (bytes.size() > bounds.maxBytes)
        return XmlRead::TooLarge;
    QXmlStreamReader reader(bytes);
    int depth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            if (++depth > bounds.maxDepth)
                return XmlRead::TooDeep;
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
    if (reader.hasError())
        return XmlRead::Malformed;
    if (doc && !doc->setContent(bytes))
        return XmlRead::Malformed;
    return XmlRead::Ok;
}

XmlRead loadBoundedXml(const QString &path, const XmlBounds &bounds, QDomDocument *doc)
{
    QByteArray bytes;
    const XmlRead read = readBoundedFile(path, bounds.maxBytes, &bytes);
    if (read != XmlRead::Ok)
        return read;
    return parseBoundedXml(bytes, bounds, doc);
}

}  // namespace qvr
