// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/data/bundle.h"

#include "platform/base/fileio.h"
#include "platform/base/log.h"
#include "platform/data/propertylist.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

#include <vector>

namespace platform {

namespace {

// Finds resources, Info.plist data and localised strings inside a folder, and holds the
// process-wide main bundle. A lookup turns a name into a candidate path, which goes back to the
// caller only after its canonical form is shown to lie under the resource folder. String tables
// and Info.plist are read on first request and kept in caches guarded by the bundle's own mutex.
// The main bundle's settings sit behind a separate mutex: the folder name has to be set before
// main() builds the bundle, while a new path makes the next main() build another.
constexpr qsizetype kMaxTableBytes = 8 * 1024 * 1024;

struct MainBundleState {
    QMutex mutex;
    QString folderName = QStringLiteral("skiffpane");
    QString overridePath;
    // Points into `all`, which owns the object; null tells the next main() to build one.
    Bundle *bundle = nullptr;
    // Bundles replaced by setMainBundlePath() stay alive: callers may still hold references.
    std::vector<std::unique_ptr<Bundle>> all;
};

MainBundleState &mainState()
{
    // Initialised on the first call, once even when threads race, so it does not depend on the
    // order of static initialisers.
    static MainBundleState state;
    return state;
}

QString executableFolder()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // applicationDirPath() needs an application object. Before one exists the /proc link gives the
    // binary, and section() drops its last part: "/opt/x/bin/tool" becomes "/opt/x/bin".
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(u'/', 0, -2);
}

// A name from a caller or a file: relative, with no ".." component and no NUL.
bool isSafeRelativeName(const QString &name)
{
    // Empty passes because type and subfolder are optional; a caller that needs a name tests for
    // that itself.
    if (name.isEmpty())
        return true;
    if (name.contains(QChar(u'\0')) || QDir::isAbsolutePath(name) || name.startsWith(u'~'))
        return false;
    // Just a whole component counts: "a/../b" is refused, "a..b" is accepted.
    const QStringList parts = name.split(u'/');
    return std::none_of(parts.cbegin(), parts.cend(), [](const QString &p) { return p == QStringLiteral(".."); });
}

QStringList components(const QString &canonical)
{
    // Skipping empty parts turns "/" into an empty list, so isPathInsideFolder() finds any
    // existing path to be inside the root.
    return canonical.split(u'/', Qt::SkipEmptyParts);
}

} // namespace

bool isPathInsideFolder(const QString &path, const QString &folder)
{
    const QString p = QFileInfo(path).canonicalFilePath();
    const QString f = QFileInfo(folder).canonicalFilePath();
    // canonicalFilePath() is empty for a path that does not exist, and two empty paths would
    // otherwise compare as equal.
    if (p.isEmpty() || f.isEmpty())
        return false;
    const QStringList pc = components(p);
    const QStringList fc = components(f);
    if (pc.size() < fc.size())
        return false;
    // Whole components are compared, since a string prefix would take "/a/skin2" for a path inside
    // "/a/skin". The folder itself counts as inside.
    for (qsizetype i = 0; i < fc.size(); ++i) {
        if (pc.at(i) != fc.at(i))
            return false;
    }
    return true;
}

Bundle::Bundle(const QString &path) : m_path(QDir::cleanPath(QFileInfo(path).absoluteFilePath()))
{
    // Decided once: a Contents/Resources folder created later is not noticed by this object.
    // cleanPath() has already removed the ".." that main() puts in, so "/x/bin/../share/y" is kept
    // as "/x/share/y".
    const QString contents = m_path + QStringLiteral("/Contents/Resources");
    m_resourcePath = QFileInfo(contents).isDir() ? contents : m_path;
}

Bundle::~Bundle() = default;

Bundle &Bundle::main()
{
    MainBundleState &state = mainState();
    QMutexLocker lock(&state.mutex);
    if (!state.bundle) {
        // An empty override means the default location, so setMainBundlePath() with an empty
        // string goes back to it.
        const QString path = state.overridePath.isEmpty()
                                 ? executableFolder() + QStringLiteral("/../share/") + state.folderName
                                 : state.overridePath;
        // Growing the vector moves the unique_ptrs, not the bundles, so references handed out
        // earlier stay valid.
        state.all.push_back(std::make_unique<Bundle>(path));
        state.bundle = state.all.back().get();
        if (!state.bundle->exists())
            qCWarning(lcPlatform) << "the application's resources are missing:" << state.bundle->bundlePath();
    }
    return *state.bundle;
}

void Bundle::setMainBundleFolderName(const QString &name)
{
    MainBundleState &state = mainState();
    QMutexLocker lock(&state.mutex);
    // A bundle already built keeps its path. After setMainBundlePath() the pointer is null, and
    // names are accepted again until the next main().
    if (state.bundle) {
        qCWarning(lcPlatform) << "main bundle already in use; folder name" << name << "ignored";
        return;
    }
    if (!isSafeRelativeName(name) || name.isEmpty() || name.contains(u'/')) {
        qCWarning(lcPlatform) << "not a bundle folder name:" << name;
        return;
    }
    state.folderName = name;
}

void Bundle::setMainBundlePath(const QString &path)
{
    MainBundleState &state = mainState();
    QMutexLocker lock(&state.mutex);
    state.overridePath = path;
    // The next main() makes a new bundle; named images notice it and drop the old bundle's.
    state.bundle = nullptr;
}

QString Bundle::mainBundlePath()
{
    return main().bundlePath();
}

bool Bundle::exists() const
{
    return QFileInfo(m_path).isDir();
}

QString Bundle::pathForResource(const QString &name, const QString &type, const QString &subfolder) const
{
    if (!isSafeRelativeName(name) || !isSafeRelativeName(subfolder) || !isSafeRelativeName(type)
        || type.contains(u'/')) {
        qCWarning(lcPlatform) << "refused resource name that leaves the bundle:" << name << type << subfolder;
        return {};
    }
    if (name.isEmpty()) {
        // Without a name, the first match in name order is the answer.
        const QStringList all = pathsForResourcesOfType(type, subfolder);
        return all.isEmpty() ? QString() : all.first();
    }
    QString file = name;
    // With type "png", both "photo" and "photo.png" lead to "photo.png".
    if (!type.isEmpty() && !name.endsWith(u'.' + type))
        file += u'.' + type;

    QStringList folders;
    const QString base = subfolder.isEmpty() ? m_resourcePath : m_resourcePath + u'/' + subfolder;
    // The plain folder comes before en.lproj, and that before Base.lproj; the first candidate that
    // exists settles the lookup.
    folders << base << base + QStringLiteral("/en.lproj") << base + QStringLiteral("/Base.lproj");
    for (const QString &folder : std::as_const(folders)) {
        const QString candidate = QDir::cleanPath(folder + u'/' + file);
        const QFileInfo info(candidate);
        if (!info.exists())
            continue;
        // The name check above sees text alone, and a link can still lead out, which shows only in
        // the resolved path. The search ends here and does not fall through to the next folder.
        if (!isPathInsideFolder(candidate, m_resourcePath)) {
            qCWarning(lcPlatform) << "refused resource that resolves outside the bundle:" << candidate;
            return {};
        }
        return candidate;
    }
    return {};
}

QStringList Bundle::pathsForResourcesOfType(const QString &type, const QString &subfolder) const
{
    if (!isSafeRelativeName(subfolder) || type.contains(u'/'))
        return {};
    const QString folder = subfolder.isEmpty() ? m_resourcePath : m_resourcePath + u'/' + subfolder;
    QDir dir(folder);
    const QStringList names = dir.entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    QStringList paths;
    for (const QString &n : names) {
        if (!type.isEmpty() && !n.endsWith(u'.' + type))
            continue;
        const QString candidate = folder + u'/' + n;
        // An entry that resolves outside is left out without a log line and the others are still
        // returned.
        if (isPathInsideFolder(candidate, m_resourcePath))
            paths << candidate;
    }
    return paths;
}

QVariantMap Bundle::infoDictionary() const
{
    // Held for the whole read, so concurrent callers wait and the file is parsed once. QMutex is
    // not recursive by default, so nothing called below may lock m_mutex again.
    QMutexLocker lock(&m_mutex);
    if (m_info)
        return *m_info;
    // Stored before reading, so an early break leaves an empty dictionary cached and its warning
    // is not repeated.
    m_info = QVariantMap();
    // The first candidate that exists decides: when it cannot be read, the later ones are not
    // tried.
    for (const QString &candidate : {m_path + QStringLiteral("/Contents/Info.plist"), m_path + QStringLiteral("/Info.plist"),
                                     m_resourcePath + QStringLiteral("/Info.plist")}) {
        if (!QFileInfo::exists(candidate))
            continue;
        if (!isPathInsideFolder(candidate, m_path)) {
            qCWarning(lcPlatform) << "refused Info.plist that resolves outside the bundle:" << candidate;
            break;
        }
        QString error;
        const auto root = readPropertyListFile(candidate, &error);
        if (!root) {
            qCWarning(lcPlatform).noquote() << "cannot read" << candidate << "-" << error;
            break;
        }
        const auto dict = plistDict(*root);
        if (!dict) {
            qCWarning(lcPlatform).noquote() << candidate << "is not a dictionary";
            break;
        }
        m_info = *dict;
        break;
    }
    return *m_info;
}

QVariant Bundle::objectForInfoDictionaryKey(const QString &key) const
{
    return infoDictionary().value(key);
}

QString Bundle::bundleIdentifier() const
{
    return plistString(infoDictionary(), QStringLiteral("CFBundleIdentifier")).value_or(QString());
}

QHash<QString, QString> Bundle::stringTable(const QString &table) const
{
    const QString name = table.isEmpty() ? QStringLiteral("Localizable") : table;
    {
        // Released before the file is read, so a slow table does not hold up other lookups. Two
        // threads may both parse the same table; the later insert then replaces the earlier one.
        QMutexLocker lock(&m_mutex);
        const auto cached = m_tables.constFind(name);
        if (cached != m_tables.cend())
            return *cached;
    }
    QHash<QString, QString> result;
    const QString path = pathForResource(name, QStringLiteral("strings"));
    if (!path.isEmpty()) {
        FileReadError readError;
        const std::optional<QByteArray> bytes = readRegularFile(path, kMaxTableBytes, &readError);
        if (!bytes && readError.kind == FileReadError::TooLarge) {
            qCWarning(lcPlatform).noquote() << "string table too large:" << path;
        } else if (!bytes) {
            qCWarning(lcPlatform).noquote() << "cannot read the string table:" << readError.message;
        } else {
            QString error;
            if (auto parsed = parseStringsFile(*bytes, &error))
                result = std::move(*parsed);
            else
                qCWarning(lcPlatform).noquote() << "malformed string table" << path << "-" << error;
        }
    }
    // Cached failures too, so a broken table is reported once.
    QMutexLocker lock(&m_mutex);
    m_tables.insert(name, result);
    return result;
}

QString Bundle::localizedString(const QString &key, const QString &value, const QString &table) const
{
    const QHash<QString, QString> strings = stringTable(table);
    const auto it = strings.constFind(key);
    // A key present with an empty translation gives that empty string; the fallback is for absent
    // keys.
    if (it != strings.cend())
        return *it;
    return value.isEmpty() ? key : value;
}

} // namespace platform
