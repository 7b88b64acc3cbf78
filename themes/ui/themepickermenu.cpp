// SPDX-License-Identifier: GPL-3.0-or-later
#include "themes/ui/themepickermenu.h"

#include "edges/brinkersextension.h"
#include "platform/data/bundle.h"
#include "platform/graphics/image.h"
#include "themes/thememanager.h"
#include "themes/ui/themepickerviews.h"

#include <QMenu>
#include <QPainter>
#include <QWidgetAction>

#include <algorithm>
#include <cmath>

namespace {

// Fills a menu with the manager's themes: a recents picker if there are recents, then one submenu
// per collection that has an icon, and a last submenu for those beyond the limit. addThemeItems()
// is the way in and decides where each collection goes. The pickers get the manager and the
// delegate passed through, and handle a pick themselves.
constexpr int kIconSide = 40;

QString localized(const char *key)
{
    return platform::Bundle::main().localizedString(QString::fromLatin1(key));
}

// The collection's icon on a 40 x 40 square, centred across and standing on the bottom, at the
// ratio the icons are drawn at (one pixel a point would show them blurred on a scaled screen).
QIcon itemIcon(const QImage &icon)
{
    const double scale = BrinkersExtension::maximumScaleFactor();
    // Rounded up so that a fractional scale still covers the whole square: a scale of 1.5 gives 60
    // pixels, 2 gives 80.
    const int pixels = int(std::ceil(kIconSide * scale));
    QImage square(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    // Set before the painter opens, so that the drawing below is in points on a 40 by 40 square,
    // whatever the pixel count.
    square.setDevicePixelRatio(scale);
    square.fill(Qt::transparent);
    QPainter painter(&square);
    const QSizeF size = icon.deviceIndependentSize();
    // Both heights are capped, so a tall icon loses its lower part instead of being squeezed. An
    // icon 50 points high at ratio 2 has 100 pixel rows: the upper 80 are drawn 40 points high
    // from y 0. One 30 points high starts at y 10.
    painter.drawImage(QRectF((kIconSide - size.width()) / 2, kIconSide - std::min<qreal>(size.height(), kIconSide),
                             size.width(), std::min<qreal>(size.height(), kIconSide)),
                      icon, QRectF(0, 0, icon.width(), std::min<qreal>(icon.height(), kIconSide * icon.devicePixelRatio())));
    painter.end();
    return QIcon(QPixmap::fromImage(square));
}

void addCollectionItem(QMenu &menu, CharacterThemeEntry &collection, ThemeManager &manager, QObject *delegate)
{
    QMenu *submenu = menu.addMenu(itemIcon(collection.icon()), collection.title());
    auto *view = new ThemeCollectionSubMenuItemView(
        QRect(0, 0, ThemePickerMenu::pickerWidth, ThemePickerMenu::collectionFrameHeight), manager);
    view->setDelegate(delegate);
    // Sizes the view to its grid, so the frame height given above is only a start.
    view->setCollectionKey(collection.key());
    auto *action = new QWidgetAction(submenu);
    action->setDefaultWidget(view);
    submenu->addAction(action);
}

} // namespace

namespace ThemePickerMenu {

int topLevelLimit(int collectionCount)
{
    // With 8 collections six stay and two move on; with 9 it is seven and two.
    return collectionCount == 8 ? 6 : 7;
}

void addThemeItems(QMenu &menu, ThemeManager &manager, QObject *delegate)
{
    if (!manager.recentEntry().characters().isEmpty()) {
        auto *recents = new RecentThemeMenuItemView(QRect(0, 0, pickerWidth, recentsFrameHeight), manager);
        recents->setDelegate(delegate);
        auto *action = new QWidgetAction(&menu);
        action->setText(localized("Collection"));
        action->setDefaultWidget(recents);
        menu.addAction(action);
        menu.addSeparator();
    }
    const QList<CharacterThemeEntry *> collections = manager.allCharacterThemes();
    const int limit = topLevelLimit(int(collections.size()));
    int added = 0;
    int next = 0;
    // A collection without an icon uses up no place. With 9 collections, the third without an
    // icon, seven are added and next ends at 8, leaving only the last for the submenu.
    for (; next < collections.size() && added < limit; ++next) {
        if (collections.at(next)->icon().isNull())
            continue;
        addCollectionItem(menu, *collections.at(next), manager, delegate);
        ++added;
    }
    const auto hasIcon = [](const CharacterThemeEntry *entry) { return !entry->icon().isNull(); };
    // Without the second test the submenu could open empty, when those left over have no icons.
    if (collections.size() <= limit || std::none_of(collections.cbegin() + next, collections.cend(), hasIcon))
        return;
    QMenu *more = menu.addMenu(localized("More Themes..."));
    const platform::Image moreImage = platform::Image::named(QStringLiteral("ThemeMenuMore"));
    if (!moreImage.isNull())
        more->menuAction()->setIcon(QIcon(QPixmap::fromImage(moreImage.qimage())));
    // After the last collection shown above: one skipped for want of an icon must not push a
    // collection into both lists.
    for (int j = next; j < collections.size(); ++j) {
        if (!collections.at(j)->icon().isNull())
            addCollectionItem(*more, *collections.at(j), manager, delegate);
    }
}

} // namespace ThemePickerMenu
