// SPDX-License-Identifier: GPL-3.0-or-later
#include "framework/ktmenuitem.h"

#include "framework/corvalocalizable.h"

#include <QFontDatabase>
#include <QFontMetricsF>

#include <algorithm>

namespace {

// Builds menu entries and works out how wide they are drawn. Widths come from the picture when
// there is one, otherwise from the title measured in the system font. The ready-made entries go
// through pageItem, and the two page buttons then replace the width it computed.
double titleWidth(const QString &title, double size)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(size);
    return QFontMetricsF(font).horizontalAdvance(title);
}

std::shared_ptr<KTMenuItem> pageItem(const char *key, const char *image)
{
    auto item = std::make_shared<KTMenuItem>();
    item->title = CorvaLocalizable(QString::fromLatin1(key));
    item->image = UIImage::imageNamed(QString::fromLatin1(image));
    // Comes after the title and picture are set, since level 2 measures them.
    item->setTruncateLevel(2);
    return item;
}

} // namespace

std::shared_ptr<KTMenuItem> KTMenuItem::moreItem()
{
    return pageItem("Menu More...", "KTMenuMore");
}

std::shared_ptr<KTMenuItem> KTMenuItem::showSecondaryItem()
{
    auto item = pageItem("Menu Secondary", "KTMenuNextPage.png");
    item->displayWidth = 26;
    return item;
}

std::shared_ptr<KTMenuItem> KTMenuItem::showPrimaryItem()
{
    auto item = pageItem("Menu Primary", "KTMenuPreviousPage.png");
    item->displayWidth = 26;
    return item;
}

double KTMenuItem::standardWidth() const
{
    if (image.hasImage())
        return image.size().width + 16;
    return titleWidth(title, 14) + 24;
}

void KTMenuItem::setTruncateLevel(int level)
{
    m_truncateLevel = level;
    if (level == 1) {
        // Level 1 only lowers a width already set, so standardWidth has to be stored first; level
        // 2 measures afresh, a 30-wide picture giving 42.
        displayWidth = std::min(200.0f, float(displayWidth));
    } else if (level == 2) {
        const double content = image.hasImage() ? image.size().width : titleWidth(title, 12);
        displayWidth = std::min(100.0f, float(content + 12));
    }
}
