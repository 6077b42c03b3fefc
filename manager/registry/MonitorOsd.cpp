#include "MonitorOsd.h"

#include "CharSuperRecord.h"

#include <QMutexLocker>
#include <QStringList>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

constexpr int kLineWidth = kCharSuperLineSize;
constexpr char kEmptyCell = char(0x80);
constexpr quint8 kLineCodes[kCharSuperLines] = {0x08, 0x2A, 0x3B, 0xD4, 0xE5, 0xF6};
constexpr quint8 kLineCodeWithCells = 0x4C;
constexpr int kTitleItem = 0;
constexpr int kRollItem = 50;
constexpr int kRedrawItem = 65;
constexpr int kInItem = 107;
constexpr int kOutItem = 108;
constexpr int kCellsItem = 110;
constexpr int kCellCount = 5;
constexpr int kCellWidth = 6;
constexpr int kCellStride = 7;

QByteArray cutWithDots(const QByteArray& bytes, int keep) { return bytes.left(keep) + "..."; }

// Writes at most width bytes from the clamped start column; bytes that
// would run past the line clear the area and draw nothing.
void drawBytes(char* line, int startColumn, const QByteArray& bytes, int width)
{
    if (width <= 0)
        return;
    const int start = std::clamp(startColumn, 0, kLineWidth);
    const int n = std::min(int(bytes.size()), width);
    if (start + n > kLineWidth) {
        const int end = std::min(start + width, kLineWidth);
        std::memset(line + start, 0, size_t(end - start));
        return;
    }
    std::memcpy(line + start, bytes.constData(), size_t(n));
}

void setRollSeconds(char* record, const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() < 2)
        return;
    record[2] = char(parts[0].toInt() & 0xFF);
    record[3] = char(parts[1].toInt() & 0xFF);
}

void putNumber(char* p, const QString& text)
{
    const quint32 v = quint32(text.toInt());  // not a number: 0
    p[0] = char(v >> 24);
    p[1] = char(v >> 16);
    p[2] = char(v >> 8);
    p[3] = char(v);
}

bool allOnes(const char* p) { return quint8(p[0]) == 0xFF && quint8(p[1]) == 0xFF && quint8(p[2]) == 0xFF && quint8(p[3]) == 0xFF; }

char* lineText(QByteArray& record, int row) { return record.data() + charSuperLineTextOffset(row); }

bool validRow(int row) { return row >= 0 && row < kCharSuperLines; }

} // namespace

QDataStream& operator<<(QDataStream& s, const OsdItem& item)
{
    return s << qint32(item.row) << qint32(item.startColumn) << qint32(item.endColumn) << qint32(item.tokenOffset)
             << item.useToken << item.text;
}

QDataStream& operator>>(QDataStream& s, OsdItem& item)
{
    OsdItem read;
    s >> read.row >> read.startColumn >> read.endColumn >> read.tokenOffset >> read.useToken;
    qvr::readValue(s, read.text);
    // Columns and offsets come from a client: values far outside a line or
    // the item ids are held to a range where the column and key arithmetic
    // cannot overflow; they still draw nothing and name no token.
    constexpr qint32 kColumnLimit = 1 << 16;
    read.startColumn = std::clamp(read.startColumn, -kColumnLimit, kColumnLimit);
    read.endColumn = std::clamp(read.endColumn, -kColumnLimit, kColumnLimit);
    read.tokenOffset = std::clamp(read.tokenOffset, -kColumnLimit, kColumnLimit);
    if (s.status() == QDataStream::Ok)
        item = read;
    return s;
}

void fitOsdText(char* line, int startColumn, const QString& text, int width)
{
    QByteArray bytes = text.toUtf8();
    if (bytes.size() > width && width >= 3)
        bytes = cutWithDots(bytes, width - 3);
    drawBytes(line, startColumn, bytes, width);
}

QByteArray renderCharSuperRecord(const OsdPortLayout& layout, const OsdTokenLookup& token)
{
    QByteArray record(kCharSuperRecordSize, '\0');
    if (layout.isEmpty())
        return record;
    char* r = record.data();
    r[0] = 1;
    r[1] = 1;
    std::memset(r + 4, 0xFF, 16);
    std::memset(r + kCharSuperTitleOffset, kEmptyCell, kCharSuperTitleSize);
    for (int n = 0; n < kCharSuperLines; ++n) {
        quint8 code = kLineCodes[n];
        if (n == 2 && layout.contains(kCellsItem))
            code = kLineCodeWithCells;
        r[kCharSuperLineOffset + kCharSuperLineStride * n] = char(code);
        std::memset(lineText(record, n), kEmptyCell, kCharSuperLineSize);
    }
    auto tokenText = [&](int key) { return token ? token(key) : QString(); };

    for (auto it = layout.constBegin(); it != layout.constEnd(); ++it) {
        const int id = it.key();
        const OsdItem& item = it.value();
        if (id == kInItem) {
            putNumber(r + 4, item.text);
            continue;
        }
        if (id == kOutItem) {
            putNumber(r + 8, item.text);
            continue;
        }
        // The offset comes from a client: a key outside int names no token.
        const qint64 tokenKey = qint64(id) + qint64(item.tokenOffset);
        const bool keyFits = tokenKey >= std::numeric_limits<int>::min() && tokenKey <= std::numeric_limits<int>::max();
        const QString display = item.useToken ? (keyFits ? tokenText(int(tokenKey)) : QString()) : item.text;
        if (id == kRollItem)
            setRollSeconds(r, item.text);
        if (id == kTitleItem) {
            r[20] = 0x00;
            r[21] = char(0xE5);
            QByteArray bytes = display.toUtf8();
            if (bytes.size() > kCharSuperTitleSize)
                bytes = cutWithDots(bytes, kCharSuperTitleSize - 3);
            std::memcpy(r + kCharSuperTitleOffset, bytes.constData(), size_t(bytes.size()));
            continue;
        }
        if (!validRow(item.row))
            continue;
        if (id == kCellsItem) {
            const QStringList fields = item.text.split(QLatin1Char(';'));
            for (int k = 0; k < kCellCount; ++k) {
                QByteArray bytes = k < fields.size() ? fields[k].toUtf8() : QByteArray();
                if (bytes.size() > kCellWidth)
                    bytes = cutWithDots(bytes, 3);
                drawBytes(lineText(record, item.row), item.startColumn + kCellStride * k, bytes, kCellWidth);
            }
            continue;
        }
        fitOsdText(lineText(record, item.row), item.startColumn, display, item.endColumn - item.startColumn + 1);
    }

    const auto redraw = layout.constFind(kRedrawItem);
    if (redraw != layout.constEnd() && validRow(redraw->row)) {
        QString text;
        if (!allOnes(r + 4) || !allOnes(r + 8) || layout.contains(13) || layout.contains(103))
            text = tokenText(kRedrawItem + redraw->tokenOffset);
        if (!text.isEmpty())
            fitOsdText(lineText(record, redraw->row), redraw->startColumn, text,
                       redraw->endColumn - redraw->startColumn + 1);
    }
    return record;
}

QList<int> MonitorOsdLayout::replace(const OsdLayout& layout)
{
    QMutexLocker lock(&m_lock);
    for (auto it = layout.constBegin(); it != layout.constEnd(); ++it) {
        OsdPortLayout& current = m_osdLayout[it.key()];
        const QString remembered = current.value(kRollItem).text;
        current = it.value();
        if (!remembered.isEmpty() && current.contains(kRollItem))
            current[kRollItem].text = remembered;
    }
    return layout.keys();
}

MonitorOsdLayout::Update MonitorOsdLayout::update(int port, int itemId, const OsdItem& item, int mask,
                                                  QByteArray* record)
{
    QMutexLocker lock(&m_lock);
    const auto portIt = m_osdLayout.constFind(port);
    const bool hasPort = portIt != m_osdLayout.constEnd();
    if (itemId == kRollItem && (!hasPort || !portIt->contains(kRollItem))) {
        QByteArray r(kCharSuperRecordSize, '\0');
        setRollSeconds(r.data(), item.text);
        if (record)
            *record = r;
        return Update::PrerollOnly;
    }
    if (port < 0 || port > 7)
        return Update::Nothing;
    OsdPortLayout& items = m_osdLayout[port];
    auto found = items.find(itemId);
    if (found == items.end())
        return Update::Nothing;
    if (mask == 63) {
        *found = item;
    } else {
        if (mask & 1)
            found->row = item.row;
        if (mask & 2)
            found->startColumn = item.startColumn;
        if (mask & 4)
            found->endColumn = item.endColumn;
        if (mask & 8)
            found->tokenOffset = item.tokenOffset;
        if (mask & 16)
            found->useToken = item.useToken;
        if (mask & 32)
            found->text = item.text;
    }
    return Update::Port;
}

QMap<int, QByteArray> MonitorOsdLayout::records(const QList<int>& ports, const OsdTokenLookup& token) const
{
    QMutexLocker lock(&m_lock);
    QMap<int, QByteArray> out;
    for (int port : ports)
        out.insert(port, renderCharSuperRecord(m_osdLayout.value(port), token));
    return out;
}

OsdPortLayout MonitorOsdLayout::portLayout(int port) const
{
    QMutexLocker lock(&m_lock);
    return m_osdLayout.value(port);
}
