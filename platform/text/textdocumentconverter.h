// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Conversion between AttributedString and QTextDocument, the editor's model.
//
// Every attribute the editor shows maps onto QTextCharFormat / QTextBlockFormat: fonts (the stored
// PostScript name resolved to an installed family, or a close one), traits, size, colours,
// underline and strikethrough, baseline offset and superscript, kerning, expansion, outline, links,
// paragraph alignment, indents, tabs, line height, spacing and direction, text lists (QTextList, the
// marker drawn in the paragraph's hanging indent), and attachments (pictures as QTextImageFormat,
// other files as an inline object of AttachmentObjectType).
//
// QTextDocument cannot hold everything (a font that is not installed, strike colours, ligatures,
// shadows, list markers Qt has no style for, line separators other than "\n"...). So each char format also keeps the
// run's original attributes, each block format its original paragraph style, and each paragraph
// separator its original text, under user properties. Converting back compares each group of Qt
// properties (family, size, weight, colour, underline...) with what the original would give: a
// group the user left alone gives the original value back exactly, a changed group gives the new
// value. Text the editor types inherits the formats around it, and with them the originals, as typing
// attributes do.
//
// Document positions and text indexes agree except where the text held "\r\n": such a paragraph
// break is one document position.

#include "platform/text/attributedstring.h"

#include <QTextCharFormat>
#include <QTextFormat>

#include <memory>

class QTextBlockFormat;
class QTextCursor;
class QTextDocument;

namespace platform {

class TextDocumentConverter
{
public:
    /// User properties this converter keeps in formats.
    enum Property {
        /// Char format: the run's TextAttributes as read (an internal shared value).
        OriginalAttributesProperty = QTextFormat::UserProperty + 0x5100,
        /// Block format: the paragraph's original ParagraphStyle.
        OriginalParagraphStyleProperty,
        /// Char format of a paragraph separator: the separator's text when it was not "\n" (QString).
        OriginalSeparatorProperty,
        /// List format: the list's nesting level, 0 outermost (int). Without it, Qt's indent - 1.
        ListLevelProperty,
        /// List format: the number of the list's first item (int); 1 without it. Qt 6.4 numbers
        /// every list from 1, so the editor shows this number only through what it saves.
        ListStartProperty,
    };
    /// The object type of attachments that are not pictures; the editor registers its handler.
    static constexpr int AttachmentObjectType = QTextFormat::UserObject + 0x51;

    struct Options {
        /// Lengths (indents, tabs, spacing, picture sizes, kerning) in pixels per point; font sizes
        /// stay in points. 96/72 matches Qt's logical DPI for fonts on a standard screen.
        double pixelsPerPoint = 96.0 / 72.0;
        /// Pictures are decoded as they go in (the document's image resources are QImage). Without,
        /// only their headers are read and the resources hold the encoded bytes, decoded when first
        /// drawn: a long note with many pictures opens without decoding those it does not show.
        bool decodePictures = true;
    };

    TextDocumentConverter() = default;
    explicit TextDocumentConverter(const Options &options) : m_options(options) { }

    /// Replaces the whole content of `document` with `text`; clears its undo history and marks it
    /// unmodified (it is the loaded state).
    void setDocumentText(QTextDocument &document, const AttributedString &text) const;
    /// A new document holding `text`.
    [[nodiscard]] std::unique_ptr<QTextDocument> createTextDocument(const AttributedString &text) const;
    /// Inserts `text` at `cursor` (replacing its selection) as one edit; the cursor ends after it.
    /// The first inserted paragraph joins the one at the cursor and takes its paragraph style, except
    /// when it makes up the whole of that paragraph's start (the paragraph is empty, or the cursor is
    /// at its start and `text` breaks the paragraph): then it keeps its own, a pasted list item its list.
    void insertAttributedString(QTextCursor &cursor, const AttributedString &text) const;

    /// The whole text of `document`.
    [[nodiscard]] AttributedString attributedString(const QTextDocument &document) const;
    /// The text between two document positions (a cursor's selectionStart() and selectionEnd()).
    [[nodiscard]] AttributedString attributedString(const QTextDocument &document, int from, int to) const;

    /// The char format showing `attributes` (without the kept original).
    [[nodiscard]] QTextCharFormat charFormat(const TextAttributes &attributes) const;
    /// The char format showing `attributes` that also keeps them, as text converted into a document
    /// has: converting back gives `attributes` unchanged where the editor left the format alone.
    [[nodiscard]] QTextCharFormat keptCharFormat(const AttributesPtr &attributes) const;
    /// The block format showing `style`; an empty format for none.
    [[nodiscard]] QTextBlockFormat blockFormat(const ParagraphStyle *style) const;

    /// The attachment kept in an attachment character's format, or null.
    [[nodiscard]] static AttachmentPtr attachment(const QTextFormat &format);
    /// The original attributes kept in a char format, or null when it has none.
    [[nodiscard]] static AttributesPtr originalAttributes(const QTextFormat &format);

    /// The installed family that shows `font` (a PostScript or family name): the family itself, the
    /// family the PostScript name belongs to, or a close family of the same kind. Answers are kept
    /// for the life of the process, so a text converts back to the same formats it was shown with.
    [[nodiscard]] static QString displayFamily(const Font &font);

private:
    class Reader;
    class Writer;

    Options m_options;
};

} // namespace platform
