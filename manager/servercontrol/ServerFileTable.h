#pragma once
// The module's mirror of the files on its server, keyed by file id.
// Lookups copy the record out under the table lock.

#include "ServerFileInfo.h"

#include <QByteArray>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QVector>

class ServerCtrlModule;

class ServerFileTable
{
public:
    static constexpr int kEntrySize = 432;

    ServerFileTable() = default;
    void setModule(ServerCtrlModule* module) { m_module = module; }

    // Decodes one raw file entry of the server's file list. False for a
    // short entry or one without a file name.
    static bool decodeEntry(const QByteArray& entry, quint32 serverSerial, ServerFileInfo& file);
    static int entryTypeOfCode(quint8 code);

    // Replaces the whole table.
    void reset(const QVector<ServerFileInfo>& files);
    void clear();
    void insert(const ServerFileInfo& file);
    int count() const;
    QVector<ServerFileInfo> files() const;

    // Pushes from the server.
    bool onFileInserted(const QByteArray& entry, ServerFileInfo* file = nullptr);
    bool onFileUpdated(const QByteArray& entry, ServerFileInfo* file = nullptr);
    bool onFileDeleted(quint16 fileId, ServerFileInfo* file = nullptr);

    // Lookups; the server id text limits the search to files of that server
    // (empty: any).
    bool findById(quint16 fileId, const QString& serverIdText, ServerFileInfo& file) const;
    bool findByName(const QString& fileName, const QString& serverIdText, ServerFileInfo& file) const;
    bool findByMaterialId(const QByteArray& materialId, ServerFileInfo& file) const;
    // The type-5 (transcoded) file made from the given parent file id.
    bool findRecordTrainOfRxcClip(quint16 parentFileId, ServerFileInfo& file) const;

private:
    quint32 serial() const;

    ServerCtrlModule* m_module = nullptr;
    mutable QMutex m_lock;
    QMap<quint16, ServerFileInfo> m_files;
};
