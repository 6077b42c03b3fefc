#pragma once
// What one control panel's LCD shows: screen (action), page and bank, the
// soft-key labels of both menus, title and message lines, the output
// channels, the playlists, the server page, search results and one extended
// message. Writers change a field and emit its signal; the views read the
// state again. GUI thread only.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

class Playlist;

// The label of one soft key.
struct SoftKeyInfo {
    bool valid = false;
    QString text;  // "label" or "label:#colour"
    bool highlighted = false;
};

// The LCD entry of one output channel.
struct PgmInfo {
    QString strName;
    bool bLoop = false;
    QString strCurrent;
    QString strRecords;
    QString strClips;
    bool bRecordsShared = false;
    bool bClipsShared = false;
    QString strTcIn;
    QString strTcOut;
    QString strTcDur;
};

class PanelLcdState : public QObject {
    Q_OBJECT
public:
    explicit PanelLcdState(QObject *parent = nullptr) : QObject(parent) {}

    int m_iAction = 1;
    int m_iPage = 0;
    int m_iBank = 0;
    int m_iCursor = 0;
    int m_iMenu = 0;
    QString m_strMsg;
    QString m_strTitle;
    // Not owned: a playlist freed elsewhere reads as none.
    QPointer<Playlist> m_pPlaylist;
    QPointer<Playlist> m_pSelPlaylist;
    SoftKeyInfo m_softKeys[2][8];
    QStringList m_serverList;
    QMap<int, PgmInfo> m_pgmInfos;
    QString m_strServer = QStringLiteral("Local");
    int m_iCursorBase = 0;
    // Whatever the panel's clip search produces; only stored and forwarded.
    QList<QVariant> m_searchResult;
    QByteArray m_msgEx;
    bool m_bProtect = false;

signals:
    void sigPgmInfoChanged(int iPgm);
    void sigPageChanged();
    void sigBankChanged();
    void sigActionChanged();
    void sigMenuChanged();
    void sigMsgChanged();
    void sigTitleChanged();
    void sigPlaylistChanged();
    void sigSoftKeyChanged(int iMenu, int iKey);
    void sigPlaylistClipChanged(int iIndex);
    void sigClipsLocChanged();
    void sigCursorChanged();
    void sigServerListChanged();
    void sigServerChanged();
    void sigSearchResultChanged();
    void sigMsgExChanged();
};

// Display texts shared by the views: page 9 shows as 0, bank 9 as "PL".
QString lcdPageNumberText(int page);
QString lcdBankNumberText(int bank);

// The extended message of m_msgEx, read back. A list or map that breaks off
// keeps what was complete; a code-8 message without its map has an empty map.
struct LcdMsgEx {
    qint32 code = 0;
    QStringList list;
    qint32 value = 0;
    QString text;
    QMap<qint32, QString> map;
};
LcdMsgEx readLcdMsgEx(const QByteArray &bytes);
