// SPDX-License-Identifier: GPL-3.0-or-later
// The preference panes against the settings: each control's key, values and range, the popovers,
// the edge choosers, the synced-storage switch, the shortcut recorders and the information pane.

#include "platform/data/bundle.h"
#include "platform/data/userdefaults.h"
#include "settings/settings.h"
#include "settings/userdefaultskeys.h"
#include "preferences/edgeeditor.h"
#include "preferences/fontlookup.h"
#include "preferences/preferencepanes.h"
#include "preferences/preferencepopovers.h"
#include "preferences/shortcutrecorder.h"
#include "tests/support/test_env.h"
#include "themes/titletheme.h"
#include "themes/ui/customisecolourviewcontroller.h"
#include "themes/ui/fontwell.h"

#include "ui_preferencegeneralviewcontroller.h"
#include "ui_preferenceinfoviewcontroller.h"
#include "ui_preferencekeybindingviewcontroller.h"
#include "ui_preferencenotesviewcontroller.h"
#include "ui_preferenceskpviewcontroller.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFontDatabase>
#include <QFontInfo>
#include <QTextCursor>
#include <QTextDocument>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Exercises the preference panes by operating their real controls and reading the stored defaults.
// PaneTest joins defaults, Settings, a bundle and a set of service callbacks that record calls or
// return answers held in its fields. A test sets those fields, builds a pane, clicks or types, and
// compares the stored keys with the recorded calls. Writes made straight to the defaults must show
// in the open pane too. FakeEdgeEditor takes the place of the on-screen edge chooser, and
// testEncode that of the shortcut codec.
class FakeEdgeEditor : public EdgeEditor
{
public:
    FakeEdgeEditor(int screen, quint32 mask, bool reports) : m_screen(screen), m_mask(mask), m_reports(reports) {}
    quint32 edgeMask() const override { return m_mask; }
    int screenNumber() const override { return m_screen; }
    // m_done is set before the signal goes out. One chooser's end makes the pane end the others,
    // so done() may be called again from inside the signal and must then do nothing. With
    // m_reports off, the pane hears nothing at all.
    void done() override
    {
        if (m_done)
            return;
        m_done = true;
        if (m_reports)
            emit ended(this);
    }
    // Changes the mask silently, as a user picking edges would. The pane gets the new value when
    // it asks for edgeMask().
    void choose(quint32 mask) { m_mask = mask; }
    bool isDone() const { return m_done; }

private:
    int m_screen;
    quint32 m_mask;
    bool m_reports;
    bool m_done = false;
};

// The codec's shape: Command is Ctrl, Option is Alt, Control is Meta; no modifier, no shortcut.
std::optional<QVariantMap> testEncode(const QKeyEvent &event)
{
    // The bits add up: Ctrl with Alt gives 0x100000 + 0x80000 = 0x180000.
    quint32 flags = 0;
    if (event.modifiers() & Qt::ShiftModifier)
        flags |= 0x20000;
    if (event.modifiers() & Qt::MetaModifier)
        flags |= 0x40000;
    if (event.modifiers() & Qt::AltModifier)
        flags |= 0x80000;
    if (event.modifiers() & Qt::ControlModifier)
        flags |= 0x100000;
    if (!flags)
        return std::nullopt;
    return QVariantMap{{QStringLiteral("characters"), event.text().toLower()},
                       {QStringLiteral("keyCode"), event.key() & 0xFF},
                       {QStringLiteral("modifierFlags"), flags}};
}

// Base of the pane tests. The callbacks capture the fixture and read its fields when called, so a
// test may change an answer after building the pane. Some callbacks, such as offerIOSVersion,
// chooseFolder and showHelp, are left empty here, and the tests that need them fill them in.
class PaneTest : public testing::Test
{
protected:
    PaneTest()
        : defaults(skptest::configHome() + QStringLiteral("/panes.plist")),
          settings(defaults),
          bundle(skptest::fixturePath(QStringLiteral("preferences/info")))
    {
        services.setLaunchOnStartup = [this](bool on) {
            launchRequests.append(on);
            // Plays a login item that fails: the request is logged, false is returned and nothing
            // is stored.
            return false;
        };
        services.makeEdgeEditor = [this](QScreen *, int index, quint32 mask) {
            auto editor = std::make_unique<FakeEdgeEditor>(index, mask, editorsReport);
            // The pane receives ownership, so the fixture keeps a QPointer that turns null when
            // the chooser is deleted.
            editors.append(editor.get());
            return editor;
        };
        services.edgesUpdated = [this] { ++edgesUpdated; };
        services.headerSize = [this] { return appliedHeaderSize; };
        services.setHeaderSize = [this](double size) { appliedHeaderSize = size; };
        services.documentsFolderPath = [this] { return documentsFolder; };
        services.moveDocumentsFolderPathTo = [this](const std::optional<QString> &folder) {
            // A missing folder means the default place and is logged under this marker.
            moves.append(folder.value_or(QStringLiteral("<default>")));
        };
        services.moveDocumentsFolderWithDialogue = [this](const std::optional<QString> &folder, QWidget *,
                                                          const QString &, std::function<void(bool)> done) {
            moves.append(folder.value_or(QStringLiteral("<default>")));
            // The answer is given before the call returns, so the pane must cope with done running
            // inside its own request.
            done(dialogueAnswer);
        };
        services.hasCloudAccount = [this] { return cloudAccount; };
        services.cloudContainerPath = [this] { return cloudContainer; };
        services.alert = [this](const QString &title, const QString &) { alerts.append(title); };
        services.shortcuts.encode = &testEncode;
        services.shortcuts.suspendGrabs = [this] { grabLog.append(QStringLiteral("suspend")); };
        services.shortcuts.resumeGrabs = [this] { grabLog.append(QStringLiteral("resume")); };
        // Compares the key code alone and ignores the modifiers.
        services.shortcuts.isTakenElsewhere = [this](const QVariantMap &map) {
            return map.value(QStringLiteral("keyCode")).toInt() == takenKeyCode;
        };
    }

    platform::UserDefaults defaults;
    Settings settings;
    platform::Bundle bundle;
    PreferencePaneServices services;

    QList<bool> launchRequests;
    QList<QPointer<FakeEdgeEditor>> editors;
    bool editorsReport = true;
    int edgesUpdated = 0;
    double appliedHeaderSize = 0;
    QString documentsFolder;
    QStringList moves;
    bool dialogueAnswer = true;
    bool cloudAccount = false;
    std::optional<QString> cloudContainer;
    QStringList alerts;
    QStringList grabLog;
    // Codes from testEncode lie between 0 and 255, so -1 means that no combination is taken.
    int takenKeyCode = -1;
};

// ---- General --------------------------------------------------------------------------------

TEST_F(PaneTest, GeneralBoxesWriteTheirKeysAndFollowOutsideChanges)
{
    PreferenceGeneralViewController pane(settings, bundle, services);
    struct Row {
        QCheckBox *box;
        const char *key;
    };
    auto &ui = pane.ui();
    const Row rows[] = {
        {ui.floatOnTopBox, "KTFloatOnTop"},           {ui.autoHideBox, "KTAutoHide"},
        {ui.canJoinAllSpacesBox, "KTCanJoinAllSpaces"},
        {ui.expandWithMouseOverBox, "KTExpandWithMouseOver"}, {ui.bubblePreviewBox, "KTBubblePreview"},
        {ui.foldingEffectBox, "KTFoldingEffect"},     {ui.closeWhenInactiveBox, "KTCloseWhenInactive"},
        {ui.miniMenuIconBox, "KTMiniMenuIcon"},
    };
    for (const Row &row : rows) {
        const QString key = QString::fromLatin1(row.key);
        SCOPED_TRACE(row.key);
        EXPECT_FALSE(row.box->isChecked());
        // The first click stores true. The second must leave the key present with false, not
        // remove it.
        row.box->click();
        EXPECT_TRUE(defaults.boolForKey(key));
        row.box->click();
        EXPECT_TRUE(defaults.contains(key));
        EXPECT_FALSE(defaults.boolForKey(key));
        // Another writer (the status menu, the welcome window) shows at once.
        defaults.setBool(true, key);
        EXPECT_TRUE(row.box->isChecked());
    }
    // Window overviews leave our windows out whatever is stored: the box cannot be used, and says why.
    EXPECT_FALSE(ui.showInMissionControlBox->isEnabled());
    EXPECT_FALSE(ui.showInMissionControlBox->toolTip().isEmpty());
    // A click on a disabled button has no effect, so the key stays absent.
    ui.showInMissionControlBox->click();
    EXPECT_FALSE(defaults.contains(QStringLiteral("KTShowInMissionControl")));
}

TEST_F(PaneTest, BelowTheMenuBarReadsOnAndIsLockedWhileTabsDoNotFloat)
{
    PreferenceGeneralViewController pane(settings, bundle, services);
    auto &ui = pane.ui();
    // KTFloatOnTop is absent here and counts as off. The box therefore shows on although false is
    // stored.
    defaults.setBool(false, QStringLiteral("KTEdgeBelowMenuBar"));
    EXPECT_TRUE(ui.edgeBelowMenuBarBox->isChecked());
    EXPECT_FALSE(ui.edgeBelowMenuBarBox->isEnabled());
    ui.floatOnTopBox->click();
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("KTFloatOnTop")), 1);
    // Unlocking shows the stored false again, so the forced display had not overwritten it.
    EXPECT_FALSE(ui.edgeBelowMenuBarBox->isChecked());
    EXPECT_TRUE(ui.edgeBelowMenuBarBox->isEnabled());
    ui.edgeBelowMenuBarBox->click();
    EXPECT_TRUE(defaults.boolForKey(QStringLiteral("KTEdgeBelowMenuBar")));
}

TEST_F(PaneTest, LaunchAtLoginShowsWhatTheLoginItemStored)
{
    PreferenceGeneralViewController pane(settings, bundle, services);
    // The click ticks the box on screen. As nothing gets stored, the pane has to take the tick
    // back.
    pane.ui().launchOnStartupBox->click();
    EXPECT_EQ(launchRequests, QList<bool>{true});
    // The login item failed and stored nothing: the box does not claim otherwise.
    EXPECT_FALSE(pane.ui().launchOnStartupBox->isChecked());
    defaults.setBool(true, QStringLiteral("KTLaunchOnStartup"));
    EXPECT_TRUE(pane.ui().launchOnStartupBox->isChecked());
}

TEST_F(PaneTest, OneDoneEndsTheChoosersOfEveryScreenAndStoresEachMask)
{
    // The test needs three screens. Without them it stops here, before the list is indexed.
    ASSERT_EQ(QGuiApplication::screens().size(), 3);
    // 0x1F has a fifth bit beyond the four edges; masked with 0xF it leaves 0xF.
    defaults.setInteger(0x1F, UserDefaultsKeys::edgeClickWindowKey(1));
    PreferenceGeneralViewController pane(settings, bundle, services);
    pane.editEdges();
    ASSERT_EQ(editors.size(), 3);
    EXPECT_EQ(editors[1]->edgeMask(), 0xFu) << "only the four edge bits are shown";
    editors[0]->choose(8);
    editors[2]->choose(1 | 4);
    // Ending the third chooser must end the other two as well, and their masks are stored with it.
    editors[2]->done();
    EXPECT_EQ(pane.openEdgeEditorCount(), 0);
    // A chooser may already have been deleted, and a null pointer counts as ended.
    for (const auto &editor : editors)
        EXPECT_TRUE(!editor || editor->isDone());
    EXPECT_EQ(defaults.integerForKey(UserDefaultsKeys::edgeClickWindowKey(0)), 8);
    // This chooser was not touched, yet its mask is written back without the fifth bit.
    EXPECT_EQ(defaults.integerForKey(UserDefaultsKeys::edgeClickWindowKey(1)), 0xF);
    EXPECT_EQ(defaults.integerForKey(UserDefaultsKeys::edgeClickWindowKey(2)), 5);
    // The edges are refreshed once for the whole round, not once per screen.
    EXPECT_EQ(edgesUpdated, 1);
}

TEST_F(PaneTest, EditingAgainLeavesNoEarlierChooserOpen)
{
    // In the second round the choosers never emit ended, so the pane has to drop them without
    // waiting for the signal.
    for (const bool report : {true, false}) {
        SCOPED_TRACE(report ? "choosers that report" : "choosers that never report");
        editors.clear();
        editorsReport = report;
        PreferenceGeneralViewController pane(settings, bundle, services);
        pane.editEdges();
        // A copy of the pointers to the first round, because the next call appends three more to
        // editors.
        const QList<QPointer<FakeEdgeEditor>> first = editors;
        pane.editEdges();
        for (const auto &editor : first)
            EXPECT_TRUE(!editor || editor->isDone());
        // Three, not six: the first round no longer counts.
        EXPECT_EQ(pane.openEdgeEditorCount(), 3);
        // The ended choosers are deleted later through the event queue, which has to be flushed by
        // hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (const auto &editor : first)
            EXPECT_TRUE(editor.isNull()) << "ended choosers are freed";
    }
}

TEST_F(PaneTest, DurationPopoversWriteOnlyWhatTheSliderMovesTo)
{
    defaults.setDouble(0.25, QStringLiteral("KTHideAnimationSpeed"));
    PreferenceGeneralViewController pane(settings, bundle, services);
    // Set up before the popover opens, so a write caused by placing the slider would be counted.
    QSignalSpy changes(&settings, &Settings::valueChanged);
    pane.autoHideSpeed(pane.ui().autoHideSpeedButton);
    QPointer<QFrame> hide = pane.popover().current();
    ASSERT_TRUE(hide);
    auto *slider = pane.popover().content()->findChild<QSlider *>();
    // 0.25 seconds stands at 500 and, further down, 200 gives 0.1: both come to 2000 units a
    // second.
    EXPECT_EQ(slider->value(), 500);
    EXPECT_EQ(changes.count(), 0) << "opening a popover writes nothing";

    pane.foldingAnimationSpeed(pane.ui().foldingAnimationSpeedButton);
    // The replaced popover is deleted through the event queue, so the pointer turns null after
    // this flush.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(hide.isNull()) << "the earlier popover closes first";
    auto *fold = qobject_cast<SliderViewController *>(pane.popover().content());
    ASSERT_TRUE(fold);
    EXPECT_EQ(fold->tag(), 1);
    fold->slider()->setValue(200);
    // Compared in single precision, so rounding in the stored number does not matter.
    EXPECT_FLOAT_EQ(defaults.doubleForKey(QStringLiteral("KTFoldAnimationSpeed")), 0.1f);
    // Moving the folding slider leaves the hide speed alone.
    EXPECT_FLOAT_EQ(defaults.doubleForKey(QStringLiteral("KTHideAnimationSpeed")), 0.25f);
    pane.popover().close();
}

// ---- popovers and the switch ----------------------------------------------------------------

TEST_F(PaneTest, SliderAndClickDelayTextsAreTheSameInEveryLocale)
{
    // Keeps the current default locale. The default holds for the whole process, so it is put back
    // at the end.
    const QLocale before;
    // German writes a decimal comma, so a text formatted by locale would read 0,25.
    QLocale::setDefault(QLocale(QLocale::German));
    SliderViewController slider;
    QList<double> reports;
    slider.didChange = [&](SliderViewController *, double value) { reports.append(value); };
    // Placing the slider from code is not a change by the user, so didChange stays silent until
    // the slider itself moves.
    slider.setSliderLocation(0.25);
    EXPECT_EQ(slider.sliderValueString(), QStringLiteral("0.25 sec"));
    // An empty unit still leaves the space after the number.
    slider.setUnitString(QString());
    EXPECT_EQ(slider.sliderValueString(), QStringLiteral("0.25 "));
    EXPECT_TRUE(reports.isEmpty());
    slider.slider()->setValue(200);
    EXPECT_EQ(reports, QList<double>{0.1});

    defaults.setDouble(0.35, QStringLiteral("KTClickDelay"));
    ClickDelayViewController delay(settings);
    // 0.35 is held in binary as slightly less than 0.35, so one decimal gives 0.3 and not 0.4.
    EXPECT_EQ(delay.clickDelayString(), QStringLiteral("0.3sec"));
    // Ten units make half a second, so one unit is 0.05.
    delay.slider()->setValue(10);
    EXPECT_FLOAT_EQ(defaults.doubleForKey(QStringLiteral("KTClickDelay")), 0.5f);
    QLocale::setDefault(before);
}

TEST_F(PaneTest, TransparencySlidersStoreTheirOwnKeyAndKeepNotesVisible)
{
    TransparencyViewController popover(settings);
    EXPECT_EQ(popover.expandedSlider()->value(), 100) << "absent reads as opaque";
    // The slider counts in hundredths, so 40 is stored as 0.4.
    popover.collapsedSlider()->setValue(40);
    EXPECT_FLOAT_EQ(defaults.doubleForKey(QStringLiteral("KTNotesTransparencyCollapsed")), 0.4f);
    EXPECT_FALSE(defaults.contains(QStringLiteral("KTNotesTransparency")));
    // The slider goes down to 0, but 0.1 is stored, so a note cannot become fully invisible.
    popover.expandedSlider()->setValue(0);
    EXPECT_FLOAT_EQ(defaults.doubleForKey(QStringLiteral("KTNotesTransparency")), 0.1f);
}

TEST(Switch, OnIsABluePillOffAnOutlineDisabledFaded)
{
    // Draws the switch into a clear image and samples two points: one inside the left part at
    // mid-height, and one near the top edge in the middle.
    const auto centre = [](bool on, bool enabled) {
        MyCustomCheckboxCell cell;
        cell.resize(80, 30);
        cell.setChecked(on);
        cell.setEnabled(enabled);
        QImage image(cell.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // Leaving out the window background flag keeps undrawn pixels transparent, which the alpha
        // checks depend on.
        cell.render(&image, {}, {}, QWidget::DrawChildren);
        return std::pair{image.pixelColor(10, 15), image.pixelColor(40, 2)};
    };
    const auto [onFill, onEdge] = centre(true, true);
    EXPECT_EQ(onFill.rgb(), MyCustomCheckboxCell::onColor().rgb());
    const auto [offFill, offEdge] = centre(false, true);
    EXPECT_EQ(offFill.alpha(), 0);
    EXPECT_EQ(offEdge.rgb(), QColor(Qt::white).rgb());
    const auto [dimFill, dimEdge] = centre(true, false);
    // The tolerance covers rounding to 8-bit premultiplied colour.
    EXPECT_NEAR(dimFill.alphaF(), 0.3, 0.02);
}

// ---- Notes ----------------------------------------------------------------------------------

TEST_F(PaneTest, NotesControlsAgainstTheirKeys)
{
    PreferenceNotesViewController pane(settings, bundle, services);
    auto &ui = pane.ui();
    // The switch shows the opposite of KTDisableNotes. With the key absent the notes are on, and a
    // click stores true to disable them.
    EXPECT_TRUE(ui.mainSwitch->isChecked());
    ui.mainSwitch->click();
    EXPECT_TRUE(defaults.boolForKey(QStringLiteral("KTDisableNotes")));
    ui.forcePlainTextBox->click();
    EXPECT_TRUE(defaults.boolForKey(QStringLiteral("forcePlainText")));

    EXPECT_EQ(ui.headerSizeSlider->maximum(), 100);
    ui.headerSizeSlider->setValue(32);
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("HeaderWindowSize")), 32);
    EXPECT_EQ(appliedHeaderSize, 32.0);
    // The key reads as the whole number 32, while the service receives the full 32.7.
    pane.setHeaderSize(32.7);
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("HeaderWindowSize")), 32);
    EXPECT_EQ(appliedHeaderSize, 32.7) << "the unrounded size is applied";

    int offers = 0;
    // Set after the pane was built, so the pane must look the callback up when the button is
    // pressed.
    services.offerIOSVersion = [&] { ++offers; };
    ui.downloadIOSButton->click();
    auto *get = pane.popover().content()->findChild<QPushButton *>(QStringLiteral("downloadButton"));
    ASSERT_TRUE(get);
    get->click();
    EXPECT_EQ(offers, 1);
    pane.popover().close();

    documentsFolder = QStringLiteral("/notes/here");
    // Resetting asks for the default place, and the field then shows whatever folder the service
    // reports.
    pane.resetDocumentsFolderPath();
    EXPECT_EQ(moves, QStringList{QStringLiteral("<default>")});
    EXPECT_EQ(ui.documentsFolderPathField->text(), documentsFolder);
}

TEST_F(PaneTest, TheSyncedFolderHelpExplainsAndOffersTheMobileEdition)
{
    // Its texts from the shipped string tables, never their keys.
    PreferenceNotesViewController pane(settings, platform::Bundle::main(), services);
    int offers = 0;
    services.offerIOSVersion = [&] { ++offers; };
    // Opens another popover first, so that the help has something to replace.
    pane.showClickDelayPopover(pane.ui().clickDelayButton);
    ASSERT_TRUE(pane.popover().current());
    pane.ui().downloadIOSButton->click();
    QWidget *help = pane.popover().content();
    ASSERT_TRUE(qobject_cast<ICloudDocumentHelpViewController *>(help)) << "it takes the place of the popover shown";
    const auto *text = help->findChild<QLabel *>(QStringLiteral("iCloudDocumentSyncDescriptionLabel"));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), platform::Bundle::main().localizedString(QStringLiteral("iCloudDocumentSyncDescriptionLabelYosemite"),
                                                                     {}, QStringLiteral("Preferences")));
    // If the lookup returned the key itself, the comparison above would still hold. The key begins
    // with "iCloud", so this check catches that case.
    EXPECT_FALSE(text->text().startsWith(QLatin1String("iCloud")));
    auto *get = help->findChild<QPushButton *>(QStringLiteral("downloadButton"));
    ASSERT_TRUE(get);
    EXPECT_EQ(get->text(), QStringLiteral("Mobile edition"));
    get->click();
    get->click();
    EXPECT_EQ(offers, 2) << "each click offers the mobile edition";
    pane.popover().close();
    EXPECT_FALSE(pane.popover().current());

    // Without a way to get the mobile edition the button cannot be pressed.
    ICloudDocumentHelpViewController bare(QStringLiteral("text"), QStringLiteral("Get"), {});
    // With an empty callback there is nothing to call, so the button is disabled.
    EXPECT_FALSE(bare.findChild<QPushButton *>(QStringLiteral("downloadButton"))->isEnabled());
}

TEST_F(PaneTest, TheFontWellStoresWhatTheFontLookupReadsBack)
{
    PreferenceNotesViewController pane(settings, bundle, services);
    FontWell *well = pane.ui().fontWell;
    QString family;
    QString style;
    // Looks for the first family with a style named Bold in some casing. The name is kept as the
    // font database spells it, because the lookup is made with that spelling.
    for (const QString &candidate : QFontDatabase::families()) {
        for (const QString &s : QFontDatabase::styles(candidate)) {
            if (s.compare(QLatin1String("Bold"), Qt::CaseInsensitive) == 0) {
                family = candidate;
                style = s;
            }
        }
        if (!family.isEmpty())
            break;
    }
    // Which fonts exist depends on the machine, so a missing bold style skips the test and does
    // not fail it.
    if (family.isEmpty())
        GTEST_SKIP() << "no font with a bold style here";
    well->setFont(QFontDatabase::font(family, style, 18));
    well->setColor(QColor(0, 255, 0));
    pane.fontWellDidChange(well);
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("KTDefaultFontFamilyName")), family);
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("KTDefaultFontPointSize")), 18);
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("KTDefaultFontColor")), QStringLiteral("#00ff00"));
    // The stored name must lead back to the same face. QFontInfo reports the font really matched,
    // so a silent substitute would show as another family or weight.
    const std::optional<QFont> back =
        FontLookup::fontNamed(defaults.stringForKey(QStringLiteral("KTDefaultFontName")), 18);
    ASSERT_TRUE(back);
    EXPECT_EQ(QFontInfo(*back).family(), family);
    EXPECT_TRUE(QFontInfo(*back).bold());

    // A well without a colour keeps the stored one.
    well->setColor(QColor());
    // An invalid colour means that the well has none, and the green stored before must survive.
    pane.fontWellDidChange(well);
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("KTDefaultFontColor")), QStringLiteral("#00ff00"));
}

TEST_F(PaneTest, TheColourPopoverStaysUntilItClosesItself)
{
    PreferenceNotesViewController pane(settings, bundle, services);
    pane.ui().colorsButton->click();
    auto *colours = qobject_cast<CustomiseColourViewController *>(pane.popover().content());
    ASSERT_TRUE(colours);
    // Taken before closing, to see that the frame is really deleted and not just hidden.
    QPointer<QFrame> popover = pane.popover().current();
    colours->closePopover();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(popover.isNull());
    EXPECT_FALSE(pane.popover().current());
}

TEST_F(PaneTest, SyncedStorageSwitch)
{
    QTemporaryDir root;
    const QString container = root.filePath(QStringLiteral("container"));
    const QString inContainer = container + QStringLiteral("/Documents");
    // One scenario per row: the state the click asks for, the surroundings, the dialogue's answer,
    // and then the expected setting, moves and alert. In "cancelled" the switch goes on, a move
    // into the container is asked for, the answer is no, and the setting ends false. In "stayed
    // in" the switch goes off, the same answer comes, and the setting ends true.
    struct Row {
        const char *name;
        bool on;
        bool account;
        bool hasContainer;
        bool alreadyThere;
        bool answer;
        bool stored;
        QStringList moves;
        bool alerted;
    };
    const Row rows[] = {
        {"no account", true, false, true, false, true, false, {}, true},
        {"no container", true, true, false, false, true, false, {}, true},
        {"notes already in it", true, true, true, true, true, true, {}, false},
        {"moved in", true, true, true, false, true, true, {inContainer}, false},
        {"cancelled", true, true, true, false, false, false, {inContainer}, false},
        {"moved out", false, true, true, false, true, false, {QStringLiteral("<default>")}, false},
        {"stayed in", false, true, true, false, false, true, {QStringLiteral("<default>")}, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        moves.clear();
        alerts.clear();
        // Starts from the opposite state, so that one click asks for row.on.
        defaults.setBool(!row.on, QStringLiteral("KTDefaultUsesICloud"));
        cloudAccount = row.account;
        cloudContainer = row.hasContainer ? std::optional(container) : std::nullopt;
        dialogueAnswer = row.answer;
        // The trailing slash must not make the folder look different from the container's own
        // Documents path, or a needless move would be asked for.
        documentsFolder = row.alreadyThere ? inContainer + QStringLiteral("/") : root.filePath(QStringLiteral("local"));
        PreferenceNotesViewController pane(settings, bundle, services);
        QSignalSpy settled(&pane, &PreferenceNotesViewController::usesICloudSettled);
        pane.ui().iCloudBox->click();
        // The signal may come during the click or later. Waiting for one that has already come
        // would run into the five-second limit, so the count is looked at first.
        ASSERT_TRUE(settled.count() > 0 || settled.wait(5000));
        EXPECT_EQ(defaults.boolForKey(QStringLiteral("KTDefaultUsesICloud")), row.stored);
        // The box needs an account as well as the setting before it shows on.
        EXPECT_EQ(pane.ui().iCloudBox->isChecked(), row.stored && row.account);
        EXPECT_EQ(moves, row.moves);
        EXPECT_EQ(!alerts.isEmpty(), row.alerted);
    }
}

TEST_F(PaneTest, SharedFolderSetupMovesTheNotesOnlyIntoATinderleafFolder)
{
    const QString base = PreferenceNotesViewController::dropboxBaseFolder();
    // Checked before anything is created there, as this folder is later removed with its contents.
    ASSERT_TRUE(base.startsWith(QDir::homePath()));
    const QString tinderleaf = base + QStringLiteral("/Tinderleaf");
    ASSERT_TRUE(QDir().mkpath(tinderleaf + QStringLiteral("/Inner")));
    QStringList withNotes;
    services.moveDocumentsFolderWithNotes = [&](const QString &folder) {
        withNotes.append(folder);
        return true;
    };
    // Both variables are captured by reference, so a row can change the answer. An empty answer is
    // a cancelled chooser.
    std::optional<QString> answer;
    QString startedAt;
    services.chooseFolder = [&](const QString &start, QWidget *, std::function<void(std::optional<QString>)> done) {
        startedAt = start;
        done(answer);
    };
    // The chosen folder must itself be called Tinderleaf: Inner, one level below, is turned down.
    // The last row has the notes there already, and the trailing slash must not hide that.
    const struct {
        const char *name;
        std::optional<QString> chosen;
        QString current;
        QStringList moved;
    } rows[] = {
        {"cancelled", std::nullopt, QStringLiteral("/notes"), {}},
        {"the folder", tinderleaf, QStringLiteral("/notes"), {tinderleaf}},
        {"a folder inside it", tinderleaf + QStringLiteral("/Inner"), QStringLiteral("/notes"), {}},
        {"the documents folder already", tinderleaf, tinderleaf + QStringLiteral("/"), {}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        withNotes.clear();
        answer = row.chosen;
        documentsFolder = row.current;
        PreferenceNotesViewController pane(settings, bundle, services);
        pane.ui().syncLocateButton->click();
        EXPECT_EQ(startedAt, base);
        EXPECT_EQ(withNotes, row.moved);
        // A refused choice is silent. It also means that the alert counted at the end comes from
        // the blocked folder.
        EXPECT_TRUE(alerts.isEmpty());
    }

    // The base folder cannot be made (a file stands in its way): an alert, and nothing moves.
    ASSERT_TRUE(QDir(base).removeRecursively());
    // A plain file now holds the path, so the folder cannot be created there.
    QFile blocker(base);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // This path ends in Tinderleaf, so its name alone would not rule it out.
    answer = QDir::home().filePath(QStringLiteral("elsewhere/Tinderleaf"));
    documentsFolder = QStringLiteral("/notes");
    withNotes.clear();
    PreferenceNotesViewController pane(settings, bundle, services);
    pane.setupForDropboxSync();
    EXPECT_EQ(alerts.size(), 1);
    EXPECT_TRUE(withNotes.isEmpty());
}

// ---- Folder popup ---------------------------------------------------------------------------

TEST_F(PaneTest, FolderPopupControlsKeepTheirRangesAndFallbacks)
{
    // Above the slider's maximum of 256, so the slider has to show 256.
    defaults.setInteger(300, QStringLiteral("SKPIconSize"));
    PreferenceSKPViewController pane(settings, bundle, services);
    auto &ui = pane.ui();
    // Either slider or box is set and the other is null; the code below picks whichever is there.
    struct Row {
        QAbstractSlider *slider;
        QSpinBox *box;
        const char *key;
        int minimum, maximum, shown;
    };
    const Row rows[] = {
        {ui.iconSizeSlider, nullptr, "SKPIconSize", 60, 256, 256},
        {ui.iconSpacingSlider, nullptr, "SKPIconSpacing", 0, 100, 0},
        {nullptr, ui.gridFontSizeBox, "KTSKPGridFontSize", 3, 16, 13},
        {nullptr, ui.listFontSizeBox, "KTSKPListFontSize", 3, 16, 14},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.key);
        const QString key = QString::fromLatin1(row.key);
        const int minimum = row.slider ? row.slider->minimum() : row.box->minimum();
        const int maximum = row.slider ? row.slider->maximum() : row.box->maximum();
        const auto shown = [&] { return row.slider ? row.slider->value() : row.box->value(); };
        EXPECT_EQ(minimum, row.minimum);
        EXPECT_EQ(maximum, row.maximum);
        EXPECT_EQ(shown(), row.shown);
        // One above the minimum differs from the value shown in each row, so the control really
        // changes and writes. For the icon size that is 61.
        row.slider ? row.slider->setValue(row.minimum + 1) : row.box->setValue(row.minimum + 1);
        EXPECT_EQ(defaults.integerForKey(key), row.minimum + 1);
    }
    // 0 lies below the minimum of 3. It is taken as "not set" and gives 13, rather than being
    // raised to 3.
    defaults.setInteger(0, QStringLiteral("KTSKPGridFontSize"));
    EXPECT_EQ(ui.gridFontSizeBox->value(), 13) << "a stored 0 shows the fallback";
    EXPECT_EQ(pane.gridFontSize(), 13);

    for (const auto &[box, key] : {std::pair{ui.useMiniSKPBox, "KTMiniSKP"}, {ui.getOriginalIconBox, "KTGetOriginalIcon"},
                                   {ui.includeRevealInFinderBox, "KTIncludeRevealInFinder"},
                                   {ui.openFolderAliasInFinderBox, "KTOpenFolderAliasInFinder"},
                                   {ui.dimSmartFolderIconBox, "KTDimSmartFolderIcon"}}) {
        box->click();
        EXPECT_TRUE(defaults.boolForKey(QString::fromLatin1(key))) << key;
    }
}

TEST_F(PaneTest, TheLightThemeIsSetForTheProcessBeforeAnyoneHears)
{
    PreferenceSKPViewController pane(settings, bundle, services);
    EXPECT_TRUE(pane.ui().themeBlackRadioButton->isChecked());
    int seen = -1;
    // The listener reads the theme at the moment the change is announced. It must find 1 there
    // already, since whoever redraws on this signal would otherwise use the old theme. The initial
    // -1 would show that no signal came.
    QObject::connect(&settings, &Settings::valueChanged, &pane, [&](const QString &key) {
        if (key == QStringLiteral("KTSKPThemeSelectedTag"))
            seen = TitleTheme::skpThemeSelectedTag();
    });
    pane.ui().themeWhiteRadioButton->click();
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("KTSKPThemeSelectedTag")), 1);
    EXPECT_FALSE(pane.ui().themeBlackRadioButton->isChecked());
    // The tag is shared by the whole process, so going back to 0 also leaves it as later tests
    // expect.
    pane.ui().themeBlackRadioButton->click();
    EXPECT_EQ(TitleTheme::skpThemeSelectedTag(), 0);
}

TEST_F(PaneTest, OpacityPopoverStartsAtItsMinimumAndWritesOnlyMoves)
{
    PreferenceSKPViewController pane(settings, bundle, services);
    pane.opacity(pane.ui().opacityButton);
    auto *slider = qobject_cast<SliderViewController *>(pane.popover().content());
    ASSERT_TRUE(slider);
    EXPECT_EQ(slider->sliderMin(), 0.2);
    // The minimum is shown without being stored; the key appears once the slider moves.
    EXPECT_EQ(slider->sliderLocation(), 0.2) << "an absent opacity shows the minimum";
    EXPECT_FALSE(defaults.contains(QStringLiteral("KTSKPOpacity")));
    slider->slider()->setValue(1000);
    EXPECT_FLOAT_EQ(defaults.doubleForKey(QStringLiteral("KTSKPOpacity")), 1.0f);
    pane.popover().close();
}

// ---- Key Binding ----------------------------------------------------------------------------

TEST_F(PaneTest, RecordersStoreClearAndIgnoreWhatIsNoShortcut)
{
    // The key code is text and the modifiers are missing, so this is no usable shortcut and the
    // recorder stays empty.
    defaults.setObject(QVariantMap{{QStringLiteral("keyCode"), QStringLiteral("x")}}, UserDefaultsKeys::shortcutKey(2));
    defaults.setObject(QVariantMap{{QStringLiteral("characters"), QStringLiteral("f")},
                                   {QStringLiteral("keyCode"), 3},
                                   {QStringLiteral("modifierFlags"), 0x180000}},
                       UserDefaultsKeys::shortcutKey(3));
    PreferenceKeyBindingViewController pane(settings, bundle, services);
    EXPECT_TRUE(pane.shortcutControl(2)->value().isNull()) << "a hand-edited value is left out";
    EXPECT_FALSE(pane.shortcutControl(3)->value().isNull());

    ShortcutRecorder *newNote = pane.shortcutControl(4);
    QFocusEvent focusIn(QEvent::FocusIn);
    // Sent directly, because the pane is not shown and would not get real focus. Grabs are
    // suspended while the recorder listens, so that a combination already in use can reach it.
    QApplication::sendEvent(newNote, &focusIn);
    EXPECT_EQ(grabLog, QStringList{QStringLiteral("suspend")});
    QTest::keyClick(newNote, Qt::Key_N);
    EXPECT_FALSE(defaults.contains(UserDefaultsKeys::shortcutKey(4))) << "a key without a modifier records nothing";
    // testEncode would accept this press, as the modifier gives 0x100000. The recorder itself has
    // to pass over a modifier key pressed alone.
    QTest::keyClick(newNote, Qt::Key_Control, Qt::ControlModifier);
    EXPECT_FALSE(defaults.contains(UserDefaultsKeys::shortcutKey(4)));
    QTest::keyClick(newNote, Qt::Key_N, Qt::ControlModifier | Qt::AltModifier);
    const QVariantMap stored = defaults.dictionaryForKey(UserDefaultsKeys::shortcutKey(4));
    // Ctrl is 0x100000 and Alt 0x80000, together 0x180000.
    EXPECT_EQ(stored.value(QStringLiteral("modifierFlags")).toUInt(), 0x180000u);
    EXPECT_EQ(stored.value(QStringLiteral("keyCode")).toInt(), Qt::Key_N & 0xFF);
    QFocusEvent focusOut(QEvent::FocusOut);
    QApplication::sendEvent(newNote, &focusOut);
    // Leaving the recorder resumes the grabs once, matching the one suspension.
    EXPECT_EQ(grabLog, (QStringList{QStringLiteral("suspend"), QStringLiteral("resume")}));

    // Backspace without a modifier is a command to clear, not a key to record.
    QTest::keyClick(pane.shortcutControl(3), Qt::Key_Backspace);
    EXPECT_FALSE(defaults.contains(UserDefaultsKeys::shortcutKey(3))) << "clearing removes the key";
    EXPECT_TRUE(pane.shortcutControl(3)->value().isNull());
}

TEST_F(PaneTest, ACombinationAnotherProgramHoldsShowsAsTaken)
{
    takenKeyCode = Qt::Key_T & 0xFF;
    PreferenceKeyBindingViewController pane(settings, bundle, services);
    ShortcutRecorder *front = pane.shortcutControl(1);
    QTest::keyClick(front, Qt::Key_T, Qt::ControlModifier);
    EXPECT_TRUE(front->isTaken());
    EXPECT_TRUE(front->text().contains(QStringLiteral("taken")));
    // Being taken is a notice to the user, and the shortcut is stored in spite of it.
    EXPECT_TRUE(defaults.contains(UserDefaultsKeys::shortcutKey(1))) << "kept all the same";
    // The code of Y differs from takenKeyCode, so a new recording must clear the mark.
    QTest::keyClick(front, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_FALSE(front->isTaken());
}

TEST_F(PaneTest, NewNoteLocationIsTheEdgeIndex)
{
    PreferenceKeyBindingViewController pane(settings, bundle, services);
    EXPECT_EQ(pane.contents(), (QStringList{QStringLiteral("Bottom"), QStringLiteral("Top"), QStringLiteral("Left"),
                                            QStringLiteral("Right")}));
    // The index in the list is the stored number: 2 is Left.
    pane.ui().newNoteLocationBox->setCurrentIndex(2);
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("KTDefaultNewNoteAnchor")), 2);
    // The list runs from 0 to 3, so 9 falls back to index 0.
    defaults.setInteger(9, QStringLiteral("KTDefaultNewNoteAnchor"));
    EXPECT_EQ(pane.ui().newNoteLocationBox->currentIndex(), 0) << "out of range reads as the bottom edge";
}

TEST_F(PaneTest, TheFourRecordersLineUpInOneColumn)
{
    // With the labels as the shipped string tables have them, of different lengths.
    PreferenceKeyBindingViewController pane(settings, platform::Bundle::main(), services);
    // Positions are settled once the pane is shown and its events are handled.
    pane.show();
    QCoreApplication::processEvents();
    // Mapped to the pane, so recorders inside different containers can be compared.
    const QRect first(pane.shortcutControl(1)->mapTo(&pane, QPoint()), pane.shortcutControl(1)->size());
    for (int i = 2; i <= 4; ++i) {
        SCOPED_TRACE(i);
        const QRect other(pane.shortcutControl(i)->mapTo(&pane, QPoint()), pane.shortcutControl(i)->size());
        EXPECT_EQ(other.left(), first.left());
        EXPECT_EQ(other.width(), first.width());
    }
    // The popup of the New Note group starts where the recorder above it does.
    EXPECT_EQ(pane.ui().newNoteLocationBox->mapTo(&pane, QPoint()).x(), first.left());
    pane.hide();
}

TEST_F(PaneTest, EachPanesTrailingButtonsLineUpInOneColumn)
{
    // With the shipped string tables' labels, whose lengths differ.
    const auto lefts = [](QWidget &pane, std::initializer_list<QWidget *> buttons) {
        // The layout places the buttons when the pane is shown, so the positions are read between
        // show() and hide().
        pane.show();
        QCoreApplication::processEvents();
        QList<int> xs;
        for (QWidget *button : buttons)
            xs.append(button->mapTo(&pane, QPoint()).x());
        pane.hide();
        return xs;
    };
    PreferenceGeneralViewController general(settings, platform::Bundle::main(), services);
    const QList<int> generalXs = lefts(general, {general.ui().autoHideSpeedButton, general.ui().foldingAnimationSpeedButton});
    EXPECT_EQ(generalXs[0], generalXs[1]);
    PreferenceNotesViewController notes(settings, platform::Bundle::main(), services);
    const auto &n = notes.ui();
    const QList<int> notesXs = lefts(notes, {n.fontWell, n.transparencyButton, n.colorsButton, n.clickDelayButton,
                                             n.manageThemeButton});
    // Compared with the first button, so no fixed pixel position is assumed.
    for (int x : notesXs)
        EXPECT_EQ(x, notesXs.first());
}

// ---- Information ----------------------------------------------------------------------------

TEST_F(PaneTest, InformationShowsTheBundleAndItsCredits)
{
    PreferenceInfoViewController pane(settings, bundle, services);
    EXPECT_EQ(pane.ui().appVersionLabel->text(), QStringLiteral("Version 2.0 (7)"));
    EXPECT_EQ(pane.ui().appNameLabel->text(), QStringLiteral("Skiffpane Test"));
    EXPECT_TRUE(pane.ui().infoTextView->toPlainText().contains(QStringLiteral("Skiffpane developers")));

    const platform::Bundle empty(skptest::fixturePath(QStringLiteral("preferences/empty")));
    PreferenceInfoViewController bare(settings, empty, services);
    // A bundle without credits leaves the text empty.
    EXPECT_TRUE(bare.ui().infoTextView->toPlainText().isEmpty());
}

TEST_F(PaneTest, InformationHasTheHelpButtonWhenTheApplicationOpensTheHelp)
{
    {
        PreferenceInfoViewController pane(settings, bundle, services);
        // The pane is not shown, so isVisible() would be false either way. isHidden() tells
        // whether the button itself was hidden.
        EXPECT_TRUE(pane.ui().helpButton->isHidden());
    }
    int helps = 0;
    services.showHelp = [&helps] { ++helps; };
    // A new pane is built after the callback is set, since the button depends on it being there.
    PreferenceInfoViewController pane(settings, bundle, services);
    EXPECT_FALSE(pane.ui().helpButton->isHidden());
    QTest::mouseClick(pane.ui().helpButton, Qt::LeftButton);
    EXPECT_EQ(helps, 1);
}

TEST_F(PaneTest, TheShippedCreditsNameEveryLibraryWithItsLicence)
{
    PreferenceInfoViewController pane(settings, platform::Bundle::main(), services);
    const QString text = pane.ui().infoTextView->toPlainText();
    ASSERT_FALSE(text.isEmpty()) << "the credits are shipped and readable";
    // The accented letters are written as UTF-8 bytes, so the text has to be read with fromUtf8.
    for (const char *line : {"GNU General Public License, version 3 or later", "Qt 6", "libplist", "zlib", "Hunspell",
                             "Fontconfig", "ICU", "libxcb", "L\xc3\xa1szl\xc3\xb3 N\xc3\xa9meth"}) {
        SCOPED_TRACE(line);
        EXPECT_TRUE(text.contains(QString::fromUtf8(line)));
    }
    EXPECT_FALSE(text.contains(u'\\')) << "no control word shows as text";
    EXPECT_FALSE(text.contains(u'{'));
    // Each library's name stands out in bold.
    const QTextCursor found = pane.ui().infoTextView->document()->find(QStringLiteral("libplist"));
    ASSERT_FALSE(found.isNull());
    // The format is that of the character before the cursor, which stands at the end of the match,
    // so it belongs to the name.
    EXPECT_TRUE(found.charFormat().font().bold());
    // The view's own cursor is meant here; the search above used a separate one and did not move
    // it.
    EXPECT_EQ(pane.ui().infoTextView->textCursor().position(), 0) << "shown from the top";
}

} // namespace
