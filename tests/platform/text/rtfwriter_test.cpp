// SPDX-License-Identifier: GPL-3.0-or-later
#include "rtf_testutil.h"

using namespace platform;

// Compares the writer's output byte for byte with a stored fixture, then checks attachments and
// empty text by writing RTF and reading it back. The round trip shows that reader and writer
// agree, while the checks on raw bytes pin the exact form of the output.
TEST(RtfWriter, SmallDocumentHasTheDialectShape)
{
    AttributedString text;
    TextAttributes plain;
    plain.font = Font{};
    ParagraphStyle para;
    para.tabStops = {{TextTab::Kind::Left, 36}, {TextTab::Kind::Left, 72}};
    plain.setParagraphStyle(para);
    text.append(QStringLiteral("Hello "), plain);
    TextAttributes bold = plain;
    bold.font = Font{QStringLiteral("Helvetica-Bold"), 12, true, false, FontFamilyClass::Swiss, 0};
    bold.foregroundColor = Color::rgb(ColorSpace::SRGB, 0.8, 0.1, 0.1);
    text.append(QStringLiteral("world"), bold);
    text.append(QStringLiteral("\ncaf\u00e9 \u2022 \U0001F600 {x}\\"), plain);
    DocumentAttributes attrs;
    // The comment mixes braces, quotes, a backslash and a non-ASCII letter, so the fixture also
    // covers escaping outside the body text.
    attrs.comment = QStringLiteral("{\"k\":\"v\\n\u00e9\"}");
    attrs.backgroundColor = Color::calibratedRGB(1, 1, 0.8);
    attrs.viewSize = Size{250, 337};

    const QByteArray expected = skptest::readFile(skptest::fixturePath(QStringLiteral("text/golden-small.rtf")));
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(writeRtf(text, attrs).toStdString(), expected.toStdString());
}

TEST(RtfWriter, AttachmentsAreWrittenOnlyUnderAName)
{
    AttributedString text(QStringLiteral("a\uFFFCb"));
    TextAttributes withPicture;
    withPicture.attachment = std::make_shared<TextAttachment>(FileWrapper::regularFile("bytes"), Size{10, 20});
    text.setAttributes(withPicture, {1, 1});

    // With no callback to name the file, the placeholder character is dropped too, so "a", U+FFFC,
    // "b" reads back as "ab".
    const QByteArray plain = writeRtf(text);
    EXPECT_FALSE(plain.contains("NeXTGraphic"));
    EXPECT_EQ(readRtf(plain)->text.string(), QStringLiteral("ab"));

    RtfWriteOptions options;
    options.attachmentFileName = [](const TextAttachment &, qsizetype) { return QStringLiteral("pic {1} \u00e9.png"); };
    const QByteArray rtfd = writeRtf(text, {}, options);
    // Braces in the name are escaped, and é becomes its two UTF-8 bytes, c3 and a9. Sizes are
    // multiplied by 20: 10 by 20 is written as 200 by 400.
    EXPECT_TRUE(rtfd.contains("{{\\NeXTGraphic pic \\{1\\} \\'c3\\'a9.png \\width200 \\height400 "
                              "\\appleattachmentpadding0 \\appleembedtype0 \\appleaqc\n}\xac}"))
        << rtfd.constData();

    QString askedFor;
    RtfReadOptions read;
    read.attachmentResolver = [&](const QString &name) {
        askedFor = name;
        return std::optional<FileWrapper>(FileWrapper::regularFile("bytes", name));
    };
    auto back = readRtf(rtfd, read);
    ASSERT_TRUE(back);
    // The resolver must get the name with its escapes undone, or it could not find the file.
    EXPECT_EQ(askedFor, QStringLiteral("pic {1} \u00e9.png"));
    EXPECT_EQ(back->text.string(), text.string());
    const auto attachments = back->text.attachments();
    ASSERT_EQ(attachments.size(), 1);
    EXPECT_EQ(attachments.first().second->bounds(), (Size{10, 20}));
    EXPECT_FALSE(back->text.attributesAt(2).attachment) << "the 0xAC marker is not text";
}

TEST(RtfWriter, EmptyTextIsAValidDocument)
{
    const QByteArray rtf = writeRtf(AttributedString());
    auto back = readRtf(rtf);
    ASSERT_TRUE(back) << rtf.constData();
    EXPECT_TRUE(back->text.isEmpty());
    EXPECT_TRUE(rtf.startsWith("{\\rtf1\\ansi\\ansicpg1252\\cocoartf2822\n"));
    EXPECT_TRUE(rtf.endsWith("}"));
}
