// The common MXF muxer: frames arrive on the caller's thread, a worker takes
// them from two bounded queues and has the kit's driver write one edit unit
// at a time. Format muxers choose the render source and the writer.
#pragma once

#include <atomic>
#include <fstream>
#include <thread>
#include <vector>

#include "mxfwriter/Muxer.h"
#include "mxfwriter/RenderSource.h"

class ZarkitMxfMuxer : public IMuxer
{
public:
    ZarkitMxfMuxer(int64_t durationEditUnits, int32_t seekableOutput);
    virtual ~ZarkitMxfMuxer();

    HRESULT setStreamHeader(const void*, int32_t) override { return KU_S_OK; }
    HRESULT open(const VideoStreamFormat* video, int32_t pictureCount, const KuAudioStreamDesc* audio,
                 int32_t soundCount, const std::string& path) override;
    HRESULT addVideo(bool sideData, const MuxerFrame& frame) override;
    HRESULT addAudio(uint8_t channel, const void* data, int32_t size) override;
    // A close after a failed write, with abort, or before the last declared
    // edit unit finishes the file marked open-ended (duration -1) and returns
    // the failure, if any.
    HRESULT close(bool abort) override;
    HRESULT setParameters(std::shared_ptr<IParameterList> parameters) override;
    HRESULT setProgressCallback(std::function<void(bool)> callback) override;

    std::shared_ptr<RenderSource> renderSource() const { return m_renderSource; }
    std::shared_ptr<zarkit::ZarkitDriver> driver() const { return m_driver; }

protected:
    virtual std::shared_ptr<RenderSource> createRenderSource(const VideoStreamFormat* video, int32_t pictureCount,
                                                             const KuAudioStreamDesc* audio, int32_t soundCount) = 0;
    virtual std::shared_ptr<zarkit::ZarkitWriter> createWriter(std::shared_ptr<std::ostream> output) = 0;

    struct EditUnitBuffers
    {
        PoolBufferPtr picture, data, timecode;
    };

    int64_t m_durationEditUnits;
    int32_t m_seekableOutput;
    std::shared_ptr<std::fstream> m_output;
    std::shared_ptr<RenderSource> m_renderSource;
    std::shared_ptr<zarkit::ZarkitWriter> m_writer;
    std::shared_ptr<zarkit::ZarkitDriver> m_driver;
    std::shared_ptr<IParameterList> m_parameters;
    EditUnitBuffers m_staged;
    BoundedQueue<EditUnitBuffers> m_pictureQueue{4};
    std::vector<PoolBufferPtr> m_soundStaging;
    BoundedQueue<std::vector<PoolBufferPtr>> m_soundQueue{4};
    std::thread m_worker;
    std::atomic<bool> m_stopRequested{false};
    std::atomic<HRESULT> m_workerResult{KU_S_OK};
    std::function<void(bool)> m_progress;

private:
    void run();
};
