// The firmware of the simulated card as the board library talks to it: it
// parses the command packets it knows on its own and answers them with
// result and report records (system information, configuration done,
// register reads, input and IO port checks, the codec DRAM check), keeps the
// memory map and the last initialisation record, and lets tests set what it
// reports. Commands it does not know are left unanswered.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace simcard {

// Card memory as the firmware's frame engine reaches it.
class CardMemory
{
public:
    virtual ~CardMemory() = default;
    virtual void read(uint64_t address, void* buffer, size_t length) const = 0;
    virtual void write(uint64_t address, const void* buffer, size_t length) = 0;
    virtual uint64_t size() const = 0;
};

class SimFirmware
{
public:
    using Packet = std::vector<uint32_t>;

    explicit SimFirmware(uint16_t deviceId);

    // Answers to one command packet (header words included), in order.
    std::vector<Packet> command(const Packet& packet);

    // ---- what the firmware reports
    // The input check answer word (0: no signal on the input).
    void setInputSignal(uint32_t checkWord);
    // Configuration done reports the reference lock (status bit 25).
    void setReferenceLocked(bool locked);
    // Sub-code of the codec DRAM check report (0: no fault).
    void setDramFault(uint32_t fault);
    // State bits (1 to 3) of the IO port answers; 0 makes the port report a
    // transmit failure.
    void setIoPortState(uint32_t state);
    // Register words answered by register reads, by address.
    void setRegisterBytes(uint32_t address, const std::vector<uint8_t>& bytes);
    // Drop answers of one command code (a firmware that does not answer).
    void setSilent(uint32_t code, bool silent);
    // The format detected on an input (code of the card's format table; -1:
    // no signal). The SDI entries of the status records follow it, and a
    // change is reported as a warning (0x44000001) at the next frame.
    void setInputFormat(int port, int code);
    int inputFormat(int port) const;
    // A stopped input (0-3) reports no new frames; its signal stays.
    void setInputRunning(int port, bool on);
    // The next n frames of an input point outside the card's memory, so
    // that reading them fails.
    void failReads(int port, uint32_t frames);
    // A second time code packet (VITC, slot 1) beside the first.
    void setSecondTimecodePacket(bool on);
    // Temperatures of the status records; a state other than 0 makes every
    // record report them.
    void setTemperatures(uint8_t state, uint8_t fpga, uint8_t cpu);
    // A report record (tag "ERRO", "WARN" or "RSLT") sent at the next frame,
    // or at once through SimCard::injectResult.
    void queueReport(uint32_t tag, uint32_t code, uint32_t sub);

    // ---- the version record (system information) from the card's state
    // The record reads the card's flash through this: the version blocks
    // (bytes 0-2 major, minor, build; the individually-updated flags at
    // 0x10-0x18 of the normal block) and the serial block at 0x700000.
    using FlashReader = std::function<void(uint32_t address, void* out, size_t length)>;
    void setFlashReader(FlashReader reader);
    // Board id (number) of the record (as "-bid" types it; the controller
    // orders card inputs by it), fan count, the backup
    // image selected, and the CFG4 version word.
    void setBoardId(uint32_t id);
    void setFanCount(uint8_t count);
    void setBackupSelected(bool backup);
    void setCfg4Version(uint32_t word);

    // ---- EEPROM (0x2060 writes, 0x2061 with target 0 or 1 reads)
    static constexpr uint32_t kEepromBytes = 0x1000;
    std::vector<uint8_t> eeprom(uint32_t target) const;

    // ---- the deck on the RS-422 ports
    // A transmit is answered when its port is asked to receive: the deck
    // replies to each 9-pin command in order (status sense 0x61 0x20 with
    // the status bytes; anything else with an acknowledgement 0x10 0x01).
    // A cyclic transmit makes the port report every frame period.
    void setDeckStatus(const std::vector<uint8_t>& status);
    // Ports a and b wired to each other (b -1: a unwired): what one sends
    // the other receives, and no deck answers.
    void setRs422Loop(int a, int b);
    // Reply record layout: bytes at 16 (as big-endian words in a reply, id 13),
    // count at 40, port at 44, id at 52.
    static Packet rs422Record(uint32_t resultId, uint32_t port, uint32_t id, const std::vector<uint8_t>& bytes);

    // ---- what the firmware was told
    std::vector<uint8_t> memoryMap() const;       // last 192-byte memory map
    std::vector<uint32_t> initRecord() const;     // last 0x2002 packet
    std::vector<uint32_t> reference() const;      // last {format, lock} of 0x200C
    uint32_t count(uint32_t code) const;          // packets seen of a code
    Packet lastPacket(uint32_t code) const;       // the last of a code (header words included), or none

    static Packet report(uint32_t reportId, uint32_t code, uint32_t sub, uint32_t tag = 0x52534C54);
    static constexpr uint32_t kTagError = 0x4552524F;    // "ERRO"
    static constexpr uint32_t kTagWarning = 0x5741524E;  // "WARN"
    static constexpr uint32_t kTagResult = 0x52534C54;   // "RSLT"

    // ---- frames
    // One frame period: outputs take their next queued frame (an output
    // looped back feeds the input with it), the enabled input gets a frame
    // in its ring, and the status area gets the frame's SDI and frame-log
    // records and a firmware log line. Answers are the output-done reports.
    std::vector<Packet> tick(CardMemory& memory);
    // Output channel c (0-3) plays into the input instead of the pattern.
    void setLoopback(int output, bool on);
    // Only: while a looped output is set up as an output (until its
    // transfers stop) the input gets a frame only when it plays one, so a
    // capture holds exactly the frames played.
    void setLoopOnly(bool only);
    // Frames queued on an output channel and not yet played.
    uint32_t usedCount(int output) const;
    void resetOutput(int output);
    uint32_t framesGenerated() const;
    // The host read (a transfer to the host) touching the last input frame
    // or its resized picture: a paced clock waits for it before the next frame.
    void noteHostRead(uint64_t address, uint64_t length);
    bool lastFrameTaken() const { return m_frameTaken.load(); }
    // The input loses the next n frames: the frame after them carries a
    // timecode n + 1 frames on (a timecode jump on every input).
    void dropFrames(uint32_t n);
    uint32_t frameBytes() const;
    // The pattern of input frame n: the frame number and a timecode in its
    // first words, then bytes that change with n and, in a 1080-line 4:2:2
    // picture, a bar that moves with n.
    static void patternFrame(uint32_t frame, uint8_t* bytes, size_t size);
    static uint32_t timecodeOf(uint32_t frame);
    // The same as plain numbers a byte (the encoder's picture records, and
    // the start and end timecodes it is given).
    static uint32_t binaryTimecodeOf(uint32_t frame);
    // Frame-log records keep the frame's board address at this offset.
    static constexpr uint32_t kFrameAddressOffset = 240;
    // The audio block of the last input frame (four-output board layout:
    // a time code packet in slot 0, PCM groups 0 to 3 of 3-byte samples).
    uint32_t audioBlockAddress() const;
    static constexpr uint32_t kAudioBlockBytes = 0x20000;
    // Samples of frame n, and the bytes of group g's samples.
    static uint32_t audioSamples(uint32_t frame);
    static uint8_t audioByte(uint32_t frame, uint32_t group, uint32_t index);
    // User bits of frame n (BCD digits, binary group 8 in the top nibble).
    static uint32_t userBitsOf(uint32_t frame);
    // The sixteen data bytes of the ancillary time code of frame n: the
    // time digits in the even bytes, the binary groups in the odd ones,
    // each in the upper half of its byte.
    static std::vector<uint8_t> timecodePacket(uint32_t frame);

    // ---- codec chips
    // The toy codec of the chips: a 32-byte header ("TOYC", picture number,
    // frame size, byte sum) and the frame's bytes each XORed with 0x5A.
    // Reversible, so a decoded picture equals its source.
    static constexpr uint32_t kToyHeaderBytes = 32;
    static std::vector<uint8_t> toyEncode(const uint8_t* frame, size_t size, uint32_t picture);
    // False when the bytes are no toy picture or their sum does not match.
    static bool toyDecode(const uint8_t* data, size_t size, std::vector<uint8_t>& frame);
    // Pictures an encoder chip reported since its start.
    uint32_t encodedPictures(uint32_t chip) const;
    // Pictures a decoder chip decoded onto the SDI output its path names.
    uint32_t decodedPictures(uint32_t chip) const;

    // ---- settings the firmware keeps (per SDI port), for tests to look at
    struct PortSettings
    {
        // Timecode select (0x2021): mode, source, further value.
        uint32_t timecodeMode = 0, timecodeSource = 0, timecodeValue = 0;
        // Audio groups of the input (0x2023): group mask and its mode word.
        uint32_t audioGroups = 0, audioMode = 0;
        // RS-422 set-up of the port (0x2073).
        uint32_t rs422Select = 0;
        // Resize (0x2025): on once configured; index 0 halves, 1 quarters;
        // wide = 4 bytes a pixel.
        bool resize = false, resizeWide = false;
        uint32_t resizeIndex = 0;
    };
    PortSettings portSettings(int port) const;
    // Reference phase (0x2020): pixel and line shift as sent.
    std::pair<int32_t, int32_t> referencePhase() const;
    // Geometry of the resized pictures of a port (0 x 0 before the resize is set).
    void resizeGeometry(int port, uint32_t& width, uint32_t& height, uint32_t& bytesPerPixel) const;
    // Plain decimation of a frame of sourceHeight lines (bytes a line = size /
    // sourceHeight) into width x height pixels: every kept line and 4-byte
    // group taken as it stands.
    static std::vector<uint8_t> decimate(const uint8_t* frame, size_t size, uint32_t sourceHeight, uint32_t width,
                                         uint32_t height, uint32_t bytesPerPixel);
    // What an encoder chip was told by its sequence set-up (0x104): coded
    // size and bit rate; its toy pictures carry them in header words 4 to 6.
    struct CodedSettings
    {
        uint32_t width = 0, height = 0, bitRate = 0;
    };
    CodedSettings codedSettings(uint32_t chip) const;
    // The video path's source of a chip (0x2026): 0x10 + n SDI input n,
    // 0x30 + n data port n (the chip encodes what that port plays), 0x0F none.
    uint8_t chipSource(uint32_t chip) const;

private:
    Packet systemInformation() const;
    // The firmware's view of its memory map: region k of the payload.
    bool mapRegion(int k, uint32_t& base, uint32_t& size) const;
    struct QueuedFrame
    {
        uint32_t address, size;
    };
    uint32_t m_frameBytes = 4147200;
    bool m_inputOn = false;
    bool m_outputOn[4] = {};
    bool m_loopback[4] = {};
    bool m_loopOnly = false;
    std::atomic<uint64_t> m_takenRange[2] = {};   // address << 32 | size
    std::atomic<bool> m_frameTaken{true};
    bool m_outputEngaged[4] = {};
    std::vector<QueuedFrame> m_outputQueue[4];
    uint32_t m_frames = 0;
    uint32_t m_statusSequence = 0;
    uint32_t m_logSequence = 0;
    uint32_t m_audioAddress = 0;
    void writeAudioBlock(CardMemory& memory, uint32_t frame);
    struct DeckReply
    {
        uint32_t id;
        std::vector<uint8_t> bytes;
    };
    std::vector<DeckReply> m_deckReplies[4];
    bool m_cyclic[4] = {};
    int m_rs422Loop[4] = {-1, -1, -1, -1};

    // An encoding chip: from EncBgn each input frame becomes one toy
    // picture in the chip's memory area; EncTerm makes the next the last
    // (a chip fed by a data port: the last frame the port holds).
    struct Encoder
    {
        bool running = false;
        bool ending = false;
        uint32_t pictures = 0;
        uint32_t offset = 0;
        uint32_t startTc = 0xFFFFFFFF;   // all ones: at once
        uint32_t endTc = 0xFFFFFFFF;
        uint32_t limit = 0;
        // Fed by a data port, the end of input comes after the frames the
        // port still holds: pictures to go until the last (0: none set).
        uint32_t toGo = 0;
    };
    Encoder m_encoders[4];
    // A decoder chip takes each DecReq at the next frame: the toy picture is
    // decoded into the transmit buffer of the SDI output whose path source
    // is the chip and queued there, then the picture's memory is moved back.
    struct DecodeRequest
    {
        uint32_t id, address, size;
    };
    std::vector<DecodeRequest> m_decodeRequests;
    uint32_t m_decoded[4] = {};
    uint32_t m_decodeSlot[4] = {};
    uint8_t m_portSource[4] = {0x0F, 0x0F, 0x0F, 0x0F};
    void decodePictures(CardMemory& memory, std::vector<Packet>& answers);
    static Packet moveRecord(uint32_t id, uint32_t address, uint32_t size);
    bool chipArea(uint32_t chip, uint32_t& base, uint32_t& size) const;
    // Every running chip of the given source (-1: the input) encodes the frame.
    void encodeFrame(CardMemory& memory, const std::vector<uint8_t>& frame, uint32_t n,
                     std::vector<Packet>& answers, int dataPort = -1);
    std::vector<uint8_t> m_deckStatus = {0x00, 0x00, 0x00, 0x00};
    PortSettings m_ports[4];
    int32_t m_refPixels = 0, m_refLines = 0;
    CodedSettings m_coded[4];
    uint8_t m_chipSource[4] = {0x0F, 0x0F, 0x0F, 0x0F};
    int m_portFormat[4] = {2, 2, 2, 2};
    // Decoded pictures of this frame by chip (0: none), reported to a
    // decoder's receive stream; the resized picture of input 0.
    uint32_t m_decodedAddress[4] = {};
    uint32_t m_resizedAddress = 0;          // input 0's resized picture of this frame
    uint32_t m_portResizedAddress[4] = {};  // each input's; inputs of one size share it
    uint32_t m_resizeSlot = 0;
    // Writes the frame resized for the port's settings; returns its address
    // (0 when the port resizes to nothing).
    uint32_t writeResized(CardMemory& memory, const std::vector<uint8_t>& frame, int port);
    void formatSizeOfResize(int port, uint32_t& width, uint32_t& height, uint32_t& bytesPerPixel) const;


    // Ancillary data slots of an SDI port (command 0x2028): receive and
    // transmit sets of twelve.
    struct MetaSlot
    {
        bool used = false;
        uint8_t horizontal = 0, did = 0, sdid = 0;
        uint16_t line1 = 0, line2 = 0;
    };
    MetaSlot m_meta[4][2][12];
    Packet metaRecord(uint32_t port, uint32_t set) const;
    std::vector<uint8_t> m_eeprom[2];
    int m_inputFormat[4] = {2, 2, 2, 2};
    bool m_portInput[4] = {};
    bool m_portStopped[4] = {};
    uint32_t m_failReads[4] = {};
    bool m_secondTimecodePacket = false;
    int m_reportedFormat[4] = {2, 2, 2, 2};
    uint8_t m_temperatureState = 0, m_fpgaTemperature = 45, m_cpuTemperature = 50;
    FlashReader m_readFlash;
    uint32_t m_boardId = 2;
    uint8_t m_fanCount = 0;
    bool m_backupSelected = false;
    uint32_t m_cfg4Version = 0x00010203;
    std::vector<Packet> m_reports;
    void writeSdiEntries(uint8_t* record) const;

    const uint16_t m_deviceId;
    mutable std::mutex m_mutex;
    uint32_t m_inputSignal = 0x01100200;   // locked, 1080i
    bool m_referenceLocked = false;
    uint32_t m_dramFault = 0;
    uint32_t m_ioState = 1;
    std::vector<uint8_t> m_registers;
    std::vector<uint32_t> m_silent;
    std::vector<uint8_t> m_memoryMap;
    std::vector<uint32_t> m_initRecord;
    std::vector<uint32_t> m_reference;
    std::vector<std::pair<uint32_t, uint32_t>> m_counts;
    std::vector<std::pair<uint32_t, Packet>> m_lastPackets;
};

} // namespace simcard
