#include "mxfwriter/ZarkitMxfMuxer.h"

#include <iostream>

#include "core/util/Assert.h"

ZarkitMxfMuxer::ZarkitMxfMuxer(int64_t durationEditUnits, int32_t seekableOutput)
    : m_durationEditUnits(durationEditUnits), m_seekableOutput(seekableOutput)
{
}

ZarkitMxfMuxer::~ZarkitMxfMuxer()
{
    m_pictureQueue.close();
    m_soundQueue.close();
    m_stopRequested = true;
    if (m_worker.joinable())
        m_worker.join();
    m_progress = nullptr;
    m_pictureQueue.clear();
    m_soundQueue.clear();
}

HRESULT ZarkitMxfMuxer::open(const VideoStreamFormat* video, int32_t pictureCount, const KuAudioStreamDesc* audio,
                             int32_t soundCount, const std::string& path)
{
    HRESULT result = KU_E_MUXER;
    try {
        // Both kinds are seekable here: the footer offsets and the final
        // header metadata are rewritten in place.
        m_output = std::make_shared<std::fstream>(path, std::ios::in | std::ios::out | std::ios::trunc | std::ios::binary);
        if (!*m_output)
            return KU_E_MUXER; // the output file cannot be made: nothing to write into
        m_renderSource = createRenderSource(video, pictureCount, audio, soundCount);
        m_writer = createWriter(m_output);
        if (m_renderSource && m_writer)
            m_driver = zarkit::createZarkitDriver(m_renderSource->kitSource(), m_renderSource->driverConfiguration());
        if (m_driver) {
            m_driver->attachWriter(m_writer);
            result = KU_S_OK;
        }
    } catch (const util::assertion_failure& e) {
        std::cout << e.what() << "\n";
        result = KU_E_MUXER;
    } catch (const std::exception& e) {
        std::cout << e.what() << "\n";
        result = KU_E_MUXER;
    } catch (...) {
        result = KU_E_MUXER;
    }
    if (result < 0) {
        m_driver.reset();
        return result;
    }
    m_soundStaging.assign(size_t(soundCount > 0 ? soundCount : 0), nullptr);
    m_stopRequested = false;
    m_workerResult = KU_S_OK;
    m_worker = std::thread([this] { run(); });
    return KU_S_OK;
}

HRESULT ZarkitMxfMuxer::addVideo(bool sideData, const MuxerFrame& frame)
{
    if (m_workerResult < 0)
        return m_workerResult;
    if (sideData) {
        m_staged.data = std::make_shared<ZarkitPoolBuffer>(frame.data, frame.size);
        if (frame.secondData)
            m_staged.timecode = std::make_shared<ZarkitPoolBuffer>(frame.secondData, frame.secondSize);
        return KU_S_OK;
    }
    m_staged.picture = std::make_shared<ZarkitPoolBuffer>(frame.data, frame.size);
    m_pictureQueue.push(m_staged);
    return m_workerResult < 0 ? HRESULT(m_workerResult) : KU_S_OK;
}

HRESULT ZarkitMxfMuxer::addAudio(uint8_t channel, const void* data, int32_t size)
{
    if (m_workerResult < 0)
        return m_workerResult;
    if (channel >= m_soundStaging.size())
        return KU_E_INVALIDARG; // no such channel: refused, nothing staged
    m_soundStaging[channel] = std::make_shared<ZarkitPoolBuffer>(data, size);
    if (size_t(channel) + 1 == m_soundStaging.size())
        m_soundQueue.push(m_soundStaging);
    return m_workerResult < 0 ? HRESULT(m_workerResult) : KU_S_OK;
}

void ZarkitMxfMuxer::run()
{
    HRESULT result = KU_S_OK;
    for (int64_t e = 0; !m_stopRequested && e < m_durationEditUnits; ++e) {
        EditUnitBuffers buffers;
        if (!m_pictureQueue.pop(buffers))
            break;
        m_renderSource->setPictureBuffer(buffers.picture, 0);
        if (buffers.data)
            m_renderSource->setDataBuffer(buffers.data, 0);
        if (buffers.timecode)
            m_renderSource->setTimecode(buffers.timecode, e);
        if (!m_soundStaging.empty()) {
            std::vector<PoolBufferPtr> sound;
            if (!m_soundQueue.pop(sound))
                break;
            for (size_t j = 0; j < sound.size(); ++j)
                m_renderSource->setSoundBuffer(sound[j], int(j));
        }
        try {
            if (m_renderSource->nextEditUnit())
                m_driver->writeEditUnit();
        } catch (const std::exception& ex) {
            std::cerr << ex.what() << "\n";
            result = KU_E_MUXER;
            break;
        }
        if (m_progress)
            m_progress(true);
    }
    m_soundQueue.close();
    m_pictureQueue.close();
    m_workerResult = result;
    if (result < 0 && m_progress)
        m_progress(false);
}

HRESULT ZarkitMxfMuxer::close(bool abort)
{
    m_pictureQueue.close();
    m_soundQueue.close();
    if (m_worker.joinable()) {
        m_stopRequested = true;
        m_worker.join();
    }
    if (m_driver) {
        try {
            // A failed write, an abort or missing edit units: the durations
            // are not what the header would claim.
            if (abort || m_workerResult < 0 || m_renderSource->nextEditUnit()) {
                m_renderSource->markOpenEnded();
                m_driver->markOpenEnded();
            }
            m_driver->finish();
            zarkit::patchFooterOffsets(*m_output);
            m_output->flush();
        } catch (const std::exception& e) {
            std::cerr << e.what() << "\n";
            if (m_workerResult >= 0)
                m_workerResult = KU_E_MUXER;
        }
        m_driver.reset(); // finished once: a second close has nothing to finish
    }
    return m_workerResult;
}

HRESULT ZarkitMxfMuxer::setParameters(std::shared_ptr<IParameterList> parameters)
{
    m_parameters = std::move(parameters);
    return KU_S_OK;
}

HRESULT ZarkitMxfMuxer::setProgressCallback(std::function<void(bool)> callback)
{
    m_progress = std::move(callback);
    return KU_S_OK;
}
