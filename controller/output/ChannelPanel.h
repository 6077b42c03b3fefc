#pragma once
// What a channel and its playlist controller ask of the control panel that
// drives them: its keys' LEDs, the buzzer and the LCD, its marks, and the
// panel's own switches. The panel controller implements it, so the channels
// never include the panel layer.

#include <QList>
#include <QString>

#include "TimeCode.h"

class Playlist;

class ChannelPanel {
public:
    virtual int id() const = 0;
    // The current action (1 normal, 8 playlist edit, 9 play-out ...).
    virtual int action() const = 0;
    virtual void popAction() = 0;
    virtual bool isPlaylistPanel() const = 0;
    virtual bool isEffectPanel() const = 0;

    // Switches of the panel.
    virtual QString serverId() const = 0;  // the server its clip view shows
    virtual bool switchesToIn() const = 0;  // "Sw to In": switch to the in mark
    virtual bool prefersMarkedAngles() const = 0;  // "Pref"
    virtual bool markHold() const = 0;  // MARK key held lit
    virtual bool leverControl() const = 0;  // the lever drives the channel
    virtual bool postRoll() const = 0;  // "PostRoll": hold after the out point
    virtual bool previewControl() const = 0;  // PRV CTL
    virtual int speedPreset() const = 0;  // 0, 1 or 2
    virtual bool playlistMode() const = 0;  // PLST
    virtual bool partialControl() const = 0;
    // Set while a playlist loads from the panel.
    virtual void setPlaylistLoad(bool on) = 0;
    // Flag 11 "items went in", flag 12 "item replaced" of the panel's data.
    virtual void setDataFlag(int key, bool on) = 0;

    // Keys, buzzer and jog.
    virtual void setKeyLed(int key, int mode, bool flash) = 0;
    virtual void beep() = 0;
    virtual void updateSoftKeys(bool all) = 0;
    virtual void setClutchMode(int mode) = 0;

    // Marks.
    virtual bool findMark(const TimeCode &tc, int *number) const = 0;
    virtual int markCount() const = 0;
    virtual QList<TimeCode> markTimecodes() const = 0;
    virtual void clearPgmFlag(int channel) = 0;

    // LCD.
    virtual void showLcdMessage(const QString &text, int ms) = 0;
    // The LCD's message line without a timeout.
    virtual void setLcdText(const QString &text) = 0;
    // The LCD's in, out and duration texts of a channel.
    virtual void setLcdPgmTexts(int pgm, const QString &in, const QString &out, const QString &dur) = 0;
    virtual void setLcdPgmInfoState(int pgm, bool on) = 0;
    // The playlist the LCD shows; null when none.
    virtual const Playlist *lcdPlaylist() const = 0;
    virtual void setLcdPlaylist(Playlist *playlist) = 0;

protected:
    ~ChannelPanel() = default;
};
