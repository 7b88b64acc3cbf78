// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/fakes/testservices.h"
#include "tests/themes/themetestbase.h"
#include "tests/fakes/logcapture.h"
#include "themes/notetheme.h"
#include "themes/titletheme.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <unistd.h>

using themetest::character;

namespace {

// Checks ThemeManager over bundles on disk: which ones load, in what order, and what it keeps in
// UserDefaults. A test writes its bundles and settings first, then calls manager(), which builds a
// new ThemeManager over m_builtIn and m_custom and installs it as the themes' library. Later steps
// use m_manager, where loadThemes() reads the folders again on the same object. A second manager()
// call acts like a restart, since only files and defaults carry over.
class ThemeManagerTest : public ThemeTestBase
{
protected:
    // Built-in "Nubbleton", "Pins", "Tabs" and custom bundles, each with one or more characters.
    void writeBuiltIns()
    {
        for (const QString &name : {QStringLiteral("Nubbleton"), QStringLiteral("Pins"), QStringLiteral("Tabs")})
            themetest::writeDescription(m_builtIn + QLatin1Char('/') + name + QStringLiteral(".bundle"), name,
                                        {character(name + QStringLiteral("A")), character(name + QStringLiteral("B"))});
    }
    void writeCustom(const QString &folder, const QString &key, const QStringList &ids)
    {
        // `key` names the description file and is expected back as the collection's key; the
        // suffix of `folder` decides whether the bundle is read. Empty `ids` still writes a file,
        // with an empty list.
        QVariantList chars;
        for (const QString &id : ids)
            chars.append(character(id));
        themetest::writeDescription(m_custom + QLatin1Char('/') + folder, key, chars);
    }
    QStringList keys(const QList<CharacterThemeEntry *> &list)
    {
        QStringList out;
        for (const CharacterThemeEntry *e : list)
            out.append(e->key());
        return out;
    }
    QStringList recentIDs()
    {
        QStringList out;
        for (const KTThemeCharacter &c : m_manager->recentEntry().characters())
            out.append(c.value(QStringLiteral("ID")).toString());
        return out;
    }
};

} // namespace

TEST_F(ThemeManagerTest, CollectionsLoadInTheirOrder)
{
    writeBuiltIns();
    writeCustom(QStringLiteral("Mine.notesthemebundle"), QStringLiteral("Mine"), {QStringLiteral("MineA")});
    // The suffix matches in capitals too: this bundle is expected to load, while the .zip folder
    // and the bundle without characters are not.
    writeCustom(QStringLiteral("Loud.NOTESTHEMEBUNDLE"), QStringLiteral("Loud"), {QStringLiteral("LoudA")});
    writeCustom(QStringLiteral("Other.zip"), QStringLiteral("Zip"), {QStringLiteral("ZipA")});
    writeCustom(QStringLiteral("Empty.notesthemebundle"), QStringLiteral("Empty"), {});
    // SetUp makes this Test bundle folder; removing it leaves just the bundles written here.
    QDir(m_bundle).removeRecursively();
    // Built-ins come first, then custom bundles in alphabetical order: Loud before Mine, though
    // Mine was written first.
    EXPECT_EQ(keys(manager().collections()),
              (QStringList{"Nubbleton", "Pins", "Tabs", "Loud", "Mine"}));
    EXPECT_EQ(CharacterThemeEntry::firstLoadedCharacterIdentifier(), QStringLiteral("NubbletonA"));
    EXPECT_FALSE(m_manager->collections().at(0)->isEditable());
    EXPECT_TRUE(m_manager->collections().at(3)->isEditable());

    // A saved order may name only some keys: Tabs moves to the front and the rest keep their
    // default order behind it.
    platform::UserDefaults::standard().setObject(QStringList{QStringLiteral("Tabs")}, QStringLiteral("ThemeIdentifierOrder"));
    m_manager->loadThemes();
    EXPECT_EQ(keys(m_manager->collections()), (QStringList{"Tabs", "Nubbleton", "Pins", "Loud", "Mine"}));
}

TEST_F(ThemeManagerTest, ABundlePastTheCapsIsLeftOutAndSaidWhy)
{
    writeBuiltIns();
    writeCustom(QStringLiteral("Mine.notesthemebundle"), QStringLiteral("Mine"), {QStringLiteral("MineA")});
    writeCustom(QStringLiteral("Huge.notesthemebundle"), QStringLiteral("Huge"), {QStringLiteral("HugeA")});
    QByteArray paths;
    // Counting up to and including the cap writes one path more than it allows: 50001 for the
    // 50000 named in the message below.
    for (qsizetype i = 0; i <= ThemePictures::kMaxSVGElements; ++i)
        paths += "<path d='M0,0 L1,1'/>";
    themetest::writeZlibSVG(m_custom + QStringLiteral("/Huge.notesthemebundle"), QStringLiteral("huge"),
                            "<svg xmlns='http://www.w3.org/2000/svg' width='8' height='8'>" + paths + "</svg>");
    // Must exist before manager(), because the refusal is logged during that load.
    skptest::LogCapture log;
    EXPECT_EQ(keys(manager().collections()), (QStringList{"Nubbleton", "Pins", "Tabs", "Mine"}));
    EXPECT_FALSE(m_manager->characterWithID(QStringLiteral("HugeA")));
    ASSERT_EQ(m_manager->refusedBundles().size(), 1);
    EXPECT_EQ(m_manager->refusedBundles().at(0).path, m_custom + QStringLiteral("/Huge.notesthemebundle"));
    EXPECT_EQ(m_manager->refusedBundles().at(0).reason, QStringLiteral("its picture huge.svg has 50003 SVG elements, more than 50000"));
    EXPECT_TRUE(log.contains(QStringLiteral("Theme bundle %1/Huge.notesthemebundle refused").arg(m_custom)));

    // Made small again, it is read at the next load.
    themetest::writeZlibSVG(m_custom + QStringLiteral("/Huge.notesthemebundle"), QStringLiteral("huge"),
                            themetest::solidSVG(8, 8, QStringLiteral("red")));
    // A refusal lasts for one load: this one reads the folder afresh and leaves the refused list
    // empty.
    m_manager->loadThemes();
    EXPECT_EQ(keys(m_manager->collections()), (QStringList{"Nubbleton", "Pins", "Tabs", "Huge", "Mine"}));
    EXPECT_TRUE(m_manager->refusedBundles().isEmpty());
}

TEST_F(ThemeManagerTest, ChosenOrderSurvivesAReload)
{
    writeBuiltIns();
    writeCustom(QStringLiteral("Mine.notesthemebundle"), QStringLiteral("Mine"), {QStringLiteral("MineA")});
    QDir(m_bundle).removeRecursively();
    manager();
    struct Case {
        QList<int> rows;
        // A row of the list as it stood before the move; the moved rows go in front of it, in
        // their old order. Rows {0, 3} to 2 put A and D before C, giving B A D C. -1 puts them at
        // the top.
        int destination;
        QStringList expected;
    };
    // From A B C D = Nubbleton Pins Tabs Mine.
    const Case cases[] = {
        {{0, 1}, 3, {"Tabs", "Nubbleton", "Pins", "Mine"}},
        {{2, 3}, 0, {"Tabs", "Mine", "Nubbleton", "Pins"}},
        {{0, 3}, 2, {"Pins", "Nubbleton", "Mine", "Tabs"}},
        {{3}, -1, {"Mine", "Nubbleton", "Pins", "Tabs"}},
    };
    for (const Case &c : cases) {
        // Without the saved order the load returns to A B C D, so no case starts from the result
        // of the one before.
        platform::UserDefaults::standard().removeObjectForKey(QStringLiteral("ThemeIdentifierOrder"));
        m_manager->loadThemes();
        m_manager->moveCollections(c.rows, c.destination);
        EXPECT_EQ(keys(m_manager->collections()), c.expected);
        m_manager->loadThemes();
        EXPECT_EQ(keys(m_manager->collections()), c.expected);
        // A separate manager has only the saved defaults to go by, so this shows the order was
        // stored and not just held by m_manager.
        EXPECT_EQ(keys(ThemeManager(m_builtIn, m_custom).collections()), c.expected);
    }
}

TEST_F(ThemeManagerTest, RepeatedKeyGetsAUUIDOnce)
{
    writeBuiltIns();
    // The folder is Copy but the description is Pins.plist, so its key repeats the built-in Pins.
    writeCustom(QStringLiteral("Copy.notesthemebundle"), QStringLiteral("Pins"), {QStringLiteral("CopyA")});
    QDir(m_bundle).removeRecursively();
    // Custom bundles follow the built-ins, so the last entry is Copy. Its new key is an upper-case
    // UUID without braces: 32 digits and 4 hyphens make 36.
    const QString uuidKey = manager().collections().last()->key();
    EXPECT_EQ(uuidKey.size(), 36);
    EXPECT_EQ(uuidKey, uuidKey.toUpper());
    const QString bundle = m_custom + QStringLiteral("/Copy.notesthemebundle");
    EXPECT_FALSE(QFile::exists(bundle + QStringLiteral("/Pins.plist")));
    EXPECT_TRUE(QFile::exists(bundle + QLatin1Char('/') + uuidKey + QStringLiteral(".plist")));
    // The UUID is now the file's name, so the next load meets a key that no longer repeats and
    // makes no second one.
    m_manager->loadThemes();
    EXPECT_EQ(m_manager->collections().last()->key(), uuidKey);
    EXPECT_EQ(m_manager->characterThemeThatContainsCharacterWithID(QStringLiteral("CopyA"))->key(), uuidKey);
}

TEST_F(ThemeManagerTest, RepeatedKeyThatCannotBeRenamedIsSkipped)
{
    if (geteuid() == 0) {
        // Root renames inside read-only folders: the test runs itself again as an unprivileged user.
        if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
            GTEST_SKIP() << "setpriv is missing";
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), QStringLiteral("/tmp"));
        child.setProcessEnvironment(env);
        // The filter limits the child to this test, and its effective user is no longer root, so
        // it passes over this branch and runs the body below.
        child.start(QStringLiteral("setpriv"),
                    {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
                     QCoreApplication::applicationFilePath(),
                     QStringLiteral("--gtest_filter=ThemeManagerTest.RepeatedKeyThatCannotBeRenamedIsSkipped")});
        ASSERT_TRUE(child.waitForFinished(60000));
        const QByteArray out = child.readAllStandardOutput();
        EXPECT_EQ(child.exitCode(), 0) << out.toStdString() << child.readAllStandardError().toStdString();
        // Exit code 0 would also fit a run in which the test was skipped or matched nothing; this
        // line shows that one test passed.
        EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
        return;
    }
    writeBuiltIns();
    writeCustom(QStringLiteral("Copy.notesthemebundle"), QStringLiteral("Pins"), {QStringLiteral("CopyA")});
    writeCustom(QStringLiteral("Fine.notesthemebundle"), QStringLiteral("Fine"), {QStringLiteral("FineA")});
    QDir(m_bundle).removeRecursively();
    const QString bundle = m_custom + QStringLiteral("/Copy.notesthemebundle");
    // Renaming a file needs write permission on its folder. Read and execute stay, so Pins.plist
    // can still be found and read.
    ASSERT_TRUE(QFile::setPermissions(bundle, QFile::ReadOwner | QFile::ExeOwner));
    EXPECT_EQ(keys(manager().collections()), (QStringList{"Nubbleton", "Pins", "Tabs", "Fine"}));
    EXPECT_TRUE(QFile::exists(bundle + QStringLiteral("/Pins.plist")));
    QFile::setPermissions(bundle, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(ThemeManagerTest, DisabledCollectionsStillAnswerForTheirNotes)
{
    writeBuiltIns();
    QDir(m_bundle).removeRecursively();
    platform::UserDefaults::standard().setObject(QStringList{QStringLiteral("Pins")}, QStringLiteral("disabledCollectionPaths"));
    manager();
    // A disabled collection drops out of allCharacterThemes() but stays in collections(), and
    // lookups by character ID or by key still reach it.
    EXPECT_EQ(keys(m_manager->allCharacterThemes()), (QStringList{"Nubbleton", "Tabs"}));
    EXPECT_EQ(m_manager->collections().size(), 3);
    EXPECT_TRUE(m_manager->characterWithID(QStringLiteral("PinsB")).has_value());
    EXPECT_EQ(m_manager->numberOfCharactersInCharacterThemeKey(QStringLiteral("Pins")), 2);
    EXPECT_EQ(m_manager->characterIDAtIndex(1, QStringLiteral("Pins")), QStringLiteral("PinsB"));
    // Pins has indexes 0 and 1; one past the end, or an unknown key, gives an empty ID.
    EXPECT_TRUE(m_manager->characterIDAtIndex(2, QStringLiteral("Pins")).isEmpty());
    EXPECT_TRUE(m_manager->characterIDAtIndex(0, QStringLiteral("Nope")).isEmpty());
    EXPECT_EQ(m_manager->numberOfCharactersInCharacterThemeKey(QStringLiteral("Nope")), 0);
}

TEST_F(ThemeManagerTest, RecentsKeepTenNewestFirstAndPersist)
{
    QStringList ids;
    for (int i = 0; i < 12; ++i)
        ids.append(QStringLiteral("c%1").arg(i));
    writeCustom(QStringLiteral("Test.notesthemebundle"), QStringLiteral("T"), ids);
    manager();
    EXPECT_TRUE(m_manager->recentEntry().characters().isEmpty());
    m_manager->addToRecents(QStringLiteral("c0"));
    EXPECT_EQ(platform::UserDefaults::standard().stringArrayForKey(QStringLiteral("ThemeManagerRecents")), QStringList{"c0"});
    // Adding the same ID again leaves one entry, and an ID that no collection has is ignored.
    m_manager->addToRecents(QStringLiteral("c0"));
    EXPECT_EQ(recentIDs(), QStringList{"c0"});
    m_manager->addToRecents(QStringLiteral("unknown"));
    EXPECT_EQ(recentIDs(), QStringList{"c0"});
    // c0 is already listed, so c10 is the eleventh entry and pushes c0 out.
    for (int i = 1; i <= 10; ++i)
        m_manager->addToRecents(ids[i]);
    QStringList expected;
    for (int i = 10; i >= 1; --i)
        expected.append(ids[i]);
    EXPECT_EQ(recentIDs(), expected); // the eleventh drops the oldest
    m_manager->addToRecents(QStringLiteral("c5"));
    expected.removeAll(QStringLiteral("c5"));
    expected.prepend(QStringLiteral("c5"));
    EXPECT_EQ(recentIDs(), expected);

    // A new library reads them back, skipping characters that are gone and capping a long list.
    QStringList stored = ids;
    stored.insert(1, QStringLiteral("gone"));
    platform::UserDefaults::standard().setObject(stored, QStringLiteral("ThemeManagerRecents"));
    manager();
    // Unknown IDs are dropped before the cap applies, giving c0 to c9. Capping first would take
    // c0, gone and c1 to c8, which leaves nine.
    EXPECT_EQ(recentIDs(), ids.mid(0, 10));
}

TEST_F(ThemeManagerTest, DefaultCharacterPersists)
{
    writeBuiltIns();
    QDir(m_bundle).removeRecursively();
    manager();
    EXPECT_EQ(m_manager->defaultCharacterTheme()->identifier(), QStringLiteral("NubbletonA"));
    m_manager->setDefaultThemeIdentifier(QStringLiteral("PinsB"));
    manager();
    EXPECT_EQ(m_manager->defaultCharacterTheme()->identifier(), QStringLiteral("PinsB"));
    // The default is the registry's own object for that key, not a second copy.
    EXPECT_EQ(m_manager->defaultCharacterTheme(), m_manager->themeForKey(QStringLiteral("PinsB")));
}

TEST_F(ThemeManagerTest, RegistryKeysAndPrototypes)
{
    themetest::writeDescription(m_bundle, QStringLiteral("T"), {character(QStringLiteral("known"))});
    manager();
    Theme plain(1.0);
    EXPECT_EQ(m_manager->keyForTheme(plain), QStringLiteral("Theme"));
    // A null key is looked up as Theme, whose prototype is a NoteTheme with no identifier.
    Theme *byNull = m_manager->themeForKey(QString());
    EXPECT_EQ(byNull, m_manager->themeForKey(QStringLiteral("Theme")));
    EXPECT_EQ(byNull->kind(), Theme::Kind::NoteTheme);
    EXPECT_TRUE(byNull->identifier().isEmpty());
    Theme *known = m_manager->themeForKey(QStringLiteral("known"));
    EXPECT_EQ(known->identifier(), QStringLiteral("known"));
    EXPECT_EQ(known, m_manager->themeForKey(QStringLiteral("known")));
    // The first key holding that class, the same in every run.
    EXPECT_EQ(m_manager->keyForTheme(NoteTheme(1.0)), QStringLiteral("Theme"));
    EXPECT_TRUE(m_manager->keyForTheme(TitleTheme(1.0)).isEmpty()); // no title prototypes in this library

    // The fixture's library is detached before TestServices sets up the shared manager, which does
    // have title prototypes.
    Theme::setLibrary(nullptr);
    skptest::TestServices services;
    services.installThemes();
    ThemeManager &shared = ThemeManager::sharedManager();
    EXPECT_EQ(shared.keyForTheme(TitleTheme(1.0)), QStringLiteral("ktskp"));
    (void)shared.themeForKey(QStringLiteral("NubbletonOwl"));
    // Still Theme after the lookup of NubbletonOwl, so that earlier request does not change the
    // answer.
    EXPECT_EQ(shared.keyForTheme(NoteTheme(1.0)), QStringLiteral("Theme"));
    auto *mini = static_cast<TitleTheme *>(shared.themeForKey(QStringLiteral("miniktskp")));
    EXPECT_EQ(mini->titleThemeType(), 1);
    EXPECT_EQ(mini->title(), QString(11, QLatin1Char(' ')));
    EXPECT_DOUBLE_EQ(mini->scale(), 1.0);
}

TEST_F(ThemeManagerTest, UnknownIdentifierGivesThePlaceholderOnlyForTheBottom)
{
    manager();
    // A start value to detect writes: the check for 3 below shows that neither the placeholder nor
    // the null pictures change the out parameter.
    double d = 3;
    EXPECT_FALSE(m_manager->imageForThemeID(QStringLiteral("nobody"), KTAnchorBottom, &d).isNull());
    EXPECT_TRUE(m_manager->imageForThemeID(QStringLiteral("nobody"), KTAnchorSample, &d).isNull());
    EXPECT_TRUE(m_manager->imageForThemeID(QStringLiteral("nobody"), KTAnchorTop, &d).isNull());
    EXPECT_EQ(d, 3);
    EXPECT_EQ(m_manager->characterThemeThatContainsCharacterWithID(QStringLiteral("nobody")), nullptr);
    EXPECT_EQ(m_manager->themeForKey(QStringLiteral("nobody"))->kind(), Theme::Kind::NoteTheme);
}
