// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>

/// A font under the name drawing code uses; nothing of its own.
class UIFont : public QFont
{
public:
    using QFont::QFont;
    UIFont() = default;
    UIFont(const QFont &font) : QFont(font) {}
};
