#pragma once
// The one way XML from a file or a peer is read in both applications.
//
// Qt's DOM parser recurses once per nesting level and holds the whole tree
// in memory, so a document is first measured: its size against a cap (before
// a byte of a file is read) and its nesting depth with a stream reader, which
// does not recurse. Only then is a DOM built. A caller that gets anything but
// Ok keeps the file aside instead of overwriting it.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

class QDomDocument;

namespace qvr {

// Far deeper than any document the system writes (seven levels at most).
constexpr int kMaxXmlDepth = 128;

struct XmlBounds {
    qint64 maxBytes = 0;
    int maxDepth = kMaxXmlDepth;
};

enum class XmlRead { Ok, Missing, Unreadable, TooLarge, TooDeep, Malformed };

// A short text for log lines ("too large", "nested too deep", ...).
const char *xmlReadText(XmlRead result);

// Reads a whole file, refusing it when it is larger than maxBytes.
XmlRead readBoundedFile(const QString &path, qint64 maxBytes, QByteArray *bytes);

// Checks size and depth and that the document is well formed; when doc is
// given, builds the DOM of a document that passed.
XmlRead parseBoundedXml(const QByteArray &bytes, const XmlBounds &bounds, QDomDocument *doc);

// readBoundedFile followed by parseBoundedXml.
XmlRead loadBoundedXml(const QString &path, const XmlBounds &bounds, QDomDocument *doc);

}  // namespace qvr
