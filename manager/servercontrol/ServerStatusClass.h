#pragma once
// Status store of one server: the eight port entries from the total system
// status, the storage execution flag (formatting or salvage in progress), the
// ports-in-use mask and the port lookups of the playback commands.
//
// So far it keeps what the playback commands and the connect-time sensing
// read; the configuration maps, the share-play record, pinned files and the
// port states for clients are added with the status sensing of the next step.

#include "ServerFileInfo.h"

#include <QByteArray>
#include <QMutex>
#include <QString>

#include <atomic>

class ServerSdk;
class ServerStatuDelegate;
class SvrTaskDispatcher;
class ServerCtrlModule;
class ServerFileTable;

struct PortStatusRec
{
    int type = 0;          // 1 encoder, 2 decoder
    int state = -1;        // 5 recording
    quint8 flag36 = 0;     // exclusion flag (record byte 36 bit 7)
    quint8 flag117 = 0;    // exclusion flag (record byte 117 bit 0)
    int speed = 0;         // signed, 1000 is normal play
    int position = 0;      // frames; recorded length of a recording encoder
    qint32 ownerSerial = -1;
    QString loadedName;
    QString firstTcText;   // "HHMMSSFF" hex digits of a BCD timecode
    QString secondTcText;

    // Updates the entry from one 124-byte port record of the status block.
    void fromPortRecord(const unsigned char* rec);
};

class ServerStatusClass
{
public:
    static constexpr int kPorts = 8;
    static constexpr int kPortRecordOffset = 32;
    static constexpr int kPortRecordSize = 124;

    ServerStatusClass(ServerSdk* sdk, ServerStatuDelegate* owner, SvrTaskDispatcher* dispatcher,
                      ServerCtrlModule* module, ServerFileTable* fileTable);

    // Level-0 work: reads the total system status into the port entries and
    // the storage execution flag. False when the sense failed.
    bool senseSystemStatus();
    // Applies a 1024-byte status block (also used by senseSystemStatus).
    void applySystemStatus(const QByteArray& block);
    bool anyPortRecording() const;

    bool storageExecFlag() const { return m_storageExec.load(); }
    void setStorageExecFlag(bool on) { m_storageExec.store(on); }
    quint32 portsInUseMask() const { return m_portsInUse.load(); }
    void setPortsInUseMask(quint32 mask) { m_portsInUse.store(mask); }

    PortStatusRec portEntry(int port) const;
    void setPortEntry(int port, const PortStatusRec& rec);
    bool isUsableDecoderPort(int port) const;
    bool isUsableEncoderPort(int port) const;
    // Owner serial of the loaded file as eight lower-case hex digits.
    QString portSerialText(int port) const;
    int portSpeed(int port) const;
    int portPosition(int port) const;
    QString portLoadedName(int port) const;
    // 0 nothing loaded; 1 loaded and found in the file tables (file filled);
    // 2 loaded but not in the file tables (an edit list, for example).
    int loadedFileInfo(int port, ServerFileInfo* file = nullptr) const;
    // Encoder port that records the named file; -1 when none. The recorded
    // length in frames goes to recordedFrames.
    int findRecordingPortByName(const QString& fileName, int* recordedFrames = nullptr) const;
    // Name last loaded on a recording encoder port.
    QString lastRecordingName(int port) const;
    void setChaseDelay(int port, int frames);
    int chaseDelay(int port) const;

private:
    ServerSdk* m_sdk;
    ServerStatuDelegate* m_owner;
    SvrTaskDispatcher* m_dispatcher;
    ServerCtrlModule* m_module;
    ServerFileTable* m_fileTable;

    mutable QMutex m_portLock;
    PortStatusRec m_ports[kPorts];
    QString m_lastRecName[kPorts];
    int m_chaseDelay[kPorts] = {0, 0, 0, 0, 0, 0, 0, 0};
    std::atomic<bool> m_storageExec{false};
    std::atomic<quint32> m_portsInUse{0};
};
