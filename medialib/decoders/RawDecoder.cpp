#include "decoders/RawDecoder.h"

#include <mutex>
#include <sstream>

#include "params/IParameterList.h"

namespace {

std::mutex& MakerMutex()
{
    static std::mutex mutex;
    return mutex;
}

RAWDecoderMaker& Maker()
{
    static RAWDecoderMaker maker;
    return maker;
}

void AppendInt(std::ostringstream& text, const std::shared_ptr<IParameterList>& list, const char16_t* name,
               const char* label)
{
    int32_t value = 0;
    bool present = false;
    if (list) {
        if (ParameterHandle handle = list->FindParameter(name)) {
            list->GetIntValue(handle, value);
            present = true;
        }
    }
    text << label << '=';
    if (present)
        text << value;
    text << ';';
}

} // namespace

HRESULT RAWDecoderInitParams::GetSignatures(std::string& init, std::string& reinit) const
{
    std::ostringstream first;
    AppendInt(first, parameters, u"decoder.param.width", "w");
    AppendInt(first, parameters, u"decoder.param.height", "h");
    AppendInt(first, parameters, u"decoder.raw.outputResolution", "res");
    AppendInt(first, parameters, u"decoder.raw.bitStreamType", "bst");
    AppendInt(first, parameters, u"decoder.raw.debayerQuality", "dq");
    first << "px=" << options.pixelType << ";ctx=" << gpu.context << ";dev=" << gpu.device << ";q=" << gpu.queue
          << ';';
    std::ostringstream second;
    AppendInt(second, parameters, u"decoder.raw.colorTemperature", "ct");
    AppendInt(second, parameters, u"decoder.raw.autoWhiteBalanceMode", "awb");
    init = first.str();
    reinit = second.str();
    return KU_S_OK;
}

void SetRAWDecoderMaker(RAWDecoderMaker maker)
{
    std::lock_guard<std::mutex> lock(MakerMutex());
    Maker() = std::move(maker);
}

RAWDecoder* MakeRAWDecoder(int32_t mode)
{
    RAWDecoderMaker maker;
    {
        std::lock_guard<std::mutex> lock(MakerMutex());
        maker = Maker();
    }
    return maker ? maker(mode) : nullptr;
}
