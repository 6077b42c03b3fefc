// The main window: role text, the client, server and link lists, start
// with both ports, and the shutdown that writes the settings.
#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QListWidget>

#include <memory>

#include "ManagerSettings.h"
#include "ProtocolIdentify.h"
#include "QVRDeviceManager.h"
#include "QVRManager.h"
#include "TestPeer.h"

namespace {

QStringList rows(const QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

class Window : public ::testing::Test {
protected:
    void TearDown() override
    {
        window.reset();
        ManagerSettings::destroy();
    }
    void make(const QStringList &args)
    {
        ManagerSettings::create(args);
        window = std::make_unique<QVRManager>(0, 0);
    }
    std::unique_ptr<QVRManager> window;
};

}  // namespace

TEST_F(Window, RoleText)
{
    make({"KDS-QVRM"});
    EXPECT_EQ(window->roleLabel()->text(), QStringLiteral("Role: Primary"));
    window.reset();
    ManagerSettings::destroy();
    make({"KDS-QVRM", "/Secondary"});
    EXPECT_EQ(window->roleLabel()->text(), QStringLiteral("Role: Secondary"));
    EXPECT_FALSE(window->hasTray()) << "the offscreen platform has no tray";
}

TEST_F(Window, ListsFollowTheSlots)
{
    make({"KDS-QVRM"});
    window->newClient("QVR@10.0.0.5:1", 1, "10.0.0.5");
    window->newClient("QVR@10.0.0.5:2", 1, "10.0.0.5");
    window->newClient("x", 9, "10.0.0.7");
    EXPECT_EQ(rows(window->clientList()), (QStringList{"QVR: 10.0.0.5", "QVR: 10.0.0.5", "Unknown: 10.0.0.7"}));
    window->slotClientDisonnected("10.0.0.5", 1);
    EXPECT_EQ(rows(window->clientList()), (QStringList{"QVR: 10.0.0.5", "Unknown: 10.0.0.7"}));
    window->slotClientDisonnected("10.0.0.9", 1);
    EXPECT_EQ(window->clientList()->count(), 2);

    window->slotNewServer("00000001", "10.0.0.5");
    window->slotNewServer("00000002", "10.0.0.50");
    window->slotNewServer("00000003", "10.0.0.6");
    window->slotServerDisconnected("00000001", "10.0.0.5");
    EXPECT_EQ(rows(window->serverList()), (QStringList{"10.0.0.6"}));

    window->sharePlayLinksChanged({"a -> b", "c -> d"});
    window->sharePlayLinksChanged({"e -> f"});
    EXPECT_EQ(rows(window->linkList()), (QStringList{"e -> f"}));
}

TEST_F(Window, StartListsIdentifiedClientsAndShutdownSavesSettings)
{
    make({"KDS-QVRM"});
    ASSERT_TRUE(window->start());
    ASSERT_TRUE(window->deviceManager()->isListening());
    TestPeer peer;
    ASSERT_TRUE(peer.connectTo(window->commandPort()));
    // Not identified: not listed.
    ASSERT_TRUE(waitUntil([&] { return window->clientManager()->clientIds().size() == 1; }));
    EXPECT_EQ(window->clientList()->count(), 0);

    peer.sendRequest(qvr::kCmdIdentify, identifyPayload(QString::fromLatin1(qvr::kDefaultClientIdentity)));
    qvr::Frame f;
    ASSERT_EQ(peer.readFrame(&f), TestPeer::Read::Frame);
    ASSERT_EQ(f.status, qvr::StatusSuccess);
    EXPECT_TRUE(waitUntil([&] { return rows(window->clientList()) == QStringList{"QVR: 127.0.0.1"}; }));

    peer.close();
    EXPECT_TRUE(waitUntil([&] { return window->clientList()->count() == 0; }));

    const QString settings = ManagerSettings::instance()->dataFolder + QStringLiteral("Settings.xml");
    QFile::remove(settings);
    window.reset();
    EXPECT_TRUE(QFile::exists(settings));
}
