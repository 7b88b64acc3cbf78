// SPDX-License-Identifier: GPL-3.0-or-later
// A note opened from plain RTF keeps the file's bytes and reads its text when first asked: the text
// must be the file as it was opened, whatever happened to the file since, and copies and edits
// of the model must behave as if the text had been read at once.
#include "tests/core/documents/documenttestsupport.h"

#include "platform/text/rtfreader.h"
#include "platform/text/rtfwriter.h"

namespace {

using platform::AttributedString;

class StoredNoteText : public DocumentTest
{
protected:
    // Several runs of different attributes, so that a text read wrongly shows in its runs too.
    static AttributedString styledText()
    {
        AttributedString text(QStringLiteral("plain "));
        platform::TextAttributes bold;
        bold.font = platform::Font{};
        bold.font->bold = true;
        text.append(QStringLiteral("bold "), bold);
        platform::TextAttributes red;
        red.foregroundColor = platform::Color::calibratedRGB(1, 0, 0);
        text.append(QStringLiteral("red caf\u00e9"), red);
        return text;
    }
};

} // namespace

TEST_F(StoredNoteText, TextReadLaterIsTheFileAsOpened)
{
    const QByteArray opened = platform::writeRtf(styledText());
    skptest::writeFile(path(QStringLiteral("Note.rtf")), opened);
    auto document = open(QStringLiteral("Note.rtf"));
    ASSERT_NE(document, nullptr);
    const std::optional<platform::RichTextDocument> expected = platform::readRtf(opened);
    ASSERT_TRUE(expected);

    // Changed on disk before anyone asked for the text: no revert happened, so the old text stays.
    skptest::writeFile(path(QStringLiteral("Note.rtf")), platform::writeRtf(AttributedString(QStringLiteral("later"))));
    const std::unique_ptr<DataModel> copy = document->model()->copy();
    ASSERT_TRUE(document->model()->attributedString());
    EXPECT_TRUE(*document->model()->attributedString() == expected->text);
    EXPECT_EQ(document->model()->attributedString()->runs().size(), expected->text.runs().size());
    ASSERT_TRUE(copy->attributedString());
    EXPECT_TRUE(*copy->attributedString() == expected->text) << "a copy made before the text was read";

    // A revert reads the file again.
    ASSERT_TRUE(document->revertToContentsOfURL(document->fileURL(), document->fileType()));
    EXPECT_EQ(document->model()->attributedString()->string(), QStringLiteral("later"));
}

TEST_F(StoredNoteText, TextSetBeforeTheStoredOneIsReadWins)
{
    skptest::writeFile(path(QStringLiteral("Note.rtf")), platform::writeRtf(styledText()));
    auto document = open(QStringLiteral("Note.rtf"));
    ASSERT_NE(document, nullptr);
    const std::unique_ptr<DataModel> copy = document->model()->copy();
    copy->setAttributedString(AttributedString(QStringLiteral("edited")));
    EXPECT_EQ(copy->attributedString()->string(), QStringLiteral("edited"));
    EXPECT_EQ(document->model()->attributedString()->string(), QStringLiteral("plain bold red caf\u00e9"))
        << "editing a copy changed the original";
    document->model()->setAttributedString(std::nullopt);
    EXPECT_FALSE(document->model()->attributedString()) << "the stored bytes came back over a cleared text";
}
