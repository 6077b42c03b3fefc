// Entry of the manager application KDS-QVRM.
#include <QApplication>
#include <QDebug>
#include <QFile>
#include <QSocketNotifier>

#include <csignal>
#include <cstdlib>

#include <sys/socket.h>
#include <unistd.h>

#include "DebugTrace.h"
#include "FileIoBinding.h"
#include "KhDeviceManager.h"
#include "ManagerLog.h"
#include "ManagerSettings.h"
#include "ManagerVersion.h"
#include "OsdTokenMap.h"
#include "ProtocolIdentify.h"
#include "QVRManager.h"
#include "platform/CrashReport.h"
#include "platform/NamedMutex.h"
#include "platform/ProgramData.h"

namespace {

// Before main: the token table and the media file library binding. The
// binding's failure lines are written again once the log object exists.
const bool s_staticsReady = [] {
    osdTokenMap();
    FileIoBinding::instance().bind();
    return true;
}();

const char kPrimaryMutex[] = "{738A26EF-5187-4836-AFCD-DD0226114434}";
const char kSecondaryMutex[] = "{14A97656-1BED-4A66-BB69-45164B8AA061}";

// Held until the process ends.
platform::NamedMutex g_roleMutex;

// SIGTERM and SIGINT end the manager the way the tray's Exit does.
int g_signalPipe[2] = {-1, -1};

void onTerminateSignal(int)
{
    const char byte = 1;
    const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
    (void)n;
}

// A signal that arrives before the event loop runs ends it as soon as it starts.
void installTerminateHandling(QApplication *app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, app);
    QObject::connect(notifier, &QSocketNotifier::activated, app, [notifier] {
        char byte;
        const ssize_t n = ::read(g_signalPipe[0], &byte, 1);
        (void)n;
        notifier->setEnabled(false);
        QCoreApplication::exit(0);  // what the tray's Exit does
    });
    struct sigaction sa {};
    sa.sa_handler = onTerminateSignal;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}

void settingsExitCleanup()
{
    if (ManagerSettings *settings = ManagerSettings::instance())
        settings->save();
    ManagerSettings::destroy();
}

// Without a display the manager runs on the offscreen platform (no tray).
void chooseHeadlessPlatform()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

}  // namespace

int main(int argc, char *argv[])
{
    (void)s_staticsReady;
    static const platform::CrashReportNaming kCrashNaming{"KDS-QVRM", kManagerVersion, "KDS-QVRM-", true};
    platform::installCrashHandlers(kCrashNaming, platform::programDataPath("Kuvo/QVRM") + '/');
    chooseHeadlessPlatform();
    auto *app = new QApplication(argc, argv);
    installTerminateHandling(app);

    ManagerSettings *settings = ManagerSettings::create(QApplication::arguments());
    platform::setCrashDumpFolder(QFile::encodeName(settings->dataFolder).toStdString());
    if (QApplication::arguments().contains(QStringLiteral("--debug")))
        platform::setCrashFullDump(true);

    if (g_roleMutex.create(settings->role == 0 ? kPrimaryMutex : kSecondaryMutex) !=
        platform::NamedMutex::Result::Created) {
        qDebug() << "QVRM is already running, exiting...";
        ManagerSettings::destroy();
        delete app;
        return -1;
    }

    IKhDeviceManager *devMgr = nullptr;
    CreateDevMgr(&devMgr, settings->dataFolder.toUtf8().constData(), 30);
    routeDebugLines(settings->commandLine().debug);
    managerLog("[%04x] INFO <QVRManager> QVRM started. Version : [%s], Protocol version : [0x%08x].",
               logThreadId(), kManagerVersion, unsigned(qvr::kProtocolVersion));
    FileIoBinding::instance().logFailures();

    int result = -2;
    QVRManager *window = nullptr;
    if (!settings->commandLineValid()) {
        // A port that is not a usable number is refused, never taken as 0.
        managerLog("[%04x] ERROR <QVRManager> Invalid port on the command line: [%s].", logThreadId(),
                   settings->commandLine().error.toUtf8().constData());
        qDebug() << "Start Manager Failed!";
        managerLog("[%04x] INFO <QVRManager> Start QVRM failed.", logThreadId());
    } else {
        window = new QVRManager(settings->cmdPort, settings->serverPort);
        if (settings->showUi)
            window->show();
        if (window->start()) {
            result = QApplication::exec();
        } else {
            qDebug() << "Start Manager Failed!";
            managerLog("[%04x] INFO <QVRManager> Start QVRM failed.", logThreadId());
            result = -2;
        }
    }

    std::atexit(settingsExitCleanup);
    delete window;
    ReleaseDevMgr();
    delete app;
    return result;
}
