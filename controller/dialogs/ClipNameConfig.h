#pragma once
// The clip-name words: one process-wide store of words by page, category,
// row and column, read from and written to "ClipNameConfig.xml" in the
// controller's data folder, exported and imported as XML files of the same
// form, and imported from text word files (".kwd": lines "N = word").

#include <QMap>
#include <QString>

struct ClipNameKey {
    qint32 column = 0;
    qint32 row = 0;
    qint32 category = 0;  // 0 tab title, 1 five-column grid, 2 four-column grid
    qint32 page = 0;
};

bool operator<(const ClipNameKey &a, const ClipNameKey &b);
bool operator==(const ClipNameKey &a, const ClipNameKey &b);

using ClipNameConfig = QMap<ClipNameKey, QString>;

constexpr int kClipNameEntries = 200;  // 50 per page, pages 0-3
constexpr qint64 kMaxClipNameXmlBytes = 4 * 1024 * 1024;
constexpr qint64 kMaxClipNameWordFileBytes = 1024 * 1024;

ClipNameKey clipNameKeyFromNumber(int number);
// The store of the process, loaded on the first call.
ClipNameConfig *getClipNameConfig();
// Saves the store to the default file, deletes it and forgets it: the next
// getClipNameConfig loads the file again.
void releaseClipNameConfig();
QString clipNameConfigPath();
// Replaces the store's contents by the file's entries; false (store
// unchanged) for a file that cannot be read or whose header is wrong.
bool loadClipNameHelperConfig(ClipNameConfig *config, const QString &path);
// Written to a temporary file that then replaces path.
bool saveClipNameHelperConfig(const ClipNameConfig &config, const QString &path);
// False (store unchanged) when the file cannot be read or is over 1 MiB.
bool importClipNameFile(ClipNameConfig *config, const QString &path);
