#pragma once
// The queued form of a server operation: the module, the kind and the
// argument slots. A command thread runs it by calling the same operation of
// the module in direct form.

#include "MakeClipParam.h"
#include "CutOutControlData.h"
#include "ServerFileInfo.h"
#include "StillPointFile.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

class ServerCtrlModule;
class VFLObject;

// Argument slots; each kind uses a few.
struct CmdParam
{
    QMap<quint16, QString> fileMap;   // copy and move
    QVector<MakeClipParam> clipEntries; // make clips, open-end clips, melt (first entry)
    QVector<quint16> fileIds;         // rename and delete
    QVector<qint32> ints;             // the first is the port for port-bound kinds
    QVector<bool> flags;
    QStringList texts;
    qint64 value = 0;
    ServerFileInfo file1;
    ServerFileInfo file2;
    std::shared_ptr<const VFLObject> playlist; // the module's own copy of the edit list
    QVector<CutOutKeyFrame> keyFrames;
    QMap<int, QByteArray> charRecords;        // port -> character superimpose record
    QVector<StillPoint> stillPoints;
};

class Cmd : public QObject
{
public:
    enum Kind {
        CmdGetFileList = 0,
        CmdMakeClip = 1,
        CmdMakeClipEx = 2,
        CmdCopyClip = 3,
        CmdMoveClip = 4,
        CmdRenameClip = 5,
        CmdDeleteClip = 6,
        CmdModifyClipTC = 7,
        CmdOpenEndClipCreate = 8,
        CmdOpenEndClipClose = 9,
        CmdUnused10 = 10,
        CmdSetFtcUbMode = 11,
        CmdCheckRemainTime = 12,
        CmdCheckCapacity = 13,
        CmdClipTransfer = 14,
        CmdGetTransferProgress = 15,
        CmdAbortTransfer = 16,
        CmdAbortTransferAll = 17,
        CmdTransferExtraNotify = 18,
        CmdClipTranscode = 19,
        CmdGetTranscodeProgress = 20,
        CmdAbortTranscode = 21,
        CmdRecStartAll = 22,
        CmdRecStopAll = 23,
        CmdCloseDecPorts = 24,
        CmdClosePort = 25,
        CmdRecStart = 26,
        CmdLoopAreaCleanUp = 27,
        CmdRecord2EE = 28,
        CmdLoadSubclip = 29,
        CmdReturn2RecTrain = 30,
        CmdPlayRecTrain = 31,
        CmdCueup = 32,
        CmdChangePlaySpeed = 33,
        CmdCueupAndPlay = 34,
        CmdLoadPlaylist = 35,
        CmdUpdatePlaylist = 36,
        CmdMeltStart = 37,
        CmdMeltStop = 38,
        CmdDualPortVFxMode = 39,
        CmdVflNext = 40,
        CmdLoopPlaySetup = 41,
        CmdSetCutOutCtrl = 42,
        CmdSetCutOutCtrlTbl = 43,
        CmdSetCutOutCtrlTbl4Vfl = 44,
        CmdSetCutOutRtTbl = 45,
        CmdPgmPrvMode = 46,
        CmdPgmPrvExchange = 47,
        CmdPortSyncMode = 48,
        CmdTlvCharSuper = 49,
        CmdTlvCharInOut = 50,
        CmdPlayStillPoints = 51,
        CmdSyncPgms = 52,
        CmdQuit = 53,
        CmdNone = 54
    };

    Cmd(ServerCtrlModule* module = nullptr, int kind = CmdQuit, const CmdParam& param = CmdParam());
    Cmd(const Cmd& other);
    Cmd& operator=(const Cmd& other);
    ~Cmd() override = default;

    ServerCtrlModule* module() const { return m_module; }
    int kind() const { return m_kind; }
    const CmdParam& param() const { return m_param; }
    CmdParam& param() { return m_param; }

    static QString kindName(int kind);
    QString kindName() const { return kindName(m_kind); }
    // Port of a port-bound kind (ints[0]), else -1.
    int port() const;
    // Queue class of the kind: 'F' file and task queue, 'X' exclusive,
    // 'P' port-bound, 0 for kinds nothing queues through addCmd.
    static char queueClass(int kind);
    // Exclusive: runs between the two halves of the PGM rendezvous.
    bool isExclusive() const;

    // Set by the dispatcher when a rendezvous partner was queued for this
    // exclusive command; without one the command never waits.
    void setPaired(bool paired) { m_paired = paired; }
    bool isPaired() const { return m_paired; }

    // Runs the kind's operation in direct form on the calling thread.
    void execute();
    // Runs only the operation (no rendezvous); true when it ran.
    bool runOperation();

    // Supersede test: equal kind and equal supersede key.
    bool operator==(const Cmd& other) const;

private:
    ServerCtrlModule* m_module;
    int m_kind;
    CmdParam m_param;
    bool m_paired = false;
};
