// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The archive form of rich text, and the bridge between the attributes of text views
// (platform::AttributedString) and those of the framework's own layout (CTAttributedString).
//
// The archive is a keyed archive whose root dictionary holds the plain text under "String" and, under
// the text form of each run's range ("{location, length}"), the run's attributes in property-list
// form: fonts as font property lists, colours as four floats, paragraph settings by name, inline cells
// as the cell objects. Archives are outside input (defaults, the clipboard): reading is strict and a
// damaged archive gives nothing; a damaged run attribute is left out, a damaged range key skipped.

#include "framework/ctattributedstring.h"
#include "platform/text/attributedstring.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QVariant>

#include <limits>
#include <memory>
#include <optional>

class KTAttachmentCell;

// Attribute names in archive form.
inline const QString kCTCharacterShapeAttributeName = QStringLiteral("NSCharacterShape");
inline const QString kCTKernAttributeName = QStringLiteral("NSKern");
inline const QString kCTLigatureAttributeName = QStringLiteral("NSLigature");
inline const QString kCTForegroundColorFromContextAttributeName = QStringLiteral("CTForegroundColorFromContext");
inline const QString kCTStrokeWidthAttributeName = QStringLiteral("NSStrokeWidth");
inline const QString kCTSuperscriptAttributeName = QStringLiteral("NSSuperScript");
inline const QString kCTUnderlineStyleAttributeName = QStringLiteral("NSUnderline");
inline const QString kCTVerticalFormsAttributeName = QStringLiteral("CTVerticalForms");
inline const QString kCTFontAttributeName = QStringLiteral("NSFont");
inline const QString kCTForegroundColorAttributeName = QStringLiteral("CTForegroundColor");
inline const QString kCTStrokeColorAttributeName = QStringLiteral("NSStrokeColor");
inline const QString kCTUnderlineColorAttributeName = QStringLiteral("NSUnderlineColor");
inline const QString kCTParagraphStyleAttributeName = QStringLiteral("NSParagraphStyle");
inline const QString KTAttachmentCellAttributeName = QStringLiteral("KTAttachmentCellAttributeName");
inline const QString KTArchiveStringKey = QStringLiteral("String");

namespace Serialization {

/// The archive of `text`.
[[nodiscard]] QByteArray serializedRepresentation(const platform::AttributedString &text);
/// The text an archive holds; nothing for data that is not such an archive, or is too large.
[[nodiscard]] std::optional<platform::AttributedString> attributedStringFromData(const QByteArray &data);

/// One run's attributes in archive form.
[[nodiscard]] QVariantMap codableDictionary(const CTAttributes &attributes);
/// One archived run's attributes; values of the wrong type are left out.
[[nodiscard]] CTAttributes attributesFromPropertlyList(const QVariantMap &plist);

/// Four floats (red, green, blue, alpha in device RGB; zeros for a colour without components), or a
/// null value for no colour.
[[nodiscard]] QVariant propertyListFromCGColor(const std::optional<platform::Color> &color);
/// The colour of a list of 0 to 4 numbers (0: mid-grey, 1: grey, 2: grey and alpha, 3: RGB, 4: RGBA;
/// longer lists use their first four); nothing for anything else.
[[nodiscard]] std::optional<platform::Color> createCGColorFromPropertyList(const QVariant &plist);

/// The settings by specifier number; empty for no style.
[[nodiscard]] QMap<int, QVariant> paragraphDictionaryFrom(const std::optional<CTParagraphStyle> &style);
[[nodiscard]] CTParagraphStyle createParagraphStyleFromDictionary(const QMap<int, QVariant> &dictionary);

/// The index of the character whose attachment holds this very cell (not an equal one), or NSNotFound.
[[nodiscard]] qsizetype indexOfCell(const platform::AttributedString &text, const KTAttachmentCell *cell);
/// The cells of the text's attachments in text order.
[[nodiscard]] QList<std::shared_ptr<KTAttachmentCell>> attachmentCells(const platform::AttributedString &text);
[[nodiscard]] QList<std::shared_ptr<KTAttachmentCell>> attachmentCellsInRange(const platform::AttributedString &text,
                                                                             platform::TextRange range);
/// The text with each cell replaced by its text form.
[[nodiscard]] QString plainText(const platform::AttributedString &text);
/// A copy with every font at `size` and, when given, every run in `color`.
[[nodiscard]] platform::AttributedString attributedStringWithFontSize(const platform::AttributedString &text,
                                                                      double size,
                                                                      const std::optional<platform::Color> &color);
/// The typographic size of the whole text as one line: its width, and ascent + descent + leading + 2.
[[nodiscard]] platform::Size size(const platform::AttributedString &text);
[[nodiscard]] platform::Size size(const CTAttributedString &text);

} // namespace Serialization

namespace MacSerialization {

[[nodiscard]] QVariant propertyListFromNSColor(const platform::Color &color);
[[nodiscard]] CTAttributedString CoreTextFromNSTextStorage(const platform::AttributedString &text);
[[nodiscard]] platform::AttributedString CoreTextToNSTextStorage(const CTAttributedString &text);
[[nodiscard]] CTAttributes CTAttributesFromNSAttributes(const platform::TextAttributes &attributes);
/// Text-view attributes; a font no installed font matches is left out.
[[nodiscard]] platform::TextAttributes CTAttributesToNSAttributes(const CTAttributes &attributes);

} // namespace MacSerialization
