// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/appdelegate.h"

#include "app/desktopprompts.h"
#include "app/edgewindowhooks.h"
#include "app/shortcutmonitor.h"
#include "app/statusicon.h"
#include "app/statusmenu.h"
#include "app/welcomewindowcontroller.h"
#include "appsupport/corelog.h"
#include "appsupport/ovmanager.h"
#include "core/controller/ktedgedocumentcontroller.h"
#include "core/ktapplication.h"
#include "edgewindows/contentwindow.h"
#include "edgewindows/edgeclick/ktedgeclickmanager.h"
#include "edgewindows/edgeclick/ktedgeclicksettingviewcontroller.h"
#include "edgewindows/headerwindow.h"
#include "edgewindows/ktedgewindowcontroller.h"
#include "editor/graphicresizabletextview.h"
#include "editor/kttextviewwindowcontroller.h"
#include "platform/data/bundle.h"
#include "platform/input/globalshortcuts.h"
#include "platform/storage/cloudcontainer.h"
#include "settings/settings.h"
#include "preferences/preferencecontroller.h"
#include "themes/thememanager.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QMenu>
#include <QNetworkInformation>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QWindow>

namespace {

QString localized(const QString &key)
{
    return platform::Bundle::main().localizedString(key);
}

// Gives null for a null document and also for one whose window controller is of another class, so
// callers need a single test.
KTEdgeWindowController *edgeController(KTDocument *document)
{
    return document ? dynamic_cast<KTEdgeWindowController *>(document->windowController()) : nullptr;
}

/// The controller of the note whose tab or content window is the active window; null for none.
KTEdgeWindowController *focusedNote(const KTEdgeDocumentController &documents)
{
    const QWidget *active = QApplication::activeWindow();
    if (!active)
        return nullptr;
    // Both windows are cast to QWidget pointers so that the comparison is between like types. The
    // active window is known to be non-null here, so a note that lacks one of its two windows
    // cannot match by accident.
    for (KTDocument *document : documents.ktDocuments())
        if (KTEdgeWindowController *controller = edgeController(document))
            if (active == static_cast<QWidget *>(controller->contentWindow()) ||
                active == static_cast<QWidget *>(controller->headerWindow()))
                return controller;
    return nullptr;
}

/// Brings the application forward: the window manager may refuse, the note is there anyway.
void activateApplication()
{
    // Qt::Popup contains the Qt::Window bit, so a menu passes the first flag test and needs the
    // second to be left out. Qt::Tool contains the Popup bits too, so tool windows are passed over
    // as well. The first window that qualifies is asked, and the loop ends there.
    for (QWindow *window : QGuiApplication::topLevelWindows())
        if (window->isVisible() && window->flags().testFlag(Qt::Window) && !window->flags().testFlag(Qt::Popup)) {
            window->requestActivate();
            break;
        }
}

} // namespace

// The callbacks built here capture this and read the members when they run, so they may reach
// objects that applicationDidFinishLaunching creates later. The documents are kept by reference
// and must outlive the delegate.
AppDelegate::AppDelegate(KTEdgeDocumentController &documents, AppDelegateOptions options, QObject *parent)
    : QObject(parent)
    , m_documents(documents)
    , m_options(std::move(options))
{
    StatusMenuActions menuActions;
    menuActions.findNotes = [this] { openFindPanel(); };
    menuActions.bringToFront = [this] { bringToFront(); };
    menuActions.expandAll = [this] { expandAll(); };
    menuActions.newNote = [this] { m_documents.newDocument(); };
    menuActions.showPreferences = [this] { showPreferences(); };
    menuActions.showHelp = [] { (void)KTApplicationActions::showHelp(); };
    menuActions.quit = [] { QCoreApplication::quit(); };
    menuActions.contextMenuFor = [](KTDocument &document, QMenu *) -> QMenu * {
        KTEdgeWindowController *controller = edgeController(&document);
        return controller ? controller->contextualMenu() : nullptr;
    };
    m_statusMenu = std::make_unique<StatusMenu>(std::move(menuActions), &m_documents);
    // The shortcut backend is handed on here, so m_options.globalShortcuts must not be read
    // afterwards.
    m_shortcuts = std::make_unique<ShortcutMonitor>(shortcutActions(), std::move(m_options.globalShortcuts));
    ApplicationActions::setShared(this);

    // A burst of screen changes realigns the notes once.
    const auto screensChanged = [this] { m_screenChange.start(0.2, [this] { m_documents.alignAll(); }); };
    // The available geometry can change while the screen's size stays, for instance when a panel
    // appears, so both signals are watched. With this as the context object the connections end
    // with the delegate.
    const auto watchScreen = [this, screensChanged](QScreen *screen) {
        connect(screen, &QScreen::geometryChanged, this, screensChanged);
        connect(screen, &QScreen::availableGeometryChanged, this, screensChanged);
    };
    for (QScreen *screen : QGuiApplication::screens())
        watchScreen(screen);
    // A screen plugged in later needs its own connections, or its later size changes would go
    // unnoticed. A removed screen needs no disconnecting: Qt drops its connections when the object
    // goes.
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [watchScreen, screensChanged](QScreen *screen) {
        watchScreen(screen);
        screensChanged();
    });
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, screensChanged);
}

void AppDelegate::openFindPanel()
{
    // A panel that is ending may still exist, so the QPointer being set is not enough to reuse it.
    if (!m_findPanel || m_findPanel->isEnding()) {
        // A picked match unfolds its note.
        KTSearchWindow::setOpenNoteHandler([](KTDocument &document) { document.expand(); });
        m_findPanel = KTSearchWindow::openSearchWindow(true, QRect(0, 0, 300, 30));
    }
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        // move() places a window by its outer frame, so the frame's rectangle is what gets
        // centred. This runs for an already open panel too, which brings one that was dragged away
        // back to the middle.
        QRect frame = m_findPanel->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        m_findPanel->move(frame.topLeft());
    }
    m_findPanel->raise();
    m_findPanel->activateWindow();
    m_findPanel->searchBox()->setFocus();
}

AppDelegate::~AppDelegate()
{
    // Withdrawn only while this object is still the registered one, so a delegate registered since
    // then keeps its place.
    if (ApplicationActions::shared() == this)
        ApplicationActions::setShared(nullptr);
    // The chooser goes before the strips: its finish callback calls updateEdgeStrips, which reads
    // m_edgeClick.
    m_edgeChooser.reset();
    m_edgeClick.reset();
    // The two windows are held by QPointer, which does not own them, so they are deleted by hand.
    // One that has already been destroyed reads as null and is not deleted twice.
    if (m_findPanel)
        delete m_findPanel.data();
    if (m_welcome)
        delete m_welcome.data();
}

ShortcutActions AppDelegate::shortcutActions()
{
    ShortcutActions actions;
    actions.bringToFront = [this] { bringToFront(); };
    actions.expandAllWithoutActivating = [this] { expandAllWithoutActivating(); };
    actions.openFindPanel = [this] { openFindPanel(); };
    actions.addNewNote = [this] { addNewNote(); };
    actions.noteWindowHasFocus = [this] { return focusedNote(m_documents) != nullptr; };
    // The result tells whether the action was carried out. False comes back when no note has the
    // focus, when the name is none of the three below, or when the focused note cannot do it. The
    // names are compared by content, so the caller need not pass the same literal.
    actions.sendToFocusedNote = [this](const char *action) {
        KTEdgeWindowController *note = focusedNote(m_documents);
        if (!note)
            return false;
        if (qstrcmp(action, "collapse") == 0) {
            note->collapse();
            return true;
        }
        if (qstrcmp(action, "insertCheckbox") == 0) {
            // The focus may sit in a child of the text view, so the search climbs the parents
            // until it meets one. When none is found, control drops through the rename test to the
            // final false.
            for (QObject *focus = QGuiApplication::focusObject(); focus; focus = focus->parent())
                if (auto *text = qobject_cast<GraphicResizableTextView *>(focus)) {
                    text->insertCheckbox();
                    return true;
                }
        }
        // Only a note with a text controller can be renamed this way; with other content the
        // action is reported as not done.
        if (qstrcmp(action, "rename") == 0 && dynamic_cast<KTTextViewWindowController *>(note->contentController())) {
            // The same popover as the menu's "Rename Title", beside the note's tab.
            EdgeWindowHooks::noteMenuHooks(*note).rename();
            return true;
        }
        return false;
    };
    return actions;
}

// Meant to run once, after construction: a second call would connect applicationStateChanged again
// and count each activation twice. The edge strips and the tray exist only from here on, which is
// why updateEdgeStrips and updateStatusIcon test for them.
void AppDelegate::applicationDidFinishLaunching()
{
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        m_tray = std::make_unique<QSystemTrayIcon>();
        // Needs m_tray to be set already, and comes before show() so that the tray entry does not
        // appear without a picture.
        updateStatusIcon();
        m_tray->setToolTip(OVManager().displayName());
        m_tray->setContextMenu(m_statusMenu->menu());
        // A left click opens the same menu (the tray shows the context menu on a right click).
        connect(m_tray.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            // A right click arrives with a different reason and is answered by the context menu
            // set above; reacting to it here would open the menu a second time.
            if (reason == QSystemTrayIcon::Trigger)
                popUpStatusMenu();
        });
        m_tray->show();
    } else {
        qCInfo(lcCore) << "no system tray runs: the status menu opens at the pointer when Skiffpane is started again";
    }
    KTEdgeClickManager::Delegate edges;
    // An empty theme key stands for the default theme; any other key is looked up in the theme
    // manager at the time of the click.
    edges.edgeClicked = [this](KTAnchor anchor, const KTEdgeContents &contents, const QString &themeKey) {
        ThemeManager &themes = ThemeManager::sharedManager();
        m_documents.edgeClickedOn(anchor, contents,
                                  themeKey.isEmpty() ? themes.defaultCharacterTheme() : themes.themeForKey(themeKey));
    };
    edges.unhideDocuments = [this] { m_documents.unhideDocuments(); };
    m_edgeClick = std::make_unique<KTEdgeClickManager>(std::move(edges));
    updateGlobalShortcut();
    firstRun();
    bookkeepVersion();
    // A watcher supplied in the options is moved out of them, so m_options.fullscreenWatcher is
    // null afterwards. The connection is made to whichever of the two was chosen.
    m_fullscreen = m_options.fullscreenWatcher ? std::move(m_options.fullscreenWatcher)
                                               : platform::FullscreenWatcher::create();
    connect(m_fullscreen.get(), &platform::FullscreenWatcher::otherFullscreenChanged, this,
            &AppDelegate::otherProgramFullscreen);
    // The application also becomes active each time the user returns from another program, so what
    // gets counted is activations, not starts.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            applicationDidBecomeActive();
    });
}

void AppDelegate::chooseEdges(std::function<void()> finished)
{
    // A request made while a chooser exists is dropped along with its finished callback, which is
    // then not called. The pointer stays set until the queued reset below has run, so a call made
    // from inside finished is dropped too.
    if (m_edgeChooser)
        return;
    m_edgeChooser = std::make_unique<EdgeChooser>([this, finished = std::move(finished)] {
        // The strips are brought up to date before the caller is told, so finished already sees
        // the new state.
        updateEdgeStrips();
        if (finished)
            finished();
        // Not inside the chooser's own call.
        QMetaObject::invokeMethod(this, [this] { m_edgeChooser.reset(); }, Qt::QueuedConnection);
    });
    m_edgeChooser->show();
}

void AppDelegate::updateEdgeStrips()
{
    if (m_edgeClick)
        m_edgeClick->screenUpdated();
}

void AppDelegate::updateStatusIcon()
{
    if (!m_tray)
        return;
    QIcon icon = StatusIcon::make(Settings::shared().miniMenuIcon());
    // When no icon could be made for the chosen setting, the application's own window icon takes
    // its place.
    m_tray->setIcon(icon.isNull() ? qApp->windowIcon() : icon);
}

void AppDelegate::firstRun()
{
    if (Settings::shared().firstRunDone()) {
        // Every later start: the one question whether the notes should live in the synced folder.
        m_documents.moveToICloudFirstRun();
        return;
    }
    // The timer takes seconds: the default 1000 ms becomes 1.0. The first-run flag is stored when
    // the delay ends, not now, so a program that quits before then goes through the first run
    // again at its next start.
    m_welcomeDelay.start(m_options.welcomeDelayMs / 1000.0, [this] {
        Settings::shared().setFirstRunDone(true);
        showWelcome();
    });
    platform::CloudContainer &cloud = platform::CloudContainer::defaultContainer();
    // This part does not wait for the welcome window. Without a documents folder path from the
    // cloud container, the notes folder and the setting stay as they are.
    if (const std::optional<QString> folder = cloud.documentsFolderPath()) {
        // Created with any missing parents before the notes folder is pointed at it.
        if (!QFileInfo::exists(*folder))
            QDir().mkpath(*folder);
        m_documents.moveDocumentsFolderPathTo(*folder);
        Settings::shared().setUsesICloud(true);
    }
}

void AppDelegate::showWelcome()
{
    // Copied, not moved, so the option is still there should the welcome window be shown again.
    std::function<bool(bool)> setLaunch = m_options.setLaunchOnStartup;
    if (!setLaunch)
        setLaunch = [](bool launch) { return PreferenceController::sharedPreferenceController().setLaunchOnStartup(launch); };
    m_welcome = new WelcomeWindowController(std::move(setLaunch), [] { (void)KTApplicationActions::showHelp(); });
    // The size has to be settled before the window is centred. On a 1920 by 1040 area at the
    // origin the centre is (959, 519); a 400 by 300 window has its own centre at (199, 149), so it
    // is moved to (760, 370).
    m_welcome->adjustSize();
    if (QScreen *screen = QGuiApplication::primaryScreen())
        m_welcome->move(screen->availableGeometry().center() - m_welcome->rect().center());
    m_welcome->show();
    m_welcome->raise();
    m_welcome->activateWindow();
}

void AppDelegate::bookkeepVersion()
{
    const QString version = OVManager().versionString();
    Settings &settings = Settings::shared();
    // Any difference counts as a new version, a downgrade as much as an upgrade. Both the
    // activation count and the rating flag start over then, so the rating's moment can come once
    // per version.
    if (settings.appLastVersion() == version)
        return;
    settings.setAppLastVersion(version);
    qCInfo(lcCore).noquote() << QStringLiteral("manager.versionString %1").arg(version);
    settings.setAppLaunchCountForVersion(0);
    settings.setAppRatingDisplayed(false);
}

void AppDelegate::applicationDidBecomeActive()
{
    Settings &settings = Settings::shared();
    // The old value is compared after the new one is stored. Activations 1 to 100 read 0 to 99 and
    // stop here; the 101st reads 100 and goes on. Counting continues once the flag is set.
    const qint64 count = settings.appLaunchCountForVersion();
    settings.setAppLaunchCountForVersion(count + 1);
    if (count < 100 || settings.appRatingDisplayed())
        return;
    // Asked only after the cheaper tests have passed. When the answer is no, the flag stays unset
    // and the next activation tries again.
    const bool reachable = m_options.isInternetReachable ? m_options.isInternetReachable() : [] {
        // The backend is loaded on first need. If none can be loaded, instance() stays null and
        // the answer is "not reachable".
        if (!QNetworkInformation::instance())
            QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
        const QNetworkInformation *network = QNetworkInformation::instance();
        return network && network->reachability() == QNetworkInformation::Reachability::Online;
    }();
    if (!reachable)
        return;
    // The request itself is not shown: it would send the user to a store page this program does
    // not have. Its moment is still stored as before.
    settings.setAppRatingDisplayed(true);
}

// With the default scheme, a program path followed by "skiffpane:" gives true; "skiffpane:note" in
// its place, a third argument or no argument at all gives false.
bool AppDelegate::isLoginStart(const QStringList &arguments, const QString &scheme)
{
    // The program's own path comes first.
    return arguments.size() == 2 && arguments.at(1) == scheme + u':';
}

void AppDelegate::reopen(bool atLogin)
{
    if (atLogin || Settings::shared().doubleClickWarningDismissed())
        return;
    // One notice at a time: starts that come while it shows need no second one (and must not
    // stack nested dialogues without end).
    if (m_reopenNoticeShown)
        return;
    // Set before asking, because a message box runs its own event loop, in which another start can
    // call reopen while this call is still waiting.
    m_reopenNoticeShown = true;
    // Where the menu is depends on whether a tray runs: without one it opens at the pointer.
    const bool tray = hasTray();
    const int choice = ask(localized(QStringLiteral("Please Note")),
                           localized(tray ? QStringLiteral("Double Click Warning")
                                          : QStringLiteral("Double Click Warning Without Tray")),
                           {localized(tray ? QStringLiteral("Where is the menu item?") : QStringLiteral("Show the Menu")),
                            localized(QStringLiteral("Do not show this again"))});
    m_reopenNoticeShown = false;
    // The answer is the index in the button list above. Anything but 0 or 1, such as -1 for no
    // listed button, changes nothing, so the notice will come again at the next start.
    if (choice == 0)
        popUpStatusMenu();
    else if (choice == 1)
        Settings::shared().setDoubleClickWarningDismissed(true);
}

int AppDelegate::ask(const QString &message, const QString &informative, const QStringList &buttons) const
{
    if (m_options.ask)
        return m_options.ask(message, informative, buttons);
    QMessageBox box(QMessageBox::Information, message, message);
    box.setInformativeText(informative);
    // Message boxes may arrange buttons by role in the platform's own order, so the answer is
    // taken from this list, which keeps the order of the titles. A clicked button that is not in
    // it gives -1.
    QList<QAbstractButton *> made;
    for (const QString &title : buttons)
        made << box.addButton(title, made.isEmpty() ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
    placeAbovePreferences(box);
    box.exec();
    return int(made.indexOf(box.clickedButton()));
}

void AppDelegate::otherProgramFullscreen(bool fullscreen)
{
    if (fullscreen) {
        qCInfo(lcCore) << "another program fills the screen: the notes leave it";
        for (QWidget *window : QApplication::topLevelWidgets()) {
            // A tab not used yet is shown without a Qt window: the widget reads as hidden.
            const auto *edge = qobject_cast<platform::EdgeWindow *>(window);
            // Menus stay out of the list, or one that had been closed meanwhile would pop up again
            // with the notes.
            if ((edge ? edge->isShown() : window->isVisible()) && !qobject_cast<QMenu *>(window)) {
                // Added to the list, not replacing it, so a repeated report keeps the earlier
                // entries. The entries are QPointers because a window may be destroyed while it is
                // hidden.
                m_hiddenForFullscreen << window;
                window->hide();
            }
        }
        return;
    }
    qCInfo(lcCore) << "no program fills the screen: the notes come back";
    // The member is emptied before any window is shown, so a new fullscreen report arriving
    // meanwhile starts a fresh list. A false with nothing hidden shows nothing.
    const QList<QPointer<QWidget>> hidden = std::exchange(m_hiddenForFullscreen, {});
    for (const QPointer<QWidget> &window : hidden)
        if (window)
            window->show();
}

void AppDelegate::popUpStatusMenu()
{
    QMenu *menu = m_statusMenu->menu();
    // The rectangle is invalid without a tray, and also when the tray cannot tell where its icon
    // is; both cases fall back to the pointer.
    const QRect icon = m_tray ? m_tray->geometry() : QRect();
    menu->popup(icon.isValid() ? icon.bottomLeft() : QCursor::pos());
}

void AppDelegate::updateGlobalShortcut()
{
    m_shortcuts->update();
}

// Takes the same path as a click on an edge strip, with empty contents and the default theme, so
// both ways of making a note behave alike.
void AppDelegate::addNewNote()
{
    const Theme *theme = ThemeManager::sharedManager().defaultCharacterTheme();
    const qint64 anchor = Settings::shared().defaultNewNoteAnchor();
    m_documents.edgeClickedOn(anchor, {}, theme);
}

void AppDelegate::bringToFront()
{
    // Hidden notes are brought back first, so that the loop then raises them together with the
    // rest.
    m_documents.unhideDocuments();
    for (KTDocument *document : m_documents.ktDocuments())
        if (KTEdgeWindowController *controller = edgeController(document))
            controller->orderFront();
}

void AppDelegate::expandAll()
{
    activateApplication();
    m_documents.expandAll();
}

// Raises the notes through bringToFront where expandAll asks the window manager for activation;
// the unfolding itself is the same call.
void AppDelegate::expandAllWithoutActivating()
{
    bringToFront();
    m_documents.expandAll();
}

void AppDelegate::showPreferences()
{
    PreferenceController::sharedPreferenceController().openPreferences();
}
