#pragma once
// Status store of one server: the eight port entries from the total system
// status, the eight port configurations read at connect, the camera and
// output maps of the system configuration, the share-play status record,
// pinned files, the storage execution flag and the port questions of the
// playback, recording and clip commands.

#include "ServerFileInfo.h"

#include <QByteArray>
#include <QMap>
#include <QMutex>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>

class ServerSdk;
class ServerStatuDelegate;
class SvrTaskDispatcher;
class ServerCtrlModule;
class ServerFileTable;
namespace qvr {
class PortState;
class ServerSettings;
}

struct PortStatusRec
{
    int type = 0;          // 1 encoder, 2 decoder
    int state = -1;        // 5 recording
    quint8 flag36 = 0;     // record byte 36 bit 7: the port is busy (cueing, loading)
    quint8 flag117 = 0;    // record byte 117 bit 0
    int speed = 0;         // signed, 1000 is normal play
    int position = 0;      // frames; recorded length of a recording encoder
    qint32 ownerSerial = -1;
    QString loadedName;
    QString firstTcText;   // "HHMMSSFF" hex digits of a BCD timecode
    QString secondTcText;

    // Updates the entry from one 124-byte port record of the status block.
    void fromPortRecord(const unsigned char* rec);
};

// Configuration of one port as the server reports it at connect.
struct PortConfigRec
{
    QByteArray raw;             // every parse appends its bytes
    int systemFrameRate = 0;
    int port = 255;
    int codec = 0;              // 5 XAVC, 6 DNxHD, 7 ProRes, 8 HFR-DATA
    int scanMode = 0;
    int width = 0;
    int height = 0;
    int formatCodeA = 0;
    int formatCodeB = 0;
    int frameRate = 0;
    int speedFactor = 0;
    int portType = 0;           // 1 encoder, 2 decoder, 255 ignored, 0 unknown
    int pairingCode = 0;
    int videoFormatId = 250;
    int clockKind = 0;
    int dcWidth = 0;
    int dcHeight = 0;
    bool highRate = false;
    bool excluded10 = false;    // configuration byte 10 is 15
    bool excluded13 = false;    // configuration byte 13 is 1

    bool usable() const { return !excluded10 && !excluded13; }
    void parse(int portNo, const uint8_t* config14);
    void parseDc(int portNo, const uint8_t* config40);
};

class ServerStatusClass
{
public:
    static constexpr int kPorts = 8;
    static constexpr int kPortRecordOffset = 32;
    static constexpr int kPortRecordSize = 124;
    static constexpr int kSharePlaySize = 57;

    ServerStatusClass(ServerSdk* sdk, ServerStatuDelegate* owner, SvrTaskDispatcher* dispatcher,
                      ServerCtrlModule* module, ServerFileTable* fileTable);

    // ---- sensing -------------------------------------------------------------
    // Level-0 work: the total system status into the port entries, the
    // storage execution flag and the recording bits; publishes the port
    // states. False when the sense failed (nothing changed then).
    bool senseSystemStatus();
    // Applies a 1024-byte status block as senseSystemStatus does.
    void applySystemStatus(const QByteArray& block);
    // Level-1 work: the share-play status and the reference lock.
    bool senseSharePlayStatus();
    QByteArray sharePlayRecord() const;

    // ---- configuration check (at connect) --------------------------------------
    bool checkSystemConfig(qvr::ServerSettings& settings, int& portCount);
    bool checkRxcSystemConfig(qvr::ServerSettings& settings, int& portCount);
    bool getServerVideoFormat(qvr::ServerSettings& settings);
    bool getRxcVideoFormat(qvr::ServerSettings& settings);
    // Decides the setting, maps and output flags from the port
    // configurations and port types already stored (no server call).
    void decideSystemConfig(qvr::ServerSettings& settings, int& portCount, bool cutOutMode);
    PortConfigRec portConfig(int port) const;
    void setPortConfig(int port, const PortConfigRec& rec);
    int configSetting() const { return m_configSetting.load(); }

    // ---- port status questions -------------------------------------------------
    bool anyPortRecording() const;
    bool isPortRecording(int port) const;
    bool isPortIdle(int port) const;
    PortStatusRec portEntry(int port) const;
    void setPortEntry(int port, const PortStatusRec& rec);
    // Owner serial of the loaded file as eight lower-case hex digits.
    QString portSerialText(int port) const;
    int portSpeed(int port) const;
    int portState(int port) const;
    int portPosition(int port) const;
    qint32 portServerSerial(int port) const;
    QString portLoadedName(int port) const;
    QString portTimecodeText(int port) const;
    // Copies of the entries of the ports below the port count.
    QMap<int, PortStatusRec> portStatusMap() const;
    // 0 nothing loaded or bad port; 1 loaded and found in the file tables
    // (file filled); 2 loaded but not a known file (an edit list, for example).
    int loadedFileInfo(int port, ServerFileInfo* file = nullptr) const;
    // Encoder port below the port count recording the named file; -1 when
    // none. The recorded length in frames goes to recordedFrames.
    int findRecordingPortByName(const QString& fileName, int* recordedFrames = nullptr) const;
    // Name last loaded on a recording encoder port.
    QString lastRecordingName(int port) const;
    void setChaseDelay(int port, int frames);
    int chaseDelay(int port) const;

    // ---- port configuration questions --------------------------------------------
    bool isUsableDecoderPort(int port) const;
    bool isUsableEncoderPort(int port) const;
    int portOfCamera(int camera) const;
    int cameraOfPort(int port) const;
    quint32 LoopRecPortsOf(quint32 cameraBits) const;
    bool isFormatPlayable(int port, const ServerFileInfo& file) const;
    QMap<int, int> cameraMap() const;
    QMap<int, int> outputMap() const;

    // ---- port states for clients -------------------------------------------------
    QMap<int, qvr::PortState> buildPortStates();

    // ---- pinned files (set by the registry) ----------------------------------------
    bool setPinnedFiles(int mode, const QMap<int, ServerFileInfo>& files);
    QMap<int, ServerFileInfo> pinnedFiles(int* mode = nullptr) const;
    QMutex& pinnedFileLock() { return m_pinnedLock; }

    // ---- flags ------------------------------------------------------------------
    bool storageExecFlag() const { return m_storageExec.load(); }
    void setStorageExecFlag(bool on) { m_storageExec.store(on); }
    quint32 portsInUseMask() const { return m_portsInUse.load(); }
    void setPortsInUseMask(quint32 mask) { m_portsInUse.store(mask); }
    int portCount() const { return m_portCount.load(); }
    void setPortCount(int count) { m_portCount.store(count); }
    quint32 recordingPortBits() const { return m_recordingBits.load(); }
    bool noNameFlag() const { return m_noName.load(); }
    quint32 remainTimePortMask() const { return m_remainTimeMask.load(); }
    void setRemainTimePortMask(quint32 mask) { m_remainTimeMask.store(mask); }
    QByteArray statusHead() const;

    // Resets the first remain time of an encoder port that started recording;
    // set by the remain-time object when it exists.
    void setRemainTimeResetHook(std::function<void(int port)> hook);

    // Header of the edit list last loaded on a decoder port with success;
    // an append builds its follow-up file from it.
    void setListHeader(int port, const QByteArray& header)
    {
        QMutexLocker lock(&m_listHeaderLock);
        m_listHeaders.insert(port, header);
    }
    QByteArray listHeader(int port) const
    {
        QMutexLocker lock(&m_listHeaderLock);
        return m_listHeaders.value(port);
    }

private:
    ServerSdk* m_sdk;
    ServerStatuDelegate* m_owner;
    SvrTaskDispatcher* m_dispatcher;
    ServerCtrlModule* m_module;
    ServerFileTable* m_fileTable;

    PortStatusRec m_ports[kPorts];
    PortConfigRec m_configs[kPorts];
    QMap<int, ServerFileInfo> m_pinned;
    int m_pinnedMode = 0;
    QMap<int, int> m_cameraMap;   // camera number -> encoder port
    QMap<int, int> m_outputMap;   // output channel -> decoder port
    int m_chaseDelay[kPorts] = {0, 0, 0, 0, 0, 0, 0, 0};
    mutable QMutex m_chaseLock;
    QString m_lastRecName[kPorts];
    mutable QMutex m_portLock;
    mutable QMutex m_pinnedLock;
    mutable QMutex m_mapLock;
    std::atomic<int> m_configSetting{24};
    QByteArray m_head;            // bytes 0..28 of the last status block
    quint8 m_errorTotal = 0;
    QByteArray m_sharePlay;       // last 57-byte share-play record
    mutable QMutex m_sharePlayLock;
    std::atomic<bool> m_storageExec{false};
    std::atomic<bool> m_noName{true};
    std::atomic<int> m_portCount{0};
    std::atomic<quint32> m_remainTimeMask{255};
    std::atomic<quint32> m_portsInUse{0};
    std::atomic<quint32> m_recordingBits{0};
    mutable QMutex m_hookLock;
    std::function<void(int)> m_remainTimeReset;
    mutable QMutex m_listHeaderLock;
    QMap<int, QByteArray> m_listHeaders;
};
