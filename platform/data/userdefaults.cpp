// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/data/userdefaults.h"

#include "platform/data/atomicfile.h"
#include "platform/data/bundle.h"
#include "platform/base/fileio.h"
#include "platform/base/geometry.h"
#include "platform/base/log.h"
#include "platform/base/notificationcenter.h"
#include "platform/data/propertylist.h"
#include "platform/base/standardpaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QMutexLocker>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <limits>
#include <memory>
#include <cstring>
#include <sys/stat.h>
#include <vector>

namespace platform {

namespace {

bool isTrueString(const QString &s)
{
    const QString t = s.trimmed();
    if (t.compare(QStringLiteral("YES"), Qt::CaseInsensitive) == 0
        || t.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0)
        return true;
    bool ok = false;
    const qint64 n = t.toLongLong(&ok);
    return ok && n != 0;
}

std::optional<double> numberFromString(const QString &s)
{
    bool ok = false;
    const double d = QLocale::c().toDouble(s.trimmed(), &ok);
    if (ok && std::isfinite(d))
        return d;
    return std::nullopt;
}

bool isSafeIdentifier(const QString &id)
{
    return !id.isEmpty() && !id.contains(u'/') && !id.contains(QChar(u'\0')) && id != QStringLiteral(".")
           && id != QStringLiteral("..");
}

} // namespace

UserDefaults::UserDefaults(const QString &path, QObject *parent) : QObject(parent), m_path(path) {}

UserDefaults::~UserDefaults() = default;

QString UserDefaults::standardPath()
{
    QString id = Bundle::main().bundleIdentifier();
    if (!isSafeIdentifier(id))
        id = fallbackIdentifier;
    return StandardPaths::configHome() + u'/' + id + QStringLiteral(".plist");
}

namespace {

struct StandardDefaults {
    QMutex mutex;
    UserDefaults *registered = nullptr;
};

StandardDefaults &standardDefaults()
{
    static StandardDefaults state;
    return state;
}

} // namespace

UserDefaults &UserDefaults::standard()
{
    StandardDefaults &state = standardDefaults();
    QMutexLocker lock(&state.mutex);
    if (!state.registered)
        qFatal("no standard UserDefaults registered: the program's composition root makes them first");
    return *state.registered;
}

void UserDefaults::setStandard(UserDefaults *defaults)
{
    StandardDefaults &state = standardDefaults();
    QMutexLocker lock(&state.mutex);
    state.registered = defaults;
}

UserDefaults::Stamp UserDefaults::currentStamp() const
{
    struct stat st {};
    if (::stat(QFile::encodeName(m_path).constData(), &st) != 0)
        return {};
    return Stamp{true, static_cast<qint64>(st.st_size),
                 static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                 static_cast<quint64>(st.st_ino)};
}

namespace {
// Atomic: other threads read settings too. Scope numbers come from one counter, so a SteadyReads
// scope and a pass of the event loop never share one.
std::atomic<quint64> g_scopes = 0;
std::atomic<int> g_steadyDepth = 0;
std::atomic<quint64> g_steadyScope = 0;
// The pass of the main thread's event loop now running, 0 before it is followed.
quint64 g_passScope = 0;
QPointer<QAbstractEventDispatcher> g_followedDispatcher;

// The pass of the main thread's event loop that the calling code runs in, or 0 outside one (in
// another thread, or before the loop runs, as in a unit test's own code). A pass ends whenever the
// loop waits or wakes, so whatever another program did meanwhile is seen in the next one.
quint64 eventLoopPass()
{
    const QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread() || app->thread()->loopLevel() == 0)
        return 0;
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher)
        return 0;
    if (g_followedDispatcher != dispatcher) {
        g_followedDispatcher = dispatcher;
        const auto nextPass = [] { g_passScope = ++g_scopes; };
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, dispatcher, nextPass);
        QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, dispatcher, nextPass);
        nextPass();
    }
    return g_passScope;
}

// The scope in which reads may trust what the file held at the first of them: an open SteadyReads
// scope, else the event loop's pass; 0 when every read must look.
quint64 steadyScope()
{
    return g_steadyDepth > 0 ? g_steadyScope.load() : eventLoopPass();
}
} // namespace

UserDefaults::SteadyReads::SteadyReads()
{
    if (g_steadyDepth++ == 0)
        g_steadyScope = ++g_scopes;
}

UserDefaults::SteadyReads::~SteadyReads()
{
    --g_steadyDepth;
}

void UserDefaults::refresh() const
{
    const quint64 scope = steadyScope();
    if (m_loaded && scope != 0 && m_checkedIn == scope)
        return;
    m_checkedIn = scope;
    if (!m_loaded || currentStamp() != m_stamp)
        load();
}

void UserDefaults::moveAside(const QString &reason) const
{
    const QString aside = m_path + QStringLiteral(".damaged-")
                          + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    if (QFile::rename(m_path, aside)) {
        qCWarning(lcPlatform).noquote() << "the user defaults" << m_path << "are damaged (" + reason
                                               + "); kept as" << aside << "and starting from empty defaults";
        m_blocked = false;
    } else {
        // Never overwrite what could not be kept: run on memory only until the file is dealt with.
        qCWarning(lcPlatform).noquote() << "the user defaults" << m_path << "are damaged (" + reason
                                               + ") and cannot be moved aside; changes stay in memory";
        m_blocked = true;
    }
}

void UserDefaults::load() const
{
    const Stamp stamp = currentStamp();
    m_loaded = true;
    m_stamp = stamp;
    if (!stamp.exists) {
        m_values.clear();
        m_blocked = false;
    } else if (stamp.size == 0) {
        // An empty file holds nothing to keep.
        m_values.clear();
        m_blocked = false;
    } else {
        const PlistReadOptions options;
        FileReadError readError;
        const std::optional<QByteArray> data = readRegularFile(m_path, options.maxBytes, &readError);
        if (!data && readError.kind != FileReadError::TooLarge) {
            // Unreadable is not damaged: keep what memory has and try again at the next read.
            if (!m_readFailureSaid)
                qCWarning(lcPlatform).noquote() << "cannot read the user defaults" << m_path << "-" << readError.message;
            m_readFailureSaid = true;
            m_loaded = false;
            return;
        }
        m_readFailureSaid = false;
        QString error = readError.message;
        const auto root = data ? readPropertyList(*data, &error, options) : std::nullopt;
        const auto dict = root ? plistDict(*root) : std::nullopt;
        if (dict) {
            m_values = *dict;
            m_blocked = false;
        } else {
            moveAside(root ? QStringLiteral("not a dictionary") : error);
            m_values.clear();
            m_stamp = currentStamp();
        }
    }
    // Changes that have not reached the disk yet stay on top of what the file says.
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it) {
        if (it.value())
            m_values.insert(it.key(), *it.value());
        else
            m_values.remove(it.key());
    }
}

bool UserDefaults::write() const
{
    // A failing write is said once until one succeeds: the defaults are written at every change.
    const auto sayOnce = [this](const QString &message) {
        if (!m_writeFailureSaid)
            qCWarning(lcPlatform).noquote() << message;
        m_writeFailureSaid = true;
        return false;
    };
    if (m_blocked)
        return sayOnce(QStringLiteral("not writing the user defaults over the damaged %1").arg(m_path));
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!QDir().mkpath(folder))
        return sayOnce(QStringLiteral("cannot create the folder of the user defaults %1; changes stay in memory").arg(folder));
    // XML unless a string holds a control character XML cannot carry; a binary list holds it.
    QString error;
    auto bytes = writePropertyList(m_values, PlistFormat::Xml, &error);
    if (!bytes)
        bytes = writePropertyList(m_values, PlistFormat::Binary, &error);
    if (!bytes || !writeFileAtomically(m_path, *bytes, &error))
        return sayOnce(QStringLiteral("cannot write the user defaults; changes stay in memory: %1").arg(error));
    m_writeFailureSaid = false;
    m_pending.clear();
    m_stamp = currentStamp();
    return true;
}

QVariant UserDefaults::value(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    refresh();
    return m_values.value(key);
}

QVariant UserDefaults::objectForKey(const QString &key) const
{
    return value(key);
}

bool UserDefaults::contains(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    refresh();
    return m_values.contains(key);
}

QString UserDefaults::stringForKey(const QString &key) const
{
    const QVariant v = value(key);
    if (auto s = plistString(v))
        return *s;
    if (auto b = plistBool(v))
        return *b ? QStringLiteral("1") : QStringLiteral("0");
    if (auto i = plistInteger(v))
        return QString::number(*i);
    if (auto d = plistDouble(v))
        return QString::number(*d, 'g', QLocale::FloatingPointShortest);
    return {};
}

QStringList UserDefaults::stringArrayForKey(const QString &key) const
{
    QVariantMap holder{{key, value(key)}};
    return plistStringArray(holder, key).value_or(QStringList());
}

bool UserDefaults::boolForKey(const QString &key) const
{
    const QVariant v = value(key);
    if (auto b = plistBool(v))
        return *b;
    if (auto d = plistDouble(v))
        return *d != 0;
    if (auto s = plistString(v))
        return isTrueString(*s);
    return false;
}

qint64 UserDefaults::integerForKey(const QString &key) const
{
    const QVariant v = value(key);
    if (auto i = plistInteger(v))
        return *i;
    if (auto b = plistBool(v))
        return *b ? 1 : 0;
    std::optional<double> d = plistDouble(v);
    if (!d)
        if (auto s = plistString(v))
            d = numberFromString(*s);
    if (d && std::isfinite(*d)) {
        // Truncated, and held to the range an integer has.
        if (*d >= 9.2233720368547758e18)
            return std::numeric_limits<qint64>::max();
        if (*d <= -9.2233720368547758e18)
            return std::numeric_limits<qint64>::min();
        return static_cast<qint64>(*d);
    }
    return 0;
}

double UserDefaults::doubleForKey(const QString &key) const
{
    const QVariant v = value(key);
    if (auto d = plistDouble(v))
        return finiteOr(*d);
    if (auto b = plistBool(v))
        return *b ? 1.0 : 0.0;
    if (auto s = plistString(v))
        return numberFromString(*s).value_or(0.0);
    return 0.0;
}

QByteArray UserDefaults::dataForKey(const QString &key) const
{
    return plistData(value(key)).value_or(QByteArray());
}

QVariantList UserDefaults::arrayForKey(const QString &key) const
{
    return plistArray(value(key)).value_or(QVariantList());
}

QVariantMap UserDefaults::dictionaryForKey(const QString &key) const
{
    return plistDict(value(key)).value_or(QVariantMap());
}

QVariantMap UserDefaults::dictionaryRepresentation() const
{
    QMutexLocker lock(&m_mutex);
    refresh();
    return m_values;
}

bool UserDefaults::holds(const QString &key, const std::optional<QVariant> &value) const
{
    const auto existing = m_values.constFind(key);
    return value ? (existing != m_values.cend() && existing->metaType() == value->metaType() && *existing == *value)
                 : existing == m_values.cend();
}

bool UserDefaults::applyChange(const QString &key, const std::optional<QVariant> &value)
{
    bool written = false;
    {
        QMutexLocker lock(&m_mutex);
        // Inside steady reads, setting what was read there writes nothing and so need not look at the
        // file again: a folder of notes sets the same few keys on every note it opens.
        if (m_loaded && m_checkedIn != 0 && m_checkedIn == steadyScope() && m_pending.isEmpty()
            && holds(key, value))
            return true;
        // A write always starts from the file as it is: outside edits are kept, steady reads or not.
        m_checkedIn = 0;
        refresh();
        const bool same = holds(key, value);
        // Setting what is stored costs no file write and posts nothing: callers may set the same
        // value on every load.
        if (same && m_pending.isEmpty())
            return true;
        if (value && !same) {
            // Checked only for a new value: what is stored already went through this check.
            QString error;
            if (!writePropertyList(QVariantMap{{key, *value}}, PlistFormat::Binary, &error)) {
                qCWarning(lcPlatform).noquote() << "user default" << key << "not set:" << error;
                return false;
            }
        }
        if (value)
            m_values.insert(key, *value);
        else
            m_values.remove(key);
        m_pending.insert(key, value);
        written = write();
        if (same)
            return written;
    }
    Q_EMIT valueChanged(key);
    NotificationCenter::defaultCenter().post(didChangeNotification, this);
    return written;
}

bool UserDefaults::setObject(const QVariant &value, const QString &key)
{
    if (!value.isValid())
        return applyChange(key, std::nullopt);
    return applyChange(key, value);
}

bool UserDefaults::setValues(const QVariantMap &values)
{
    QStringList changed;
    bool written = true;
    {
        QMutexLocker lock(&m_mutex);
        m_checkedIn = 0;
        refresh();
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            const auto existing = m_values.constFind(it.key());
            if (existing != m_values.cend() && existing->metaType() == it->metaType() && *existing == *it)
                continue;
            QString error;
            if (!it->isValid() || !writePropertyList(QVariantMap{{it.key(), *it}}, PlistFormat::Binary, &error)) {
                qCWarning(lcPlatform).noquote() << "user default" << it.key() << "not set:" << error;
                written = false;
                continue;
            }
            m_values.insert(it.key(), *it);
            m_pending.insert(it.key(), *it);
            changed.append(it.key());
        }
        if (changed.isEmpty() && m_pending.isEmpty())
            return written;
        written = write() && written;
    }
    for (const QString &key : std::as_const(changed))
        Q_EMIT valueChanged(key);
    if (!changed.isEmpty())
        NotificationCenter::defaultCenter().post(didChangeNotification, this);
    return written;
}

bool UserDefaults::setString(const QString &value, const QString &key)
{
    return applyChange(key, QVariant(value));
}

bool UserDefaults::setBool(bool value, const QString &key)
{
    return applyChange(key, QVariant(value));
}

bool UserDefaults::setInteger(qint64 value, const QString &key)
{
    return applyChange(key, QVariant(value));
}

bool UserDefaults::setDouble(double value, const QString &key)
{
    return applyChange(key, QVariant(value));
}

bool UserDefaults::removeObjectForKey(const QString &key)
{
    return applyChange(key, std::nullopt);
}

bool UserDefaults::synchronize()
{
    QMutexLocker lock(&m_mutex);
    m_checkedIn = 0;
    refresh();
    if (m_pending.isEmpty())
        return m_loaded && !m_blocked;
    return write();
}

} // namespace platform
