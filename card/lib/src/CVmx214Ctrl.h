// The board control object: creates the board base, the packet builder and
// the system manager, reads every firmware result into a bounded queue on
// the board's result thread and parses the queue on its own thread, and
// forwards the board API's operations to the managers.
#pragma once

#include "CBoardApi.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace qtx60 {

class CSystemMng;
class CVideoMng;
class CAudioMng;
class CRs422Mng;

class CVmx214Ctrl : public CBoardApi
{
public:
    CVmx214Ctrl();
    ~CVmx214Ctrl() override;

    uint32_t Initialise(int32_t deviceIndex, LogCallback callback, void* context, int maximumLevel,
                        uint32_t mask) override;
    uint32_t Prepare() override;
    uint32_t GetVersion(uint32_t* outBoardId, uint32_t* inoutCount, void* out) override;
    uint32_t OpenBoard(int32_t slot) override;
    uint32_t ResetBoard(uint32_t mode) override;
    uint32_t InitSystem(uint32_t modeNibbles, int32_t chipRequest, uint32_t flags) override;
    uint32_t GetInitialFormat(uint32_t* out) override;
    uint32_t SetMemoryMap(const void* map) override;
    uint32_t PrepareSignal(uint32_t a, uint32_t b, uint32_t c, uint32_t d) override;
    uint32_t SelectReference(uint32_t linkType, uint32_t linkRate) override;
    uint32_t SetSystemFormat(uint32_t format, uint32_t modeBits, uint32_t wide, uint32_t options,
                             uint32_t reference) override;
    uint32_t SetLinkFormat(uint32_t type, uint32_t rate, uint32_t value, uint32_t options) override;
    uint32_t SetReferenceMode(uint32_t flag) override;
    uint32_t ShiftReference(int32_t phase, int32_t line, uint32_t extra1, uint32_t extra2, uint32_t extra3,
                            uint32_t extra4) override;
    uint32_t ConfigResize(uint32_t mode, uint32_t portWord) override;
    uint32_t EnableOutput(uint32_t control, uint32_t extra1, uint32_t extra2, uint32_t extra3,
                          uint32_t flush) override;
    uint32_t EnableInput(uint32_t control, uint32_t decoder, uint32_t value) override;
    uint32_t OutputFrame(const void* source, uint32_t address, uint32_t size, uint32_t control, uint32_t* inoutFree,
                         uint32_t options, uint32_t value) override;
    uint32_t ReadInputFrame(void* dest, uint32_t* outWidth, uint32_t* inoutHeight, const void* info,
                            uint32_t control) override;
    uint32_t ReadPortFrame(void* dest, uint32_t* inoutWidth, uint32_t* inoutHeight, const void* info) override;
    uint32_t ReadStatusArea(void* dest, int32_t* outLast, uint32_t flags) override;
    uint32_t SetBoardCallback(SyncCallback callback, void* context) override;
    uint32_t SetResultRing(RingCallback callback, uint32_t userValue, void* ring, uint32_t size) override;
    uint32_t GetResultRingIndex(uint32_t* index) override;
    uint32_t EncSetDoneCallback(Arg a, Arg b) override;
    uint32_t EncOpen(Arg a, Arg b) override;
    uint32_t EncSetSink(Arg a, Arg b, Arg c, Arg chip) override;
    uint32_t EncBegin(Arg a, Arg b, Arg c, Arg d, Arg e, Arg f, Arg g, Arg h) override;
    uint32_t EncTerminate(Arg a, Arg b, Arg chip) override;
    uint32_t EncClose(Arg chip) override;
    uint32_t EncSetBitRate(Arg a, Arg b, Arg c, Arg chip) override;
    uint32_t EncGetBitRate(Arg a, Arg chip) override;
    uint32_t EncSetGop(Arg a, Arg b, Arg c, Arg d, Arg chip) override;
    uint32_t EncSetCodingOptions(Arg a, Arg b, Arg c, Arg d, Arg chip) override;
    uint32_t EncSetPictureList(Arg a, Arg b, Arg chip) override;
    uint32_t EncGetGop(Arg a, Arg b, Arg c, Arg chip) override;
    uint32_t EncConfigure(Arg a, Arg b, Arg c, Arg chip) override;
    uint32_t EncConfigureEx(Arg a, Arg chip) override;
    uint32_t EncGetConfig(Arg a, Arg chip) override;
    uint32_t EncGetConfigEx(Arg a, Arg chip) override;
    uint32_t EncGetLastPicture(Arg chip) override;
    uint32_t DecSetStatusCallback(Arg a, Arg b) override;
    uint32_t DecReset(Arg a) override;
    uint32_t DecOpenChannel(Arg a, Arg b) override;
    uint32_t DecStart(Arg a, Arg b, Arg c, Arg d) override;
    uint32_t DecBegin(Arg a, Arg b, Arg c) override;
    uint32_t DecStep(Arg a, Arg b, Arg c) override;
    uint32_t DecUnsupported(Arg, Arg, Arg, Arg, Arg) override;
    uint32_t DecScrub(Arg a, Arg b, Arg c, Arg d, Arg e) override;
    uint32_t DecStop(Arg a) override;
    uint32_t DecTerminate(Arg a) override;
    uint32_t DecHold(Arg a) override;
    uint32_t DecResume(Arg a) override;
    uint32_t DecSetEs(Arg a, Arg b) override;
    void DecSetSpeed(Arg a, Arg b, Arg c, Arg d) override;
    uint32_t DecGetSpeed(Arg a) override;
    uint32_t ChipReserved59(Arg, Arg, Arg, Arg, Arg, Arg) override { return ChipNoOperation(); }
    uint32_t DecGetStatus(Arg a, Arg b, Arg c, Arg d) override;
    uint32_t DecRequestInfo(Arg a) override;
    uint32_t DecRequestStreamInfo(Arg a) override;
    uint32_t DecClearBuffers(Arg a, Arg b) override;
    uint32_t DecRestart(Arg a) override;
    uint32_t ChipReserved65(Arg, Arg) override { return ChipNoOperation(); }
    uint32_t ChipReserved66(Arg) override { return ChipNoOperation(); }
    uint32_t ChipReserved67(Arg, Arg, Arg, Arg, Arg, Arg, Arg, Arg, Arg, Arg, Arg) override
    {
        return ChipNoOperation();
    }
    uint32_t ChipReserved68(Arg, Arg, Arg, Arg, Arg, Arg, Arg, Arg, Arg, Arg, Arg, Arg, Arg, Arg, Arg, Arg,
                            Arg) override
    {
        return ChipNoOperation();
    }
    uint32_t ChipUnsupported69() override { return ChipUnsupported(); }
    uint32_t ChipUnsupported70(Arg, Arg) override { return ChipUnsupported(); }
    uint32_t ChipUnsupported71() override { return ChipUnsupported(); }
    uint32_t ChipReserved72(Arg, Arg) override { return ChipNoOperation(); }
    uint32_t ChipReserved73() override { return ChipNoOperation(); }
    uint32_t ChipReserved74() override { return ChipNoOperation(); }
    uint32_t Rs422Send(const void* record, uint32_t size, uint32_t port, uint32_t wantId) override;
    uint32_t Rs422SendLong(const void* record, uint32_t size, uint32_t port, uint32_t value1, uint32_t value2,
                           uint32_t value3, uint32_t value4) override;
    uint32_t Rs422ReadReply(void* dest, uint32_t port, uint32_t value) override;
    uint32_t Rs422SetCyclicRing(Rs422CyclicCallback callback, void* context, void* ring, uint32_t size,
                                uint32_t port) override;
    uint32_t Rs422FetchCyclic(void* dest, uint32_t* outCount, uint32_t port) override;
    uint32_t Rs422Config(uint32_t select, uint32_t port) override;
    uint32_t AudioConfigInput(uint32_t mode, uint32_t group) override;
    uint32_t AudioConfigOutput(uint32_t mode, uint32_t portFlags) override;
    uint32_t ReadAudio(void* info, void* ancillary, void* pcm) override;
    uint32_t WriteAudio(const void* ancillary, const void* pcm, uint32_t address, uint32_t options, uint32_t value,
                        uint32_t control, uint32_t* inoutSync) override;
    uint32_t AudioConfigChannel(uint32_t flags, uint32_t channel, uint32_t a, uint32_t b, uint32_t c, uint32_t d,
                                uint32_t enable, void* status) override;
    uint32_t SelectTimecode(uint32_t value) override;
    uint32_t DetectInputFormat(uint32_t* out) override;
    uint32_t ConfigIoPort(uint32_t formatWord, uint32_t direction, uint32_t port, uint32_t* out) override;
    uint32_t ConfigReference(uint32_t format, uint32_t lock) override;
    uint32_t GetIoPortMode(uint32_t port) override;
    int32_t GetChipMode(uint32_t chip) override;
    int32_t GetChannelChip(uint32_t kind, uint32_t n) override;
    int32_t GetChannelCount(uint32_t kind) override;
    uint32_t ConfigBuffers(uint32_t mask, uint32_t width, uint32_t height, uint32_t sampling, uint32_t option,
                           uint32_t layout, uint32_t extra1, uint32_t extra2) override;
    uint32_t SetVideoPath(const uint32_t* value1, const uint32_t* value2, const uint32_t* value3, uint32_t use1,
                          uint32_t use2, uint32_t use3, uint32_t headerValue2, uint32_t headerValue1) override;
    uint32_t SignalReserved(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e) override;
    uint32_t EncBeginAt(Arg a, Arg b, Arg c, Arg d, Arg chip) override;
    uint32_t EncTerminateAt(Arg a, Arg b, Arg c, Arg d, Arg e, Arg chip) override;
    uint32_t MeasureAudio(const void* ancillary, const void* pcm, void* scratch, uint32_t* timecode, uint32_t* flag,
                          void* descriptors, uint32_t* layout, uint32_t* size) override;
    uint32_t SendRawCommand(const void* packet, const void* payload, uint32_t size) override;
    uint32_t ReadEeprom(const void* packet, void* buffer, uint32_t size) override;
    uint32_t CheckCodecDram(uint32_t mode) override;
    uint32_t ReadData(uint32_t address, uint32_t count, void* buffer) override;

    // The system manager, for callers inside the library and for tests.
    CSystemMng* System() const;
    // Results read but not yet parsed.
    size_t QueuedResults() const;

private:
    struct Core;
    static uint32_t ReadResults(void* context);
    static void ParseThread(std::shared_ptr<Core> core);
    template <typename F>
    uint32_t WithChips(F f);
    template <typename F>
    uint32_t WithEncoder(Arg chip, F f);
    template <typename F>
    uint32_t WithDecoder(Arg handle, F f);
    uint32_t ChipNoOperation();
    uint32_t ChipUnsupported();
    template <typename F>
    uint32_t WithSystem(F f);
    template <typename F>
    uint32_t WithVideo(F f);
    template <typename F>
    uint32_t WithAudio(F f);
    template <typename F>
    uint32_t WithRs422(F f);

    std::shared_ptr<Core> m_core;
    std::thread m_parseThread;
    CVmx214Ctrl* m_self = nullptr;
};

} // namespace qtx60
