// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The drawn title tab of a folder item: a rounded plate with the folder's name, tag dots and icon
// (type 0), or a slim strip with the name and tag dots (type 1). Light when the folder popup's
// colour theme is 1, dark otherwise.

#include "platform/base/path.h"
#include "themes/theme.h"

#include <QFont>

class TitleTheme : public Theme
{
public:
    /// The title starts as the localized "Untitled", the type as 0.
    explicit TitleTheme(double scale);

    [[nodiscard]] Kind kind() const override { return Kind::TitleTheme; }
    [[nodiscard]] std::unique_ptr<Theme> copy() const override;

    [[nodiscard]] int titleThemeType() const { return m_titleThemeType; }
    void setTitleThemeType(int type) { m_titleThemeType = type; }

    /// The process-wide folder-popup colour theme (1 light, anything else dark).
    [[nodiscard]] static int skpThemeSelectedTag();
    static void setSkpThemeSelectedTag(int tag);

    /// The title's font; nothing for types other than 0 and 1.
    [[nodiscard]] std::optional<QFont> titleFont() const;
    [[nodiscard]] platform::Color titleColor() const;

    [[nodiscard]] double descenderFor(KTAnchor anchor) const override;
    [[nodiscard]] platform::Size sizeForAnchor(KTAnchor anchor) override;
    [[nodiscard]] QImage createScaledImageForAnchor(KTAnchor anchor, double width) override;
    void drawForAnchor(KTAnchor anchor, const platform::Rect &rect, platform::GraphicsContext &context) override;
    using Theme::drawForAnchor;
    /// The tab's outline, for the tab view's shadow.
    [[nodiscard]] platform::Path createMaskPathForAnchor(KTAnchor anchor, const platform::Rect &rect) const;

private:
    [[nodiscard]] QList<int> labelColors() const;
    void drawNormal(KTAnchor anchor, const platform::Rect &rect, platform::GraphicsContext &context);
    void drawMini(KTAnchor anchor, const platform::Rect &rect, platform::GraphicsContext &context);

    int m_titleThemeType = 0;
};
