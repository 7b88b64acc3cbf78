// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/statusmenu.h"

#include "edges/brinkersextension.h"
#include "platform/data/userdefaults.h"
#include "platform/input/shortcut.h"
#include "tests/app/appfixture.h"
#include "tests/fakes/testservices.h"
#include "themes/thememanager.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QPointer>

namespace {

// The tests drive a StatusMenu without a tray: open() emits aboutToShow on the menu and then on
// its Documents submenu, and the assertions read the resulting actions by text, order and state.
// The documents come from the fixture's m_documents, so a test changes them, opens the menu again
// and looks at what the menu now says. What the menu should do when an entry is chosen is passed
// in as callbacks in StatusMenuActions. The last test needs no menu and checks the pixels and
// sizes of the images the menu draws.
class StatusMenuTest : public skptest::AppTest
{
protected:
    // Separators become "-", so one list comparison checks entries, order and grouping together.
    // An action with an empty title stays an empty string and cannot be mistaken for a separator.
    [[nodiscard]] static QStringList titles(const QMenu *menu)
    {
        QStringList list;
        for (const QAction *action : menu->actions())
            list << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return list;
    }
    // Matches by prefix because a shortcut may follow the title after a tab, as in "Bring to
    // Front\tCtrl+Alt+T". Returns the first match in menu order, or null when there is none.
    [[nodiscard]] static QAction *item(const QMenu *menu, const QString &prefix)
    {
        for (QAction *action : menu->actions())
            if (action->text().startsWith(prefix))
                return action;
        return nullptr;
    }
    /// Opens the menu, then its Documents submenu, as Qt does on a hover.
    void open(StatusMenu &menu) const
    {
        Q_EMIT menu.menu()->aboutToShow();
        Q_EMIT menu.documentsMenu()->aboutToShow();
    }
};

} // namespace

TEST_F(StatusMenuTest, ExpandItemFollowsTheDocuments)
{
    StatusMenu menu({}, m_documents.get());
    open(menu);
    QAction *expand = item(menu.menu(), QStringLiteral("Expand All"));
    ASSERT_TRUE(expand);
    EXPECT_FALSE(expand->isEnabled());
    // With no documents the submenu holds a single disabled placeholder instead of being empty.
    EXPECT_EQ(titles(menu.documentsMenu()), QStringList{QStringLiteral("No documents")});
    EXPECT_FALSE(menu.documentsMenu()->actions().first()->isEnabled());

    KTDocument *a = addNote();
    addNote();
    open(menu);
    // Both notes are unfolded here, so the entry offers to collapse. Folding just one of the two
    // is enough to turn it back to "Expand All".
    EXPECT_TRUE(item(menu.menu(), QStringLiteral("Collapse All")));
    a->collapse();
    open(menu);
    // Looked up afresh by title, so the check does not depend on the action found before the menu
    // was opened again.
    ASSERT_TRUE(item(menu.menu(), QStringLiteral("Expand All")));
    EXPECT_TRUE(item(menu.menu(), QStringLiteral("Expand All"))->isEnabled());
    EXPECT_EQ(titles(menu.menu()).last(), QStringLiteral("Quit Skiffpane"));
}

TEST_F(StatusMenuTest, EndsWithThePreferencesTheHelpPageAndQuit)
{
    int helps = 0;
    StatusMenuActions actions;
    actions.showHelp = [&helps] { ++helps; };
    StatusMenu menu(actions, m_documents.get());
    open(menu);
    const QStringList all = titles(menu.menu());
    // Guards the index arithmetic below: with fewer than five entries, size - 5 would be negative
    // and at() out of range.
    ASSERT_GE(all.size(), 5);
    EXPECT_TRUE(all.at(all.size() - 5).startsWith(QStringLiteral("Preferences"))) << all.join(u'|').toStdString();
    EXPECT_EQ(all.mid(all.size() - 4), (QStringList{QStringLiteral("-"), QStringLiteral("Skiffpane Help"), QStringLiteral("-"),
                                                    QStringLiteral("Quit Skiffpane")}))
        << all.join(u'|').toStdString();
    item(menu.menu(), QStringLiteral("Skiffpane Help"))->trigger();
    // trigger() emits its signal directly, so the callback has already run when the count is read.
    EXPECT_EQ(helps, 1);
}

TEST_F(StatusMenuTest, DocumentsSubmenuListsNotesThenFolderItemsOncePerOpening)
{
    StatusMenu menu({}, m_documents.get());
    addFolderItem(QStringLiteral("Projects"));
    open(menu);
    // With folder items alone there is neither a "Notes" heading nor a separator in front of
    // "Folders".
    EXPECT_EQ(titles(menu.documentsMenu()), (QStringList{QStringLiteral("Folders"), QStringLiteral("Projects")}));

    KTDocument *note = addNote();
    open(menu);
    // Qt asks for the submenu again on every hover: the list must not grow.
    Q_EMIT menu.documentsMenu()->aboutToShow();
    // Together with the one in open() this is the third aboutToShow since the note was added; the
    // list must still hold five entries.
    Q_EMIT menu.documentsMenu()->aboutToShow();
    EXPECT_EQ(titles(menu.documentsMenu()),
              (QStringList{QStringLiteral("Notes"), QString(), QStringLiteral("-"), QStringLiteral("Folders"),
                           QStringLiteral("Projects")}));

    // Choosing a note unfolds it.
    note->collapse();
    // Index 0 is the "Notes" heading, so index 1 is the note itself, whose title is empty in the
    // list above.
    menu.documentsMenu()->actions().at(1)->trigger();
    EXPECT_TRUE(note->model()->isExpanded());
}

TEST_F(StatusMenuTest, EachNotesMenuGoesWithTheListItWasMadeFor)
{
    // The notes' menus come without a parent, as the tabs' menus do.
    QList<QPointer<QMenu>> made;
    StatusMenuActions actions;
    actions.contextMenuFor = [&made](KTDocument &, QMenu *) {
        made << QPointer<QMenu>(new QMenu);
        return made.last().data();
    };
    {
        StatusMenu menu(std::move(actions), m_documents.get());
        addNote();
        open(menu);
        // Each opening builds a new list and asks for a new note menu, so two openings make two
        // menus and the first one should go with its list.
        open(menu);
        // Objects released with deleteLater() stay alive until their DeferredDelete event is
        // delivered. No event loop runs in the test, so the events are sent by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_EQ(made.size(), 2);
        EXPECT_FALSE(made.first()) << "the menu of a list no longer shown was kept";
        ASSERT_TRUE(made.last());
        EXPECT_EQ(menu.documentsMenu()->actions().at(1)->menu(), made.last().data());
        // Still a popup of its own, not a widget inside the list.
        EXPECT_TRUE(made.last()->windowFlags().testFlag(Qt::Popup));
    }
    // The tray menu was destroyed at the end of the block; deletions it posted are carried out
    // here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(made.last()) << "the menu outlived the tray menu";
}

TEST_F(StatusMenuTest, ShortcutsAreShownAndBringToFrontFollowsFloating)
{
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    // Stored before the menu is built, so that its first opening already finds the shortcut. Key
    // code 17 with the command and option flags is displayed as "Ctrl+Alt+T".
    defaults.setObject(platform::Shortcut{17, platform::kCommandKeyFlag | platform::kOptionKeyFlag}.toStored(),
                       QStringLiteral("KTShortcut-1"));
    defaults.setObject(QVariantMap{{QStringLiteral("keyCode"), 3}, {QStringLiteral("modifierFlags"), 0}},
                       QStringLiteral("KTShortcut-2")); // no modifier: skipped
    StatusMenu menu({}, m_documents.get());
    open(menu);
    QAction *bring = item(menu.menu(), QStringLiteral("Bring to Front"));
    ASSERT_TRUE(bring);
    EXPECT_EQ(bring->text(), QStringLiteral("Bring to Front\tCtrl+Alt+T"));
    EXPECT_TRUE(bring->shortcut().isEmpty()); // shown only: the monitor carries it out
    // The stored entry has no modifier, so the title carries no tab and no shortcut text.
    EXPECT_EQ(item(menu.menu(), QStringLiteral("Expand All"))->text(), QStringLiteral("Expand All"));

    defaults.setBool(true, QStringLiteral("KTFloatOnTop"));
    // The menu is not opened again in between: the action already in it has to follow the change
    // of the default by itself.
    EXPECT_FALSE(bring->isVisible());
    defaults.setBool(false, QStringLiteral("KTFloatOnTop"));
    EXPECT_TRUE(bring->isVisible());
}

TEST(StatusMenuImages, TitleTabDotIsFilledWithTheBackgroundAndSamplesAreEmptyWithoutATheme)
{
    skptest::TestServices services;
    services.installThemes();
    const QImage dot = StatusMenu::colorDot(QColor(200, 40, 40));
    EXPECT_EQ(dot.size(), QSize(32, 32));
    // A point near the corner lies outside the round dot and must stay transparent.
    EXPECT_EQ(dot.pixelColor(2, 2).alpha(), 0);
    const QColor centre = dot.pixelColor(16, 16);
    // Bounds instead of the exact 200 and 40 leave room for shading while still telling a red dot
    // from a grey or white one.
    EXPECT_GT(centre.red(), 150);
    EXPECT_LT(centre.green(), 80);

    // An unknown theme gives a transparent image of the usual size, not a null image.
    const QImage none = StatusMenu::themeSample(QStringLiteral("no-such-theme"));
    EXPECT_EQ(none.size(), QSize(40, 40));
    EXPECT_EQ(none.pixelColor(20, 20).alpha(), 0);

    // On a screen scaled by 2 both are drawn at its ratio, or the menu shows them blurred.
    BrinkersExtension::setMaximumScaleFactorOverride(2.0);
    const QImage sharpDot = StatusMenu::colorDot(QColor(200, 40, 40));
    const QImage sharpSample = StatusMenu::themeSample(QStringLiteral("no-such-theme"));
    // The override is global, so it is lifted as soon as both images are drawn and before any
    // check, and later tests see the normal scale.
    BrinkersExtension::setMaximumScaleFactorOverride(std::nullopt);
    EXPECT_EQ(sharpDot.size(), QSize(64, 64));
    EXPECT_EQ(sharpDot.deviceIndependentSize(), QSizeF(32, 32));
    // Pixel (32, 32) of the 64-pixel image is the same logical point as (16, 16) of the 32-pixel
    // one, so the colours must agree.
    EXPECT_EQ(sharpDot.pixelColor(32, 32), centre);
    EXPECT_EQ(sharpSample.size(), QSize(80, 80));
    EXPECT_EQ(sharpSample.deviceIndependentSize(), QSizeF(40, 40));
}
