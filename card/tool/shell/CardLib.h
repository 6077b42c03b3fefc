// The card library as the card tool names it. The library keeps its own
// names; these forwarders give the tool's names to them and add nothing.
// Where the two differ the library holds: result rings of 256 x 2^k bytes
// (else 0x88000007), status records one at a time (the newest one, copied
// over the start of the request), memory tests waited for only on mode 0
// and the codec bits.
#pragma once

#include <IVmx214Base.h>
#include <IVmx214Ctrl.h>
#include <IVmx214Util.h>
#include <KvbIf.h>

#include <cstdarg>
#include <cstdint>
#include <cstring>

namespace cardlib {

using KvbIf::IQtx60Flow;
using KvbIf::IQtx60Lib;
using KvbIf::IQtx60RscBase;
using KvbIf::IQtx60RscCodec;
using KvbIf::IQtx60RscData;
using KvbIf::IQtx60RscGetBbd;
using KvbIf::IQtx60RscRs422;
using KvbIf::IQtx60RscSdi;
using KvbIf::IQtx60System;
using KvbIf::MetaConfigRecord;
using KvbIf::ResourceRecord;
using KvbIf::VersionRecord;
using qtx60::IVmx214Util;
using CVmx214Base = qtx60::IVmx214Base;
using CVmx214Ctrl = qtx60::IVmx214Ctrl;

using LogSink = KvbIf::LogHandler;
using ReportCallback = qtx60::UtilRingCallback;
using FrameCallback = qtx60::UtilFrameCallback;

constexpr uint32_t kNoBoard = 0xC0000002;
constexpr uint32_t kBadArgument = 0xC0000001;

// Status records as the library hands them out: the first word of the
// request is its capacity, and the records are written from the request's
// start (the library gives the newest record only).
union StatusRequest
{
    uint32_t capacity;
    uint8_t records[16][256];
};

// ---- resource records: the bytes the library does not name
inline uint8_t Opt1(const ResourceRecord& r) { return r.reserved10[0]; }
inline uint8_t Opt2(const ResourceRecord& r) { return r.reserved10[1]; }
inline uint32_t Capability(const ResourceRecord& r)
{
    uint32_t v;
    std::memcpy(&v, &r.byte12, 4);
    return v;
}

// ---- IQtx60Lib
inline uint32_t SetBoardConfig(IQtx60Lib& lib, LogSink sink, void* context, int a, int b)
{
    return lib.SetLogHandler(sink, context, a, b);
}
inline uint32_t SetReportBuffer(IQtx60Lib& lib, ReportCallback callback, uint32_t context, void* ring, uint32_t size)
{
    return lib.SetResultRing(callback, context, ring, size);
}
inline uint32_t GetReportIndex(IQtx60Lib& lib, uint32_t* index) { return lib.GetResultRingIndex(index); }
inline uint32_t SetTimecode(IQtx60System& system, const cmn::timecode& value) { return system.SetTimecode(value); }

// ---- IQtx60System
inline uint32_t GetStatusRecords(IQtx60System& system, StatusRequest& request)
{
    return system.GetFrameInfo(&request);
}
inline uint32_t ReadFlash(IQtx60System& system, void* buffer, uint32_t area, int32_t offset, int32_t size)
{
    return system.FlashRead(buffer, area, offset, size);
}
inline uint32_t WriteFlash(IQtx60System& system, const void* buffer, uint32_t area, int32_t address,
                           uint32_t lengthWord)
{
    return system.FlashUpdate(buffer, area, address, lengthWord);
}

// ---- resources
inline int GetType(IQtx60RscBase& resource) { return resource.GetMode(); }
inline uint32_t AddSub(IQtx60RscCodec& codec, const boost::shared_ptr<IQtx60RscBase>& other)
{
    return codec.AddSubCodec(other);
}
inline uint32_t ConfigRxData(IQtx60RscSdi& sdi, int a, int b, int c, int d) { return sdi.ConfigResize(a, b, c, d); }
inline uint32_t ConfigRxAudioMode(IQtx60RscSdi& sdi, int mask, int b) { return sdi.ConfigRxAudio(mask, b); }
inline uint32_t SetTimecodeSelect(IQtx60RscSdi& sdi, int word) { return sdi.SelectTimecode(word); }
inline uint32_t StartCapture(IQtx60RscSdi& sdi, qtx60::UtilStreamCallback callback, uint32_t context,
                             int32_t* handle, int type, int option, int e, int f)
{
    return sdi.StartRx(callback, context, handle, type, option, e, f);
}
inline uint32_t StopCapture(IQtx60RscSdi& sdi, int handle, int b, int c) { return sdi.StopRx(handle, b, c); }
inline uint32_t ConfigTransfer(IQtx60RscData& data, const void* picture, uint32_t sizeWord, const void* ancillary,
                               const void* audio, uint32_t zero, uint32_t* count)
{
    return data.SetDataTx(picture, sizeWord, audio, ancillary, zero, count);
}
inline uint32_t StartTransfer(IQtx60RscData& data, qtx60::UtilStreamCallback callback, uint32_t context, int flags,
                              uint32_t c, uint32_t d)
{
    return data.StartDataTx(callback, context, flags, c, d);
}
inline uint32_t StopTransfer(IQtx60RscData& data, uint32_t flags, uint32_t b, uint32_t c)
{
    return data.StopDataTx(flags, b, c);
}
inline uint32_t ReadRxData(IQtx60RscRs422& port, void* buffer, uint32_t size, uint32_t* length, uint32_t* status)
{
    return port.ReadRxReply(buffer, size, length, status);
}
inline uint32_t StartCyclicTx(IQtx60RscRs422& port, void (*callback)(void*), void* context, void* area,
                              uint32_t size, const KvbIf::Rs422CyclicRecord* command)
{
    return port.SetCyclicCommand(callback, context, area, size, command);
}
inline uint32_t ReadCycAck(IQtx60RscRs422& port, void* record, uint32_t size, uint32_t* outSize, uint32_t* count)
{
    return port.FetchCyclic(record, size, outSize, count);
}
inline uint32_t ReadCyclicRx(IQtx60RscRs422& port, void* buffer, uint32_t size, uint32_t* length, uint32_t* status)
{
    return port.ReadCyclicReply(buffer, size, length, status);
}

// ---- board utility and board objects
inline CVmx214Base* GetBoardInfo(IVmx214Util& util) { return util.GetBoard(); }
inline CVmx214Ctrl* GetBoardApi(IVmx214Util& util) { return util.GetBoardApi(); }
inline uint32_t ReadFlash(CVmx214Base& board, void* buffer, uint32_t area, int32_t offset, int32_t size)
{
    return board.FlashRead(buffer, area, offset, size);
}
inline uint32_t SendTextCommand(CVmx214Base& board, int, const char* text)
{
    return board.SendDebugText("%s", text);
}
inline uint32_t ReadIoPort(CVmx214Base& board, uint32_t address, void* buffer, uint32_t count, uint32_t unit)
{
    return board.ReadIoPorts(address, buffer, count, unit);
}
inline uint32_t WriteIoPort(CVmx214Base& board, uint32_t address, const void* data, uint32_t count, uint32_t unit)
{
    return board.WriteIoPorts(address, data, count, unit);
}
inline uint32_t DumpPciConfig(CVmx214Base& board, uint32_t offset, void* buffer, uint32_t count, uint32_t width)
{
    qtx60::DumpRecord record{offset, buffer, count, width};
    return board.DumpPciConfig(&record);
}
inline uint32_t SetDebugMode(CVmx214Ctrl& ctrl, uint32_t bits) { return ctrl.CheckCodecDram(bits); }
inline uint32_t ReadVersionRecord(CVmx214Ctrl& ctrl, uint32_t, uint32_t, VersionRecord* out)
{
    uint32_t boardId = 0, count = sizeof(VersionRecord) / 4;
    return ctrl.GetVersion(&boardId, &count, out);
}
inline uint32_t ReadRegister(CVmx214Ctrl& ctrl, uint32_t address, uint32_t count, void* out)
{
    return ctrl.ReadData(address, count, out);
}

} // namespace cardlib
