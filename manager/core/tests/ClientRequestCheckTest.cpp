// Checks of what controllers send: id forms that may name files, and the
// write right and protected pages of a server's clips.
#include <gtest/gtest.h>

#include "ClientRequestCheck.h"
#include "ManagerSettings.h"

TEST(ClientRequestCheck, IdFormsThatMayNameFiles)
{
    const struct {
        const char *text;
        bool clip, recordTrain, server;
    } cases[] = {
        {"111A", true, false, false},      {"000F", true, false, false},    {"111G", false, false, false},
        {"111a", false, false, false},     {"11A1", false, false, false},   {"1111A", false, false, false},
        {"../A", false, false, false},     {"1\\1A", false, false, false},  {"RT@12", false, true, false},
        {"RT@", false, false, false},      {"RT@1/2", false, false, false}, {"RT@123456", false, false, false},
        {"15000002", false, false, true},  {"1500000G", false, false, false}, {"1500000", false, false, false},
        {"../15000", false, false, false}, {"", false, false, false},
    };
    for (const auto &c : cases) {
        const QString t = QString::fromLatin1(c.text);
        EXPECT_EQ(isValidClipId(t), c.clip) << c.text;
        EXPECT_EQ(isValidRecordTrainId(t), c.recordTrain) << c.text;
        EXPECT_EQ(isValidClipOrRecordTrainId(t), c.clip || c.recordTrain) << c.text;
        EXPECT_EQ(isValidServerId(t), c.server) << c.text;
    }
}

TEST(ClientRequestCheck, WriteRightAndProtectedPages)
{
    ManagerSettings::create(QStringList{QStringLiteral("KDS-QVRM")});
    ManagerSettings *settings = ManagerSettings::instance();
    ASSERT_TRUE(settings);
    const QString id = QStringLiteral("15000002");
    QString why;
    EXPECT_TRUE(clipsMayChange(id, {QStringLiteral("111A")}, &why)) << "no settings entry: read-write";

    ServerEntry e;
    e.canReadWrite = false;
    settings->setServerEntry(id, e);
    EXPECT_FALSE(clipsMayChange(id, {QStringLiteral("111A")}, &why));
    EXPECT_FALSE(why.isEmpty());

    e.canReadWrite = true;
    e.clipProtectedPages = {0, 3};
    settings->setServerEntry(id, e);
    EXPECT_TRUE(clipsMayChange(id, {QStringLiteral("111A"), QStringLiteral("212F")}, nullptr));
    EXPECT_FALSE(clipsMayChange(id, {QStringLiteral("111A"), QStringLiteral("312F")}, nullptr));
    EXPECT_FALSE(clipsMayChange(id, {QStringLiteral("012A")}, nullptr)) << "page 0 is the first digit 0";
    EXPECT_FALSE(clipsMayChange(id, {}, nullptr)) << "the whole table touches the protected pages";
    e.clipProtectedPages.clear();
    settings->setServerEntry(id, e);
    EXPECT_TRUE(clipsMayChange(id, {}, nullptr));
    ManagerSettings::destroy();
}
