// The soft-key menus of a panel while its metadata or search dialog is
// open: the clip's metadata (rating, colours, camera mode), the general
// search and its colour, timecode and date menus, the clip-name and
// other-angle searches, and Set TC. What needs the dialogs themselves (the
// search, storing a field, keyword picks) goes to the host.
#include "PanelCommands.h"

#include <QDate>

#include "PanelController.h"
#include "SettingData.h"

namespace {

constexpr int kKeyMenu = 1, kKeyClear = 2, kKeyEnter = 3, kKeyRecord = 4, kKeyF1 = 6, kKeyF10 = 15,
              kKeyBrowse = 23;
// Panel data keys.
constexpr int kToDate = 0, kEntryOpen = 1, kLoadedClip = 4, kFromDateData = 16, kToDateData = 17;

const char *const kColourCodes[8] = {":#000000", ":#FF0000", ":#00FF00", ":#0000FF",
                                     ":#FFFF00", ":#FF00FF", ":#00FFFF", ":#FFFFFF"};
const char *const kDatePattern = "\\d\\d\\d\\d(0[1-9]|1[012])(0[1-9]|[12][0-9]|3[01])";

SoftKeyInfo label(const QString &text, bool highlighted = false)
{
    SoftKeyInfo info;
    info.valid = true;
    info.text = text;
    info.highlighted = highlighted;
    return info;
}

int nextRating(int rating) { return rating >= 2 ? -1 : rating + 1; }

QString scopeText(int scope)
{
    return scope == 2 ? QStringLiteral("Records") : scope == 3 ? QStringLiteral("Clips + Records") : QStringLiteral("Clips");
}

int nextScope(int scope) { return scope == 1 ? 2 : scope == 2 ? 3 : 1; }

QString camText(int mode)
{
    return mode == 0 ? QStringLiteral("CAM") : mode == 1 ? QStringLiteral("Clip") : QString();
}

QDate typedDate(const PanelController *panel)
{
    const unsigned char *d = panel->tcFrom().digits;
    return QDate(d[0] * 1000 + d[1] * 100 + d[2] * 10 + d[3], d[4] * 10 + d[5], d[6] * 10 + d[7]);
}

void setTypedDate(PanelController *panel, const QDate &date)
{
    const QDate from = date.isValid() ? date : QDate::currentDate();
    panel->typedTcFrom().parse(from.toString(QStringLiteral("yyyyMMdd")));
    panel->typedDigitMap().clear();
}

QString dateText(const QDate &date)
{
    return date.isValid() ? date.toString(QStringLiteral("yy/MM/dd")) : QStringLiteral("--/--/--");
}

void openMenuKeys(PanelController *panel)
{
    panel->clearKeyFlags();
    for (int key : {PanelController::kShift, kKeyMenu, kKeyEnter})
        panel->setKeyFlag(key);
    panel->setKeyFlags(PanelController::kKeyA, PanelController::kKeyD);
    panel->setKeyFlags(PanelController::kShiftA, PanelController::kShiftD);
    panel->setKeyFlags(kKeyF1, kKeyF10);
    panel->enableKeyFlags();
}

}  // namespace

// ---------------------------------------------------------------- metadata

void PanelCommands::showPanelMetadataMenu(PanelController *panel)
{
    if (!panel)
        return;
    panel->cmd.savedMetadata = panel->metadata();
    panel->setAction(10);
    panel->lcd().setTitle(QStringLiteral("Metadata"));
    openMenuKeys(panel);
    panel->clearSoftKeys();
    panel->setKeyHandler(kKeyMenu, [this](PanelController *p) {
        p->metadata() = p->cmd.savedMetadata;
        if (p->action() != 1) {
            refreshPanel(p);
            p->toggleMenu();
        }
    });
    panel->setKeyHandler(kKeyEnter, [](PanelController *) {});
    panel->setSoftKey(0, 0, [this](PanelController *p) { showColourMenu(p, false); },
                      [](PanelController *) { return label(QStringLiteral("Colors")); });
    panel->setSoftKey(0, 1,
                      [this](PanelController *p) {
                          PanelMetadata &m = p->metadata();
                          m.rating = nextRating(m.rating);
                          p->lcd().showRating(m.rating);
                          m_mc->panelDialogCall(p, PanelDialogCall::MetadataField, 12);
                      },
                      [](PanelController *) { return label(QStringLiteral("***")); });
    panel->setSoftKey(0, 2,
                      [this](PanelController *p) {
                          p->keyPressed(kKeyMenu, -1);
                          const int id = p->id();
                          QMetaObject::invokeMethod(
                              this,
                              [this, id] {
                                  if (std::shared_ptr<PanelController> q = m_mc->panelController(id))
                                      m_mc->panelDialogCall(q.get(), PanelDialogCall::StartSearch, 0);
                              },
                              Qt::QueuedConnection);
                      },
                      [](PanelController *) { return label(QStringLiteral("Search")); });
    panel->setSoftKey(0, 3, [this](PanelController *p) { togglePanelCamMode(p, false); },
                      [](PanelController *p) { return label(camText(p->m_iClipSelMode), true); });
    panel->setSoftKey(0, 6,
                      [this](PanelController *p) {
                          if (!anyClipLoaded(p))
                              return;
                          p->setShiftLatched(false);
                          p->keyPressed(kKeyMenu, -1);
                          const int id = p->id();
                          QMetaObject::invokeMethod(
                              this,
                              [this, id] {
                                  if (std::shared_ptr<PanelController> q = m_mc->panelController(id))
                                      m_mc->panelDialogCall(q.get(), PanelDialogCall::SetStartTc, 0);
                              },
                              Qt::QueuedConnection);
                      },
                      [this](PanelController *p) {
                          return anyClipLoaded(p) ? label(QStringLiteral("Set TC")) : SoftKeyInfo();
                      });
    panel->setFRangeHandler([this](PanelController *p, int index) {
        m_mc->panelDialogCall(p, PanelDialogCall::MetadataFKey, kKeyF1 + index);
    });
    panel->updateSoftKeys(true);
}

void PanelCommands::showColourMenu(PanelController *panel, bool search)
{
    panel->pushSoftKeys();
    for (int key = 0; key < 8; ++key) {
        const int bit = 1 << key;
        panel->setSoftKey(0, key,
                          [search, bit](PanelController *p) {
                              PanelMetadata &m = search ? p->searchRecord() : p->metadata();
                              m.colors ^= bit;
                              p->lcd().setMsgExIndex(m.colors);
                          },
                          [key](PanelController *) { return label(QLatin1String(kColourCodes[key])); });
    }
    panel->setKeyHandler(kKeyMenu, [](PanelController *p) { p->popSoftKeys(); });
    if (search)
        panel->setKeyHandler(kKeyEnter, [this](PanelController *p) {
            p->popSoftKeys();
            runPanelSearch(p);
        });
    panel->updateSoftKeys(true);
}

// ---------------------------------------------------------------- search

void PanelCommands::runPanelSearch(PanelController *panel)
{
    m_mc->panelDialogCall(panel, PanelDialogCall::RunSearch, panel->searchType());
}

void PanelCommands::enterSearchMode(PanelController *panel, int mode)
{
    panel->setSearchType(mode);
    if (mode == 1)
        panel->lcd().setTitle(QStringLiteral("Search"));
}

void PanelCommands::saveSearchState(PanelController *panel)
{
    PanelCommandState::SavedSearch &saved = panel->cmd.savedSearches[panel->searchType()];
    saved.mode = panel->searchType();
    saved.scope = panel->cmd.searchScope;
    saved.network = panel->cmd.searchNetwork;
    saved.record = panel->searchRecord();
}

SoftKeyInfo PanelCommands::networkLabel(PanelController *panel) const
{
    const SettingData *s = settings();
    const bool kind21 = s && s->isServerModeByte21();
    return label(QStringLiteral("Network"), !kind21 && panel->cmd.searchNetwork);
}

void PanelCommands::showPanelSearchMenu(PanelController *panel)
{
    if (!panel)
        return;
    panel->cmd.searchDialogOpen = true;
    panel->setAction(11);
    enterSearchMode(panel, 1);
    openMenuKeys(panel);
    panel->clearSoftKeys();
    panel->setKeyHandler(kKeyMenu, [this](PanelController *p) {
        p->cmd.searchDialogOpen = false;
        saveSearchState(p);
        if (p->action() != 1) {
            refreshPanel(p);
            p->toggleMenu();
        }
    });
    panel->setKeyHandler(kKeyEnter, [this](PanelController *p) { runPanelSearch(p); });
    panel->setSoftKey(0, 0,
                      [this](PanelController *p) {
                          enterSearchMode(p, 1);
                          showColourMenu(p, true);
                      },
                      [](PanelController *) { return label(QStringLiteral("Colors")); });
    panel->setSoftKey(0, 1,
                      [this](PanelController *p) {
                          enterSearchMode(p, 1);
                          PanelMetadata &m = p->searchRecord();
                          m.rating = nextRating(m.rating);
                          p->lcd().showRating(m.rating);
                      },
                      [](PanelController *) { return label(QStringLiteral("***")); });
    panel->setSoftKey(0, 2,
                      [this](PanelController *p) {
                          if (p->cmd.keywordMode) {
                              p->cmd.keywordMode = false;
                              return;
                          }
                          enterSearchMode(p, 1);
                          runPanelSearch(p);
                      },
                      [](PanelController *p) {
                          return label(p->cmd.keywordMode ? QStringLiteral("Keyword") : QStringLiteral("Exec Search"));
                      });
    panel->setSoftKey(0, 3, [this](PanelController *p) { showPanelTcSearchMenu(p); },
                      [](PanelController *) { return label(QStringLiteral("Search TC")); });
    panel->setSoftKey(0, 4,
                      [this](PanelController *p) {
                          p->clearMetadataEdit();
                          p->updateSoftKeys(true);
                          if (p->cmd.searchShown)
                              runPanelSearch(p);
                      },
                      [](PanelController *) { return label(QStringLiteral("Reset")); });
    panel->setSoftKey(0, 5,
                      [this](PanelController *p) {
                          enterSearchMode(p, 1);
                          int &archive = p->searchRecord().archive;
                          archive = archive == -1 ? 0 : archive == 0 ? 2 : archive == 2 ? 3 : -1;
                      },
                      [](PanelController *p) {
                          const int archive = p->searchRecord().archive;
                          const QString text = archive == -1  ? QStringLiteral("Archive")
                                               : archive == 0 ? QStringLiteral("Not Archived")
                                               : archive == 2 ? QStringLiteral("Archiving")
                                               : archive == 3 ? QStringLiteral("Archived")
                                                              : QString();
                          return label(text, archive != -1);
                      });
    panel->setSoftKey(0, 6,
                      [this](PanelController *p) {
                          enterSearchMode(p, 1);
                          showPanelDateSearchMenu(p);
                      },
                      [](PanelController *) { return label(QStringLiteral("Date")); });
    panel->setSoftKey(0, 7, [](PanelController *p) { p->cmd.searchNetwork = !p->cmd.searchNetwork; },
                      [this](PanelController *p) { return networkLabel(p); });
    panel->setFRangeHandler([this](PanelController *p, int index) {
        m_mc->panelDialogCall(p, PanelDialogCall::SearchFKey, kKeyF1 + index);
    });
    panel->updateSoftKeys(true);
}

void PanelCommands::showPanelClipNameSearch(PanelController *panel)
{
    if (!panel)
        return;
    enterSearchMode(panel, 3);
    panel->clearSoftKeys();
    panel->setKeyFlag(kKeyEnter, false);
    panel->setSoftKey(0, 7,
                      [this](PanelController *p) {
                          p->cmd.searchNetwork = !p->cmd.searchNetwork;
                          saveSearchState(p);
                      },
                      [this](PanelController *p) { return networkLabel(p); });
    panel->updateSoftKeys(true);
}

void PanelCommands::showPanelTcSearchMenu(PanelController *panel)
{
    if (!panel)
        return;
    // The search by timecode: the general search's state is kept first.
    if (panel->searchType() != 2) {
        saveSearchState(panel);
        panel->setSearchType(2);
        panel->pushSoftKeys();
    }
    panel->lcd().setTitle(QStringLiteral("Search\u00a0TC"));
    for (int key : {0, 2, 3, 5})
        panel->removeSoftKey(0, key);
    panel->setKeyFlag(kKeyBrowse, false);
    panel->setSoftKey(0, 1, [](PanelController *p) { p->cmd.searchScope = nextScope(p->cmd.searchScope); },
                      [](PanelController *p) { return label(scopeText(p->cmd.searchScope)); });
    panel->setSoftKey(0, 4,
                      [this](PanelController *p) {
                          p->clearMetadataEdit();
                          p->setSearchTcRange(0, 0);
                          p->keyPressed(kKeyClear, -1);
                          p->updateSoftKeys(true);
                          if (p->cmd.searchShown)
                              runPanelSearch(p);
                      },
                      [](PanelController *) { return label(QStringLiteral("Reset")); });
    panel->setSoftKey(0, 6, [this](PanelController *p) { showPanelDateSearchMenu(p); },
                      [](PanelController *) { return label(QStringLiteral("Date")); });
    panel->setSoftKey(0, 7, [](PanelController *p) { p->cmd.searchNetwork = !p->cmd.searchNetwork; },
                      [this](PanelController *p) { return networkLabel(p); });
    panel->showSearchDateFrom(panel->searchRecord().from);
    panel->showSearchDateTo(panel->searchRecord().to);
    setLed(panel, kKeyRecord, m_mc->isRecording() ? 0 : 2, false);
    DigitEntry entry;
    entry.title = QStringLiteral("Search\u00a0TC");
    entry.ownLeds = false;
    entry.menuAction = [this](PanelController *p) {
        // Back to the general search with its soft keys.
        p->popSoftKeys();
        enterSearchMode(p, 1);
        if (p->cmd.savedSearches.contains(1))
            p->cmd.searchScope = p->cmd.savedSearches.value(1).scope;
        showPanelSearchMenu(p);
    };
    entry.enterAction = [this](PanelController *p) { m_mc->panelDialogCall(p, PanelDialogCall::TcSearch, 0); };
    panelSelectFromList(panel, entry);
    panel->updateSoftKeys(true);
}

// ---------------------------------------------------------------- dates

void PanelCommands::showPanelSearchDateLine(PanelController *panel)
{
    const bool to = panel->data(kToDate).toBool();
    const bool typing = !panel->typedDigitMap().isEmpty();
    const QDate typed = typing ? typedDate(panel) : panel->data(to ? kToDateData : kFromDateData).toDate();
    const QDate from = to ? panel->data(kFromDateData).toDate() : typed;
    const QDate until = to ? typed : panel->data(kToDateData).toDate();
    panel->lcd().setTitle(
        QStringLiteral("From: %1      To: %2 [YY/MM/DD]").arg(dateText(from), dateText(until)));
}

void PanelCommands::startPanelSearchDateEntry(PanelController *panel)
{
    const bool to = panel->data(kToDate).toBool();
    setTypedDate(panel, panel->data(to ? kToDateData : kFromDateData).toDate());
    DigitEntry entry;
    entry.hidden = 2;  // the century stays
    entry.digits = 6;
    entry.pattern = QLatin1String(kDatePattern);
    entry.ownLeds = false;
    entry.titleCallback = [this](PanelController *p, const QString &, int) { showPanelSearchDateLine(p); };
    entry.menuAction = [this](PanelController *p) {
        p->popSoftKeys();
        p->restoreKeyLeds();
        setLed(p, kKeyEnter, 2, false);
        if (p->searchType() == 2)
            showPanelTcSearchMenu(p);
        p->setData(kEntryOpen, false);
    };
    entry.enterAction = [this](PanelController *p) {
        const bool to = p->data(kToDate).toBool();
        const QDate date = typedDate(p);
        p->setData(to ? kToDateData : kFromDateData, date);
        if (to)
            p->showSearchDateTo(date);
        else
            p->showSearchDateFrom(date);
        m_mc->panelDialogCall(p, PanelDialogCall::DateApplied, to ? 1 : 0);
    };
    panelSelectFromList(panel, entry);
    if (to)
        panel->lcd().setCursor(12 + entry.hidden);  // the "to" field lies further on the line
    panel->setData(kEntryOpen, true);
}

void PanelCommands::showPanelDateSearchMenu(PanelController *panel)
{
    if (!panel)
        return;
    panel->pushSoftKeys();
    panel->clearSoftKeys();
    panel->setData(kToDate, false);
    panel->setSoftKey(0, 2,
                      [this](PanelController *p) {
                          if (!p->data(kToDate).toBool())
                              return;
                          p->setData(kToDateData, typedDate(p));
                          p->setData(kToDate, false);
                          startPanelSearchDateEntry(p);
                          p->updateSoftKeys(true);
                      },
                      [](PanelController *p) { return label(QStringLiteral("From Date"), !p->data(kToDate).toBool()); });
    panel->setSoftKey(0, 3,
                      [this](PanelController *p) {
                          if (p->data(kToDate).toBool())
                              return;
                          p->setData(kFromDateData, typedDate(p));
                          p->setData(kToDate, true);
                          startPanelSearchDateEntry(p);
                          p->updateSoftKeys(true);
                      },
                      [](PanelController *p) { return label(QStringLiteral("To Date"), p->data(kToDate).toBool()); });
    panel->setSoftKey(0, 4,
                      [this](PanelController *p) {
                          p->setData(p->data(kToDate).toBool() ? kToDateData : kFromDateData, QDate());
                          setTypedDate(p, QDate());
                          showPanelSearchDateLine(p);
                      },
                      [](PanelController *) { return label(QStringLiteral("Clear")); });
    startPanelSearchDateEntry(panel);
    panel->updateSoftKeys(true);
}

// ---------------------------------------------------------------- other angle

void PanelCommands::showPanelAngleSearchMenu(PanelController *panel)
{
    if (!panel)
        return;
    enterSearchMode(panel, 4);
    panel->cmd.searchDialogOpen = true;
    openMenuKeys(panel);
    panel->clearSoftKeys();
    panel->setKeyHandler(kKeyMenu, [this](PanelController *p) {
        saveSearchState(p);
        p->cmd.searchDialogOpen = false;
        p->cmd.searchShown = false;
        refreshPanel(p);
    });
    panel->setKeyHandler(kKeyEnter, [this](PanelController *p) { m_mc->panelDialogCall(p, PanelDialogCall::TakeAngle, 0); });
    panel->setSoftKey(0, 0,
                      [this](PanelController *p) {
                          p->cmd.angleByNumber = !p->cmd.angleByNumber;
                          p->updateSoftKeys(true);
                          runPanelSearch(p);
                      },
                      [](PanelController *p) {
                          return label(p->cmd.angleByNumber ? QStringLiteral("Clip number") : QStringLiteral("TC"));
                      });
    panel->setSoftKey(0, 1,
                      [this](PanelController *p) {
                          if (p->cmd.angleByNumber)
                              return;
                          p->cmd.searchScope = nextScope(p->cmd.searchScope);
                          runPanelSearch(p);
                      },
                      [](PanelController *p) {
                          return p->cmd.angleByNumber ? SoftKeyInfo() : label(scopeText(p->cmd.searchScope));
                      });
    panel->setSoftKey(0, 7,
                      [this](PanelController *p) {
                          if (p->cmd.angleByNumber)
                              return;
                          p->cmd.searchNetwork = !p->cmd.searchNetwork;
                          runPanelSearch(p);
                      },
                      [this](PanelController *p) { return p->cmd.angleByNumber ? SoftKeyInfo() : networkLabel(p); });
    panel->updateSoftKeys(true);
    const int id = panel->id();
    QMetaObject::invokeMethod(
        this,
        [this, id] {
            if (std::shared_ptr<PanelController> p = m_mc->panelController(id))
                runPanelSearch(p.get());
        },
        Qt::QueuedConnection);
}

// ---------------------------------------------------------------- Set TC

void PanelCommands::showPanelSetTcMenu(PanelController *panel)
{
    if (!panel)
        return;
    // The action first: a new action clears the soft keys and the data.
    panel->setAction(5);
    openMenuKeys(panel);
    panel->setData(kLoadedClip, anyClipLoaded(panel));
    panel->setSoftKey(0, 0,
                      [this](PanelController *p) {
                          const SettingData *s = settings();
                          if (!s || s->HfrTcMode != 1)
                              return;
                          const bool loaded = p->data(kLoadedClip).toBool();
                          int &source = p->cmd.setTcSource;
                          source = source == 0 ? 1 : source == 1 ? (loaded ? 2 : 0) : source == 2 ? 0 : (loaded ? 2 : 1);
                      },
                      [](PanelController *p) {
                          const int source = p->cmd.setTcSource;
                          return label(source == 1   ? QStringLiteral("In TC")
                                       : source == 2 ? QStringLiteral("Current TC")
                                                     : QStringLiteral("Start TC"));
                      });
    panel->setSoftKey(0, 3, [this](PanelController *p) { togglePanelCamMode(p, !p->data(2).toBool()); },
                      [](PanelController *p) { return label(camText(p->m_iClipSelMode), true); });
    DigitEntry entry;
    entry.title = QStringLiteral("Set\u00a0TC");
    entry.menuAction = [this](PanelController *p) { refreshPanel(p); };
    entry.enterAction = [this](PanelController *p) {
        m_mc->panelDialogCall(p, PanelDialogCall::SetTcApplied, p->cmd.setTcSource);
    };
    panelSelectFromList(panel, entry);
    panel->updateSoftKeys(true);
}
