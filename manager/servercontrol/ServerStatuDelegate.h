#pragma once
// Callbacks through which a server's control module reports results and
// status changes. Every operation has an empty default body, so a receiver
// overrides only what it acts on. Callbacks run on the caller's thread
// (module command threads, status polling, task managers, push reader).

#include <QByteArray>
#include <QMap>
#include <QPair>
#include <QString>
#include <QVector>

class ServerFileInfo;
class VFLObject;
using ServerPlaylist = VFLObject;   // ServerPlaylist.h
class ClipTransferTask;
class ClipTranscodeTask;
namespace qvr {
class PortState;
}

class ServerStatuDelegate {
public:
    // End of a get-file-list request. ok: connected and the file table read.
    virtual void onFileListLoaded(bool ok, const QVector<ServerFileInfo>& clips,
                                  const QVector<ServerFileInfo>& recordTrains)
    { (void)ok; (void)clips; (void)recordTrains; }
    // Number of clip files changed (status item 1).
    virtual void onClipCountChanged(int count) { (void)count; }
    // Sum of the clip lengths in frames changed (status item 2).
    virtual void onClipDurationChanged(int frames) { (void)frames; }
    // Make clip: status 0 deferred, 1 made, 2 failed.
    virtual void onMakeClipReady(const ServerFileInfo& file, int status)
    { (void)file; (void)status; }
    // Copy of sub clips, once per clip: source (server id, clip id),
    // result 1 success, 2 failure.
    virtual void onClipCopied(const QPair<QString, QString>& source,
                              const QString& newClipId, int result)
    { (void)source; (void)newClipId; (void)result; }
    virtual void onClipMoved(const QPair<QString, QString>& source,
                             const QString& newClipId, int result)
    { (void)source; (void)newClipId; (void)result; }
    virtual void onFileRenamed(const ServerFileInfo& file) { (void)file; }
    virtual void onFileDeleted(const ServerFileInfo& file) { (void)file; }
    virtual void onClipsCleared() {}
    // A transfer task changed (called under the transfer manager's lock).
    virtual void onClipTransfer(const ClipTransferTask& task) { (void)task; }
    // The control connection was found down (false).
    virtual void onConnectionChanged(bool connected) { (void)connected; }
    // Remaining record time; portMinutes per recording port.
    virtual void onRecordRemain(int minutes, bool portsValid,
                                const QMap<int, int>& portMinutes)
    { (void)minutes; (void)portsValid; (void)portMinutes; }
    virtual void onCapacity(const QString& text) { (void)text; }
    virtual void onRecordingChanged(bool recording) { (void)recording; }
    virtual void onPortStatus(const QMap<int, qvr::PortState>& states) { (void)states; }
    virtual void onClipLoaded(int port, const ServerFileInfo& file, int result,
                              unsigned loadFlags)
    { (void)port; (void)file; (void)result; (void)loadFlags; }
    // A loop-recording file's record changed (its record train to be kept).
    virtual void onRecordTrainUpdated(const ServerFileInfo& file) { (void)file; }
    virtual void onRecordTrainLoaded(int port, const ServerFileInfo& file, int result)
    { (void)port; (void)file; (void)result; }
    virtual void onPlaylistLoaded(int port, const ServerPlaylist& playlist,
                                  const QString& message, int failed,
                                  const QByteArray& data)
    { (void)port; (void)playlist; (void)message; (void)failed; (void)data; }
    virtual void onPlaylistUpdated(int port, const ServerPlaylist& playlist, int failed)
    { (void)port; (void)playlist; (void)failed; }
    // 57-byte share-play status report.
    virtual void onSharePlayStatus(const unsigned char* report) { (void)report; }
    // A transcode task changed (called under the transcode manager's lock).
    virtual void onTranscode(const ClipTranscodeTask& task) { (void)task; }
    virtual void onPlaylistJump(int port, int jumpType, int failed, int value1, int value2)
    { (void)port; (void)jumpType; (void)failed; (void)value1; (void)value2; }
    virtual void onPgmPrvModeChanged(bool mode) { (void)mode; }
    virtual void onPgmPrvExchanged(bool ok) { (void)ok; }
    // Loop-record area clean-up: true before it starts, false after.
    virtual void onLoopRecCleanup(bool running) { (void)running; }
    // A queued clean-up of the loop recording area has ended with ok.
    virtual void onLoopRecCleanupDone(bool ok) { (void)ok; }
    // Melt stage: "Preparing", "Starting", "Processing", "Completed",
    // "Failed" or "Cancelled".
    virtual void onMelt(int port1, int port2, const QString& clipId,
                        const QString& status, int number)
    { (void)port1; (void)port2; (void)clipId; (void)status; (void)number; }

protected:
    // Never deleted through this interface.
    ~ServerStatuDelegate() = default;
};
