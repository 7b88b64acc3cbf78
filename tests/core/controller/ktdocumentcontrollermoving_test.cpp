// SPDX-License-Identifier: GPL-3.0-or-later
// Moving the documents folder, with and without its notes, and the synced-folder question.
#include "controllerfixture.h"

#include "platform/data/bundle.h"
#include "platform/files/bookmark.h"
#include "platform/data/userdefaults.h"
#include "platform/base/workspace.h"

#include <QPointer>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <functional>

using skptest::ControllerTest;

namespace {

// Exercises moving the documents folder: with its notes, with a move that fails halfway, back to
// the default, after a question, and into a synced folder. The table cases share one path:
// resetFolders() drops the old controller and rebuilds the disk, start() brings up a new
// controller over it, and the call under test runs. The results are then read from the folder
// entries, the open notes, the alerts and the stored defaults. Alerts are cleared after start(),
// so that only those of the call itself count.
const QString kBookmarkKey = QStringLiteral("KTDocumentControllerDocumentsFolderPath");
const QString kUsesICloudKey = QStringLiteral("KTDefaultUsesICloud");

platform::UserDefaults &defaults()
{
    return platform::UserDefaults::standard();
}

QString localized(const char *key)
{
    return platform::Bundle::main().localizedString(QString::fromUtf8(key));
}

// Hidden entries must be listed, since two of the foreign files begin with a dot. A missing folder
// gives an empty list, just as an empty one does.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// An item that no one, root included, may rename or write into while it lives.
class Immutable
{
public:
    explicit Immutable(const QString &path) : m_path(path) { m_set = setFlag(true); }
    // Runs at the end of the enclosing loop pass, before the next resetFolders() has to delete the
    // item. While the flag is set, that deletion would fail.
    ~Immutable()
    {
        if (m_set)
            setFlag(false);
    }
    [[nodiscard]] bool isSet() const { return m_set; }

private:
    // Reads the item's attribute flags, changes the one bit and writes them back. It fails where
    // the file system has no such flags or the process lacks the privilege to set them.
    bool setFlag(bool on)
    {
        // Read-only is enough for the ioctl, and it is needed for clearing: an immutable file
        // cannot be opened for writing.
        const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_NONBLOCK);
        if (fd < 0)
            return false;
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        // Skipped when the read failed, so that flags made up from zero are never written over the
        // real ones.
        ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return ok;
    }
    QString m_path;
    bool m_set = false;
};

class MovingTest : public ControllerTest
{
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        m_target = skptest::homePath() + QStringLiteral("/Target");
        resetFolders();
    }
    /// The two notes and the foreign files in the documents folder, an empty target.
    void resetFolders()
    {
        // The controller watches this folder and holds its notes open, so it goes before the files
        // do. References and note pointers from the previous start() are dead after this.
        m_controller.reset();
        // A link left here by an earlier case is removed as a link; what it points to is not
        // followed.
        QDir(m_target).removeRecursively();
        QDir().mkpath(m_target);
        QDir(docs()).removeRecursively();
        writeNote(QStringLiteral("A.rtf"), QStringLiteral("alpha"));
        writeNote(QStringLiteral("B.rtf"), QStringLiteral("bravo"));
        // What a general folder or a sync service keeps beside the notes.
        skptest::writeFile(docs(QStringLiteral("Readme.txt")), "not a note");
        skptest::writeFile(docs(QStringLiteral(".stfolder/marker")), "");
        skptest::writeFile(docs(QStringLiteral(".A.rtf.syncthing.tmp")), "in progress");
        // A case that moved left a bookmark to the target; with it, the next controller would not
        // begin in docs().
        defaults().removeObjectForKey(kBookmarkKey);
    }
    [[nodiscard]] QString bookmarkedPath() const
    {
        // A bookmark that does not resolve reads as an empty path, which matches no expected
        // folder.
        const auto resolved = platform::Bookmark::resolve(defaults().dataForKey(kBookmarkKey));
        return resolved ? resolved->path : QString();
    }

    QString m_target;
    // Kept in the order entries() returns, so the two compare directly. The marker inside
    // .stfolder is absent because the listing does not descend.
    const QStringList m_foreign{QStringLiteral(".A.rtf.syncthing.tmp"), QStringLiteral(".stfolder"), QStringLiteral("Readme.txt")};
};

} // namespace

TEST_F(MovingTest, MovingWithTheNotes)
{
    struct Case {
        const char *what;
        // Runs after start(), so what it puts in the target appears while the controller is
        // already running.
        std::function<QString(const QString &docs, const QString &target)> prepare; // answers the target
        bool moves;                                    // the folder changes
        // When the folder changes, these are also the names expected to be open.
        QStringList targetAfter;                       // entries of the target afterwards
        int alerts;
    };
    const QStringList bothNotes{QStringLiteral("A.rtf"), QStringLiteral("B.rtf")};
    const Case cases[] = {
        {"to an empty folder", [](const QString &, const QString &target) { return target; }, true, bothNotes, 0},
        {"to a folder with a note of the same name",
         [](const QString &, const QString &target) {
             // The file already there keeps its name and the arriving note becomes A-2.rtf. That
             // name sorts first, as '-' comes before '.'.
             skptest::writeFile(target + QStringLiteral("/A.rtf"), skptest::noteRTF(QStringLiteral("theirs")));
             return target;
         },
         true, {QStringLiteral("A-2.rtf"), QStringLiteral("A.rtf"), QStringLiteral("B.rtf")}, 0},
        {"to itself, written another way", [](const QString &docs, const QString &) { return docs + QStringLiteral("/"); }, false, {}, 0},
        {"to itself through a link",
         [](const QString &docs, const QString &target) {
             // The link resolves to the folder in use, so nothing moves and the link stays the
             // target's only entry.
             QFile::link(docs, target + QStringLiteral("/link"));
             return target + QStringLiteral("/link");
         },
         false, {QStringLiteral("link")}, 0},
        {"inside itself", [](const QString &docs, const QString &) { return docs + QStringLiteral("/Sub"); }, false, {}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        resetFolders();
        KTDocumentController &controller = start();
        const QString target = c.prepare(docs(), m_target);
        // A guarded pointer, because a move may close and delete the document; a plain one could
        // dangle by the check below.
        QPointer<KTDocument> a = note(QStringLiteral("A.rtf"));
        m_alerts.clear();

        // Choosing the folder already in use counts as success without a move. Only the folder
        // inside itself, with no move and one alert, answers false.
        EXPECT_EQ(controller.moveDocumentsFolderPathTo(target, true), c.moves || c.alerts == 0);
        EXPECT_EQ(m_alerts.size(), c.alerts);
        EXPECT_EQ(entries(m_target), c.targetAfter);
        if (c.moves) {
            EXPECT_EQ(controller.documentsFolderPath(), m_target);
            EXPECT_EQ(bookmarkedPath(), QFileInfo(m_target).canonicalFilePath());
            // Nothing but the notes left the old folder.
            EXPECT_EQ(entries(docs()), m_foreign);
            EXPECT_EQ(openNames(), c.targetAfter);
            // Three entries mean the names collided, so A.rtf is the target's own file; with two
            // it is the moved note.
            EXPECT_EQ(textOf(note(QStringLiteral("A.rtf"))), c.targetAfter.size() == 3 ? QStringLiteral("theirs") : QStringLiteral("alpha"));
        } else {
            // Nothing was closed or moved.
            EXPECT_EQ(controller.documentsFolderPath(), docs());
            EXPECT_TRUE(a && !a->isClosed());
            EXPECT_EQ(entries(docs()), sorted(bothNotes + m_foreign));
        }
    }
}

TEST_F(MovingTest, MoveThatFailsPutsTheNotesBackAndReopensThem)
{
    struct Case {
        const char *what;
        QString frozen; // made immutable: the move of the notes fails there
        QStringList openAfter;
    };
    const QStringList both{QStringLiteral("A.rtf"), QStringLiteral("B.rtf")};
    const Case cases[] = {
        // B cannot be saved by its close either: the copy saved into the target comes back too.
        {"halfway: the second note cannot move", docs(QStringLiteral("B.rtf")), sorted(both + QStringList{QStringLiteral("B-2.rtf")})},
        {"at once: the target is read-only", m_target, both},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        resetFolders();
        KTDocumentController &controller = start();
        // Left unsaved, so the text can only reach the disk if the move saves the note when
        // closing it.
        type(note(QStringLiteral("A.rtf")), QStringLiteral("edited before the move"));
        // Frozen only after the notes are open and edited, so that the move is the first thing to
        // run into it.
        Immutable frozen(c.frozen);
        // Ends the whole test, not just this case.
        if (!frozen.isSet())
            GTEST_SKIP() << "the immutable attribute cannot be set here";
        m_alerts.clear();
        m_informativeTexts.clear();

        EXPECT_FALSE(controller.moveDocumentsFolderPathTo(m_target, true));
        // Fatal on purpose: first() below needs a non-empty list.
        ASSERT_EQ(m_alerts.size(), 1);
        // The halfway case gets the same text, since the note that had already moved is put back.
        EXPECT_EQ(m_informativeTexts.first(), localized("No note was moved."));
        EXPECT_EQ(controller.documentsFolderPath(), docs());
        EXPECT_FALSE(defaults().contains(kBookmarkKey));
        EXPECT_TRUE(entries(m_target).isEmpty());
        // The notes are back in their folder, open, with the edit saved by the close.
        EXPECT_EQ(openNames(), c.openAfter);
        EXPECT_EQ(textOf(note(QStringLiteral("A.rtf"))), QStringLiteral("edited before the move"));
        EXPECT_TRUE(controller.isWatching());
    }
}

TEST_F(MovingTest, ResetToTheDefaultFolderInUseReopensWithoutRenaming)
{
    KTDocumentController &controller = start();
    QPointer<KTDocument> a = note(QStringLiteral("A.rtf"));
    // No path stands for the default folder, which is already in use here. Unlike naming that
    // folder by its path, this closes the notes and opens them again.
    EXPECT_TRUE(controller.moveDocumentsFolderPathTo(std::nullopt, true));
    QCoreApplication::processEvents();
    EXPECT_TRUE(!a || a->isClosed());
    // A note met by its own file must not count as a collision, which would give names such as
    // A-2.rtf.
    EXPECT_EQ(openNames(), QStringList({QStringLiteral("A.rtf"), QStringLiteral("B.rtf")}));
    EXPECT_EQ(entries(docs()), sorted(QStringList({QStringLiteral("A.rtf"), QStringLiteral("B.rtf")}) + m_foreign));
}

TEST_F(MovingTest, AskingFirst)
{
    struct Case {
        const char *what;
        bool withDocuments;
        QString answer;
        bool asked, completion, folderChanges, notesMove;
    };
    const Case cases[] = {
        {"Migrate", true, localized("Migrate"), true, true, true, true},
        {"Do not migrate", true, localized("Do not migrate"), true, true, true, false},
        {"Cancel", true, localized("Cancel"), true, false, false, false},
        {"no document open", false, {}, false, true, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        resetFolders();
        if (!c.withDocuments) {
            QDir(docs()).removeRecursively();
            QDir().mkpath(docs());
        }
        KTDocumentController &controller = start();
        m_alerts.clear();
        m_answers = {c.answer};
        // Empty until the completion runs, which keeps "not called" apart from "called with
        // false".
        std::optional<bool> done;
        controller.moveDocumentsFolderPathToWithDialogue(m_target, nullptr, QStringLiteral("why"), [&](bool d) { done = d; });
        EXPECT_EQ(m_alerts, c.asked ? QStringList{localized("Changing Folder...")} : QStringList());
        // Checked without running the event loop, so the completion must come before the call
        // returns. Cancel still calls it, with false.
        EXPECT_EQ(done, c.completion);
        EXPECT_EQ(controller.documentsFolderPath(), c.folderChanges ? m_target : docs());
        EXPECT_EQ(QFileInfo::exists(m_target + QStringLiteral("/A.rtf")), c.notesMove);

        // The folder in use: no question and no completion.
        done.reset();
        m_alerts.clear();
        controller.moveDocumentsFolderPathToWithDialogue(controller.documentsFolderPath(), nullptr, QStringLiteral("why"),
                                                         [&](bool d) { done = d; });
        // Tests whether a value is present, so a completion called with false would fail here too.
        EXPECT_FALSE(done);
        EXPECT_TRUE(m_alerts.isEmpty());
    }
}

TEST_F(MovingTest, SyncedFolderQuestionIsAskedOnceAndNeverClaimsAFolderItDidNotGet)
{
    const QString synced = skptest::homePath() + QStringLiteral("/Sync");
    QStringList opened;
    // Records the arguments and reports success without starting a program. It holds a reference
    // to a local, so it must be taken out again before the test returns.
    platform::Workspace::setLauncherForTesting([&](const QString &, const QStringList &arguments) {
        opened << arguments;
        return true;
    });
    platform::Workspace::setOpenerForTesting(QStringLiteral("/bin/true"));
    struct Case {
        const char *what;
        QString answer;
        bool folderGoesBeforeTheLookup;
        bool usesSyncedFolder;
        QStringList alerts;
    };
    const Case cases[] = {
        {"No", localized("No"), false, false, {localized("Use iCloud?")}},
        {"Yes", localized("Yes"), false, true, {localized("Use iCloud?"), localized("iOS Version")}},
        {"Yes, but the folder is gone by then", localized("Yes"), true, false,
         {localized("Use iCloud?"), localized("No synced folder")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        resetFolders();
        QDir(synced).removeRecursively();
        QDir().mkpath(synced);
        m_cloud.setFolderPath(synced);
        defaults().removeObjectForKey(kUsesICloudKey);
        KTDocumentController &controller = start();
        m_alerts.clear();
        m_answers = {c.answer, localized("iOS Version")};
        // Removes the folder while the question is still up, so a "Yes" arrives when there is
        // nothing left to move into.
        m_onAlert = [&](const KTAlert &alert) {
            if (c.folderGoesBeforeTheLookup && alert.message == localized("Use iCloud?"))
                QDir(synced).removeRecursively();
        };
        controller.moveToICloudFirstRun();
        // The alerts may come after the call has returned, so the list is polled for up to five
        // seconds.
        QTRY_COMPARE_WITH_TIMEOUT(m_alerts, c.alerts, 5000);
        // Presence is checked by itself, because a missing key would also read as false below.
        EXPECT_TRUE(defaults().contains(kUsesICloudKey));
        EXPECT_EQ(defaults().boolForKey(kUsesICloudKey), c.usesSyncedFolder);
        const QString documents = synced + QStringLiteral("/Documents");
        EXPECT_EQ(controller.documentsFolderPath(), c.usesSyncedFolder ? documents : docs());
        EXPECT_EQ(QFileInfo::exists(documents + QStringLiteral("/A.rtf")), c.usesSyncedFolder);

        // Never asked again, whatever the answer was.
        m_alerts.clear();
        controller.moveToICloudFirstRun();
        // Gives a queued question its chance to appear before its absence is checked.
        QCoreApplication::processEvents();
        EXPECT_TRUE(m_alerts.isEmpty());
        m_onAlert = nullptr;
    }
    // The notice's button opens the mobile edition's store page, once.
    EXPECT_EQ(opened.filter(QStringLiteral("://")).size(), 1);
    platform::Workspace::setLauncherForTesting({});
    platform::Workspace::setOpenerForTesting({});

    // No synced folder named: never asked.
    m_cloud.setFolderPath({});
    // Without this the stored answer alone could explain why no question comes.
    defaults().removeObjectForKey(kUsesICloudKey);
    m_alerts.clear();
    start().moveToICloudFirstRun();
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_alerts.isEmpty());
    EXPECT_FALSE(defaults().contains(kUsesICloudKey));
}
