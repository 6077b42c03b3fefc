// The camera packs of an AVC picture as named parameters under the group
// "h264_sei_modified_dv_pack_meta", as the transport-stream reader exposes
// them.
#pragma once

#include <cstdint>
#include <memory>

class IParameterList;
class TsDemuxer;
struct DvPackMetaRecord;

// 1 when the record holds at most two packs (nothing written), else 0. The
// holder gets a new list when it is empty. The picture height and frame
// rate give the shutter speed.
int32_t WriteDvPackMetaParameters(uint32_t pictureHeight, double frameRate, const DvPackMetaRecord& record,
                                  std::shared_ptr<IParameterList>& holder);
// The same with the height and rate of the demultiplexer's video.
int32_t WriteDvPackMetaParameters(const TsDemuxer& demuxer, const DvPackMetaRecord& record,
                                  std::shared_ptr<IParameterList>& holder);
