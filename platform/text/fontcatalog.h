// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Installed fonts by PostScript name, and the face a font file holds, through fontconfig.
//
// Texts name fonts by PostScript name ("DejaVuSans-Bold"); Qt selects by family and style. These
// lookups translate between the two and make a QFont that selects exactly the named face.
//
// Named for what it does: functions, with the value type they answer.

#include <QFont>
#include <QString>

#include <optional>

namespace platform {

/// One face of a font: its PostScript name and what Qt needs to select it.
struct FontFace {
    QString postScriptName;
    QString family;
    QString style;
    /// The file the face comes from.
    QString file;
    /// Qt's weight scale (400 regular, 700 bold).
    int weight = QFont::Normal;
    bool italic = false;

    /// A QFont that selects this face at `pointSize`.
    [[nodiscard]] QFont font(double pointSize) const;
};

/// The installed face with this PostScript name (exact, case-sensitive); nothing when none is.
[[nodiscard]] std::optional<FontFace> installedFontFace(const QString &postScriptName);

/// The first face in the file at `path`; nothing when the path is not a regular file no larger than
/// `maxBytes` or does not hold a font. The file is parsed, not installed.
[[nodiscard]] std::optional<FontFace> fontFaceOfFile(const QString &path, qint64 maxBytes = 64 * 1024 * 1024);

/// The PostScript name of the face that `font` resolves to on this system (empty when none is found).
[[nodiscard]] QString postScriptNameOfFont(const QFont &font);

} // namespace platform
