// The stream utility of one codec card: one flat interface over the board's
// formats, signal routing, audio, frame sync, codec chips and baseband
// streams. Made by CreateVmx214UtilInstance; results are 32-bit codes.
#pragma once

#include <cstdint>

namespace qtx60 {

class IVmx214Ctrl;
class IVmx214Base;

using UtilLogCallback = void (*)(void* context, int level, uint32_t mask, const char* text);
using UtilFrameCallback = int (*)(void* context);
using UtilRingCallback = void (*)(uint32_t userValue);
using UtilStreamCallback = void (*)(uint32_t userValue);
using UtilTransferCallback = void (*)(void* context);

// One received frame as GetRxData hands it out. The caller sets what it asks
// for (non-zero want flags with their buffers, both audio buffers or none);
// the rest is filled.
struct RxDataRecord
{
    uint32_t wantBaseband;
    uint32_t wantResized;
    void* baseband;
    void* resized;
    void* ancillary;
    void* pcm;
    uint32_t sizes[3];
    uint32_t timecode;     // low 24 bits from the frame, bits 24 and up a decoder's frame counter
    uint32_t timecodeBcd;
    uint16_t audio[4];
    uint8_t channels[16][3];  // channel byte, status bits 1-3, status bit 0
};

// A request of GetRxEs: where the unit goes and where its end flag and size go.
struct RxEsRequest
{
    void* buffer;
    uint32_t* end;
    uint32_t* size;
    uint32_t kind;
    uint32_t chip;
};

// One encoded unit as GetEs describes it.
struct EsUnitRecord
{
    uint32_t size;
    uint32_t pictureKind;  // bits 4..7 of the type byte
    uint32_t codingType;   // bits 0..3 of the type byte
    uint32_t info[4];
    uint32_t end;
    uint32_t resultWord40;
    uint32_t pictureNumber;
    uint8_t* ancillary[2];  // 256 bytes each, or null
};

class IVmx214Util
{
public:
    virtual void Release() = 0;
    virtual const char* GetVersionText() = 0;
    virtual uint32_t Initialise(int32_t slot, UtilLogCallback callback, void* context, int maximumLevel,
                                uint32_t mask) = 0;
    virtual IVmx214Ctrl* GetBoardApi() = 0;
    virtual IVmx214Base* GetBoard() = 0;
    virtual uint32_t ConfigSystemFormat(uint32_t codecModes, uint32_t formatWord, uint32_t flags) = 0;
    virtual uint32_t ResetBoard(uint32_t mode) = 0;
    virtual uint32_t ConfigVideoFormat(uint32_t packedFormat, uint32_t kind, uint32_t port, uint32_t* value) = 0;
    virtual uint32_t SelectPath(const void* pathRecord, int32_t a, int32_t b) = 0;
    virtual uint32_t ConfigReferenceFormat(uint32_t kind, int32_t a, int32_t b) = 0;
    virtual uint32_t ConfigResize(uint32_t portMask, uint32_t b, uint32_t c, uint32_t d) = 0;
    virtual uint32_t ConfigRxAudio(uint32_t a, uint32_t b) = 0;
    virtual uint32_t ConfigTxMetaAudioMode(uint32_t a, uint32_t b, uint32_t c) = 0;
    virtual uint32_t ConfigTxAudio(uint32_t flags, uint32_t channel, uint32_t a, uint32_t b, uint32_t c, uint32_t d,
                                   uint32_t enable, void* status) = 0;
    virtual uint32_t ConfigBasebandFormat(uint32_t channelBit, uint32_t width, uint32_t height, uint32_t sampling,
                                          uint32_t option, uint32_t layout) = 0;
    virtual int32_t GetChannelCount(uint32_t kind) = 0;
    virtual uint32_t GetSystemFormat(uint32_t* width, uint32_t* height, uint32_t* rate, uint32_t* value) = 0;
    virtual uint32_t GetInputStatus(uint32_t port, uint32_t* fixed, uint32_t* status, uint32_t* status2) = 0;
    virtual uint32_t GetFrameInfo(void* record) = 0;
    virtual uint32_t GetInputTimecode(uint32_t* value, uint32_t* formatIndex, uint32_t port) = 0;
    virtual uint32_t SetFsync(UtilFrameCallback callback, void* context, uint32_t flag) = 0;
    virtual uint32_t SetResultRing(UtilRingCallback callback, uint32_t context, void* buffer, uint32_t size) = 0;
    virtual uint32_t GetResultRingIndex(uint32_t* index) = 0;
    virtual uint32_t StartTx(UtilStreamCallback a, uint32_t b, int32_t channel, int32_t secondChannel, uint32_t,
                             uint32_t) = 0;
    virtual uint32_t StopTx(uint32_t flags, int32_t channel, uint32_t, uint32_t) = 0;
    virtual uint32_t StartRx(UtilStreamCallback a, uint32_t b, int32_t* handle, int32_t c, int32_t d, int32_t e,
                             int32_t f, uint32_t, uint32_t) = 0;
    virtual uint32_t StopRx(int32_t handle) = 0;
    virtual uint32_t GetRxData(int32_t handle, RxDataRecord* record, uint32_t* done, uint32_t* count) = 0;
    virtual uint32_t SetTxData(const void* data, uint32_t kind, uint32_t, uint32_t* sequence, uint32_t channel,
                               const void* c, const void* d) = 0;
    virtual uint32_t GetRxEs(RxEsRequest request) = 0;
    virtual uint32_t NopA(uint32_t, uint32_t, uint32_t, uint32_t) = 0;
    virtual uint32_t NopB(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) = 0;
    virtual uint32_t SetTxAumData(const void* ancillary, const void* pcm, uint32_t, uint32_t a, uint32_t* buffer,
                                  uint32_t channel) = 0;
    virtual uint32_t InitialiseDecoder(UtilTransferCallback callback, uint32_t* context, uint32_t value,
                                       uint32_t chip, uint32_t) = 0;
    virtual uint32_t StartDecode(UtilStreamCallback a, uint32_t b, int32_t* handle, uint32_t chip, uint32_t,
                                 uint32_t) = 0;
    virtual uint32_t StopDecode(uint32_t chip, uint32_t, int32_t mode) = 0;
    virtual uint32_t SetEs(const uint8_t* data, uint32_t kind, uint32_t a, uint32_t flag, uint32_t b, uint32_t chip,
                           const void* audio, const void* metadata) = 0;
    virtual uint32_t InitialiseEncoder(UtilTransferCallback callback, void* context, void* options,
                                       void* parameters, uint32_t chip) = 0;
    virtual uint32_t SetFrame(uint32_t, uint32_t, uint32_t a, void* b, uint32_t chip, uint32_t c, uint32_t d) = 0;
    virtual uint32_t StopEncode(uint32_t a, uint32_t b, uint32_t chip, uint32_t c, int32_t d) = 0;
    virtual uint32_t GetEs(void* buffer, uint32_t* size, uint32_t* end, uint32_t* count, EsUnitRecord* record,
                           uint32_t chip) = 0;
    virtual ~IVmx214Util() = default;
};

} // namespace qtx60

// A new stream utility, or null when memory runs out.
extern "C" qtx60::IVmx214Util* CreateVmx214UtilInstance();
