// Save and load of a parameter list of N double parameters with 10
// keyframes each: ms per document and MB/s, in the text form and in the XML
// document-object form of its maps, with the load average.
//   build/bench/ParamDocBench [parameters]
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "FigureArgs.h"
#include "params/ParameterKinds.h"
#include "params/ParameterList.h"
#include "params/SerializableFactory.h"
#include "serial/KuSerializeContext.h"
#include "serial/PropertyMapDocument.h"
#include "xml/PropertyMapListXml.h"

namespace {

std::string LoadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

template <typename F>
double Milliseconds(F work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void Row(const char* what, double ms, size_t bytes)
{
    std::printf("%-10s %10.1f ms  %8.1f MB/s  (%zu bytes)\n", what, ms, bytes / 1e6 / (ms / 1e3), bytes);
}

} // namespace

int main(int argc, char** argv)
{
    long count = 10000;
    kuvobench::FigureArgs("ParamDocBench [COUNT]\n"
                          "  COUNT double parameters with 10 keyframes each (default 10000).\n")
        .count(&count, 1, 1000000)
        .parse(argc, argv);
    std::printf("load average before: %s\n", LoadAverage().c_str());
    auto list = std::make_shared<ParameterList>();
    for (long i = 0; i < count; ++i) {
        ParameterHandle h;
        const std::string digits = std::to_string(i);
        list->AddParameter(kParameterTypeDouble, u"p" + std::u16string(digits.begin(), digits.end()), &h);
        for (int k = 0; k < 10; ++k)
            list->SetDoubleValueAt(h, k * 10000000LL, i * 0.5 + k);
    }

    std::string text;
    const double saveText = Milliseconds([&] {
        std::ostringstream out;
        SaveParameterListToStream(list, out);
        text = out.str();
    });
    std::shared_ptr<ParameterList> loaded;
    const double loadText = Milliseconds([&] { loaded = LoadParameterListFromText(text); });
    if (!loaded || loaded->GetParameterCount() != uint32_t(count)) {
        std::fprintf(stderr, "ParamDocBench: the text form did not load back\n");
        return 1;
    }

    KuSerializeContext context;
    context.Add(list);
    std::vector<KuPropertyMap> maps;
    context.SerializeAll(maps);
    std::string xml;
    const double saveXml = Milliseconds([&] {
        std::ostringstream out;
        WritePropertyMapListDocument(maps, out);
        xml = out.str();
    });
    std::vector<KuPropertyMap> back;
    const double loadXml = Milliseconds([&] { ReadPropertyMapListDocument(xml, back); });
    if (back.size() != maps.size()) {
        std::fprintf(stderr, "ParamDocBench: the XML form did not load back\n");
        return 1;
    }

    std::printf("%ld parameters, %zu objects\n", count, maps.size());
    Row("text save", saveText, text.size());
    Row("text load", loadText, text.size());
    Row("xml save", saveXml, xml.size());
    Row("xml load", loadXml, xml.size());
    std::printf("load average after: %s\n", LoadAverage().c_str());
    return 0;
}
