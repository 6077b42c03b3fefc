// A simulated editing control panel behind the device layer: the driver's
// interface class, a control handle and three pipes, the control codes, the
// bulk command set with its replies, interrupt reports and the firmware
// download, with faults that tests and the demo can switch on.
#pragma once

#include "platform/WinTypes.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace simpanel {

// Panel state that commands change and tests read back.
struct PanelState
{
    uint64_t ledOn = 0;
    uint32_t ledFlashing = 0;
    uint64_t ledColor = 0;
    uint64_t ledBlue = 0;
    uint64_t ledWhite = 0;
    BYTE ledMode = 0;
    BYTE dialMode = 0;
    BYTE clickLimit[12] = {};
    BYTE dialIntensity[12] = {};
    uint32_t jogStep = 0;
    BYTE overShoot[2] = {};
    BYTE clutchMode = 0;
    BYTE intervalMs = 10;
    BYTE beep[17] = {};
    BYTE testMode[2] = {};
    BYTE dipSwitch = 0;
    BYTE firmStatus = 1;          // 1: running, reports can start
    bool reporting = false;
    bool downloading = false;
    int downloadBlock = -1;
    int downloadStops = 0;
    int downloadCancels = 0;
    int aborts = 0;
};

// One request seen on the bulk-out pipe (every byte written, in order).
struct BulkRecord
{
    std::vector<BYTE> bytes;
};

class SimPanel
{
public:
    // path: the interface path under which plug() registers the panel.
    SimPanel(std::string path, BYTE dipSwitch);
    ~SimPanel();
    SimPanel(const SimPanel&) = delete;
    SimPanel& operator=(const SimPanel&) = delete;

    const std::string& path() const;
    // Hot plug: the interface appears in (or leaves) its class.
    DWORD plug();
    void unplug();
    bool plugged() const;

    // ---- script: what the operator does -------------------------------
    // Keys by mask of the first key word (bytes 8-11 of a report); one report
    // per change, in order.
    void pressKeys(uint32_t mask);
    void releaseKeys(uint32_t mask);
    // Any key bytes (16); one report.
    void setKeyBytes(const BYTE* keys16);
    // Jog delta carried by every following report (0: at rest); the counter
    // word moves with each report that carries a delta.
    void jog(int16_t delta);
    void lever(uint16_t position);
    void clutch(BYTE state);
    // Other dial bytes (27-39 of a report; index 0 is byte 27).
    void setDialByte(int index, BYTE value);
    void errorReport(BYTE code);
    // Any 48-byte record, as it stands.
    void injectRecord(const BYTE* record48);

    // ---- faults ----------------------------------------------------------
    void setSilent(bool silent);                 // no replies, no reports
    void setWrongSequence(int count);            // next replies carry another sequence number
    void setEchoOwnCode(int count);              // next replies carry the request's code
    void setOddReplyCode(int count, BYTE code);  // next replies carry this code
    void setStatusError(int count, BYTE code);   // next replies: status 2 with the code
    void setBusy(int count);                     // next busy-capable replies: status 2
    void queueStaleBulkIn(int packets);          // junk waiting on the bulk-in pipe
    void setInitialJunk(int packets);            // junk answers before the initial reply
    void setFirmStatus(BYTE status);
    void setFirmwareVersion(const BYTE* eight);
    void clearFaults();
    // Called with each request's command code as the panel takes it, on the
    // writer's thread and under the panel's lock: it must not call the panel.
    void setRequestHook(std::function<void(BYTE code)> hook);

    // ---- observation -----------------------------------------------------
    PanelState state() const;
    std::vector<BulkRecord> bulkLog() const;     // every request written
    std::vector<BYTE> byteLog() const;           // every byte in and out, tagged lines joined
    std::map<uint32_t, BYTE> flash() const;      // downloaded bytes by address
    void clearLogs();
    int pendingInterruptReads() const;

    struct Impl;

private:
    std::shared_ptr<Impl> m_impl;
};

// Masks of the panel keys in the first key word, by name ("PLAY", "F1", ...);
// 0 for an unknown name.
uint32_t keyMask(const std::string& name);

// The driver file whose version the panel's driver registers.
constexpr const char* kDriverFileName = "\\Drivers\\TpxEditingConpane.sys";

// Script lines ("press PLAY", "jog 3", "unplug 0" ...) on the panels of a
// process, as sim-panel-ctl sends them. Returns the answer line.
class SimPanelScript
{
public:
    // A script over panels made on demand, by DIP switch, under a path prefix.
    explicit SimPanelScript(std::string pathPrefix);
    ~SimPanelScript();
    std::string execute(const std::string& line);
    SimPanel* panel(int dip);

private:
    std::string m_prefix;
    std::map<int, std::unique_ptr<SimPanel>> m_panels;
};

} // namespace simpanel
