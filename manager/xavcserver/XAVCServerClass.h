// One production server as the manager drives it: two logged-in control
// sessions (commands and status), the SITE DISK command catalogue, file and
// capacity queries over passive data connections, and server-to-server
// transfers. Callers serialise use of each session (one call at a time).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ControlSocket.h"
#include "DataSocket.h"
#include "FileEntryTable.h"
#include "FileTransferCallback.h"
#include "PortStatusClass.h"
#include "WaitThread.h"
#include "XAVCServerRecords.h"

namespace XAVCServer {

using OPER_STATUS = int32_t;   // 0 success, 1 session full, 2 error, 3 time wait

class XAVCServerClass {
public:
    XAVCServerClass();
    ~XAVCServerClass();
    XAVCServerClass(const XAVCServerClass&) = delete;
    XAVCServerClass& operator=(const XAVCServerClass&) = delete;

    // ---- sessions -------------------------------------------------------
    OPER_STATUS Open(const std::string& host, uint8_t modelCode);
    bool Close();                       // always true; failures are logged
    // Ends both sessions' connections at once (callable from any thread,
    // takes no lock): a call waiting on the server returns with a failure.
    void ShutdownSessions();
    bool ConnectionStatus();            // liveness: a repeated USER must get 503
    bool IsConnected() const { return m_connected.load() != 0; }
    uint8_t ModelCode() const { return m_modelCode.load(); }

    // Sends one frame on the status session (session 1) or the command
    // session (any other value); with wantData 1 decodes the reply bytes.
    bool SiteCmdSend(const uint8_t* frame, int32_t length, uint8_t* reply,
                     int32_t session, int32_t wantData);

    void SetTransferCallback(FileTransferCallback* callback);
    // Completion of a transfer's wait thread.
    void CallbackCatcher(int32_t id, int32_t result);

    // ---- transport and recording ----------------------------------------
    bool PlayOnly(uint8_t port);
    bool StopOnly(uint8_t port);
    bool PortClose(uint8_t port);
    bool Shuttle(uint8_t port, int32_t speed, uint8_t alternate);
    bool Variable(uint8_t port, int32_t speed, uint8_t alternate);
    bool FileCueUP1(uint8_t port, uint32_t timecode, uint8_t cueUpMode, uint8_t direction);
    bool FileCueUp2(uint8_t port, uint8_t cueUpMode);
    bool RecStart(uint8_t port, const std::string& fileName);
    bool MultiRecStart(uint8_t port, const std::string& mainName, const std::string& subName);
    bool RecStop(uint8_t port);         // what StopOnly returned
    bool LoopPlayModeSetup(uint8_t port, uint8_t mode, int32_t loopIn, int32_t loopOut);
    bool LoopPlayModeSense(uint8_t port, uint8_t& mode, int32_t& loopIn, int32_t& loopOut);
    bool SetFeedPlayMode(uint8_t port, int32_t mode);
    uint8_t GetFeedPlayMode(uint8_t port);   // 255 on failure
    bool GetRemainTime(int32_t& minutes, uint8_t portBitmap);
    bool GetLoopRecRemainTime(uint8_t& portBitmap, int32_t request,
                              std::vector<uint32_t>& values, int32_t& count);
    bool LoopRecAreaCleanUp();
    bool ShareOpenAndCueup(uint8_t port, uint32_t serial, uint32_t fileId, uint32_t timecode,
                           uint8_t timecodeMode, uint8_t direction);
    bool ResourceRelease(uint32_t serial, uint8_t port);
    bool GenLockSetup(const GenLockRecord& record);

    // ---- clips (each checks that the storage is ready) -------------------
    bool CreateSubClipWithShort(const std::string& sourceName, const std::string& subName,
                                int32_t start, int32_t end, int32_t shortIn, int32_t shortOut);
    bool OpenEndClipCreate(const std::string& sourceName, const std::string& subName,
                           int32_t start, int32_t shortIn);
    bool OpenEndClipClose(const std::string& subName, int32_t end, int32_t shortOut);
    bool CreateDummyFillerClip(const std::string& sourceName, const std::string& subName,
                               uint8_t port, int32_t length);
    bool CopySubClip(const std::string& sourceName, const std::string& destName);
    bool ModifySubClip(const std::string& fileName, uint8_t modifyMode, int32_t modifyData);
    bool DeleteSubClip(const std::string& fileName);
    bool RenameClipName(const std::string& fileName, const std::u16string& newName);
    bool RenameClipId(const std::string& fileName, const std::string& newClipId);  // 4 bytes

    // ---- ports and setup ------------------------------------------------
    uint8_t SystemFrequency();          // 255 on failure
    bool PortConfig(uint8_t port, uint8_t* config14);
    bool PortConfig(uint8_t port, int32_t& videoFormatId, int32_t& clock, int32_t& width,
                    int32_t& height, uint8_t& dfFlag);
    bool PortDFFlag(uint8_t port, uint8_t& dfFlag);
    bool ConversionEnable(uint8_t port);
    uint8_t MonitorOutType(uint8_t port);
    bool SetHDCutOutControlParam(uint8_t port, int32_t unused1, int32_t unused2,
                                 const float control[3]);
    bool SetCutOutOutputMode(uint8_t port, uint8_t mode);
    uint8_t GetCutOutOutputMode(uint8_t port);   // 255 on failure
    bool GetCutOutMode(uint8_t port, uint8_t& mode);  // mode 1 when the port cuts out
    bool SetFTCUBMode(uint8_t portBitmap, uint8_t mode);
    bool DualPortVFxPairingDefine(uint8_t exePort, uint8_t rscPort, uint8_t enable);
    bool DualPortVFxStatusSense(uint8_t port, uint8_t& pairingPort, uint8_t& pairingStatus,
                                uint8_t& rscPortBitmap);
    bool MonitorDispSetup(uint8_t display);
    bool AudioJogMutingSetup(uint8_t port, int32_t muting);
    bool AudioJogMutingSense(uint8_t port, uint8_t& muting);  // 0 or 1
    bool MonitorDispSense(uint8_t port);                      // muting state; false on failure

    // ---- senses and server state ----------------------------------------
    bool IsServerNotInProgress();
    bool StorageAvailable();
    bool StorageStatusSense(uint8_t& execStatus);
    uint8_t FileStatusSense(uint8_t port, uint8_t table);    // 255 on failure
    bool GetSetInfo(uint8_t* record67);
    bool OrvikSystemFormatSense(uint8_t* record145);
    bool OptionBoardExistInfoSense(uint8_t& bitmap1, uint8_t& bitmap2);
    bool RefLockStatusSense(uint8_t referenceType, uint8_t& lockStatus);
    bool TotalSharePlayStatusSense(uint8_t* record57);
    bool TotalSystemStatusSense(uint8_t* record1024);
    // Lays the joined frames of a total system status reply (1024 bytes) out
    // as the record and takes each port's type and loaded name; no I/O.
    void ApplyTotalSystemStatusReply(const uint8_t* reply1024, uint8_t* record1024);

    // ---- file list and capacity -----------------------------------------
    bool GetFileInfoAll(std::vector<FileEntryTable>& files);
    bool GetServerCapacity(std::string& text);   // appended to

    // ---- transfers and uploads ---------------------------------------------
    OPER_STATUS FileTransferWithCallback(const TransferEndpoint& source,
                                         const TransferEndpoint& destination,
                                         TransferIds& ids);
    OPER_STATUS Open10G(const std::string& sourceHost, uint8_t sourceModel,
                        const std::string& destHost, uint8_t destModel,
                        ControlSocket& sender, ControlSocket& receiver);
    bool Close10G(ControlSocket& sender, ControlSocket& receiver);
    int32_t GetTransferProgress(const std::string& fileName);
    bool AbortTransfer(int32_t dataSession);
    bool VflTransfer(uint8_t port, int32_t length, const std::string& fileName,
                     const std::string& cueUpTimecode, const uint8_t* data, uint8_t variableLength);
    bool VflOverwrite(uint8_t port, int32_t length, const std::string& fileName,
                      int32_t editPoint, const uint8_t* data);
    bool VflNextSkip(uint8_t port, int32_t jumpType, int32_t& startFrame, int32_t& cutFrame);
    bool CutOutListTransfer(uint8_t port, int32_t offsetFrame, int32_t length, int32_t dataSize,
                            const std::string& fileName, const uint8_t* data);
    bool CutOutRtTableTransfer(uint8_t port, int32_t commandVersion, int32_t dataSize,
                               const std::string& fileName, const uint8_t* data);
    bool SetQVRCharSuper(uint8_t portBitmap1, uint8_t portBitmap2, const std::string& fileName,
                         const std::vector<uint8_t>& records);   // count x 308 bytes
    bool SetQVRCharSuperInOut(uint8_t port, int32_t in, int32_t out, int32_t splitIn,
                              int32_t splitOut);
    bool SetStillPoints(uint8_t port, int32_t points, int32_t dataSize,
                        const std::string& fileName, const uint8_t* data);
    bool SetInfoTransfer(const std::vector<SetInfoEntry>& entries);
    bool ModifyClipTc(const std::string& fileName, const std::string& target,
                      const std::string& source);
    bool SiteRetn(const std::string& serverPath, int32_t startFrameOffset,
                  const std::string& fileId, const std::string& outputPath);

    // ---- melt, port sync, program/preview ----------------------------------
    bool MeltPairingDefine(uint8_t recPort, uint8_t playbackPort);
    bool MeltPairingRelease(uint8_t recPort);
    bool MeltRecStart(uint8_t recPort, const std::string& recordTrainName,
                      const std::string& clipName);
    bool MeltRecStop(uint8_t recPort);
    bool MeltRecTCSetup(uint8_t recPort, uint32_t startTimecode, uint8_t dfFlag);
    bool MeltStatusSense(std::map<int32_t, std::vector<uint32_t>>& status);
    bool MeltAvaiableRecPortSense(uint8_t playbackPort, uint8_t& availableRecPorts,
                                  uint8_t& detail);
    bool SetPortSyncMode();
    bool SetPortSyncModeMap(const uint8_t syncMap[8]);
    bool PortSyncModeSense(uint8_t& mode, uint8_t syncMap[8]);
    bool ProgramPreviewParingDefine(uint8_t pgmPort, uint8_t prvPort);
    bool ProgramPreviewExchange(const SpeedCtrl& pgm, const SpeedCtrl& prv,
                                const TakeEffect& take);
    bool ProgramPreviewParingRelease();
    bool ProgramPreviewStatusSense(uint8_t& pgmPort, uint8_t& prvPort, uint8_t& swapStatus);

    // Port table (ports 0..7); nullptr for another number.
    PortStatusClass* PortStatus(uint8_t port);

    // Further addresses of a server (besides the one it is reached at) that
    // it may name in a passive reply for a server-to-server transfer, e.g.
    // its fast transfer interfaces. An empty list forgets them.
    static void SetKnownAddresses(const std::string& serverHost, const std::vector<std::string>& addresses);
    // Whether the six PASV numbers name a valid data address of that server.
    static bool PassiveAddressAllowed(const std::string& sixNumbers, const std::string& serverHost);

    // Record-train and clip names of MeltRecStart together (count byte limit).
    static constexpr std::size_t kMaxMeltNames = 228;

protected:
    ControlSocket PrimaryControl;   // command session
    ControlSocket PrimaryStatus;    // status session

private:
    // Builds the frame and sends it on the command (0) or status (1) session.
    bool SendFrame(uint8_t c1, uint8_t c2, const std::vector<uint8_t>& data, uint8_t* reply,
                   int32_t session, bool wantData);
    bool StorageGuard(const char* tag);
    static bool NameGuard(const char* tag, const std::string& name);
    // Melt, port-sync and program/preview frames: on failure logs failure
    // under tag; reply (1024 bytes, optional) gets the decoded answer.
    bool SendMeltFrame(const std::string& tag, uint8_t c1, uint8_t c2, const std::vector<uint8_t>& data,
                       uint8_t* reply, bool wantData, const char* failure);
    // Upload over a passive data connection: PASV, "SITE verb argument",
    // the data, then the "200 " reply. Texts are checked before anything is sent.
    bool Upload(const std::string& tag, const std::string& verb, const std::string& argument,
                const uint8_t* data, std::size_t size, const char* openFailure, const char* sendFailure,
                const char* replyFailure);
    // Progress entry of name among the four transfers the server lists for
    // selector; -1 when none matches, -2 when the query failed.
    int32_t QueryTransferProgress(uint8_t selector, const std::string& name);

    std::atomic<uint8_t> m_connected{0};
    std::atomic<uint8_t> m_modelCode{0};
    PortStatusClass m_portStatus[8];
    std::map<int32_t, std::shared_ptr<WaitThread>> m_threadList;
    FileTransferCallback* m_transferCallback = nullptr;
    std::mutex m_threadListLock;
    std::mutex m_callbackLock;
    // Data connections being read (file list, capacity report), so that
    // ShutdownSessions wakes those reads too.
    class DataReadScope;
    std::mutex m_dataReadLock;
    std::vector<DataSocket*> m_dataReads;
};

} // namespace XAVCServer
