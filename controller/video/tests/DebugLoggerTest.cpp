#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <string>

#include "DebugLogger.h"

namespace {

QByteArray fileText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

}  // namespace

TEST(DebugLogger, PrefixAndTextInWrittenOrderInBothModes)
{
    for (int mode : {0, 1}) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("debug.log"));
        DebugLogger log;
        log.setOutputs(false, false, true);
        ASSERT_TRUE(log.openFile(path.toStdString()));
        log.setMode(mode);
        log.print(0, "a %d", 1);
        log.print(1, "b%s", "!");
        log.print(2, "c");
        log.print(7, "no prefix %%");
        for (int i = 0; i < 200; ++i)
            log.write(std::to_string(i) + ",");
        log.shutdown();
        std::string expected = "[INFO] a 1[WARN] b![ERROR] cno prefix %";
        for (int i = 0; i < 200; ++i)
            expected += std::to_string(i) + ",";
        EXPECT_EQ(fileText(path).toStdString(), expected) << "mode " << mode;
    }
}

TEST(DebugLogger, LongTextsAreCutAndOtherModesWriteNothing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("debug.log"));
    DebugLogger log;
    log.setOutputs(false, false, true);
    ASSERT_TRUE(log.openFile(path.toStdString()));
    const std::string longText(5000, 'x');
    log.print(-1, "%s", longText.c_str());
    log.setMode(2);
    log.print(0, "dropped");
    log.shutdown();
    EXPECT_EQ(fileText(path).toStdString(), std::string(4095, 'x'));
}
