// SPDX-License-Identifier: GPL-3.0-or-later
// RTFD packages: reading, writing, safe attachment names and atomic replacement.

#include "platform/text/rtfd.h"
#include "rtf_testutil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/data/atomicfile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>

using namespace platform;

namespace {

// Exercises RTFD packages and the FileWrapper trees they are built from, mostly against real files
// in the test's home folder. Several tests read the same package twice, by path and through a
// wrapper loaded beforehand, since both routes must give the same answer. Hostile packages check
// that neither a name in the RTF nor a link can bring in data from outside. The write tests check
// that an item is replaced as a whole, and that a failed write leaves the old one in place. Some
// tests change process-wide state, the umask or the file size limit, which other tests in the
// process would feel.
QString fixture(const char *name)
{
    return skptest::fixturePath(QStringLiteral("text/") + QLatin1String(name));
}

// Hidden and system entries are included so that leftovers of a write show up. The order is by
// name with capitals first, which puts TXT.rtf ahead of blue dot.png.
QStringList listing(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Joins the names in the order of the text, so one string comparison checks their number, spelling
// and order together.
QString attachmentNames(const AttributedString &text)
{
    QStringList names;
    for (const auto &[index, attachment] : text.attachments())
        names << attachment->fileWrapper().preferredFilename();
    return names.join(u'|');
}

// The shared expectation for pictures.rtfd, whichever way it was read. The ASSERT on the size
// protects the at() calls after it, but it leaves only this helper: the calling test carries on.
void expectTwoPictures(const RichTextDocument &doc)
{
    // Each attachment takes up one U+FFFC in the text, so a lost picture would also change the
    // string.
    EXPECT_EQ(doc.text.string(), QStringLiteral("Two pictures: \uFFFC and \uFFFC\nend"));
    EXPECT_EQ(doc.attributes.documentType, DocumentType::RTFD);
    EXPECT_EQ(doc.attributes.comment, QStringLiteral("{\"windowSize\":\"{250, 337}\"}"));
    const auto attachments = doc.text.attachments();
    ASSERT_EQ(attachments.size(), 2);
    EXPECT_EQ(attachmentNames(doc.text), QStringLiteral("red.png|blue dot.png"));
    EXPECT_EQ(attachments.at(0).second->fileWrapper().regularFileContents(), skptest::readFile(fixture("pictures.rtfd/red.png")));
    EXPECT_EQ(attachments.at(1).second->fileWrapper().regularFileContents(),
              skptest::readFile(fixture("pictures.rtfd/blue dot.png")));
    EXPECT_EQ(attachments.at(0).second->bounds(), (Size{4, 3}));
    EXPECT_EQ(attachments.at(1).second->bounds(), (Size{2, 2}));
}

} // namespace

TEST(Rtfd, PackageWithTwoPicturesReadsFromDiskAndFromAWrapper)
{
    QString error;
    auto fromDisk = readRtfd(fixture("pictures.rtfd"), &error);
    ASSERT_TRUE(fromDisk) << error.toStdString();
    expectTwoPictures(*fromDisk);

    auto wrapper = FileWrapper::read(fixture("pictures.rtfd"), &error);
    ASSERT_TRUE(wrapper && wrapper->isDirectory()) << error.toStdString();
    auto fromWrapper = readRtfd(*wrapper, &error);
    ASSERT_TRUE(fromWrapper) << error.toStdString();
    expectTwoPictures(*fromWrapper);
    EXPECT_TRUE(fromWrapper->text.containsAttachments());
}

TEST(Rtfd, WrittenPackageReadsBackWithItsPictures)
{
    auto doc = readRtfd(fixture("pictures.rtfd"));
    ASSERT_TRUE(doc);
    const QString path = skptest::homePath() + QStringLiteral("/Note.rtfd");
    QString error;
    ASSERT_TRUE(writeRtfd(path, doc->text, doc->attributes, &error)) << error.toStdString();
    EXPECT_EQ(listing(path), (QStringList{QStringLiteral("TXT.rtf"), QStringLiteral("blue dot.png"), QStringLiteral("red.png")}));
    EXPECT_EQ(listing(skptest::homePath()).filter(QStringLiteral(".tmp")), QStringList()) << "no staging left behind";

    // Only the path is given here, so the reader has to find out by itself that this is a package;
    // expectTwoPictures checks the document type.
    auto back = readRichTextFile(path, &error);
    ASSERT_TRUE(back) << error.toStdString();
    expectTwoPictures(*back);

    // Rewriting over it replaces the package as a whole.
    AttributedString shorter(QStringLiteral("no pictures now"));
    // The new text has no attachments, so the pictures of the first write must be gone. Writing
    // into the existing folder would leave them behind and fail the listing below.
    ASSERT_TRUE(writeRtfd(path, shorter, {}, &error));
    EXPECT_EQ(listing(path), QStringList{QStringLiteral("TXT.rtf")});
}

TEST(Rtfd, AttachmentNamesAreMadeSafeAndUnique)
{
    // Preferred names as another program might give them, and what the package calls them.
    const std::pair<const char *, const char *> cases[] = {
        {"a/b.png", "a_b.png"},   {".hidden", "_hidden"},   {"TXT.rtf", "TXT-2.rtf"},
        {"x.png", "x.png"},       {"X.png", "X-2.png"},     {"x.png", "x-3.png"}, // names differing only in case count as taken
        {"c:d\\e.jpg", "c_d_e.jpg"}, {"", "Attachment"},    {"..", "_."},
        {"tab\there", "tabhere"},
    };
    AttributedString text;
    // Order matters, because a name is judged against those already taken. After x.png, X.png
    // becomes X-2.png; the next x.png finds both x.png and x-2.png taken, ignoring case, and
    // becomes x-3.png. TXT.rtf is kept for the text itself, so an attachment of that name becomes
    // TXT-2.rtf.
    for (const auto &[preferred, expected] : cases) {
        TextAttributes a;
        a.attachment = std::make_shared<TextAttachment>(FileWrapper::regularFile("x", QString::fromUtf8(preferred)));
        text.append(QString(QChar(AttachmentCharacter)), a);
    }
    const FileWrapper package = rtfdFileWrapper(text);
    QStringList expectedNames{QStringLiteral("TXT.rtf")};
    for (const auto &[preferred, expected] : cases)
        expectedNames << QString::fromUtf8(expected);
    QStringList names;
    for (const auto &[name, child] : package.fileWrappers())
        names << name;
    // Both lists are sorted so that only the names count, not the order in which the package keeps
    // its children.
    expectedNames.sort();
    names.sort();
    EXPECT_EQ(names, expectedNames);

    auto back = readRtfd(package);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->text.attachments().size(), qsizetype(std::size(cases)));
    // 300 letters and .png make 304 bytes. The name is cut to 255, the usual limit for a file name
    // on Linux, and the cut falls on the stem: 251 letters and the extension remain.
    EXPECT_EQ(QString(safeAttachmentFileName(QString(300, u'n') + QStringLiteral(".png"))).toUtf8().size(), 255);
    EXPECT_TRUE(safeAttachmentFileName(QString(300, u'n') + QStringLiteral(".png")).endsWith(QStringLiteral(".png")));
}

TEST(Rtfd, AttachmentNamesLeavingThePackageAreRefused)
{
    const QString root = skptest::homePath();
    const QString package = root + QStringLiteral("/Hostile.rtfd");
    skptest::writeFile(root + QStringLiteral("/outside.png"), "secret");
    skptest::writeFile(package + QStringLiteral("/ok.png"), "fine");
    // One link leads out of the package and the next stays inside, so the test can tell refusing
    // outward links from refusing links altogether.
    ASSERT_TRUE(QFile::link(QStringLiteral("../outside.png"), package + QStringLiteral("/link.png")));
    ASSERT_TRUE(QFile::link(QStringLiteral("ok.png"), package + QStringLiteral("/inner.png")));
    // Of the nine names only ok.png and inner.png may come through. The others climb out, are
    // absolute, name a folder, follow the outward link or do not exist, and each must be dropped
    // without failing the read.
    QByteArray rtf = "{\\rtf1\\ansi ";
    for (const char *name : {"../outside.png", "/etc/hostname", "sub/../../outside.png", ".", "..", "link.png",
                             "ok.png", "inner.png", "missing.png"})
        rtf += QByteArray("{{\\NeXTGraphic ") + name + " \\width20 \\height20 \\appleattachmentpadding0\n}\xac}";
    rtf += "}";
    skptest::writeFile(package + QStringLiteral("/TXT.rtf"), rtf);

    QString error;
    auto fromDisk = readRtfd(package, &error);
    ASSERT_TRUE(fromDisk) << error.toStdString();
    EXPECT_EQ(attachmentNames(fromDisk->text), QStringLiteral("ok.png|inner.png"));
    // inner.png is followed to ok.png, so both hold the same bytes. Finding "secret" here would
    // mean that outside.png had been read.
    for (const auto &[index, attachment] : fromDisk->text.attachments())
        EXPECT_EQ(attachment->fileWrapper().regularFileContents(), QByteArray("fine"));

    // On this route the outward link is already left out while the tree is loaded, so readRtfd
    // finds no child of that name. The rest of the package still loads.
    auto wrapper = FileWrapper::read(package, &error);
    ASSERT_TRUE(wrapper);
    EXPECT_FALSE(wrapper->child(QStringLiteral("link.png"))) << "a link leading out is not read";
    auto fromWrapper = readRtfd(*wrapper, &error);
    ASSERT_TRUE(fromWrapper);
    EXPECT_EQ(attachmentNames(fromWrapper->text), QStringLiteral("ok.png|inner.png"));
}

TEST(Rtfd, TextFileLeadingOutOfThePackageIsRefused)
{
    const QString root = skptest::homePath();
    skptest::writeFile(root + QStringLiteral("/outside.rtf"), "{\\rtf1 secret}");
    struct Case {
        const char *linkName;
        const char *target;
        bool readable;
    };
    // The lower-case txt.rtf must fail with the same message about leading out of the package,
    // which shows that it too is taken for the text file.
    const Case cases[] = {
        {"TXT.rtf", "../outside.rtf", false},
        {"txt.rtf", "../outside.rtf", false},
        {"TXT.rtf", "/etc/hostname", false},
        {"TXT.rtf", "real.rtf", true}, // a link inside the package is its own file
    };
    for (const Case &c : cases) {
        const QString package = root + QStringLiteral("/Linked.rtfd");
        // Each case uses the same path. A link left by the previous case would make QFile::link
        // fail, as it does not overwrite.
        QDir(package).removeRecursively();
        // Present in each case, so a refusal also shows that another RTF file in the package is
        // not opened in place of the text.
        skptest::writeFile(package + QStringLiteral("/real.rtf"), "{\\rtf1 inside}");
        ASSERT_TRUE(QFile::link(QLatin1String(c.target), package + u'/' + QLatin1String(c.linkName)));
        QString error;
        const auto fromDisk = readRichTextFile(package, &error);
        EXPECT_EQ(bool(fromDisk), c.readable) << c.linkName << " -> " << c.target;
        if (fromDisk) {
            EXPECT_EQ(fromDisk->text.string(), QStringLiteral("inside"));
        } else {
            EXPECT_TRUE(error.contains(QStringLiteral("out of the package"))) << error.toStdString();
        }
        // Loading the wrapper succeeds even when the text link leads out; the refusal then has to
        // come from readRtfd.
        const auto wrapper = FileWrapper::read(package);
        ASSERT_TRUE(wrapper);
        const auto fromWrapper = readRtfd(*wrapper);
        EXPECT_EQ(bool(fromWrapper), c.readable) << c.linkName << " -> " << c.target;
        if (fromWrapper) {
            EXPECT_FALSE(fromWrapper->text.string().contains(QStringLiteral("secret")));
        }
    }
}

TEST(Rtfd, OversizedAttachmentsAreDroppedAndTheTextKept)
{
    TextLimits limits;
    limits.maxAttachmentBytes = 280; // red.png is 276 bytes, blue dot.png 277
    // Each picture alone is under the 280 byte cap, but together they are 553 bytes, so the
    // package cap is what drops the second one.
    limits.maxPackageBytes = 300;
    auto doc = readRtfd(fixture("pictures.rtfd"), nullptr, limits);
    ASSERT_TRUE(doc);
    // The placeholder of the dropped picture goes with it: nothing stands between "and " and the
    // line break.
    EXPECT_EQ(doc->text.string(), QStringLiteral("Two pictures: \uFFFC and \nend"));
    EXPECT_EQ(attachmentNames(doc->text), QStringLiteral("red.png"));
}

TEST(Rtfd, FilesOpenWhicheverWayTheyAreStored)
{
    const QString home = skptest::homePath();
    QString error;
    // A package under an .rtf name, and a plain RTF file under an .rtfd name.
    auto doc = readRtfd(fixture("pictures.rtfd"));
    ASSERT_TRUE(doc);
    ASSERT_TRUE(writeRtfd(home + QStringLiteral("/Odd.rtf"), doc->text, doc->attributes, &error));
    skptest::writeFile(home + QStringLiteral("/Plain.rtfd"), skptest::readFile(fixture("shape.rtf")));

    auto package = readRichTextFile(home + QStringLiteral("/Odd.rtf"), &error);
    ASSERT_TRUE(package) << error.toStdString();
    // The type follows what is on disk, not the suffix: a folder named .rtf is RTFD, and below, a
    // plain file named .rtfd is RTF.
    EXPECT_EQ(package->attributes.documentType, DocumentType::RTFD);
    EXPECT_EQ(package->text.attachments().size(), 2);
    auto plain = readRichTextFile(home + QStringLiteral("/Plain.rtfd"), &error);
    ASSERT_TRUE(plain) << error.toStdString();
    EXPECT_EQ(plain->attributes.documentType, DocumentType::RTF);
    EXPECT_FALSE(readRichTextFile(home + QStringLiteral("/None.rtf"), &error));
    EXPECT_FALSE(readRtfd(home + QStringLiteral("/Plain.rtfd"), &error)) << "a file is no package";
    skptest::writeFile(home + QStringLiteral("/Empty.rtfd/other.txt"), "x");
    EXPECT_FALSE(readRtfd(home + QStringLiteral("/Empty.rtfd"), &error)) << "no TXT.rtf";
}

TEST(FileWrapper, WritesReplaceAtomicallyAndKeepTheOldItemOnFailure)
{
    const QString home = skptest::homePath();
    const QString path = home + QStringLiteral("/Switch.rtf");
    QString error;
    ASSERT_TRUE(FileWrapper::regularFile("plain rtf").write(path, &error)) << error.toStdString();
    EXPECT_EQ(skptest::readFile(path), QByteArray("plain rtf"));

    // A file becomes a folder and back, in place.
    FileWrapper package = FileWrapper::directory();
    package.addRegularFile("text", QStringLiteral("TXT.rtf"));
    package.addRegularFile("pic", QStringLiteral("a.png"));
    // POSIX rename will not put a folder over a file, nor a file over a folder, so this switch and
    // the one back at the end need more than a plain rename.
    ASSERT_TRUE(package.write(path, &error)) << error.toStdString();
    EXPECT_TRUE(QFileInfo(path).isDir());
    EXPECT_EQ(skptest::readFile(path + QStringLiteral("/a.png")), QByteArray("pic"));

    // A write that fails half-way leaves the package as it was and nothing beside it.
    FileWrapper bad = FileWrapper::directory();
    bad.addRegularFile("new", QStringLiteral("TXT.rtf"));
    // No file can be created under this name, so the write has to fail. The other child holds
    // "new" where the package on disk holds "text", so a write applied in part would show.
    bad.addRegularFile("escape", QStringLiteral(".."));
    EXPECT_FALSE(bad.write(path, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(skptest::readFile(path + QStringLiteral("/TXT.rtf")), QByteArray("text"));
    EXPECT_EQ(listing(home).filter(QStringLiteral(".tmp")), QStringList());

    ASSERT_TRUE(FileWrapper::regularFile("plain again").write(path, &error));
    EXPECT_TRUE(QFileInfo(path).isFile());
    EXPECT_EQ(skptest::readFile(path), QByteArray("plain again"));
    // Missing parent folders make the write fail, so a caller has to create them first.
    EXPECT_FALSE(FileWrapper::regularFile("x").write(home + QStringLiteral("/no/such/folder/f"), &error));
}

TEST(FileWrapper, NewItemsTakeTheModeOfWhatTheyReplaceButNeverALinks)
{
    const QString home = skptest::homePath();
    // A fixed mask makes the default modes predictable: 0777 without 022 is 0755 for a folder, and
    // 0666 without 022 is 0644 for a file. The old mask is kept to be put back after the loop.
    const mode_t mask = ::umask(022);
    FileWrapper package = FileWrapper::directory();
    package.addRegularFile("text", QStringLiteral("TXT.rtf"));
    const FileWrapper file = FileWrapper::regularFile("text");
    // lstat describes a link itself and not its target, so a link left in place would not pass for
    // the new item. The mask 07777 drops the file type and keeps the permission bits.
    const auto modeOf = [](const QString &path) {
        struct stat st {};
        ::lstat(QFile::encodeName(path).constData(), &st);
        return st.st_mode & 07777;
    };
    struct Case {
        const char *what;
        // Refers to one of the two wrappers above, which must outlive the table.
        const FileWrapper &written;
        std::function<void(const QString &)> before; // makes what is replaced
        mode_t expected;
    };
    // A replaced link counts for nothing: the result has the default mode, 0755 or 0644, as if the
    // path had been free. A real folder or file hands on its own mode, here 0700 and 0600.
    const Case cases[] = {
        {"package over nothing", package, [](const QString &) {}, 0755},
        {"package over a link", package,
         [&](const QString &path) { ASSERT_TRUE(QFile::link(home + QStringLiteral("/elsewhere"), path)); }, 0755},
        {"package over a private folder", package,
         [](const QString &path) {
             QDir().mkpath(path);
             ::chmod(QFile::encodeName(path).constData(), 0700);
         },
         0700},
        {"file over a link", file,
         [&](const QString &path) { ASSERT_TRUE(QFile::link(home + QStringLiteral("/elsewhere"), path)); }, 0644},
        {"file over a private file", file,
         [](const QString &path) {
             skptest::writeFile(path, "old");
             ::chmod(QFile::encodeName(path).constData(), 0600);
         },
         0600},
    };
    for (const Case &c : cases) {
        const QString path = home + QStringLiteral("/Moded.rtfd");
        // The previous case may have left a folder or a file. Each of these two calls removes one
        // kind and does nothing to the other.
        QDir(path).removeRecursively();
        QFile::remove(path);
        c.before(path);
        QString error;
        ASSERT_TRUE(c.written.write(path, &error)) << c.what << ": " << error.toStdString();
        EXPECT_FALSE(QFileInfo(path).isSymLink()) << c.what;
        EXPECT_EQ(modeOf(path), c.expected) << c.what;
    }
    ::umask(mask);
}

TEST(FileWrapper, FailedWritesSayTheSystemsReason)
{
    // A file size limit fails the write part-way, as a full disk does, without needing one.
    const QString path = skptest::homePath() + QStringLiteral("/Big.rtfd");
    FileWrapper package = FileWrapper::directory();
    package.addRegularFile(QByteArray(64 * 1024, 'x'), QStringLiteral("TXT.rtf"));
    rlimit previous{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    // Writing past the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write fails with EFBIG instead.
    const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again without privileges. 4096 bytes is far below the 65536 that each write needs.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    QString packageError;
    QString fileError;
    QString atomicError;
    // The results are only collected here and judged once the limit and the signal handler are
    // back, so that a failing check cannot leave them in force or have its own output cut off.
    const bool packageWritten = package.write(path, &packageError);
    const bool fileWritten = FileWrapper::regularFile(QByteArray(64 * 1024, 'x')).write(path + QStringLiteral(".rtf"), &fileError);
    const bool atomicWritten = writeFileAtomically(path + QStringLiteral(".plist"), QByteArray(64 * 1024, 'x'), &atomicError);
    ::setrlimit(RLIMIT_FSIZE, &previous);
    ::signal(SIGXFSZ, oldHandler);
    // Taken from the system and not spelled out, so the test holds in any locale.
    const QString reason = QString::fromLocal8Bit(std::strerror(EFBIG));
    for (const auto &[written, error] : {std::pair{packageWritten, packageError}, std::pair{fileWritten, fileError},
                                         std::pair{atomicWritten, atomicError}}) {
        EXPECT_FALSE(written);
        EXPECT_TRUE(error.contains(reason)) << error.toStdString();
        // This is how strerror words a number it does not know, a sign that something other than
        // errno reached the message.
        EXPECT_FALSE(error.contains(QStringLiteral("Unknown error"))) << error.toStdString();
    }
    // The failed write must not leave a partial package under the final name.
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST(FileWrapper, ReplacingKeepsTagsStoredOnTheItem)
{
    const QString path = skptest::homePath() + QStringLiteral("/Tagged.rtfd");
    FileWrapper package = FileWrapper::directory();
    package.addRegularFile("one", QStringLiteral("TXT.rtf"));
    ASSERT_TRUE(package.write(path));
    const QByteArray name = QFile::encodeName(path);
    // Some file systems refuse user attributes, which says nothing about the code under test, so
    // the test is skipped there.
    if (::setxattr(name.constData(), "user.test.tags", "red", 3, 0) != 0)
        GTEST_SKIP() << "no user xattrs on this file system";
    package.addRegularFile("two", QStringLiteral("more.txt"));
    // The package now has a second child, so this write replaces the folder and has to carry the
    // attribute over.
    ASSERT_TRUE(package.write(path));
    // The attribute is three bytes without a terminator; the zeros left in the buffer end the
    // string for the comparison below.
    char value[8] = {};
    EXPECT_EQ(::getxattr(name.constData(), "user.test.tags", value, sizeof value), 3);
    EXPECT_STREQ(value, "red");
}

TEST(FileWrapper, ChildrenAreValuesWithUniqueNames)
{
    // addRegularFile returns the name it settled on, which may not be the one asked for: a second
    // a.png becomes a-2.png, and an empty name becomes Untitled. Callers have to go by the
    // returned name.
    FileWrapper dir = FileWrapper::directory();
    EXPECT_EQ(dir.addRegularFile("1", QStringLiteral("a.png")), QStringLiteral("a.png"));
    EXPECT_EQ(dir.addRegularFile("2", QStringLiteral("a.png")), QStringLiteral("a-2.png"));
    EXPECT_EQ(dir.addRegularFile("3", QString()), QStringLiteral("Untitled"));
    // Copied before the removal, so the copy must still have three children when dir is down to
    // two. Each child is one byte long, hence the total of 3.
    const FileWrapper copy = dir;
    EXPECT_TRUE(dir.removeFileWrapper(QStringLiteral("a.png")));
    EXPECT_EQ(copy.fileWrappers().size(), 3u) << "copies do not share changes";
    EXPECT_EQ(dir.fileWrappers().size(), 2u);
    EXPECT_EQ(copy.totalSize(), 3);
    EXPECT_FALSE(copy.contentsEqual(dir));
    // A regular file cannot hold children; an empty name says that nothing was added.
    EXPECT_EQ(FileWrapper::regularFile("x").addRegularFile("y", QStringLiteral("z")), QString());
}

TEST(Rtfd, ManyAttachmentsAreAllKeptAndPastTheCapTheFileIsRefusedWithOneMessage)
{
    const platform::FileWrapper picture = platform::FileWrapper::regularFile(QByteArray("not really a picture"));
    QByteArray rtf = "{\\rtf1\\ansi ";
    const int count = 10050;
    // The pictures all use one name, which is fine because the resolver below ignores it and
    // returns the same wrapper each time. No files on disk are needed.
    for (int i = 0; i < count; ++i)
        rtf += "{{\\NeXTGraphic a.png \\width20 \\height20}\xac}";
    rtf += "}";
    platform::RtfReadOptions options;
    // Holds picture by reference, so picture has to live as long as options is used for reading.
    options.attachmentResolver = [&picture](const QString &) { return std::optional<platform::FileWrapper>(picture); };
    const auto doc = platform::readRtf(rtf, options);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->text.attachments().size(), count) << "none dropped";

    // The same bytes are now far over the cap. Too many attachments fail the whole read, unlike
    // oversized ones, which are dropped while the text is kept.
    options.limits.maxAttachments = 100;
    QString error;
    EXPECT_FALSE(platform::readRtf(rtf, options, &error)) << "refused, not read short";
    EXPECT_TRUE(error.startsWith(QStringLiteral("more than 100 attachments"))) << error.toStdString();
}
