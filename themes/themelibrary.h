// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What a theme asks of the theme library. ThemeManager answers it; tests may install their own.

#include "edges/ktanchor.h"
#include "themes/characterthemeentry.h"

#include <QImage>
#include <QString>

#include <optional>

class ThemeLibrary
{
public:
    virtual ~ThemeLibrary() = default;

    /// The character of that identifier in the first collection that has it.
    [[nodiscard]] virtual std::optional<KTThemeCharacter> characterWithID(const QString &identifier) = 0;
    /// The first collection holding that character; not owned, valid until the next reload.
    [[nodiscard]] virtual CharacterThemeEntry *characterThemeThatContainsCharacterWithID(const QString &identifier) = 0;
    /// The character's picture for the anchor (a placeholder for anchor 0 of an unknown character).
    [[nodiscard]] virtual QImage imageForThemeID(const QString &identifier, KTAnchor anchor, double *descender) = 0;
    /// Forgets rendered SVG pictures, so that the next load renders with the colour in force.
    virtual void clearSVGCache() = 0;
};
