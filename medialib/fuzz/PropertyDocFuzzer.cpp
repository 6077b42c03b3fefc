// Property-map text documents of any bytes: the reader never fails, and a
// parameter list loaded from them saves to a document that loads again.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "params/SerializableFactory.h"
#include "params/ParameterList.h"
#include "serial/PropertyMapDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<KuPropertyMap> maps;
    if (ReadPropertyMapDocument(text, maps) == KU_S_OK) {
        std::ostringstream again;
        WritePropertyMapDocument(again, maps);
        std::vector<KuPropertyMap> back;
        if (ReadPropertyMapDocument(again.str(), back) != KU_S_OK || back.size() != maps.size())
            std::abort();
    }
    if (auto list = LoadParameterListFromText(text)) {
        std::ostringstream out;
        SaveParameterListToStream(list, out);
        if (!LoadParameterListFromText(out.str()))
            std::abort();
    }
    return 0;
}
