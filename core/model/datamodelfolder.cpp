// SPDX-License-Identifier: GPL-3.0-or-later
// The bookmarked item of a model: its URL, and the icon and tag colours shown on the tab.
#include "core/model/datamodel.h"
#include "platform/base/filetypes.h"

#include "core/model/modellog.h"
#include "appsupport/xattr.h"
#include "platform/files/bookmark.h"
#include "platform/graphics/image.h"
#include "themes/theme.h"

#include <QFileInfo>
#include <QIcon>
#include <QVariantList>

namespace {

constexpr int kIconSide = 128;

} // namespace

QUrl DataModel::folderURL() const
{
    if (m_bookmarkData.isEmpty())
        return {};
    // Resolved on every call: the item may have moved since the last time.
    for (int attempt = 0; attempt < 2; ++attempt) {
        QString error;
        if (const std::optional<platform::ResolvedBookmark> resolved = platform::Bookmark::resolve(m_bookmarkData, {}, &error)) {
            if (resolved->stale) {
                // Renewed at once, as the grants are: the old data would read as stale at every
                // lookup and every start. A folder item keeps it with its next save.
                qCWarning(lcModel).noquote() << "** stale **";
                if (const std::optional<QByteArray> fresh = platform::Bookmark::create(resolved->path)) {
                    m_bookmarkData = *fresh;
                    if (m_fileType == FolderDocumentType)
                        m_dirty = true;
                }
            }
            m_unresolved = false;
            return QUrl::fromLocalFile(resolved->path);
        }
        if (attempt == 0 && !m_unresolved)
            qCWarning(lcModel).noquote()
                << QStringLiteral("*** failed to resolve bookmark %1. Try agian **").arg(m_bookmarkData.size());
    }
    // Every lookup asks again (the folder may come back), but a folder that stays gone is said once.
    if (!m_unresolved)
        qCWarning(lcModel).noquote() << "** still nill **";
    m_unresolved = true;
    return {};
}

void DataModel::setFolderURL(const QUrl &url)
{
    QString error;
    std::optional<QByteArray> data;
    if (url.isLocalFile())
        data = platform::Bookmark::create(url.toLocalFile(), &error);
    else
        error = QStringLiteral("not a file URL: %1").arg(url.toString());
    if (!data)
        qCWarning(lcModel).noquote() << QStringLiteral("error %1").arg(error);
    m_bookmarkData = data.value_or(QByteArray());
    m_unresolved = false;
}

void DataModel::updateThemeUserInfo()
{
    if (!m_theme)
        return;
    QVariantMap info;
    const QUrl url = folderURL();
    const QString path = url.toLocalFile();
    if (url.isEmpty() || !QFileInfo::exists(path)) {
        info.insert(QStringLiteral("icon"), platform::Image::named(QStringLiteral("UnknownIcon")).qimage());
        m_theme->setUserInfo(info);
        return;
    }
    const QIcon icon = platform::iconForFileType(platform::fileTypeByName(path, QFileInfo(path).isDir()));
    if (!icon.isNull()) {
        const QImage image = icon.pixmap(kIconSide, kIconSide).toImage();
        if (!image.isNull())
            info.insert(QStringLiteral("icon"), image);
    }
    QList<qint64> indexes;
    for (const XattrTag &tag : Xattr::sharedXattr().tagsAtURL(url)) {
        if (!indexes.contains(tag.colorIndex()))
            indexes.append(tag.colorIndex());
    }
    if (!indexes.isEmpty()) {
        QVariantList colors;
        for (qint64 index : std::as_const(indexes))
            colors.append(index);
        info.insert(QStringLiteral("labelColors"), colors);
    }
    m_theme->setUserInfo(info);
}
