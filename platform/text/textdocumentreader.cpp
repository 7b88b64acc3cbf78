// SPDX-License-Identifier: GPL-3.0-or-later
// QTextDocument -> AttributedString: the kept originals, with the groups the user changed applied.

#include "platform/text/textdocumentconverter.h"
#include "platform/text/textdocumentconverter_p.h"

#include <QBuffer>
#include <QPen>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <unordered_map>

namespace platform {

using namespace detail;

// Rebuilds attributed text from a range of a Qt document, preferring the original attributes and
// paragraph styles kept inside its formats. For each original it has the converter produce the
// format that original would give, compares that with the actual format one property group at a
// time, and overwrites the fields of the groups that differ. `attributedString` drives it: for
// each block it gets the paragraph style first, then passes that style along when asking for the
// attributes of the block's fragments and of its separator. One Reader serves one call, so its
// caches can be keyed by the document's format indexes.
class TextDocumentConverter::Reader
{
public:
    explicit Reader(const TextDocumentConverter &converter, const QTextDocument &document)
        : m_converter(converter), m_document(document)
    {}

    /// The paragraph style of `block`: the kept one when the user changed none of its groups.
    /// Called for the blocks in order: a list paragraph that comes from elsewhere takes its outer
    /// levels from the list paragraphs before it.
    ParagraphStylePtr paragraphStyle(const QTextBlock &block)
    {
        ParagraphStylePtr style;
        // The index is enough as a key, because Qt finds a block's list through its block format:
        // blocks with the same index are in the same list.
        if (auto it = m_styles.find(block.blockFormatIndex()); it != m_styles.end()) {
            style = it->second;
        } else {
            bool fromContext = false;
            style = deriveParagraphStyle(block.blockFormat(), block.textList(), fromContext);
            // A style that took outer levels from `m_lastLists` depends on where the block stands.
            // Another block with the same format may follow a different list, so such a style is
            // derived again each time.
            if (!fromContext)
                m_styles.emplace(block.blockFormatIndex(), style);
        }
        // Paragraphs outside lists leave `m_lastLists` alone, so a nested item after a plain
        // paragraph still finds its outer levels.
        if (style && !style->textLists.isEmpty())
            m_lastLists = style->textLists;
        return style;
    }

    /// The attributes of characters in `format` within a paragraph of style `style`.
    AttributesPtr attributes(int formatIndex, const QTextCharFormat &format, const ParagraphStylePtr &style,
                             bool attachmentCharacter)
    {
        // The style is part of the key because the result carries it. The flag is needed because
        // one format can cover both an attachment character and ordinary text, and they get
        // different attributes.
        const auto key = std::make_tuple(formatIndex, style.get(), attachmentCharacter);
        auto [it, inserted] = m_attributes.try_emplace(key);
        if (inserted)
            it->second = deriveAttributes(format, style, attachmentCharacter);
        return it->second;
    }

private:
    // Returns the kept pointer itself when nothing differs, which is null for a block that has no
    // original and looks like the converter's default. Otherwise it edits a copy, so fields that
    // Qt's formats cannot show survive a change to some other group.
    ParagraphStylePtr deriveParagraphStyle(const QTextBlockFormat &actual, const QTextList *list,
                                           bool &fromContext) const
    {
        const QVariant kept = actual.property(OriginalParagraphStyleProperty);
        const ParagraphStylePtr original
            = kept.canConvert<KeptParagraphStyle>() ? kept.value<KeptParagraphStyle>().value : nullptr;
        const QTextBlockFormat expected = m_converter.blockFormat(original.get());
        const bool wasListed = original && !original->textLists.isEmpty();
        // With a list, the original must have been listed too and show the same marker, level and
        // start number. Without one, the original must have been unlisted.
        const bool sameList = list ? wasListed && sameGroup(list->format(), listFormat(original->textLists), ListGroup)
                                   : !wasListed;
        bool unchanged = sameList;
        for (PropertyGroup group : AllBlockGroups)
            unchanged = unchanged && sameGroup(actual, expected, group);
        if (unchanged)
            return original;

        const double ppp = m_converter.m_options.pixelsPerPoint;
        ParagraphStyle style = original ? *original : ParagraphStyle{};
        if (!sameGroup(actual, expected, AlignmentGroup))
            style.alignment = alignmentOf(actual.alignment());
        if (!sameGroup(actual, expected, IndentGroup)) {
            // Qt's text indent is relative to the left margin, while `firstLineHeadIndent` is
            // measured from the same edge as `headIndent`. With 2 pixels per point, a margin of 72
            // and a text indent of -36 give a head indent of 36 and a first line at 18.
            style.headIndent = actual.leftMargin() / ppp;
            style.firstLineHeadIndent = style.headIndent + actual.textIndent() / ppp;
            // A right margin corresponds to a negative `tailIndent`. When the margin is 0, a
            // negative value is therefore cleared, but a positive one is kept, since the margin
            // says nothing about it.
            if (actual.rightMargin() > 0)
                style.tailIndent = -actual.rightMargin() / ppp;
            else if (style.tailIndent < 0)
                style.tailIndent = 0;
        }
        if (!sameGroup(actual, expected, TabGroup)) {
            style.tabStops.clear();
            for (const QTextOption::Tab &tab : actual.tabPositions()) {
                const TextTab::Kind kind = tab.type == QTextOption::CenterTab ? TextTab::Kind::Center
                    : tab.type == QTextOption::RightTab                       ? TextTab::Kind::Right
                    : tab.type == QTextOption::DelimiterTab                   ? TextTab::Kind::Decimal
                                                                              : TextTab::Kind::Left;
                style.tabStops.append({kind, tab.position / ppp});
            }
        }
        if (!sameGroup(actual, expected, LineHeightGroup)) {
            // Qt has one height and one type where the style has four fields, so they are cleared
            // together before the matching case fills its own. A proportional height of 150
            // becomes a multiple of 1.5, while 100 is plain single spacing and leaves 0.
            style.lineHeightMultiple = style.lineSpacing = style.minimumLineHeight = style.maximumLineHeight = 0;
            const double h = actual.lineHeight();
            switch (actual.lineHeightType()) {
            case QTextBlockFormat::ProportionalHeight:
                if (h != 100.0)
                    style.lineHeightMultiple = h / 100.0;
                break;
            // A fixed height is a minimum and maximum that coincide: 40 pixels at 2 pixels per
            // point set both to 20.
            case QTextBlockFormat::FixedHeight: style.minimumLineHeight = style.maximumLineHeight = h / ppp; break;
            case QTextBlockFormat::MinimumHeight: style.minimumLineHeight = h / ppp; break;
            case QTextBlockFormat::LineDistanceHeight: style.lineSpacing = h / ppp; break;
            default: break;
            }
        }
        if (!sameGroup(actual, expected, SpacingGroup)) {
            style.paragraphSpacingBefore = actual.topMargin() / ppp;
            style.paragraphSpacing = actual.bottomMargin() / ppp;
        }
        if (!sameGroup(actual, expected, DirectionGroup)) {
            // Qt reports an unset direction as automatic, which ends up as Natural.
            const Qt::LayoutDirection d = actual.layoutDirection();
            style.baseWritingDirection = d == Qt::RightToLeft ? WritingDirection::RightToLeft
                : d == Qt::LeftToRight                        ? WritingDirection::LeftToRight
                                                              : WritingDirection::Natural;
        }
        // This comes after the indent group because `applyList` adjusts the indents just read from
        // the margins.
        if (!sameList)
            applyList(style, list, wasListed, fromContext);
        return std::make_shared<const ParagraphStyle>(std::move(style));
    }

    /// The list membership the editor shows: none, or the levels of `list` under those before it.
    void applyList(ParagraphStyle &style, const QTextList *list, bool wasListed, bool &fromContext) const
    {
        if (!list) {
            style.textLists.clear();
            // Out of its list, the paragraph keeps the first line where the marker's room left it.
            style.firstLineHeadIndent = std::max(style.firstLineHeadIndent, style.headIndent);
            return;
        }
        fromContext = true;
        const QTextListFormat format = list->format();
        const int level = listLevelOf(format);
        // Level 1 after a paragraph in lists A, B, C keeps A and appends this list, giving two
        // entries. Level 2 after a paragraph in A alone keeps A, adds a default list for the gap
        // and then appends this one. The result has `level + 1` entries either way.
        style.textLists = m_lastLists.mid(0, level);
        while (style.textLists.size() < level)
            style.textLists.append(TextList{});
        style.textLists.append(textListOf(format));
        // A paragraph that was listed before already has its own indents. For a new one at level 1
        // the text moves in by 72 points and the first line by 36, which leaves 36 for the marker.
        if (!wasListed) {
            const double indent = ListIndentPoints * (level + 1);
            style.headIndent += indent;
            style.firstLineHeadIndent += indent - ListIndentPoints;
        }
    }

    // The format an untouched original would have; a null original stands for default attributes.
    // The reference stays valid while the cache grows, because an unordered_map does not move its
    // elements when it rehashes.
    const QTextCharFormat &expectedFormat(const AttributesPtr &original)
    {
        auto [it, inserted] = m_expected.try_emplace(original.get());
        if (inserted)
            it->second = m_converter.charFormat(original ? *original : TextAttributes{});
        return it->second;
    }

    // The original is returned as it is only if the character groups, the paragraph style and the
    // attachment all still match. The last two are checked apart from the groups, since text can
    // move to another paragraph, or be typed in a picture's format, without any group changing.
    AttributesPtr deriveAttributes(const QTextCharFormat &actual, const ParagraphStylePtr &style,
                                   bool attachmentCharacter)
    {
        const AttributesPtr original = originalAttributes(actual);
        const QTextCharFormat &expected = expectedFormat(original);
        bool unchanged = true;
        for (PropertyGroup group : AllCharGroups)
            unchanged = unchanged && sameGroup(actual, expected, group);

        AttachmentPtr attachment = attachmentCharacter ? attachmentOf(actual, original) : nullptr;
        // Equal styles may be separate objects, so different pointers are followed by a comparison
        // of the values.
        const bool sameStyle = original
            ? (original->paragraphStyle == style
               || (original->paragraphStyle && style && *original->paragraphStyle == *style))
            : !style;
        // Comparing attachment pointers works because `attachmentOf` hands back the kept object
        // itself when the size is unchanged.
        if (unchanged && sameStyle && (original ? original->attachment : nullptr) == attachment)
            return original ? original : emptyAttributes();

        TextAttributes a = original ? *original : TextAttributes{};
        // The block's style replaces the one the characters brought along, so that the text agrees
        // with the paragraph it is in now.
        a.paragraphStyle = style;
        a.attachment = std::move(attachment);
        if (!unchanged)
            applyChanges(a, actual, expected);
        return a.isEmpty() ? emptyAttributes() : std::make_shared<const TextAttributes>(std::move(a));
    }

    // Finds the attachment for one object replacement character: the kept one, a resized copy of
    // it, or a new one made from the document's image resource. The result is null when the format
    // names no image or the image cannot be loaded.
    AttachmentPtr attachmentOf(const QTextCharFormat &actual, const AttributesPtr &original) const
    {
        const double ppp = m_converter.m_options.pixelsPerPoint;
        const auto boundsIn = [&](const QTextFormat &f) -> std::optional<Size> {
            if (!f.hasProperty(QTextFormat::ImageWidth) && !f.hasProperty(QTextFormat::ImageHeight))
                return std::nullopt;
            return Size{f.doubleProperty(QTextFormat::ImageWidth) / ppp,
                        f.doubleProperty(QTextFormat::ImageHeight) / ppp};
        };
        if (original && original->attachment) {
            const AttachmentPtr &kept = original->attachment;
            // The image size is not among `AllCharGroups`, so this is where a resize is noticed.
            // Without kept bounds the expected format has no size, and any size set in the editor
            // counts as a change.
            QTextCharFormat expected;
            if (const auto bounds = kept->bounds()) {
                expected.setProperty(QTextFormat::ImageWidth, bounds->width * ppp);
                expected.setProperty(QTextFormat::ImageHeight, bounds->height * ppp);
            }
            if (sameGroup(actual, expected, ImageSizeGroup))
                return kept;
            // A resize replaces the bounds and goes on using the same file wrapper.
            return std::make_shared<const TextAttachment>(kept->fileWrapper(), boundsIn(actual));
        }
        if (!actual.isImageFormat())
            return nullptr;
        // A picture that came into the editor some other way: keep its image as a PNG file.
        const QString name = actual.toImageFormat().name();
        const QVariant resource = m_document.resource(QTextDocument::ImageResource, QUrl(name));
        // The resource may hold a decoded image or the encoded bytes of one, so the bytes are
        // tried when the first reading gives nothing.
        QImage image = resource.value<QImage>();
        if (image.isNull() && resource.canConvert<QByteArray>())
            image = QImage::fromData(resource.toByteArray());
        if (image.isNull())
            return nullptr;
        QByteArray png;
        {
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
        }
        return std::make_shared<const TextAttachment>(FileWrapper::regularFile(png, QStringLiteral("image.png")),
                                                      boundsIn(actual));
    }

    // Writes the differing groups into `a`, which starts as a copy of the original. The font has
    // to come first, because the stroke width and baseline offset below are converted with
    // `pointSizeOf(a)` and must see the new size.
    void applyChanges(TextAttributes &a, const QTextCharFormat &actual, const QTextCharFormat &expected) const
    {
        const double ppp = m_converter.m_options.pixelsPerPoint;
        const auto changed = [&](PropertyGroup g) { return !sameGroup(actual, expected, g); };
        const bool fontChanged
            = changed(FamilyGroup) || changed(SizeGroup) || changed(WeightGroup) || changed(ItalicGroup);
        if (fontChanged) {
            // A format with no font property left means the font was cleared, not that a default
            // one was chosen.
            const bool anyFont = hasAny(actual, FamilyGroup) || hasAny(actual, SizeGroup) || hasAny(actual, WeightGroup)
                || hasAny(actual, ItalicGroup);
            if (!anyFont) {
                a.font.reset();
            } else {
                Font font = a.font.value_or(Font{});
                if (changed(FamilyGroup)) {
                    QStringList families = actual.fontFamilies().toStringList();
                    if (families.isEmpty() && actual.hasProperty(QTextFormat::FontFamily))
                        families.append(actual.stringProperty(QTextFormat::FontFamily));
                    if (!families.isEmpty() && !families.first().isEmpty()) {
                        font.name = families.first();
                        // Class and charset described the previous family, so they are reset along
                        // with the name.
                        font.familyClass = FontFamilyClass::Nil;
                        font.charset = 0;
                    }
                }
                if (changed(SizeGroup) && actual.hasProperty(QTextFormat::FontPointSize))
                    font.pointSize = actual.fontPointSize();
                const bool traitsChanged = changed(WeightGroup) || changed(ItalicGroup);
                // DemiBold and heavier count as bold; Medium does not.
                if (changed(WeightGroup))
                    font.bold = actual.fontWeight() >= QFont::DemiBold;
                if (changed(ItalicGroup))
                    font.italic = actual.fontItalic();
                // The kept name may spell out the old traits in its suffix, so it is adjusted to
                // match the new flags. A name just taken from a newly chosen family is left as
                // chosen.
                if (traitsChanged && !changed(FamilyGroup))
                    font.name = nameWithTraits(font.name, font.bold, font.italic);
                a.font = font;
            }
        }
        if (changed(ForegroundGroup))
            a.foregroundColor = colorOf(actual, QTextFormat::ForegroundBrush);
        if (changed(BackgroundGroup))
            a.backgroundColor = colorOf(actual, QTextFormat::BackgroundBrush);
        if (changed(UnderlineGroup))
            a.underlineStyle = underlineMask(actual.underlineStyle());
        if (changed(UnderlineColorGroup)) {
            const QColor c = actual.underlineColor();
            a.underlineColor = c.isValid() ? std::optional<Color>(Color::fromQColor(c)) : std::nullopt;
        }
        if (changed(StrikeGroup))
            a.strikethroughStyle = actual.fontStrikeOut() ? std::optional<int>(LineStyle::Single) : std::nullopt;
        if (changed(OutlineGroup)) {
            // The pen width goes from pixels to points and then to a percentage of the font size:
            // a pen of 1 at 2 pixels per point with a 10-point font gives -5.
            const QPen pen = actual.textOutline();
            if (!actual.hasProperty(QTextFormat::TextOutline) || pen.style() == Qt::NoPen) {
                a.strokeWidth.reset();
                a.strokeColor.reset();
            } else {
                // Qt fills and strokes, which is a negative width.
                a.strokeWidth = -pen.widthF() / ppp * 100.0 / pointSizeOf(a);
                a.strokeColor = Color::fromQColor(pen.color());
            }
        }
        if (changed(BaselineGroup)) {
            // Both fields belong to one group and are rewritten together. Qt's offset is a
            // percentage of the font size, so 25 with a 12-point font becomes 3 points.
            const auto v = actual.verticalAlignment();
            a.superscript = v == QTextCharFormat::AlignSuperScript ? std::optional<int>(1)
                : v == QTextCharFormat::AlignSubScript             ? std::optional<int>(-1)
                                                                   : std::nullopt;
            const double offset = actual.baselineOffset();
            a.baselineOffset = offset != 0 ? std::optional<double>(offset * pointSizeOf(a) / 100.0) : std::nullopt;
        }
        if (changed(KernGroup)) {
            // Absolute spacing wins over the kerning switch. Kerning turned off is stored as 0.0,
            // which differs from an empty value, where nothing is said about kerning.
            if (actual.hasProperty(QTextFormat::FontLetterSpacing)
                && actual.fontLetterSpacingType() == QFont::AbsoluteSpacing && actual.fontLetterSpacing() != 0)
                a.kern = actual.fontLetterSpacing() / ppp;
            else if (actual.hasProperty(QTextFormat::FontKerning) && !actual.fontKerning())
                a.kern = 0.0;
            else
                a.kern.reset();
        }
        if (changed(StretchGroup)) {
            // Qt's stretch is a percentage and `expansion` its natural logarithm: 120 gives about
            // 0.18. Both 0 (unset) and 100 mean no expansion.
            const int stretch = actual.fontStretch();
            a.expansion
                = stretch > 0 && stretch != 100 ? std::optional<double>(std::log(stretch / 100.0)) : std::nullopt;
        }
        if (changed(LinkGroup)) {
            const QString href = actual.anchorHref();
            a.link = actual.isAnchor() && !href.isEmpty() ? std::optional<QString>(href) : std::nullopt;
        }
    }

    const TextDocumentConverter &m_converter;
    const QTextDocument &m_document;
    std::unordered_map<int, ParagraphStylePtr> m_styles;
    QList<TextList> m_lastLists;
    std::map<std::tuple<int, const ParagraphStyle *, bool>, AttributesPtr> m_attributes;
    // Keyed by the address of the original, so formats that share one original need a single
    // conversion.
    std::unordered_map<const TextAttributes *, QTextCharFormat> m_expected;
};

AttributedString TextDocumentConverter::attributedString(const QTextDocument &document) const
{
    // Qt's character count includes the final block's separator, which is not part of the text:
    // "ab" counts 3 characters, and the range ends at 2.
    return attributedString(document, 0, document.characterCount() - 1);
}

// `to` is exclusive. Both ends are clamped to the document, and an empty or reversed range gives
// an empty string.
AttributedString TextDocumentConverter::attributedString(const QTextDocument &document, int from, int to) const
{
    from = std::max(from, 0);
    to = std::min(to, document.characterCount() - 1);
    AttributedString::Builder builder;
    if (to <= from)
        return builder.take();
    builder.reserve(to - from);
    Reader reader(*this, document);
    for (QTextBlock block = document.findBlock(from); block.isValid() && block.position() < to; block = block.next()) {
        const ParagraphStylePtr style = reader.paragraphStyle(block);
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            // Clips the fragment to the range: one at position 10 with length 5, asked for 12 to
            // 14, yields its two characters from offset 2.
            const int start = std::max(fragment.position(), from);
            const int end = std::min(fragment.position() + fragment.length(), to);
            if (end <= start)
                continue;
            const QString text = fragment.text().mid(start - fragment.position(), end - start);
            const QTextCharFormat format = fragment.charFormat();
            const int index = fragment.charFormatIndex();
            const AttributesPtr plain = reader.attributes(index, format, style, false);
            qsizetype segment = 0;
            // Splits the text at attachment characters, so that text around a picture does not
            // receive its attachment. "ab", a picture and "c" in one fragment become three
            // appends.
            for (qsizetype i = 0; i < text.size(); ++i) {
                if (text.at(i) != QChar::ObjectReplacementCharacter)
                    continue;
                builder.append(QStringView(text).mid(segment, i - segment), plain);
                builder.append(text.at(i), reader.attributes(index, format, style, true));
                segment = i + 1;
            }
            builder.append(QStringView(text).mid(segment), plain);
        }
        // A block's length includes its separator: "ab" at position 0 has length 3, and its
        // separator is at 2.
        const int separator = block.position() + block.length() - 1;
        const QTextBlock next = block.next();
        if (next.isValid() && separator >= from && separator < to) {
            // Qt keeps a block's character format on the separator that opens it, so the format
            // comes from the next block. The paragraph style remains that of the block being
            // ended.
            const QTextCharFormat format = next.charFormat();
            QString text = format.stringProperty(OriginalSeparatorProperty);
            // A restored "\r\n" is two code units for one document position, so offsets in the
            // result can run ahead of positions in the document.
            if (!isValidSeparatorText(text))
                text = QStringLiteral("\n");
            builder.append(QStringView(text), reader.attributes(next.charFormatIndex(), format, style, false));
        }
    }
    return builder.take();
}

} // namespace platform
