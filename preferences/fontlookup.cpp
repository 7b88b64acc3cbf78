// SPDX-License-Identifier: GPL-3.0-or-later
#include "preferences/fontlookup.h"

#include <QFontDatabase>
#include <QStringList>

#include <cmath>

namespace FontLookup {

namespace {

// Compares font and style names as typed by people and as written in font names:
// "DejaVuSans-Bold" names the family "DejaVu Sans" in the style "Bold".
QString normalizedFontName(const QString &name)
{
    QString n = name.toLower();
    n.remove(u' ');
    return n;
}

} // namespace

// Tries the name as a whole family first, ignoring case, then as family and style:
// "DejaVuSans-Bold" becomes "dejavusans" and "bold", each compared with the installed names in the
// same lowered, spaceless form.
std::optional<QFont> fontNamed(const QString &name, double pointSize)
{
    const int size = static_cast<int>(std::lround(pointSize));
    const QStringList families = QFontDatabase::families();
    for (const QString &family : families) {
        if (family.compare(name, Qt::CaseInsensitive) == 0) {
            QFont font(family);
            font.setPointSizeF(pointSize);
            return font;
        }
    }
    const QString wanted = normalizedFontName(name);
    // The last dash splits, so "a-b-bold" gives the family "a-b" and the style "bold".
    const qsizetype dash = wanted.lastIndexOf(u'-');
    const QString familyPart = dash < 0 ? wanted : wanted.left(dash);
    const QString stylePart = dash < 0 ? QString() : wanted.mid(dash + 1);
    for (const QString &family : families) {
        if (normalizedFontName(family) != familyPart)
            continue;
        // Without a style, or with Regular, the family's plain font is enough.
        if (stylePart.isEmpty() || stylePart == u"regular") {
            QFont font(family);
            font.setPointSizeF(pointSize);
            return font;
        }
        for (const QString &style : QFontDatabase::styles(family)) {
            if (normalizedFontName(style) == stylePart) {
                QFont font = QFontDatabase::font(family, style, size);
                // The database takes whole points only: 10.5 was rounded to 11 for the lookup, and
                // the exact size is put back here.
                font.setPointSizeF(pointSize);
                return font;
            }
        }
    }
    return std::nullopt;
}

} // namespace FontLookup
