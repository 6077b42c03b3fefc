#pragma once
// The module's mirror of the files on its server, keyed by file id: rebuilt
// from the full file list, kept up to date by the server's pushes, and
// waited on by the clip operations that must see their effect. Beside it:
// the lengths of the complete sub clips (count and sum go to the clients) and
// the identity bytes of sub clips still being recorded.

#include "ServerFileInfo.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QVector>

#include <functional>

class QDateTime;
class ServerCtrlModule;

class ServerFileTable
{
public:
    static constexpr int kEntrySize = 432;

    ServerFileTable() = default;
    void setModule(ServerCtrlModule* module) { m_module = module; }

    // Decodes one raw file entry with the owning module's serial, model and
    // output map (playable flag). False for a missing output record, a short
    // entry or an entry without a file name (logged).
    bool fromFileEntry(const QByteArray& entry, ServerFileInfo* file) const;
    // The same without a module: playable stays at its default.
    static bool decodeEntry(const QByteArray& entry, quint32 serverSerial, ServerFileInfo& file);
    static int entryTypeOfCode(quint8 code);

    // Reads the full file list and rebuilds the table; complete sub clips and
    // record trains (types 3, 4, 5) go to the two outputs. False when the
    // server call failed (nothing changed then).
    bool refresh(QVector<ServerFileInfo>* subClips, QList<ServerFileInfo>* recordTrains);

    void clear();
    // Puts one record into the table under its file id.
    void insert(const ServerFileInfo& file);
    int count() const;
    QVector<ServerFileInfo> files() const;

    // Pushes from the server.
    bool onFileInserted(const QByteArray& entry, ServerFileInfo* file = nullptr);
    bool onFileUpdated(const QByteArray& entry, ServerFileInfo* file = nullptr);
    // Removes the file and the sub clips made from it; the removed records
    // go to removed. False when nothing was removed.
    bool onFileDeleted(quint16 fileId, QVector<ServerFileInfo>* removed = nullptr);
    // A record changed by the remain-time check.
    void updateLoopRecFileInfo(const ServerFileInfo& file);

    // Lookups. A server id text other than this server's routes the lookup
    // to that server's table; an unknown server gives false.
    bool findById(quint16 fileId, ServerFileInfo* file, const QString& serverIdText = QString()) const;
    bool findByName(const QString& fileName, ServerFileInfo* file, const QString& serverIdText = QString()) const;
    int findByMaterialId(const ServerFileInfo& key, ServerFileInfo* file) const;
    int findRecordTrainOfRxcClip(const ServerFileInfo& key, ServerFileInfo* file) const;
    int findHfrEntryById(const ServerFileInfo& key, ServerFileInfo* file) const;

    // Length statistics of the complete sub clips.
    bool setSubClipLength(quint16 fileId, int length);
    int subClipCount() const;
    qint64 subClipTotalLength() const;
    // Identity bytes of sub clips being recorded.
    QMap<quint16, QByteArray> recordingMap() const;

    // Confirmation waits: true when the expected state was seen.
    bool waitFileCreated(const QString& fileName, const QString& clipName, const QString& clipIdText,
                         ServerFileInfo* out);
    bool waitSubClipCopied(const QString& fileName, const QString& clipIdText, ServerFileInfo* out);
    bool waitSubClipMoved(quint16 fileId, const QString& clipIdText, ServerFileInfo* out);
    bool waitSubClipRenamed(quint16 fileId, const QString& clipName, ServerFileInfo* out);
    bool waitClipTcModified(quint16 fileId, int field, qint32 value);
    bool waitFileDeleted(quint16 fileId);
    bool waitOpenEndClipClosed(const ServerFileInfo& file, ServerFileInfo* out);

    // Pace of the confirmation waits (default 20 ms, 100 attempts).
    static void setWaitPace(int intervalMs, int attempts);
    static int waitIntervalMs();
    static int waitAttempts();

    // Names for new files.
    static QString makeClipFileName(QChar letter);
    static QString makeClipFileName(QChar letter, const QDateTime& at);
    static QString makeCameraFileName();
    QString cameraLetterName(const QString& name, int port) const;

private:
    quint32 serial() const;
    QString idText() const;
    bool isOtherServer(const QString& serverIdText) const;
    bool waitFor(const std::function<bool(const QMap<quint16, ServerFileInfo>&, ServerFileInfo*)>& done,
                 ServerFileInfo* out, const QString& failure);
    void notifyCounts();

    ServerCtrlModule* m_module = nullptr;
    mutable QMutex m_lock;
    QMap<quint16, ServerFileInfo> m_files;
    mutable QMutex m_recLock;
    QMap<quint16, QByteArray> m_recording;
    mutable QMutex m_lengthLock;
    QMap<quint16, int> m_lengths;
};
