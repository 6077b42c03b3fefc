// The settings module keeps its own copy of the defaults of the layers below
// it (so that it includes none of them); these checks keep the copies equal.
#include <gtest/gtest.h>

#include "ManagerSettings.h"
#include "ProtocolSettings.h"
#include "HelloGate.h"
#include "QVRDeviceCtrl.h"
#include "ServerLoginSettings.h"

TEST(SettingsDefaults, EqualWhatTheServerConnectionsStartWith)
{
    const ServerLinkSettings s = ServerLinkSettings::defaults();
    const XAVCServer::ProtocolSettings protocol;
    EXPECT_EQ(s.controlPort, protocol.controlPort);
    EXPECT_EQ(s.pollIntervalMs, protocol.pollIntervalMs);
    EXPECT_EQ(s.retrieveDeadlineMs, protocol.retrieveDeadlineMs);
    EXPECT_EQ(s.maxRetrieveBytes, qint64(protocol.maxRetrieveBytes));
    EXPECT_EQ(ManagerSettings::kDefaultTransferDeadlineMs, protocol.transferDeadlineMs);
    EXPECT_EQ(s.helloCap, QVRDeviceCtrl::kDefaultHelloCap);
    EXPECT_EQ(s.helloTimeoutMs, QVRDeviceCtrl::kDefaultHelloTimeoutMs);
    EXPECT_EQ(s.helloCapPerAddress, HelloGate::kDefaultPerAddress);
    EXPECT_EQ(std::size_t(ServerLinkSettings::kMaxLoginTextLength), XAVCServer::ServerLoginSettings::kMaxTextLength);

    const auto rxc = XAVCServer::ServerLoginSettings::Defaults(XAVCServer::kModelRXC7100);
    const auto tlv = XAVCServer::ServerLoginSettings::Defaults(0);
    EXPECT_EQ(s.rxcUser.toStdString(), rxc.userName);
    EXPECT_EQ(s.rxcPassword.toStdString(), rxc.password);
    EXPECT_EQ(s.tlvUser.toStdString(), tlv.userName);
    EXPECT_EQ(s.tlvPassword.toStdString(), tlv.password);
}
