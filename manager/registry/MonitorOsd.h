#pragma once
// The monitor on-screen display of a server's ports: per port a layout of
// numbered items, rendered into the 308-byte character superimposition
// record the server shows. Item ids with a meaning of their own: 0 title,
// 50 pre-/post-roll seconds "p:q", 65 drawn again last, 107/108 in and out
// values, 110 five 6-character cells, 13 and 103 switch item 65's token on.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QtGlobal>

#include <functional>

#include "RecordStream.h"

struct OsdItem {
    qint32 row = 0;
    qint32 startColumn = 0;
    qint32 endColumn = 39;
    qint32 tokenOffset = 0;
    bool useToken = false;
    QString text;
};

// Stream form of the client commands: four qint32 values, a bool, the text.
QDataStream& operator<<(QDataStream& s, const OsdItem& item);
// The text's length is checked against the bytes present; a failed read
// leaves the item as it was.
QDataStream& operator>>(QDataStream& s, OsdItem& item);

namespace qvr {
template <> struct WireSize<OsdItem> { static constexpr qint64 min = 4 * 4 + 1 + 4; };
} // namespace qvr

using OsdPortLayout = QMap<int, OsdItem>;   // item id -> item
using OsdLayout = QMap<int, OsdPortLayout>; // port -> items
// Token text under a key, empty when there is none.
using OsdTokenLookup = std::function<QString(int key)>;

// Draws text into a 40-byte line from startColumn, at most width bytes,
// ending in "..." when cut. A text that would run past the line clears the
// item's area instead.
void fitOsdText(char* line, int startColumn, const QString& text, int width);
// The record of one port's layout (all zero for an empty layout).
QByteArray renderCharSuperRecord(const OsdPortLayout& layout, const OsdTokenLookup& token);

// The layouts of one server's ports, shared by the client threads.
class MonitorOsdLayout {
public:
    // Replaces the layouts of the ports named; a port's item 50 text (its
    // pre-/post-roll setting) survives a new layout that has an item 50.
    // Returns those ports in ascending order.
    QList<int> replace(const OsdLayout& layout);

    enum class Update {
        Nothing,      // refused: nothing to send
        PrerollOnly,  // send *record (pre-/post-roll only); the layout is unchanged
        Port,         // the port's layout changed: send its record
    };
    // mask 63 replaces the item; otherwise bits 1 row, 2 startColumn,
    // 4 endColumn, 8 tokenOffset, 16 useToken, 32 text copy single fields.
    Update update(int port, int itemId, const OsdItem& item, int mask, QByteArray* record);

    // The records of the listed ports.
    QMap<int, QByteArray> records(const QList<int>& ports, const OsdTokenLookup& token) const;
    OsdPortLayout portLayout(int port) const;

private:
    mutable QMutex m_lock;
    OsdLayout m_osdLayout;
};
