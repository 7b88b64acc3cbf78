// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/base/filetypes.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

// Writes one sample of each kind into a temporary folder, then checks the type reported by
// contents and the type reported by name alone. Samples without an extension show when the bytes
// decide; the empty, missing and special entries show what stands in when there are none to read.
TEST(FileTypes, ContentsAreReadOnlyFromRegularFilesThatHoldSomething)
{
    QTemporaryDir dir;
    const auto path = [&dir](const char *name) { return dir.filePath(QLatin1String(name)); };
    {
        // This inner scope closes the three files at its end, so buffered writes are on disk
        // before any lookup reads them.
        QFile text(path("jottings"));
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("plain words, no extension\n");
        QFile png(path("picture"));
        ASSERT_TRUE(png.open(QIODevice::WriteOnly));
        png.write(QByteArray::fromHex("89504e470d0a1a0a0000000d49484452"));
        QFile empty(path("empty.txt"));
        ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    }
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("pipe")).constData(), 0600), 0);
    ASSERT_TRUE(QDir().mkpath(path("folder")));
    struct Case {
        const char *name;
        const char *type;
    };
    const Case cases[] = {
        {"jottings", "text/plain"},
        {"picture", "image/png"},
        {"empty.txt", "text/plain"}, // by its name
        {"pipe", "inode/fifo"},      // never opened: that would wait for a writer
        {"folder", "inode/directory"},
        {"missing.pdf", "application/pdf"},
    };
    // The whole table shares one clock, so a lookup that stalls on the pipe for a while fails the
    // limit below.
    QElapsedTimer clock;
    clock.start();
    for (const Case &c : cases)
        EXPECT_EQ(platform::fileTypeByContents(path(c.name)).name(), QLatin1String(c.type)) << c.name;
    EXPECT_LT(clock.elapsed(), 2000);
    // By name alone nothing is looked at.
    EXPECT_EQ(platform::fileTypeByName(path("jottings"), false).name(), QStringLiteral("application/octet-stream"));
    // No x.png was created in the folder, so the suffix alone has to give the answer.
    EXPECT_EQ(platform::fileTypeByName(path("x.png"), false).name(), QStringLiteral("image/png"));
    EXPECT_FALSE(platform::iconForFileType(platform::fileTypeByName(path("x.png"), false)).isNull());
}
