#include "fileio/FrameScalers.h"

#include <cfloat>
#include <string>

HRESULT MCScalerWraper::Load()
{
    std::string message;
    if (!m_module.IsLoaded() && !m_module.Load("mc_trans_video_imagescaler", message))
        return KU_E_MODULE_LOAD;
    if (!(createIScaler = reinterpret_cast<CreateIScalerFn>(m_module.GetSymbol("CreateIScaler"))) ||
        !(configInput = reinterpret_cast<ISConfigInputFn>(m_module.GetSymbol("ISConfigInput"))) ||
        !(configOutput = reinterpret_cast<ISConfigOutputFn>(m_module.GetSymbol("ISConfigOutput"))) ||
        !(configTransform = reinterpret_cast<ISConfigTransformFn>(m_module.GetSymbol("ISConfigTransform"))) ||
        !(transform = reinterpret_cast<ISTransformFn>(m_module.GetSymbol("ISTransform"))) ||
        !(deleteIScaler = reinterpret_cast<DeleteIScalerFn>(m_module.GetSymbol("DeleteIScaler"))))
        return KU_E_MODULE_LOAD;
    return KU_S_OK;
}

Stretch_MCScaler::~Stretch_MCScaler()
{
    if (m_wrapper) {
        if (m_handle && m_wrapper->deleteIScaler)
            m_wrapper->deleteIScaler(m_handle);
        m_wrapper->Unload();
    }
}

HRESULT Stretch_MCScaler::Setup(const VideoStreamFormat& source, uint32_t W, uint32_t H, double targetAspect,
                                int32_t mode)
{
    m_wrapper = std::make_unique<MCScalerWraper>();
    HRESULT status = m_wrapper->Load();
    if (status >= 0) {
        m_handle = m_wrapper->createIScaler(1);
        if (!m_handle)
            status = KU_E_FAIL;
    }

    const IImageAttributes& a = *source.imageAttributes;
    const uint32_t fullWidth = a.GetWidth(), fullHeight = a.GetHeight();
    const uint32_t left = a.GetDisplayOffsetX(), top = a.GetDisplayOffsetY();
    const uint32_t aw = a.GetDisplayWidth(), ah = a.GetDisplayHeight();

    m_input = ScalerPictureFormat{ScalerFourCC("I420"), fullWidth, 0, fullWidth, fullHeight};
    m_output = ScalerPictureFormat{ScalerFourCC("I420"), W, 0, 0, 0};
    m_transform = ScalerTransform{};
    ScalerTransform& t = m_transform;
    t.word2 = 1;
    t.word15 = 1;
    if (aw != fullWidth || ah != fullHeight) {
        t.cropOn = 1;
        t.sourceLeft = left;
        t.sourceTop = top;
        t.sourceRight = left + aw;
        t.sourceBottom = top + ah;
    }
    t.scaleOn = (aw != W || ah != H) ? 1 : 0;
    t.targetWidth = W;
    t.targetHeight = H;

    const double sourceAspect = source.pixelAspectRatio;
    const double Ws = aw * sourceAspect;
    const double Wt = W * targetAspect;
    if (mode == kScaleFitWidth && Ws > 0) {
        const double r = Wt / Ws;
        const double h = r * ah;
        if (H > h) {
            const uint32_t l = uint32_t(h * 0.5 + 0.5) * 2;
            const uint32_t border = (H - l) / 2;
            t.targetHeight = l;
            t.borderTop = border;
            t.borderBottom = H - border - l;
        } else {
            const int64_t c = int64_t((ah - H / r) * 0.5 * 0.5 + 0.5) * 2;
            if (c > 0) {
                t.cropOn = 1;
                t.sourceLeft = left;
                t.sourceTop = top + uint32_t(c);
                t.sourceRight = left + aw;
                t.sourceBottom = top + ah - uint32_t(c);
            }
        }
    } else if (mode == kScaleFitHeight && ah > 0) {
        const double r = double(H) / ah;
        const double w = r * Ws;
        if (Wt > w) {
            const uint32_t l = uint32_t(w * 0.5 + 0.5) * 2;
            uint32_t border = (W - l) / 2;
            if (border % 2 == 1)
                border -= 1;
            t.targetWidth = l;
            t.borderLeft = border;
            t.borderRight = W - border - l;
        } else {
            const int64_t c = int64_t((aw - Wt / r / sourceAspect) * 0.5 * 0.5 + 0.5) * 2;
            if (c > 0) {
                t.cropOn = 1;
                t.sourceLeft = left + uint32_t(c);
                t.sourceTop = top;
                t.sourceRight = left + aw - uint32_t(c);
                t.sourceBottom = top + ah;
            }
        }
    }

    if (status >= 0) {
        if (m_wrapper->configInput(m_handle, &m_input, 0) != 0 || m_wrapper->configOutput(m_handle, &m_output, 0) != 0 ||
            m_wrapper->configTransform(m_handle, &m_transform, 0) != 0 ||
            m_wrapper->configOutput(m_handle, &m_output, 1) != 0)
            status = KU_E_FAIL;
        m_output.rowBytes = W;
        if (status >= 0 && m_wrapper->configOutput(m_handle, &m_output, 0) != 0)
            status = KU_E_FAIL;
    }
    return status;
}

HRESULT Stretch_MCScaler::Stretch(const uint8_t* source, uint32_t, uint8_t* target, uint32_t)
{
    if (!m_wrapper || !m_handle || !m_wrapper->transform)
        return KU_E_UNEXPECTED;
    return m_wrapper->transform(m_handle, source, target) == 0 ? KU_S_OK : KU_E_FAIL;
}

HRESULT Stretch_I420_To_I420::Setup(uint32_t sw, uint32_t sh, uint32_t tw, uint32_t th)
{
    m_sourceWidth = sw;
    m_sourceHeight = sh;
    m_targetWidth = tw;
    m_targetHeight = th;
    m_factorX = sw ? double(tw) / sw : 0;
    m_factorY = sh ? double(th) / sh : 0;
    m_stepX = (tw && sw / tw > 2) ? sw / tw - 2 : 1;
    m_stepY = (th && sh / th > 2) ? sh / th - 2 : 1;
    return KU_S_OK;
}

HRESULT Stretch_I420_To_I420::Stretch(const uint8_t* source, uint32_t, uint8_t* target, uint32_t)
{
    const uint32_t sw = m_sourceWidth, sh = m_sourceHeight, tw = m_targetWidth, th = m_targetHeight;
    const size_t lumaSamples = size_t(tw) * th;
    const size_t chromaPairs = size_t(tw / 2) * (th / 2);
    // (sum, count) per target luma sample, then per chroma byte.
    m_accumulator.assign(2 * (lumaSamples + 2 * chromaPairs), 0);
    uint32_t* luma = m_accumulator.data();
    uint32_t* chroma = luma + 2 * lumaSamples;

    for (uint32_t y = 0; y < sh; y += m_stepY) {
        const uint32_t ty = uint32_t(y * m_factorY + DBL_EPSILON);
        for (uint32_t x = 0; x < sw; x += m_stepX) {
            const uint32_t tx = uint32_t(x * m_factorX + DBL_EPSILON);
            if (ty >= th || tx >= tw)
                continue;
            uint32_t* cell = luma + 2 * (size_t(ty) * tw + tx);
            cell[0] += source[size_t(y) * sw + x];
            cell[1] += 1;
        }
    }
    if (sh > 1) {
        // The chroma area read as rows of sw bytes, sw / 2 pairs each.
        const uint8_t* area = source + size_t(sw) * sh;
        for (uint32_t y = 0; y < sh / 2; y += m_stepY) {
            const uint32_t ty = uint32_t(y * m_factorY + DBL_EPSILON);
            for (uint32_t x = 0; x < sw / 2; x += m_stepX) {
                const uint32_t tx = uint32_t(x * m_factorX + DBL_EPSILON);
                if (ty >= th / 2 || tx >= tw / 2)
                    continue;
                uint32_t* cell = chroma + 4 * (size_t(ty) * (tw / 2) + tx);
                const uint8_t* pair = area + size_t(y) * sw + 2 * x;
                cell[0] += pair[0];
                cell[1] += 1;
                cell[2] += pair[1];
                cell[3] += 1;
            }
        }
    }
    auto mean = [](const uint32_t* cell) {
        return uint8_t(cell[1] ? (cell[0] + cell[1] / 2) / cell[1] : 0);
    };
    for (size_t i = 0; i < lumaSamples; ++i)
        target[i] = mean(luma + 2 * i);
    if (th > 1) {
        uint8_t* out = target + lumaSamples;
        for (size_t i = 0; i < 2 * chromaPairs; ++i)
            out[i] = mean(chroma + 2 * i);
    }
    return KU_S_OK;
}
