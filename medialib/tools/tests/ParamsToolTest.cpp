#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "params/ParameterKinds.h"
#include "params/ParameterList.h"
#include "params/SerializableFactory.h"
#include "serial/PropertyMapDocument.h"

namespace {

std::string Shell(const std::string& command, int* status)
{
    std::string out;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    char buffer[512];
    size_t got;
    while (pipe && (got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, got);
    *status = pipe ? ::pclose(pipe) : -1;
    return out;
}

} // namespace

TEST(ParamsTool, SavedInOneProcessLoadsEqualInAnother)
{
    char name[] = "/tmp/kuparamstoolXXXXXX";
    const std::string folder = mkdtemp(name);
    const std::string a = folder + "/a.doc", b = folder + "/b.doc";
    int status = -1;
    Shell(std::string(KUFILEIO_PARAMS) + " save " + a + " 12", &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(Shell("xmllint --noout " + a, &status), "");
    EXPECT_EQ(status, 0);

    // The same numbers as this process computes from the loaded document.
    const std::string printed = Shell(std::string(KUFILEIO_PARAMS) + " load " + a + " 0.5 3.25 11", &status);
    EXPECT_EQ(status, 0) << printed;
    std::string text;
    ASSERT_EQ(ReadTextFile(a, text), KU_S_OK);
    const auto list = LoadParameterListFromText(text);
    ASSERT_TRUE(list);
    auto* gain = dynamic_cast<ParameterDouble*>(list->FindParameter(u"gain"));
    ASSERT_TRUE(gain);
    ASSERT_EQ(gain->GetKeyframeCount(), 12);
    char line[256];
    std::snprintf(line, sizeof line, "gain t=3.25 value=%.17g rate=%.17g integral=%.17g\n",
                  gain->GetValueAtTime(32500000), gain->GetRateAtTime(32500000), gain->Integrate(0, 32500000));
    EXPECT_NE(printed.find(line), std::string::npos) << printed;
    EXPECT_NE(printed.find("parameters 16 result 0x00000000"), std::string::npos) << printed;

    // A document saved again from the loaded list equals the first.
    {
        std::ostringstream again;
        SaveParameterListToStream(list, again);
        FILE* f = std::fopen(b.c_str(), "wb");
        ASSERT_TRUE(f);
        std::fwrite(again.str().data(), 1, again.str().size(), f);
        std::fclose(f);
    }
    EXPECT_NE(Shell(std::string(KUFILEIO_PARAMS) + " diff " + a + " " + b, &status).find("documents equal"),
              std::string::npos);
    EXPECT_EQ(status, 0);
    Shell(std::string(KUFILEIO_PARAMS) + " save " + b + " 3", &status);
    Shell(std::string(KUFILEIO_PARAMS) + " diff " + a + " " + b, &status);
    EXPECT_NE(status, 0);
    std::filesystem::remove_all(folder);
}
