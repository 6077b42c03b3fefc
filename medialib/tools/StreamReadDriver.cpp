#include "tools/StreamReadDriver.h"

#include "fileio/KuFileClasses.h"
#include "fileio/KuReadStream.h"
#include "imaging/Pools.h"
#include "pipeline/mpegps/MpegPsReadFile.h"
#include "streams/M2TSReadFileClass.h"

namespace {

_KuString Wide(const std::string& s) { return _KuString(s.begin(), s.end()); }

} // namespace

StreamReadDriver::~StreamReadDriver()
{
    if (m_file)
        m_file->Close();
}

bool StreamReadDriver::Open(const std::string& path)
{
    // The transport-stream reader first: it refuses program streams, while
    // the program-stream module would also take transport packets.
    {
        auto ts = std::make_shared<M2TSReadFileClass>();
        // The transport reader keeps the decoder pool without using it when
        // opening; its streams decode with their own decoders.
        std::shared_ptr<IPEVideoDecoderPool> none(reinterpret_cast<IPEVideoDecoderPool*>(1),
                                                  [](IPEVideoDecoderPool*) {});
        std::shared_ptr<IKuReadFile> file;
        if (ts->Initialize(none) >= 0 && ts->OpenFile(file, Wide(path)) == 0 && file && file->IsOpen())
        {
            m_class = ts, m_file = file, m_name = "m2ts";
            return true;
        }
    }
    auto ps = std::make_shared<MPEGPSReadFileClass>();
    std::shared_ptr<IKuReadFile> file;
    if (ps->Init(nullptr) == 0 && ps->OpenFile(file, Wide(path)) == 0 && file && file->IsOpen())
    {
        m_class = ps, m_file = file, m_name = "mpeg-ps";
        return true;
    }
    return false;
}

std::shared_ptr<IKuReadVideoStream> StreamReadDriver::Video()
{
    std::shared_ptr<IKuReadVideoStream> stream;
    StreamDecodeOptions options;
    if (!m_file || m_file->GetVideoStreamCount() < 1 || m_file->GetVideoStream(stream, 0, &options, MakeImagePool()) != 0)
        return nullptr;
    return stream;
}
