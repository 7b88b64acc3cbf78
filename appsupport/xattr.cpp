// SPDX-License-Identifier: GPL-3.0-or-later
#include "appsupport/xattr.h"

#include "appsupport/tagslog.h"
#include "appsupport/usertagsattribute.h"
#include "platform/files/bookmark.h"
#include "platform/files/filelabels.h"
#include "platform/base/fileio.h"
#include "platform/base/notificationcenter.h"
#include "platform/data/propertylist.h"
#include "platform/data/userdefaults.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

#include <algorithm>

#include <sys/stat.h>

// Keeps the user's tag list current and reads or changes the tags of single files. A stored
// bookmark is resolved to the list's path, whose modification date is compared on a timer and on
// activation; when it differs, the list is parsed, sorted, cached and announced by a notification.
// The cached list gives colours to the names found in a file's attribute, while the file's label
// number is read separately and appended. Changes read the attribute first and rewrite it whole,
// and refuse when it could not be understood. A shared instance must be registered before
// sharedXattr() is called.
Q_LOGGING_CATEGORY(lcTags, "skiffpane.core.tags")

namespace {

// Bookmarks of the granted tag-list and preferences files, written by the preferences' grant panel,
// which then calls initializeTags(); read here straight from the user defaults.
const QString kTagListKey = QStringLiteral("FinderTagBookmark");
const QString kPreferencesKey = QStringLiteral("FinderPreferences");
// A granted preferences file is small; anything far larger is not one.
constexpr qint64 kMaxGrantedFileSize = 8 * 1024 * 1024;
constexpr qint64 kMaxColorIndex = 7;

// An empty result stands for a refused URL; the callers test for it before touching any file.
QString localPath(const QUrl &url)
{
    if (!url.isLocalFile()) {
        qCWarning(lcTags) << "Not a file URL:" << url;
        return {};
    }
    return url.toLocalFile();
}

// Seconds since the epoch with the nanoseconds, 0 for a missing file.
double modificationDate(const QString &path)
{
    struct stat st {};
    // 0 is also the starting value of m_lastModificationDate, so a file that is missing from the
    // outset counts as unchanged and is neither read nor announced.
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    // 1700000000 s and 500000000 ns give 1700000000.5. At this size a double still tells apart
    // dates about a quarter of a microsecond from each other.
    return double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) / 1e9;
}

// Only whole-number types pass; toLongLong() alone would also convert a string such as "3" or a
// fraction.
std::optional<qint64> integerValue(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return v.toLongLong();
    default:
        return std::nullopt;
    }
}

// The tag list at values/FinderTagDict/value/FinderTags, with every entry type and range checked.
std::optional<QList<FinderTagEntry>> tagListFrom(const QVariant &root)
{
    QVariant node = root;
    // Each round replaces `node` by its child. A missing key gives an invalid QVariant, which
    // fails the type test of the next round or, after the last key, the list test below.
    for (const char *key : {"values", "FinderTagDict", "value", "FinderTags"}) {
        if (node.typeId() != QMetaType::QVariantMap)
            return std::nullopt;
        node = node.toMap().value(QLatin1String(key));
    }
    if (node.typeId() != QMetaType::QVariantList)
        return std::nullopt;

    QList<FinderTagEntry> entries;
    for (const QVariant &item : node.toList()) {
        const QVariantMap map = item.toMap();
        const QVariant name = map.value(QStringLiteral("n"));
        // toMap() gives an empty map for any other type, so looking up "n" before this test does
        // no harm.
        if (item.typeId() != QMetaType::QVariantMap || name.typeId() != QMetaType::QString) {
            qCWarning(lcTags) << "Skipping a tag-list entry without a name";
            continue;
        }
        FinderTagEntry entry{name.toString(), std::nullopt};
        if (map.contains(QStringLiteral("l"))) {
            const std::optional<qint64> label = integerValue(map.value(QStringLiteral("l")));
            // A bad colour, such as 8 or a string, costs the entry only its colour; the name stays
            // in the list.
            if (label && *label >= 0 && *label <= kMaxColorIndex)
                entry.label = *label;
            else
                qCWarning(lcTags) << "Ignoring the colour of tag" << entry.name << ": not 0 to 7";
        }
        entries.append(entry);
    }
    // Coloured entries first, by colour; the others after them in their order.
    std::stable_sort(entries.begin(), entries.end(), [](const FinderTagEntry &a, const FinderTagEntry &b) {
        // A 6, B without colour, C 4 and D without colour become C, A, B, D. An explicit 0 counts
        // as a colour here and comes before 1.
        if (a.label && b.label)
            return *a.label < *b.label;
        // Two uncoloured entries compare false both ways, which makes them equal and leaves their
        // order to the stable sort.
        return a.label.has_value() && !b.label.has_value();
    });
    return entries;
}

Xattr *s_shared = nullptr;

} // namespace

Xattr &Xattr::sharedXattr()
{
    if (!s_shared)
        qFatal("no shared Xattr registered: the program's composition root makes it first");
    return *s_shared;
}

void Xattr::setSharedXattr(Xattr *xattr)
{
    s_shared = xattr;
}

Xattr::Xattr(platform::UserDefaults *defaults, QObject *parent) : QObject(parent), m_defaults(defaults) {}

Xattr::~Xattr()
{
    // Only the registered object clears the pointer, so destroying another instance leaves the
    // shared one in place.
    if (s_shared == this)
        s_shared = nullptr;
}

void Xattr::start()
{
    initializeTags();
    // Without a QGuiApplication the cast gives null, and the list is then checked by the timer
    // alone. Each call of start() adds another connection, so one call is enough; initializeTags()
    // is the one to repeat.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                checkUpdateTagFile();
        });
    }
}

bool Xattr::finderTagAvailable()
{
    return sharedXattr().finderTags().has_value();
}

platform::UserDefaults &Xattr::defaults() const
{
    return m_defaults ? *m_defaults : platform::UserDefaults::standard();
}

void Xattr::initializeTags()
{
    subscribeTags();
}

void Xattr::subscribeTags()
{
    const std::optional<QString> file = resolveGrant(kTagListKey);
    if (!file)
        return;
    m_tagFile = *file;
    m_pollTimer.start(kPollInterval, [this] { checkUpdateTagFile(); }, true);
    // The first check runs at once instead of after a whole interval. It needs m_tagFile to be set
    // already, as it returns early on an empty path.
    checkUpdateTagFile();
}

void Xattr::checkUpdateTagFile()
{
    // An observer of the notification may call back in; one check at a time.
    if (m_checking || m_tagFile.isEmpty())
        return;
    m_checking = true;
    platform::Bookmark::startAccessing(m_tagFile);
    const double date = modificationDate(m_tagFile);
    // Access is closed again before readTagList(), which resolves the grant anew and opens access
    // for itself.
    platform::Bookmark::stopAccessing(m_tagFile);
    // Any difference counts, also an older date, as when an earlier copy is put back. A file that
    // has vanished gives 0, which differs from the stored date and leads to a new read as well.
    if (date != m_lastModificationDate) {
        // The date was taken before the read. If the file is at 100 and is written at 101 during
        // the read, the next check sees 101 against 100 and reads again. A read that fails is not
        // repeated until the date changes.
        m_lastModificationDate = date;
        m_finderTags = readTagList();
        // Posted after the list was replaced, so observers see the new state; that may be no list
        // at all if the read failed.
        platform::NotificationCenter::defaultCenter().post(XattrDidChangeNotification);
    }
    m_checking = false;
}

std::optional<QString> Xattr::resolveGrant(const QString &key) const
{
    const QByteArray data = defaults().dataForKey(key);
    if (data.isEmpty())
        return std::nullopt;
    QString error;
    const std::optional<platform::ResolvedBookmark> resolved = platform::Bookmark::resolve(data, {}, &error);
    if (!resolved) {
        qCWarning(lcTags) << "The grant under" << key << "does not resolve:" << error;
        return std::nullopt;
    }
    // A stale bookmark has still resolved, so its path is used. The renewed one goes under the
    // same key for the next call; if it cannot be made, the old one stays. This const method can
    // therefore write to the user defaults.
    if (resolved->stale) {
        if (const std::optional<QByteArray> fresh = platform::Bookmark::create(resolved->path))
            defaults().setObject(*fresh, key);
    }
    return resolved->path;
}

std::optional<QVariant> Xattr::readGrantedPropertyList(const QString &key) const
{
    const std::optional<QString> path = resolveGrant(key);
    if (!path)
        return std::nullopt;
    platform::Bookmark::startAccessing(*path);
    platform::FileReadError readError;
    // A failed read becomes an empty array, so it shares one refusal with an empty file;
    // `readError` is kept only to name the size limit in the log.
    const QByteArray data = platform::readRegularFile(*path, kMaxGrantedFileSize, &readError).value_or(QByteArray());
    const bool tooLarge = readError.kind == platform::FileReadError::TooLarge;
    // The bytes are in memory by now, so access ends before the parse and before either early
    // return.
    platform::Bookmark::stopAccessing(*path);
    if (tooLarge || data.isEmpty()) {
        qCWarning(lcTags) << "Cannot use the granted file" << *path << (tooLarge ? "(too large)" : "");
        return std::nullopt;
    }
    QString error;
    platform::PlistReadOptions options;
    options.maxBytes = kMaxGrantedFileSize;
    std::optional<QVariant> plist = platform::readPropertyList(data, &error, options);
    if (!plist)
        qCWarning(lcTags) << "The granted file" << *path << "is not a property list:" << error;
    return plist;
}

std::optional<QList<FinderTagEntry>> Xattr::readTagList() const
{
    const std::optional<QVariant> plist = readGrantedPropertyList(kTagListKey);
    if (!plist)
        return std::nullopt;
    std::optional<QList<FinderTagEntry>> list = tagListFrom(*plist);
    if (!list)
        qCWarning(lcTags) << "The granted tag list holds no FinderTags array";
    return list;
}

std::optional<QStringList> Xattr::finderFavoriteTags() const
{
    const std::optional<QVariant> plist = readGrantedPropertyList(kPreferencesKey);
    if (!plist || plist->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariant names = plist->toMap().value(QStringLiteral("FavoriteTagNames"));
    // A missing key fails this test and gives nothing, while an empty array gives an empty list,
    // so callers can tell the two apart.
    if (names.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QStringList result;
    for (const QVariant &name : names.toList()) {
        if (name.typeId() == QMetaType::QString)
            result.append(name.toString());
    }
    return result;
}

qint64 Xattr::labelColorIndexForTag(const QString &name) const
{
    return labelColorIndexForTag(name, m_finderTags);
}

qint64 Xattr::labelColorIndexForTag(const QString &name, const std::optional<QList<FinderTagEntry>> &tagList)
{
    if (!tagList)
        return 0;
    // Names must match exactly, including case. The first match wins, and as the list is sorted
    // with coloured entries first, a name listed both without colour and with 4 gives 4.
    for (const FinderTagEntry &entry : *tagList) {
        if (entry.name == name)
            return entry.label.value_or(0);
    }
    return 0;
}

QList<XattrTag> Xattr::tagsAtURL(const QUrl &url) const
{
    return tagsAtURL(url, m_finderTags);
}

QList<XattrTag> Xattr::tagsAtURL(const QUrl &url, const std::optional<QList<FinderTagEntry>> &tagList)
{
    // The two sources are joined without removing duplicates, so a name held by both the attribute
    // and the label can appear twice.
    return xattrTagsAtURL(url, tagList) + labelTagAtURL(url);
}

QList<XattrTag> Xattr::xattrTagsAtURL(const QUrl &url) const
{
    return xattrTagsAtURL(url, m_finderTags);
}

QList<XattrTag> Xattr::xattrTagsAtURL(const QUrl &url, const std::optional<QList<FinderTagEntry>> &tagList)
{
    const QString path = localPath(url);
    if (path.isEmpty())
        return {};
    QList<XattrTag> tags;
    // The number stored after the line feed is not used: colours follow the user's tag list.
    for (const QVariant &entry : UserTagsAttribute::read(path).entries) {
        // Entries in any other form, such as a bare name, are left out here but stay in the
        // attribute; addTag() looks for them with looseName().
        if (const std::optional<QString> name = UserTagsAttribute::tagName(entry))
            tags.append(XattrTag(*name, labelColorIndexForTag(*name, tagList)));
    }
    return tags;
}

QList<XattrTag> Xattr::labelTagAtURL(const QUrl &url)
{
    const QString path = localPath(url);
    if (path.isEmpty())
        return {};
    const std::optional<int> label = platform::labelNumber(path);
    // No label value and label 0 both mean that there is no tag to show.
    if (!label || *label == 0)
        return {};
    return {XattrTag(platform::fileLabels().value(*label), *label)};
}

bool Xattr::setTags(const QList<XattrTag> &tags, const QUrl &url)
{
    const QString path = localPath(url);
    if (path.isEmpty())
        return false;
    // Only the status matters here, since the old entries are all replaced. An absent attribute
    // counts as understood, so a file can get its first tags this way.
    if (!UserTagsAttribute::read(path).understood()) {
        qCWarning(lcTags) << "Err: not replacing tags of" << path << "that could not be read";
        return false;
    }
    QVariantList entries;
    for (const XattrTag &tag : tags)
        entries.append(tag.plistRepresentation());
    return UserTagsAttribute::write(path, entries);
}

bool Xattr::addTag(const XattrTag &tag, const QUrl &url)
{
    const QString path = localPath(url);
    if (path.isEmpty())
        return false;
    if (tagsAtURL(url).contains(tag))
        return true;
    // The raw entries are needed for the rewrite: tagsAtURL() leaves out those it cannot split,
    // and writing its result back would lose them.
    UserTagsAttribute::Contents contents = UserTagsAttribute::read(path);
    bool written = false;
    if (!contents.understood()) {
        qCWarning(lcTags) << "Err: not adding" << tag.name() << "to tags of" << path << "that could not be read";
    } else if (std::any_of(contents.entries.cbegin(), contents.entries.cend(), [&](const QVariant &entry) {
                   // looseName() gives nothing for an entry that is not a string, and nothing
                   // never equals a name.
                   return UserTagsAttribute::looseName(entry) == tag.name();
               })) {
        // Stored in a form this program does not list (a bare name): already there.
        written = true;
    } else {
        contents.entries.append(tag.plistRepresentation());
        written = UserTagsAttribute::write(path, contents.entries);
    }
    // The colour comes from the tag list by name, not from tag.colorIndex(). A name that is
    // unlisted or has colour 0 leaves the file's present label alone.
    if (const qint64 color = labelColorIndexForTag(tag.name()); color != 0)
        (void)platform::setLabelNumber(path, int(color));
    return written;
}

bool Xattr::removeTag(const XattrTag &tag, const QUrl &url)
{
    const QString path = localPath(url);
    if (path.isEmpty())
        return false;
    UserTagsAttribute::Contents contents = UserTagsAttribute::read(path);
    // Only the names are compared, so "Work\n2" and "Work\n6" both go when "Work" is removed.
    const auto isTag = [&](const QVariant &entry) { return UserTagsAttribute::tagName(entry) == tag.name(); };
    // An attribute that could not be read has no entries and ends here too; understood() then
    // turns it into a failure. When the attribute was understood, a tag that is not there needs no
    // write and counts as success.
    if (!std::any_of(contents.entries.cbegin(), contents.entries.cend(), isTag))
        return contents.understood();
    contents.entries.removeIf(isTag);
    const bool written = UserTagsAttribute::write(path, contents.entries);
    // A label of another colour belongs to some other tag and stays. When no label number is
    // available, the comparison is false and nothing is set.
    if (platform::labelNumber(path) == tag.colorIndex())
        (void)platform::setLabelNumber(path, 0);
    return written;
}

bool Xattr::removeAllTags(const QUrl &url)
{
    const QString path = localPath(url);
    if (path.isEmpty())
        return false;
    bool written = false;
    if (UserTagsAttribute::read(path).understood())
        written = UserTagsAttribute::write(path, {});
    else
        qCWarning(lcTags) << "Err: not clearing tags of" << path << "that could not be read";
    (void)platform::setLabelNumber(path, 0);
    // The result speaks for the attribute alone; whether the label could be set is dropped, as in
    // addTag() and removeTag().
    return written;
}
