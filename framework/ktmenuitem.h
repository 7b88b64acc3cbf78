// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One entry of the callout menu: a title or a picture, an action, and the width it gets in the row.
// Items are shared: the menu, its buttons and a pending tap all hold them.

#include "framework/uiimage.h"

#include <QString>

#include <functional>
#include <memory>

class KTMenuItem
{
public:
    KTMenuItem() = default;

    /// "More" with the picture "KTMenuMore", at truncate level 2, without an action.
    [[nodiscard]] static std::shared_ptr<KTMenuItem> moreItem();
    /// The page buttons: "Next Page" and "Previous Page" pictures, level 2, display width 26.
    [[nodiscard]] static std::shared_ptr<KTMenuItem> showSecondaryItem();
    [[nodiscard]] static std::shared_ptr<KTMenuItem> showPrimaryItem();

    QString title;
    UIImage image;
    bool disabled = false;
    std::function<void()> action;
    bool hideWhenTapped = true;
    double displayWidth = 0;

    /// The full width: the picture's width + 16, else the title's width in the 14-point system
    /// font + 24.
    [[nodiscard]] double standardWidth() const;
    [[nodiscard]] int truncateLevel() const { return m_truncateLevel; }
    /// 1 caps the display width at 200; 2 makes it the picture's width (or the title's in 12 points)
    /// + 12, at most 100; other levels keep it.
    void setTruncateLevel(int level);

private:
    int m_truncateLevel = 0;
};
