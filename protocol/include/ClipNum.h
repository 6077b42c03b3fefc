#pragma once
// Clip locations and clip numbers as the operator sees them ("123A", "PL12").
//
// Page, bank and slot run 0 to 9 and show as the digits 1..9, 0
// ((value + 1) mod 10); bank 9 is the playlist bank. Cameras 1 to 6 show as
// the letters A to F. ClipNum is copied raw (20 bytes) into drag payloads, so
// it stays a plain trivially copyable struct.

#include <QDebug>
#include <QMetaType>
#include <QString>

#include <QtGlobal>

typedef qint32 PgmNum; // output channel by bit value: 1, 2, 4 ...
typedef qint32 CamNum; // camera 1 to 6

struct ClipLoc {
    qint32 page = -1;
    qint32 bank = -1;
    qint32 slot = -1;
    bool remote = false; // network clip table (clips of another server)

    static constexpr qint32 kPlaylistBank = 9;

    ClipLoc() = default;
    ClipLoc(qint32 p, qint32 b, qint32 s, bool r = false) : page(p), bank(b), slot(s), remote(r) {}

    // page, bank and slot each 0 to 9
    bool isValid() const;
    bool isPlaylist() const { return bank == kPlaylistBank; }

    // "123", "PL12" or "UNKNOWN".
    QString toString() const;
    // Reads "123" (whole text) or "PL12" (anywhere in the text); the invalid
    // location otherwise. Digit "0" stands for 9. Never sets remote.
    static ClipLoc fromString(const QString &text);
};

// Ordered by page, bank, slot; the remote flag takes no part in the order.
bool operator<(const ClipLoc &a, const ClipLoc &b);
bool operator==(const ClipLoc &a, const ClipLoc &b);
inline bool operator!=(const ClipLoc &a, const ClipLoc &b) { return !(a == b); }

struct ClipNum {
    ClipLoc loc;
    qint32 camera = 7; // 7: no camera

    ClipNum() = default;
    ClipNum(const ClipLoc &l, qint32 cam) : loc(l), camera(cam) {}
    ClipNum(qint32 page, qint32 bank, qint32 slot, qint32 cam, bool remote = false)
        : loc(page, bank, slot, remote), camera(cam) {}

    // page, bank and slot 0 to 9, camera 1 to 6
    bool isValid() const;
    // "123A", "PL12" (playlist bank: no letter) or "UNKNOWN".
    QString toString() const;
    // Reads "PL12" (whole text, camera 1) or "123A" (letter in any case);
    // the invalid number (camera 7) otherwise.
    static ClipNum fromString(const QString &text);
};

// Ordered by page, bank, slot, camera; equal when all five fields are.
bool operator<(const ClipNum &a, const ClipNum &b);
bool operator==(const ClipNum &a, const ClipNum &b);
inline bool operator!=(const ClipNum &a, const ClipNum &b) { return !(a == b); }

// "[123A](LOCAL, VALID)"
QDebug operator<<(QDebug dbg, const ClipNum &num);
// "[123](REMOTE, VALID)"
QDebug operator<<(QDebug dbg, const ClipLoc &loc);

namespace qvr {
// A server number as the server id text: eight lower-case hex digits.
QString serverIdText(quint32 serverNumber);
} // namespace qvr

Q_DECLARE_METATYPE(ClipLoc)
Q_DECLARE_METATYPE(ClipNum)
