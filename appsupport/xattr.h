// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Finder tags: the tags of one file (the user-tags attribute plus the older label number) and the
// user's tag list (names and colours), read from a property list the user granted and checked
// again every minute and on every activation.

#include "appsupport/xattrtag.h"
#include "platform/base/clock.h"
#include "platform/base/geometry.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <optional>

namespace platform {
class GraphicsContext;
class UserDefaults;
}

/// Posted (no sender, no user info) whenever the tag list was read again after its file changed.
inline const QString XattrDidChangeNotification = QStringLiteral("XattrDidChangeNotification");

/// One entry of the user's tag list: its name ("n") and, for a coloured tag, its colour ("l", 0 to 7).
struct FinderTagEntry {
    QString name;
    std::optional<qint64> label;

    friend bool operator==(const FinderTagEntry &, const FinderTagEntry &) = default;
};

class Xattr : public QObject
{
    Q_OBJECT

public:
    /// The registered service; asking before one is registered is a programming error that ends
    /// the program. Its owner registers it before starting it, so observers of the first check's
    /// notification may ask for it.
    [[nodiscard]] static Xattr &sharedXattr();
    /// Registers `xattr` (not owned, started by its owner; nullptr unregisters) as the shared service.
    static void setSharedXattr(Xattr *xattr);

    /// A service over `defaults` (the standard defaults when null); call start() to subscribe.
    explicit Xattr(platform::UserDefaults *defaults = nullptr, QObject *parent = nullptr);
    ~Xattr() override;

    /// Subscribes to the tag list and checks it again on every activation of the application.
    void start();

    /// True once the shared service has read the tag list.
    [[nodiscard]] static bool finderTagAvailable();

    /// Subscribes again to the tag list; the preferences call it after the user granted access.
    void initializeTags();
    /// Reads the tag list again when its file's modification date changed, then posts the notification.
    void checkUpdateTagFile();

    /// The user's tag list, coloured entries first by colour; nothing until a granted list was read.
    [[nodiscard]] const std::optional<QList<FinderTagEntry>> &finderTags() const { return m_finderTags; }
    /// The favourite tag names of the granted preferences file, read anew on every call.
    [[nodiscard]] std::optional<QStringList> finderFavoriteTags() const;
    /// The colour of a tag name in the tag list; 0 when unlisted or uncoloured.
    [[nodiscard]] qint64 labelColorIndexForTag(const QString &name) const;

    /// The attribute's tags followed by the label's tag.
    [[nodiscard]] QList<XattrTag> tagsAtURL(const QUrl &url) const;
    /// The tags of the user-tags attribute, coloured from the tag list; none when absent or damaged.
    [[nodiscard]] QList<XattrTag> xattrTagsAtURL(const QUrl &url) const;
    /// The label's tag, or none.
    [[nodiscard]] static QList<XattrTag> labelTagAtURL(const QUrl &url);

    /// The same against `tagList`, a copy of finderTags(): safe on any thread, where the service
    /// itself (whose list the main thread replaces) is not.
    [[nodiscard]] static qint64 labelColorIndexForTag(const QString &name, const std::optional<QList<FinderTagEntry>> &tagList);
    [[nodiscard]] static QList<XattrTag> tagsAtURL(const QUrl &url, const std::optional<QList<FinderTagEntry>> &tagList);
    [[nodiscard]] static QList<XattrTag> xattrTagsAtURL(const QUrl &url, const std::optional<QList<FinderTagEntry>> &tagList);

    /// Writes `tags` as the whole attribute; refuses to replace an attribute it cannot read.
    bool setTags(const QList<XattrTag> &tags, const QUrl &url);
    /// Adds one tag (every other entry is kept as stored) and sets the label to the tag's listed colour.
    bool addTag(const XattrTag &tag, const QUrl &url);
    /// Removes every tag of that name (other entries kept as stored); clears a label of the tag's colour.
    bool removeTag(const XattrTag &tag, const QUrl &url);
    /// Writes an empty tag array and clears the label.
    bool removeAllTags(const QUrl &url);

    /// Width in points of the colour dots drawn for `colorIndexes`.
    [[nodiscard]] static double widthForTags(const QList<qint64> &colorIndexes);
    /// Draws the dots of the last three colours at `point` into `context`.
    static void drawTags(platform::GraphicsContext &context, const QList<qint64> &colorIndexes,
                         const platform::Point &point);

    [[nodiscard]] bool isPolling() const { return m_pollTimer.isActive(); }
    [[nodiscard]] QString tagListFile() const { return m_tagFile; }

    /// The poll interval of the tag list, in seconds.
    static constexpr double kPollInterval = 60.0;

private:
    void subscribeTags();
    [[nodiscard]] platform::UserDefaults &defaults() const;
    [[nodiscard]] std::optional<QString> resolveGrant(const QString &key) const;
    [[nodiscard]] std::optional<QVariant> readGrantedPropertyList(const QString &key) const;
    [[nodiscard]] std::optional<QList<FinderTagEntry>> readTagList() const;

    platform::UserDefaults *m_defaults = nullptr;
    std::optional<QList<FinderTagEntry>> m_finderTags;
    QString m_tagFile;
    double m_lastModificationDate = 0;
    platform::Timer m_pollTimer;
    bool m_checking = false;
};
