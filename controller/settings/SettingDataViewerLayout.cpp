// Viewer layouts per output mode and ViewerLayout.xml.
#include "SettingData.h"

#include <QDomDocument>
#include <QFile>
#include <QSaveFile>
#include <QTextStream>

#include "BoundedXml.h"
#include "ControllerLog.h"

namespace {

const char kVersion[] = "2.4";
const char kType[] = "viewer layout";
const int kGridLength[] = {0, 4, 10, 6};  // by layout key

QString joined(const QStringList &l) { return l.join(QLatin1Char(',')); }

// The first element of that name at any depth below root.
QDomElement findBelow(const QDomElement &root, const QString &name)
{
    const QDomNodeList all = root.elementsByTagName(name);
    return all.isEmpty() ? QDomElement() : all.at(0).toElement();
}

enum class MetaCheck { Ok, WrongVersion, WrongType };

MetaCheck checkMetadata(const QDomElement &root)
{
    const QDomElement meta = findBelow(root, QStringLiteral("metadata"));
    for (QDomElement c = meta.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
        const QString v = c.attribute(QStringLiteral("value"));
        if (c.tagName() == QLatin1String("version") && v != QLatin1String(kVersion))
            return MetaCheck::WrongVersion;
        if (c.tagName() == QLatin1String("type") && v != QLatin1String(kType))
            return MetaCheck::WrongType;
    }
    return MetaCheck::Ok;
}

QDomElement findMode(const QDomElement &servermode, const QString &modeText)
{
    for (QDomElement m = servermode.firstChildElement(QStringLiteral("mode")); !m.isNull();
         m = m.nextSiblingElement(QStringLiteral("mode")))
        if (m.attribute(QStringLiteral("value")) == modeText)
            return m;
    return QDomElement();
}

}  // namespace

QString SettingData::viewerModeText()
{
    return QStringLiteral("%1%2").arg(getPgmMode()).arg(m_bCutoutMode ? QStringLiteral("(Cutout)") : QString());
}

QStringList &SettingData::getViewerLayout(int key) { return m_viewerLayoutData[key]; }

void SettingData::initViewerLayoutData()
{
    const int mode = getPgmMode();
    const bool cut = m_bCutoutMode;
    const QString p1 = getOutputLabel(1);
    const QString p2 = getOutputLabel(2);
    const QString A = QStringLiteral("CAM A"), B = QStringLiteral("CAM B"), C = QStringLiteral("CAM C"),
                  D = QStringLiteral("CAM D"), E = QStringLiteral("CAM E"), F = QStringLiteral("CAM F"),
                  N = QStringLiteral("None"), X = QStringLiteral("Cutout");
    QStringList k1, k3, k2;
    switch (mode) {
    case 1:
        k1 = QStringList{p1, cut ? X : N, A, N};
        k3 = QStringList{A, N, N, N, p1, cut ? X : N};
        k2 = QStringList{N, N, A, N, N, N, N, N, p1, cut ? X : N};
        break;
    case 2:
    case 3:
        k1 = QStringList{p1, p2, A, N};
        k3 = QStringList{A, N, N, N, p1, p2};
        k2 = QStringList{N, N, A, N, N, N, N, N, p1, p2};
        break;
    case 4:
        k1 = QStringList{p1, N, A, B};
        k3 = QStringList{A, B, N, N, p1, N};
        k2 = QStringList{N, N, A, B, N, N, N, N, p1, N};
        break;
    case 5:
        k1 = QStringList{N, p1, A, B};
        k3 = QStringList{A, B, N, N, p1, N};
        k2 = QStringList{N, N, A, B, N, N, N, N, p1, N};
        break;
    case 6:
    case 7:
    case 8:
        k1 = QStringList{p1, p2, A, B};
        k3 = QStringList{A, B, N, N, p1, p2};
        k2 = QStringList{N, N, A, B, N, N, N, N, p1, p2};
        break;
    case 9:
    case 10:
        k1 = QStringList{B, p1, A, C};
        k3 = QStringList{A, B, C, N, p1, cut ? X : N};
        k2 = QStringList{N, N, A, B, N, N, C, N, p1, cut ? X : N};
        break;
    case 11:
    case 12:
        k1 = QStringList{p1, p2, A, B};
        k3 = QStringList{A, B, C, N, p1, p2};
        k2 = QStringList{N, N, A, B, N, N, C, N, p1, p2};
        break;
    case 13:
    case 14:
        k1 = QStringList{p1, p2, A, B};
        k3 = QStringList{A, B, C, D, p1, p2};
        k2 = QStringList{N, N, A, B, N, N, C, D, p1, p2};
        break;
    case 15:
        k1 = QStringList{p1, p2, A, B};
        k3 = QStringList{A, B, C, D, p1, p2};
        k2 = QStringList{E, N, A, B, N, N, C, D, p1, p2};
        break;
    case 16:
        k1 = QStringList{B, p1, A, C};
        k3 = QStringList{A, B, C, D, p1, N};
        k2 = QStringList{E, F, A, B, N, N, C, D, p1, N};
        break;
    case 17:
        k1 = QStringList{p1, p2, A, B};
        k3 = QStringList{A, B, C, D, p1, p2};
        k2 = QStringList{E, F, A, B, N, N, C, D, p1, p2};
        break;
    case 18:
        k1 = QStringList{B, p1, A, C};
        k3 = QStringList{A, B, C, D, p1, N};
        k2 = QStringList{N, N, A, B, N, N, C, D, p1, N};
        break;
    default:
        break;
    }
    m_viewerLayoutData[1] = k1;
    m_viewerLayoutData[2] = k2;
    m_viewerLayoutData[3] = k3;
    logInfo("ViewerLayoutData", QStringLiteral("SettingData::initViewerLayoutData(): iPgmMode: [%1], isCutout: [%2], "
                                               "4View: [%3], 10View: [%4], 6View: [%5].")
                                    .arg(mode)
                                    .arg(int(cut))
                                    .arg(joined(k1), joined(k2), joined(k3)));
}

bool SettingData::loadViewerLayoutData(const QString &path)
{
    QDomDocument doc;
    const qvr::XmlRead read = qvr::loadBoundedXml(path, qvr::XmlBounds{kMaxSettingFileBytes}, &doc);
    if (read == qvr::XmlRead::TooLarge || read == qvr::XmlRead::TooDeep) {
        keepFileAside(path);
        return false;
    }
    if (read != qvr::XmlRead::Ok)
        return false;
    const QDomElement root = doc.documentElement();
    if (root.tagName() != QLatin1String("qvr"))
        return false;
    if (checkMetadata(root) != MetaCheck::Ok) {
        // A file of another version or type is not ours to read; it is kept
        // aside so that the next save starts afresh without losing it.
        keepFileAside(path);
        return false;
    }
    const QDomElement servermode = findBelow(root, QStringLiteral("servermode"));
    if (servermode.isNull())
        return false;
    const int mode = getPgmMode();
    const QDomElement m = findMode(servermode, viewerModeText());
    QStringList fromFile[4];
    if (m.isNull()) {
        logInfo("ViewerLayoutData",
                QStringLiteral("SettingData::loadViewerLayoutData(): iPgmMode: [%1], isCutout: [%2] Can't find data.")
                    .arg(mode)
                    .arg(int(m_bCutoutMode)));
    } else {
        for (QDomElement v = m.firstChildElement(QStringLiteral("viewer")); !v.isNull();
             v = v.nextSiblingElement(QStringLiteral("viewer"))) {
            const int count = v.attribute(QStringLiteral("count")).toInt();
            const QString layout = v.attribute(QStringLiteral("layout"));
            if (count < 1 || count > 3 || layout.isEmpty())
                continue;
            QStringList list = layout.split(QLatin1Char(','));
            const int len = kGridLength[count];
            while (list.size() > len)
                list.removeLast();
            while (list.size() < len)
                list.append(QStringLiteral("None"));
            fromFile[count] = list;
            m_viewerLayoutData[count] = list;
        }
    }
    logInfo("ViewerLayoutData", QStringLiteral("SettingData::loadViewerLayoutData(): iPgmMode: [%1], isCutout: [%2], "
                                               "4View: [%3], 10View: [%4], 6View: [%5].")
                                    .arg(mode)
                                    .arg(int(m_bCutoutMode))
                                    .arg(joined(fromFile[1]), joined(fromFile[2]), joined(fromFile[3])));
    logInfo("ViewerLayoutData", QStringLiteral("SettingData::loadViewerLayoutData(): m_viewerLayoutData, 4View: [%1], "
                                               "10View: [%2], 6View: [%3].")
                                    .arg(joined(m_viewerLayoutData.value(1)), joined(m_viewerLayoutData.value(2)),
                                         joined(m_viewerLayoutData.value(3))));
    return true;
}

bool SettingData::saveViewerLayoutData(const QString &path)
{
    QDomDocument doc;
    const QString modeText = viewerModeText();
    auto newMode = [&]() {
        QDomElement m = doc.createElement(QStringLiteral("mode"));
        m.setAttribute(QStringLiteral("value"), modeText);
        for (int key = 1; key <= 3; ++key) {
            QDomElement v = doc.createElement(QStringLiteral("viewer"));
            v.setAttribute(QStringLiteral("layout"), joined(getViewerLayout(key)));
            v.setAttribute(QStringLiteral("count"), QString::number(key));
            m.appendChild(v);
        }
        return m;
    };
    if (!QFile::exists(path)) {
        QDomElement root = doc.createElement(QStringLiteral("qvr"));
        doc.appendChild(root);
        QDomElement meta = doc.createElement(QStringLiteral("metadata"));
        QDomElement ver = doc.createElement(QStringLiteral("version"));
        ver.setAttribute(QStringLiteral("value"), QLatin1String(kVersion));
        QDomElement type = doc.createElement(QStringLiteral("type"));
        type.setAttribute(QStringLiteral("value"), QLatin1String(kType));
        meta.appendChild(ver);
        meta.appendChild(type);
        root.appendChild(meta);
        QDomElement sm = doc.createElement(QStringLiteral("servermode"));
        sm.appendChild(newMode());
        root.appendChild(sm);
    } else {
        if (qvr::loadBoundedXml(path, qvr::XmlBounds{kMaxSettingFileBytes}, &doc) != qvr::XmlRead::Ok)
            return false;
        const QDomElement root = doc.documentElement();
        if (root.tagName() != QLatin1String("qvr") || checkMetadata(root) != MetaCheck::Ok)
            return false;
        QDomElement sm = findBelow(root, QStringLiteral("servermode"));
        if (sm.isNull())
            return false;
        QDomElement m = findMode(sm, modeText);
        if (m.isNull()) {
            sm.appendChild(newMode());
        } else {
            for (QDomElement v = m.firstChildElement(QStringLiteral("viewer")); !v.isNull();
                 v = v.nextSiblingElement(QStringLiteral("viewer"))) {
                const int count = v.attribute(QStringLiteral("count")).toInt();
                if (count >= 1 && count <= 3)
                    v.setAttribute(QStringLiteral("layout"), joined(getViewerLayout(count)));
            }
        }
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QTextStream ts(&file);
    ts.setCodec("UTF-8");
    doc.save(ts, 4, QDomNode::EncodingFromDocument);
    ts.flush();
    return file.commit();
}
