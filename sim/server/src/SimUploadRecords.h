// What the simulated server makes of the lists the manager uploads: edit
// lists (fixed or variable layout), cut-out records, still-point words and
// character superimposition records. Every decoder checks counts against
// the bytes present and refuses a malformed upload with a reason.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct SimEditItem {
    uint8_t kind = 0;               // 0 file, 2 mute, 16 keep playing, 17 audio runs on
    uint32_t serial = 0;            // server holding the file
    uint16_t fileId = 0;
    uint8_t channel = 0;
    uint16_t entryNumber = 0;       // 1-based playlist entry
    int32_t in = 0;
    int32_t out = 0;
    uint8_t flags = 0;
    uint32_t playDurationBcd = 0;
    uint8_t audioCode = 0;          // 1 cut, 2 mix
    uint16_t audioDurationBcd = 0;
    uint8_t videoCode = 0;          // 6, 7
    uint16_t videoDurationBcd = 0;
};

struct SimEditList {
    bool fixedLayout = false;
    uint8_t receiveNeed = 0;
    std::vector<std::pair<uint32_t, uint8_t>> remoteServers;   // serial, transmit need
    std::array<std::vector<SimEditItem>, 9> tracks;            // video, audio 1 to 8
};

bool DecodeEditList(const std::vector<uint8_t>& data, SimEditList& out, std::string& error);

struct SimCutOutRecord {
    float pan = 0.f;
    float tilt = 0.f;
    float zoom = 0.f;
};
bool DecodeCutOutRecords(const std::vector<uint8_t>& data, std::vector<SimCutOutRecord>& out, std::string& error);

struct SimStillPoint {
    int32_t frame = 0;
    bool stopForward = false;
    bool stopReverse = false;
};
bool DecodeStillPoints(const std::vector<uint8_t>& data, std::vector<SimStillPoint>& out, std::string& error);

struct SimCharSuper {
    bool displayOn = false;
    uint8_t prerollSeconds = 0;
    uint8_t postrollSeconds = 0;
    int32_t in = 0;
    int32_t out = 0;
    std::string title;                      // up to the first empty cell
    std::array<std::string, 6> lines;       // 40 cells; empty cells as blanks
};
bool DecodeCharSuperRecords(const std::vector<uint8_t>& data, std::vector<SimCharSuper>& out, std::string& error);
