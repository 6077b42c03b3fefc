// main() shared by every test program.
//
// Each test process gets a fresh temporary folder that serves as PROGRAMDATA,
// XDG_DATA_HOME and current directory, so that no test sees files another
// test (or a real installation) left behind. With gtest_discover_tests every
// test case runs in a process of its own, hence in a folder of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#ifdef KUVO_TEST_WITH_QT
#include <QApplication>
#endif

int main(int argc, char** argv)
{
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "kuvo-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        perror("mkdtemp");
        return 2;
    }
    const fs::path root = pattern;
    setenv("PROGRAMDATA", root.c_str(), 1);
    setenv("XDG_DATA_HOME", root.c_str(), 1);
    setenv("KUVO_TEST_DIR", root.c_str(), 1);
    if (chdir(root.c_str()) != 0) {
        perror("chdir");
        return 2;
    }

    ::testing::InitGoogleTest(&argc, argv);
#ifdef KUVO_TEST_WITH_QT
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
#endif
    const int rc = RUN_ALL_TESTS();

    if (!getenv("KUVO_KEEP_TEST_DIR")) {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    return rc;
}
