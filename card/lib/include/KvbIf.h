// The card library's public entry: the library object of one card, the
// resources it hands out (system, SDI ports, codec chips, data channels,
// RS-422 ports) and the flows built from them. Results are 32-bit codes:
// 0 success, 0xC000000x the entry's own refusals, other codes from below.
#pragma once

#include "IVmx214Util.h"
#include "KvbIfRecords.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>

namespace cmn {
struct timecode;
}

namespace KvbIf {

constexpr uint32_t kLibNotReady = 0xC0000002;
constexpr uint32_t kLibNotOffered = 0xC0000003;
constexpr uint32_t kLibUnknownBoard = 0xC0000004;
constexpr uint32_t kLibReservationRefused = 0xC0000009;
constexpr uint32_t kLibFileVersionMissing = 0x80000001;

using LogHandler = void (*)(void* context, int level, uint32_t category, const char* text);

// Interfaces hand out no ownership: the shared pointers that carry them do.
class IQtx60RscBase
{
public:
    // Reads byte 8 of the record, the mode wanted.
    virtual uint32_t Config(const void* record) = 0;
    virtual int GetMode() = 0;
    virtual uint32_t GetResourceInfo(ResourceRecord* out) = 0;
    // 0 when source may feed this resource in a flow.
    virtual uint32_t CanConnect(boost::shared_ptr<IQtx60RscBase> source) = 0;

protected:
    ~IQtx60RscBase() = default;
};

class IQtx60RscGetBbd : public IQtx60RscBase
{
public:
    virtual uint32_t ConfigBasebandFormat(int width, int height, int sampling, int option, int layout) = 0;
    virtual uint32_t GetRxData(int handle, qtx60::RxDataRecord* record, uint32_t* done, uint32_t* count) = 0;

protected:
    ~IQtx60RscGetBbd() = default;
};

class IQtx60RscSdi : public IQtx60RscGetBbd
{
public:
    virtual uint32_t ConfigVideoFormat(int format, int subFormat, int kind, uint32_t* value) = 0;
    virtual uint32_t ConfigResize(int b, int c, int d, int e) = 0;
    virtual uint32_t ConfigRxAudio(int a, int b) = 0;
    virtual uint32_t ConfigTxMetaAudioMode(int a, int b, int c) = 0;
    virtual uint32_t ConfigTxAudio(int flags, int channel, int a, int b, int c, int d, int enable, void* status) = 0;
    virtual uint32_t StartRx(qtx60::UtilStreamCallback callback, uint32_t userValue, int32_t* handle, int flags,
                             int streamFlags, int e, int f) = 0;
    virtual uint32_t StopRx(int handle, int b, int c) = 0;
    virtual uint32_t GetInputStatus(uint32_t* fixed, uint32_t* status, uint32_t* status2) = 0;
    virtual uint32_t SelectTimecode(int value) = 0;
    virtual uint32_t GetTimecode(cmn::timecode* out) = 0;
    // Ancillary data slot of the port: mode 0 off, 1 receive, 2 transmit;
    // 0x11 and 0x12 read the receive or transmit slots back into out.
    virtual uint32_t ConfigMeta(int mode, int number, int did, int sdid, int line1, int line2, int horizontal,
                                MetaConfigRecord* out) = 0;
    // Size of the port's resized pictures; bit 12 of the size word set means
    // 4 bytes a pixel, else 2.
    virtual uint32_t GetResizeSize(uint32_t* sizeWord, uint32_t* width, uint32_t* height) = 0;

protected:
    ~IQtx60RscSdi() = default;
};

class IQtx60RscCodec : public IQtx60RscGetBbd
{
public:
    virtual uint32_t AddSubCodec(boost::shared_ptr<IQtx60RscBase> codec) = 0;
    virtual uint32_t InitialiseEncoder(qtx60::UtilTransferCallback callback, void* context, void* options,
                                       void* parameters) = 0;
    virtual uint32_t SetFrame(uint32_t a, uint32_t b, uint32_t c, void* d, uint32_t e, uint32_t f) = 0;
    virtual uint32_t StopEncode(uint32_t a, uint32_t b, uint32_t c, int32_t d) = 0;
    virtual uint32_t GetEs(void* buffer, uint32_t* size, uint32_t* end, uint32_t* count,
                           qtx60::EsUnitRecord* record) = 0;
    virtual uint32_t InitialiseDecoder(qtx60::UtilTransferCallback callback, uint32_t* context, uint32_t value) = 0;
    virtual uint32_t StartDecode(qtx60::UtilStreamCallback callback, uint32_t userValue, int32_t* handle, uint32_t d,
                                 uint32_t e) = 0;
    virtual uint32_t StopDecode(uint32_t a, int32_t mode) = 0;
    virtual uint32_t SetEs(const uint8_t* data, uint32_t size, uint32_t a, uint32_t flag, uint32_t b,
                           const void* audio, const void* metadata) = 0;

protected:
    ~IQtx60RscCodec() = default;
};

class IQtx60RscData : public IQtx60RscBase
{
public:
    // width, height, 0, 8, rate numerator, rate denominator, progressive.
    virtual uint32_t GetVideoFormat(uint32_t* out) = 0;
    virtual uint32_t ConfigBasebandFormat(int width, int height, int sampling, int option, int layout) = 0;
    virtual uint32_t StartDataTx(qtx60::UtilStreamCallback callback, uint32_t userValue, int flags, uint32_t c,
                                 uint32_t d) = 0;
    virtual uint32_t StopDataTx(uint32_t flags, uint32_t b, uint32_t c) = 0;
    virtual uint32_t SetDataTx(const void* data, uint32_t kind, const void* audio, const void* metadata,
                               uint32_t ignored, uint32_t* sequence) = 0;

protected:
    ~IQtx60RscData() = default;
};

class IQtx60System
{
public:
    virtual uint32_t GetVersionInfo(VersionRecord* out) = 0;
    virtual uint32_t GetResourceInfo(ResourceRecord* out) = 0;
    virtual uint32_t FlashRead(void* buffer, uint32_t kind, int32_t address, int32_t length) = 0;
    virtual uint32_t FlashUpdate(const void* buffer, uint32_t kind, int32_t address, uint32_t sizeAndFlags) = 0;
    virtual uint32_t ReadCommandData(void* out, uint32_t a, uint32_t b, uint32_t c) = 0;
    virtual uint32_t SendCommandData(const void* data, uint32_t a, uint32_t b, uint32_t size) = 0;
    virtual uint32_t SetSystemValue(uint32_t a, uint32_t value) = 0;
    virtual uint32_t ConfigReferenceFormat(int kind, int a, int b) = 0;
    virtual uint32_t SetTimecode(const cmn::timecode& value) = 0;
    virtual uint32_t GetTimecode(cmn::timecode* out) = 0;
    virtual uint32_t GetFrameInfo(void* record) = 0;
    virtual uint32_t SetFsync(qtx60::UtilFrameCallback callback, void* context, uint32_t flag) = 0;
    virtual qtx60::IVmx214Util* GetUtil() = 0;

protected:
    ~IQtx60System() = default;
};

// Reply of an RS-422 command as a caller hands it to SendTxCmd.
struct Rs422ReplyRecord
{
    void* buffer;
    uint32_t size;
    uint32_t* length;
    uint32_t* status;
};

// A cyclic command: 1 to 24 bytes and four further words.
struct Rs422CyclicRecord
{
    uint8_t bytes[24];
    uint32_t count;
    uint32_t words[4];
};

class IQtx60RscRs422 : public IQtx60RscBase
{
public:
    virtual uint32_t SendTxCmd(const void* bytes, uint32_t length, const Rs422ReplyRecord* reply) = 0;
    virtual uint32_t ReadRxReply(void* buffer, uint32_t size, uint32_t* length, uint32_t* status) = 0;
    virtual uint32_t SetCyclicCommand(void (*callback)(void*), void* context, void* ring, uint32_t ringSize,
                                      const Rs422CyclicRecord* command) = 0;
    virtual uint32_t ReadCyclicReply(void* buffer, uint32_t size, uint32_t* length, uint32_t* status) = 0;
    virtual uint32_t FetchCyclic(void* entry, uint32_t size, uint32_t* outSize, uint32_t* outCount) = 0;

protected:
    ~IQtx60RscRs422() = default;
};

class IQtx60Lib
{
public:
    // With a null list only *count (the table size) is set.
    virtual uint32_t Initialise(int slot, ResourceRecord* list, int* count) = 0;
    virtual uint32_t GetSystem(boost::shared_ptr<IQtx60System>& out, const ResourceRecord* record) = 0;
    virtual uint32_t GetRscCodec(boost::shared_ptr<IQtx60RscCodec>& out, const ResourceRecord* record) = 0;
    virtual uint32_t GetRscSdi(boost::shared_ptr<IQtx60RscSdi>& out, const ResourceRecord* record) = 0;
    virtual uint32_t GetRscData(boost::shared_ptr<IQtx60RscData>& out, const ResourceRecord* record) = 0;
    virtual uint32_t GetRscRs422(boost::shared_ptr<IQtx60RscRs422>& out, const ResourceRecord* record) = 0;
    virtual uint32_t ResetBoard(int mode) = 0;
    virtual uint32_t ConfigSystemFormat(int format, int value) = 0;
    virtual uint32_t Nop(int, int, int) = 0;
    virtual uint32_t SetLogHandler(LogHandler callback, void* context, int maximumLevel, int categoryMask) = 0;
    virtual uint32_t SetResultRing(qtx60::UtilRingCallback callback, uint32_t context, void* buffer,
                                   uint32_t size) = 0;
    virtual uint32_t GetResultRingIndex(uint32_t* index) = 0;

protected:
    ~IQtx60Lib() = default;
};

class IQtx60Flow
{
public:
    virtual uint32_t Clear() = 0;
    virtual uint32_t PushSrcFront(boost::shared_ptr<IQtx60RscBase> resource) = 0;
    virtual uint32_t PushSrcBack(boost::shared_ptr<IQtx60RscBase> resource) = 0;
    virtual uint32_t Close() = 0;
    virtual uint32_t Apply(int, int) = 0;

protected:
    ~IQtx60Flow() = default;
};

} // namespace KvbIf

// The library object of one card; the number is kept and not used.
boost::shared_ptr<KvbIf::IQtx60Lib> CreateKvbIfLib(int value);
// An empty flow.
boost::shared_ptr<KvbIf::IQtx60Flow> CreateQtx60Flow();
