// Labels, reverse look-ups, card channels and clip-name tokens that need no
// server link (those that read it are tested with the server link).
#include <gtest/gtest.h>

#include "SettingData.h"

TEST(Labels, PortAndOutputLabels)
{
    SettingData s;
    const std::pair<int, const char *> ports[] = {{0, "Port A-1"}, {3, "Port D-1"}, {4, "Port A-2"},
                                                  {5, "Port B-2"}, {7, "Port D-2"}, {-1, ""}};
    for (const auto &p : ports)
        EXPECT_EQ(SettingData::getPortLabel(p.first), QLatin1String(p.second)) << p.first;
    EXPECT_EQ(s.getPgmLabel(2), QStringLiteral("PGM2"));
    EXPECT_EQ(s.getPgmLabel(0), QStringLiteral("PGM0"));
    s.PgmPrvMode = true;
    EXPECT_EQ(s.getPgmLabel(1), QStringLiteral("PGM"));
    EXPECT_EQ(s.getPgmLabel(2), QStringLiteral("PRV"));
    EXPECT_EQ(s.getOutputLabel(3), QStringLiteral("PGM0"));
}

TEST(Labels, CameraLabelsAndPortNames)
{
    SettingData s;
    const std::pair<const char *, int> labels[] = {{"CAM A", 1}, {"CAM H", 8}, {"CAM I", 255}, {"cam a", 255},
                                                   {"CAM", 255},  {"CAM AB", 255}};
    for (const auto &l : labels)
        EXPECT_EQ(SettingData::getCamNumberOfLabel(QLatin1String(l.first)), l.second) << l.first;
    s.setPortName(qvr::ServerPort(QStringLiteral("0000002a"), 8), QStringLiteral("eight"));
    s.setPortName(qvr::ServerPort(QStringLiteral("0000002a"), 2), QStringLiteral("two"));
    EXPECT_EQ(s.getPortName(QStringLiteral("0000002a"), 8), QString());
    EXPECT_EQ(s.getPortName(QStringLiteral("0000002a"), 2), QStringLiteral("two"));
    EXPECT_EQ(s.getPortName(QStringLiteral("0000002b"), 2), QString());
    // Without the server link no camera uses a port.
    EXPECT_EQ(s.getCamOfPort(QStringLiteral("0000002a"), 3), 255);
    EXPECT_EQ(s.getCamLabel(QStringLiteral("0000002a"), 1), QStringLiteral("CAM A"));
}

TEST(Labels, CardChannelsAndMainPanel)
{
    SettingData s;
    s.m_vecKvbChannels = {0, 1, 2, 3};
    s.assignKvbChannel(1, 2);
    s.assignKvbChannel(3, 2);  // moves to camera 3
    EXPECT_EQ(s.m_mapCamKvb, (QMap<int, int>{{3, 2}}));
    s.assignKvbChannel(1, 0);
    EXPECT_EQ(s.unusedKvbChannels(), (QVector<int>{1, 3}));
    EXPECT_EQ(s.getMainPanel(), 1);
    s.PanelConfig = {{1, 2}, {2, 4}};
    EXPECT_EQ(s.getMainPanel(), 0);
    s.PanelConfig[5] = 1;
    EXPECT_EQ(s.getMainPanel(), 5);
}

TEST(Labels, ClipNameTokens)
{
    SettingData s;
    const QString id = QStringLiteral("0000002a");
    struct Case {
        const char *pattern;
        const char *expected;
    };
    const Case cases[] = {
        {"%CAMLBL%_%TCIN2%", "CAM A_01020304"},
        {"%cdate%-x", "20240315-x"},
        {"%PORTLBL% %TCIN1%", "Port B-2 01:02:03;04"},
        {"%FOO%CAMLBL%", "%FOOCAM A"},
        {"start%CAML", "start%CAML"},
        {"100%", "100%"},
        {"%CAMLBL%%CAMLBL%%CAMLBL%%CAMLBL%%CAMLBL%%CAMLBL%%CAMLBL%", "CAM ACAM ACAM ACAM ACAM ACAM ACA"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(s.makeClipName(id, 1, 5, QStringLiteral("20240315"), QStringLiteral("01:02:03;04"),
                                 QLatin1String(c.pattern)),
                  QLatin1String(c.expected))
            << c.pattern;
}

// ------------------------------------------------------------- log lines

#include "ControllerLog.h"

TEST(LogLine, FormIsThreadLevelTagText)
{
    struct Case {
        unsigned thread;
        const char *level;
        QString tag, text;
        const char *line;
    } cases[] = {
        {0x1a2c, "FATAL", QStringLiteral("DX Renderer"), QStringLiteral("constant buffer pointer cannot be null!"),
         "[1a2c] FATAL <DX Renderer> constant buffer pointer cannot be null!"},
        {0x1a2c3, "INFO", QStringLiteral("T"), QStringLiteral("x"), "[1a2c3] INFO <T> x"},
        {0x7, "INFO", QString(), QStringLiteral("no tag"), "[0007] INFO <> no tag"},
        {0x10, "INFO", QStringLiteral("100%"), QStringLiteral("%s %d %%"), "[0010] INFO <100%> %s %d %%"},
        {0x10, "INFO", QStringLiteral("Zoom"), QStringLiteral("\u00e9t\u00e9"), "[0010] INFO <Zoom> \xc3\xa9t\xc3\xa9"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(formatLogLine(c.thread, c.level, c.tag, c.text), QByteArray(c.line)) << c.line;
}
