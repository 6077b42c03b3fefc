#pragma once
// One production server as the manager sees it: the reader of the server's
// push connection (its own thread), the receiver of its control module's
// callbacks, and the owner of what the manager knows about the server
// (identity, addresses, clip table, record trains, playlists, cut-out data,
// genlock and resource state).

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVector>
#include <QWaitCondition>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "CutoutKeyFrame.h"
#include "CutoutPoint.h"
#include "GenlockElection.h"
#include "HelloGate.h"
#include "IdText.h"
#include "MonitorOsd.h"
#include "ServerRecords.h"
#include "ServerStatuDelegate.h"

class MakeClipParam;
class QDataStream;
class QImage;
class ServerCtrlModule;
class ServerFileInfo;
class ClipTransferTask;
class TranscodeTaskInfo;
class ThumbnailManager;

// Per-clip data kept beside the clip table: the clip's level in its location
// group and, for a link clip, its target and its own fields.
struct ClipMetaRecord {
    int level = 0;
    QString targetServerId;
    QString targetClipId;
    QString targetUmid;
    QString name;
    int in = -1;
    int out = -1;
    QStringList keywords{QString(), QString(), QString(), QString(), QString()};
    int rating = -1;
    int color = 0;
    int archiveStatus = 0;
    QString memo;
};

// "%1.%2.%3.%4" of four bytes.
QString ipv4ToText(const unsigned char bytes[4]);
// Four dot-separated decimal parts (modulo 256, non-numbers 0); false and
// bytes untouched otherwise.
bool textToIpv4(const QString& text, unsigned char bytes[4]);
// A transcode task as the controllers see it.
TranscodeTaskInfo toTranscodeTaskInfo(const ClipTranscodeTask& task);

class QVRDeviceCtrl : public QThread, public ServerStatuDelegate {
    Q_OBJECT
public:
    static constexpr int kClipTableSize = 6000;
    static constexpr int kBasicInfoSize = 67;
    static constexpr int kFileEntrySize = 432;
    static constexpr int kMaxPushPayload = 512;

    explicit QVRDeviceCtrl(qintptr socket);
    ~QVRDeviceCtrl() override;

    // Longest silence of a server before its push connection is given up
    // (default 10000 ms); read by each reader when it waits.
    static void setSilenceTimeoutMs(int ms);
    static int silenceTimeoutMs();
    // Connections that have not said hello yet: at most cap of them at once
    // and perAddress from one source address (HelloGate), each one ended when
    // no hello came within timeoutMs. Nothing of a server is allocated
    // before its hello.
    static constexpr int kDefaultHelloCap = HelloGate::kDefaultCap;
    static constexpr int kDefaultHelloTimeoutMs = 10000;
    static void setHelloLimits(int cap, int timeoutMs, int perAddress = HelloGate::kDefaultPerAddress);
    static int helloCap();
    static int helloTimeoutMs();
    static int awaitingHelloCount();
    // The connection's ticket at the hello gate; the control leaves the gate
    // at its hello or when its reader ends.
    void adoptHelloTicket(quint64 ticket) { m_helloTicket.store(ticket); }
    // The peer address of a connected socket as text ("" when unknown).
    static QString peerAddressText(qintptr fd);
    // Control objects alive in the process (a refused or never opened
    // connection's control deletes itself once its reader has ended).
    static int liveCount();

    // Identity and state.
    QString serverId() const;
    QString ip() const { return m_ip; }
    bool isOpened() const { return m_opened.load(); }
    int requestedRole() const { return m_requestedRole.load(); }
    int localMark() const { return m_localMark.load(); }
    bool tryTakeLocalMark();      // 0 -> 1
    bool releaseLocalMark();      // 1 -> 0
    QStringList addresses() const;
    QString transferAddress() const;
    QByteArray basicInfo() const;
    qvr::ServerSettings serverSettings() const;
    void statusItems(int* status1, QString* status2, QString* status3) const;
    ServerCtrlModule& module() { return *m_module; }
    ThumbnailManager& thumbnails() { return *m_thumbnails; }
    // Whether the calling thread is one of this control's own (its reader,
    // its module's status and command threads, its thumbnail thread): the
    // control's end joins them, so it cannot run there.
    bool runsOnOwnThread() const;
    bool isReady() const;
    QMap<int, qvr::PortState> portStates() const;

    // Push reader and dispatcher.
    bool handlePush(QDataStream& payload, int command, int payloadLength);
    bool readPushEntry(QDataStream& payload, unsigned length, const char* pushName, QByteArray* entry);
    void onPushInsert(QDataStream& payload, unsigned length);
    void onPushUpdate(QDataStream& payload, unsigned length);

    // Blocks until the file list has been loaded (or failed) once.
    void waitReady();
    // Same with an upper bound; true when ready.
    bool waitReadyFor(int ms);
    // Wakes every waiter of the ready flag without setting it (the control
    // is being stopped and its file list may never come).
    void releaseReadyWaiters();

    // Clip table (caller holds clipMutex() while it uses the entry).
    qvr::ClipInfo* clipInfo(const QString& clipId);
    qvr::ClipInfo* clipInfoAt(int d1, int d2, int d3, int letter);
    static int clipIndex(const QString& clipId);   // -1 when the id has no entry
    QMutex& clipMutex() { return m_clipMutex; }
    // Copies for callers outside the control.
    bool clipCopy(const QString& clipId, qvr::ClipInfo* out);
    bool recordTrainCopy(quint16 number, qvr::RecordTrainInfo* out);
    int recordTrainCount() const;

    // Registry helpers.
    GenlockState genlockState() const;
    // Genlock, ready and link status as the server reports them.
    void updateGenlockStatus(int genlockStatus, int readyStatus, int linkStatus);
    ResourceState resourceState() const;
    // Share-play status report of the server (57 bytes) and the provisional
    // in-use values set ahead of it.
    void onSharePlayStatus(const unsigned char* report) override;
    void setUsingTx(int n);
    void setUsingRx(int port, int n);
    void releaseProvisionalState();
    int provisionalCount() const;
    // A provisional change never released is dropped after this long
    // (default 10000 ms), so the server's reports are heeded again.
    static void setProvisionalLimitMs(int ms);
    // Tasks of the server's transcode manager, appended as the controllers
    // see them; false when there is no manager.
    bool transcodeTasks(QVector<TranscodeTaskInfo>* out);
    // Remaining recording minutes per port, from the last remaining-time report.
    QMap<int, int> remainMinutesPerPort() const;
    bool selectTransferAddress(const QString& addr);
    void setTransferAddressDirect(const QString& addr);
    bool isGenlockReady() const;
    QByteArray setInfoRecord() const;     // first 24 bytes of the basic information
    QString primaryVirelIp() const;
    QString secondaryVirelIp() const;
    bool moduleConnected();

    // Basic information, roles.
    void updateBasicInfo(bool refresh);
    bool setRole(int role, int ptpDomain1, int ptpDomain2, const QString& masterIp1,
                 const QString& masterIp2, const QDateTime& time);

    // Opening and per-server files.
    bool openServer(int modelCode);
    bool saveData();
    bool loadPlaylistFile(const QString& path, QMap<QString, qvr::VflObject>& table);
    QString storagePath() const { return m_storagePath; }
    QString playlistsPath() const { return m_playlistsPath; }
    QString cutoutsPath() const { return m_cutoutsPath; }
    QString clipsPath() const { return m_clipsPath; }

    // Clip table and record-train updates.
    void applyClipUpdate(const ServerFileInfo& entry);
    void updateRecordTrain(const ServerFileInfo& entry);
    void onRecordTrainUpdated(const ServerFileInfo& file) override { updateRecordTrain(file); }
    void removeClipsOfFile(int fileNumber);
    void removeRecordTrain(int number);
    void resetClips(bool clearAll);
    void refreshPlaylists();
    void refreshPlaylist(qvr::VflObject& playlist, bool resolveOtherServers);
    int clipState(const QString& clipId);
    int assignClipState(const QString& clipId, int requested);
    void setClipState(const QString& clipId, int value, bool notify);
    void releaseClipState(const QString& clipId, bool lockClips);
    void removeCutout(const QString& clipId);
    bool isLinkClip(const QString& clipId);
    void unreserveClipId(const QString& clipId, bool notify);
    void setPlaylist(const QString& key, const qvr::VflObject& playlist);
    QMap<QString, qvr::VflObject> playlists() const;

    // Conversions between the module's file record and the clients' records.
    static void clipFromFileInfo(const ServerFileInfo& f, qvr::ClipInfo& c);
    static void clipToFileInfo(const qvr::ClipInfo& c, ServerFileInfo& f);
    static void recordTrainFromFileInfo(const ServerFileInfo& f, qvr::RecordTrainInfo& r);
    static void recordTrainToFileInfo(const qvr::RecordTrainInfo& r, ServerFileInfo& f);

    // Pushes to the controller clients.
    void pushToRegistered(qint16 pushId, const QByteArray& payload, int bits);
    void pushClipInfoChanged(const qvr::ClipInfo& clip, int field);
    void pushClipTransferProgress(int kind, const QString& message, const QString source[2],
                                  const qvr::ClipInfo& clip, int progress);
    void pushClipDeleted(const QString& clipId);
    void pushAllClipsCleared();
    void pushServerStatus(int item, const QString& value);
    void pushRecordState(bool recording, bool toAllOfKind1);
    void pushPortStates(const QMap<int, qvr::PortState>& ports);
    void pushLoadDone(int kind, int port, const QString& serverId, const QString& id,
                      int flags, bool ok, const QString& message, const QByteArray& data);
    void pushThumbnail(const QString& serverId, const QString& clipId, int number,
                       const QImage& image, const QString& clientId);
    // The image in the form push 114 carries it (Qt's data stream); made
    // once, it is sent to any number of clients by pushThumbnailBytes.
    static QByteArray thumbnailImageBytes(const QImage& image);
    void pushThumbnailBytes(const QString& serverId, const QString& clipId, int number,
                            const QByteArray& imageBytes, const QString& clientId);
    void pushPlaylistChanged(const qvr::VflObject& playlist, int operation);
    void pushCutoutDataChanged(const QString& clipId, const QVector<CutoutKeyFrame>& keyFrames);
    void pushClipCopyDone(int kind, const QString& sourceClipId, const QString& newClipId);

    // Client requests on this server: loads (a clip may stand for another
    // server's clip), the program/preview exchange, record trains per port,
    // clip-id reservations and making clips. Making clips, record trains per
    // port, playlist loads and cut-out tables refuse (logged) while the
    // server control does not offer them.
    bool loadClip(int port, const ServerFileInfo& clip, int speed, int positionMode, int timecode, int flags);
    void clearPortSource(int port);
    bool loadPlaylist(int port, const qvr::VflObject& playlist, int firstTimecode, int flags, int preRoll,
                      int postRoll, int appendPosition);
    bool exchangePgmPrv(int pgmPort, int prvPort);
    bool setPortRecordTrains(int mode, const QMap<qint32, QString>& trains);
    bool reserveClipId(const QString& clipId, bool reserve, int type, QString* token = nullptr,
                       QString* reservedId = nullptr);
    // Reservations: token -> (clip id, reserve type).
    QMap<QString, QPair<QString, int>> reservationsCopy();
    bool makeClips(const QVector<MakeClipParam>& items, bool openEnd);
    // Changes one field of a clip (2 name, 3 in, 4 out and 16 start
    // timecode on the server; 5 level; 6 to 15 descriptive fields).
    bool updateClip(const QString& clipId, const qvr::ClipInfo& in, int field);
    bool updateLinkClip(const QString& clipId, const qvr::ClipInfo& in, int field);
    bool deleteClips(const QStringList& clipIds);
    bool deleteAllClips();
    // Deletes the clip of a removed schedule when its UMID (lower-case hex)
    // still matches and no playlist of this server uses it.
    void removeScheduledClip(const QString& clipId, const QString& umidText);
    // Copies (operation 1) or moves (2) clips to other ids of this server;
    // 0 queued, 1 the only destination id could not be reserved, 4 refused.
    int copyClipsWithin(const QMap<QString, QString>& clips, int operation, const QString& clientName);
    // Metadata record of a clip (a default one when it has none); setting
    // it changes the descriptive fields and pushes the clip.
    ClipMetaRecord clipMeta(const QString& clipId);
    bool setClipMeta(const QString& clipId, const ClipMetaRecord& meta);
    bool copyClipMeta(const QString& sourceClipId, const QString& clipId);
    // File record of a clip; with followLink a link clip is resolved on the
    // server that holds its material (at most 8 links on).
    bool findFileInfo(const QString& clipId, ServerFileInfo* out, bool followLink);
    // True when no playlist of this server uses any of the clips of
    // serverId; notUsed gets true per clip that is not used.
    bool clipsUnusedInPlaylists(const QString& serverId, const QStringList& clipIds, QMap<QString, bool>* notUsed);
    // Key frames of a copied (1) or moved (2) clip follow it.
    void copyCutoutData(int mode, const QPair<QString, QString>& source, const QString& newClipId);
    bool requestThumbnail(const QString& clipId, int frame, const QString& clientId);

    // Record of a clip id or "RT@<n>" record train; caller holds the lock of
    // the table concerned (clip or record-train lock). Null when none.
    const qvr::RecordTrainInfo* clipOrRecordTrain(const QString& id);
    // First free clip id in search order that is not a key of excluded;
    // caller holds clipMutex(). Empty when none.
    QString findFreeClipId(const QMap<QString, QString>& excluded, bool useClipPages);
    // Appends the used entries (all, or those passing the search criteria).
    bool searchClips(QVector<qvr::ClipInfo>& out, int ignored, const QMap<int, QString>& criteria);
    bool searchRecordTrains(QVector<qvr::RecordTrainInfo>& out, int ignored, const QMap<int, QString>& criteria);
    // Cut-out tables of a port, queued on the server.
    bool setCutoutControlTable(int port, const QVector<CutoutPoint>& points, int value);
    bool setPlaylistCutoutControl(int port, const qvr::VflObject& playlist, const QVector<CutoutPoint>& points,
                                  int value);
    bool setCutoutRealtimeTable(int port, const QVector<CutoutPoint>& points);
    // The server's edit list of a playlist: every entry resolved to a file
    // of the server that holds it (through links on this server); entries
    // of servers that are not registered play as the filler. False, with a
    // log line, when an entry does not resolve.
    bool toServerPlaylist(const qvr::VflObject& playlist, ServerPlaylist& out);
    // Monitor on-screen display: whole layouts (port -> items) or one item
    // (mask: the fields to copy, 63 all); the changed ports' records go to
    // the server. initMonitorOsd always answers true.
    bool initMonitorOsd(const OsdLayout& layout);
    bool updateMonitorOsd(int port, int itemId, const OsdItem& item, int mask);
    bool sendMonitorOsd(const QList<int>& ports);
    // Token texts of the display items (set once at start-up).
    static void setOsdTokenLookup(OsdTokenLookup lookup);
    // Playlist table.
    bool getPlaylists(QVector<qvr::VflObject>& out);
    int createPlaylist(const QString& playlistId);
    bool deletePlaylist(const QString& playlistId);
    // Schedule manager: make one clip and call back once it is ready.
    using MakeClipCallback = std::function<void(const qvr::ClipInfo&, bool)>;
    bool makeClipForSchedule(const MakeClipParam& param, const MakeClipCallback& callback, bool flag);
    // Asks this server to release what it holds for the server sourceSerial
    // (all servers when empty) on the ports of the mask.
    bool releaseShareResource(const QString& sourceSerial, quint8 portMask);
    // The pushes that describe the server's current state, to one client.
    void sendInitialStatus(const QString& clientId);

    // Status callbacks of the server's control module.
    void onFileListLoaded(bool ok, const QVector<ServerFileInfo>& clips,
                          const QVector<ServerFileInfo>& recordTrains) override;
    void onClipsCleared() override;
    // Also calls and drops the pending make-clip callbacks of the clip.
    void onMakeClipReady(const ServerFileInfo& file, int status) override;
    void onClipCopied(const QPair<QString, QString>& source, const QString& newClipId, int result) override;
    void onClipMoved(const QPair<QString, QString>& source, const QString& newClipId, int result) override;
    void onClipCountChanged(int count) override;
    void onClipDurationChanged(int frames) override;
    void onConnectionChanged(bool connected) override;
    void onRecordRemain(int minutes, bool portsValid, const QMap<int, int>& portMinutes) override;
    void onCapacity(const QString& text) override;
    void onRecordingChanged(bool recording) override;
    void onPortStatus(const QMap<int, qvr::PortState>& states) override;
    void onClipLoaded(int port, const ServerFileInfo& file, int result, unsigned loadFlags) override;
    void onRecordTrainLoaded(int port, const ServerFileInfo& file, int result) override;
    void onPlaylistLoaded(int port, const ServerPlaylist& playlist, const QString& message, int failed,
                          const QByteArray& data) override;
    void onPlaylistUpdated(int port, const ServerPlaylist& playlist, int failed) override;
    void onTranscode(const ClipTranscodeTask& task) override;
    void onPlaylistJump(int port, int jumpType, int failed, int value1, int value2) override;
    void onPgmPrvExchanged(bool ok) override;
    void onLoopRecCleanup(bool running) override;
    void onLoopRecCleanupDone(bool ok) override;
    void onMelt(int port1, int port2, const QString& clipId, const QString& status, int number) override;
    void onClipTransfer(const ClipTransferTask& task) override;

    // Clips between servers: transfers into this server from source (source
    // clip id -> destination clip id; 0 queued, 1 the one destination id not
    // reservable, 3 no source, 4 refused), a link clip made a real clip of
    // this server, transcodes on this server (3 unknown clip, else the
    // module's code) and the aborts of both, queued.
    int transferClipsFrom(const std::shared_ptr<QVRDeviceCtrl>& source, const QMap<QString, QString>& clips,
                          const QString& clientName);
    bool materializeLinkClip(const QString& clipId, const QString& clientName);
    int transcodeClip(const QString& clipId, const QString& clientName, const QString& extraText);
    bool abortClipTransfer(const QString& destinationClipId);
    bool abortTranscode(const QString& clipId);
    // Status item 5 of the last remaining-time report; item 4 is not kept.
    QString status5() const;
    // The remaining recording minutes of each recording port, read from
    // status item 5 (one value per camera, in camera order); empty when the
    // count of values is not the count of the server's cameras.
    QMap<int, int> remainingRecordMinutes() const;
    // Called with the server id and the result when a queued clean-up of
    // the loop recording area has ended. An empty callable removes it.
    void setMaintenanceDoneCallback(const std::function<void(const QString&, bool)>& callback);

    // Observers: per-port status changes (server id, port, new state) and
    // the loop-record clean-up (server id, running). An empty callable
    // removes the observer.
    using PortStateCallback = std::function<void(const QString&, int, const qvr::PortState&)>;
    void setPortStateCallback(int port, const PortStateCallback& callback);
    void setLoopRecObserver(const std::function<void(const QString&, bool)>& observer);

    // Link clip a controller asked to load on a decoder port (server id,
    // clip id); an empty pair clears it. Used to report the load back under
    // the link clip's own ids.
    void setPortSource(int port, const QString& serverId, const QString& clipId);

    // Cut-out data file and the cut-out table.
    QByteArray cutoutsToXml(const QString& serverId, const QMap<QString, QVector<CutoutKeyFrame>>& table);
    bool loadCutoutFile(const QString& path, QMap<QString, QVector<CutoutKeyFrame>>& table);
    bool setCutoutData(const QString& clipId, const QVector<CutoutKeyFrame>& keyFrames);
    QVector<CutoutKeyFrame> cutoutDataCopy(const QString& clipId) const;
    // The whole cut-out table (clip id -> key frames), copied under its lock.
    QMap<QString, QVector<CutoutKeyFrame>> cutoutsCopy() const;
    // Playlists document; with key frames the clips section carries the
    // key frames of each referenced clip (archive export).
    QByteArray playlistsToXml(const QString& serverId, const QMap<QString, qvr::VflObject>& table,
                              bool withKeyFrames);

    // Clips file and clip links.
    void loadClipsFile();
    void refreshLinks(const std::shared_ptr<QVRDeviceCtrl>& target, bool lock);
    void saveClipsFile();
    bool hasLinksTo(const QString& targetServerId);
    bool clipMetaCopy(const QString& clipId, ClipMetaRecord* out);

    // Link clips in loads, clip file paths. linkTarget: target (server id,
    // clip id) of a link clip; false for other clips.
    bool linkTarget(const QString& clipId, QString out[2] = nullptr);
    QString clipFilePath(const QString& clipId, bool withServerFolder);
    static QString playlistClipPath(const qvr::VflClip& clip);
    QStringList playlistClipPaths(const QString& playlistId);

    // Playlists and cut-out data travelling through a media gateway's share:
    // one playlist (with its clips' key frames) or one clip's key frames as
    // a document, and retrieved documents merged into this server, clip ids
    // re-pointed by the maps ((archived server id, archived clip id) -> id
    // here; archived clip id -> id here). A document that cannot be read
    // imports nothing.
    QString exportPlaylist(const QString& playlistId);
    QString exportCutoutData(const QString& clipId);
    void importPlaylists(const QString& document, const QMap<ServerClipId, QString>& clipIds);
    void importCutoutData(const QString& document, const QMap<QString, QString>& clipIds);

    // Upper bound of one wait for the ready flag, for every operation that
    // waits for it (default 30000 ms).
    static void setReadyWaitMs(int ms);
    static int readyWaitMs();

    // Ends the push connection from another thread: the reader wakes and
    // ends; the descriptor itself is closed only after the reader has ended.
    void shutdownSocket();
    // Closes the descriptor; only once the reader has ended.
    void releaseSocket() { closeSocket(); }
    void requestStop() { m_stop.store(true); }
    // Hands the set-info records of all servers to this server.
    bool transferAllSetInfos(const QList<QByteArray>& records);

public slots:
    void serverDisconnected();

protected:
    void run() override;

private:
    void closeSocket();
    // A link clip made real by a transfer: the new file takes the name, in
    // and out the operator gave the link clip (queued on the module).
    void giveLinkClipItsSettings(const ServerFileInfo& transferred, const ClipMetaRecord& meta);
    // Leaves the hello gate; true when the gate had dropped the connection.
    bool leaveHelloGate();
    // The server said hello: its tables and its control module are made.
    void allocateServerTables();
    bool hasSiblingWithState(const QString& clipId, int level, QString* found);
    void promoteLevel(const QString& clipId, int level);
    bool updateClipLevel(const QString& clipId, int level);
    // clipsUnusedInPlaylists with m_playlistMutex held by the caller.
    bool clipsUnusedInPlaylistsLocked(const QString& serverId, const QStringList& clipIds,
                                      QMap<QString, bool>* notUsed) const;
    // Whole metadata of a copied link clip; the destination keeps its level.
    void copyLinkMeta(const QString& sourceId, const QString& destId);
    // Levels inside the destination groups of a copy or move.
    void arrangeCopiedLevels(const QMap<QString, QString>& clips, bool move);

    QString m_ip;
    QString m_serverId;
    std::vector<qvr::ClipInfo> m_clips;
    std::array<unsigned char, kBasicInfoSize> m_basicInfo{};
    int m_status1 = 0;
    QString m_status2;
    QString m_status3;
    mutable QMutex m_statusMutex;
    qvr::ServerSettings m_serverInfo;
    QMutex m_clipMutex;
    QMap<quint16, qvr::RecordTrainInfo*> m_recordTrains;
    mutable QMutex m_recordTrainMutex;
    std::atomic<int> m_localMark{0};
    std::atomic<bool> m_opened{false};
    QStringList m_addresses;
    mutable QMutex m_playlistMutex;
    mutable QMutex m_cutoutMutex;
    QMap<QString, qvr::VflObject> m_playlists;
    QMap<QString, QVector<CutoutKeyFrame>> m_cutouts;
    QString m_playlistsPath;
    QString m_cutoutsPath;
    QString m_clipsPath;
    std::atomic<int> m_requestedRole{0};
    mutable QMutex m_genlockMutex;
    GenlockState m_genlock;
    mutable QMutex m_resourceMutex;
    ResourceState m_resourceState;
    int m_provisionalCount = 0;
    QVector<qint64> m_provisionalSince;   // monotonic ms of each open change
    // Drops provisional changes older than the limit; m_resourceMutex held.
    void expireProvisionalLocked();
    // Share-play links of a port that loaded a file (with the clip id for a
    // clip) and of the ports as their states arrive.
    void updateShareLinkOfLoad(int port, const ServerFileInfo& file, bool withClipId);
    void updateShareLinksOfPorts(const QMap<int, qvr::PortState>& previous,
                                 const QMap<int, qvr::PortState>& states);
    bool m_openAttempted = false;
    QString m_storagePath;
    QString m_transferAddress;
    std::unique_ptr<ServerCtrlModule> m_module;
    // After the module: the thread uses it and ends first.
    std::unique_ptr<ThumbnailManager> m_thumbnails;
    MonitorOsdLayout m_osdLayout;
    std::atomic<qintptr> m_socket;
    std::atomic<bool> m_stop{false};
    std::atomic<quint64> m_helloTicket{0};
    bool m_ready = false;
    mutable QMutex m_readyMutex;
    QWaitCondition m_readyCond;
    mutable QMutex m_portStateMutex;
    QMap<int, qvr::PortState> m_portStates;
    QMutex m_recStateMutex;
    bool m_recording = false;
    QMutex m_reserveMutex;
    quint32 m_nextReserveToken = 100;
    struct Reservation {
        QString clipId;
        int type = 0;
    };
    QMap<QString, Reservation> m_reservations;
    QMap<QString, ClipMetaRecord> m_clipMeta;
    QMutex m_clipMetaMutex;
    QMap<QString, QMap<QString, bool>> m_linkTargets;
    QString m_status5;
    bool m_registered = false;
    // The id entered in the registry's active ids at the hello; released by
    // that text even when the basic information later gave another id.
    QString m_claimedId;
    mutable QMutex m_idMutex;   // guards m_serverId and m_addresses for readers
    int m_resetCounter = 0;   // reset when the reader starts
    // A data file that failed to load is moved aside before it is rewritten.
    bool m_playlistLoadFailed = false;
    bool m_cutoutLoadFailed = false;
    std::atomic<bool> m_clipsLoadFailed{false};   // set by the load, taken by the save
    QMap<int, PortStateCallback> m_portWatchers;   // under m_portStateMutex
    std::function<void(const QString&, bool)> m_loopRecObserver;
    std::function<void(const QString&, bool)> m_maintenanceDone;   // under m_loopRecMutex
    QMutex m_loopRecMutex;
    QMap<int, QPair<QString, QString>> m_portSources;
    QMutex m_portSourceMutex;
    void refreshLinksLocked(const std::shared_ptr<QVRDeviceCtrl>& target);
    // Registered servers, taken before the clip lock when the file list
    // arrives, so loading the clips file needs no registry lock inside the
    // clip lock (the registry's lock comes first in the manager's order).
    QMap<QString, std::shared_ptr<QVRDeviceCtrl>> m_knownServers;
    void snapshotServers();
    QString ownPlaylistClipPath(const qvr::VflClip& clip);
    // Pending make-clip callbacks of the schedule manager: clip id ->
    // callables taking the made clip and whether it was made.
    QMap<QString, QList<MakeClipCallback>> m_makeClipCallbacks;
    QMutex m_makeClipCallbackMutex;
};
