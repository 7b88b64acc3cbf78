// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/data/bundle.h"
#include "platform/base/notificationcenter.h"
#include "platform/data/propertylist.h"
#include "platform/base/standardpaths.h"
#include "platform/data/userdefaults.h"

#include "tests/fakes/logcapture.h"
#include "tests/platform/sharedplist.h"
#include "tests/support/test_env.h"

#include <QDir>
#include <QEventLoop>
#include <QTimer>
#include <QFile>
#include <QSignalSpy>
#include <QPointF>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace platform;

namespace {

// Tests a settings store kept in a property list file, looking at it from two sides: through a
// UserDefaults object and through the file on disk. The helpers read the file's content, its inode
// and the damaged copies set aside, so a test can play another program that edits the file, or
// tell a rewrite from no write. The tests go from conversions and persistence to outside edits,
// cached reads, damaged files, failed writes and change announcements, and end with the choice of
// the standard object. Much depends on order: whether an edit comes before or after a read decides
// which value the store must give.
QString defaultsPath()
{
    return skptest::configHome() + QStringLiteral("/test.defaults.plist");
}

// Parses the file afresh, without going through a store object. A file that cannot be read and a
// root that is not a dictionary both give an empty map, so a later look-up finds an invalid value.
QVariantMap fileContents(const QString &path)
{
    return readPropertyListFile(path).value_or(QVariant()).toMap();
}

// A file renamed into place has another inode than the one it replaces, while a file left alone
// keeps its own, so two results compared tell whether the store wrote. 0 means that stat() failed,
// for instance because no file is there.
quint64 inodeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? static_cast<quint64>(st.st_ino) : 0;
}

// Gives bare file names, so callers put the folder in front before they read or remove a copy.
QStringList damagedCopies()
{
    return QDir(skptest::configHome()).entryList({QStringLiteral("test.defaults.plist.damaged-*")}, QDir::Files);
}

} // namespace

// Stores one value of each kind and reads it through the matching getter, then through others, to
// pin down which conversions exist and what a failed one returns.
TEST(UserDefaults, TypedValuesAndTheirConversions)
{
    UserDefaults d(defaultsPath());
    EXPECT_TRUE(d.setString(QStringLiteral("hello"), QStringLiteral("s")));
    EXPECT_TRUE(d.setBool(true, QStringLiteral("b")));
    EXPECT_TRUE(d.setInteger(-7, QStringLiteral("i")));
    EXPECT_TRUE(d.setDouble(2.75, QStringLiteral("d")));
    EXPECT_TRUE(d.setObject(QByteArray("raw"), QStringLiteral("data")));
    EXPECT_TRUE(d.setObject(QVariantList{QStringLiteral("a"), QStringLiteral("b")}, QStringLiteral("list")));
    EXPECT_TRUE(d.setObject(QVariantMap{{QStringLiteral("k"), 1}}, QStringLiteral("dict")));

    EXPECT_EQ(d.stringForKey(QStringLiteral("s")), QStringLiteral("hello"));
    EXPECT_TRUE(d.boolForKey(QStringLiteral("b")));
    EXPECT_EQ(d.integerForKey(QStringLiteral("i")), -7);
    EXPECT_EQ(d.doubleForKey(QStringLiteral("d")), 2.75);
    EXPECT_EQ(d.dataForKey(QStringLiteral("data")), QByteArray("raw"));
    EXPECT_EQ(d.stringArrayForKey(QStringLiteral("list")), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(d.dictionaryForKey(QStringLiteral("dict")).value(QStringLiteral("k")).toLongLong(), 1);

    // Conversions between kinds, and wrong kinds answered with the empty value.
    EXPECT_EQ(d.integerForKey(QStringLiteral("d")), 2);
    // The line above expects 2 from 2.75: the fraction is cut off, as rounding would give 3.
    EXPECT_EQ(d.doubleForKey(QStringLiteral("i")), -7.0);
    EXPECT_EQ(d.stringForKey(QStringLiteral("i")), QStringLiteral("-7"));
    EXPECT_EQ(d.stringForKey(QStringLiteral("d")), QStringLiteral("2.75"));
    EXPECT_EQ(d.integerForKey(QStringLiteral("b")), 1);
    // The stored value is -7, so true does not require exactly 1, nor a positive number.
    EXPECT_TRUE(d.boolForKey(QStringLiteral("i")));
    // isNull() asks for more than isEmpty(): an empty string that is not null would fail here.
    EXPECT_TRUE(d.stringForKey(QStringLiteral("list")).isNull());
    EXPECT_TRUE(d.arrayForKey(QStringLiteral("s")).isEmpty());
    EXPECT_TRUE(d.dictionaryForKey(QStringLiteral("list")).isEmpty());
    EXPECT_TRUE(d.dataForKey(QStringLiteral("s")).isEmpty());
    EXPECT_EQ(d.integerForKey(QStringLiteral("s")), 0);
    EXPECT_FALSE(d.boolForKey(QStringLiteral("missing")));
    EXPECT_TRUE(d.stringForKey(QStringLiteral("missing")).isNull());
    EXPECT_FALSE(d.objectForKey(QStringLiteral("missing")).isValid());

    // Strings read as booleans and numbers.
    struct BoolCase {
        const char *text;
        bool value;
    };
    // Upper or lower case makes no difference to "yes", and "12" shows that a number other than 1
    // counts as true. The empty string and unknown words read as false.
    for (const BoolCase &c : {BoolCase{"YES", true}, BoolCase{"yes", true}, BoolCase{"true", true},
                              BoolCase{"1", true}, BoolCase{"12", true}, BoolCase{"NO", false},
                              BoolCase{"0", false}, BoolCase{"", false}, BoolCase{"maybe", false}}) {
        d.setString(QString::fromLatin1(c.text), QStringLiteral("t"));
        EXPECT_EQ(d.boolForKey(QStringLiteral("t")), c.value) << c.text;
    }
    d.setString(QStringLiteral("3.5"), QStringLiteral("t"));
    EXPECT_EQ(d.doubleForKey(QStringLiteral("t")), 3.5);
    // Text is cut off in the same way as a stored number: "3.5" gives 3, where rounding would give
    // 4.
    EXPECT_EQ(d.integerForKey(QStringLiteral("t")), 3);

    EXPECT_TRUE(d.removeObjectForKey(QStringLiteral("s")));
    EXPECT_FALSE(d.contains(QStringLiteral("s")));
    // A value a property list cannot hold is refused, and nothing else is disturbed.
    skptest::LogCapture log;
    EXPECT_FALSE(d.setObject(QVariant(QPointF(1, 2)), QStringLiteral("p")));
    EXPECT_FALSE(d.contains(QStringLiteral("p")));
    // Succeeding here shows that the refused value has not left the store with content it cannot
    // write.
    EXPECT_TRUE(d.synchronize());
}

// Two objects use the same path one after the other. The second has only the file to go by, so
// whatever it returns must really have been stored.
TEST(UserDefaults, ValuesPersistAsAnXmlPropertyList)
{
    {
        UserDefaults d(defaultsPath());
        d.setInteger(5, QStringLiteral("n"));
        // The literal is in two pieces because \x takes in every hex digit after it: written as
        // one, \x01b would be the single character 0x1B.
        d.setString(QStringLiteral("a\x01" "b"), QStringLiteral("control")); // XML cannot carry it
        EXPECT_EQ(d.stringForKey(QStringLiteral("control")), QStringLiteral("a\x01" "b"));
    }
    UserDefaults again(defaultsPath());
    EXPECT_EQ(again.integerForKey(QStringLiteral("n")), 5);
    EXPECT_EQ(again.stringForKey(QStringLiteral("control")), QStringLiteral("a\x01" "b"));
    again.removeObjectForKey(QStringLiteral("control"));
    // Removing the control character made the content fit for XML again, and the removal itself
    // rewrote the file. Without that removal this check could not hold.
    EXPECT_TRUE(skptest::readFile(defaultsPath()).startsWith("<?xml"));
    EXPECT_EQ(fileContents(defaultsPath()).value(QStringLiteral("n")).toLongLong(), 5);
}

TEST(UserDefaults, OutsideEditsAreSeenAtTheNextRead)
{
    UserDefaults d(defaultsPath());
    d.setInteger(1, QStringLiteral("n"));
    d.setString(QStringLiteral("mine"), QStringLiteral("other"));
    EXPECT_EQ(d.integerForKey(QStringLiteral("n")), 1);

    // Replaced by another program (a new file renamed into place).
    QVariantMap edited = fileContents(defaultsPath());
    edited.insert(QStringLiteral("n"), qint64(2));
    // Written as binary although the store's own files are XML, so the read below also shows that
    // either format is accepted.
    ASSERT_TRUE(writePropertyListFile(defaultsPath(), edited, PlistFormat::Binary));
    EXPECT_EQ(d.integerForKey(QStringLiteral("n")), 2);

    // Rewritten in place with the same size.
    edited.insert(QStringLiteral("n"), qint64(3));
    // Only a small integer differs, 3 in place of 2, so the length stays the same. The store
    // cannot rely on the file size to notice the edit.
    const QByteArray bytes = writePropertyList(edited, PlistFormat::Binary).value();
    QFile file(defaultsPath());
    // ReadWrite does not truncate, and the file is not replaced, so the new bytes land in the same
    // inode. The inode cannot give the edit away either.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.write(bytes);
    // Closing flushes what QFile has buffered; without it the next read could still meet the old
    // bytes.
    file.close();
    EXPECT_EQ(d.integerForKey(QStringLiteral("n")), 3);

    // A change made here keeps the outside edits to other keys.
    edited.insert(QStringLiteral("outside"), QStringLiteral("theirs"));
    ASSERT_TRUE(writePropertyListFile(defaultsPath(), edited, PlistFormat::Xml));
    // The store has not read since the edit above, so it must take in the file before it writes.
    // Writing out its own memory would drop the key "outside".
    d.setBool(true, QStringLiteral("flag"));
    const QVariantMap onDisk = fileContents(defaultsPath());
    EXPECT_EQ(onDisk.value(QStringLiteral("outside")).toString(), QStringLiteral("theirs"));
    EXPECT_EQ(onDisk.value(QStringLiteral("other")).toString(), QStringLiteral("mine"));
    EXPECT_TRUE(onDisk.value(QStringLiteral("flag")).toBool());

    // Deleted outside: the defaults are empty again.
    QFile::remove(defaultsPath());
    EXPECT_FALSE(d.contains(QStringLiteral("n")));
}

// Inside a SteadyReads scope the store looks at the file at its first read and then answers from
// memory. The test places one outside edit before that read, one after it, one write of its own,
// and a last edit after the scope has ended.
TEST(UserDefaults, SteadyReadsLookAtTheFileOnceAndOutsideEditsShowAfterThem)
{
    UserDefaults d(defaultsPath());
    d.setInteger(1, QStringLiteral("n"));
    QVariantMap edited = fileContents(defaultsPath());
    {
        // The guard is given no store; it works through its lifetime, so the closing brace of this
        // block is what ends the steady reads.
        const UserDefaults::SteadyReads steady;
        // The first read inside the scope still sees an edit made before it.
        edited.insert(QStringLiteral("n"), qint64(2));
        ASSERT_TRUE(writePropertyListFile(defaultsPath(), edited, PlistFormat::Binary));
        EXPECT_EQ(d.integerForKey(QStringLiteral("n")), 2);
        // Later reads inside it keep what was read; our own changes show at once.
        edited.insert(QStringLiteral("n"), qint64(3));
        ASSERT_TRUE(writePropertyListFile(defaultsPath(), edited, PlistFormat::Binary));
        // The file holds 3 by now, yet the answer stays at what the first read found.
        EXPECT_EQ(d.integerForKey(QStringLiteral("n")), 2);
        // A write starts from the file as it is, so an outside edit is never lost to it.
        d.setString(QStringLiteral("mine"), QStringLiteral("other"));
        EXPECT_EQ(d.stringForKey(QStringLiteral("other")), QStringLiteral("mine"));
        // This changes from 2 to 3 without a new scope, because the write took in the file and
        // with it the edit that the reads had passed over.
        EXPECT_EQ(d.integerForKey(QStringLiteral("n")), 3);
    }
    // Once it is over, every read looks again.
    edited = fileContents(defaultsPath());
    // The map was read afresh just before, since the setString() above added a key that the older
    // copy lacks and would have erased.
    edited.insert(QStringLiteral("n"), qint64(4));
    ASSERT_TRUE(writePropertyListFile(defaultsPath(), edited, PlistFormat::Binary));
    EXPECT_EQ(d.integerForKey(QStringLiteral("n")), 4);
}

// In a running event loop one pass acts much like a steady scope: the first read looks at the file
// and later ones reuse it. Writes and synchronize() still go to the file.
TEST(UserDefaults, InTheRunningEventLoopOutsideEditsShowInTheNextPass)
{
    UserDefaults d(defaultsPath());
    d.setInteger(1, QStringLiteral("n"));
    // Reads the current file before changing one key, so that an edit does not undo what the store
    // has written in the meantime.
    const auto outsideEdit = [](const QString &key, const QVariant &value) {
        QVariantMap edited = fileContents(defaultsPath());
        edited.insert(key, value);
        return writePropertyListFile(defaultsPath(), edited, PlistFormat::Binary);
    };
    struct Seen {
        // Filled in by the callbacks and compared after the loop ends. None of these starting
        // values is an expected result, so a callback that did not run shows up as a failure.
        qint64 firstInPass = 0, laterInPass = 0, nextPass = 0, afterSynchronize = 0;
        QString keptByWrite;
    } seen;
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] {
        // An edit made before the pass is seen at its first read; one made during it is not.
        EXPECT_TRUE(outsideEdit(QStringLiteral("n"), qint64(2)));
        // This read fixes the content for the rest of the pass, which is why the 3 written next
        // must not show in laterInPass.
        seen.firstInPass = d.integerForKey(QStringLiteral("n"));
        EXPECT_TRUE(outsideEdit(QStringLiteral("n"), qint64(3)));
        seen.laterInPass = d.integerForKey(QStringLiteral("n"));
        // A write in the same pass starts from the file as it is.
        EXPECT_TRUE(outsideEdit(QStringLiteral("outside"), QStringLiteral("theirs")));
        d.setString(QStringLiteral("mine"), QStringLiteral("other"));
        // Still the same pass, so the key can be visible only because the write before it reread
        // the file.
        seen.keptByWrite = d.stringForKey(QStringLiteral("outside"));
        EXPECT_TRUE(outsideEdit(QStringLiteral("n"), qint64(4)));
        // Queued from inside the callback, so it runs in a later pass, where the first read has to
        // look at the file again and find 4.
        QTimer::singleShot(0, &loop, [&] {
            seen.nextPass = d.integerForKey(QStringLiteral("n"));
            EXPECT_TRUE(outsideEdit(QStringLiteral("n"), qint64(5)));
            // nextPass has already fixed 4 for this pass, so only a reread by synchronize() can
            // bring up the 5.
            d.synchronize();
            seen.afterSynchronize = d.integerForKey(QStringLiteral("n"));
            loop.quit();
        });
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit); // never hangs
    loop.exec();
    EXPECT_EQ(seen.firstInPass, 2);
    EXPECT_EQ(seen.laterInPass, 2);
    EXPECT_EQ(seen.keptByWrite, QStringLiteral("theirs"));
    EXPECT_EQ(seen.nextPass, 4);
    EXPECT_EQ(seen.afterSynchronize, 5);
    // Outside the loop every read looks again.
    ASSERT_TRUE(outsideEdit(QStringLiteral("n"), qint64(6)));
    EXPECT_EQ(d.integerForKey(QStringLiteral("n")), 6);
}

TEST(UserDefaults, SettingWhatIsStoredInsideSteadyReadsNeitherWritesNorLosesAnOutsideEdit)
{
    UserDefaults d(defaultsPath());
    d.setInteger(1, QStringLiteral("n"));
    d.setBool(true, QStringLiteral("b"));
    {
        const UserDefaults::SteadyReads steady;
        // This read loads the file before the outside edit below, so "other" is unknown to the
        // store from here on.
        EXPECT_EQ(d.integerForKey(QStringLiteral("n")), 1);
        QVariantMap edited = fileContents(defaultsPath());
        edited.insert(QStringLiteral("other"), QStringLiteral("outside"));
        ASSERT_TRUE(writePropertyListFile(defaultsPath(), edited, PlistFormat::Binary));
        // Taken after the outside edit, because that edit puts a new file in place and would
        // change the inode by itself.
        const quint64 inode = inodeOf(defaultsPath());
        // As every note of a folder does on opening: the values already held, set again.
        for (int i = 0; i < 3; ++i) {
            d.setInteger(1, QStringLiteral("n"));
            d.setBool(true, QStringLiteral("b"));
            d.removeObjectForKey(QStringLiteral("absent"));
        }
        EXPECT_EQ(inodeOf(defaultsPath()), inode);
        // The repeated calls did not take in the file either: "other" is on disk, but the steady
        // content is still the one from the first read.
        EXPECT_FALSE(d.contains(QStringLiteral("other")));
        // A new value still starts from the file as it is.
        d.setInteger(2, QStringLiteral("n"));
        // Setting 2 over 1 is a real change, so the store rereads the file first and now knows the
        // outside key.
        EXPECT_EQ(d.stringForKey(QStringLiteral("other")), QStringLiteral("outside"));
    }
    const QVariantMap stored = fileContents(defaultsPath());
    EXPECT_EQ(stored.value(QStringLiteral("n")).toLongLong(), 2);
    EXPECT_EQ(stored.value(QStringLiteral("other")).toString(), QStringLiteral("outside"));
    EXPECT_TRUE(stored.value(QStringLiteral("b")).toBool());
}

TEST(UserDefaults, WritesReplaceTheFileAtomically)
{
    UserDefaults d(defaultsPath());
    d.setInteger(1, QStringLiteral("n"));
    const quint64 before = inodeOf(defaultsPath());
    // inodeOf() answers 0 on failure. With 0 here, the comparison below would pass without showing
    // that a file was replaced.
    ASSERT_NE(before, 0u);
    d.setInteger(2, QStringLiteral("n"));
    // Written beside and renamed into place: a new file, and nothing left over.
    EXPECT_NE(inodeOf(defaultsPath()), before);
    EXPECT_EQ(QDir(skptest::configHome()).entryList(QDir::Files), QStringList{QStringLiteral("test.defaults.plist")});
    EXPECT_EQ(fileContents(defaultsPath()).value(QStringLiteral("n")).toLongLong(), 2);
}

TEST(UserDefaults, DamagedFileIsKeptAsideBeforeStartingEmpty)
{
    // The text breaks off inside a key element, so no parser can complete it.
    const QByteArray garbage("<?xml version=\"1.0\"?><plist><dict><key>half");
    struct Case {
        const char *what;
        QByteArray bytes;
    };
    // The second case parses well but has an array as its root, so being readable is not enough to
    // be accepted.
    const Case cases[] = {
        {"unparsable", garbage},
        {"not a dictionary", writePropertyList(QVariantList{1}, PlistFormat::Xml).value()},
        {"expanding to millions of objects", skptest::sharedReferencesPlist(20)},
    };
    for (const Case &c : cases) {
        // Clears away the copy made by the case before, so the count of one below belongs to this
        // case alone.
        for (const QString &old : damagedCopies())
            QFile::remove(skptest::configHome() + u'/' + old);
        // Also overwrites the good file that the previous case left at this path.
        skptest::writeFile(defaultsPath(), c.bytes);
        UserDefaults d(defaultsPath());
        // Capturing starts after the object is made and still gets the message, since the file is
        // examined at the first read.
        skptest::LogCapture log;
        EXPECT_FALSE(d.contains(QStringLiteral("anything"))) << c.what;
        EXPECT_TRUE(log.contains(QStringLiteral("damaged"))) << c.what;
        const QStringList aside = damagedCopies();
        ASSERT_EQ(aside.size(), 1) << c.what;
        // The copy has to match byte for byte: the file is moved as it was, not parsed and written
        // again.
        EXPECT_EQ(skptest::readFile(skptest::configHome() + u'/' + aside.first()), c.bytes) << c.what;
        EXPECT_FALSE(QFile::exists(defaultsPath())) << c.what;
        // New values start a fresh file; the damaged copy stays.
        EXPECT_TRUE(d.setInteger(9, QStringLiteral("n")));
        EXPECT_EQ(fileContents(defaultsPath()).value(QStringLiteral("n")).toLongLong(), 9);
        EXPECT_EQ(damagedCopies().size(), 1);
    }
}

// The name is 240 letters and ".plist", 246 bytes, which fits the usual limit of 255. Adding
// ".damaged-" brings it to 255 already, so whatever follows that makes the aside name too long and
// the rename fails.
TEST(UserDefaults, DamagedFileThatCannotBeMovedIsNeverOverwritten)
{
    // Permissions do not stop root, so the rename fails here by the aside name being too long.
    const QString longName = skptest::configHome() + u'/' + QString(240, u'x') + QStringLiteral(".plist");
    skptest::writeFile(longName, "garbage that is not a property list");
    UserDefaults d(longName);
    skptest::LogCapture log;
    EXPECT_FALSE(d.contains(QStringLiteral("n")));
    // False means that the value did not reach the disk. The store will not write while the
    // damaged file still holds the path, but it keeps the value for its own readers.
    EXPECT_FALSE(d.setInteger(1, QStringLiteral("n")));
    EXPECT_EQ(d.integerForKey(QStringLiteral("n")), 1); // kept in memory
    EXPECT_EQ(skptest::readFile(longName), QByteArray("garbage that is not a property list"));
    EXPECT_TRUE(log.contains(QStringLiteral("cannot be moved aside")));
}

// Follows the store through failure, recovery and a second failure. Values set in the meantime
// must stay readable and reach the file later, and each spell of failure is logged once.
TEST(UserDefaults, FailedWriteKeepsMemoryAndReportsFalse)
{
    // A plain file where the folder should be: the folder cannot be made, the write fails (as root too).
    const QString blocker = skptest::homePath() + QStringLiteral("/blocked");
    skptest::writeFile(blocker, "a file, not a folder");
    const QString path = blocker + QStringLiteral("/defaults.plist");
    UserDefaults d(path);
    skptest::LogCapture log;
    EXPECT_FALSE(d.setInteger(4, QStringLiteral("n")));
    EXPECT_FALSE(d.setString(QStringLiteral("x"), QStringLiteral("s")));
    EXPECT_EQ(d.integerForKey(QStringLiteral("n")), 4);
    EXPECT_EQ(d.stringForKey(QStringLiteral("s")), QStringLiteral("x"));
    EXPECT_FALSE(d.synchronize());
    // Said once, not at every change.
    for (int i = 0; i < 20; ++i)
        EXPECT_FALSE(d.setInteger(i, QStringLiteral("m")));
    // By now two changes, one synchronize() and twenty more changes have failed, 23 in all, and
    // together they leave a single message.
    EXPECT_EQ(log.messages().size(), 1) << log.messages().join(u'\n').toStdString();

    // Once the folder can be made, synchronize() writes what was kept.
    ASSERT_TRUE(QFile::remove(blocker));
    // No value is set again here: synchronize() makes the folder and writes what memory has held
    // since the failed calls.
    EXPECT_TRUE(d.synchronize());
    EXPECT_EQ(fileContents(path).value(QStringLiteral("n")).toLongLong(), 4);
    EXPECT_EQ(fileContents(path).value(QStringLiteral("s")).toString(), QStringLiteral("x"));
    // A new failure after a success is said again.
    ASSERT_TRUE(QDir(blocker).removeRecursively());
    // After the successful write this path was a real folder with a file in it, hence the
    // recursive removal before a plain file can block it again.
    skptest::writeFile(blocker, "a file again");
    EXPECT_FALSE(d.setInteger(5, QStringLiteral("n")));
    // The capture still holds the first message, so 2 is the total and not the number of new ones.
    EXPECT_EQ(log.messages().size(), 2);
}

TEST(UserDefaults, ChangesAreAnnounced)
{
    UserDefaults d(defaultsPath());
    QSignalSpy spy(&d, &UserDefaults::valueChanged);
    int notified = 0;
    QObject context;
    NotificationCenter::defaultCenter().addObserver(
        UserDefaults::didChangeNotification, &context, [&](const Notification &) { ++notified; }, &d);
    d.setInteger(1, QStringLiteral("n"));
    d.setInteger(1, QStringLiteral("n")); // unchanged: no announcement
    d.setDouble(1.0, QStringLiteral("n")); // another type is a change
    d.removeObjectForKey(QStringLiteral("n"));
    d.removeObjectForKey(QStringLiteral("n"));
    // Three of the five calls count: the first set, the change from integer 1 to double 1.0, and
    // the first removal. The repeated set and the second removal leave the store as it was.
    EXPECT_EQ(spy.count(), 3);
    EXPECT_EQ(notified, 3);
    EXPECT_EQ(spy.first().first().toString(), QStringLiteral("n"));
}

// Seeding a first start sets dozens of keys: one write and one change notification for all.
TEST(UserDefaults, SetValuesStoresSeveralKeysAtOnce)
{
    UserDefaults d(defaultsPath());
    // Stored before the spy and the observer exist, so its own announcement is not counted.
    d.setInteger(1, QStringLiteral("kept"));
    QSignalSpy spy(&d, &UserDefaults::valueChanged);
    int notified = 0;
    QObject context;
    NotificationCenter::defaultCenter().addObserver(
        UserDefaults::didChangeNotification, &context, [&](const Notification &) { ++notified; }, &d);

    EXPECT_TRUE(d.setValues({{QStringLiteral("kept"), qint64(1)},
                             {QStringLiteral("a"), true},
                             {QStringLiteral("b"), QStringLiteral("text")}}));
    // The two announcements differ in grain: the notification comes once for the whole call,
    // valueChanged once for each key that changed, here "a" and "b".
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(spy.count(), 2) << "the unchanged key is not announced";
    const QVariantMap stored = fileContents(defaultsPath());
    EXPECT_EQ(stored.value(QStringLiteral("a")), QVariant(true));
    EXPECT_EQ(stored.value(QStringLiteral("b")), QVariant(QStringLiteral("text")));
    EXPECT_EQ(stored.value(QStringLiteral("kept")).toLongLong(), 1);

    // A value no property list can hold is left out; the others are stored.
    skptest::LogCapture log;
    // False says that something was left out, not that nothing was stored: "c" is in the file all
    // the same.
    EXPECT_FALSE(d.setValues({{QStringLiteral("point"), QPointF(1, 2)}, {QStringLiteral("c"), qint64(3)}}));
    EXPECT_FALSE(d.contains(QStringLiteral("point")));
    EXPECT_EQ(fileContents(defaultsPath()).value(QStringLiteral("c")).toLongLong(), 3);
    EXPECT_TRUE(log.contains(QStringLiteral("point")));
    // With no values there is nothing to refuse, so the call counts as a success.
    EXPECT_TRUE(d.setValues({}));
}

// Models set the same sort values on every note they load: storing what is already stored must
// neither rewrite the file nor announce a change, also for values read back from the file.
TEST(UserDefaults, SettingTheStoredValueWritesNothing)
{
    const QVariantMap values{{QStringLiteral("int"), qint64(2)},
                             {QStringLiteral("bool"), true},
                             {QStringLiteral("real"), 0.25},
                             {QStringLiteral("string"), QStringLiteral("name")},
                             {QStringLiteral("strings"), QStringList{QStringLiteral("a"), QStringLiteral("b")}},
                             {QStringLiteral("data"), QByteArray("\x01\x02")}};
    {
        // A separate object does the writing, so the one below knows the values only from the
        // file, where parsing may give them another variant type.
        UserDefaults writer(defaultsPath());
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            ASSERT_TRUE(writer.setObject(it.value(), it.key()));
    }
    UserDefaults d(defaultsPath());
    QSignalSpy spy(&d, &UserDefaults::valueChanged);
    const quint64 inode = inodeOf(defaultsPath());
    // Sets each value exactly as it was read, so it must compare equal for strings, lists and raw
    // data as well as for numbers.
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        EXPECT_TRUE(d.setObject(d.objectForKey(it.key()), it.key())) << it.key().toStdString();
    // These setters start from plain C++ values, so the comparison must also hold between a fresh
    // value and a parsed one.
    EXPECT_TRUE(d.setInteger(2, QStringLiteral("int")));
    EXPECT_TRUE(d.setBool(true, QStringLiteral("bool")));
    EXPECT_TRUE(d.removeObjectForKey(QStringLiteral("absent")));
    EXPECT_EQ(inodeOf(defaultsPath()), inode) << "an unchanged value rewrote the file";
    EXPECT_EQ(spy.count(), 0);

    // A real change is still written and announced once.
    EXPECT_TRUE(d.setInteger(3, QStringLiteral("int")));
    EXPECT_NE(inodeOf(defaultsPath()), inode);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(fileContents(defaultsPath()).value(QStringLiteral("int")).toLongLong(), 3);
}

TEST(UserDefaults, StandardFileIsNamedAfterTheBundleIdentifier)
{
    const QString bundle = skptest::homePath() + QStringLiteral("/App");
    skptest::writeFile(bundle + QStringLiteral("/Info.plist"),
                       writePropertyList(QVariantMap{{QStringLiteral("CFBundleIdentifier"), QStringLiteral("org.example.App")}},
                                         PlistFormat::Xml)
                           .value());
    Bundle::setMainBundlePath(bundle);
    EXPECT_EQ(UserDefaults::standardPath(), skptest::configHome() + QStringLiteral("/org.example.App.plist"));
    // No identifier, or one that would leave the folder: the fallback name.
    skptest::writeFile(bundle + QStringLiteral("/Info.plist"),
                       writePropertyList(QVariantMap{{QStringLiteral("CFBundleIdentifier"), QStringLiteral("../evil")}},
                                         PlistFormat::Xml)
                           .value());
    // Set again although the path is the same, since the Info.plist under it has changed.
    Bundle::setMainBundlePath(bundle);
    // Used as a file name, "../evil" would lead to the folder above configHome().
    EXPECT_EQ(UserDefaults::standardPath(), skptest::configHome() + QStringLiteral("/app.skiffpane.Skiffpane.plist"));
    Bundle::setMainBundlePath(skptest::homePath() + QStringLiteral("/none"));
    EXPECT_EQ(UserDefaults::standardPath(), skptest::configHome() + QStringLiteral("/app.skiffpane.Skiffpane.plist"));

    // The path belongs to the whole process, so it is cleared here to keep later tests from
    // inheriting it.
    Bundle::setMainBundlePath({});
}

TEST(UserDefaults, StandardIsTheRegisteredObjectWhateverTheEnvironmentSays)
{
    // The test main registers fresh defaults for every test, at that test's path.
    UserDefaults &first = UserDefaults::standard();
    EXPECT_EQ(first.path(), UserDefaults::standardPath());
    first.setInteger(1, QStringLiteral("n"));
    // Kept so that the real value can be put back; the variable applies to the whole process.
    const QByteArray config = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", (skptest::homePath() + QStringLiteral("/other-config")).toUtf8());
    // Compares addresses, so a second object with the same content would not pass.
    EXPECT_EQ(&UserDefaults::standard(), &first) << "a changed environment switches nothing";
    qputenv("XDG_CONFIG_HOME", config);

    UserDefaults other(skptest::homePath() + QStringLiteral("/other.plist"));
    UserDefaults::setStandard(&other);
    EXPECT_EQ(&UserDefaults::standard(), &other);
    EXPECT_FALSE(UserDefaults::standard().contains(QStringLiteral("n")));
    // "other" is a local object, so the first one must be registered again before this function
    // returns, or the standard would point at a destroyed object.
    UserDefaults::setStandard(&first);
    EXPECT_EQ(UserDefaults::standard().integerForKey(QStringLiteral("n")), 1);
}
