// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/core/controller/controllerfixture.h"

#include "tests/fakes/logcapture.h"

#include <QElapsedTimer>

using skptest::ControllerTest;

namespace {

class SavingTest : public ControllerTest
{
protected:
    [[nodiscard]] qsizetype versionsOf(const QString &name) const
    {
        return m_controller->versionStore().otherVersionsOfItemAtURL(QUrl::fromLocalFile(docs(name))).size();
    }
    /// Waits `ticks` versioning intervals.
    static void waitTicks(double ticks)
    {
        QElapsedTimer clock;
        clock.start();
        (void)QTest::qWaitFor([&] { return clock.elapsed() > kVersioningMs * ticks; }, int(kVersioningMs * ticks) + 2000);
    }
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

TEST_F(SavingTest, FailedSaveStaysDirtyLogsAndArmsNoTimer)
{
    writeNote(QStringLiteral("A.rtf"), QStringLiteral("alpha"));
    writeNote(QStringLiteral("B.rtf"), QStringLiteral("beta"));
    m_active = false;
    KTDocumentController &controller = start();
    KTDocument *a = note(QStringLiteral("A.rtf"));
    KTDocument *b = note(QStringLiteral("B.rtf"));
    type(a, QStringLiteral("a saved"));
    ASSERT_TRUE(controller.saveThisDocument(a));

    // B's folder disappears under it before its save.
    const QString away = m_docs + QStringLiteral("-away");
    ASSERT_TRUE(QDir().rename(m_docs, away));
    type(b, QStringLiteral("b unsaved"));
    {
        skptest::LogCapture log;
        EXPECT_FALSE(controller.saveThisDocument(b));
        EXPECT_TRUE(log.contains(QStringLiteral("** saveThisDocument error ")));
    }
    EXPECT_TRUE(b->model()->isDirty());
    EXPECT_FALSE(b->shouldAddVersion());
    EXPECT_FALSE(controller.isVersioningTimerActive());

    // A still waits for its version: the failed save cancelled the timer.
    waitTicks(3);
    ASSERT_TRUE(QDir().rename(away, m_docs));
    EXPECT_EQ(versionsOf(QStringLiteral("A.rtf")), 0);
    ASSERT_TRUE(controller.saveThisDocument(b));
    QTRY_COMPARE_WITH_TIMEOUT(versionsOf(QStringLiteral("A.rtf")), 1, 5000);
    EXPECT_EQ(versionsOf(QStringLiteral("B.rtf")), 1);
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
    QTRY_COMPARE_WITH_TIMEOUT(versionsOf(QStringLiteral("A.rtf")), 1, 5000);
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
