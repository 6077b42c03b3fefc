#include "PanelLcdController.h"

#include <QBuffer>

#include "PanelLcdView.h"

PanelLcdController::PanelLcdController() : m_pMainView(new PanelLcdView(true))
{
    m_pMainView->setState(&m_state);
    m_state.m_iAction = 1;
    emit m_state.sigActionChanged();
    m_state.m_iMenu = 0;
    emit m_state.sigMenuChanged();
}

PanelLcdController::~PanelLcdController()
{
    m_msgExStream.setDevice(nullptr);
    for (PanelLcdView *v : m_views) {
        v->setState(nullptr);
        delete v;
    }
    m_views.clear();
    m_pMainView->setState(nullptr);
    delete m_pMainView;
}

void PanelLcdController::setSoftKey(int menu, int key, const SoftKeyInfo &info)
{
    if (menu < 0 || menu > 1 || key < 0 || key > 7)
        return;
    m_state.m_softKeys[menu][key] = info;
    emit m_state.sigSoftKeyChanged(menu, key);
}

void PanelLcdController::setTitle(const QString &text)
{
    m_state.m_strTitle = text;
    emit m_state.sigTitleChanged();
    if (m_state.m_iAction == 5) {
        QString shown = text;
        shown.replace(QLatin1Char('\n'), QStringLiteral("<br/>"));
        emit sigShowTitle(QStringLiteral("Goto TC>") + shown + QLatin1Char('\n') +
                          QString::number(m_state.m_iCursor - m_state.m_iCursorBase));
    } else {
        emit sigShowTitle(text);
    }
}

void PanelLcdController::setCursor(int value)
{
    m_state.m_iCursor = value;
    emit m_state.sigCursorChanged();
    if (m_state.m_iAction == 5)
        setTitle(m_state.m_strTitle);
}

void PanelLcdController::showMessage(const QString &text, int timeoutMs)
{
    m_pMainView->showMessage(text, timeoutMs);
    if (text == QLatin1String("Settings mode"))
        return;
    for (PanelLcdView *v : m_views)
        v->showMessage(text, timeoutMs);
}

QWidget *PanelLcdController::addView(int layoutMode, bool screenMode)
{
    auto *view = new PanelLcdView(screenMode);
    m_views.push_back(view);
    view->setState(&m_state);
    view->setLayoutMode(layoutMode);
    return view;
}

void PanelLcdController::removeView(QWidget *view)
{
    for (auto it = m_views.begin(); it != m_views.end(); ++it) {
        if (*it != view)
            continue;
        PanelLcdView *v = *it;
        v->hide();
        v->setState(nullptr);
        v->setParent(nullptr);
        m_views.erase(it);
        delete v;
        return;
    }
}

void PanelLcdController::updateServerList(int page)
{
    QStringList names;
    for (int i = 0; i < 10; ++i) {
        const qint64 index = qint64(page) * 10 + i;
        names << (index >= 0 && index < m_servers.size() ? m_servers.at(int(index)) : QString());
    }
    m_state.m_serverList = names;
    emit m_state.sigServerListChanged();
    emit sigServersChanged(names);
}

void PanelLcdController::setPgmInfoState(int pgm, bool value)
{
    auto it = m_state.m_pgmInfos.find(pgm);
    if (it == m_state.m_pgmInfos.end())
        return;
    it->bLoop = value;
    emit m_state.sigPgmInfoChanged(pgm);
}

void PanelLcdController::setPgmInfo(int pgm, const QString &text)
{
    for (auto it = m_state.m_pgmInfos.begin(); it != m_state.m_pgmInfos.end(); ++it) {
        if (pgm != -1 && it.key() != pgm)
            continue;
        it->strRecords = text;
        emit m_state.sigPgmInfoChanged(it.key());
    }
}

void PanelLcdController::setPgmInfoAll(const QString &text)
{
    for (auto it = m_state.m_pgmInfos.begin(); it != m_state.m_pgmInfos.end(); ++it) {
        it->strClips = text;
        emit m_state.sigPgmInfoChanged(it.key());
    }
}

QDataStream &PanelLcdController::beginMsgEx(qint32 code)
{
    m_msgExStream.setDevice(nullptr);
    m_msgExBytes.clear();
    // A fresh write-only device over the cleared bytes, the stream's status
    // reset, the version set as the protocol sets it.
    auto *buffer = new QBuffer(&m_msgExBytes, this);
    buffer->open(QIODevice::WriteOnly);
    m_msgExStream.setDevice(buffer);
    m_msgExStream.resetStatus();
    m_msgExStream.setVersion(QDataStream::Qt_5_0);
    m_msgExStream << code;
    return m_msgExStream;
}

void PanelLcdController::endMsgEx()
{
    QIODevice *device = m_msgExStream.device();
    m_msgExStream.setDevice(nullptr);
    delete device;
    m_state.m_msgEx = m_msgExBytes;
    emit m_state.sigMsgExChanged();
}

void PanelLcdController::showFKeyList(const QStringList &list)
{
    beginMsgEx(1) << list;
    endMsgEx();
}

void PanelLcdController::showMsgExList(const QStringList &list)
{
    beginMsgEx(2) << list;
    endMsgEx();
}

void PanelLcdController::setMsgExIndex(int value)
{
    beginMsgEx(3) << qint32(value);
    endMsgEx();
}

void PanelLcdController::showRating(int value)
{
    beginMsgEx(4) << qint32(value);
    endMsgEx();
}

void PanelLcdController::showMsgExMap(const QList<QVariant> &results, int value, const QMap<qint32, QString> &texts)
{
    beginMsgEx(8) << qint32(value) << texts;
    endMsgEx();
    m_state.m_searchResult = results;
    emit m_state.sigSearchResultChanged();
}

void PanelLcdController::showMsgExSelection(int value)
{
    beginMsgEx(8) << qint32(value);
    endMsgEx();
}

void PanelLcdController::showMsgExText(int code, const QString &text)
{
    beginMsgEx(code) << text;
    endMsgEx();
}
