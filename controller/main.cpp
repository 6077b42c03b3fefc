// KDS-QVR9: the controller application.
#include <QApplication>
#include "RendererChoice.h"
#include <QFile>
#include <QProcess>
#include <QSocketNotifier>
#include <QStyleFactory>

#include <csignal>

#include <sys/socket.h>
#include <unistd.h>

#include "ControllerVersion.h"
#include "MainController.h"
#include "SingleInstance.h"
#include "SplashWindow.h"
#include "platform/CrashReport.h"
#include "platform/ProgramData.h"

namespace {

int g_signalPipe[2] = {-1, -1};

void onTerminateSignal(int)
{
    const char byte = 1;
    const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
    (void)n;
}

// SIGTERM and SIGINT quit the controller the way its quit does, without the
// operator's question: settings saved, shutdown run, exit 0.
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
        QMetaObject::invokeMethod(MainController::instance(), "quit", Qt::DirectConnection);
        QCoreApplication::exit(0);
    });
    struct sigaction sa {};
    sa.sa_handler = onTerminateSignal;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}

}  // namespace

int main(int argc, char *argv[])
{
    static const platform::CrashReportNaming kCrashNaming{"KDS-QVR9", kControllerVersion, "KDS-QVR9.exe-", false};
    platform::installCrashHandlers(kCrashNaming, platform::programDataPath("Kuvo/KDS-QVR9") + '/');

    auto *app = new QApplication(argc, argv);
    QApplication::setStartDragDistance(40);
    QFont font(QStringLiteral("Arial"), 8, QFont::Normal, false);
    QApplication::setFont(font);
    const QStringList args = QApplication::arguments();
    if (args.size() > 1) {
        const QString first = args.at(1);
        if (first == QLatin1String("--directx"))
            g_renderer = 3;
        else if (first == QLatin1String("--opengl"))
            g_renderer = 2;
        else if (first == QLatin1String("--native"))
            g_renderer = 1;
    }
    if (args.mid(1).contains(QStringLiteral("--debug")))
        platform::setCrashFullDump(true);

    SingleInstance instance;
    if (!instance.acquire()) {
        SingleInstance::askFirstToShow();
        delete app;
        return 0;
    }
    installTerminateHandling(app);

    QFile qss(QStringLiteral(":/KuvoCorvalManagerBrowser/Resources/KuvoCorvalManagerBrowser.qss"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("fusion")));
    if (qss.open(QIODevice::ReadOnly)) {
        QByteArray bytes = qss.readAll();
        const int zero = bytes.indexOf('\0');
        if (zero >= 0)
            bytes.truncate(zero);
        app->setStyleSheet(QString::fromLatin1(bytes));
    }
    QApplication::setQuitOnLastWindowClosed(true);

    auto *splash = new SplashWindow;
    splash->setWindowFlags(splash->windowFlags() | Qt::FramelessWindowHint);
    splash->SetStatText(QStringLiteral("Initing..."));
    splash->repaint();
    splash->show();

    auto *window = new KuvoCorvalManagerBrowser;
    MainController *controller = MainController::instance();
    controller->setMainWindow(window);
    QObject::connect(&instance, &SingleInstance::showRequested, window, [window] {
        window->showNormal();
        window->raise();
        window->activateWindow();
    });
    QObject::connect(app, SIGNAL(screenAdded(QScreen *)), controller, SLOT(screenAdded(QScreen *)));
    QObject::connect(splash, SIGNAL(sigSplashShow()), controller, SLOT(init()), Qt::QueuedConnection);
    QObject::connect(controller, &MainController::sigInitStatusChanged, splash, &SplashWindow::SetStatText);
    QObject::connect(controller, &MainController::sigInitDone, splash, &SplashWindow::slotClose);
    QObject::connect(controller, SIGNAL(sigInitDone()), controller, SLOT(initDone()), Qt::QueuedConnection);
    QObject::connect(window, SIGNAL(sigExit()), controller, SLOT(exit()), Qt::DirectConnection);

    const int rc = app->exec();

    if (controller->restartRequested()) {
        instance.release();
        QProcess::startDetached(QApplication::applicationFilePath(), args.mid(1));
    }
    delete window;
    delete splash;
    delete app;
    return rc;
}
