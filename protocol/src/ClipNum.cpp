#include "ClipNum.h"

#include <QDebugStateSaver>
#include <QRegularExpression>

#include <tuple>

namespace {

bool inDigitRange(qint32 v) { return v >= 0 && v <= 9; }

// Internal 0..9 shows as 1..9, 0.
QChar shownDigit(qint32 v) { return QChar(ushort('0' + (v + 1) % 10)); }

// "1".."9" stand for 0..8 and "0" (or anything at or below it) for 9.
qint32 digitValue(QChar c)
{
    const ushort u = c.unicode();
    return u <= '0' ? 9 : qint32(u - '1');
}

// Same mapping for a captured \d, which may be any decimal digit.
qint32 capturedDigitValue(QChar c)
{
    const int d = c.digitValue();
    return d <= 0 ? 9 : d - 1;
}

bool isAsciiDigit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }

} // namespace

bool ClipLoc::isValid() const
{
    return inDigitRange(page) && inDigitRange(bank) && inDigitRange(slot);
}

QString ClipLoc::toString() const
{
    if (!isValid())
        return QStringLiteral("UNKNOWN");
    if (bank == kPlaylistBank)
        return QStringLiteral("PL%1%2").arg(shownDigit(page)).arg(shownDigit(slot));
    return QStringLiteral("%1%2%3").arg(shownDigit(page)).arg(shownDigit(bank)).arg(shownDigit(slot));
}

ClipLoc ClipLoc::fromString(const QString &text)
{
    ClipLoc loc;
    if (text.size() == 3 && isAsciiDigit(text[0]) && isAsciiDigit(text[1]) && isAsciiDigit(text[2])) {
        loc.page = digitValue(text[0]);
        loc.bank = digitValue(text[1]);
        loc.slot = digitValue(text[2]);
        return loc;
    }
    static const QRegularExpression rx(QStringLiteral("PL(\\d)(\\d)"));
    const QRegularExpressionMatch m = rx.match(text);
    if (m.hasMatch()) {
        loc.page = capturedDigitValue(m.captured(1).at(0));
        loc.bank = kPlaylistBank;
        loc.slot = capturedDigitValue(m.captured(2).at(0));
    }
    return loc;
}

bool operator<(const ClipLoc &a, const ClipLoc &b)
{
    return std::tie(a.page, a.bank, a.slot) < std::tie(b.page, b.bank, b.slot);
}

bool operator==(const ClipLoc &a, const ClipLoc &b)
{
    return a.page == b.page && a.bank == b.bank && a.slot == b.slot && a.remote == b.remote;
}

bool ClipNum::isValid() const
{
    return loc.isValid() && camera >= 1 && camera <= 6;
}

QString ClipNum::toString() const
{
    if (!isValid())
        return QStringLiteral("UNKNOWN");
    if (loc.isPlaylist())
        return loc.toString();
    return loc.toString() + QChar(ushort(64 + camera));
}

ClipNum ClipNum::fromString(const QString &text)
{
    ClipNum num;
    static const QRegularExpression playlist(QStringLiteral("\\APL(\\d)(\\d)\\z"));
    if (playlist.match(text).hasMatch()) {
        num.loc = ClipLoc::fromString(text);
        num.camera = 1;
        return num;
    }
    const QString up = text.toUpper();
    if (up.size() == 4 && isAsciiDigit(up[0]) && isAsciiDigit(up[1]) && isAsciiDigit(up[2])
        && up[3].unicode() >= 'A' && up[3].unicode() <= 'Z') {
        num.loc = ClipLoc(digitValue(up[0]), digitValue(up[1]), digitValue(up[2]), false);
        num.camera = qint32(up[3].unicode()) - 64;
    }
    return num;
}

bool operator<(const ClipNum &a, const ClipNum &b)
{
    return std::tie(a.loc.page, a.loc.bank, a.loc.slot, a.camera)
        < std::tie(b.loc.page, b.loc.bank, b.loc.slot, b.camera);
}

bool operator==(const ClipNum &a, const ClipNum &b)
{
    return a.loc == b.loc && a.camera == b.camera;
}

QDebug operator<<(QDebug dbg, const ClipNum &num)
{
    QDebugStateSaver saver(dbg);
    dbg.noquote().nospace() << QStringLiteral("[%1](%2, %3)")
                                   .arg(num.toString(),
                                        num.loc.remote ? QStringLiteral("REMOTE") : QStringLiteral("LOCAL"),
                                        num.isValid() ? QStringLiteral("VALID") : QStringLiteral("INVALID"));
    return dbg;
}

QDebug operator<<(QDebug dbg, const ClipLoc &loc)
{
    QDebugStateSaver saver(dbg);
    const bool valid = quint32(loc.page) <= 9 && quint32(loc.bank) <= 9 && quint32(loc.slot) <= 9;
    dbg.noquote().nospace() << QStringLiteral("[%1](%2, %3)")
                                   .arg(loc.toString(),
                                        loc.remote ? QStringLiteral("REMOTE") : QStringLiteral("LOCAL"),
                                        valid ? QStringLiteral("VALID") : QStringLiteral("INVALID"));
    return dbg;
}

namespace qvr {

QString serverIdText(quint32 serverNumber)
{
    return QStringLiteral("%1").arg(serverNumber, 8, 16, QLatin1Char('0'));
}

} // namespace qvr
