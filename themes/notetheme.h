// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The theme of every note character. "TAB1" and "TAB2" are drawn tabs: a rounded tab in the note's
// colour with its title in bold black, sized to the title. Every other identifier draws its
// character's pictures like Theme.

#include "themes/theme.h"

#include <QFont>

class NoteTheme : public Theme
{
public:
    /// The title starts as the localized "Untitled".
    explicit NoteTheme(double scale);

    [[nodiscard]] Kind kind() const override { return Kind::NoteTheme; }
    [[nodiscard]] std::unique_ptr<Theme> copy() const override;

    /// True for exactly "TAB1" and "TAB2".
    [[nodiscard]] bool isDrawnTab() const;
    /// Bold system font, 13 for "TAB1" and 11 otherwise; the title is black.
    [[nodiscard]] QFont titleFont() const;
    [[nodiscard]] platform::Color titleColor() const { return platform::Color::calibratedWhite(0, 1); }

    [[nodiscard]] platform::Size sizeForAnchor(KTAnchor anchor) override;
    [[nodiscard]] QImage createScaledImageForAnchor(KTAnchor anchor, double width) override;
    /// The tab drawn into a new bitmap of `size` points at the largest screen scale.
    void drawForAnchor(KTAnchor anchor, const platform::Rect &rect, platform::GraphicsContext &context) override;
    using Theme::drawForAnchor;

private:
    [[nodiscard]] bool isLabelled() const;
    void drawTab1(KTAnchor anchor, const platform::Rect &rect, platform::GraphicsContext &context);
    void drawTab2(KTAnchor anchor, const platform::Rect &rect, platform::GraphicsContext &context);
};
