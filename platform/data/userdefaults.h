// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The user defaults: a property list of the user's settings.
//
// The standard defaults live in $XDG_CONFIG_HOME/<bundle identifier>.plist. Values are read at the
// moment of use: a read checks the file's modification time and size and reloads it when it
// changed on disk, so an outside edit is seen at once. In the main thread's running event loop the
// file is looked at once per pass of the loop, at its first read: a pass that builds a thousand tabs
// reads the settings thousands of times, and another program's edit during it is seen in the next.
// Every change is written straight through, atomically, as an XML property list (readable and
// editable by hand); binary files are read too.
// A file that cannot be parsed is moved aside to "<name>.damaged-<timestamp>" before starting from
// empty defaults, so it is never emptied or overwritten in place. When a write fails the values stay
// in memory, a later change or synchronize() writes them, and outside edits to other keys are merged.

#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace platform {

class UserDefaults : public QObject
{
    Q_OBJECT
public:
    /// The notification posted (sender: the defaults) through the default centre after a change.
    static inline const QString didChangeNotification = QStringLiteral("NSUserDefaultsDidChangeNotification");
    /// The identifier used when the main bundle's Info.plist has no CFBundleIdentifier.
    static inline const QString fallbackIdentifier = QStringLiteral("app.skiffpane.Skiffpane");

    /// Defaults stored in the property list at `path` (need not exist yet).
    explicit UserDefaults(const QString &path, QObject *parent = nullptr);
    ~UserDefaults() override;

    /// The process's defaults, those registered with setStandard(). Asking before any are
    /// registered is a programming error and ends the process with a message saying so.
    [[nodiscard]] static UserDefaults &standard();
    /// Registers `defaults` (not owned; nullptr unregisters) as the standard ones. The application
    /// registers its own; tests register fresh ones for every test.
    static void setStandard(UserDefaults *defaults);
    /// The file of the standard defaults.
    [[nodiscard]] static QString standardPath();

    [[nodiscard]] QString path() const { return m_path; }

    /// The stored value, a null QVariant when absent.
    [[nodiscard]] QVariant objectForKey(const QString &key) const;
    [[nodiscard]] bool contains(const QString &key) const;
    /// A string, or a number's text form; a null QString otherwise.
    [[nodiscard]] QString stringForKey(const QString &key) const;
    /// The strings of an array of strings; empty otherwise.
    [[nodiscard]] QStringList stringArrayForKey(const QString &key) const;
    /// A boolean; a number is true when non-zero; a string is true when it reads "YES", "true" or a
    /// non-zero integer (case-insensitive); false otherwise.
    [[nodiscard]] bool boolForKey(const QString &key) const;
    /// An integer; a real is truncated, a boolean is 0 or 1, a string is read as a number; 0 otherwise.
    [[nodiscard]] qint64 integerForKey(const QString &key) const;
    /// A real, an integer or a boolean, or a string read as a number; 0 otherwise (never NaN).
    [[nodiscard]] double doubleForKey(const QString &key) const;
    /// Data; empty otherwise.
    [[nodiscard]] QByteArray dataForKey(const QString &key) const;
    /// An array; empty otherwise.
    [[nodiscard]] QVariantList arrayForKey(const QString &key) const;
    /// A dictionary; empty otherwise.
    [[nodiscard]] QVariantMap dictionaryForKey(const QString &key) const;
    /// Every key and value.
    [[nodiscard]] QVariantMap dictionaryRepresentation() const;

    // Setters return whether the change reached the disk; the value is kept in memory either way.
    // A null QVariant removes the key.
    bool setObject(const QVariant &value, const QString &key);
    bool setString(const QString &value, const QString &key);
    bool setBool(bool value, const QString &key);
    bool setInteger(qint64 value, const QString &key);
    bool setDouble(double value, const QString &key);
    bool removeObjectForKey(const QString &key);
    /// Sets every key of `values` with one file write (and one change notification). A value that
    /// cannot be stored is left out with a warning, and false is answered.
    bool setValues(const QVariantMap &values);

    /// Rereads outside changes (in the middle of a pass too) and writes changes that could not be
    /// written before. True when the
    /// file and memory agree afterwards.
    bool synchronize();

    /// While one is open, the file is looked at for outside changes once, at the first read, and
    /// not at every read: opening ten thousand notes reads the settings tens of thousands of
    /// times within one step that no outside edit can meaningfully interleave. Scopes nest.
    class SteadyReads
    {
    public:
        SteadyReads();
        ~SteadyReads();
        SteadyReads(const SteadyReads &) = delete;
        SteadyReads &operator=(const SteadyReads &) = delete;
    };

Q_SIGNALS:
    /// A key's value changed through this object (not emitted for outside edits).
    void valueChanged(const QString &key);

private:
    void refresh() const;
    void load() const;
    [[nodiscard]] QVariant value(const QString &key) const;
    // Whether `key` has `value` in memory (nothing: is absent). Called under m_mutex.
    [[nodiscard]] bool holds(const QString &key, const std::optional<QVariant> &value) const;
    bool applyChange(const QString &key, const std::optional<QVariant> &value);
    bool write() const;
    void moveAside(const QString &reason) const;

    QString m_path;
    /// The steady-reads scope in which the file was last looked at; 0 for none.
    mutable quint64 m_checkedIn = 0;
    mutable QVariantMap m_values;
    /// Changes not yet on disk, reapplied over outside edits: a value, or nothing for a removal.
    mutable QHash<QString, std::optional<QVariant>> m_pending;
    /// What the file looked like when last read or written; a difference means an outside change.
    struct Stamp {
        bool exists = false;
        qint64 size = -1;
        qint64 mtimeNs = 0;
        quint64 inode = 0;
        friend bool operator==(const Stamp &, const Stamp &) = default;
    };
    [[nodiscard]] Stamp currentStamp() const;

    mutable QMutex m_mutex;
    mutable Stamp m_stamp;
    mutable bool m_loaded = false;
    /// Set when a damaged file could not be moved aside: it must not be overwritten.
    mutable bool m_blocked = false;
    /// A failure to read or write the file was logged; said again only after a success.
    mutable bool m_readFailureSaid = false;
    mutable bool m_writeFailureSaid = false;
};

} // namespace platform
