// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/settings.h"

#include "platform/base/notificationcenter.h"
#include "platform/data/userdefaults.h"
#include "tests/support/test_env.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

// Checks Settings against the UserDefaults store it is built on. The usual pattern is to write
// through one of the two and look through the other, so that the stored key, its type and its
// presence are checked separately from what Settings reports. Many cases sit in tables whose rows
// pair a key with a lambda calling one reader or writer. The rows of a table share one store, so a
// row can leave values behind for later rows and for the checks after the loop. The test of the
// shared instance also touches process-wide state and has to put it back.
class SettingsTest : public testing::Test
{
protected:
    // Must be declared before settings: members are built in declaration order, and settings is
    // constructed from this store. On teardown the order reverses, so the store also outlives the
    // Settings object.
    platform::UserDefaults defaults{skptest::configHome() + QStringLiteral("/settings.plist")};
    Settings settings{defaults};
};

// The key behind headerWindowSize(). Tests write it directly to the store to plant values that
// settling would replace.
const QString kSize = QStringLiteral("HeaderWindowSize");

} // namespace

// Separates two operations: headerWindowSize() only computes a usable value, while
// settleHeaderWindowSize() returns the same value and also stores it if the stored one was out of
// range.
TEST_F(SettingsTest, TabSizeIsSettledOnceAndOnlyWhenOutOfRange)
{
    // The accepted range is 0 to 100 with both ends included. Anything outside becomes 100, not
    // the nearest bound: 150 reads as 100, and so does -5. An absent key reads as 0 but is not
    // written.
    const struct {
        QVariant stored; // null: absent
        qint64 read;
        std::optional<qint64> afterSettling; // nothing: still absent
    } cases[] = {
        {QVariant(), 0, std::nullopt}, {0, 0, 0}, {40, 40, 40}, {100, 100, 100}, {150, 100, 100}, {-5, 100, 100},
    };
    for (const auto &c : cases) {
        // Each row overwrites what the previous row settled, so the rows do not depend on one
        // another.
        defaults.setObject(c.stored, kSize);
        EXPECT_EQ(settings.headerWindowSize(), c.read) << c.stored.toString().toStdString();
        // Has to run between the read and the settling call. After settling, a changed store could
        // no longer be blamed on the reader.
        EXPECT_EQ(defaults.objectForKey(kSize), c.stored) << "reading writes nothing";
        EXPECT_EQ(settings.settleHeaderWindowSize(), c.read);
        // The optional keeps a stored 0 apart from an absent key. Both read as 0, so only a look
        // at the key's presence can show that settling did not create it.
        if (c.afterSettling) {
            EXPECT_EQ(defaults.integerForKey(kSize), *c.afterSettling) << c.stored.toString().toStdString();
        } else {
            EXPECT_FALSE(defaults.contains(kSize));
        }
    }
}

// Follows a seed of three keys of which one is already present, and counts the store's
// notification and the valueChanged signals separately: the first comes once for each write of the
// store, the second once for each key added.
TEST_F(SettingsTest, SeedingWritesTheMissingKeysAtOnceAndKeepsWhatIsThere)
{
    // Stored before the observer and the spy exist, so this write is not counted. The value is
    // deliberately above 100: seeding must leave even an out-of-range value alone and not settle
    // it.
    defaults.setInteger(150, kSize);
    int notified = 0;
    // Declared after notified and therefore destroyed before it. The lambda below holds a
    // reference to that counter.
    QObject context;
    // Registered with the fixture's own store as the object, as the count below is about this
    // store and not the standard one.
    platform::NotificationCenter::defaultCenter().addObserver(
        platform::UserDefaults::didChangeNotification, &context,
        [&](const platform::Notification &) { ++notified; }, &defaults);
    QSignalSpy changed(&settings, &Settings::valueChanged);

    // The seed offers 30 for a key that already holds 150, and two keys that are absent. The
    // values have three different types, so one call must handle them side by side.
    EXPECT_TRUE(settings.seedMissing({{kSize, qint64(30)},
                                      {QStringLiteral("KTFloatOnTop"), true},
                                      {QStringLiteral("KTNotesTransparency"), 0.5}}));
    EXPECT_EQ(notified, 1) << "one write for the whole seed";
    // Two and not three: the header size was present, so nothing changed for it and no signal is
    // sent.
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(defaults.integerForKey(kSize), 150) << "a present key is never replaced";
    EXPECT_TRUE(settings.floatOnTop());
    EXPECT_DOUBLE_EQ(settings.transparency(), 0.5);
    // The collapsed transparency has a key of its own, which the seed did not contain. Seeding the
    // plain one with 0.5 must not leak into it.
    EXPECT_DOUBLE_EQ(settings.transparency(true), 1.0) << "absent: the catalogue's fallback";

    // Seeding again changes nothing and announces nothing.
    EXPECT_TRUE(settings.seedMissing({{QStringLiteral("KTFloatOnTop"), false}}));
    // The counter runs on from the first seed, so 1 means no further write. The call still
    // returned true, which shows that its result does not tell whether anything was added.
    EXPECT_EQ(notified, 1);
    // The second seed offered false for a key already holding true, and the stored value wins.
    EXPECT_TRUE(settings.floatOnTop());
}

// Settings::shared() is process-wide, so this test has to undo its own registration.
TEST_F(SettingsTest, SharedSettingsAreTheRegisteredOnes)
{
    // Kept as a reference so that the same object can be registered again at the end.
    Settings &before = Settings::shared();
    EXPECT_EQ(&before.defaults(), &platform::UserDefaults::standard());
    Settings::setShared(&settings);
    // Compares addresses: the registered object itself is handed out, not a copy of it.
    EXPECT_EQ(&Settings::shared(), &settings);
    // The fixture's settings object dies with this test. Left registered, it would leave shared()
    // referring to a destroyed object for whatever runs next in the process.
    Settings::setShared(&before);
    EXPECT_EQ(&Settings::shared(), &before);
}

// The setters return whether the store changed. Equality covers presence and type as well as
// value, which the boolean cases below bring out.
TEST_F(SettingsTest, SettersTellOnlyOfRealChanges)
{
    QSignalSpy changes(&settings, &Settings::valueChanged);
    const QString key = QStringLiteral("KTNotesTransparency");
    EXPECT_TRUE(settings.setFloat(key, 0.7));
    // 0.7 has no exact binary form, and its single and double precision values differ slightly.
    // The setter must compare at single precision, or repeating the same call would look like a
    // change.
    EXPECT_FALSE(settings.setFloat(key, 0.7)) << "the same single-precision value again";
    EXPECT_FLOAT_EQ(settings.floatValue(key), 0.7f);
    EXPECT_TRUE(settings.setFloat(key, 0.5));
    EXPECT_FALSE(settings.setValue(QStringLiteral("KTShortcut-1"), QVariant())) << "removing an absent key";
    // Reading an absent boolean gives false too, so a setter that compared only the read value
    // would skip this write and the user's choice would never be stored.
    EXPECT_TRUE(settings.setBool(QStringLiteral("KTAutoHide"), false)) << "absent and NO are not the same";
    EXPECT_FALSE(settings.setBool(QStringLiteral("KTAutoHide"), false));
    // A value of another type is rewritten in the writer's type.
    defaults.setInteger(1, QStringLiteral("KTFloatOnTop"));
    // Drops the signals of the setters above, so that the count below covers the next call alone.
    changes.clear();
    // The stored integer 1 already reads as true, yet this counts as a change because the stored
    // type differs.
    EXPECT_TRUE(settings.setBool(QStringLiteral("KTFloatOnTop"), true));
    EXPECT_EQ(changes.count(), 1);
    // The integer reader accepts the boolean now stored and gives 1 for true, so the rewrite is
    // invisible to code reading the key as a number.
    EXPECT_EQ(settings.integerValue(QStringLiteral("KTFloatOnTop")), 1);
}

// Ties each named reader to its exact key. A reader bound to a wrong key would still give 0 after
// the write and fail in its own row.
TEST_F(SettingsTest, NamedReadersAnswerTheirKeysAsStoredAndFalseOrZeroWhenAbsent)
{
    // Readers of both kinds are converted to qint64 so that one table and one loop serve them all.
    // A reader that needs an argument, such as preferenceAlertDismissed(), gets it inside its
    // lambda.
    const struct {
        const char *key;
        std::function<qint64(const Settings &)> read;
        // Rows that leave this out take the default and are treated as booleans. A new integer
        // reader needs the trailing true.
        bool integer = false; // stored as an integer (3), else as a boolean
    } cases[] = {
        {"KTAutoHide", [](const Settings &s) { return qint64(s.autoHide()); }},
        {"KTCanJoinAllSpaces", [](const Settings &s) { return qint64(s.canJoinAllSpaces()); }},
        {"KTFoldingEffect", [](const Settings &s) { return qint64(s.foldingEffect()); }},
        {"KTExpandWithMouseOver", [](const Settings &s) { return qint64(s.expandWithMouseOver()); }},
        {"KTBubblePreview", [](const Settings &s) { return qint64(s.bubblePreview()); }},
        {"KTCloseWhenInactive", [](const Settings &s) { return qint64(s.closeWhenInactive()); }},
        {"KTDisableNotes", [](const Settings &s) { return qint64(s.notesDisabled()); }},
        {"KTMiniSKP", [](const Settings &s) { return qint64(s.miniFolderTitle()); }},
        {"KTSortInAscending", [](const Settings &s) { return qint64(s.sortInAscending()); }},
        {"KTMiniMenuIcon", [](const Settings &s) { return qint64(s.miniMenuIcon()); }},
        {"KTDefaultUsesICloud", [](const Settings &s) { return qint64(s.usesICloud()); }},
        {"forcePlainText", [](const Settings &s) { return qint64(s.forcePlainText()); }},
        {"FirstRun", [](const Settings &s) { return qint64(s.firstRunDone()); }},
        {"DoubleClickWarning", [](const Settings &s) { return qint64(s.doubleClickWarningDismissed()); }},
        {"KTGetOriginalIcon", [](const Settings &s) { return qint64(s.getOriginalIcon()); }},
        {"KTOpenFolderAliasInFinder", [](const Settings &s) { return qint64(s.openFolderAliasInFinder()); }},
        {"KTIncludeRevealInFinder", [](const Settings &s) { return qint64(s.includeRevealInFinder()); }},
        {"KTDimSmartFolderIcon", [](const Settings &s) { return qint64(s.dimSmartFolderIcon()); }},
        {"SKPIconSpacing", [](const Settings &s) { return s.iconSpacing(); }, true},
        {"KTSKPThemeSelectedTag", [](const Settings &s) { return s.folderTitleThemeTag(); }, true},
        {"KTDefaultBackgroundColor", [](const Settings &s) { return s.defaultBackgroundColor(); }, true},
        {"KTFolderStackType", [](const Settings &s) { return s.folderStackType(); }, true},
        {"KTDefaultNewNoteAnchor", [](const Settings &s) { return s.defaultNewNoteAnchor(); }, true},
        {"KTDefaultFontPointSize", [](const Settings &s) { return s.defaultFontPointSize(); }, true},
        {"SKPListSize", [](const Settings &s) { return s.listSize(); }, true},
        {"PreferenceAlert_TagsNotice", [](const Settings &s) { return qint64(s.preferenceAlertDismissed(QStringLiteral("TagsNotice"))); }},
        {"ZoomTextView_DefaultZoomFactor", [](const Settings &s) { return qint64(s.defaultZoomFactor()); }, true},
    };
    for (const auto &c : cases) {
        const QString key = QString::fromLatin1(c.key);
        // Relies on each key appearing in one row only, so that it is still absent when its turn
        // comes.
        EXPECT_EQ(c.read(settings), 0) << c.key << " absent";
        // Booleans are stored as booleans, numbers as integers: the stored file keeps its format.
        defaults.setObject(c.integer ? QVariant(qint64(3)) : QVariant(true), key);
        // An integer is stored as 3 and not 1, so a reader that passed the number through a
        // boolean would return 1 and be caught.
        EXPECT_EQ(c.read(settings), c.integer ? 3 : 1) << c.key;
    }
}

// These readers return an optional, which is empty both for an absent key and for a value of
// another type. The index of a colour set becomes the end of the key: backgroundColorSet(3) reads
// BGColorSet3.
TEST_F(SettingsTest, StringReadersAnswerOnlyWhatIsStoredAsAString)
{
    const struct {
        const char *key;
        std::function<std::optional<QString>(const Settings &)> read;
    } cases[] = {
        {"KTDefaultFontName", [](const Settings &s) { return s.defaultFontName(); }},
        {"KTDefaultFontFamilyName", [](const Settings &s) { return s.defaultFontFamilyName(); }},
        {"KTDefaultFontColor", [](const Settings &s) { return s.defaultFontColor(); }},
        {"BGColorSet3", [](const Settings &s) { return s.backgroundColorSet(3); }},
        {"BGColorSetTitle3", [](const Settings &s) { return s.backgroundColorSetTitle(3); }},
    };
    for (const auto &c : cases) {
        const QString key = QString::fromLatin1(c.key);
        EXPECT_FALSE(c.read(settings)) << c.key << " absent";
        // QVariant would willingly convert this number to the text "12". The reader has to check
        // the stored type first, or a stray number would be taken for a font name or colour.
        defaults.setInteger(12, key);
        EXPECT_FALSE(c.read(settings)) << c.key << " stored as a number";
        defaults.setObject(QStringLiteral("DejaVuSans"), key);
        // An empty optional never equals a string, so this checks both that there is an answer and
        // what it is.
        EXPECT_EQ(c.read(settings), QStringLiteral("DejaVuSans")) << c.key;
        defaults.setObject(QStringLiteral(""), key);
        EXPECT_EQ(c.read(settings), QStringLiteral("")) << c.key << " an empty string is still a string";
    }
}

// These switches have three states: on, off and never set. The optional lets the caller tell the
// last two apart, which the plain boolean readers cannot do.
TEST_F(SettingsTest, SwitchesReadAsStoredAndNothingWhenAbsent)
{
    using Check = Settings::TextCheck;
    // The first two rows both concern continuous spell checking but use different keys. Neither
    // may answer for the other, as the second is still expected absent after the first was
    // written.
    const struct {
        const char *key;
        std::function<std::optional<bool>(const Settings &)> read;
    } cases[] = {
        {"isContinuousSpellChecking", [](const Settings &s) { return s.spellCheckingSwitch(); }},
        {"KTTextViewWindow-ContinuousSpellCheckingEnabled", [](const Settings &s) { return s.textCheck(Check::ContinuousSpellChecking); }},
        {"KTTextViewWindow-SmartInsertDeleteEnabled", [](const Settings &s) { return s.textCheck(Check::SmartInsertDelete); }},
    };
    for (const auto &c : cases) {
        const QString key = QString::fromLatin1(c.key);
        EXPECT_EQ(c.read(settings), std::nullopt) << c.key << " absent";
        // A stored NO is an answer: it must not read as absent.
        defaults.setBool(false, key);
        // Must be an equality check. EXPECT_FALSE on the optional would ask whether it is empty,
        // and would fail for a stored false.
        EXPECT_EQ(c.read(settings), false) << c.key;
        defaults.setInteger(1, key);
        // Unlike the string readers, these accept a value of another type: the integer 1 counts as
        // on.
        EXPECT_EQ(c.read(settings), true) << c.key << " stored as a number";
    }
}

// Runs each writer on a cleared key and compares the raw stored value, type included. The typed
// readers are tried afterwards on what the table left behind.
TEST_F(SettingsTest, TypedWritersKeepTheStoredFormatAndTheRange)
{
    using Check = Settings::TextCheck;
    using FileManagerFile = Settings::FileManagerFile;
    // Writers with limits have rows beyond them: an icon size of 20 is stored as 60 and 900 as
    // 256, a fold speed of 3.0 as 0.5 and -1.0 as 0.0. setDefaultFont() fills three keys in one
    // call and so has three rows. Where a key occurs repeatedly, the last row decides what the
    // checks after the loop read.
    const struct {
        const char *key;
        std::function<void(Settings &)> write;
        QVariant stored;
    } cases[] = {
        {"FirstRun", [](Settings &s) { s.setFirstRunDone(true); }, true},
        {"DoubleClickWarning", [](Settings &s) { s.setDoubleClickWarningDismissed(true); }, true},
        {"DownloadedIOSVersion", [](Settings &s) { s.setDownloadedIOSVersion(true); }, true},
        {"KTDefaultUsesICloud", [](Settings &s) { s.setUsesICloud(false); }, false},
        {"KTDocumentControllerDocumentsFolderPath", [](Settings &s) { s.setDocumentsFolderBookmark(QByteArray("\x00bm", 3)); },
         QByteArray("\x00bm", 3)},
        {"KTDefaultFontFamilyName", [](Settings &s) { s.setDefaultFont(QStringLiteral("DejaVu Sans"), QStringLiteral("DejaVuSans-Bold"), 14); },
         QStringLiteral("DejaVu Sans")},
        {"KTDefaultFontName", [](Settings &s) { s.setDefaultFont(QStringLiteral("DejaVu Sans"), QStringLiteral("DejaVuSans-Bold"), 14); },
         QStringLiteral("DejaVuSans-Bold")},
        {"KTDefaultFontPointSize", [](Settings &s) { s.setDefaultFont(QStringLiteral("DejaVu Sans"), QStringLiteral("DejaVuSans"), 14); },
         qint64(14)},
        {"KTDefaultFontColor", [](Settings &s) { s.setDefaultFontColor(QStringLiteral("#336699")); }, QStringLiteral("#336699")},
        {"SKPListSize", [](Settings &s) { s.setListSize(40); }, qint64(40)},
        {"ThemeIdentifierOrder", [](Settings &s) { s.setThemeIdentifierOrder({QStringLiteral("b"), QStringLiteral("a")}); },
         QStringList{QStringLiteral("b"), QStringLiteral("a")}},
        {"disabledCollectionPaths", [](Settings &s) { s.setDisabledCollectionPaths({QStringLiteral("x")}); },
         QStringList{QStringLiteral("x")}},
        {"ThemeManagerRecents", [](Settings &s) { s.setThemeManagerRecents({}); }, QStringList{}},
        {"KTDefaultThemeIdentifier", [](Settings &s) { s.setDefaultThemeIdentifier(QStringLiteral("Pins/3")); },
         QStringLiteral("Pins/3")},
        {"KTEdgeClickWindow-2", [](Settings &s) { s.setEdgeClickWindow(2, 5); }, qint64(5)},
        {"DataModelWindowSize", [](Settings &s) { s.setNewNoteWindowSize(false, QStringLiteral("{250, 337}")); },
         QStringLiteral("{250, 337}")},
        {"DataModelWindowSizeRTFDocumentType", [](Settings &s) { s.setNewNoteWindowSize(true, QStringLiteral("{300, 400}")); },
         QStringLiteral("{300, 400}")},
        {"RemoteFolderModificationDate",
         [](Settings &s) { s.setRemoteFolderModificationDate(QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC)); },
         QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC)},
        {"SKPIconSize", [](Settings &s) { s.setIconSize(128); }, qint64(128)},
        {"SKPIconSize", [](Settings &s) { s.setIconSize(20); }, qint64(60)},
        {"SKPIconSize", [](Settings &s) { s.setIconSize(900); }, qint64(256)},
        {"KTHideAnimationSpeed", [](Settings &s) { s.setHideAnimationSpeed(0.25); }, 0.25},
        {"KTFoldAnimationSpeed", [](Settings &s) { s.setFoldAnimationSpeed(3.0); }, 0.5},
        {"KTFoldAnimationSpeed", [](Settings &s) { s.setFoldAnimationSpeed(-1.0); }, 0.0},
        {"KTClickDelay", [](Settings &s) { s.setClickDelay(0.75); }, 0.75},
        {"KTNotesTransparency", [](Settings &s) { s.setTransparency(false, 0.5); }, 0.5},
        {"KTNotesTransparencyCollapsed", [](Settings &s) { s.setTransparency(true, 1.5); }, 1.0},
        {"isContinuousSpellChecking", [](Settings &s) { s.setSpellCheckingSwitch(false); }, false},
        {"KTTextViewWindow-ContinuousSpellCheckingEnabled", [](Settings &s) { s.setTextCheck(Check::ContinuousSpellChecking, true); }, true},
        {"KTTextViewWindow-AutomaticSpellingCorrectionEnabled", [](Settings &s) { s.setTextCheck(Check::AutomaticSpellingCorrection, false); }, false},
        {"KTTextViewWindow-GrammarCheckingEnabled", [](Settings &s) { s.setTextCheck(Check::GrammarChecking, true); }, true},
        {"KTTextViewWindow-AutomaticLinkDetectionEnabled", [](Settings &s) { s.setTextCheck(Check::AutomaticLinkDetection, true); }, true},
        {"KTTextViewWindow-AutomaticQuoteSubstitutionEnabled", [](Settings &s) { s.setTextCheck(Check::AutomaticQuoteSubstitution, true); }, true},
        {"KTTextViewWindow-AutomaticDashSubstitutionEnabled", [](Settings &s) { s.setTextCheck(Check::AutomaticDashSubstitution, false); }, false},
        {"KTTextViewWindow-AutomaticDataDetectionEnabled", [](Settings &s) { s.setTextCheck(Check::AutomaticDataDetection, true); }, true},
        {"KTTextViewWindow-AutomaticTextReplacementEnabled", [](Settings &s) { s.setTextCheck(Check::AutomaticTextReplacement, true); }, true},
        {"KTTextViewWindow-SmartInsertDeleteEnabled", [](Settings &s) { s.setTextCheck(Check::SmartInsertDelete, false); }, false},
        // Stored in single precision, as the zoom menu's factors are.
        {"ZoomTextView_DefaultZoomFactor", [](Settings &s) { s.setDefaultZoomFactor(1.1); }, double(1.1f)},
        {"BGColorSet2", [](Settings &s) { s.setBackgroundColorSet(2, QStringLiteral("#102030")); }, QStringLiteral("#102030")},
        {"BGColorSetTitle2", [](Settings &s) { s.setBackgroundColorSetTitle(2, QStringLiteral("Lawn")); }, QStringLiteral("Lawn")},
        {"PreferenceAlert_TagsNotice", [](Settings &s) { s.setPreferenceAlertDismissed(QStringLiteral("TagsNotice"), true); }, true},
        {"KTLaunchOnStartup", [](Settings &s) { s.setLaunchOnStartup(true); }, true},
        {"FinderTagBookmark", [](Settings &s) { s.setFileManagerBookmark(FileManagerFile::TagList, QByteArray("\x00tl", 3)); },
         QByteArray("\x00tl", 3)},
        {"FinderPreferences", [](Settings &s) { s.setFileManagerBookmark(FileManagerFile::Preferences, QByteArray("fp")); },
         QByteArray("fp")},
        {"KTAliasSolverWindowControllerBookmarks", [](Settings &s) { s.setFolderGrants(QByteArray("bplist00")); },
         QByteArray("bplist00")},
        {"KTAliasSolverWindowControllerBookmarks-damaged", [](Settings &s) { s.setDamagedFolderGrants(QStringLiteral("odd")); },
         QStringLiteral("odd")},
    };
    // This and the next checks need a store the table has not touched, since its rows write these
    // same keys.
    EXPECT_FALSE(settings.usesICloudChosen());
    // Plants text under the date's key. The reader must give an invalid date here; the table later
    // clears the key and stores a real one.
    defaults.setObject(QStringLiteral("yesterday"), QStringLiteral("RemoteFolderModificationDate"));
    EXPECT_FALSE(settings.remoteFolderModificationDate().isValid()) << "a stored value that is no date";
    EXPECT_TRUE(settings.documentsFolderBookmark().isEmpty());
    EXPECT_TRUE(settings.storedFolderGrants().isNull());
    for (const auto &c : cases) {
        const QString key = QString::fromLatin1(c.key);
        // Without this, a value left by an earlier row could satisfy the check. The first font
        // row, for example, already writes the name and size that later rows look for.
        defaults.removeObjectForKey(key);
        c.write(settings);
        const QVariant stored = defaults.objectForKey(key);
        // Compared separately because QVariant equality converts between numeric types: an int 14
        // equals a qint64 14, so the value check alone would miss a change of the stored type.
        EXPECT_EQ(stored.typeId(), c.stored.typeId()) << c.key;
        EXPECT_EQ(stored, c.stored) << c.key;
    }
    // What the written keys read back as.
    EXPECT_TRUE(settings.usesICloudChosen()) << "NO is an answer too";
    EXPECT_EQ(settings.documentsFolderBookmark(), QByteArray("\x00bm", 3));
    EXPECT_EQ(settings.storedFolderGrants(), QVariant(QByteArray("bplist00"))) << "handed over as stored";
    // The order is the content of this setting, so "b" must stay ahead of "a"; a sorted list would
    // fail.
    EXPECT_EQ(settings.themeIdentifierOrder(), (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
    EXPECT_EQ(settings.disabledCollectionPaths(), QStringList{QStringLiteral("x")});
    EXPECT_TRUE(settings.themeManagerRecents().isEmpty());
    EXPECT_EQ(settings.defaultThemeIdentifier(), QStringLiteral("Pins/3"));
    // The screen number is part of the key: the table wrote 5 under KTEdgeClickWindow-2 through
    // setEdgeClickWindow(2, 5).
    EXPECT_EQ(settings.edgeClickWindow(2), 5);
    EXPECT_EQ(settings.newNoteWindowSize(false), QStringLiteral("{250, 337}"));
    EXPECT_EQ(settings.newNoteWindowSize(true), QStringLiteral("{300, 400}")) << "each kind of note has its own";
    EXPECT_TRUE(settings.storedShortcut(1).isNull());
    // The numbers are made qint64 explicitly, so the map holds 64-bit integers rather than plain
    // int.
    const QVariantMap shortcut{{QStringLiteral("keyCode"), qint64(17)}, {QStringLiteral("modifierFlags"), qint64(1 << 20)}};
    defaults.setObject(shortcut, QStringLiteral("KTShortcut-1"));
    EXPECT_EQ(settings.storedShortcut(1), QVariant(shortcut)) << "handed to the codec as stored";
    // The map was stored for shortcut 1 only, and number 2 has its own key, which is still absent.
    EXPECT_TRUE(settings.storedShortcut(2).isNull());
    EXPECT_EQ(settings.remoteFolderModificationDate(), QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC));
    EXPECT_EQ(settings.edgeClickWindow(3), 0) << "another screen's edges are its own";
    EXPECT_DOUBLE_EQ(settings.clickDelay(), 0.75);
    EXPECT_DOUBLE_EQ(settings.transparency(false), 0.5);
    // The table stored 1.5 cut down to 1.0. The fallback for an absent key is 1.0 as well, so the
    // proof of the limit is the table row, not this read.
    EXPECT_DOUBLE_EQ(settings.transparency(true), 1.0);
    // The folder popup's font sizes read their fallbacks outside 3 to 16.
    EXPECT_EQ(settings.gridFontSize(), 13);
    // 16 is the upper end and still accepted, while 17 is one past it. The two sizes have separate
    // fallbacks, 13 for the grid and 14 for the list, so each answer shows which path was taken.
    defaults.setInteger(16, QStringLiteral("KTSKPGridFontSize"));
    defaults.setInteger(17, QStringLiteral("KTSKPListFontSize"));
    EXPECT_EQ(settings.gridFontSize(), 16);
    EXPECT_EQ(settings.listFontSize(), 14);
    EXPECT_DOUBLE_EQ(settings.foldAnimationSpeed(), 0.0);
    EXPECT_DOUBLE_EQ(settings.hideAnimationSpeed(), 0.25);
    // Left by the last of the three icon size rows, the one that asked for 900.
    EXPECT_EQ(settings.iconSize(), 256);
}

TEST_F(SettingsTest, WritersStoreTheSameValuesAsBefore)
{
    const QString sortKey = QStringLiteral("KTSortKey");
    EXPECT_TRUE(settings.sortKey().isNull()) << "absent";
    settings.setSortKey(QStringLiteral("name"));
    EXPECT_EQ(defaults.objectForKey(sortKey), QVariant(QStringLiteral("name")));
    settings.setSortKey(QStringLiteral(""));
    EXPECT_EQ(defaults.objectForKey(sortKey), QVariant(QString(""))) << "an empty key is stored";
    settings.setSortKey(QString());
    // Asks for presence instead of reading the value back, because QString's comparison treats a
    // null and an empty string as equal.
    EXPECT_FALSE(defaults.contains(sortKey)) << "a null key removes it";

    settings.setSortInAscending(true);
    EXPECT_EQ(defaults.objectForKey(QStringLiteral("KTSortInAscending")), QVariant(true));
    settings.setFolderStackType(2);
    // The expected values spell out qint64, the type in which the integer writers store their
    // numbers.
    EXPECT_EQ(defaults.objectForKey(QStringLiteral("KTFolderStackType")), QVariant(qint64(2)));
    settings.setDefaultBackgroundColor(4);
    EXPECT_EQ(defaults.objectForKey(QStringLiteral("KTDefaultBackgroundColor")), QVariant(qint64(4)));
    EXPECT_EQ(settings.defaultBackgroundColor(), 4);

    EXPECT_TRUE(settings.appLastVersion().isNull()) << "before the first start";
    settings.setAppLastVersion(QStringLiteral("2.1"));
    EXPECT_EQ(defaults.objectForKey(QStringLiteral("KTAppLastVersion")), QVariant(QStringLiteral("2.1")));
    settings.setAppLaunchCountForVersion(7);
    EXPECT_EQ(defaults.objectForKey(QStringLiteral("KTAppLaunchCountForVersion")), QVariant(qint64(7)));
    settings.setAppRatingDisplayed(true);
    EXPECT_EQ(defaults.objectForKey(QStringLiteral("KTAppRatingDisplayed")), QVariant(true));
    EXPECT_TRUE(settings.appRatingDisplayed());

    // A failed login-item change puts back exactly what was stored, absence included.
    const QString launchKey = QStringLiteral("KTLaunchOnStartup");
    defaults.setInteger(1, launchKey);
    // Takes the raw variant and not a boolean, because a boolean could carry neither the stored
    // integer type nor the fact that nothing was stored.
    const QVariant before = settings.storedLaunchOnStartup();
    settings.setLaunchOnStartup(false);
    settings.setStoredLaunchOnStartup(before);
    // setLaunchOnStartup(false) had replaced the integer with a boolean. Finding a 64-bit integer
    // again shows that the original was put back, not merely a value that reads the same.
    EXPECT_EQ(defaults.objectForKey(launchKey).typeId(), QMetaType::LongLong);
    defaults.removeObjectForKey(launchKey);
    settings.setLaunchOnStartup(true);
    // A null variant stands for "nothing was stored", so restoring it has to remove the key that
    // the line above created.
    settings.setStoredLaunchOnStartup(QVariant());
    EXPECT_FALSE(defaults.contains(launchKey));
    // Stores a bookmark first, so that the removal below has something to remove and the final
    // check cannot pass on a key that was absent all along.
    settings.setFileManagerBookmark(Settings::FileManagerFile::Preferences, QByteArray("fp"));
    settings.setFileManagerBookmark(Settings::FileManagerFile::Preferences, std::nullopt);
    EXPECT_FALSE(defaults.contains(QStringLiteral("FinderPreferences"))) << "a bookmark that cannot be made is removed";
}
