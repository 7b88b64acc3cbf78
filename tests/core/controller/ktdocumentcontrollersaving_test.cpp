// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/core/controller/controllerfixture.h"

#include "tests/fakes/logcapture.h"
#include "platform/base/clock.h"

using skptest::ControllerTest;

namespace {

class SavingTest : public ControllerTest
{
protected:
    // The versioning tick runs on virtual time; the folder watch keeps the real clock.
    void SetUp() override
    {
        ControllerTest::SetUp();
        platform::Clock::setCurrent(&m_clock);
    }
    void TearDown() override
    {
        // Its timers are on the virtual clock, which goes before the fixture's members.
        m_controller.reset();
        platform::Clock::setCurrent(nullptr);
        ControllerTest::TearDown();
    }
    [[nodiscard]] qsizetype versionsOf(const QString &name) const
    {
        return m_controller->versionStore().otherVersionsOfItemAtURL(QUrl::fromLocalFile(docs(name))).size();
    }
    /// Lets `ticks` versioning intervals go by.
    void waitTicks(double ticks) { m_clock.advance(kVersioningMs / 1000.0 * ticks); }

    platform::VirtualClock m_clock;
};

} // namespace

TEST_F(SavingTest, SaveWritesRecordsTheFileDateAndArmsTheTimer)
{
    writeNote(QStringLiteral("A.rtf"), QStringLiteral("alpha"));
    KTDocumentController &controller = start();
    KTDocument *a = note(QStringLiteral("A.rtf"));
    type(a, QStringLiteral("saved text"));

    EXPECT_TRUE(controller.saveThisDocument(a));
    EXPECT_TRUE(skptest::readFile(docs(QStringLiteral("A.rtf"))).contains("saved text"));
    EXPECT_FALSE(a->model()->isDirty());
    EXPECT_TRUE(a->shouldAddVersion());
    EXPECT_TRUE(controller.isVersioningTimerActive());
    EXPECT_EQ(a->modificationDate(), platform::Document::modificationDateOfItem(a->fileURL()));

    // The watcher sees our own write; the note is not reverted by it.
    type(a, QStringLiteral("typed after the save"));
    waitPastLatency();
    EXPECT_EQ(textOf(a), QStringLiteral("typed after the save"));
}

TEST_F(SavingTest, FailedSaveStaysDirtyKeepsTheTextTellsOnceAndArmsNoTimer)
{
    writeNote(QStringLiteral("A.rtf"), QStringLiteral("alpha"));
    writeNote(QStringLiteral("B.rtf"), QStringLiteral("beta"));
    m_active = false;
    KTDocumentController &controller = start();
    KTDocument *a = note(QStringLiteral("A.rtf"));
    KTDocument *b = note(QStringLiteral("B.rtf"));
    type(a, QStringLiteral("a saved"));
    ASSERT_TRUE(controller.saveThisDocument(a));

    // A file takes the folder's place under B: nothing can be written there.
    const QString away = m_docs + QStringLiteral("-away");
    ASSERT_TRUE(QDir().rename(m_docs, away));
    skptest::writeFile(m_docs, "not a folder");
    type(b, QStringLiteral("b unsaved"));
    {
        skptest::LogCapture log;
        EXPECT_FALSE(controller.saveThisDocument(b));
        EXPECT_TRUE(log.contains(QStringLiteral("** saveThisDocument error ")));
    }
    EXPECT_TRUE(b->model()->isDirty());
    EXPECT_EQ(textOf(b), QStringLiteral("b unsaved"));
    EXPECT_FALSE(b->shouldAddVersion());
    EXPECT_FALSE(controller.isVersioningTimerActive());
    EXPECT_TRUE(skptest::readFile(m_docs) == "not a folder") << "what stands in the folder's place is not ours";
    // The user is told once; the text went to the versions store in case it is never saved.
    ASSERT_EQ(m_alerts.size(), 1);
    EXPECT_TRUE(m_alerts[0].contains(QStringLiteral("B"))) << m_alerts[0].toStdString();
    const QList<platform::FileVersion> kept = controller.versionStore().otherVersionsOfItemAtURL(b->fileURL());
    ASSERT_EQ(kept.size(), 1);
    EXPECT_TRUE(skptest::readFile(kept[0].path).contains("b unsaved"));
    // A retry of the same text neither tells again nor keeps another copy.
    EXPECT_FALSE(controller.saveThisDocument(b));
    EXPECT_EQ(m_alerts.size(), 1);
    EXPECT_EQ(versionsOf(QStringLiteral("B.rtf")), 1);

    // A still waits for its version: the failed save cancelled the timer.
    waitTicks(3);
    ASSERT_TRUE(QFile::remove(m_docs));
    ASSERT_TRUE(QDir().rename(away, m_docs));
    EXPECT_EQ(versionsOf(QStringLiteral("A.rtf")), 0);
    ASSERT_TRUE(controller.saveThisDocument(b));
    EXPECT_TRUE(skptest::readFile(docs(QStringLiteral("B.rtf"))).contains("b unsaved"));
    waitTicks(1);
    EXPECT_EQ(versionsOf(QStringLiteral("A.rtf")), 1);
    EXPECT_EQ(versionsOf(QStringLiteral("B.rtf")), 2);
}

TEST_F(SavingTest, VanishedDocumentsFolderIsMadeAgainAndWatched)
{
    writeNote(QStringLiteral("A.rtf"), QStringLiteral("alpha"));
    KTDocumentController &controller = start();
    KTDocument *a = note(QStringLiteral("A.rtf"));
    ASSERT_TRUE(QDir(m_docs).removeRecursively());
    waitPastLatency();
    ASSERT_EQ(note(QStringLiteral("A.rtf")), a) << "a folder that cannot be listed closes nothing";
    type(a, QStringLiteral("typed while the folder was gone"));

    ASSERT_TRUE(controller.saveThisDocument(a));
    EXPECT_TRUE(skptest::readFile(docs(QStringLiteral("A.rtf"))).contains("typed while the folder was gone"));
    EXPECT_FALSE(a->model()->isDirty());
    ASSERT_EQ(m_alerts.size(), 1) << "the user is told the folder was made again";
    // The folder made again is watched: a note put there opens.
    writeNote(QStringLiteral("B.rtf"), QStringLiteral("beta"));
    QTRY_VERIFY_WITH_TIMEOUT(note(QStringLiteral("B.rtf")) != nullptr, 5000);
}

TEST_F(SavingTest, VersionsAreAddedOnlyAtATickWhileInactive)
{
    writeNote(QStringLiteral("A.rtf"), QStringLiteral("alpha"));
    writeNote(QStringLiteral("B.rtf"), QStringLiteral("beta"));
    KTDocumentController &controller = start();
    type(note(QStringLiteral("A.rtf")), QStringLiteral("a1"));
    ASSERT_TRUE(controller.saveThisDocument(note(QStringLiteral("A.rtf"))));
    type(note(QStringLiteral("B.rtf")), QStringLiteral("b1"));
    ASSERT_TRUE(controller.saveThisDocument(note(QStringLiteral("B.rtf"))));

    // Active: the tick only waits again.
    waitTicks(4);
    EXPECT_EQ(versionsOf(QStringLiteral("A.rtf")), 0);
    EXPECT_TRUE(controller.isVersioningTimerActive());

    m_active = false;
    waitTicks(0.9);
    EXPECT_EQ(versionsOf(QStringLiteral("A.rtf")), 0) << "not before the tick";
    waitTicks(0.1);
    EXPECT_EQ(versionsOf(QStringLiteral("A.rtf")), 1);
    EXPECT_EQ(versionsOf(QStringLiteral("B.rtf")), 1);
    EXPECT_FALSE(controller.isVersioningTimerActive());
    EXPECT_FALSE(note(QStringLiteral("A.rtf"))->shouldAddVersion());

    // One version per save: later ticks add nothing more.
    waitTicks(3);
    EXPECT_EQ(versionsOf(QStringLiteral("A.rtf")), 1);
    const QList<platform::FileVersion> versions =
        controller.versionStore().otherVersionsOfItemAtURL(QUrl::fromLocalFile(docs(QStringLiteral("B.rtf"))));
    EXPECT_TRUE(skptest::readFile(versions[0].path).contains("b1"));
}

TEST_F(SavingTest, SaveThatMakesAPackageRecordsThePackagesDate)
{
    writeNote(QStringLiteral("A.rtf"), QStringLiteral("alpha"));
    KTDocumentController &controller = start();
    KTDocument *a = note(QStringLiteral("A.rtf"));
    platform::TextAttributes picture;
    picture.attachment = std::make_shared<platform::TextAttachment>(
        platform::FileWrapper::regularFile("not really a png", QStringLiteral("picture.png")));
    platform::AttributedString text(QStringLiteral("see "));
    text.append(platform::AttributedString(QString(QChar(platform::AttachmentCharacter)), picture));
    a->model()->setAttributedString(text);
    a->model()->setDirty(true);

    ASSERT_TRUE(controller.saveThisDocument(a));
    ASSERT_EQ(a->fileURL().toLocalFile(), docs(QStringLiteral("A.rtfd")));
    EXPECT_EQ(a->modificationDate(), platform::Document::modificationDateOfItem(a->fileURL()));

    // Neither the package nor the old file's removal reads as an outside change.
    type(a, QStringLiteral("typed after the switch"));
    waitPastLatency();
    EXPECT_EQ(openNames(), QStringList({QStringLiteral("A.rtfd")}));
    EXPECT_EQ(textOf(a), QStringLiteral("typed after the switch"));
}
