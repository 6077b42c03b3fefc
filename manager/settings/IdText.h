#pragma once
// Forms of the ids that come from servers and controllers. They name files
// and folders (clip, playlist, cut-out and thumbnail files), so only these
// forms pass: no separators, no "..", bounded length.

#include <QString>

// Server id: eight hexadecimal digits.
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

// The one form of a server id used as a key and in file names: lower-case,
// as servers announce themselves, so that "1500000A" and "1500000a" are one
// server with one entry and one set of files. Other texts stay as they are.
inline QString serverIdKey(const QString& id)
{
    return isValidServerId(id) ? id.toLower() : id;
}

// Clip id: three decimal digits and a letter "A" to "F".
inline bool isValidClipId(const QString& text)
{
    if (text.size() != 4)
        return false;
    for (int i = 0; i < 3; ++i)
        if (text[i] < QLatin1Char('0') || text[i] > QLatin1Char('9'))
            return false;
    return text[3] >= QLatin1Char('A') && text[3] <= QLatin1Char('F');
}

// Record-train id: "RT@" and a decimal file number of one to five digits.
inline bool isValidRecordTrainId(const QString& text)
{
    if (!text.startsWith(QLatin1String("RT@")) || text.size() < 4 || text.size() > 8)
        return false;
    for (int i = 3; i < text.size(); ++i)
        if (text[i] < QLatin1Char('0') || text[i] > QLatin1Char('9'))
            return false;
    return true;
}

// The forms that may name a clip's or a record train's file.
inline bool isValidClipOrRecordTrainId(const QString& text)
{
    return isValidClipId(text) || isValidRecordTrainId(text);
}

// Playlist id: it names the playlist in the playlists file and its cut-out
// and edit-list files, so it is short and plain (no separators, no "..").
inline bool isValidPlaylistId(const QString& text)
{
    return !text.isEmpty() && text.size() <= 64 && !text.contains(QLatin1Char('/')) &&
           !text.contains(QLatin1Char('\\')) && !text.contains(QLatin1String("..")) &&
           !text.contains(QLatin1Char('\0'));
}

// Longest name a server takes as a file or edit-list name.
constexpr int kMaxNameTextLength = 111;

// A text from a peer that becomes a word of a server's command line or the
// name of a file (edit-list and cut-out list names): the server splits its
// lines on blanks, and the manager stores such files under their names, so
// no blanks, no separators, no "..", no NUL or other control characters.
inline bool isPlainNameText(const QString& text)
{
    if (text.isEmpty() || text == QLatin1String(".") || text.toUtf8().size() > kMaxNameTextLength ||
        text.contains(QLatin1String("..")))
        return false;
    for (QChar c : text) {
        const ushort u = c.unicode();
        if (u <= 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0) || u == '/' || u == '\\' || c.isSpace())
            return false;
    }
    return true;
}
