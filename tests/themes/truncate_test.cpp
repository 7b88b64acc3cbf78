// SPDX-License-Identifier: GPL-3.0-or-later
#include "itemlabels/folderpopuplog.h"
#include "itemlabels/truncate.h"

#include <QFont>
#include <QFontMetricsF>

#include <gtest/gtest.h>

namespace {

// Checks the Truncate functions by measuring their results in one fixed font. testFont supplies
// that font both to the calls under test and to width, so the limits and the checks share the same
// metrics. The cases cover text that comes back unchanged, cuts at the tail, head and middle,
// trimming beside the ellipsis and composed characters. A last case pins the name of a logging
// category.
QFont testFont()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    // A pixel size, unlike a point size, does not vary with the screen's resolution, which matters
    // for the fixed limits below.
    font.setPixelSize(13);
    return font;
}

double width(const QString &s)
{
    return QFontMetricsF(testFont()).horizontalAdvance(s);
}

const QString kEllipsis = QString(QChar(0x2026));

} // namespace

TEST(Truncate, UnchangedWhenItFitsOrStyleUnknownOrNull)
{
    const QString s = QStringLiteral("Groceries");
    for (unsigned style : {3u, 4u, 5u, 0u, 9u})
        EXPECT_EQ(Truncate::truncateWithAttributes(s, testFont(), width(s) + 1, style), s) << style;
    // The text is far wider than 1, so here it is the style and not the width that keeps it whole.
    EXPECT_EQ(Truncate::truncateWithAttributes(s, testFont(), 1, 7), s);
    // isNull is stricter than isEmpty: a null string must not come back as an empty one.
    EXPECT_TRUE(Truncate::truncateWithAttributes(QString(), testFont(), 10, 4).isNull());
}

TEST(Truncate, TailAndHeadFitWithTheEllipsis)
{
    const QString s = QStringLiteral("A rather long note title that will not fit");
    for (double limit : {40.0, 80.0, 120.0}) {
        const QString tail = Truncate::truncateWithAttributes(s, testFont(), limit, Truncate::TruncatingTail);
        EXPECT_TRUE(tail.endsWith(kEllipsis)) << limit;
        EXPECT_LE(width(tail), limit) << limit;
        // The ellipsis is a single UTF-16 unit, so chopped(1) removes just that and leaves the
        // kept text.
        EXPECT_TRUE(s.startsWith(tail.chopped(1))) << qPrintable(tail);
        const QString head = Truncate::truncateWithAttributes(s, testFont(), limit, Truncate::TruncatingHead);
        EXPECT_TRUE(head.startsWith(kEllipsis)) << limit;
        EXPECT_LE(width(head), limit);
        EXPECT_TRUE(s.endsWith(head.mid(1))) << qPrintable(head);
    }
}

TEST(Truncate, TrimsBlanksDotsAndIdeographicSpacesNextToTheCut)
{
    // Cutting "Hello. . world" at the tail must not leave "Hello. ." before the ellipsis.
    const QString s = QStringLiteral("Hello. . world");
    const QString cut = Truncate::truncateWithAttributes(s, testFont(), width(QStringLiteral("Hello. . w")),
                                                         Truncate::TruncatingTail);
    EXPECT_EQ(cut, QStringLiteral("Hello") + kEllipsis);
    // Only the ends are trimmed: the blank between a and b stays.
    EXPECT_EQ(Truncate::omitSpacesAndDotsAtBothEnds(QStringLiteral(". \u3000a b.\u3000 ")), QStringLiteral("a b"));
    EXPECT_EQ(Truncate::omitSpacesAndDotsAtBothEnds(QStringLiteral(" .. ")), QString());
}

TEST(Truncate, DropsWholeComposedCharacters)
{
    // e + combining acute and a surrogate pair are never split.
    const QString s = QStringLiteral("abc") + QStringLiteral("e\u0301") + QString::fromUcs4(U"\U0001F600") +
        QStringLiteral("xyz");
    // The growing limit moves the cut through the string, so it also falls beside the accent and
    // the surrogate pair.
    for (double limit = 5; limit < width(s); limit += 3) {
        const QString tail = Truncate::truncateWithAttributes(s, testFont(), limit, Truncate::TruncatingTail);
        const QString kept = tail.endsWith(kEllipsis) ? tail.chopped(1) : tail;
        ASSERT_TRUE(s.startsWith(kept));
        // back() must not be called on an empty string.
        if (!kept.isEmpty()) {
            EXPECT_FALSE(kept.back().isHighSurrogate()) << limit;
            // The only e in the text carries the accent, so a kept part that ends in e has lost
            // it.
            EXPECT_NE(kept.back(), QChar(u'e')) << "combining accent split off at " << limit;
        }
    }
}

TEST(Truncate, StopsAtOneCharacter)
{
    // A limit of 1 cannot be met; the result is wider than the limit because the last character is
    // kept.
    const QString cut = Truncate::truncateWithAttributes(QStringLiteral("WWWW"), testFont(), 1, Truncate::TruncatingTail);
    EXPECT_EQ(cut, QStringLiteral("W") + kEllipsis);
}

TEST(Truncate, MiddleKeepsBothEndsAndAlwaysCarriesTheEllipsis)
{
    const QString s = QStringLiteral("Quarterly report final version");
    const QString mid = Truncate::truncateWithAttributes(s, testFont(), 100, Truncate::TruncatingMiddle);
    const qsizetype at = mid.indexOf(kEllipsis);
    // indexOf gives -1 without an ellipsis and 0 without a head; either would make the slices
    // below meaningless.
    ASSERT_GT(at, 0);
    EXPECT_TRUE(s.startsWith(mid.left(at)));
    EXPECT_TRUE(s.endsWith(mid.mid(at + 1)));
    // Exactly as wide as the limit is still shortened in the middle style; one character never is.
    const QString exact = Truncate::truncateWithAttributes(s, testFont(), width(s), Truncate::TruncatingMiddle);
    EXPECT_TRUE(exact.contains(kEllipsis));
    EXPECT_EQ(Truncate::truncateWithAttributes(QStringLiteral("W"), testFont(), 1, Truncate::TruncatingMiddle),
              QStringLiteral("W"));
}

TEST(TruncateLog, CategoryIsNamedAfterTheFolderPopup)
{
    EXPECT_STREQ(lcFolderPopup().categoryName(), "skiffpane.folderpopup");
}
