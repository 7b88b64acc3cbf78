// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/kttextviewpreviewcontroller.h"

#include "editor/graphicresizabletextview.h"
#include "editor/ktgraphicattachmentcell.h"
#include "editor/notetextconverter.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <cmath>

using platform::AttributedString;
using platform::Size;

namespace {
// Lower bounds of what a character takes: the narrowest glyphs are about a quarter of the font
// size wide, a line at least the font size high; the view's margins and scroll bar take under 40
// points of its width. Fonts under 2 points count as 2.
constexpr double kNarrowGlyph = 0.25;
constexpr double kMinFontSize = 2;
constexpr double kMarginWidth = 40;
// What is converted reaches this far past the bottom of the view.
constexpr double kSpareHeight = 1.5;

double fontSize(const platform::TextAttributes &a)
{
    return std::max(kMinFontSize, a.font ? a.font->pointSize : 12.0);
}

/// The picture's size in points: as the text stores it, or as the file says.
QSizeF pictureSize(const platform::TextAttachment &attachment)
{
    if (const auto *carried = dynamic_cast<const PictureAttachment *>(&attachment); carried && carried->cell())
        return carried->cell()->cellSize();
    if (const auto bounds = attachment.bounds())
        return {bounds->width, bounds->height};
    if (!attachment.fileWrapper().isRegularFile())
        return {};
    QByteArray bytes = attachment.fileWrapper().regularFileContents();
    QBuffer buffer(&bytes);
    return QImageReader(&buffer).size();
}
} // namespace

KTTextViewPreviewController::~KTTextViewPreviewController() = default;

AttributedString KTTextViewPreviewController::leadingText(const AttributedString &text, Size size)
{
    const double width = std::max(1.0, size.width);
    const double pictureWidth = std::max(1.0, size.width - kMarginWidth);
    const double budget = std::max(1.0, size.height) * kSpareHeight;
    const QString &s = text.string();
    double height = 0;
    // The current line: how much of the width it has used, and its height so far.
    double lineUsed = 0;
    double lineHeight = 0;
    for (const AttributedString::Run &run : text.runs()) {
        const double font = fontSize(*run.attributes);
        const double glyph = font * kNarrowGlyph;
        for (qsizetype i = run.start; i < run.start + run.length; ++i) {
            const QChar c = s.at(i);
            if (c == QChar::ObjectReplacementCharacter && run.attributes->attachment) {
                const QSizeF picture = pictureSize(*run.attributes->attachment);
                const double w = std::min(picture.width(), pictureWidth);
                const double h = picture.width() > 0 ? picture.height() * w / picture.width() : 0;
                if (lineUsed + w > width) {
                    height += lineHeight;
                    lineUsed = lineHeight = 0;
                }
                lineUsed += w;
                lineHeight = std::max(lineHeight, h);
            } else if (c == QChar::LineFeed || c == QChar::ParagraphSeparator || c == QChar::LineSeparator) {
                height += std::max(lineHeight, font);
                lineUsed = lineHeight = 0;
            } else {
                if (lineUsed + glyph > width) {
                    height += lineHeight;
                    lineUsed = lineHeight = 0;
                }
                lineUsed += glyph;
                lineHeight = std::max(lineHeight, font);
            }
            if (height + lineHeight > budget) {
                // Cut after this character, never inside a surrogate pair.
                const qsizetype end = c.isHighSurrogate() ? i + 2 : i + 1;
                return end >= s.size() ? text : text.attributedSubstring({0, end});
            }
        }
    }
    return text;
}

GraphicResizableTextView *KTTextViewPreviewController::textView()
{
    if (!m_textView) {
        m_textView = std::make_unique<GraphicResizableTextView>();
        m_textView->setReadOnly(true);
        m_textView->resize(320, 240);
        NoteTextConverter::setEditorText(*m_textView, leadingText(m_attributedString, m_size));
    }
    return m_textView.get();
}

QWidget *KTTextViewPreviewController::view() { return textView(); }
