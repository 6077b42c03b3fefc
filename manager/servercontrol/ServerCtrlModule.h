#pragma once
// Control layer for one production server: the guarded server link, the
// command queues and their threads, the status store and the file table.
// Each QVRDeviceCtrl holds one module by value, initialises it with itself as
// owner callback, opens it with the server's address and closes it when the
// server goes away.
//
// Server operations take a trailing "queued" flag. Queued: the guards are
// checked, a Cmd is put on one of the three command queues and true is
// returned at once; the command thread later runs the same operation with the
// flag clear (the direct form), which checks the guards again and talks to the
// server. Results reach the owner only through ServerStatuDelegate.

#include "ServerFileInfo.h"
#include "ServerFileTable.h"
#include "SvrTaskDispatcher.h"

#include <QByteArray>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QVector>

#include <atomic>
#include <functional>
#include <memory>

class MakeClipParam;
class ServerSdk;
class ServerTaskLink;
class ServerStatuDelegate;
class ServerStatusClass;
class ClipTransferMgr;
class ClipTransferTask;
class ClipTranscodeMgr;
struct CmdParam;
class RecRemainTimeClass;
class CutoutCalculator;
class VFLObject;
class VflShareResources;
struct CutOutKeyFrame;
struct StillPoint;
namespace qvr {
class ServerSettings;
}
namespace XAVCServer {
struct GenLockRecord;
struct TakeEffect;
}

// Share-play resources of the registry: whether an owner server can feed
// one more stream to a receiving port, and the bookkeeping around the open.
// The default goes through the server registry; a test may install its own.
class SharePlayResources
{
public:
    virtual ~SharePlayResources() = default;
    // Owner server (id text) to the receiving server's port; *linked tells
    // that the two servers are linked already.
    virtual bool canSharePlay(const QString& ownerId, const QString& receiverId, int port,
                              bool* linked) = 0;
    // Before the open: the owner's transmit count (raised unless linked), the
    // receiver's receive flag of the port and the share-play link.
    virtual void reserve(const QString& ownerId, const QString& receiverId, int port, bool linked,
                         const QString& shareName) = 0;
    // After the open attempt: the pending changes are lowered; a failed
    // cue-up releases the owner's resources for the port.
    virtual void openDone(const QString& ownerId, const QString& receiverId, int port, bool cued) = 0;
};

class ServerCtrlModule
{
public:
    // Another server's module, kept alive while the reference lives.
    struct PeerRef
    {
        std::shared_ptr<void> keep;
        ServerCtrlModule* module = nullptr;
    };
    // Finds the module of a registered server by its id text (lower case).
    static PeerRef findPeer(const QString& serverIdText);
    using PeerResolver = std::function<PeerRef(const QString&)>;
    // Replaces the registry lookup (null restores it).
    static void setPeerResolver(PeerResolver resolver);
    // Replaces the registry's share-play resources (null restores them; not owned).
    static void setSharePlayResources(SharePlayResources* resources);

    ServerCtrlModule();
    ~ServerCtrlModule();
    ServerCtrlModule(const ServerCtrlModule&) = delete;
    ServerCtrlModule& operator=(const ServerCtrlModule&) = delete;

    // ---- life cycle ------------------------------------------------------
    // Creates the owned objects that do not exist yet and stores the owner.
    bool Initialize(ServerStatuDelegate* owner);
    // Connects, runs the connect-time sensing step and starts the threads.
    bool OpenXAVCServer(const QString& address, quint8 modelCode);
    // Shuts the server's sessions down, stops the threads, logs off and
    // deletes the owned objects. Always true; never waits on the server.
    bool CloseXAVCServer();
    // Marks the module closing and ends its sessions' connections, so that
    // every thread waiting on the server returns at once (any thread).
    void shutdownSessions();
    // One sensing step (level 0..6 from the status thread, 7 at connect).
    bool SenseServer(int level);

    // ---- state -----------------------------------------------------------
    bool isConnected() const { return m_connected.load(); }
    bool isClosing() const { return m_closing.load(); }
    bool isLoopCleanUpRunning() const { return m_loopCleanUpRunning.load(); }
    bool isPgmPrvMode() const { return m_pgmPrvMode.load(); }
    bool isPortSyncMode() const { return m_portSyncMode.load(); }
    QString address() const;
    QString serverIdText() const;
    quint32 serialNumber() const { return m_serialNumber.load(); }
    // Frames of f usable now (ServerFileInfo::availableLength), with the
    // recorded frames of a file still recording read from the status of the
    // server that records it (this one or a peer).
    int availableLength(const ServerFileInfo& f, int use, bool otherServer = false) const;
    // The frame rules of ServerFileInfo with the recorded frames looked up
    // the same way.
    qint32 lastAvailableTc(const ServerFileInfo& f) const;
    bool checkSubClipFrames(const ServerFileInfo& parent, ServerFileInfo& clip,
                            bool* wait = nullptr, int* retrySeconds = nullptr) const;
    bool checkOpenEndFrame(const ServerFileInfo& parent, const ServerFileInfo& clip, bool start,
                           int* waitMs = nullptr) const;
    // Camera 1 to 8 of a record-train file (pinned files, then the camera of
    // its recording port, then its "CAM" name), 0 when none.
    int cameraNumber(const ServerFileInfo& f) const;
    // Encoder port recording f, else the port of the camera its "CAM" name
    // gives; -1 when none or when the file's server is not known.
    int recordingPort(const ServerFileInfo& f) const;
    int portCount() const { return m_portCount.load(); }
    // The server's settings as read by the configuration check at open.
    const qvr::ServerSettings& serverSettings() const;
    // Basic information (set information) record as last read from the
    // server: serial number in bytes 0..3 (most significant first) and the
    // unit addresses. Empty until the first connect.
    QByteArray setInfo() const;
    // Refreshes the basic information record from the server.
    bool GetSetInfo(QByteArray& info);

    // ---- clip transfers and transcodes ------------------------------------
    // A clip of another server copied to destPosition (clip id: its first
    // four characters) of this one; false for bad arguments or while the
    // server formats.
    bool ClipTransfer(const QString& sourceAddress, const QString& destinationAddress,
                      const ServerFileInfo& source, const QString& destPosition, const QString& client);
    bool AbortClipTransfer(const QString& destinationClipId, bool queued);
    bool AbortClipTransferAll(bool queued);
    // A transcode of another server that a transfer here waits for started
    // (or will not).
    void TransferExtraNotify(const QString& sourceServerId, const QString& sourceClipId, bool started, bool queued);
    bool CreateSubClipForTransfer(const ClipTransferTask& task);
    // 0 accepted, 1 not allowed on this server, 2 under way, 4 done already,
    // 5 not a high-frame-rate data clip, 6 formatting.
    int ClipTranscode(const ServerFileInfo& source, const QString& client, const QString& waitingServerId);
    bool AbortTranscode(const QString& clipId, bool queued);
    // Transcodes run on this server: an RXC7100 that passed its
    // configuration check.
    bool transcodesAllowed() const;
    // Runs a queued transfer or transcode command (kinds 14 to 21).
    bool runTaskCommand(int kind, const CmdParam& param);

    ServerSdk* serverSdk() const { return m_sdk; }
    // What the transfer and transcode managers call on the server: the
    // session unless another link was set before Initialize (not owned).
    ServerTaskLink* taskLink() const;
    void setTaskLink(ServerTaskLink* link) { m_taskLink = link; }
    ServerStatusClass* statusStore() const { return m_status; }
    ClipTransferMgr* transferMgr() const { return m_transferMgr; }
    ClipTranscodeMgr* transcodeMgr() const { return m_transcodeMgr; }
    ServerStatuDelegate* owner() const { return m_owner; }
    ServerFileTable& fileTable() { return m_fileTable; }
    const ServerFileTable& fileTable() const { return m_fileTable; }
    SvrTaskDispatcher& dispatcher() { return m_dispatcher; }

    // ---- server file list and pushes ---------------------------------------
    // Reads all files of the server; the result goes to the owner's file-list
    // callback. Queued: one pending refresh at most.
    bool GetFileList(bool queued);
    // A pushed file entry (432 bytes) decoded into a record and kept in the
    // file table; false when the entry cannot be decoded.
    bool decodePushInsert(const QByteArray& entry, ServerFileInfo& file);
    bool decodePushUpdate(const QByteArray& entry, ServerFileInfo& file);
    // A pushed deletion; false when the file id is not known.
    bool removeFile(quint16 fileId);

    // ---- record trains and clips -------------------------------------------
    // Stores the mode; mode 1 also replaces the per-port record-train
    // descriptions (port -> record-train file) with the map. Always true.
    bool SetPortRecordTrains(int mode, const QMap<int, ServerFileInfo>& files);
    int portRecordTrainMode() const;
    QMap<int, ServerFileInfo> portRecordTrains() const;
    // Creates one sub clip on the server: type 0 with its short In and Out,
    // 1 an open-end clip (from its In on), 2 closes an open-end clip at its
    // end. With refresh set it waits until the file table shows the file
    // (type 2: closed with a length), gives it the record's clip name and
    // clip id, and leaves the table's record in file. No guards: the callers
    // have applied them.
    bool MakeSubClip(ServerFileInfo& file, int type, bool refresh);
    // Makes sub clips from record trains; each result goes to the owner
    // (0 waiting for frames and retried later, 1 made, 2 failed).
    bool MakeClipEx(const QVector<MakeClipParam>& items, bool queued);
    // Copies or moves sub clips (file id -> destination position); each
    // outcome goes to the owner (1 done, 2 failed).
    bool CopyClips(const QMap<quint16, QString>& clips, bool queued);
    bool MoveClips(const QMap<quint16, QString>& clips, bool queued);
    bool RenameClips(const QVector<quint16>& fileIds, const QString& newName, bool queued);
    bool DeleteClips(const QVector<quint16>& fileIds, bool queued);
    // Changes a sub clip's start timecode (field 0), In (1) or Out (other);
    // value mode 2: frames from the clip's first frame, else a timecode.
    bool ModifyClipTC(quint16 fileId, int field, qint32 value, int valueMode, bool queued);
    // Whether an In or Out change keeps a clip valid: at least 10 frames
    // (unless the Out is 0 or less), In not negative, both inside the clip
    // unless it still records. The new In and Out go to newIn and newOut.
    static bool modifyAccepted(const ServerFileInfo& clip, int field, qint32 offset,
                               qint32* newIn = nullptr, qint32* newOut = nullptr);
    // Open-end clips: started growing from their In on a recording record
    // train, closed by request, by the next one on the same train or when
    // the module closes.
    bool OpenEndClipCreate(const QVector<MakeClipParam>& items, bool queued);
    bool OpenEndClipClose(const ServerFileInfo& file, bool queued);
    void CloseAllOpenEndClips();
    // Makes sure a usable one-second filler clip exists for edit lists.
    bool CheckDummyFillerClip(bool skip);

    // ---- recording -------------------------------------------------------------
    // cameraBits: bit c-1 for camera c, or 256 for the loop-recording ports.
    bool RecStartAllPorts(quint32 cameraBits, bool queued);
    bool RecStart(int port, bool queued);
    bool RecStopAllPorts(bool checkStatus, bool queued);
    bool DecStopAllPorts(bool queued);
    bool LoopRecAreaCleanUp(bool queued);
    // Stops recording before a file reaches 24 hours of real time (status
    // thread, sensing level 3).
    void CheckRecoringFileLength();
    RecRemainTimeClass* remainTime() const { return m_remainTime; }
    // The registry's state word of a server (1: recording may be stopped by
    // the 24-hour rule); -1 when the server is not registered.
    using ServerStateLookup = std::function<int(const QString&)>;
    static void setServerStateLookup(ServerStateLookup lookup);
    static int serverStateOf(const QString& serverIdText);

    // ---- share play --------------------------------------------------------
    // Play-share gen-lock set-up; false for invalid parameters (checked in
    // the server link) or a failed command.
    bool PlayShareGenLockSetup(const XAVCServer::GenLockRecord& record);
    // Releases the share-play resources held for the server of that serial on
    // the ports of the mask (all ones / 255: everything). False while not
    // connected.
    bool PlayShareResourceRelease(quint32 serial, quint8 portMask);

    // ---- playback --------------------------------------------------------
    // flags: 0x10 play the transcoded file of an HFR data clip, 0x20 close
    // the port after a failed load of another server's file, 0x40 reverse.
    bool LoadClipAndPlay(int port, const ServerFileInfo& clip, int speed, qint32 position,
                         int positionMode, int flags, bool queued);
    bool CueUpAndPlay(int port, qint32 position, int cueUpMode, int speed, int flags,
                      bool queued);
    // speed in percent of normal play (100); play type 0 play, 1 stop,
    // 2 variable/jog, 3 shuttle.
    bool SetPlaySpeed(int port, int speed, int playType, int flags, bool queued);
    bool ReturnToParent(int port, int recPort, const ServerFileInfo& clip,
                        const ServerFileInfo& recTrain, int speed, qint32 position,
                        int positionMode, int chaseDelay, bool queued);
    bool PlaybackRecTrain(int decPort, int recPort, int speed, qint32 position,
                          int positionMode, int chaseDelay, bool queued);
    bool PlayRecTrainFile(int decPort, const ServerFileInfo& recTrain, int speed,
                          qint32 position, int positionMode, int chaseDelay, int flags,
                          bool queued);
    bool VflNextSkip(int port, int jumpType, bool queued);
    bool LoopPlayModeSetup(int port, int mode, int loopIn, int loopOut, bool queued);
    // Whether a decoder port already plays that recording live at normal
    // speed (within the chase delay's tolerance).
    bool IsPortLiveOnFile(int port, const ServerFileInfo& recTrain, int chaseFrames);

    // Open (when needed), cue up and play a file on a decoder port. Cue-up
    // codes: 245 frame offset, 5 timecode, 1 and 3 (live end).
    bool OpenFileAndCueUp(int port, int speed, int cueUpMode, qint32 position, int direction,
                          const ServerFileInfo* file);
    // Closes a port (queued or direct).
    bool ClosePort(int port, bool queued);
    // Waits until an open or cue-up shows on the port.
    bool IsCueUpComplete(int port, bool opened, bool cueToEnd, const ServerFileInfo& file);
    // Waits until an edit list shows as loaded on the port.
    bool IsVflLoadComplete(int port, const QString& name, const QString& expectedTcText);

    // ---- program/preview pairing and port sync ----------------------------
    bool SetPgmPrvMode(bool enable, bool alsoPortSync, bool queued);
    bool SensePgmPrvStatus(bool& mode, int& pgmPort, int& prvPort, bool& swapped);
    bool ExchangePgmPrv(const XAVCServer::TakeEffect& effect, bool queued);
    void SetPortSyncMode(bool enable, bool queued);
    // PGM (1 or 2) to decoder port; a missing entry reads as port 0.
    int pgmPort(int pgm) const;
    bool hasTwoPgms() const;

    // ---- playlists (edit lists) on decoder ports --------------------------
    // flags: 0x20 also cue the list's first clip on PGM 2's port (preview
    // always). Results go to the owner's playlist callbacks.
    bool LoadPlaylist(int port, const VFLObject* playlist, int flags, bool queued);
    // Appends to the list playing on the port; editPosition < 0: where the
    // new clip starts. The third number is carried, not used.
    bool UpdatePlaylist(int port, const VFLObject* playlist, qint32 editPosition, int third,
                        bool queued);
    bool SwitchDualPortVFxMode(int port, bool on, bool queued);
    // Header of the edit list last loaded on a port (empty when none).
    QByteArray storedListHeader(int port) const;
    // Replaces the registry's share-play accounting of edit lists (null
    // restores it; not owned).
    static void setVflShareResources(VflShareResources* resources);

    // ---- melt: a playing list recorded as a new clip -------------------------
    bool MeltPlaylist(int decPort, int recPort, const MakeClipParam& param, bool queued);
    bool StopMelt(int recPort, int decPort, bool queued);
    bool GetMeltRecPorts(int decPort, QVector<int>& recPorts);

    // ---- cut-out control (servers in cut-out mode only) ---------------------
    bool SetHDCutOutControlParam(int port, const CutOutKeyFrame* keyFrame, bool queued);
    bool SetHDCutOutControlParamTable(int port, const QVector<CutOutKeyFrame>& keyFrames,
                                      qint32 position, int positionMode, bool queued);
    bool SetCutOutCtrlTbl4Playlist(int port, const VFLObject* playlist,
                                   const QVector<CutOutKeyFrame>& keyFrames, qint32 position,
                                   int positionMode, bool queued);
    bool CutOutRealtimeTable(int port, const QVector<CutOutKeyFrame>& keyFrames, bool queued);
    bool SendCutOutList(int port, const QString& listName, qint32 startOffset,
                        const ServerFileInfo& file, const QVector<CutOutKeyFrame>& keyFrames);
    // Connect time: picture sizes to the calculator, window to the centre.
    void SetUpCutOut();
    void ResetCutOutPosition(int port);
    bool isCutOutMode() const;
    // A cut-out upload needs the server connected and one of its ports; each
    // refusal is logged with the caller's text.
    bool cutOutServerReady(int port, const QString& notConnectedText, const QString& badPortText);
    CutoutCalculator* cutOutCalculator() const { return m_cutOut; }

    // ---- thumbnails, character superimpose, still points ---------------------
    // Asks the server to write one frame of a clip as an MXF file to
    // outputPath (the caller checks the file).
    // True once the frame's file is at outputPath.
    bool Download1FrameMxf(const ServerFileInfo* file, const QString& outputPath, qint32 position);
    // Port -> 308-byte record.
    bool SetTlvCharSuper(const QMap<int, QByteArray>& records, bool queued);
    bool SetTlvCharInOut(const QVector<qint32>& values, bool queued);
    bool SetPlayStillPoints(int port, const QVector<StillPoint>& points, bool queued);

    // ---- maintenance queued by the status sensing ---------------------------
    bool SetFtcUbMode(bool mode, bool queued);
    void CheckCapacity(bool queued);
    void CheckRemainTime(bool queued);

    // ---- settable waits (tests shorten them) -----------------------------
    // Chase-delay wait of a record-train playback (default 10000 ms).
    static void setChaseWaitLimitMs(int ms);
    static int chaseWaitLimitMs();
    // Open and cue-up confirmation limits (default 5000 and 600 ms), their
    // poll step (33 ms), the PGM/PRV confirmation (800 ms, polls 200 ms
    // apart) and the port-sync confirmation (30 tries, 33 ms apart).
    struct Waits
    {
        int openLimitMs = 5000;
        int cueLimitMs = 600;
        int pollMs = 33;
        int pgmPrvLimitMs = 800;
        int pgmPrvPollMs = 200;
        int portSyncTries = 30;
        int portSyncPollMs = 33;
        int vflLimitMs = 200;
        int speedSeenLimitMs = 300;
        // Recording: start confirmation per port (1000 ms), stop
        // confirmation per port (2000 ms), their poll step (100 ms), the
        // tries for a stoppable record train (10), the close-port wait
        // (1000 ms, polls 33 ms apart) and the loop-area clean-up (10 s).
        int recStartLimitMs = 1000;
        int recStopLimitMs = 2000;
        int recPollMs = 100;
        int recStopTries = 10;
        int closeLimitMs = 1000;
        int closePollMs = 33;
        int cleanUpMs = 10000;
    };
    static void setWaits(const Waits& waits);
    static Waits waits();

private:
    friend class ServerStatusSenseThread;
    // Status store of the server that owns f (this one or a peer kept alive
    // through peer); null when that server is not known.
    const ServerStatusClass* statusOfFileServer(const ServerFileInfo& f, PeerRef& peer) const;
    // Frames the recording port of f holds so far; -1 when none records it.
    int recordedFramesOf(const ServerFileInfo& f) const;
    bool checkFormatting(bool log) const;
    bool checkSpeedGuards(int port, bool queued, bool& result);
    bool isUsableDecoderPort(int port) const;
    bool isUsableEncoderPort(int port) const;
    void notifyClipLoaded(int port, const ServerFileInfo& clip, bool failed, int flags);
    void notifyRecordTrainPlayed(int port, const ServerFileInfo& file, bool failed);
    bool findLoadedRecord(int port, ServerFileInfo& file, int* answer = nullptr) const;
    bool connectionCheck();
    bool formattingRefused() const;
    void reportMadeClips(const QVector<ServerFileInfo>& made, const QStringList& failed);
    bool copyOrMove(const QMap<quint16, QString>& clips, bool queued, bool move);
    // A file of the recording map that still grows, with its record train.
    bool isGrowingClip(quint16 fileId, const QByteArray& identity, ServerFileInfo* clip,
                       ServerFileInfo* parent) const;
    void closeGrowingClipsOf(const ServerFileInfo& parent);
    // A camera file name with the camera letter of the port.
    QString recordFileName(const QString& base, int port) const;
    // The port records that file and the file table knows it.
    bool recordingShows(int port, const QString& name) const;
    bool senseLevel3Work();
    void createTaskManagers();
    void deleteTaskManagers();

    // Members in the order of the design.
    ServerSdk* m_sdk = nullptr;
    ClipTransferMgr* m_transferMgr = nullptr;
    ClipTranscodeMgr* m_transcodeMgr = nullptr;
    ServerStatuDelegate* m_owner = nullptr;
    SvrTaskDispatcher m_dispatcher;
    ServerStatusClass* m_status = nullptr;
    CutoutCalculator* m_cutOut = nullptr;
    ServerFileTable m_fileTable;
    RecRemainTimeClass* m_remainTime = nullptr;
    std::unique_ptr<qvr::ServerSettings> m_settings;
    QByteArray m_setInfo;
    QString m_address;
    QString m_serverIdText;
    std::atomic<quint32> m_serialNumber{0xFFFFFFFFu};
    std::atomic<bool> m_connected{false};
    std::atomic<bool> m_loopCleanUpRunning{false};
    std::atomic<bool> m_meltStopRequested{false};
    std::atomic<bool> m_pgmPrvMode{false};
    std::atomic<bool> m_portSyncMode{false};
    std::atomic<bool> m_closing{false};
    std::atomic<int> m_portCount{0};
    quint32 m_videoFormatSelector = 0;
    mutable QMutex m_textLock; // address, server id text, set information
    mutable QMutex m_recordTrainLock; // port record-train mode and descriptions
    int m_portRecordTrainMode = 0;
    QMap<int, ServerFileInfo> m_portRecordTrains;
    ServerTaskLink* m_taskLink = nullptr; // in place of the session for the task managers
};
