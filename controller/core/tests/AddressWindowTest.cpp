// The address window and the disconnected window.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QValidator>

#include "UIComboBox.h"
#include "UIServerIpInput.h"

namespace {

qvr::ServerInfo server(const char *id, const char *name, const char *address, bool available)
{
    qvr::ServerInfo s;
    s.id = QLatin1String(id);
    s.name = QLatin1String(name);
    s.controlAddress = QLatin1String(address);
    s.flag7 = available;
    return s;
}

}  // namespace

TEST(AddressWindow, PortFieldCorrection)
{
    UIServerIpInput w;
    const std::pair<const char *, const char *> cases[] = {
        {"00", "0"}, {"65535", "65535"}, {"65536", "51000"}, {"-1", "51000"}, {"12a", "51000"}, {"", ""}};
    for (const auto &c : cases) {
        w.m_lineQvrMngPort->setText(QLatin1String(c.first));
        EXPECT_EQ(w.m_lineQvrMngPort->text(), QLatin1String(c.second)) << c.first;
    }
    w.m_lineQvrMngPort->clear();
    for (QChar ch : QStringLiteral("65536"))
        w.m_lineQvrMngPort->setText(w.m_lineQvrMngPort->text() + ch);
    EXPECT_EQ(w.m_lineQvrMngPort->text(), QStringLiteral("51000"));
}

TEST(AddressWindow, AddressValidator)
{
    UIServerIpInput w;
    const QValidator *v = w.m_lineQvrMngIp->validator();
    ASSERT_NE(v, nullptr);
    const std::pair<const char *, QValidator::State> cases[] = {{"127.0.0.1", QValidator::Acceptable},
                                                                {"255.255.255.255", QValidator::Acceptable},
                                                                {"1.2.3.256", QValidator::Invalid},
                                                                {"1.2.3.4.5", QValidator::Invalid}};
    for (const auto &c : cases) {
        QString text = QLatin1String(c.first);
        int pos = 0;
        EXPECT_EQ(v->validate(text, pos), c.second) << c.first;
    }
}

TEST(AddressWindow, ConnectedStateAndServerList)
{
    UIServerIpInput w;
    EXPECT_FALSE(w.m_btnOk->isEnabled());
    // The second server's cached settings say transcode mode: listed dark.
    w.setSettingsLookup([](const QString &id) {
        qvr::ServerSettings s;
        s.portCount2 = id == QLatin1String("0000000b") ? 0 : 1;
        return s;
    });
    w.setConnected(true);
    EXPECT_TRUE(w.m_btnOk->isEnabled());
    EXPECT_EQ(w.m_indicatorWidget->styleSheet(), QStringLiteral("background-color: rgb(0, 255, 0)"));
    w.setServerList({server("0000000a", "A", "127.0.0.2", true), server("0000000b", "B", "127.0.0.3", true),
                     server("0000000c", "C", "127.0.0.4", false)});
    ASSERT_EQ(w.m_combServerlistWidget->count(), 3);
    EXPECT_EQ(w.m_combServerlistWidget->itemColour(0), QColor(220, 220, 220));
    EXPECT_EQ(w.m_combServerlistWidget->itemColour(1), QColor(108, 108, 108));
    EXPECT_EQ(w.m_combServerlistWidget->itemColour(2), QColor(108, 108, 108));
    w.setCurrentServer(QStringLiteral("127.0.0.3"));
    EXPECT_EQ(w.m_combServerlistWidget->currentIndex(), 1);
    w.setCurrentServer(QStringLiteral("10.9.9.9"));
    EXPECT_EQ(w.m_combServerlistWidget->currentIndex(), 0);

    w.setCurrentServer(QStringLiteral("127.0.0.4"));
    w.slotBtnOkClicked();
    EXPECT_EQ(w.m_iResult, 1);
    EXPECT_EQ(w.m_strServerIp, QStringLiteral("127.0.0.4"));

    w.setConnected(false);
    EXPECT_EQ(w.m_combServerlistWidget->count(), 0);
    EXPECT_TRUE(w.m_mapServerIp.isEmpty());
    EXPECT_EQ(w.m_indicatorWidget->styleSheet(), QStringLiteral("background-color: rgb(255, 0, 0)"));
    w.setCurrentServer(QStringLiteral("127.0.0.2"));
    EXPECT_EQ(w.m_combServerlistWidget->currentIndex(), -1);
    w.slotBtnOkClicked();  // OK with an empty choice
    EXPECT_EQ(w.m_iResult, 1);
    EXPECT_TRUE(w.m_strServerIp.isEmpty());
}

TEST(AddressWindow, CancelAndCloseGiveZero)
{
    for (bool viaClose : {false, true}) {
        UIServerIpInput w;
        w.m_iResult = 1;
        QTimer::singleShot(0, &w, [&] {
            if (viaClose)
                w.close();
            else
                w.m_btnCancel->click();
        });
        w.exec();
        EXPECT_EQ(w.m_iResult, 0) << viaClose;
    }
    UIServerIpInput w;
    int sets = 0;
    QObject::connect(&w, &UIServerIpInput::sigConnectQvrMng, [&] { ++sets; });
    w.sm_btnSetQvrMng->click();
    EXPECT_EQ(sets, 1);
}

TEST(DisconnectedWindow, TextAndExit)
{
    QvrMngDisconnected w(nullptr);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("QVRM Disconnected"));
    w.init(QStringLiteral("QVRM Disconnected[5]!\nTry to reconnect ..."));
    QTimer::singleShot(0, &w, [&] { w.m_btnExit->click(); });
    w.exec();
    EXPECT_TRUE(w.exit());
    w.init(QString());
    EXPECT_FALSE(w.exit());
    EXPECT_EQ(w.m_labelText->text(), QStringLiteral("QVRM Disconnected[5]!\nTry to reconnect ..."));
}
