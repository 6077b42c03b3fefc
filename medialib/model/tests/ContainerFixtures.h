// Media files made by ffmpeg at test time for the container parsers' tests,
// removed when the test program ends, and a shell command's output.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace containertest {

inline std::string Run(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    if (pclose(pipe) != 0)
        out.clear();
    return out;
}

// Fixtures of this process, removed when the program ends.
class Fixtures : public ::testing::Environment
{
public:
    void TearDown() override
    {
        for (const std::string& path : made)
            std::remove(path.c_str());
    }
    std::vector<std::string> made;
};
inline Fixtures* g_fixtures = static_cast<Fixtures*>(::testing::AddGlobalTestEnvironment(new Fixtures));

// Two seconds of test pictures and a tone, small.
inline std::string Make(const std::string& name, const std::string& options)
{
    const std::string path = ::testing::TempDir() + "/" + std::to_string(getpid()) + "-" + name;
    const std::string source =
        "-f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi -i sine=sample_rate=48000 -t 2 ";
    if (std::system(("ffmpeg -nostdin -v error -y " + source + options + " '" + path + "'").c_str()) != 0)
        return std::string();
    g_fixtures->made.push_back(path);
    return path;
}

} // namespace containertest
