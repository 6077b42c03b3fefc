// The board API: the one object through which the stream utility drives a
// board. Operations are declared in their slot order; most forward to one
// manager operation. Values that the encoder and decoder operations carry
// (numbers or addresses, as each operation defines) travel as Arg.
#pragma once

#include "IVmx214Base.h"

#include <cstdint>

namespace qtx60 {

using Arg = uintptr_t;
using Rs422CyclicCallback = void (*)(void* context);

class IVmx214Ctrl
{
public:
    virtual void Release() = 0;                                                                       // 0
    virtual uint32_t Initialise(int32_t deviceIndex, LogCallback callback, void* context, int maximumLevel,
                                uint32_t mask) = 0;                                                   // 1
    virtual IVmx214Base* GetBoardBase() = 0;                                                          // 2
    virtual const char* GetVersionText() = 0;                                                         // 3
    virtual uint32_t Prepare() = 0;                                                                   // 4
    virtual uint32_t GetVersion(uint32_t* outBoardId, uint32_t* inoutCount, void* out) = 0;           // 5
    virtual uint32_t OpenBoard(int32_t slot) = 0;                                                     // 6
    virtual uint32_t ResetBoard(uint32_t mode) = 0;                                                   // 7
    virtual uint32_t InitSystem(uint32_t modeNibbles, int32_t chipRequest, uint32_t flags) = 0;       // 8
    virtual uint32_t GetInitialFormat(uint32_t* out) = 0;                                             // 9
    virtual uint32_t SetMemoryMap(const void* map) = 0;                                               // 10
    virtual uint32_t PrepareSignal(uint32_t a, uint32_t b, uint32_t c, uint32_t d) = 0;               // 11
    virtual uint32_t SelectReference(uint32_t linkType, uint32_t linkRate) = 0;                       // 12
    virtual uint32_t SetSystemFormat(uint32_t format, uint32_t modeBits, uint32_t wide, uint32_t options,
                                     uint32_t reference) = 0;                                         // 13
    virtual uint32_t SetLinkFormat(uint32_t type, uint32_t rate, uint32_t value, uint32_t options) = 0;  // 14
    virtual uint32_t SetReferenceMode(uint32_t flag) = 0;                                             // 15
    virtual uint32_t ShiftReference(int32_t phase, int32_t line, uint32_t extra1, uint32_t extra2, uint32_t extra3,
                                    uint32_t extra4) = 0;                                             // 16
    virtual uint32_t ConfigResize(uint32_t mode, uint32_t portWord) = 0;                              // 17
    virtual uint32_t EnableOutput(uint32_t control, uint32_t extra1, uint32_t extra2, uint32_t extra3,
                                  uint32_t flush) = 0;                                                // 18
    virtual uint32_t EnableInput(uint32_t control, uint32_t decoder, uint32_t value) = 0;            // 19
    virtual uint32_t OutputFrame(const void* source, uint32_t address, uint32_t size, uint32_t control,
                                 uint32_t* inoutFree, uint32_t options, uint32_t value) = 0;          // 20
    virtual uint32_t ReadInputFrame(void* dest, uint32_t* outWidth, uint32_t* inoutHeight, const void* info,
                                    uint32_t control) = 0;                                            // 21
    virtual uint32_t ReadPortFrame(void* dest, uint32_t* inoutWidth, uint32_t* inoutHeight,
                                   const void* info) = 0;                                             // 22
    virtual uint32_t ReadStatusArea(void* dest, int32_t* outLast, uint32_t flags) = 0;               // 23
    virtual uint32_t SetBoardCallback(SyncCallback callback, void* context) = 0;                      // 24
    virtual uint32_t SetResultRing(RingCallback callback, uint32_t userValue, void* ring, uint32_t size) = 0;  // 25
    virtual uint32_t GetResultRingIndex(uint32_t* index) = 0;                                         // 26
    virtual uint32_t EncSetDoneCallback(Arg a, Arg b) = 0;                                            // 27
    virtual uint32_t EncOpen(Arg a, Arg b) = 0;                                                       // 28
    virtual uint32_t EncSetSink(Arg a, Arg b, Arg c, Arg chip) = 0;                                   // 29
    virtual uint32_t EncBegin(Arg a, Arg b, Arg c, Arg d, Arg e, Arg f, Arg g, Arg h) = 0;            // 30
    virtual uint32_t EncTerminate(Arg a, Arg b, Arg chip) = 0;                                        // 31
    virtual uint32_t EncClose(Arg chip) = 0;                                                          // 32
    virtual uint32_t EncSetBitRate(Arg a, Arg b, Arg c, Arg chip) = 0;                                // 33
    virtual uint32_t EncGetBitRate(Arg a, Arg chip) = 0;                                              // 34
    virtual uint32_t EncSetGop(Arg a, Arg b, Arg c, Arg d, Arg chip) = 0;                             // 35
    virtual uint32_t EncSetCodingOptions(Arg a, Arg b, Arg c, Arg d, Arg chip) = 0;                   // 36
    virtual uint32_t EncSetPictureList(Arg a, Arg b, Arg chip) = 0;                                   // 37
    virtual uint32_t EncGetGop(Arg a, Arg b, Arg c, Arg chip) = 0;                                    // 38
    virtual uint32_t EncConfigure(Arg a, Arg b, Arg c, Arg chip) = 0;                                 // 39
    virtual uint32_t EncConfigureEx(Arg a, Arg chip) = 0;                                             // 40
    virtual uint32_t EncGetConfig(Arg a, Arg chip) = 0;                                               // 41
    virtual uint32_t EncGetConfigEx(Arg a, Arg chip) = 0;                                             // 42
    virtual uint32_t EncGetLastPicture(Arg chip) = 0;                                                 // 43
    virtual uint32_t DecSetStatusCallback(Arg a, Arg b) = 0;                                          // 44
    virtual uint32_t DecReset(Arg a) = 0;                                                             // 45
    virtual uint32_t DecOpenChannel(Arg a, Arg b) = 0;                                                // 46
    virtual uint32_t DecStart(Arg a, Arg b, Arg c, Arg d) = 0;                                        // 47
    virtual uint32_t DecBegin(Arg a, Arg b, Arg c) = 0;                                               // 48
    virtual uint32_t DecStep(Arg a, Arg b, Arg c) = 0;                                                // 49
    virtual uint32_t DecUnsupported(Arg a, Arg b, Arg c, Arg d, Arg e) = 0;                           // 50
    virtual uint32_t DecScrub(Arg a, Arg b, Arg c, Arg d, Arg e) = 0;                                 // 51
    virtual uint32_t DecStop(Arg a) = 0;                                                              // 52
    virtual uint32_t DecTerminate(Arg a) = 0;                                                         // 53
    virtual uint32_t DecHold(Arg a) = 0;                                                              // 54
    virtual uint32_t DecResume(Arg a) = 0;                                                            // 55
    virtual uint32_t DecSetEs(Arg a, Arg b) = 0;                                                      // 56
    virtual void DecSetSpeed(Arg a, Arg b, Arg c, Arg d) = 0;                                         // 57
    virtual uint32_t DecGetSpeed(Arg a) = 0;                                                          // 58
    virtual uint32_t ChipReserved59(Arg a, Arg b, Arg c, Arg d, Arg e, Arg f) = 0;                    // 59
    virtual uint32_t DecGetStatus(Arg a, Arg b, Arg c, Arg d) = 0;                                    // 60
    virtual uint32_t DecRequestInfo(Arg a) = 0;                                                       // 61
    virtual uint32_t DecRequestStreamInfo(Arg a) = 0;                                                 // 62
    virtual uint32_t DecClearBuffers(Arg a, Arg b) = 0;                                               // 63
    virtual uint32_t DecRestart(Arg a) = 0;                                                           // 64
    virtual uint32_t ChipReserved65(Arg a, Arg b) = 0;                                                // 65
    virtual uint32_t ChipReserved66(Arg a) = 0;                                                       // 66
    virtual uint32_t ChipReserved67(Arg a, Arg b, Arg c, Arg d, Arg e, Arg f, Arg g, Arg h, Arg i, Arg j,
                                    Arg k) = 0;                                                       // 67
    virtual uint32_t ChipReserved68(Arg a, Arg b, Arg c, Arg d, Arg e, Arg f, Arg g, Arg h, Arg i, Arg j, Arg k,
                                    Arg l, Arg m, Arg n, Arg o, Arg p, Arg q) = 0;                    // 68
    virtual uint32_t ChipUnsupported69() = 0;                                                         // 69
    virtual uint32_t ChipUnsupported70(Arg a, Arg b) = 0;                                             // 70
    virtual uint32_t ChipUnsupported71() = 0;                                                         // 71
    virtual uint32_t ChipReserved72(Arg a, Arg b) = 0;                                                // 72
    virtual uint32_t ChipReserved73() = 0;                                                            // 73
    virtual uint32_t ChipReserved74() = 0;                                                            // 74
    virtual uint32_t Rs422Send(const void* record, uint32_t size, uint32_t port, uint32_t wantId) = 0;  // 75
    virtual uint32_t Rs422SendLong(const void* record, uint32_t size, uint32_t port, uint32_t value1,
                                   uint32_t value2, uint32_t value3, uint32_t value4) = 0;            // 76
    virtual uint32_t Rs422ReadReply(void* dest, uint32_t port, uint32_t value) = 0;                   // 77
    virtual uint32_t Rs422SetCyclicRing(Rs422CyclicCallback callback, void* context, void* ring, uint32_t size,
                                        uint32_t port) = 0;                                           // 78
    virtual uint32_t Rs422FetchCyclic(void* dest, uint32_t* outCount, uint32_t port) = 0;             // 79
    virtual uint32_t Rs422Config(uint32_t select, uint32_t port) = 0;                                 // 80
    virtual uint32_t AudioConfigInput(uint32_t mode, uint32_t group) = 0;                             // 81
    virtual uint32_t AudioConfigOutput(uint32_t mode, uint32_t portFlags) = 0;                        // 82
    virtual uint32_t ReadAudio(void* info, void* ancillary, void* pcm) = 0;                           // 83
    virtual uint32_t WriteAudio(const void* ancillary, const void* pcm, uint32_t address, uint32_t options,
                                uint32_t value, uint32_t control, uint32_t* inoutSync) = 0;           // 84
    virtual uint32_t AudioConfigChannel(uint32_t flags, uint32_t channel, uint32_t a, uint32_t b, uint32_t c,
                                        uint32_t d, uint32_t enable, void* status) = 0;               // 85
    virtual uint32_t SelectTimecode(uint32_t value) = 0;                                              // 86
    virtual uint32_t DetectInputFormat(uint32_t* out) = 0;                                            // 87
    virtual uint32_t ConfigIoPort(uint32_t formatWord, uint32_t direction, uint32_t port, uint32_t* out) = 0;  // 88
    virtual uint32_t ConfigReference(uint32_t format, uint32_t lock) = 0;                             // 89
    virtual uint32_t GetIoPortMode(uint32_t port) = 0;                                                // 90
    virtual int32_t GetChipMode(uint32_t chip) = 0;                                                   // 91
    virtual int32_t GetChannelChip(uint32_t kind, uint32_t n) = 0;                                    // 92
    virtual int32_t GetChannelCount(uint32_t kind) = 0;                                               // 93
    virtual uint32_t ConfigBuffers(uint32_t mask, uint32_t width, uint32_t height, uint32_t sampling,
                                   uint32_t option, uint32_t layout, uint32_t extra1, uint32_t extra2) = 0;  // 94
    virtual uint32_t SetVideoPath(const uint32_t* value1, const uint32_t* value2, const uint32_t* value3,
                                  uint32_t use1, uint32_t use2, uint32_t use3, uint32_t headerValue2,
                                  uint32_t headerValue1) = 0;                                         // 95
    virtual uint32_t SignalReserved(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e) = 0;  // 96
    virtual uint32_t EncBeginAt(Arg a, Arg b, Arg c, Arg d, Arg e) = 0;                               // 97
    virtual uint32_t EncTerminateAt(Arg a, Arg b, Arg c, Arg d, Arg e, Arg f) = 0;                    // 98
    virtual uint32_t MeasureAudio(const void* ancillary, const void* pcm, void* scratch, uint32_t* timecode,
                                  uint32_t* flag, void* descriptors, uint32_t* layout, uint32_t* size) = 0;  // 99
    virtual uint32_t SendRawCommand(const void* packet, const void* payload, uint32_t size) = 0;       // 100
    virtual uint32_t ReadEeprom(const void* packet, void* buffer, uint32_t size) = 0;                 // 101
    virtual uint32_t CheckCodecDram(uint32_t mode) = 0;                                               // 102
    virtual uint32_t ReadData(uint32_t address, uint32_t count, void* buffer) = 0;                    // 103
    virtual ~IVmx214Ctrl() = default;                                                                 // 104
    virtual uint32_t CreateBoardBase() = 0;                                                           // 105
};

} // namespace qtx60
