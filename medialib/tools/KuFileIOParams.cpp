// kufileio-params: parameter lists as documents, across processes.
//   save <file> [keyframes]   a list of every kind, its double parameter
//                             with that many keyframes (default 10)
//   load <file> <time>...     the list's values, rates and integrals (from
//                             0) of its double parameters at the times
//                             (seconds)
//   diff <a> <b>              exit 0 when the two documents hold equal maps
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "core/Utf8Text.h"
#include "params/ParameterKinds.h"
#include "params/ParameterList.h"
#include "params/SerializableFactory.h"
#include "serial/Evaluators.h"
#include "serial/PropertyMapDocument.h"

namespace {

constexpr int64_t kSecond = 10000000;

int Usage()
{
    std::fprintf(stderr, "usage: kufileio-params save <file> [keyframes]\n"
                         "       kufileio-params load <file> <seconds>...\n"
                         "       kufileio-params diff <file> <file>\n");
    return 2;
}

std::shared_ptr<ParameterList> Sample(int keyframes)
{
    auto list = std::make_shared<ParameterList>();
    ParameterHandle h;
    list->AddParameter(kParameterTypeDouble, u"gain", &h);
    for (int k = 0; k < keyframes; ++k) {
        list->SetDoubleValueAt(h, k * kSecond, (k % 3) * 2.5 - 1);
        list->SetKeyframeInterpolation(h, k, 1 + k % 8);
    }
    if (keyframes > 1)
        list->SetKeyframeEvaluator(h, keyframes - 2, CreateEvaluator(12, 1));
    list->AddParameter(kParameterTypeDouble, u"level", &h);
    list->SetDoubleValue(h, 0.75);
    for (int32_t type : {kParameterTypeBoolean, kParameterTypeChoice, kParameterTypeColor, kParameterTypeColorA,
                         kParameterTypeDouble2, kParameterTypeDouble3, kParameterTypeGroup, kParameterTypeInt,
                         kParameterTypeInt2, kParameterTypeInt3, kParameterTypePage, kParameterTypeParametric,
                         kParameterTypeString, kParameterTypeInt64}) {
        _KuString name = u"kind";
        name += char16_t(u'a' + type);
        list->AddParameter(type, name, &h);
    }
    return list;
}

bool ReadAll(const char* path, std::string& text)
{
    return ReadTextFile(path, text) == KU_S_OK;
}

int Save(const char* path, int keyframes)
{
    std::ostringstream text;
    SaveParameterListToStream(Sample(keyframes), text);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text.str();
    return out.good() ? 0 : 1;
}

int Load(const char* path, int count, char** times)
{
    std::string text;
    if (!ReadAll(path, text)) {
        std::fprintf(stderr, "kufileio-params: cannot read %s\n", path);
        return 1;
    }
    HRESULT result = KU_S_OK;
    const auto list = LoadParameterListFromText(text, &result);
    if (!list) {
        std::fprintf(stderr, "kufileio-params: no parameter list in %s\n", path);
        return 1;
    }
    std::printf("parameters %u result 0x%08x\n", list->GetParameterCount(), unsigned(result));
    for (uint32_t i = 0; i < list->GetParameterCount(); ++i) {
        auto* p = dynamic_cast<ParameterDouble*>(list->GetParameter(int32_t(i)));
        if (!p)
            continue;
        for (int t = 0; t < count; ++t) {
            const int64_t at = std::llround(std::atof(times[t]) * kSecond);
            std::printf("%s t=%s value=%.17g rate=%.17g integral=%.17g\n", ToUtf8(p->m_id).c_str(), times[t],
                        p->GetValueAtTime(at), p->GetRateAtTime(at), p->Integrate(0, at));
        }
    }
    return result == KU_S_OK ? 0 : 1;
}

int Diff(const char* a, const char* b)
{
    std::string ta, tb;
    if (!ReadAll(a, ta) || !ReadAll(b, tb))
        return 2;
    std::vector<KuPropertyMap> ma, mb;
    if (ReadPropertyMapDocument(ta, ma) != KU_S_OK || ReadPropertyMapDocument(tb, mb) != KU_S_OK)
        return 2;
    if (ma.size() != mb.size()) {
        std::printf("objects %zu and %zu\n", ma.size(), mb.size());
        return 1;
    }
    int differing = 0;
    for (size_t i = 0; i < ma.size(); ++i)
        if (ma[i] != mb[i]) {
            std::printf("object %zu differs\n", i);
            ++differing;
        }
    std::printf(differing ? "documents differ\n" : "documents equal\n");
    return differing ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return Usage();
    const std::string command = argv[1];
    if (command == "save")
        return Save(argv[2], argc > 3 ? std::atoi(argv[3]) : 10);
    if (command == "load")
        return Load(argv[2], argc - 3, argv + 3);
    if (command == "diff" && argc == 4)
        return Diff(argv[2], argv[3]);
    return Usage();
}
