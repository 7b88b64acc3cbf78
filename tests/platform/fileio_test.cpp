// SPDX-License-Identifier: GPL-3.0-or-later
// Outside files are read only when they are regular files: a FIFO, a device or a link to one where
// a note, a package's text, an attachment, a settings file or a picture is expected is refused at
// once instead of blocking the reader for ever.

#include "platform/base/fileio.h"
#include "platform/data/propertylist.h"
#include "platform/data/userdefaults.h"
#include "platform/graphics/image.h"
#include "platform/text/filewrapper.h"
#include "platform/text/rtfd.h"

#include "tests/fakes/logcapture.h"
#include "tests/support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

namespace {

void makeFifo(const QString &path)
{
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0644), 0) << path.toStdString();
}

void makeLink(const QString &target, const QString &link)
{
    ASSERT_TRUE(QFile::link(target, link)) << link.toStdString();
}

// Runs `read` on a thread and answers its result, or nothing when it blocked: then the FIFO is
// opened for writing and closed, so that a reader stuck in open() or read() sees the end and the
// test fails instead of hanging.
std::optional<bool> withoutBlocking(const QString &fifo, const std::function<bool()> &read)
{
    auto result = std::async(std::launch::async, read);
    if (result.wait_for(std::chrono::seconds(10)) == std::future_status::ready)
        return result.get();
    const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0)
        ::close(fd);
    result.wait();
    return std::nullopt;
}

} // namespace

TEST(FileIO, OnlyRegularFilesAreRead)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    makeFifo(fifo);
    makeLink(fifo, dir.filePath(QStringLiteral("to-fifo")));
    makeLink(QStringLiteral("/dev/zero"), dir.filePath(QStringLiteral("to-zero")));
    skptest::writeFile(dir.filePath(QStringLiteral("file")), "twelve bytes");
    makeLink(dir.filePath(QStringLiteral("file")), dir.filePath(QStringLiteral("to-file")));

    struct Case {
        const char *name;
        FileReadError::Kind kind;
    };
    const Case cases[] = {
        {"fifo", FileReadError::NotRegular},   {"to-fifo", FileReadError::NotRegular},
        {"to-zero", FileReadError::NotRegular}, {".", FileReadError::NotRegular},
        {"missing", FileReadError::Unreadable}, {"file", FileReadError::None},
        {"to-file", FileReadError::None},
    };
    for (const Case &c : cases) {
        const QString path = dir.filePath(QLatin1String(c.name));
        FileReadError error;
        const auto done = withoutBlocking(fifo, [&] { return readRegularFile(path, 100, &error).has_value(); });
        ASSERT_TRUE(done) << c.name << " blocked";
        EXPECT_EQ(*done, c.kind == FileReadError::None) << c.name;
        EXPECT_EQ(error.kind, c.kind) << c.name;
        if (c.kind != FileReadError::None) {
            EXPECT_TRUE(error.message.contains(path)) << c.name << ": " << error.message.toStdString();
        }
    }

    FileReadError error;
    EXPECT_EQ(readRegularFile(dir.filePath(QStringLiteral("file")), 12).value_or(QByteArray()), "twelve bytes");
    EXPECT_FALSE(readRegularFile(dir.filePath(QStringLiteral("file")), 11, &error));
    EXPECT_EQ(error.kind, FileReadError::TooLarge);
    // A file that holds more than its size says (as the kernel's own files do) is read to its end,
    // and the cap still holds for it.
    const std::optional<QByteArray> status = readRegularFile(QStringLiteral("/proc/self/status"), 1 << 20);
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->startsWith("Name:") && status->contains("\nVmRSS:") && status->endsWith('\n'));
    EXPECT_FALSE(readRegularFile(QStringLiteral("/proc/self/status"), 16, &error));
    EXPECT_EQ(error.kind, FileReadError::TooLarge);

    QFile file;
    EXPECT_TRUE(openRegularFile(file, dir.filePath(QStringLiteral("to-file"))));
    EXPECT_EQ(file.readAll(), "twelve bytes");
    QFile other;
    EXPECT_FALSE(openRegularFile(other, fifo, &error));
    EXPECT_EQ(error.kind, FileReadError::NotRegular);
}

TEST(FileIO, ReadersOfOutsideFilesRefuseAFifoAtOnce)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    makeFifo(fifo);
    const QString link = dir.filePath(QStringLiteral("link.rtf"));
    makeLink(fifo, link);

    // A package whose text is a FIFO, and one whose picture is.
    const QString fifoText = dir.filePath(QStringLiteral("text.rtfd"));
    QDir().mkpath(fifoText);
    makeFifo(fifoText + QStringLiteral("/TXT.rtf"));
    const QString fifoPicture = dir.filePath(QStringLiteral("picture.rtfd"));
    skptest::writeFile(fifoPicture + QStringLiteral("/TXT.rtf"),
                       "{\\rtf1 before {{\\NeXTGraphic a.png \\width20 \\height20}\xAC}after}");
    makeFifo(fifoPicture + QStringLiteral("/a.png"));

    skptest::LogCapture log;
    struct Case {
        const char *what;
        QString blocker;
        std::function<bool()> read; // true when the reader answered as it should
    };
    const Case cases[] = {
        {"a note that is a FIFO", fifo, [&] { return !readRichTextFile(fifo); }},
        {"a note that is a link to a FIFO", fifo, [&] { return !readRichTextFile(link); }},
        {"a package whose TXT.rtf is a FIFO", fifoText + QStringLiteral("/TXT.rtf"),
         [&] { return !readRichTextFile(fifoText); }},
        {"a package whose attachment is a FIFO", fifoPicture + QStringLiteral("/a.png"),
         [&] {
             const auto doc = readRichTextFile(fifoPicture);
             return doc && doc->text.string().startsWith(QStringLiteral("before")) && !doc->text.containsAttachments();
         }},
        {"a property list that is a FIFO", fifo, [&] { return !readPropertyListFile(fifo); }},
        {"settings that are a FIFO", fifo,
         [&] {
             UserDefaults defaults(link);
             return !defaults.contains(QStringLiteral("anything"));
         }},
        {"a picture that is a FIFO", fifo, [&] { return Image::fromFile(fifo).isNull(); }},
    };
    for (const Case &c : cases) {
        const auto answered = withoutBlocking(c.blocker, c.read);
        ASSERT_TRUE(answered) << c.what << ": the reader blocked";
        EXPECT_TRUE(*answered) << c.what;
    }
    EXPECT_TRUE(log.contains(QStringLiteral("not a regular file")));
}

// A note is read with one open and one fstat: its date comes from that fstat, the same instant the
// document controller compares later with what it reads from the folder.
TEST(FileIO, AReadGivesTheFilesModificationDate)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("note.rtf"));
    skptest::writeFile(path, "{\\rtf1 hello}");
    const struct timespec times[2] = {{1700000000, 123456789}, {1700000000, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);

    QDateTime modified;
    ASSERT_TRUE(readRegularFile(path, 1024, nullptr, &modified).has_value());
    EXPECT_EQ(modified, QFileInfo(path).lastModified().toUTC());
    EXPECT_EQ(modified.toMSecsSinceEpoch(), qint64(1700000000123));

    const std::optional<FileWrapper> wrapper = FileWrapper::read(path);
    ASSERT_TRUE(wrapper.has_value());
    EXPECT_EQ(wrapper->modificationDate(), modified);
    EXPECT_EQ(wrapper->filename(), QStringLiteral("note.rtf"));
    EXPECT_EQ(wrapper->regularFileContents(), QByteArray("{\\rtf1 hello}"));
}

TEST(FileIO, TheOpenFileLimitIsRaisedToWhatTheSystemAllows)
{
    rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    // Start low, as a desktop session usually does, so raising it is seen.
    rlimit low = before;
    low.rlim_cur = std::min<rlim_t>(before.rlim_max, 256);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    const long raised = platform::raiseOpenFileLimit();
    rlimit after {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &after), 0);
    EXPECT_EQ(after.rlim_cur, before.rlim_max);
    EXPECT_EQ(after.rlim_max, before.rlim_max) << "the hard limit is left as it was";
    if (after.rlim_cur != RLIM_INFINITY) {
        EXPECT_EQ(raised, long(after.rlim_cur));
    }
    ::setrlimit(RLIMIT_NOFILE, &before);
}
