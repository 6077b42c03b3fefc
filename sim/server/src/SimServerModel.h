#pragma once
// What a simulated production server knows and was told: its eight ports
// (type, loaded file, speed, play state), its clips (the 432-byte file
// records of the file list), and every control line and SITE DISK command
// it received, in order. The control listener applies each command here and
// takes the reply bytes of the senses from here. Thread-safe.

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "SimUploadRecords.h"

struct SimClip {
    std::string fileName;        // at most 54 bytes kept in the record
    uint16_t fileId = 0;
    std::string clipId;          // four characters
    std::u16string clipName;     // at most 32 UTF-16 units
    uint32_t length = 0;         // frames
    uint32_t startTimecode = 0;  // BCD hh mm ss ff, most significant first
    uint8_t frameRateCode = 4;   // index into the frame-rate table (4: 30)
    uint8_t entryType = 0x00;
    uint32_t playablePorts = 0xFF;
    std::array<uint8_t, 16> materialId{};
    std::array<uint8_t, 16> identity{};   // all zero: no file of its own
    uint32_t inOffset = 0;                // sub clips (entry types 0x60, 0x42)
    uint32_t outOffset = 0;
    uint16_t parentId = 0;
    bool recording = false;
    uint32_t startOffset = 0;             // frames from the parent's first frame
    uint8_t speedFactor = 1;
    int recordingPort = -1;               // record train: the port that records it
    uint8_t codec = 5;                    // 5 XAVC, 8 high-frame-rate data (transcodable)
    int32_t linkedFileId = -1;            // the transcoded file of a data clip; -1: none

    // The record as the file list sends it.
    std::array<uint8_t, 432> ToRecord() const;
};

enum class SimPlayState { Stopped, Playing, Shuttle, Variable, Recording };

struct SimPort {
    uint8_t type = 2;            // 1 encoder (recording), 2 decoder (playback)
    std::string loadedFile;      // empty: nothing loaded
    int32_t speed = 0;           // thousandths of normal speed as last commanded
    SimPlayState state = SimPlayState::Stopped;
    uint8_t feedPlayMode = 0;
    uint8_t loopMode = 0;
    int32_t loopIn = 0;
    int32_t loopOut = 0;
    uint32_t cueTimecode = 0;
    uint32_t position = 0;       // frames; moves on the model's frame clock
    uint32_t positionFraction = 0;   // thousandths of a frame not yet a whole frame
    uint32_t ownerSerial = 0xFFFFFFFFu;   // serial of the server whose file is loaded; all ones: this one
    bool busy = false;                    // status record byte 36 bit 7
};

// One decoded SITE DISK command.
struct SimSiteCommand {
    std::string line;            // the control line without CR LF
    std::vector<uint8_t> frame;  // whole frame as sent
    uint8_t c1 = 0, c2 = 0;
    std::vector<uint8_t> data;   // data bytes of the frame
    bool checksumOk = false;
    std::string kind;            // "PlayOnly", "StopOnly", "Shuttle", "Variable", ... or "Other"
    int port = -1;               // the port byte, when the command has one
    int32_t speed = 0;           // Shuttle / Variable: decoded speed
    uint64_t seq = 0;            // 1, 2, ... in the order this server received them
    std::chrono::steady_clock::time_point receivedAt;   // when the line was read off the socket
};

// A file held by the server: small ones byte for byte, large ones only as
// size and digest (received ones) or as generated content.
struct SimStoredFile {
    uint64_t size = 0;
    uint64_t digest = 0;
    bool generated = false;          // content is the offset pattern (SimDataDigest.h)
    std::vector<uint8_t> bytes;      // empty when generated or too large to keep
    bool complete = true;            // false: only size and digest were kept
};

// Data received over a data connection for a SITE upload command.
struct SimUpload {
    std::string verb;                // "VLSP", "VLSV", "VLAO", "CORP", "CORT", "SPDL", "SPCS", "SIDL"
    std::string argument;            // the rest of the command line
    std::vector<uint8_t> data;
    std::string error;               // why the server did not act on it; empty when it did
};

// A transfer the server is running (either side).
struct SimTransfer {
    int32_t session = 0;             // the data session number it reported
    std::string fileName;
    bool sending = false;
    uint64_t total = 0;
    uint64_t done = 0;
    bool abort = false;
};

// Faults of the data side, applied to the next transfers of this server.
struct SimTransferFaults {
    int cutDataAtPercent = -1;       // sender or retrieval: reset the data connection there
    int cutControlAtPercent = -1;    // receiver: drop its control connection there
    int failReceiveAtPercent = -1;   // receiver: answer a failure (550) there and drop the data
    int pauseAtPercent = -1;         // sender: hold the transfer there until released
    int dripDataEveryMs = -1;        // retrieval: one byte at a time, this many ms apart
};

// Melt, port-sync and program/preview state.
// Transcodes of data clips into playable files on the server itself.
struct SimTranscode {
    uint16_t sourceId = 0;
    uint16_t targetId = 0;
    std::string name;
    int32_t progress = 0;            // percent
    bool running = false;
};

// Faults of the next transcodes.
struct SimTranscodeFaults {
    int32_t refuseWith = 0;          // non-zero: the start is refused with this error number
    int removeAtPercent = -1;        // the transcoded file goes and the transcode stops there
    int startDelayMs = 0;            // the start is answered this late
    int stepPercent = 25;            // progress gained per progress request
};

struct SimMeltPort {
    uint8_t state = 0;               // 0 free, 1 paired, 2 recording
    uint8_t playbackPort = 0xFF;
    uint32_t startTimecode = 0;
    uint8_t dropFrame = 0;
    std::string recordTrainName;
    std::string clipName;
    uint32_t duration = 0;           // frames of the list being melted
    bool ended = false;              // the melt reached the list's end
};

// The share-play status report (57 bytes) as the server fills it. The in-use
// counts also move with share opens and releases between models; a genlock
// set-up sets the role, domains, master addresses and time. By default the
// server has no genlock link and no channels (share play off).
struct SimSharePlay {
    uint8_t ready = 0;           // byte 1: 1 ready
    uint8_t link = 0;            // byte 4: 0 no genlock link
    uint8_t genlock = 0;         // byte 6: 3 locked
    uint8_t role = 0xFF;         // byte 8: 1 master, 0 slave, others leave the role alone
    uint8_t ptpDomain1 = 0;      // byte 14
    uint8_t ptpDomain2 = 0;      // byte 15
    std::array<uint8_t, 4> masterIp1{};   // bytes 16-19
    std::array<uint8_t, 4> masterIp2{};   // bytes 20-23
    std::array<uint8_t, 7> setupTime{};   // bytes 24-30: second, minute, hour, day, month, year (low first)
    uint8_t assignedTx = 0;      // byte 46
    uint8_t assignedRx = 0;      // byte 47
    uint8_t usingTx = 0;         // byte 48
    std::array<uint8_t, 8> usingRx{};   // bytes 49-56
};

struct SimProgramPreview {
    bool paired = false;
    uint8_t pgmPort = 0xFF;
    uint8_t prvPort = 0xFF;
    uint8_t swap = 0;
    int exchanges = 0;
    std::array<uint8_t, 24> lastExchange{};   // frame bytes 6..29 of the last exchange
};

class SimServerModel {
public:
    SimServerModel();

    // Ports ------------------------------------------------------------
    SimPort Port(int port) const;
    void SetPortType(int port, uint8_t type);
    void LoadFile(int port, const std::string& fileName);

    // Clips ------------------------------------------------------------
    void AddClip(const SimClip& clip);
    std::vector<SimClip> Clips() const;
    void ClearClips();

    // Clip changes (AddClip, UpdateClip, RemoveClip and files received from
    // another server) are reported to the observer outside the model's lock,
    // e.g. for the push connection.
    enum class ClipChange { Added, Updated, Removed };
    void SetClipObserver(std::function<void(ClipChange, const SimClip&)> observer);
    // Replaces the clip of the same file id; false when there is none.
    bool UpdateClip(const SimClip& clip);
    bool RemoveClip(uint16_t fileId);

    // Pushes of the clip changes that commands make: dropped (a push that
    // never comes) or held until released (a push that comes late).
    enum class PushFault { None, Drop, Hold };
    void SetPushFault(PushFault fault);
    // Delivers the held pushes, in order.
    void ReleaseHeldPushes();

    // Recording ------------------------------------------------------------
    // Loop remain minutes per port (-1: the port records directly, the
    // default) and the remain minutes of direct recording.
    void SetLoopRemainMinutes(int port, int32_t minutes);
    void SetRemainMinutes(int32_t minutes);
    // Storage senses that report "busy" after a loop-area clean-up.
    void SetCleanUpBusySenses(int senses);
    // Start timecode (BCD) given to the next record trains.
    void SetRecordStartTimecode(uint32_t bcd);
    // SITE MDTC: the start timecode (BCD) of a named clip; false when unknown.
    bool ModifyStartTimecode(const std::string& fileName, uint32_t bcd);

    // Configuration answers ----------------------------------------------
    // The 14 configuration bytes of a port (PortConfig); without them the
    // port answers its type, 0, 1, 1 and zero bytes.
    void SetPortConfig(int port, const std::array<uint8_t, 14>& config);
    void SetPortDropFrame(int port, uint8_t flag);
    void SetCutOutMode(int port, uint8_t mode);            // 3: the port cuts out
    void SetOptionBoards(uint8_t bitmap1, uint8_t bitmap2);
    // The 145-byte format record of the RXC7100 unit.
    void SetRxcFormatRecord(const std::array<uint8_t, 145>& record);

    // Storage and server state -------------------------------------------
    void SetStorageBusy(bool busy);              // reply byte 8 of the storage sense
    void SetSystemFrequency(uint8_t code);
    void SetErrorCounters(uint8_t updateCounter, uint8_t totalErrors);
    void SetOwnerSerial(uint32_t serial);        // reported for ports with a file loaded
    // The server's serial number (set information, F1 1C). A model with a
    // serial is found by the other models of the process for share play.
    void SetSerial(uint32_t serial);
    uint32_t Serial() const;
    void SetPortBusy(int port, bool busy);
    void SetPortPosition(int port, uint32_t position, uint32_t timecode);

    // Frame clock ----------------------------------------------------------
    // Each frame a playing, shuttling or variable port moves by its speed
    // (1000 is one frame, a negative speed runs backwards, never below frame
    // 0), a recording port's position (its recorded length) grows by one and
    // a stopped port holds. Tests step the clock by hand; a running clock
    // ticks at framesPerSecond and brings the ports up to date whenever the
    // model is read or told something.
    void StepFrames(uint32_t frames);
    void StartFrameClock(double framesPerSecond);
    void StopFrameClock();
    // Reference lock status of the share-play sense (true: locked).
    void SetRefLocked(bool locked);
    // Share-play report. Opening a file of another model raises that
    // model's transmit count and this port's receive count; a resource
    // release (or closing the port) lowers them again.
    void SetSharePlay(const SimSharePlay& status);
    SimSharePlay SharePlay() const;
    std::vector<uint8_t> SharePlayReport() const;
    // Streams this model sends: (receiving serial, port) pairs.
    std::vector<std::pair<uint32_t, int>> ShareHolds() const;
    ~SimServerModel();

    // What was received ---------------------------------------------------
    std::vector<std::string> ReceivedLines() const;      // every control line, without CR LF
    std::vector<SimSiteCommand> SiteCommands() const;    // SITE DISK commands only
    void ClearReceived();
    // Waits (bounded) until at least count SITE DISK commands have arrived.
    bool WaitForSiteCommands(std::size_t count, int timeoutMs) const;
    // Sequence number of the last SITE DISK command received (0: none yet).
    uint64_t LastSiteCommandSeq() const;
    // The commands received after sequence number afterSeq, oldest first;
    // waits (bounded) until there is at least one. Copies only those, so a
    // waiter never holds the lock the server needs for long.
    std::vector<SimSiteCommand> SiteCommandsAfter(uint64_t afterSeq, int timeoutMs) const;

    // Used by the control listener ---------------------------------------
    void RecordLine(const std::string& line);
    // Decodes and applies one SITE DISK line; fills the reply bytes that go
    // back after "200 " (may be empty). False when the line is not a frame.
    bool ApplySiteDisk(const std::string& line, std::vector<uint8_t>& reply);
    // The same, with the time the line was read off the socket.
    bool ApplySiteDisk(const std::string& line, std::vector<uint8_t>& reply,
                       std::chrono::steady_clock::time_point receivedAt);
    // Total system status: 1024 bytes of back-to-back full frames.
    std::vector<uint8_t> TotalSystemStatus() const;

    // Files --------------------------------------------------------------
    void PutFile(const std::string& name, const std::vector<uint8_t>& bytes);
    void PutGeneratedFile(const std::string& name, uint64_t size);
    // Looks the name up as given, then by its last path element, then as a
    // clip of the file list (name without extension), whose bytes are made
    // on the fly. The digest of made bytes is computed only when wantDigest is set.
    bool File(const std::string& name, SimStoredFile& out, bool wantDigest = true) const;
    void RemoveFile(const std::string& name);
    std::vector<std::string> FileNames() const;
    // Stores a file received from another server and keeps a clip record
    // for it (file name without extension). Transfers are listed in the
    // progress answer by that name too.
    void StoreReceivedFile(const std::string& name, const SimStoredFile& file);

    // Uploads and textual SITE commands --------------------------------------
    void RecordUpload(const SimUpload& upload);
    // Records an upload and acts on it: an edit list (VLSP, VLSV) is loaded
    // on its port under its name at its cue position, a follow-up (VLAO)
    // appends to the list of that name. False for an upload the server does
    // not act on; the upload is recorded with the reason.
    bool ApplyUpload(const SimUpload& upload);
    // The edit list loaded on a port (empty tracks when none).
    SimEditList EditList(int port) const;
    std::vector<SimUpload> Uploads() const;
    std::size_t UploadCount() const;             // without copying them
    void SetNextSkipFrames(int32_t startFrame, int32_t cutFrame);
    void NextSkipFrames(int32_t& startFrame, int32_t& cutFrame) const;

    // Transfers ------------------------------------------------------------
    int32_t BeginTransfer(const std::string& fileName, bool sending, uint64_t total);
    // Files received at once (0: no limit); one more is answered "no free session".
    void SetMaxReceives(int count);
    // Begins a received file's transfer; -1 when no session is free.
    int32_t BeginReceive(const std::string& fileName);
    // False when the transfer was aborted (ABOR) meanwhile.
    bool UpdateTransfer(int32_t session, uint64_t done);
    bool UpdateTransfer(int32_t session, uint64_t done, uint64_t total);
    void EndTransfer(int32_t session);
    bool TransferAborted(int32_t session) const;
    std::vector<SimTransfer> Transfers() const;
    // ABOR: one data session, or every one (-1). False when none matched.
    bool AbortTransfer(int32_t session);
    void SetTransferFaults(const SimTransferFaults& faults);
    SimTransferFaults TransferFaults() const;
    // Pause point: the sender waits here (bounded) until released.
    bool WaitUntilPaused(int timeoutMs) const;
    void ReleasePause();
    // Used by the sender: reports reaching the pause point and waits for the
    // release, stop() or timeoutMs.
    void PauseHere(const std::function<bool()>& stop, int timeoutMs);
    // Highest progress (per cent) seen by the sender of a transfer.
    int LastSendPercent() const;

    // Melt, port sync, program/preview --------------------------------------
    // 0 started, otherwise the error number of the refusal.
    int32_t StartTranscode(uint16_t sourceId, const std::string& name);
    // False when no transcode of that clip runs. Each call moves it on by
    // the fault's step; at 100 the file is complete and linked.
    bool TranscodeProgress(uint16_t sourceId, int32_t& progress);
    bool AbortTranscode(uint16_t sourceId);
    std::vector<SimTranscode> Transcodes() const;
    void SetTranscodeFaults(const SimTranscodeFaults& faults);
    SimTranscodeFaults TranscodeFaults() const;

    SimMeltPort MeltPort(int port) const;
    void PortSync(uint8_t& mode, std::array<uint8_t, 8>& map) const;
    SimProgramPreview ProgramPreview() const;

    // Decodes "SITE DISK 0 0 <hex>"; exposed for tests.
    static bool DecodeSiteDisk(const std::string& line, SimSiteCommand& out);

private:
    void Apply(SimSiteCommand& cmd, std::vector<uint8_t>& reply);
    void ApplyNested(const std::vector<uint8_t>& data, SimSiteCommand& cmd);
    std::vector<uint8_t> TotalSystemStatusLocked() const;

    void ApplyMelt(SimSiteCommand& cmd, std::vector<uint8_t>& reply);
    // A melt whose recording covered the list: its record train and clip.
    void FinishMeltsLocked();
    bool LoadUpload(const SimUpload& upload, std::string& error);
    std::array<SimEditList, 8> m_editLists;
    // Clip and recording commands; false when the command is none of them.
    bool ApplyClipCommand(SimSiteCommand& cmd, std::vector<uint8_t>& reply);
    void StartRecordTrainLocked(int port, const std::string& name);
    void StopRecordingLocked(int port);
    // Lengths of growing record trains and open-end clips from the ports.
    void SyncGrowingLocked() const;
    SimClip* ClipByNameLocked(const std::string& name);
    uint16_t NextFileIdLocked() const;
    std::array<uint8_t, 16> NextIdentityLocked();
    void QueueChangeLocked(ClipChange change, const SimClip& clip);
    // Hands the changes queued under the lock to the observer (or holds them).
    void DeliverChanges();
    std::vector<std::pair<ClipChange, SimClip>> m_pendingChanges;
    std::vector<std::pair<ClipChange, SimClip>> m_heldChanges;
    PushFault m_pushFault = PushFault::None;
    std::array<int32_t, 8> m_loopRemain{{-1, -1, -1, -1, -1, -1, -1, -1}};
    int32_t m_remainMinutes = 120;
    int m_cleanUpBusySenses = 0;
    int m_busySensesLeft = 0;
    uint32_t m_recordStartTimecode = 0x01000000;
    uint32_t m_identityCounter = 0;
    std::vector<uint8_t> ProgressReply(uint8_t selector) const;

    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    std::map<std::string, SimStoredFile> m_files;
    std::vector<SimUpload> m_uploads;
    std::vector<SimTransfer> m_transfers;
    std::vector<SimTranscode> m_transcodes;
    SimTranscodeFaults m_transcodeFaults;
    int32_t m_nextSession = 1;
    int m_maxReceives = 0;
    SimTransferFaults m_faults;
    bool m_paused = false;
    bool m_released = false;
    int m_lastSendPercent = 0;
    int32_t m_nextSkipStart = 0;
    int32_t m_nextSkipCut = 0;
    std::function<void(ClipChange, const SimClip&)> m_clipObserver;
    std::array<bool, 8> m_hasPortConfig{};
    std::array<std::array<uint8_t, 14>, 8> m_portConfig{};
    std::array<uint8_t, 8> m_dropFrame{};
    std::array<uint8_t, 8> m_cutOutMode{};
    uint8_t m_optionBoards1 = 0;
    uint8_t m_optionBoards2 = 0;
    std::array<uint8_t, 145> m_rxcFormat{};
    std::array<SimMeltPort, 8> m_melt;
    uint8_t m_portSyncMode = 0;
    std::array<uint8_t, 8> m_portSyncMap{{0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80}};
    SimProgramPreview m_pgmPrv;
    // Moved by the frame clock when read, hence mutable.
    mutable std::array<SimPort, 8> m_ports;
    void AdvanceLocked(uint64_t frames) const;
    void SyncClockLocked() const;
    bool m_clockRunning = false;
    double m_clockFps = 0;
    std::chrono::steady_clock::time_point m_clockStart;
    mutable uint64_t m_clockFramesDone = 0;
    mutable std::vector<SimClip> m_clips;   // growing lengths follow the clock when read
    bool m_storageBusy = false;
    uint8_t m_systemFrequency = 3;
    uint8_t m_errorUpdateCounter = 0;
    uint8_t m_totalErrors = 0;
    uint32_t m_ownerSerial = 0xFFFFFFFFu;
    std::atomic<uint32_t> m_serial{0};
    std::string m_shareName;       // file of another server resolved for the open in progress
    bool m_shareFound = false;
    bool m_shareOpened = false;
    bool m_refLocked = true;
    SimSharePlay m_sharePlay;
    std::vector<std::pair<uint32_t, int>> m_shareHolds;   // as source: (receiver, port)
    std::array<uint32_t, 8> m_shareFeeds{};                 // as receiver: source serial per port, 0 none
    // Bookkeeping of share opens and releases across models; called with no
    // model lock held.
    void HoldShare(uint32_t receiver, int port);
    void ReleaseShares(uint32_t receiver, uint8_t portMask);
    static SimServerModel* ModelOf(uint32_t serial);
    void ReleaseSharesLocked(uint32_t receiver, uint8_t portMask);
    std::vector<std::function<void()>> m_afterUnlock;   // run by ApplySiteDisk once unlocked
    // Share play: the name of a file of this server (by id); false when none.
    bool ClipNameById(uint32_t fileId, std::string& name) const;
    std::vector<std::string> m_lines;
    std::vector<SimSiteCommand> m_commands;
    uint64_t m_commandSeq = 0;                  // of the last command received
    mutable std::condition_variable m_commandArrived;
};
