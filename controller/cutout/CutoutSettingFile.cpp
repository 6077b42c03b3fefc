#include "CutoutSettingFile.h"

#include <QDir>
#include <QDomDocument>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>

#include "BoundedXml.h"
#include "CutOutWidget.h"
#include "CutoutZoomWidget.h"
#include "SettingData.h"

namespace {

// A handful of short elements; anything far larger is not ours.
constexpr qint64 kMaxFileBytes = 64 * 1024;
constexpr int kMinZoomLimit = 100;

QDomElement valueElement(QDomDocument &doc, const char *tag, int value)
{
    QDomElement e = doc.createElement(QLatin1String(tag));
    e.setAttribute(QStringLiteral("value"), QString::number(value));
    return e;
}

// Missing or non-numeric text reads as 0.
int number(const QDomElement &e, const QString &attribute)
{
    return e.attribute(attribute).toInt(nullptr, 10);
}

}  // namespace

namespace CutoutSettingFile {

QString defaultPath() { return SettingData::getAppDataPath() + QStringLiteral("CutOutSetting.xml"); }

bool write(const QString &path, const CutoutSettingValues &values, const CutOutWidget *widget)
{
    QDomDocument doc;
    QDomElement root = doc.createElement(QStringLiteral("CutOutSetting"));
    root.setAttribute(QStringLiteral("Version"), QStringLiteral("1.2"));
    doc.appendChild(root);
    root.appendChild(valueElement(doc, "ZoomLimit", values.iZoomLimit));
    root.appendChild(valueElement(doc, "ShowControlPoints", values.bShowKeyPoints ? 1 : 0));
    root.appendChild(valueElement(doc, "CutoutLive", values.bCutoutLive ? 1 : 0));
    root.appendChild(valueElement(doc, "AutoStill", values.bAutoStill ? 1 : 0));
    root.appendChild(valueElement(doc, "AutoPlay", values.bAutoPlay ? 1 : 0));
    root.appendChild(valueElement(doc, "TouchZoom", values.bTouchZoom ? 1 : 0));
    root.appendChild(valueElement(doc, "CurveValue", values.iCurveValue));
    if (widget) {
        root.appendChild(valueElement(doc, "LiveZoomIndex", widget->m_iLiveZoomIndex));
        root.appendChild(valueElement(doc, "ZoomTransitionIndex", widget->m_iZoomTransitionIndex));
        QDomElement zooms = doc.createElement(QStringLiteral("ZoomValues"));
        const QVector<int> zoomValues = widget->zoomValues();
        for (int i = 0; i < zoomValues.size(); ++i)
            zooms.setAttribute(QStringLiteral("value%1").arg(i), QString::number(zoomValues[i]));
        root.appendChild(zooms);
        QDomElement transitions = doc.createElement(QStringLiteral("ZoomTransitionValues"));
        const QVector<QString> transitionValues = widget->zoomTransitionValues();
        for (int i = 0; i < transitionValues.size(); ++i)
            transitions.setAttribute(QStringLiteral("value%1").arg(i), transitionValues[i]);
        root.appendChild(transitions);
    }

    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QTextStream ts(&file);
    ts.setCodec("UTF-8");
    doc.save(ts, 4, QDomNode::EncodingFromTextStream);
    ts.flush();
    return file.commit();
}

void read(const QString &path, CutoutSettingValues *values, CutoutPresetValues *presets)
{
    *presets = CutoutPresetValues();
    QDomDocument doc;
    const qvr::XmlRead result = qvr::loadBoundedXml(path, qvr::XmlBounds{kMaxFileBytes}, &doc);
    if (result != qvr::XmlRead::Ok) {
        if (result != qvr::XmlRead::Missing && result != qvr::XmlRead::Unreadable)
            keepFileAside(path);
        return;
    }
    const QDomElement root = doc.documentElement();
    for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        const QString tag = e.tagName();
        const QString value = QStringLiteral("value");
        if (tag == QLatin1String("ZoomLimit")) {
            // Below 100 the zoom would have no usable range: keep the old limit.
            const int limit = number(e, value);
            if (limit >= kMinZoomLimit)
                values->iZoomLimit = limit;
        } else if (tag == QLatin1String("ShowControlPoints")) {
            values->bShowKeyPoints = number(e, value) != 0;
        } else if (tag == QLatin1String("CurveValue")) {
            values->iCurveValue = number(e, value);
        } else if (tag == QLatin1String("LiveZoomIndex")) {
            presets->iLiveZoomIndex = number(e, value);
        } else if (tag == QLatin1String("ZoomTransitionIndex")) {
            presets->iTransitionIndex = number(e, value);
        } else if (tag == QLatin1String("ZoomValues")) {
            for (int i = 0; i < 6; ++i)
                presets->zoomValues[i] = number(e, QStringLiteral("value%1").arg(i));
        } else if (tag == QLatin1String("ZoomTransitionValues")) {
            for (int i = 0; i < 4; ++i)
                presets->transitionValues[i] = e.attribute(QStringLiteral("value%1").arg(i));
        }
    }
}

void applyToWidget(const CutoutSettingValues &values, const CutoutPresetValues &presets, CutOutWidget *widget)
{
    if (!widget)
        return;
    CutoutZoomWidget *zoom = widget->m_pZoomWidget;
    if (zoom) {
        zoom->setZoomValues(presets.zoomValues);
        zoom->setZoomTransitionValues(presets.transitionValues);
    }
    const int live = presets.iLiveZoomIndex;
    const int transition = presets.iTransitionIndex;
    widget->selectLiveZoom(live >= 0 && live <= 5 ? live : 0);
    widget->selectZoomTransition(transition >= 0 && transition <= 3 ? transition : 0);
    widget->slotChkShowCtrlPoints(values.bShowKeyPoints);
    if (zoom)
        zoom->slotZoomLimitChanged(QStringLiteral("%1%").arg(values.iZoomLimit));
}

}  // namespace CutoutSettingFile
