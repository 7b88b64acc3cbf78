// SPDX-License-Identifier: GPL-3.0-or-later
#include "appsupport/xattr.h"

#include "appsupport/usertagsattribute.h"
#include "platform/files/bookmark.h"
#include "platform/files/extendedattributes.h"
#include "platform/files/filelabels.h"
#include "platform/graphics/graphicscontext.h"
#include "platform/base/notificationcenter.h"
#include "platform/data/propertylist.h"
#include "platform/data/userdefaults.h"
#include "tests/fakes/steppedclock.h"
#include "tests/fakes/testservices.h"
#include "tests/fakes/xattrtestdir.h"
#include "tests/support/test_env.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

using platform::PlistFormat;

QByteArray binaryPlist(const QVariant &value)
{
    return platform::writePropertyList(value, PlistFormat::Binary).value();
}

// The raw attribute as another program would have stored it.
void storeRawTags(const QString &path, const QByteArray &value)
{
    ASSERT_TRUE(platform::setXattr(path, UserTagsAttribute::kName, value));
}

// The marker keeps an absent attribute apart from one stored with an empty value, which the
// damaged-attribute test compares as such.
QByteArray rawTags(const QString &path)
{
    return platform::getXattr(path, UserTagsAttribute::kName).value_or(QByteArray("<absent>"));
}

// An unreadable plist becomes a marker entry, so it cannot pass for an empty tag array. A readable
// plist that is not a list does come back as an empty list.
QVariantList storedEntries(const QString &path)
{
    const std::optional<QVariant> plist = platform::readPropertyList(rawTags(path));
    return plist ? plist->toList() : QVariantList{QStringLiteral("<unreadable>")};
}

// Wraps the entries in the nesting the service reads: values, FinderTagDict, value, FinderTags.
QVariantMap tagListPlist(const QVariantList &tags)
{
    return {{QStringLiteral("values"),
             QVariantMap{{QStringLiteral("FinderTagDict"),
                          QVariantMap{{QStringLiteral("value"), QVariantMap{{QStringLiteral("FinderTags"), tags}}}}}}}};
}

// Without a label the "l" key is left out altogether, not set to 0. The label is a QVariant so
// that tests can also store a wrong type or a number out of range.
QVariantMap entry(const QString &name, std::optional<QVariant> label = std::nullopt)
{
    QVariantMap m{{QStringLiteral("n"), name}};
    if (label)
        m.insert(QStringLiteral("l"), *label);
    return m;
}

// Each description holds name and colour, as in "Work (4)", so one comparison checks names,
// colours and order.
QStringList names(const QList<XattrTag> &tags)
{
    QStringList result;
    for (const XattrTag &t : tags)
        result.append(t.description());
    return result;
}

// Gives each test its own folder, defaults file and service, and counts the change notifications.
// A test without a grant sees no tag list; grantTagList sets one up.
class XattrTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = skptest::makeXattrTestDir();
        // The skip returns from SetUp with the other members still null; GoogleTest then does not
        // run the test body, so nothing touches them.
        if (!m_dir)
            GTEST_SKIP() << "no candidate folder keeps user extended attributes";
        m_defaults = std::make_unique<platform::UserDefaults>(m_dir->filePath(QStringLiteral("defaults.plist")));
        // The service gets a plain pointer to the defaults, so they must be created first and
        // outlive it.
        m_xattr = std::make_unique<Xattr>(m_defaults.get());
        m_file = m_dir->filePath(QStringLiteral("note.rtf"));
        skptest::writeFile(m_file, "{\\rtf1}");
        m_url = QUrl::fromLocalFile(m_file);
        m_center.addObserver(XattrDidChangeNotification, &m_context, [this](const platform::Notification &) {
            ++m_notifications;
        });
    }

    // Writes the tag-list file, grants it and lets the service read it.
    void grantTagList(const QVariantList &tags)
    {
        writeTagList(tags);
        // The grant is a bookmark kept in the defaults. The file has to exist before a bookmark
        // can be made of it, and the grant has to be stored before initializeTags looks for it.
        m_defaults->setObject(platform::Bookmark::create(tagListPath()).value(), QStringLiteral("FinderTagBookmark"));
        m_xattr->initializeTags();
    }
    // secondsLater pushes the file time ahead, so a rewrite that follows at once still has a
    // clearly different time. Successive rewrites in one test need different values, such as 5 and
    // then 10.
    void writeTagList(const QVariantList &tags, int secondsLater = 0)
    {
        ASSERT_TRUE(platform::writePropertyListFile(tagListPath(), tagListPlist(tags), PlistFormat::Xml));
        QFile f(tagListPath());
        // ReadWrite opens the file without emptying it, which WriteOnly alone would do;
        // setFileTime needs an open file.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(secondsLater), QFile::FileModificationTime));
    }
    [[nodiscard]] QString tagListPath() const { return m_dir->filePath(QStringLiteral("com.apple.finder.plist")); }

    // Members are destroyed in reverse order, so the service goes before the defaults it points
    // to, and both go before the folder with their files.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<platform::UserDefaults> m_defaults;
    std::unique_ptr<Xattr> m_xattr;
    QString m_file;
    QUrl m_url;
    platform::NotificationCenter &m_center = platform::NotificationCenter::defaultCenter();
    QObject m_context;
    int m_notifications = 0;
};

} // namespace

TEST(XattrTag, EqualityIgnoresTheColourAndTheStoredFormKeepsIt)
{
    EXPECT_EQ(XattrTag(QStringLiteral("Work"), 0), XattrTag(QStringLiteral("Work"), 6));
    // The comparison is by name alone and is case-sensitive.
    EXPECT_FALSE(XattrTag(QStringLiteral("Work"), 0) == XattrTag(QStringLiteral("work"), 0));
    EXPECT_EQ(XattrTag(QStringLiteral("Red"), 6).plistRepresentation(), QStringLiteral("Red\n6"));
    // The percent sign and digit in the name must survive formatting. Filling "%1 (%2)" with one
    // arg call after another would replace the name's own %2 too and give "1003 (3)".
    EXPECT_EQ(XattrTag(QStringLiteral("100%2"), 3).description(), QStringLiteral("100%2 (3)"));
}

TEST_F(XattrTest, ColoursComeFromTheTagListNotFromTheStoredNumbers)
{
    // The stored numbers 0 and 6 are both reported as 0 here, since without a tag list no name has
    // a known colour.
    storeRawTags(m_file, binaryPlist(QVariantList{QStringLiteral("Work\n0"), QStringLiteral("Red\n6")}));
    EXPECT_EQ(names(m_xattr->xattrTagsAtURL(m_url)), (QStringList{"Work (0)", "Red (0)"})) << "no tag list";

    grantTagList({entry(QStringLiteral("Red"), qint64(2)), entry(QStringLiteral("Work"), qint64(4))});
    // The colours are the list's, but the order is that of the attribute: Work comes before Red
    // although the list has them the other way round.
    EXPECT_EQ(names(m_xattr->xattrTagsAtURL(m_url)), (QStringList{"Work (4)", "Red (2)"}));
}

TEST_F(XattrTest, EntriesThatAreNotNameLineFeedNumberAreNotListed)
{
    // Only "Ok" qualifies: "Bare" has no line feed, the second entry has two, 42 is a number, and
    // the last is binary data and not a string.
    storeRawTags(m_file, binaryPlist(QVariantList{QStringLiteral("Bare"), QStringLiteral("a\nb\nc"), qint64(42),
                                                  QStringLiteral("Ok\n1"), QByteArray("Data\n1")}));
    EXPECT_EQ(names(m_xattr->xattrTagsAtURL(m_url)), QStringList{"Ok (0)"});
}

TEST_F(XattrTest, AddingAndRemovingKeepEveryOtherEntryAsStored)
{
    // Besides a regular tag this holds a bare name, a string of several lines and a number.
    // Reading lists only the first, so a rewrite built from the listed tags would lose the others.
    const QVariantList stored{QStringLiteral("Red\n6"), QStringLiteral("Draft"), QStringLiteral("Multi\nline\nx"),
                              qint64(7)};
    storeRawTags(m_file, binaryPlist(stored));

    ASSERT_TRUE(m_xattr->addTag(XattrTag(QStringLiteral("Blue"), 4), m_url));
    EXPECT_TRUE(rawTags(m_file).startsWith("bplist00"));
    EXPECT_EQ(storedEntries(m_file), stored + QVariantList{QStringLiteral("Blue\n4")});

    // A bare name already stands for that tag: nothing is added twice.
    ASSERT_TRUE(m_xattr->addTag(XattrTag(QStringLiteral("Draft"), 0), m_url));
    // The size is five, the four stored entries and Blue. The call reports success although it had
    // nothing to add.
    EXPECT_EQ(storedEntries(m_file).size(), stored.size() + 1);

    // The tag carries colour 0 and the stored entry is "Red\n6": removal goes by name, so the
    // entry is found all the same.
    ASSERT_TRUE(m_xattr->removeTag(XattrTag(QStringLiteral("Red"), 0), m_url));
    EXPECT_EQ(storedEntries(m_file), (QVariantList{stored[1], stored[2], stored[3], QStringLiteral("Blue\n4")}));
}

TEST_F(XattrTest, DamagedAttributeReadsAsNoTagsAndIsNeverOverwritten)
{
    // Three kinds of damage: the binary plist signature followed by junk, a valid plist whose root
    // is a dictionary, and an attribute of zero length.
    const QByteArray damaged[] = {
        QByteArray("bplist00\xff\xff", 10),
        binaryPlist(QVariantMap{{QStringLiteral("Red"), qint64(6)}}),
        QByteArray(),
    };
    for (const QByteArray &value : damaged) {
        storeRawTags(m_file, value);
        EXPECT_TRUE(m_xattr->xattrTagsAtURL(m_url).isEmpty());
        // Reading hides the damage behind an empty result, so the write calls have to report it.
        // Each returns false, including setTags and removeAllTags, which do not need the old
        // entries.
        EXPECT_FALSE(m_xattr->addTag(XattrTag(QStringLiteral("Blue"), 4), m_url));
        EXPECT_FALSE(m_xattr->removeTag(XattrTag(QStringLiteral("Red"), 6), m_url));
        EXPECT_FALSE(m_xattr->setTags({XattrTag(QStringLiteral("Blue"), 4)}, m_url));
        EXPECT_FALSE(m_xattr->removeAllTags(m_url));
        EXPECT_EQ(rawTags(m_file), value);
    }
}

TEST_F(XattrTest, SetTagsWritesTheStoredFormsAndRemoveAllLeavesAnEmptyArray)
{
    // With no tag list granted, the numbers written are those the tags carry, and a 0 is written
    // out too.
    ASSERT_TRUE(m_xattr->setTags({XattrTag(QStringLiteral("A"), 1), XattrTag(QStringLiteral("B"), 0)}, m_url));
    EXPECT_EQ(storedEntries(m_file), (QVariantList{QStringLiteral("A\n1"), QStringLiteral("B\n0")}));

    // A label is set first to show that removeAllTags clears it along with the entries.
    ASSERT_TRUE(platform::setLabelNumber(m_file, 5));
    ASSERT_TRUE(m_xattr->removeAllTags(m_url));
    EXPECT_EQ(storedEntries(m_file), QVariantList());
    EXPECT_EQ(platform::labelNumber(m_file), 0);
}

TEST_F(XattrTest, TheLabelAddsItsTagAndTakesPartInAddAndRemove)
{
    // The attribute is absent here, so the Green tag comes from label number 2 alone.
    ASSERT_TRUE(platform::setLabelNumber(m_file, 2));
    EXPECT_EQ(names(m_xattr->tagsAtURL(m_url)), QStringList{"Green (2)"});

    // Present as the label's tag: nothing is written.
    ASSERT_TRUE(m_xattr->addTag(XattrTag(QStringLiteral("Green"), 0), m_url));
    EXPECT_EQ(rawTags(m_file), QByteArray("<absent>"));

    // Adding a listed tag sets the label to its listed colour, not to the colour it carries.
    grantTagList({entry(QStringLiteral("Urgent"), qint64(6))});
    ASSERT_TRUE(m_xattr->addTag(XattrTag(QStringLiteral("Urgent"), 1), m_url));
    // The label is 6, the colour listed for Urgent, although the tag passed in carries 1.
    EXPECT_EQ(platform::labelNumber(m_file), 6);

    // Removing a tag whose colour differs from the label leaves the label; a matching one clears it.
    ASSERT_TRUE(m_xattr->removeTag(XattrTag(QStringLiteral("Urgent"), 1), m_url));
    EXPECT_EQ(platform::labelNumber(m_file), 6);
    // The removal before took the entry out of the attribute, so the tag is added again to try the
    // same step with the matching colour 6.
    ASSERT_TRUE(m_xattr->addTag(XattrTag(QStringLiteral("Urgent"), 6), m_url));
    ASSERT_TRUE(m_xattr->removeTag(XattrTag(QStringLiteral("Urgent"), 6), m_url));
    EXPECT_EQ(platform::labelNumber(m_file), 0);
    EXPECT_EQ(storedEntries(m_file), QVariantList());
}

TEST_F(XattrTest, WithoutAGrantThereIsNoTagListAndNoPolling)
{
    m_xattr->start();
    // Without a grant the result is absent, which differs from a list that has no entries.
    EXPECT_FALSE(m_xattr->finderTags());
    EXPECT_FALSE(m_xattr->isPolling());
    // A name that is not known has colour 0.
    EXPECT_EQ(m_xattr->labelColorIndexForTag(QStringLiteral("Red")), 0);
    EXPECT_EQ(m_notifications, 0);

    // Damaged grant data is not a grant, and it stays as it was.
    m_defaults->setObject(QByteArray("garbage"), QStringLiteral("FinderTagBookmark"));
    m_xattr->initializeTags();
    EXPECT_FALSE(m_xattr->isPolling());
    EXPECT_EQ(m_defaults->dataForKey(QStringLiteral("FinderTagBookmark")), QByteArray("garbage"));
}

TEST_F(XattrTest, TheTagListIsSortedAndEveryEntryIsChecked)
{
    // Of eight entries six survive: "junk" is not a dictionary and the last has no name. The
    // labels 99, -1 and the text "3" are dropped, but their names stay.
    grantTagList({entry(QStringLiteral("Plain")), entry(QStringLiteral("Red"), qint64(6)), QStringLiteral("junk"),
                  entry(QStringLiteral("Green"), qint64(2)), entry(QStringLiteral("Huge"), qint64(99)),
                  entry(QStringLiteral("Negative"), qint64(-1)), entry(QStringLiteral("Text"), QStringLiteral("3")),
                  QVariantMap{{QStringLiteral("l"), qint64(1)}}});
    ASSERT_TRUE(m_xattr->finderTags());
    // Entries with a colour come first, Green 2 before Red 6; those without follow in the order of
    // the file: Plain, Huge, Negative, Text.
    const QList<FinderTagEntry> expected{{QStringLiteral("Green"), 2}, {QStringLiteral("Red"), 6},
                                         {QStringLiteral("Plain"), {}}, {QStringLiteral("Huge"), {}},
                                         {QStringLiteral("Negative"), {}}, {QStringLiteral("Text"), {}}};
    EXPECT_EQ(*m_xattr->finderTags(), expected);
    EXPECT_EQ(m_xattr->labelColorIndexForTag(QStringLiteral("Red")), 6);
    EXPECT_EQ(m_xattr->labelColorIndexForTag(QStringLiteral("Huge")), 0);
    EXPECT_TRUE(m_xattr->isPolling());
}

TEST_F(XattrTest, TheTagListIsCheckedAgainEveryMinute)
{
    // The clock must be in place before the grant starts the polling, so that the service's timer
    // runs on it and the test needs no real minute.
    skptest::SteppedClock clock;
    grantTagList({entry(QStringLiteral("Red"), qint64(6))});
    ASSERT_EQ(m_notifications, 1);
    writeTagList({entry(QStringLiteral("Blue"), qint64(4))}, 5);
    // One step short of the interval nothing may happen. The next advance of 2 goes just past it,
    // and the later full interval then covers exactly one more check.
    clock.advance(Xattr::kPollInterval - 1);
    EXPECT_EQ(m_notifications, 1) << "not before the minute is up";
    clock.advance(2);
    EXPECT_EQ(m_notifications, 2);
    EXPECT_EQ(m_xattr->labelColorIndexForTag(QStringLiteral("Blue")), 4);
    writeTagList({entry(QStringLiteral("Gray"), qint64(1))}, 10);
    clock.advance(Xattr::kPollInterval);
    EXPECT_EQ(m_notifications, 3) << "and every minute after";
    EXPECT_EQ(m_xattr->labelColorIndexForTag(QStringLiteral("Gray")), 1);
    m_xattr.reset(); // its timer is on the clock, which goes first
}

TEST_F(XattrTest, TheTagListFollowsItsFileAndPostsOnlyOnChange)
{
    grantTagList({entry(QStringLiteral("Red"), qint64(6))});
    EXPECT_EQ(m_notifications, 1) << "the first check always reads and posts";

    m_xattr->checkUpdateTagFile();
    EXPECT_EQ(m_notifications, 1) << "unchanged file: no reload, no notification";

    // Rewritten by renaming into place (a new inode): the grant is renewed and the list reread.
    const QByteArray before = m_defaults->dataForKey(QStringLiteral("FinderTagBookmark"));
    writeTagList({entry(QStringLiteral("Blue"), qint64(4))}, 5);
    m_xattr->checkUpdateTagFile();
    EXPECT_EQ(m_notifications, 2);
    EXPECT_EQ(m_xattr->labelColorIndexForTag(QStringLiteral("Blue")), 4);
    // The new list replaces the old one and is not merged into it, so Red is unknown again.
    EXPECT_EQ(m_xattr->labelColorIndexForTag(QStringLiteral("Red")), 0);
    const QByteArray renewed = m_defaults->dataForKey(QStringLiteral("FinderTagBookmark"));
    EXPECT_NE(renewed, before);
    // The stored grant was made anew for the replaced file, so it resolves without being stale.
    EXPECT_FALSE(platform::Bookmark::resolve(renewed)->stale);

    // A damaged list reads as no list, and the next good version is read again.
    skptest::writeFile(tagListPath(), "<plist><dict><key>values</key>");
    m_xattr->checkUpdateTagFile();
    // Damage to the file counts as a change, so observers are told that the list is gone.
    EXPECT_EQ(m_notifications, 3);
    EXPECT_FALSE(m_xattr->finderTags());
    writeTagList({entry(QStringLiteral("Gray"), qint64(1))}, 10);
    m_xattr->checkUpdateTagFile();
    EXPECT_EQ(m_xattr->labelColorIndexForTag(QStringLiteral("Gray")), 1);

    ASSERT_TRUE(QFile::remove(tagListPath()));
    m_xattr->checkUpdateTagFile();
    // Five posts in all: the first read, the Blue list, the damaged file, the Gray list and now
    // the removal.
    EXPECT_EQ(m_notifications, 5);
    EXPECT_FALSE(m_xattr->finderTags());
}

TEST_F(XattrTest, AnObserverMayCallBackIntoTheServiceWhileItPosts)
{
    int nested = 0;
    m_center.addObserver(XattrDidChangeNotification, &m_context, [&](const platform::Notification &) {
        ++nested;
        // Both calls are made from inside a post. They find the file unchanged, so they must not
        // post again, or the observer would call itself without end.
        m_xattr->checkUpdateTagFile();
        m_xattr->initializeTags();
        // The new list must already be in place when observers run, not only after the post
        // returns.
        EXPECT_TRUE(m_xattr->finderTags());
    });
    grantTagList({entry(QStringLiteral("Red"), qint64(6))});
    // Exactly one run shows that the post arrived and that the calls made inside it caused no
    // second one.
    EXPECT_EQ(nested, 1);
}

TEST_F(XattrTest, FavouriteTagsAreReadFromTheirOwnGrantOnEveryCall)
{
    // This file has the same name as the tag list, so it gets a subfolder to keep the two apart.
    const QString prefs = m_dir->filePath(QStringLiteral("prefs/com.apple.finder.plist"));
    QDir().mkpath(QFileInfo(prefs).path());
    // With no grant stored the result is absent, not an empty list.
    EXPECT_FALSE(m_xattr->finderFavoriteTags());

    // The number 3 is not a name and is skipped; the names around it keep their order.
    const QVariantMap root{{QStringLiteral("FavoriteTagNames"), QVariantList{QStringLiteral("Red"), qint64(3),
                                                                             QStringLiteral("Home")}}};
    ASSERT_TRUE(platform::writePropertyListFile(prefs, root, PlistFormat::Binary));
    m_defaults->setObject(platform::Bookmark::create(prefs).value(), QStringLiteral("FinderPreferences"));
    EXPECT_EQ(m_xattr->finderFavoriteTags(), (QStringList{"Red", "Home"}));

    // The file is rewritten in the other plist format, with no new grant and no call to reload.
    // The next read must still find it and give the new names.
    ASSERT_TRUE(platform::writePropertyListFile(
        prefs, QVariantMap{{QStringLiteral("FavoriteTagNames"), QVariantList{QStringLiteral("Work")}}},
        PlistFormat::Xml));
    EXPECT_EQ(m_xattr->finderFavoriteTags(), QStringList{"Work"});
}

TEST(XattrShared, ObserversOfTheFirstCheckGetTheServiceBeingStarted)
{
    QTemporaryDir dir;
    const QString list = dir.filePath(QStringLiteral("com.apple.finder.plist"));
    ASSERT_TRUE(platform::writePropertyListFile(list, tagListPlist({entry(QStringLiteral("Red"), qint64(6))}),
                                                PlistFormat::Binary));
    // The shared service reads the standard defaults, so the grant has to be there before
    // installTags starts it.
    platform::UserDefaults::standard().setObject(platform::Bookmark::create(list).value(),
                                                 QStringLiteral("FinderTagBookmark"));
    QObject context;
    Xattr *seen = nullptr;
    platform::NotificationCenter::defaultCenter().addObserver(
        XattrDidChangeNotification, &context, [&](const platform::Notification &) {
            // This runs during the first check, while the service is still starting, so the shared
            // instance must already be set by then.
            seen = &Xattr::sharedXattr();
            EXPECT_EQ(seen->labelColorIndexForTag(QStringLiteral("Red")), 6);
        });
    skptest::TestServices services;
    Xattr &shared = services.installTags();
    // Comparing addresses proves two things: the observer ran within installTags, since seen began
    // as null, and it was given the same object that installTags returns.
    EXPECT_EQ(seen, &shared);
    EXPECT_TRUE(Xattr::finderTagAvailable());
    // The standard defaults are not tied to this test's folder, so the grant is removed and does
    // not reach later tests.
    platform::UserDefaults::standard().removeObjectForKey(QStringLiteral("FinderTagBookmark"));
}

TEST(XattrDots, WidthGrowsByFivePointsUpToThreeDots)
{
    // The first dot takes 13 points and each further one 5, so three dots need 13 + 5 + 5 = 23.
    // Five tags need the same 23, and none need 0.
    const std::pair<int, double> cases[] = {{0, 0}, {1, 13}, {2, 18}, {3, 23}, {5, 23}};
    for (const auto &[count, width] : cases)
        EXPECT_DOUBLE_EQ(Xattr::widthForTags(QList<qint64>(count, 1)), width) << count;
}

TEST(XattrDots, DrawsTheLastThreeColoursFirstRightmost)
{
    QImage image(40, 30, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels; without the fill neither the alpha check nor the scan for
    // green would mean anything.
    image.fill(Qt::transparent);
    {
        // The context lives in its own block, so it is gone and its drawing finished before the
        // pixels are read.
        platform::GraphicsContext context(&image);
        // Gray and green come first and are not drawn; red, blue and purple are.
        Xattr::drawTags(context, {1, 2, 6, 4, 3}, {5, 5});
    }
    // Dots are 10 points wide, 5 apart, 3 points above the given y; y-up 13 is image row 17.
    const auto at = [&](int x) { return QColor(image.pixel(x, 17)); };
    // From x = 5 the dots span 5 to 15 (purple), 10 to 20 (blue) and 15 to 25 (red). At 23 and 7
    // there is one dot each; 17 lies in both red and blue, so blue there also shows that later
    // dots cover earlier ones.
    const QColor red = at(23), blue = at(17), purple = at(7);
    // The checks compare channels by a margin and not with exact shades, so the tints may change
    // as long as each dot keeps its hue.
    EXPECT_GT(red.red(), red.green() + 40);
    EXPECT_GT(red.red(), red.blue() + 40);
    EXPECT_GT(blue.blue(), blue.red() + 40);
    EXPECT_GT(purple.blue(), purple.green() + 40);
    EXPECT_GT(purple.red(), purple.green() + 20);
    // The rightmost dot ends at 25, so column 30 has to be untouched.
    EXPECT_EQ(qAlpha(image.pixel(30, 17)), 0) << "nothing right of the first dot";
    // The whole image is searched, because a green dot drawn in a wrong place or partly covered by
    // another would slip past the three sample points.
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            const QColor c(image.pixel(x, y));
            EXPECT_FALSE(c.green() > c.red() + 60 && c.green() > c.blue() + 60) << "green at " << x << "," << y;
        }
    }
}
