// SPDX-License-Identifier: GPL-3.0-or-later
#include "preferences/preferencecontroller.h"

#include "appsupport/ovmanager.h"
#include "appsupport/xattr.h"
#include "edges/brinkersextension.h"
#include "framework/cgcoloradditions.h"
#include "platform/data/bundle.h"
#include "platform/files/bookmark.h"
#include "settings/preferenceslog.h"
#include "platform/data/propertylist.h"
#include "platform/data/userdefaults.h"
#include "platform/windows/windowlevel.h"
#include "preferences/fontlookup.h"
#include "preferences/loginitem.h"
#include "preferences/preferencepanes.h"
#include "preferences/toolbarimages.h"
#include "themes/ui/thememanagerwindowcontroller.h"
#include "settings/settings.h"
#include "settings/userdefaultskeys.h"

#include "ui_preferencecontroller.h"
#include "ui_preferencenoticepanel.h"

#include <QActionGroup>
#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QVariantAnimation>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <cmath>

namespace {

// Runs the preferences window and the services its panes call. The constructor sets up the
// callbacks and seeds the defaults; the window is built later, by the first call of window().
// Choosing a pane checks its toolbar action and switches the tab, and the tab change then resizes
// the window to the pane's height. Beside the window, the code answers for window levels, default
// font and text colour, shows delayed notices, keeps the start-at-login setting in step with the
// autostart entry, and leads through two file panels for the Finder tags.
const QString kFinderPreferencesName = QStringLiteral("com.apple.finder.plist");
// The Finder preference files are small; anything bigger is not one.
constexpr qsizetype kMaxFinderPreferencesSize = 8 * 1024 * 1024;
// In milliseconds like the one below; both are divided by 1000.0 where a delay is started, since
// that takes seconds.
constexpr int kNoticeDelayMs = 1000;
constexpr int kSecondPanelDelayMs = 1000;
// Added to a pane's own height to get the window's: a pane of 300 gets a window of 390.
constexpr double kWindowHeightAllowance = 90.0;
// Long enough to follow, short enough not to wait for.
constexpr int kHeightAnimationMs = 160;
// The size used when the application font gives none in points, and the size of the default font
// when no font is stored.
constexpr double kUserFontSize = 13.0;

using platform::CGWindowLevelForKey;
using platform::WindowLevelKey;

} // namespace

namespace {
// Does not own the controller, and turns null by itself when the controller is destroyed.
QPointer<PreferenceController> g_registered;
} // namespace

// Never makes a controller: a missing or already destroyed one ends the program here, so callers
// need no null check.
PreferenceController &PreferenceController::sharedPreferenceController()
{
    if (!g_registered)
        qFatal("no shared PreferenceController registered: the program's composition root makes it first");
    return *g_registered;
}

void PreferenceController::setSharedPreferenceController(PreferenceController *controller)
{
    g_registered = controller;
}

// Several callbacks set here capture this, so whatever holds them must be gone before the
// controller is; the destructor sees to that for the panes. Seeding comes last and still precedes
// any pane, because panes are made only with the window.
PreferenceController::PreferenceController(platform::UserDefaults &defaults, const platform::Bundle &bundle,
                                           QObject *parent)
    : QObject(parent),
      m_defaults(defaults),
      m_bundle(bundle),
      m_settings(std::make_unique<Settings>(defaults)),
      m_dockIsHidden(&BrinkersExtension::dockIsHidden),
      m_launcherPath(LoginItem::defaultLauncherPath())
{
    m_bundleID = [this] { return OVManager(m_bundle).bundleID(); };
    m_openPanelRunner = &OpenPanel::run;
    m_tagsInitializer = [] { Xattr::sharedXattr().initializeTags(); };
    m_paneServices.setLaunchOnStartup = [this](bool launch) { return setLaunchOnStartup(launch); };
    m_paneServices.openUrl = [](const QUrl &url) { QDesktopServices::openUrl(url); };
    m_paneServices.defaultFont = [this] { return defaultFont(); };
    // No stored colour passes through as nothing, so a pane can tell it from a chosen one.
    m_paneServices.defaultTextColor = [this]() -> std::optional<QColor> {
        const std::optional<platform::Color> color = defaultTextColor();
        return color ? std::optional(color->toQColor()) : std::nullopt;
    };
    m_paneServices.openThemeManager = [] { ThemeManagerWindowController::shared().showWindow(); };
    m_paneServices.alert = [this](const QString &title, const QString &text) {
        QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, m_window.get());
        box.button(QMessageBox::Ok)->setText(localized(QStringLiteral("OK")));
        // Blocks in its own event loop until the user answers, which is why the box can live on
        // the stack.
        box.exec();
    };
    m_paneServices.chooseFolder = [](const QString &directory, QWidget *window,
                                     std::function<void(std::optional<QString>)> done) {
        // Folders only, new ones allowed; a sheet on the preferences window.
        auto *panel = new QFileDialog(window, QString(), directory);
        panel->setAttribute(Qt::WA_DeleteOnClose);
        panel->setOption(QFileDialog::DontUseNativeDialog);
        panel->setFileMode(QFileDialog::Directory);
        panel->setOption(QFileDialog::ShowDirsOnly);
        panel->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
        // Called on accept and cancel alike. The panel is the connection's context and deletes
        // itself after closing, and the caller's callback is kept in the lambda until then, since
        // open() returns at once.
        QObject::connect(panel, &QFileDialog::finished, panel, [panel, done = std::move(done)](int result) {
            const QStringList chosen = panel->selectedFiles();
            done(result == QDialog::Accepted && !chosen.isEmpty() ? std::optional(chosen.first()) : std::nullopt);
        });
        panel->open();
    };
    updateUserDefaults();
}

PreferenceController::~PreferenceController()
{
    // The panes use the services and settings: they go first.
    m_window.reset();
}

// Reads the bundled property list and hands its dictionary to the settings. A file that is
// missing, unreadable or has something other than a dictionary at the top is logged and skipped,
// so the program still starts.
void PreferenceController::updateUserDefaults()
{
    const QString path = m_bundle.pathForResource(QStringLiteral("UserDefaults-SKP"), QStringLiteral("plist"));
    if (path.isEmpty()) {
        qCWarning(lcPreferences) << "no UserDefaults-SKP.plist in" << m_bundle.resourcePath()
                                 << "- settings start from their fallbacks";
        return;
    }
    QString error;
    const std::optional<QVariant> plist = platform::readPropertyListFile(path, &error);
    const std::optional<QVariantMap> seed = plist ? platform::plistDict(*plist) : std::nullopt;
    if (!seed) {
        qCWarning(lcPreferences) << "UserDefaults-SKP.plist is not a readable dictionary, nothing seeded:"
                                 << (plist ? QStringLiteral("other top level") : error);
        return;
    }
    // One write for the whole seed: a first start copies dozens of keys.
    if (!m_settings->seedMissing(*seed))
        m_defaults.synchronize();
}

// ---- window and panes ---------------------------------------------------------------------------

QMainWindow *PreferenceController::window()
{
    // Built on first use and then kept: closing only hides the window, so the panes and their
    // state survive until the controller is destroyed.
    if (!m_window)
        loadWindow();
    return m_window.get();
}

// The order matters. The panes must sit in their tabs before the heights and the common width are
// measured, and the animation must exist before adjustWindowHeight() runs at the end, because that
// function stops it even for a hidden window.
void PreferenceController::loadWindow()
{
    m_window = std::make_unique<QMainWindow>();
    m_ui = std::make_unique<Ui::PreferenceController>();
    m_ui->setupUi(m_window.get());
    m_window->setWindowTitle(localized(QStringLiteral("Preferences")));

    struct Item {
        QAction *action;
        const char *label;
        QIcon icon;
        void (PreferenceController::*select)();
    };
    // All five drawn alike, at the toolbar's size and the screen's scale, so they match and line up.
    using ToolbarImages::image;
    const Item items[] = {
        {m_ui->generalToolbarItem, "General", image(QStringLiteral("ToolbarGeneral")), &PreferenceController::generalPane},
        {m_ui->displayToolbarItem, "Notes", image(QStringLiteral("PinSample1")), &PreferenceController::displayPane},
        {m_ui->skpToolbarItem, "Skiffpane", image(QStringLiteral("ToolbarSKP")), &PreferenceController::skpSizePane},
        {m_ui->keyBindingToolbarItem, "Key Binding", image(QStringLiteral("KeyBinding")),
         &PreferenceController::keyBindingPane},
        {m_ui->infoToolbarItem, "Information", image(QStringLiteral("ToolbarInfo")), &PreferenceController::infoPane},
    };
    m_ui->toolbar->setIconSize(QSize(32, 32));
    auto *group = new QActionGroup(m_window.get());
    // Checking one action unchecks the others; adjustWindowHeight() relies on this when it takes
    // the first checked action for the shown pane.
    group->setExclusive(true);
    for (const Item &item : items) {
        item.action->setText(localized(QString::fromLatin1(item.label)));
        item.action->setIcon(item.icon);
        group->addAction(item.action);
        // setChecked() does not emit triggered, so selectPane() can check an action without coming
        // back through here.
        connect(item.action, &QAction::triggered, this, item.select);
    }

    // The panes go into tabs 0 to 4; each tab is as tall as its pane wants.
    m_general = new PreferenceGeneralViewController(*m_settings, m_bundle, m_paneServices);
    m_notes = new PreferenceNotesViewController(*m_settings, m_bundle, m_paneServices);
    m_skp = new PreferenceSKPViewController(*m_settings, m_bundle, m_paneServices);
    m_keyBinding = new PreferenceKeyBindingViewController(*m_settings, m_bundle, m_paneServices);
    m_info = new PreferenceInfoViewController(*m_settings, m_bundle, m_paneServices);
    QWidget *panes[] = {m_general, m_notes, m_skp, m_keyBinding, m_info};
    for (int i = 0; i < 5 && i < m_ui->tabView->count(); ++i) {
        QWidget *tab = m_ui->tabView->widget(i);
        auto *layout = new QVBoxLayout(tab);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(panes[i]);
        // Measured once; later height changes use this number and do not ask the layout again.
        m_paneHeights[i] = tab->sizeHint().height();
    }
    // One width for every pane (the widest one's), so that only the height changes between them.
    m_window->setFixedWidth(m_window->sizeHint().width());
    sizeTabs();
    // Slots run in the order they were connected, so the tabs' size policies already suit the new
    // tab when the next slot works out the height.
    connect(m_ui->tabView, &QStackedWidget::currentChanged, this, [this] { sizeTabs(); });
    connect(m_ui->tabView, &QStackedWidget::currentChanged, this, [this] { adjustWindowHeight(); });
    // Escape closes the window, as it does a dialog.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), m_window.get());
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, m_window.get(), &QWidget::close);
    m_heightAnimation = new QVariantAnimation(m_window.get());
    m_heightAnimation->setDuration(kHeightAnimationMs);
    m_heightAnimation->setEasingCurve(QEasingCurve::InOutQuad);
    // The value can also change while new start and end values are set on a stopped animation;
    // only the steps of a running one may move the window.
    connect(m_heightAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        if (m_heightAnimation->state() == QAbstractAnimation::Running)
            placeWindow(value.toInt());
    });
    // Reached only when the animation runs to its end, not when stop() cuts it short. The shown
    // tab gets its size policy back, and the final height becomes the window's minimum as well.
    connect(m_heightAnimation, &QVariantAnimation::finished, this, [this] {
        sizeTabs();
        setWindowHeight(m_heightAnimation->endValue().toDouble());
    });

    m_selectedTabIndex = 0;
    m_ui->tabView->setCurrentIndex(0);
    m_ui->generalToolbarItem->setChecked(true);
    updateToolbar();
    // Called by hand because setCurrentIndex(0) emits nothing when tab 0 is already the current
    // one. The General action has to be checked by now, as the height is looked up through it.
    adjustWindowHeight();
}

// Like the other pane getters below, this does not build the window; call window() first to be
// sure of a pane.
PreferenceGeneralViewController *PreferenceController::generalViewController() const
{
    return m_general;
}

PreferenceNotesViewController *PreferenceController::dogcowViewController() const
{
    return m_notes;
}

PreferenceSKPViewController *PreferenceController::skpViewController() const
{
    return m_skp;
}

PreferenceKeyBindingViewController *PreferenceController::keyBindingViewController() const
{
    return m_keyBinding;
}

PreferenceInfoViewController *PreferenceController::infoViewController() const
{
    return m_info;
}

// Puts the same actions back in a fixed order: four panes, a stretching space, then Information at
// the far end. clear() only takes the actions off the toolbar, so the checked one stays checked.
void PreferenceController::updateToolbar()
{
    if (!m_window)
        return;
    QToolBar *toolbar = m_ui->toolbar;
    // Painting is held back so that the emptied toolbar does not flicker.
    toolbar->setUpdatesEnabled(false);
    toolbar->clear();
    toolbar->addAction(m_ui->generalToolbarItem);
    toolbar->addAction(m_ui->displayToolbarItem);
    toolbar->addAction(m_ui->skpToolbarItem);
    toolbar->addAction(m_ui->keyBindingToolbarItem);
    if (!m_flexibleSpaceItem) {
        // Made once: the toolbar hands its widget back on every rebuild.
        m_flexibleSpaceItem = new QWidgetAction(m_window.get());
        auto *flexibleSpace = new QWidget;
        flexibleSpace->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        m_flexibleSpaceItem->setDefaultWidget(flexibleSpace);
    }
    toolbar->addAction(m_flexibleSpaceItem);
    toolbar->addAction(m_ui->infoToolbarItem);
    toolbar->setUpdatesEnabled(true);
}

// The action is checked before the tab changes, because the tab change runs adjustWindowHeight(),
// which finds the pane by its checked action. The index must be 0 to 4 and follows the order of
// the tabs.
void PreferenceController::selectPane(int index)
{
    (void)window();
    QAction *items[] = {m_ui->generalToolbarItem, m_ui->displayToolbarItem, m_ui->skpToolbarItem,
                        m_ui->keyBindingToolbarItem, m_ui->infoToolbarItem};
    items[index]->setChecked(true);
    setSelectedTabIndex(index);
}

void PreferenceController::generalPane()
{
    selectPane(0);
}

void PreferenceController::displayPane()
{
    selectPane(1);
}

void PreferenceController::skpSizePane()
{
    selectPane(2);
}

// The pane exists only once the window is built, hence window() before updateView(). The view is
// refreshed before it comes to the front.
void PreferenceController::keyBindingPane()
{
    (void)window();
    m_keyBinding->updateView();
    selectPane(3);
}

void PreferenceController::infoPane()
{
    selectPane(4);
}

// Ignores an index outside 0 to 4. It moves only the tab and leaves the toolbar alone;
// selectPane() is the way to change both together.
void PreferenceController::setSelectedTabIndex(int index)
{
    if (index < 0 || index > 4)
        return;
    m_selectedTabIndex = index;
    if (m_window && m_ui->tabView->currentIndex() != index)
        m_ui->tabView->setCurrentIndex(index);
}

// Runs on each tab change and at the start and end of a height animation. A tab with the Ignored
// policy has no say in the window's size, while Preferred lets its pane count.
void PreferenceController::sizeTabs()
{
    // Only the shown tab holds the window's minimum size, so that a short pane gets a short window;
    // while the height moves none does, or a taller pane would make the window jump.
    const bool moving = m_heightAnimation && m_heightAnimation->state() == QAbstractAnimation::Running;
    for (int i = 0; i < m_ui->tabView->count(); ++i) {
        const bool holds = !moving && i == m_ui->tabView->currentIndex();
        m_ui->tabView->widget(i)->setSizePolicy(holds ? QSizePolicy::Preferred : QSizePolicy::Ignored,
                                                holds ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    }
}

// Takes the remembered height of the pane whose action is checked and adds the allowance. With a
// pane of 400, a visible window 330 tall animates from 330 to 490.
void PreferenceController::adjustWindowHeight()
{
    if (!m_window)
        return;
    const QAction *items[] = {m_ui->generalToolbarItem, m_ui->displayToolbarItem, m_ui->skpToolbarItem,
                              m_ui->keyBindingToolbarItem, m_ui->infoToolbarItem};
    for (int i = 0; i < 5; ++i) {
        if (!items[i]->isChecked())
            continue;
        const double height = m_paneHeights[i] + kWindowHeightAllowance;
        // A window on the screen grows or shrinks to the new pane; a hidden one takes it at once.
        if (!m_window->isVisible() || kHeightAnimationMs <= 0 || std::lround(height) == m_window->height()) {
            // An animation still running would go on overwriting the height set on the next line.
            m_heightAnimation->stop();
            setWindowHeight(height);
            return;
        }
        // Stopped before the start value is taken, so a second change in mid-move goes on from the
        // height the window has at that moment.
        m_heightAnimation->stop();
        m_heightAnimation->setStartValue(m_window->height());
        m_heightAnimation->setEndValue(static_cast<int>(std::lround(height)));
        m_heightAnimation->start();
        // Must come after start(): sizeTabs() asks whether the animation is running, and only then
        // releases the shown tab too.
        sizeTabs();
        return;
    }
}

bool PreferenceController::isAnimatingHeight() const
{
    return m_heightAnimation && m_heightAnimation->state() == QAbstractAnimation::Running;
}

// Fixes the height for good, with the minimum raised or lowered to match. Animation steps use
// placeWindow() instead, which leaves a smaller minimum as it is.
void PreferenceController::setWindowHeight(double height)
{
    if (!m_window)
        return;
    // The window may be no shorter than the pane it shows now; the layouts would still hold the
    // height of the pane shown before.
    const int newHeight = static_cast<int>(std::lround(height));
    m_window->setMinimumHeight(newHeight);
    placeWindow(newHeight);
}

void PreferenceController::placeWindow(int height)
{
    // The minimum left by a taller pane would stop the window from shrinking. Going from 490 to
    // 390, each step below the old minimum takes it down along with the height; growing never
    // needs this.
    if (m_window->minimumHeight() > height)
        m_window->setMinimumHeight(height);
    // The top edge and the width stay; on screen (y down) that is the same top with a new height.
    const QRect frame = m_window->geometry();
    m_window->setGeometry(frame.x(), frame.y(), frame.width(), height);
}

void PreferenceController::openPreferences()
{
    QMainWindow *w = window();
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame = w->frameGeometry();
        // Done on each call, so a window the user has moved comes back to the middle of the free
        // screen area.
        frame.moveCenter(screen->availableGeometry().center());
        w->move(frame.topLeft());
    }
    // One above normal: the flag is set on the widget so that it is kept when the widget
    // creates or recreates its native window.
    w->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // Forces the native window into being; before that windowHandle() is null and there is nothing
    // to set a level on.
    w->winId();
    platform::setWindowLevel(w->windowHandle(), CGWindowLevelForKey(WindowLevelKey::Normal) + 1);
    w->show();
    w->raise();
    w->activateWindow();
}

QString PreferenceController::editLabel() const
{
    return localized(QStringLiteral("editLabel"));
}

QString PreferenceController::localized(const QString &key) const
{
    return m_bundle.localizedString(key, m_bundle.localizedString(key), QStringLiteral("Preferences"));
}

// ---- services -----------------------------------------------------------------------------------

qint64 PreferenceController::windowLevelForAnchor(KTAnchor anchor) const
{
    const int normal = CGWindowLevelForKey(WindowLevelKey::Normal);
    const int aboveMenuBar = CGWindowLevelForKey(WindowLevelKey::MainMenu) + 4;
    const int belowDock = CGWindowLevelForKey(WindowLevelKey::Dock) - 2;
    // The checks go from strongest to weakest. With floating off nothing else counts, and the top
    // edge goes above the menu bar whatever the Dock does. For the other edges, a hidden Dock or
    // the setting below puts the window under the Dock's level.
    if (!m_settings->floatOnTop())
        return normal;
    if (anchor == KTAnchorTop)
        return aboveMenuBar;
    // Without a callback the Dock counts as not hidden, and the setting decides.
    if (m_dockIsHidden && m_dockIsHidden())
        return belowDock;
    if (m_settings->edgeBelowMenuBar())
        return belowDock;
    return aboveMenuBar;
}

double PreferenceController::transparency() const
{
    // The value for a window that is not collapsed.
    return m_settings->transparency(false);
}

double PreferenceController::transparency(bool collapsed) const
{
    return m_settings->transparency(collapsed);
}

// A stored font name wins over a stored family. A name that is not installed gives nothing;
// neither the family nor the application font is tried in its place. Only when neither is stored
// does the application font come back, and then at the fixed standard size, whatever size the
// settings hold.
std::optional<QFont> PreferenceController::defaultFont() const
{
    const std::optional<QString> name = m_settings->defaultFontName();
    const std::optional<QString> family = m_settings->defaultFontFamilyName();
    double size = static_cast<double>(m_settings->defaultFontPointSize());
    if (size <= 0) {
        // A font asked for at size 0 gets the user's standard size.
        const double appSize = QGuiApplication::font().pointSizeF();
        size = appSize > 0 ? appSize : kUserFontSize;
    }
    if (name)
        return FontLookup::fontNamed(*name, size);
    if (family)
        return FontLookup::fontNamed(*family, size);
    QFont user = QGuiApplication::font();
    user.setPointSizeF(kUserFontSize);
    return user;
}

std::optional<platform::Color> PreferenceController::defaultTextColor() const
{
    const std::optional<QString> stored = m_settings->defaultFontColor();
    if (!stored)
        return std::nullopt;
    return CGColorAdditions::colorWithHexString(*stored);
}

// One panel serves every notice, made on first use. A later notice therefore replaces the text of
// the one before it.
QWidget *PreferenceController::alertWindow()
{
    if (m_alertWindow)
        return m_alertWindow.get();
    auto panel = std::make_unique<QDialog>();
    m_alertUi = std::make_unique<Ui::PreferenceNoticePanel>();
    m_alertUi->setupUi(panel.get());
    // A notice must not take the focus from what the user is doing.
    panel->setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    panel->setAttribute(Qt::WA_ShowWithoutActivating);
    panel->setModal(false);
    connect(m_alertUi->doNotShowAgainButton, &QPushButton::clicked, this,
            &PreferenceController::doNotShowAgainButtonClicked);
    connect(m_alertUi->okButton, &QPushButton::clicked, this, &PreferenceController::okClicked);
    // Escape and the title bar's close button end up here without a click on either button. The
    // notice counts as answered but nothing is stored, so it can come again.
    connect(panel.get(), &QDialog::rejected, this, [this] { m_noticeKey.clear(); });
    m_alertWindow = std::move(panel);
    return m_alertWindow.get();
}

// Fills the shared panel at once but shows it only after a delay. The key names the default that
// silences this notice for good; when that is already set, nothing is touched.
void PreferenceController::showAlertWithMessgae(const QString &message, const QString &key)
{
    const QString defaultsKey = UserDefaultsKeys::preferenceAlertKey(key);
    // An answered notice must not become the current one: the panel on screen keeps its own key.
    if (m_defaults.boolForKey(defaultsKey))
        return;
    // Both buttons and the delayed block read this member: while it is empty, no notice is waiting
    // for an answer.
    m_noticeKey = defaultsKey;

    QWidget *panel = alertWindow();
    m_alertUi->alertMessageField->setText(message);
    panel->setWindowTitle(QString());
    m_alertUi->doNotShowAgainButton->setText(localized(QStringLiteral("Do not show this again")));
    m_alertUi->okButton->setText(localized(QStringLiteral("OK")));
    // After the texts are set, so that the centring below works with the final size.
    panel->adjustSize();
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame = panel->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        panel->move(frame.topLeft());
    }
    // The native window has to exist before windowHandle() can be given a level.
    panel->winId();
    platform::setWindowLevel(panel->windowHandle(), CGWindowLevelForKey(WindowLevelKey::MainMenu) + 5);

    m_noticeDelay.start(kNoticeDelayMs / 1000.0, [this] {
        // Answered in the meantime: nothing left to show.
        if (m_noticeKey.isEmpty() || !m_alertWindow)
            return;
        m_alertWindow->show();
        m_alertWindow->raise();
    });
}

// Stores true under the current notice's key, which makes showAlertWithMessgae() return early for
// it from then on. Clearing the key also calls off a show that is still waiting.
void PreferenceController::doNotShowAgainButtonClicked()
{
    if (!m_noticeKey.isEmpty())
        m_defaults.setBool(true, m_noticeKey);
    m_noticeKey.clear();
    if (m_alertWindow)
        m_alertWindow->hide();
}

void PreferenceController::okClicked()
{
    // Nothing is stored, so the same notice may return the next time it is asked for.
    m_noticeKey.clear();
    if (m_alertWindow)
        m_alertWindow->hide();
}

// Writes the setting first and the autostart entry second. If the entry cannot be changed, the
// setting is rolled back and false tells the pane that its control no longer matches.
bool PreferenceController::setLaunchOnStartup(bool launch)
{
    const QString key = QStringLiteral("KTLaunchOnStartup");
    // Read before the write below, since this is what a failure puts back.
    const QVariant previous = m_defaults.objectForKey(key);
    m_defaults.setBool(launch, key);
    const QString launcher = LoginItem::launcherIdentifierForBundleID(m_bundleID ? m_bundleID() : QString());
    if (LoginItem::setEnabled(launcher, m_launcherPath, launch))
        return true;
    qCWarning(lcPreferences).noquote() << QStringLiteral("Couldn't change the setting.");
    // The setting mirrors the login item, so it goes back to what it was.
    m_defaults.setObject(previous, key);
    return false;
}

void PreferenceController::setIconSize(double size)
{
    // NaN would pass through the clamp below, and turning it into an integer is undefined.
    if (!std::isfinite(size)) {
        qCWarning(lcPreferences) << "ignoring an icon size that is not a number";
        return;
    }
    const double limit = static_cast<double>(std::numeric_limits<int>::max());
    // Cuts off the fraction and limits the size before the conversion: 48.9 is stored as 48, and
    // 1e12 as 2147483647.
    m_defaults.setInteger(static_cast<qint64>(std::clamp(std::trunc(size), -limit, limit)),
                          QStringLiteral("SKPIconSize"));
    // Emitted even when the stored number stays the same.
    emit iconSizeDidChange();
}

// Accepts a local file by its exact name, upper and lower case included, in whatever folder it
// lies. It serves twice: to enable files in the panel and to check the answer that comes back.
bool PreferenceController::panel(const QFileDialog *, const QUrl &url) const
{
    return url.isLocalFile() && QFileInfo(url.toLocalFile()).fileName() == kFinderPreferencesName;
}

// One step of the Finder set-up. Cancelling, a wrong name or a file that is not a property list
// ends the chain: next is not called and a bookmark stored earlier stays. Once the file is
// accepted, next runs even if no bookmark could be made.
void PreferenceController::runFinderPanel(const QString &messageKey, const QString &folder,
                                          const QString &bookmarkKey, std::function<void()> next)
{
    OpenPanelRequest request;
    request.message = localized(messageKey);
    request.prompt = localized(QStringLiteral("Select"));
    request.directory = QDir::home().filePath(folder);
    request.parent = window();
    request.shouldEnableURL = [this](const QUrl &url) { return panel(nullptr, url); };
    // The runner may return before the user has chosen, so the key and the next step are copied
    // into the callback.
    m_openPanelRunner(request, [this, bookmarkKey, next = std::move(next)](std::optional<QString> chosen) {
        if (!chosen)
            return;
        // Checked again because the runner can hand back any path; the filter only governs what
        // the panel lets the user pick.
        if (!panel(nullptr, QUrl::fromLocalFile(*chosen))) {
            qCWarning(lcPreferences) << "not a Finder preference file:" << *chosen;
            return;
        }
        QString error;
        platform::PlistReadOptions options;
        options.maxBytes = kMaxFinderPreferencesSize;
        // Read only to prove that it parses within the size limit. The contents are dropped, and
        // what is kept is the bookmark.
        if (!platform::readPropertyListFile(*chosen, &error, options)) {
            qCWarning(lcPreferences) << "the chosen Finder preference file is not a property list:" << *chosen
                                     << error;
            return;
        }
        if (const std::optional<QByteArray> bookmark = platform::Bookmark::create(*chosen, &error)) {
            m_defaults.setObject(*bookmark, bookmarkKey);
        } else {
            qCWarning(lcPreferences) << "cannot make a bookmark of" << *chosen << error;
            // An older bookmark could stand for a different file than the one just chosen, so it
            // is not left behind.
            m_defaults.removeObjectForKey(bookmarkKey);
        }
        next();
    });
}

// Shows the preferences window first, because the panels are sheets on it. The second panel
// follows only when the first one ended with an accepted file.
void PreferenceController::openFinderPreferences()
{
    openPreferences();
    runFinderPanel(QStringLiteral("Enabling Finder Tag 1"), QStringLiteral("Library/SyncedPreferences"),
                   QStringLiteral("FinderTagBookmark"), [this] {
                       // This runs while the first panel is still reporting its result, so the
                       // second one waits a moment before it opens.
                       m_secondPanelDelay.start(kSecondPanelDelayMs / 1000.0, [this] { selectFinderPreferences(); });
                   });
}

void PreferenceController::selectFinderPreferences()
{
    runFinderPanel(QStringLiteral("Enabling Finder Tag 2"), QStringLiteral("Library/Preferences"),
                   QStringLiteral("FinderPreferences"), [this] {
                       // The defaults are synchronized before the tags are initialized, so both
                       // choices are handed over by then.
                       m_defaults.synchronize();
                       if (m_tagsInitializer)
                           m_tagsInitializer();
                   });
}
