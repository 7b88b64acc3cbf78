// SPDX-License-Identifier: GPL-3.0-or-later
#include "preferences/preferencepanes.h"

#include "appsupport/ovmanager.h"
#include "framework/cgcoloradditions.h"
#include "platform/data/bundle.h"
#include "platform/data/userdefaults.h"
#include "platform/text/rtfd.h"
#include "platform/text/textdocumentconverter.h"
#include "settings/preferenceslog.h"
#include "settings/settings.h"
#include "settings/userdefaultskeys.h"
#include "preferences/edgeeditor.h"
#include "preferences/preferencepopovers.h"
#include "preferences/shortcutrecorder.h"
#include "themes/titletheme.h"
#include "themes/ui/customisecolourviewcontroller.h"

#include "ui_preferencegeneralviewcontroller.h"
#include "ui_preferenceinfoviewcontroller.h"
#include "ui_preferencekeybindingviewcontroller.h"
#include "ui_preferencenotesviewcontroller.h"
#include "ui_preferenceskpviewcontroller.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFontInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QSignalBlocker>
#include <QTextCursor>

#include <algorithm>
#include <cmath>

namespace {

// The strings from here on are the names the values are stored under, so changing one loses what
// users have saved. A control's binding and the getter or setter beside it must name the same key.
const QString kFloatOnTopKey = QStringLiteral("KTFloatOnTop");
const QString kEdgeBelowMenuBarKey = QStringLiteral("KTEdgeBelowMenuBar");
const QString kUsesICloudKey = QStringLiteral("KTDefaultUsesICloud");
const QString kHeaderWindowSizeKey = QStringLiteral("HeaderWindowSize");
const QString kThemeTagKey = QStringLiteral("KTSKPThemeSelectedTag");
const QString kOpacityKey = QStringLiteral("KTSKPOpacity");
// The alert reset waits for the alert's own window to be gone.
constexpr int kICloudResetDelayMs = 100;
// The low four bits of a stored edge mask are the ones used here. They are cut out both when a
// mask is read and when it is written: 0x1B goes to the editor as 0xB, and only 0xB is stored
// again.
constexpr quint32 kEdgeBits = 0xF;

// Brings a path into a form that can be compared with ==. An existing path has its links, "." and
// ".." resolved. canonicalFilePath() gives an empty string for a path that does not exist, so such
// a path is only tidied as text: "/a/b/../c" becomes "/a/c", with links left as they are.
QString canonical(const QString &path)
{
    const QString resolved = QFileInfo(path).canonicalFilePath();
    return resolved.isEmpty() ? QDir::cleanPath(path) : resolved;
}

} // namespace

// ---- base ---------------------------------------------------------------------------------------

PreferencePaneBase::PreferencePaneBase(Settings &settings, const platform::Bundle &bundle,
                                       PreferencePaneServices &services, QWidget *parent)
    : QWidget(parent),
      m_settings(settings),
      m_bundle(bundle),
      m_services(services)
{
}

// The program-wide lookup is the inner call, so it runs every time, and its result is handed over
// as the text to use when the "Preferences" table has no entry.
QString PreferencePaneBase::localized(const QString &key) const
{
    // The panes' own table first, then the program's.
    return m_bundle.localizedString(key, m_bundle.localizedString(key), QStringLiteral("Preferences"));
}

// Treats the texts set in the form as lookup keys and replaces them with their translations. It
// has to run after setupUi(), which creates the widgets it searches for, and once per pane: a
// second run would look up texts that are already translated.
void PreferencePaneBase::localizeTexts()
{
    // findChildren() searches the whole tree below the pane, so labels nested in group boxes are
    // reached too.
    for (QLabel *label : findChildren<QLabel *>()) {
        if (!label->text().isEmpty())
            label->setText(localized(label->text()));
    }
    // QAbstractButton covers push buttons, check boxes and radio buttons alike. Buttons without a
    // text are passed over.
    for (QAbstractButton *button : findChildren<QAbstractButton *>()) {
        if (!button->text().isEmpty())
            button->setText(localized(button->text()));
    }
    for (QGroupBox *box : findChildren<QGroupBox *>())
        box->setTitle(localized(box->title()));
}

// ---- General ------------------------------------------------------------------------------------

PreferenceGeneralViewController::PreferenceGeneralViewController(Settings &settings, const platform::Bundle &bundle,
                                                                 PreferencePaneServices &services, QWidget *parent)
    : PreferencePaneBase(settings, bundle, services, parent),
      m_ui(std::make_unique<Ui::PreferenceGeneralViewController>())
{
    // setupUi() fills the pointers in m_ui and makes the widgets children of this pane, so nothing
    // may touch m_ui's widgets before it.
    m_ui->setupUi(this);
    localizeTexts();
    // Comes after localizeTexts() so that the column is laid out with the translated texts, not
    // the keys.
    PreferencePane::alignColumn({m_ui->autoHideBox, m_ui->foldingEffectBox});
    using PreferencePane::bindCheckBox;
    // Reading and writing go through the pane's own methods here, because the state shown is more
    // than the plain boolean under the key: see floatOnTop() and edgeBelowMenuBar().
    bindCheckBox(m_ui->floatOnTopBox, m_settings, kFloatOnTopKey, [this] { return floatOnTop(); },
                 [this](bool on) { setFloatOnTop(on); });
    bindCheckBox(m_ui->edgeBelowMenuBarBox, m_settings, kEdgeBelowMenuBarKey, [this] { return edgeBelowMenuBar(); },
                 [this](bool on) { setEdgeBelowMenuBar(on); });
    // Below the menu bar only means something while tabs float.
    const auto enableBelowMenuBar = [this] { m_ui->edgeBelowMenuBarBox->setEnabled(floatOnTop()); };
    // Called once by hand for the state at opening; after that the connection keeps it current.
    // The lambda ignores which key changed, so it runs on every settings change and must stay
    // cheap.
    enableBelowMenuBar();
    connect(&m_settings, &Settings::valueChanged, this, enableBelowMenuBar);
    // These boxes map straight to a key, with no getter or setter of their own. A new plain option
    // needs just one more pair here.
    for (const auto &[box, key] : {std::pair{m_ui->autoHideBox, "KTAutoHide"},
                                   {m_ui->canJoinAllSpacesBox, "KTCanJoinAllSpaces"},
                                   {m_ui->showInMissionControlBox, "KTShowInMissionControl"},
                                   {m_ui->expandWithMouseOverBox, "KTExpandWithMouseOver"},
                                   {m_ui->bubblePreviewBox, "KTBubblePreview"},
                                   {m_ui->foldingEffectBox, "KTFoldingEffect"},
                                   {m_ui->closeWhenInactiveBox, "KTCloseWhenInactive"},
                                   {m_ui->miniMenuIconBox, "KTMiniMenuIcon"}})
        bindCheckBox(box, m_settings, QString::fromLatin1(key));
    // The login item stores the key itself, and only when the switch worked.
    bindCheckBox(m_ui->launchOnStartupBox, m_settings, QStringLiteral("KTLaunchOnStartup"), {}, [this](bool on) {
        if (m_services.setLaunchOnStartup)
            m_services.setLaunchOnStartup(on);
    });
    m_ui->bubblePreviewBox->setToolTip(localized(QStringLiteral("bubblePreviewTooltip")));
    m_ui->launchOnStartupBox->setToolTip(localized(QStringLiteral("launchOnStartupTooltip")));
    m_ui->foldingEffectBox->setToolTip(localized(QStringLiteral("foldingEffectTooltip")));
    m_ui->expandWithMouseOverBox->setToolTip(localized(QStringLiteral("expandWithMouseTooltip")));
    // X desktops have no overview our windows could opt out of: the box says so rather than lie.
    m_ui->showInMissionControlBox->setEnabled(false);
    m_ui->showInMissionControlBox->setToolTip(localized(QStringLiteral("showInMissionControlTooltip")));
    // Offered once the program has edge choosers to open.
    m_ui->editEdgesButton->setEnabled(bool(m_services.makeEdgeEditor));
    // The service behind the button is checked again in editEdges(), as the enabled state above is
    // worked out only once, when the pane is built.
    connect(m_ui->editEdgesButton, &QPushButton::clicked, this, &PreferenceGeneralViewController::editEdges);
    connect(m_ui->autoHideSpeedButton, &QPushButton::clicked, this, [this] { autoHideSpeed(m_ui->autoHideSpeedButton); });
    connect(m_ui->foldingAnimationSpeedButton, &QPushButton::clicked, this,
            [this] { foldingAnimationSpeed(m_ui->foldingAnimationSpeedButton); });
    // A screen that comes or goes shifts the screen indexes the masks are stored under.
    connect(qGuiApp, &QGuiApplication::screenAdded, this, &PreferenceGeneralViewController::endEditors);
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, &PreferenceGeneralViewController::endEditors);
}

// Editors still open are ended here, while the settings, the services and this class's slots can
// still be used. Left to the base class, they would be deleted as plain children and their masks
// would not be stored.
PreferenceGeneralViewController::~PreferenceGeneralViewController()
{
    endEditors();
}

// Read as an integer, so any stored number other than 0 counts as on, for example 2.
// setFloatOnTop() writes a plain boolean.
bool PreferenceGeneralViewController::floatOnTop() const
{
    return m_settings.integerValue(kFloatOnTopKey) != 0;
}

void PreferenceGeneralViewController::setFloatOnTop(bool on)
{
    m_settings.setBool(kFloatOnTopKey, on);
}

// While tabs do not float this is true whatever is stored, and the stored choice is left
// untouched. With floating off and the key false it gives true; turn floating on and it gives
// false again.
bool PreferenceGeneralViewController::edgeBelowMenuBar() const
{
    return !floatOnTop() || m_settings.boolValue(kEdgeBelowMenuBarKey);
}

void PreferenceGeneralViewController::setEdgeBelowMenuBar(bool on)
{
    m_settings.setBool(kEdgeBelowMenuBarKey, on);
}

// Opens one editor per screen, each started with that screen's stored mask. The editors are
// collected in m_editors until edgeClickSettingViewControllerDidEnd() or finishEditors() takes
// them out.
void PreferenceGeneralViewController::editEdges()
{
    // Choosers of an earlier call would otherwise stay over every screen with nothing to end them.
    endEditors();
    if (!m_services.makeEdgeEditor)
        return;
    // Puts the primary screen first, so index 0 is the primary one and the others keep their
    // order. With screens A, B, C and B primary the list becomes B, A, C, and the mask at index 1
    // belongs to A. Changing this order would attach stored masks to other screens.
    QList<QScreen *> screens = QGuiApplication::screens();
    if (QScreen *primary = QGuiApplication::primaryScreen(); primary && screens.removeOne(primary))
        screens.prepend(primary);
    for (int i = 0; i < screens.size(); ++i) {
        const auto mask = static_cast<quint32>(m_settings.edgeClickWindow(i));
        // The service may decline a screen by returning null. The index still advances, so the
        // screens after it keep their own numbers.
        std::unique_ptr<EdgeEditor> editor = m_services.makeEdgeEditor(screens[i], i, mask & kEdgeBits);
        if (!editor)
            continue;
        // Ownership moves from the unique_ptr to the Qt parent. From here on the editor goes
        // through deleteLater(), or along with the pane.
        EdgeEditor *raw = editor.release();
        raw->setParent(this);
        connect(raw, &EdgeEditor::ended, this, &PreferenceGeneralViewController::edgeClickSettingViewControllerDidEnd);
        m_editors.append(raw);
    }
}

// Stores the finished editor's mask under its screen number, then ends the rest. The same slot
// runs again for each editor that finishEditors() closes and that reports back; m_endingEditors
// then keeps it from starting another round.
void PreferenceGeneralViewController::edgeClickSettingViewControllerDidEnd(EdgeEditor *editor)
{
    m_settings.setEdgeClickWindow(editor->screenNumber(), static_cast<qint64>(editor->edgeMask() & kEdgeBits));
    m_editors.removeOne(editor);
    // The editor is still in the middle of sending its signal, so it must not be deleted directly.
    // deleteLater() waits until control is back in the event loop.
    editor->deleteLater();
    if (!m_endingEditors)
        finishEditors();
}

// Does nothing when no editor is open, so edgesUpdated is not called for a mere screen change or
// when the pane closes.
void PreferenceGeneralViewController::endEditors()
{
    if (!m_editors.isEmpty())
        finishEditors();
}

// Runs even when m_editors is already empty, as after the last editor's own end, because
// edgesUpdated still has to be called. With three editors, ending one leaves two to be closed
// here, and edgesUpdated comes once, after all the reported masks are stored.
void PreferenceGeneralViewController::finishEditors()
{
    // Ending one ends them all. The list is taken first, so an editor that never reports cannot
    // keep it going, and is let go all the same.
    m_endingEditors = true;
    // The loop walks this copy because done() can lead back into the slot, which removes entries
    // from m_editors.
    const QList<EdgeEditor *> editors = std::exchange(m_editors, {});
    for (EdgeEditor *editor : editors)
        editor->done();
    // Editors that reported have had deleteLater() called already. They still exist at this point,
    // since deletion waits for the event loop, and asking twice does no harm in Qt.
    for (EdgeEditor *editor : editors)
        editor->deleteLater();
    m_endingEditors = false;
    if (m_services.edgesUpdated)
        m_services.edgesUpdated();
}

// Tag 0 marks the hide speed and tag 1 the fold speed. sliderViewControllerDidChange() tells them
// apart by that number alone, so the tags here and there must agree.
void PreferenceGeneralViewController::autoHideSpeed(QWidget *sender)
{
    showDurationPopover(sender, 0, m_settings.hideAnimationSpeed());
}

void PreferenceGeneralViewController::foldingAnimationSpeed(QWidget *sender)
{
    showDurationPopover(sender, 1, m_settings.foldAnimationSpeed());
}

// Shared by both speed buttons. The value is a duration in seconds between 0 and 0.5, so a larger
// number means a slower animation.
void PreferenceGeneralViewController::showDurationPopover(QWidget *sender, int tag, double seconds)
{
    auto *slider = new SliderViewController;
    slider->setTitle(localized(QStringLiteral("Animation Duration")));
    slider->setUnitString(localized(QStringLiteral("sec")));
    slider->setTag(tag);
    slider->setRange(0.0, 0.5);
    slider->setSliderLocation(seconds);
    // Set after the starting position, so that placing the slider does not write the value back to
    // the settings.
    slider->didChange = [this](SliderViewController *s, double value) { sliderViewControllerDidChange(s, value); };
    m_popover.show(slider, sender, true);
}

// Chooses the setting by the tag given in showDurationPopover(). Any other tag is ignored.
void PreferenceGeneralViewController::sliderViewControllerDidChange(SliderViewController *slider, double value)
{
    if (slider->tag() == 0)
        m_settings.setHideAnimationSpeed(value);
    else if (slider->tag() == 1)
        m_settings.setFoldAnimationSpeed(value);
}

// ---- Notes --------------------------------------------------------------------------------------

PreferenceNotesViewController::PreferenceNotesViewController(Settings &settings, const platform::Bundle &bundle,
                                                             PreferencePaneServices &services, QWidget *parent)
    : PreferencePaneBase(settings, bundle, services, parent),
      m_ui(std::make_unique<Ui::PreferenceNotesViewController>())
{
    // The form is built and translated before anything is bound to its controls. The folder path
    // is filled in last by showDocumentsFolder(), so it is not taken for a lookup key.
    m_ui->setupUi(this);
    localizeTexts();
    PreferencePane::alignColumn({m_ui->defaultFontLabel, m_ui->headerSizeLabel, m_ui->transparencyLabel,
                                 m_ui->backgroundColorsLabel, m_ui->clickDelayLabel, m_ui->manageThemeLabel});
    using PreferencePane::bindCheckBox;
    // The main switch turns click-to-create notes on: it shows the opposite of "KTDisableNotes".
    bindCheckBox(m_ui->mainSwitch, m_settings, QStringLiteral("KTDisableNotes"),
                 [this] { return !m_settings.boolValue(QStringLiteral("KTDisableNotes")); },
                 [this](bool on) { m_settings.setBool(QStringLiteral("KTDisableNotes"), !on); });
    bindCheckBox(m_ui->forcePlainTextBox, m_settings, QStringLiteral("forcePlainText"));
    // This switch does more than store a value: setUsesICloud() may move the notes, and it stores
    // the state once the outcome is known.
    bindCheckBox(m_ui->iCloudBox, m_settings, kUsesICloudKey, [this] { return usesICloud(); },
                 [this](bool on) { setUsesICloud(on); });
    PreferencePane::bindSlider(m_ui->headerSizeSlider, m_settings, kHeaderWindowSizeKey,
                               [this](qint64 size) { setHeaderSize(static_cast<double>(size)); });
    // Two separate conditions: the service may be absent, or it may be there and have no font to
    // give. In both cases the well keeps the font it has. The colour below works the same way.
    if (m_services.defaultFont) {
        if (const std::optional<QFont> font = m_services.defaultFont())
            m_ui->fontWell->setFont(*font);
    }
    if (m_services.defaultTextColor) {
        if (const std::optional<QColor> color = m_services.defaultTextColor())
            m_ui->fontWell->setColor(*color);
    }
    // The pane becomes the delegate only after the font and colour are filled in, so that opening
    // the pane does not go through fontWellDidChange() and store them again.
    m_ui->fontWell->setDelegate(this);
    m_ui->smallImageView->setPixmap(PreferencePane::picture(m_bundle, QStringLiteral("PinSwatchSmall")));
    m_ui->largeImageView->setPixmap(PreferencePane::picture(m_bundle, QStringLiteral("PinSwatchLarge")));
    connect(m_ui->colorsButton, &QPushButton::clicked, this, [this] { showColors(m_ui->colorsButton); });
    // Needs both services, one to pick a folder and one to move the notes there; with either
    // missing the button would lead nowhere.
    m_ui->syncLocateButton->setEnabled(bool(m_services.chooseFolder && m_services.moveDocumentsFolderWithNotes));
    connect(m_ui->syncLocateButton, &QPushButton::clicked, this, &PreferenceNotesViewController::setupForDropboxSync);
    connect(m_ui->downloadIOSButton, &QPushButton::clicked, this, [this] { downloadIOSVersion(m_ui->downloadIOSButton); });
    connect(m_ui->changeButton, &QPushButton::clicked, this, &PreferenceNotesViewController::changeDocumentsFolderPath);
    connect(m_ui->resetButton, &QPushButton::clicked, this, &PreferenceNotesViewController::resetDocumentsFolderPath);
    connect(m_ui->openButton, &QPushButton::clicked, this, &PreferenceNotesViewController::openInFinder);
    connect(m_ui->clickDelayButton, &QPushButton::clicked, this, [this] { showClickDelayPopover(m_ui->clickDelayButton); });
    connect(m_ui->transparencyButton, &QPushButton::clicked, this,
            [this] { showTransparencyPopover(m_ui->transparencyButton); });
    m_ui->manageThemeButton->setEnabled(bool(m_services.openThemeManager));
    m_ui->changeButton->setEnabled(bool(m_services.chooseFolder && m_services.moveDocumentsFolderPathTo));
    // Resetting opens no folder chooser, so the move service alone is enough, unlike for the
    // button above.
    m_ui->resetButton->setEnabled(bool(m_services.moveDocumentsFolderPathTo));
    connect(m_ui->manageThemeButton, &QPushButton::clicked, this, [this] {
        if (m_services.openThemeManager)
            m_services.openThemeManager();
    });
    showDocumentsFolder();
}

// The font well is a child widget and is deleted by the QWidget base, after this class's part is
// gone. Clearing the delegate keeps it from calling into a half-destroyed pane.
PreferenceNotesViewController::~PreferenceNotesViewController()
{
    m_ui->fontWell->setDelegate(nullptr);
}

// Stores the chosen font as family, joined name and size, followed by the colour if there is one.
void PreferenceNotesViewController::fontWellDidChange(FontWell *well)
{
    const QFont font = well->font();
    // QFontInfo describes the font the system really matched, which can differ from the one asked
    // for. The stored family and style are therefore those of the font in use.
    const QFontInfo info(font);
    const QString family = info.family();
    // The name joins family and style as the font lookup reads it back ("DejaVuSans-Bold").
    QString name = family;
    // Spaces are dropped from family and style, and a regular style adds nothing: "DejaVu Sans"
    // with "Bold Oblique" becomes "DejaVuSans-BoldOblique", while with "Regular" or no style it is
    // just "DejaVuSans".
    name.remove(u' ');
    const QString style = info.styleName();
    if (!style.isEmpty() && style.compare(QLatin1String("Regular"), Qt::CaseInsensitive) != 0)
        name += u'-' + QString(style).remove(u' ');
    m_settings.setDefaultFont(family, name, well->pointSize());
    // Without a colour the stored one stays.
    if (well->color().isValid()) {
        // The conversion can fail; the colour stored before then stays, just as it does for an
        // invalid colour.
        if (const std::optional<QString> hex = CGColorAdditions::hexadecimalValueOfAnNSColor(platform::Color::fromQColor(well->color())))
            m_settings.setDefaultFontColor(*hex);
    }
    m_settings.defaults().synchronize();
}

void PreferenceNotesViewController::showColors(QWidget *sender)
{
    auto *content = new CustomiseColourViewController;
    content->setWindowTitle(localized(QStringLiteral("Colors")));
    // Connected before the popover opens, so the first change of the colour set already reaches
    // colorSetDidChange(), which closes the popover.
    connect(content, &CustomiseColourViewController::colorSetDidChange, this,
            &PreferenceNotesViewController::colorSetDidChange);
    m_popover.show(content, sender, false);
}

void PreferenceNotesViewController::colorSetDidChange()
{
    m_popover.close();
}

// The service's size wins when it is there; the stored setting is only the fallback.
double PreferenceNotesViewController::headerSize() const
{
    return m_services.headerSize ? m_services.headerSize() : static_cast<double>(m_settings.headerWindowSize());
}

// The setting holds whole numbers, cut off and not rounded: 24.9 is stored as 24. The service is
// given the size as it came in. From the slider both are the same, as it delivers integers.
void PreferenceNotesViewController::setHeaderSize(double size)
{
    m_settings.setInteger(kHeaderWindowSizeKey, static_cast<qint64>(std::trunc(size)));
    if (m_services.setHeaderSize)
        m_services.setHeaderSize(size);
}

// False both when no account service is set and when the service reports no account.
bool PreferenceNotesViewController::iCloudEnabled() const
{
    return m_services.hasCloudAccount && m_services.hasCloudAccount();
}

// The stored wish counts only while an account is there. Without one the switch shows off, though
// the setting itself stays as it was.
bool PreferenceNotesViewController::usesICloud() const
{
    return iCloudEnabled() && m_settings.usesICloud();
}

// Shared way out when the synced storage cannot be used: shows the alert if there is a service for
// it, then puts the switch back.
void PreferenceNotesViewController::refuseICloud()
{
    if (m_services.alert) {
        m_services.alert(localized(QStringLiteral("Requires iCloud")),
                         localized(QStringLiteral("To use iCloud, please setup iCloud account and enable for this "
                                                  "application in System Preferences.")));
    }
    // The timer takes seconds, so 100 ms is passed as 0.1.
    m_iCloudReset.start(kICloudResetDelayMs / 1000.0, [this] { storeUsesICloud(false); });
}

// The single place that ends a switch: it stores the state, corrects the box and emits
// usesICloudSettled(). Paths through setUsesICloud() that wait for a move or the reset timer get
// here later, so the signal, not the return of that call, marks the end.
void PreferenceNotesViewController::storeUsesICloud(bool on)
{
    m_settings.setUsesICloud(on);
    // The switch shows the stored state even when the value stayed.
    const QSignalBlocker blocker(m_ui->iCloudBox);
    // The box is set from usesICloud() and not from the argument, so it shows off when the account
    // is missing. Signals are blocked because a toggle sent from here could lead back into
    // setUsesICloud() and start another move.
    m_ui->iCloudBox->setChecked(usesICloud());
    emit usesICloudSettled();
}

// Handles both directions of the switch. Nothing is stored before the outcome is known: a move
// reports through its callback, and a refusal goes through refuseICloud(). Every branch leads to
// storeUsesICloud() in the end, provided the pane still exists.
void PreferenceNotesViewController::setUsesICloud(bool on)
{
    if (!on) {
        // With no service to move the notes, turning off is only a change of the setting.
        if (!m_services.moveDocumentsFolderWithDialogue) {
            storeUsesICloud(false);
            return;
        }
        // The answer may come after the pane has been closed. The QPointer turns null when the
        // pane is deleted, and the callback then does nothing.
        QPointer<PreferenceNotesViewController> self(this);
        // No target folder is named when leaving the synced storage; the choice is left to the
        // service.
        m_services.moveDocumentsFolderWithDialogue(std::nullopt, window(),
                                                   localized(QStringLiteral("Migrating from iCloud Message")),
                                                   [self](bool done) {
                                                       // The value is inverted because this is the way out:
                                                       // a finished move (done is true) stores false, and a
                                                       // cancelled or failed one stores true, so the
                                                       // setting still matches where the notes are.
                                                       if (self)
                                                           self->storeUsesICloud(!done);
                                                   });
        return;
    }
    if (!iCloudEnabled() || !m_services.cloudContainerPath) {
        refuseICloud();
        return;
    }
    // Having an account does not guarantee a container, so the path is checked on its own; a
    // missing or empty one is refused like a missing account.
    const std::optional<QString> container = m_services.cloudContainerPath();
    // No container: the notes would land in the default folder with the switch saying synced.
    if (!container || container->isEmpty()) {
        refuseICloud();
        return;
    }
    const QString folder = QDir(*container).filePath(QStringLiteral("Documents"));
    if (!QDir().mkpath(folder))
        qCWarning(lcPreferences) << "could not make the synced storage's folder" << folder;
    // The notes are there already: nothing to move, and the switch says so.
    const QString current = m_services.documentsFolderPath ? m_services.documentsFolderPath() : QString();
    // Compared in canonical form, so a current folder reached through a link still counts as the
    // same place. The folder was created just before, which lets both sides be resolved fully. An
    // empty current path is not taken as a match.
    if (!current.isEmpty() && canonical(current) == canonical(folder)) {
        storeUsesICloud(true);
        return;
    }
    // The notes are elsewhere and cannot be moved, so the switch goes back to off.
    if (!m_services.moveDocumentsFolderWithDialogue) {
        storeUsesICloud(false);
        return;
    }
    QPointer<PreferenceNotesViewController> self(this);
    m_services.moveDocumentsFolderWithDialogue(folder, window(), localized(QStringLiteral("Migrating to iCloud Message")),
                                               [self](bool done) {
                                                   if (self) {
                                                       // Here the result is stored as it is: only a
                                                       // finished move turns the setting on. The path field
                                                       // is refreshed as well, since the notes may now be
                                                       // in another folder.
                                                       self->storeUsesICloud(done);
                                                       self->showDocumentsFolder();
                                                   }
                                               });
}

// Lets the user pick a folder, starting at the current one or at home when that is unknown, and
// has the service move the notes there. Cancelling arrives as an empty optional and changes
// nothing.
void PreferenceNotesViewController::changeDocumentsFolderPath()
{
    if (!m_services.chooseFolder)
        return;
    const QString start = m_services.documentsFolderPath ? m_services.documentsFolderPath() : QDir::homePath();
    QPointer<PreferenceNotesViewController> self(this);
    m_services.chooseFolder(start, window(), [self](std::optional<QString> chosen) {
        if (!self || !chosen)
            return;
        if (self->m_services.moveDocumentsFolderPathTo)
            self->m_services.moveDocumentsFolderPathTo(*chosen);
        // The field is filled from the service again and not from the chosen path, so it shows the
        // folder really in use if the move did not happen.
        self->showDocumentsFolder();
    });
}

// An empty optional is passed instead of a path, so this pane does not need to know which folder
// is the default.
void PreferenceNotesViewController::resetDocumentsFolderPath()
{
    if (m_services.moveDocumentsFolderPathTo)
        m_services.moveDocumentsFolderPathTo(std::nullopt);
    showDocumentsFolder();
}

void PreferenceNotesViewController::openInFinder()
{
    // Both services are needed. fromLocalFile() builds a proper file URL, so characters such as
    // "#" in a folder name are not read as part of the URL's syntax.
    if (m_services.openUrl && m_services.documentsFolderPath)
        m_services.openUrl(QUrl::fromLocalFile(m_services.documentsFolderPath()));
}

void PreferenceNotesViewController::showDocumentsFolder()
{
    m_ui->documentsFolderPathField->setText(m_services.documentsFolderPath ? m_services.documentsFolderPath() : QString());
}

void PreferenceNotesViewController::showClickDelayPopover(QWidget *sender)
{
    auto *content = new ClickDelayViewController(m_settings);
    content->setWindowTitle(localized(QStringLiteral("Delay")));
    m_popover.show(content, sender, true);
}

void PreferenceNotesViewController::showTransparencyPopover(QWidget *sender)
{
    auto *content = new TransparencyViewController(m_settings);
    content->setWindowTitle(localized(QStringLiteral("Transparency")));
    // localizeTexts() only reaches widgets inside the pane. This content has no parent yet, so its
    // labels are translated here, before it is shown.
    for (QLabel *label : content->findChildren<QLabel *>())
        label->setText(localized(label->text()));
    m_popover.show(content, sender, true);
}

QString PreferenceNotesViewController::dropboxBaseFolder()
{
    return QDir::home().filePath(QStringLiteral("Dropbox/Apps"));
}

// Picks a folder for the synced notes and passes it to setDropboxPathTo(), which does the move.
// Nothing changes on cancel or when the chosen folder has another name.
void PreferenceNotesViewController::setupForDropboxSync()
{
    if (!m_services.chooseFolder)
        return;
    const QString base = dropboxBaseFolder();
    // Any folder can be browsed to (the base may not exist yet); only a "Tinderleaf" one counts.
    const QString start = QFileInfo(base).isDir() ? base : QDir::homePath();
    QPointer<PreferenceNotesViewController> self(this);
    // The base is captured by value, as the callback may run after this method has returned.
    // cleanPath() removes a trailing slash first; otherwise fileName() of ".../Tinderleaf/" would
    // be empty and the right folder would be turned down. The name must match in case too.
    m_services.chooseFolder(start, window(), [self, base](std::optional<QString> chosen) {
        if (!self || !chosen || QFileInfo(QDir::cleanPath(*chosen)).fileName() != QLatin1String("Tinderleaf"))
            return;
        const QString current = self->m_services.documentsFolderPath ? self->m_services.documentsFolderPath() : QString();
        // mkpath() also succeeds when the folder is already there, so an existing base is no
        // error. Only a real failure shows the alert and stops before any notes are moved.
        if (canonical(current) != canonical(base) && !QDir().mkpath(base)) {
            if (self->m_services.alert)
                self->m_services.alert(self->localized(QStringLiteral("Couldn't create the folder")), base);
            return;
        }
        self->setDropboxPathTo(*chosen);
    });
}

// Moves the notes unless they are in that folder already, in which case a beep is the only answer.
// An unknown current folder does not count as the same, so the move goes ahead.
void PreferenceNotesViewController::setDropboxPathTo(const QString &folder)
{
    const QString current = m_services.documentsFolderPath ? m_services.documentsFolderPath() : QString();
    if (!current.isEmpty() && canonical(current) == canonical(folder)) {
        QApplication::beep();
        return;
    }
    if (m_services.moveDocumentsFolderWithNotes)
        m_services.moveDocumentsFolderWithNotes(folder);
    showDocumentsFolder();
}

// The content is given the offerIOSVersion service directly, together with texts translated here.
void PreferenceNotesViewController::downloadIOSVersion(QWidget *sender)
{
    auto *content = new ICloudDocumentHelpViewController(
        localized(QStringLiteral("iCloudDocumentSyncDescriptionLabelYosemite")),
        localized(QStringLiteral("Download iOS app")), m_services.offerIOSVersion);
    m_popover.show(content, sender, true);
}

// ---- Folder popup -------------------------------------------------------------------------------

PreferenceSKPViewController::PreferenceSKPViewController(Settings &settings, const platform::Bundle &bundle,
                                                         PreferencePaneServices &services, QWidget *parent)
    : PreferencePaneBase(settings, bundle, services, parent),
      m_ui(std::make_unique<Ui::PreferenceSKPViewController>())
{
    // Sizes, spacing, options and theme all write straight to the settings; apart from the opacity
    // popover and the alias button, this pane needs no further handling of its own.
    m_ui->setupUi(this);
    localizeTexts();
    using PreferencePane::bindCheckBox;
    using PreferencePane::bindSlider;
    using PreferencePane::bindSpinBox;
    // Open popups follow these keys' change signals.
    bindSlider(m_ui->iconSizeSlider, m_settings, QStringLiteral("SKPIconSize"));
    bindSlider(m_ui->iconSpacingSlider, m_settings, QStringLiteral("SKPIconSpacing"));
    // The range is set before the connection below. Raising a slider value under 16 to the new
    // minimum emits valueChanged, which would otherwise overwrite the stored size.
    m_ui->listSizeSlider->setRange(16, 64);
    connect(m_ui->listSizeSlider, &QSlider::valueChanged, this,
            [this](int size) { m_settings.setListSize(size); });
    {
        // Blocked so that showing the stored size does not write it back. A stored 80 is shown as
        // 64, the slider's maximum, but stays 80 until the user moves the slider. The braces end
        // the blocking right after.
        const QSignalBlocker blocker(m_ui->listSizeSlider);
        m_ui->listSizeSlider->setValue(static_cast<int>(m_settings.listSize()));
    }
    for (const auto &[box, key] : {std::pair{m_ui->useMiniSKPBox, "KTMiniSKP"},
                                   {m_ui->getOriginalIconBox, "KTGetOriginalIcon"},
                                   {m_ui->includeRevealInFinderBox, "KTIncludeRevealInFinder"},
                                   {m_ui->openFolderAliasInFinderBox, "KTOpenFolderAliasInFinder"},
                                   {m_ui->dimSmartFolderIconBox, "KTDimSmartFolderIcon"}})
        bindCheckBox(box, m_settings, QString::fromLatin1(key));
    bindSpinBox(m_ui->gridFontSizeBox, m_settings, QStringLiteral("KTSKPGridFontSize"));
    bindSpinBox(m_ui->listFontSizeBox, m_settings, QStringLiteral("KTSKPListFontSize"));
    // Both radio buttons share one key. Switching from one to the other toggles both, so each
    // setter acts only on being turned on; reacting to the off signal as well would write the tag
    // twice, with the result depending on the order.
    bindCheckBox(m_ui->themeWhiteRadioButton, m_settings, kThemeTagKey, [this] { return selectedThemeTag() == 1; },
                 [this](bool on) {
                     if (on)
                         setSelectedThemeTag(1);
                 });
    // Tested as "not 1" instead of "is 0", so exactly one button is on whatever number is stored:
    // a 2 shows as black.
    bindCheckBox(m_ui->themeBlackRadioButton, m_settings, kThemeTagKey, [this] { return selectedThemeTag() != 1; },
                 [this](bool on) {
                     if (on)
                         setSelectedThemeTag(0);
                 });
    // The same folder icon at 16 and 32 pixels marks the two ends of a size slider.
    const QIcon folder = QFileIconProvider().icon(QAbstractFileIconProvider::Folder);
    m_ui->imageViewSmall->setPixmap(folder.pixmap(16));
    m_ui->imageViewLarge->setPixmap(folder.pixmap(32));
    for (const auto &[label, name] : {std::pair{m_ui->iconSpacingSmall, "IconSpacingSmall"},
                                      {m_ui->iconSpacingLarge, "IconSpacingLarge"}})
        label->setPixmap(PreferencePane::picture(m_bundle, QString::fromLatin1(name)));
    connect(m_ui->opacityButton, &QPushButton::clicked, this, [this] { opacity(m_ui->opacityButton); });
    connect(m_ui->accessibleFoldersButton, &QPushButton::clicked, this, [this] {
        if (m_services.openAliasSolver)
            m_services.openAliasSolver();
    });
}

// Defined in this file because the unique_ptr can only delete the form class where its full type
// is known, which the ui_ headers above provide.
PreferenceSKPViewController::~PreferenceSKPViewController() = default;

qint64 PreferenceSKPViewController::selectedThemeTag() const
{
    return m_settings.integerValue(kThemeTagKey);
}

// TitleTheme gets the tag before the setting is written, so code that reacts to the key's change
// already finds the new theme there.
void PreferenceSKPViewController::setSelectedThemeTag(qint64 tag)
{
    TitleTheme::setSkpThemeSelectedTag(static_cast<int>(tag));
    m_settings.setInteger(kThemeTagKey, tag);
}

qint64 PreferenceSKPViewController::gridFontSize() const
{
    return m_settings.gridFontSize();
}

qint64 PreferenceSKPViewController::listFontSize() const
{
    return m_settings.listFontSize();
}

// Opens a slider for the opacity. It starts at 0.2 and not at 0, so a popup cannot be made
// invisible from here.
void PreferenceSKPViewController::opacity(QWidget *sender)
{
    auto *slider = new SliderViewController;
    slider->setTitle(localized(QStringLiteral("Opacity")));
    slider->setUnitString(QString());
    slider->setTag(0);
    slider->setRange(0.2, 1.0);
    slider->setSliderLocation(m_settings.floatValue(kOpacityKey));
    // Set last, for the starting position is not a change by the user and should not be stored.
    slider->didChange = [this](SliderViewController *s, double value) { sliderViewControllerDidChange(s, value); };
    m_popover.show(slider, sender, true);
}

void PreferenceSKPViewController::sliderViewControllerDidChange(SliderViewController *slider, double value)
{
    if (slider->tag() == 0)
        m_settings.setFloat(kOpacityKey, value);
}

// ---- Key Binding --------------------------------------------------------------------------------

PreferenceKeyBindingViewController::PreferenceKeyBindingViewController(Settings &settings,
                                                                       const platform::Bundle &bundle,
                                                                       PreferencePaneServices &services,
                                                                       QWidget *parent)
    : PreferencePaneBase(settings, bundle, services, parent),
      m_ui(std::make_unique<Ui::PreferenceKeyBindingViewController>())
{
    // Texts are translated first, since alignRecorders() at the end measures the labels.
    m_ui->setupUi(this);
    localizeTexts();
    // Recorders are numbered from 1 to 4, both in shortcutControl() and in the settings keys. The
    // value is loaded before the signal is connected, so loading it does not store it again.
    for (int i = 1; i <= 4; ++i) {
        ShortcutRecorder *recorder = shortcutControl(i);
        recorder->setServices(&m_services.shortcuts);
        // A stored value that is no shortcut (a hand edit) leaves the recorder empty.
        recorder->setValue(m_settings.value(UserDefaultsKeys::shortcutKey(i)));
        connect(recorder, &ShortcutRecorder::shortcutChanged, this, &PreferenceKeyBindingViewController::shortcutDidChange);
    }
    // The items must be in place before the box is bound, because an empty combo box has no entry
    // that could be selected.
    m_ui->newNoteLocationBox->addItems(contents());
    PreferencePane::bindComboBox(m_ui->newNoteLocationBox, m_settings, QStringLiteral("KTDefaultNewNoteAnchor"));
    alignRecorders();
}

// Works from size hints, so it has to run after the translated texts and the recorders' values are
// set. The widths are fixed from then on and do not follow later text changes.
void PreferenceKeyBindingViewController::alignRecorders()
{
    // The four recorders in one column of one width, the New Note one inside its group included:
    // the labels outside the group are wider by the group's inset.
    QLabel *outside[] = {m_ui->bringAllToFrontLabel, m_ui->expandAllLabel, m_ui->findNotesLabel};
    QLabel *inside[] = {m_ui->newNoteLabel, m_ui->newNoteLocationLabel};
    // The widest of all five labels sets the width. Say it is 120 and the group's inset is 12:
    // labels inside get 120, labels outside 132. As the inside ones start 12 further right, all of
    // them end at the same place.
    int width = 0;
    for (QLabel *label : outside)
        width = std::max(width, label->sizeHint().width());
    for (QLabel *label : inside)
        width = std::max(width, label->sizeHint().width());
    // The inset is the group box's own left margin plus that of its layout. A box without a layout
    // adds nothing for the second part.
    const int inset = m_ui->noteOptionBox->contentsMargins().left() +
                      (m_ui->noteOptionBox->layout() ? m_ui->noteOptionBox->layout()->contentsMargins().left() : 0);
    for (QLabel *label : outside)
        label->setFixedWidth(width + inset);
    for (QLabel *label : inside)
        label->setFixedWidth(width);
    int recorderWidth = 0;
    for (int i = 1; i <= 4; ++i)
        recorderWidth = std::max(recorderWidth, shortcutControl(i)->sizeHint().width());
    for (int i = 1; i <= 4; ++i)
        shortcutControl(i)->setFixedWidth(recorderWidth);
}

PreferenceKeyBindingViewController::~PreferenceKeyBindingViewController() = default;

// Gives each recorder its own current value again. The settings are not read here.
void PreferenceKeyBindingViewController::updateView()
{
    for (int i = 1; i <= 4; ++i)
        shortcutControl(i)->setValue(shortcutControl(i)->value());
}

// Maps the numbers 1 to 4 to the form's recorders. Other numbers give null, which the loops in
// this class do not check for, so their bounds must stay within the cases here.
ShortcutRecorder *PreferenceKeyBindingViewController::shortcutControl(int index) const
{
    switch (index) {
    case 1:
        return m_ui->shortcutControl1;
    case 2:
        return m_ui->shortcutControl2;
    case 3:
        return m_ui->shortcutControl3;
    case 4:
        return m_ui->shortcutControl4;
    default:
        return nullptr;
    }
}

// The order matters: the entries get the indexes 0 for Bottom, 1 for Top, 2 for Left and 3 for
// Right. Moving one would change what an index means.
QStringList PreferenceKeyBindingViewController::contents() const
{
    return {localized(QStringLiteral("Bottom")), localized(QStringLiteral("Top")), localized(QStringLiteral("Left")),
            localized(QStringLiteral("Right"))};
}

void PreferenceKeyBindingViewController::shortcutDidChange(ShortcutRecorder *recorder)
{
    // The shortcut monitor follows the keys' change signals and grabs anew.
    for (int i = 1; i <= 4; ++i) {
        // The recorder is identified by its pointer, and its position gives the key, so only the
        // changed shortcut is written.
        if (shortcutControl(i) == recorder)
            m_settings.setValue(UserDefaultsKeys::shortcutKey(i), recorder->value());
    }
}

// ---- Information --------------------------------------------------------------------------------

PreferenceInfoViewController::PreferenceInfoViewController(Settings &settings, const platform::Bundle &bundle,
                                                           PreferencePaneServices &services, QWidget *parent)
    : PreferencePaneBase(settings, bundle, services, parent),
      m_ui(std::make_unique<Ui::PreferenceInfoViewController>())
{
    // The credits, the icon and the program's details come from the bundle. Only the help button's
    // text is looked up in the tables.
    m_ui->setupUi(this);
    const QString credits = m_bundle.pathForResource(QStringLiteral("Credits_SKP"), QStringLiteral("rtfd"));
    // Without a credits file the view just stays empty. A file that is there but cannot be read is
    // logged, and the rest of the pane is filled in either way.
    if (!credits.isEmpty()) {
        QString error;
        if (const auto text = platform::readRichTextFile(credits, &error)) {
            platform::TextDocumentConverter().setDocumentText(*m_ui->infoTextView->document(), text->text);
            // Read from the top.
            m_ui->infoTextView->moveCursor(QTextCursor::Start);
        }
        else
            qCWarning(lcPreferences) << "the credits could not be read:" << error;
    }
    const OVManager manager(m_bundle);
    // A missing icon leaves the view as the form has it. Otherwise it is fitted into 64 by 64 with
    // its proportions kept: 128 by 64 becomes 64 by 32.
    const QImage icon = manager.appIcon().qimage();
    if (!icon.isNull())
        m_ui->appIconView->setPixmap(QPixmap::fromImage(icon.scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    m_ui->appNameLabel->setText(manager.displayName());
    m_ui->appVersionLabel->setText(manager.versionString());
    m_ui->appCopyrightLabel->setText(manager.copyrightString());
    // Links in the credits are handed to the openUrl service; without one a click does nothing
    // here.
    connect(m_ui->infoTextView, &QTextBrowser::anchorClicked, this, [this](const QUrl &url) {
        if (m_services.openUrl)
            m_services.openUrl(url);
    });
    m_ui->helpButton->setText(localized(QStringLiteral("Quick Tutorial")));
    // Hidden altogether when there is no help to show, where the other panes only disable such
    // buttons.
    m_ui->helpButton->setVisible(bool(m_services.showHelp));
    connect(m_ui->helpButton, &QPushButton::clicked, this, [this] {
        if (m_services.showHelp)
            m_services.showHelp();
    });
}

PreferenceInfoViewController::~PreferenceInfoViewController() = default;
