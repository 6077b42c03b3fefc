// Debug lines of the manager: in the log at the tracer's debug level, not on
// the terminal, unless "--debug" keeps them on the terminal. The road's own
// debug lines (QVRM_DEBUG) are not even formatted when nobody reads them.
#include <gtest/gtest.h>

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>

#include "DebugTrace.h"
#include "KhErrLogApi.h"
#include "ManagerLog.h"

namespace {

QByteArray logTextUnder(const QString &root)
{
    QByteArray text;
    QDirIterator it(root, {QStringLiteral("*.log")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly))
            text += f.readAll();
    }
    return text;
}

}  // namespace

TEST(DebugTrace, DebugLinesGoToTheTracerAtItsDebugLevel)
{
    struct Case {
        const char *what;
        bool toTerminal;
        int level;
        bool inLog;
    };
    const Case cases[] = {
        {"debug level", false, 5, true},
        {"lower level", false, 4, false},
        {"--debug", true, 5, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString root = QDir::currentPath() + QStringLiteral("/debugtrace-") + QString::number(&c - cases);
        QDir(root).removeRecursively();
        g_pKhErrLogApi = new CKhErrLogApi(root.toUtf8().constData(), "HwErrLog", 30);
        g_pKhErrLogApi->setlogLevel(c.level);
        routeDebugLines(c.toTerminal);
        qDebug() << "a debug line of the manager";
        int formatted = 0;
        const auto value = [&] { return ++formatted; };
        QVRM_DEBUG() << "a road line of the manager" << value();
        routeDebugLines(true);
        CKhErrLogApi *log = g_pKhErrLogApi;
        g_pKhErrLogApi = nullptr;
        delete log;  // flushes
        const QByteArray text = logTextUnder(root);
        EXPECT_EQ(text.contains("a debug line of the manager"), c.inLog);
        EXPECT_EQ(text.contains("a road line of the manager 1"), c.inLog);
        EXPECT_EQ(formatted, c.inLog || c.toTerminal ? 1 : 0) << "formatted only when someone reads it";
    }
}
