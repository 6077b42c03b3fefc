#pragma once
// The guarded server link of one server: the server object plus a connected
// flag, the server's address and three locks. Every wrapper refuses at once
// while not connected, otherwise serialises the call under the call lock
// (status senses: the status lock; server-to-server transfers: the transfer
// lock), calls the server operation of the same name and writes one
// "SERVERSDK" line naming the server, the arguments and the result.
// Exceptions never leave a wrapper.

#include "ServerTaskLink.h"
#include "XAVCServerClass.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class ServerSdk : public XAVCServer::XAVCServerClass, public ServerTaskLink
{
public:
    ServerSdk() = default;
    ~ServerSdk() override = default;

    bool isConnected() const { return m_connected.load(); }
    QString serverAddress() const;

    // Connection
    bool Connect(const QString& address, uint8_t modelCode);
    bool Logoff();
    bool ConnectionStatus();
    bool IsServerNotInProgress();

    // Recording and storage
    bool RecStart(uint8_t port, const std::string& fileName);
    bool RecStop(uint8_t port);
    bool MultiRecStart(uint8_t port, const std::string& mainName, const std::string& subName);
    bool PortClose(uint8_t port);
    bool LoopRecAreaCleanUp();
    bool GetLoopRecRemainTime(uint8_t& portBitmap, int32_t request, std::vector<uint32_t>& values,
                              int32_t& count);
    bool GetRemainTime(int32_t& minutes, uint8_t portBitmap);
    bool StorageStatusSense(uint8_t& execStatus);

    // Playback
    bool SetSpeed(uint8_t port, int32_t speed, int32_t playCmdType, bool forceShuttle,
                  uint8_t shuttleOption);
    bool FileCueUP1(uint8_t port, uint32_t timecode, uint8_t cueUpMode, uint8_t direction);
    bool FileCueUp2(uint8_t port, uint8_t cueUpMode);
    bool SetFeedPlayMode(uint8_t port, int32_t mode);
    bool LoopPlayModeSetup(uint8_t port, uint8_t mode, int32_t loopIn, int32_t loopOut);
    bool LoopPlayModeSense(uint8_t port, uint8_t& mode, int32_t& loopIn, int32_t& loopOut);
    bool VflNextSkip(uint8_t port, int32_t jumpType, int32_t& startFrame, int32_t& cutFrame);
    bool LoadVflFile(uint8_t port, int32_t dataSize, const std::string& fileName,
                     const std::string& cueUpTimecode, const uint8_t* data, uint8_t variableLength);
    bool VflOverwrite(uint8_t port, int32_t dataSize, const std::string& fileName,
                      int32_t editPoint, const uint8_t* data);
    uint8_t FileStatusSense(uint8_t port, uint8_t table);
    bool AudioJogMutingSetup(uint8_t port, int32_t muting);
    bool MonitorDispSetup(uint8_t display);

    // Clip files
    bool CreateSubClipWithShort(const std::string& sourceName, const std::string& subName,
                                int32_t start, int32_t end, int32_t shortIn, int32_t shortOut);
    bool OpenEndClipCreate(const std::string& sourceName, const std::string& subName,
                           int32_t start, int32_t shortIn);
    bool OpenEndClipClose(const std::string& subName, int32_t end, int32_t shortOut);
    bool CreateDummyFillerClip(const std::string& sourceName, const std::string& subName,
                               uint8_t port, int32_t length);
    bool ModifySubClip(const std::string& fileName, uint8_t modifyMode, int32_t modifyData);
    bool DeleteSubClip(const std::string& fileName);
    bool RenameClipName(const std::string& fileName, const std::u16string& newName);
    bool RenameClipId(const std::string& fileName, const std::string& newClipId);
    bool CopySubClip(const std::string& sourceName, const std::string& destName);
    bool ModifyClipTc(const std::string& fileName, int32_t mode, const std::string& target,
                      const std::string& source);
    bool GetFileInfoAll(std::vector<XAVCServer::FileEntryTable>& files);
    bool GetServerCapacity(std::string& text);
    bool SiteRetn(const std::string& serverPath, int32_t startFrameOffset,
                  const std::string& fileId, const std::string& outputPath);

    // Transfers and transcodes
    XAVCServer::OPER_STATUS FileTransferWithCallback(const XAVCServer::TransferEndpoint& source,
                                                     const XAVCServer::TransferEndpoint& destination,
                                                     XAVCServer::TransferIds& ids) override;
    int32_t GetTransferProgress(int32_t ignored, const std::string& fileName) override;
    bool AbortTransfer(int32_t dataSession) override;
    int32_t FileTranscodeStart(uint32_t fileId, const std::string& transcodeName) override;
    bool FileTranscodeAbort(uint32_t fileId) override;
    bool FileTranscodeProgress(uint32_t fileId, int32_t& progress) override;

    // Configuration and status
    uint8_t SystemFrequency();
    bool PortConfig(uint8_t port, uint8_t* config14);
    bool PortConfig(uint8_t port, int32_t& videoFormatId, int32_t& clock, int32_t& width,
                    int32_t& height, uint8_t& dfFlag);
    bool PortDFFlag(uint8_t port, uint8_t& dfFlag);
    bool OrvikSystemFormatSense(uint8_t* record145);
    bool OptionBoardExistInfoSense(uint8_t& bitmap1, uint8_t& bitmap2);
    bool TotalSystemStatusSense(uint8_t* record1024);
    bool RefLockStatusSense(uint8_t referenceType, uint8_t& lockStatus);
    bool TotalSharePlayStatusSense(uint8_t* record57);
    bool SetFTCUBMode(uint8_t portBitmap, uint8_t mode);
    bool SetInfoTransfer(const std::vector<XAVCServer::SetInfoEntry>& entries);
    bool GetSetInfo(uint8_t* record67);

    // Cut-out, superimpose and still points
    bool SetHDCutOutControlParam(uint8_t port, int32_t unused1, int32_t unused2,
                                 const float control[3]);
    bool CutOutListTransfer(uint8_t port, int32_t offsetFrame, int32_t length, int32_t dataSize,
                            const std::string& fileName, const uint8_t* data);
    bool CutOutRtTableTransfer(uint8_t port, int32_t length, int32_t dataSize,
                               const std::string& fileName, const uint8_t* data);
    bool SetCutOutOutputMode(uint8_t port, uint8_t mode);
    bool GetCutOutMode(uint8_t port, uint8_t& mode);
    bool SetQVRCharSuper(uint8_t portBitmap1, uint8_t portBitmap2, const std::string& fileName,
                         const std::vector<uint8_t>& records);
    bool SetQVRCharSuperInOut(uint8_t port, int32_t in, int32_t out, int32_t splitIn,
                              int32_t splitOut);
    bool SetStillPoints(uint8_t port, int32_t points, int32_t dataSize,
                        const std::string& fileName, const uint8_t* data);

    // Dual-port effect
    bool DualPortVFxPairingDefine(uint8_t exePort, uint8_t rscPort, uint8_t enable);
    bool DualPortVFxStatusSense(uint8_t port, uint8_t& pairingPort, uint8_t& pairingStatus,
                                uint8_t& rscPortBitmap);

    // Melt, port sync and program/preview
    bool MeltPairingDefine(uint8_t recPort, uint8_t playbackPort, int32_t pairingType,
                           bool changeLoopRecArea);
    bool MeltPairingRelease(uint8_t recPort);
    bool MeltRecStart(uint8_t recPort, const std::string& recordTrainName, const std::string& clipName);
    bool MeltRecStop(uint8_t recPort);
    bool MeltRecTCSetup(uint8_t recPort, uint32_t startTimecode, uint8_t dfFlag);
    bool MeltStatusSense(int32_t portIndex, std::map<int32_t, std::vector<uint32_t>>& status);
    bool MeltAvaiableRecPortSense(uint8_t playbackPort, uint8_t& availableRecPorts);
    bool SetPortSyncMode(int32_t mode);
    bool SetPortSyncModeMap(int32_t mode, const uint32_t syncMap[2]);
    bool PortSyncModeSense(uint8_t& mode, uint32_t syncMap[2]);
    bool ProgramPreviewParingDefine(int32_t pairId, uint8_t pgmPort, uint8_t prvPort);
    bool ProgramPreviewExchange(int32_t pairId, const XAVCServer::SpeedCtrl& pgm,
                                const XAVCServer::SpeedCtrl& prv, const XAVCServer::TakeEffect& take);
    bool ProgramPreviewParingRelease();
    bool ProgramPreviewStatusSense(uint8_t& pgmPort, uint8_t& prvPort, uint8_t& swapStatus);

    // Share play
    bool PlayShareGenLockSetup(const XAVCServer::GenLockRecord& record);
    bool PlayShareResourceRelease(uint32_t serial, uint8_t port);
    bool PlayShareOpenAndCueup(uint8_t port, uint32_t serial, uint32_t fileId, uint32_t timecode,
                               uint8_t tcMode, uint8_t direction);

    bool sharePlaySetupPending() const { return m_sharePlayPending.load(); }

    // Text that goes into a command line: no CR, LF or NUL and within the
    // line's limit. Refusals are logged with the operation's name.
    static bool lineTextOk(const std::string& text, std::size_t maxLength = 255);

private:
    void log(const QString& message, int severity = 4) const;
    const char* addr() const { return m_addressLatin1.constData(); }
    bool refuseText(const char* operation, const std::string& text,
                    std::size_t maxLength = 255) const;

    std::mutex m_callLock;
    std::mutex m_statusLock;
    std::mutex m_transferLock;
    QByteArray m_addressLatin1;
    std::atomic<bool> m_connected{false};
    std::atomic<bool> m_sharePlayPending{false};
};
