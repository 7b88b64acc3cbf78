// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/text/textdocumentconverter.h"

#include "platform/text/rtfd.h"
#include "tests/support/test_env.h"

#include <QBuffer>
#include <QDirIterator>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QTextList>
#include <QAbstractTextDocumentLayout>

#include <gtest/gtest.h>

#include <functional>

using namespace platform;

namespace {

using Piece = std::pair<QString, TextAttributes>;

// Builds a string run by run in the order given. Each piece carries its own attributes, so a test
// can state exactly where attributes change. Neighbouring pieces may have equal attributes,
// because run boundaries are decided by append().
AttributedString make(std::initializer_list<Piece> pieces)
{
    AttributedString s;
    for (const auto &[text, attributes] : pieces)
        s.append(text, attributes);
    return s;
}

// Says which run differs, which a plain == cannot.
::testing::AssertionResult sameText(const AttributedString &expected, const AttributedString &actual)
{
    // The text is compared first because the loop below indexes both strings with the length of
    // the expected one. Once the texts are equal, every index up to that length is valid in both.
    if (expected.string() != actual.string())
        return ::testing::AssertionFailure() << "text differs: " << actual.string().toStdString();
    for (qsizetype i = 0; i < expected.length(); ++i) {
        if (!(expected.attributesAt(i) == actual.attributesAt(i))) {
            // The second lookup is made just for its out parameter, the range of the expected run
            // containing i. The message then tells whether a difference starts at a run's edge or
            // inside it, which usually means a run was split in the conversion.
            TextRange run;
            (void)expected.attributesAt(i, &run);
            const TextAttributes &e = expected.attributesAt(i);
            const TextAttributes &a = actual.attributesAt(i);
            QStringList differing;
            // Names the differing attribute by elimination: a key is removed from both copies, and
            // if they become equal, that key was the sole difference. For example, runs that
            // differ just in their font are equal once the font key is gone. If two keys differ at
            // once, no single removal makes the copies equal, so the key list in the message is
            // empty. The loop takes Attachment as the highest key number, so keys after it would
            // not be named.
            for (int key = 0; key <= int(AttributeKey::Attachment); ++key) {
                TextAttributes x = e, y = a;
                x.remove(AttributeKey(key));
                y.remove(AttributeKey(key));
                if (x == y)
                    differing.append(QString::number(key));
            }
            return ::testing::AssertionFailure() << "attributes differ at " << i << " (run " << run.location << "+"
                                                 << run.length << "), key " << differing.join(u',').toStdString();
        }
    }
    return ::testing::AssertionSuccess();
}

// The name is stored as given, and the bold and italic flags are set apart from it. A name such as
// Helvetica-Bold therefore needs the flag as well, or the font contradicts its own name.
Font font(const QString &name, double size, bool bold = false, bool italic = false)
{
    Font f;
    f.name = name;
    f.pointSize = size;
    f.bold = bold;
    f.italic = italic;
    return f;
}

TextAttributes withFont(const Font &f)
{
    TextAttributes a;
    a.font = f;
    return a;
}

// The format of the character at `position`, as stored (a cursor's charFormat() is the typing format).
QTextCharFormat formatAt(const QTextDocument &document, int position)
{
    // Walks the fragments of the block that holds the position. A paragraph separator belongs to
    // no fragment, so its position, like one in an empty block, gives a default format rather than
    // the format of a neighbouring character.
    const QTextBlock block = document.findBlock(position);
    for (auto it = block.begin(); !it.atEnd(); ++it)
        if (it.fragment().contains(position))
            return it.fragment().charFormat();
    return {};
}

// Document position of a text index: a "\r\n" is one position.
int documentPosition(const AttributedString &text, qsizetype index)
{
    // Each complete "\r\n" before the index takes two characters in the string and one position in
    // the document. With one such pair before it, index 50 becomes position 49. A lone "\r" or
    // "\n" takes one place in both and needs no correction.
    return int(index - text.string().left(index).count(QStringLiteral("\r\n")));
}

// Makes real PNG data of a known pixel size, so that a test can decode what comes back and
// recognise the picture by its dimensions. The colour is of no importance.
QByteArray pngBytes(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The style is changed while still a local value and then copied into a shared constant object.
// Runs given the same pointer share one style, so a test that wants a variant has to copy the
// style first.
std::shared_ptr<const ParagraphStyle> paragraph(const std::function<void(ParagraphStyle &)> &change)
{
    ParagraphStyle p;
    change(p);
    return std::make_shared<const ParagraphStyle>(p);
}

// A note that uses every attribute the text system has, with unusual separators and characters.
AttributedString richNote()
{
    // Each paragraph of the note uses one style throughout. This is necessary: the converter gives
    // a whole paragraph the style of its first character, so a note with two styles in one
    // paragraph could not come back unchanged.
    const auto body = paragraph([](ParagraphStyle &p) {
        p.tabStops = {{TextTab::Kind::Left, 36},
                      {TextTab::Kind::Center, 72},
                      {TextTab::Kind::Right, 108},
                      {TextTab::Kind::Decimal, 144}};
        p.defaultTabInterval = 36;
        p.lineSpacing = 2;
        p.paragraphSpacing = 6;
        p.paragraphSpacingBefore = 3;
    });
    const auto centred = paragraph([](ParagraphStyle &p) {
        p.alignment = TextAlignment::Center;
        // The first line is indented by 20 and the others by 10. Qt stores the first line relative
        // to the left margin, so this is expected as a margin of 10 and a text indent of 10.
        p.firstLineHeadIndent = 20;
        p.headIndent = 10;
        p.tailIndent = 300; // from the leading margin: Qt cannot show it
        p.lineHeightMultiple = 1.5;
        p.baseWritingDirection = WritingDirection::LeftToRight;
    });
    const auto listed = paragraph([](ParagraphStyle &p) {
        p.alignment = TextAlignment::Left;
        // A negative tail indent counts inward from the trailing edge, so -12 can be shown as a
        // right margin of 12. The positive value in the centred style has no such counterpart.
        p.tailIndent = -12;
        p.minimumLineHeight = p.maximumLineHeight = 18;
        p.textLists = {TextList{QStringLiteral("{decimal}."), 3}};
        p.lineBreakMode = LineBreakMode::CharWrapping;
    });
    const auto right = paragraph([](ParagraphStyle &p) {
        p.alignment = TextAlignment::Right;
        p.minimumLineHeight = 14;
        p.baseWritingDirection = WritingDirection::RightToLeft;
    });
    const auto justified = paragraph([](ParagraphStyle &p) { p.alignment = TextAlignment::Justified; });

    TextAttributes plain = withFont(font(QStringLiteral("Helvetica"), 12));
    plain.paragraphStyle = body;
    // No installed font should have this name, so the document has to show a substitute while the
    // name, class and charset are kept for the way back. The size of 13.5 would reveal rounding to
    // whole points.
    TextAttributes missing = withFont(font(QStringLiteral("NoSuchFontAnywhere-Regular"), 13.5));
    missing.font->familyClass = FontFamilyClass::Swiss;
    missing.font->charset = 128;
    missing.paragraphStyle = body;
    TextAttributes bold = withFont(font(QStringLiteral("Helvetica-Bold"), 12, true));
    bold.foregroundColor = Color::calibratedRGB(0.2, 0.4, 0.6, 0.9);
    bold.backgroundColor = Color::calibratedWhite(0.5);
    bold.paragraphStyle = body;
    TextAttributes lined = plain;
    // Qt's character format has no double or word-by-word underline, and its strike-out is a plain
    // on or off flag. These values can come back intact just if the converter keeps the original
    // beside what it shows.
    lined.underlineStyle = LineStyle::Double | LineStyle::ByWord;
    lined.underlineColor = Color::rgb(ColorSpace::SRGB, 1, 0, 0);
    lined.strikethroughStyle = LineStyle::Thick | LineStyle::PatternDash;
    lined.strikethroughColor = Color::genericRGB(0, 1, 0);
    TextAttributes fancy = withFont(font(QStringLiteral("Menlo-Regular"), 11, false, true));
    fancy.strokeWidth = -3;
    fancy.strokeColor = Color::deviceRGB(0.1, 0.1, 0.1);
    fancy.baselineOffset = 4;
    fancy.kern = 1.5;
    fancy.ligature = 0;
    fancy.obliqueness = 0.2;
    fancy.expansion = 0.1;
    fancy.shadow = TextShadow{1, -1, 2};
    fancy.paragraphStyle = centred;
    TextAttributes super = plain;
    super.superscript = 1;
    super.kern = 0;
    super.paragraphStyle = centred;
    TextAttributes sub = plain;
    sub.superscript = -1;
    sub.paragraphStyle = centred;
    TextAttributes link = plain;
    link.link = QStringLiteral("https://example.org/a?b=c&d");
    link.underlineStyle = LineStyle::Single | LineStyle::PatternDot;
    link.paragraphStyle = listed;
    TextAttributes picture = plain;
    // The picture is 8 by 6 pixels but has bounds of 40 by 30, so a test can tell the size of the
    // image data from the size at which it is shown.
    picture.attachment = std::make_shared<const TextAttachment>(
        FileWrapper::regularFile(pngBytes(8, 6), QStringLiteral("pic.png")), Size{40, 30});
    picture.paragraphStyle = listed;
    TextAttributes file = plain;
    // This file is not an image and has no bounds. It takes the other path through the converter,
    // where an attachment becomes a custom text object instead of a Qt image.
    file.attachment = std::make_shared<const TextAttachment>(
        FileWrapper::regularFile("%PDF-1.4 not really", QStringLiteral("doc.pdf")));
    file.paragraphStyle = listed;
    TextAttributes rtl = plain;
    rtl.paragraphStyle = right;
    TextAttributes last = bold;
    last.paragraphStyle = justified;
    TextAttributes none;

    // The order of the pieces fixes the paragraphs that later tests look up by number: 0 ends
    // after "lined", 1 after "line two", 2 after "char", 3 after "right", 4 is blank, 5 is "no
    // attributes", 6 is "last", and 7 is the empty paragraph after the final newline. U+2028
    // breaks a line inside paragraph 1 and starts no new one. Inserting a piece with a separator
    // shifts these numbers.
    return make({
        {QStringLiteral("Plain start\t"), plain},
        {QStringLiteral("missing font "), missing},
        {QStringLiteral("bold é 😀"), bold},
        {QStringLiteral(" lined\n"), lined},
        {QStringLiteral("fancy"), fancy},
        {QStringLiteral("x"), super},
        {QStringLiteral("2"), sub},
        {QString(QChar(0x2028)) + QStringLiteral("line two\r\n"), super},
        {QStringLiteral("\t3.\tlink"), link},
        {QString(QChar(0xFFFC)), picture},
        {QString(QChar(0xFFFC)), file},
        {QStringLiteral(" lone \uFFFC char\r"), link},
        {QStringLiteral("\u05D0\u05D1 right"), rtl},
        {QString(QChar(0x2029)), rtl},
        {QStringLiteral("\n"), rtl},
        {QStringLiteral("no attributes\n"), none},
        {QStringLiteral("last\n"), last},
    });
}

// Gives each test a converter with the default options. A test that needs another scale makes its
// own converter, since the one here is shared by the helper below.
class TextDocumentConverterTest : public ::testing::Test
{
protected:
    TextDocumentConverter converter;

    // Goes through a real QTextDocument and back without any edit. The document lives until the
    // end of the call, so the returned string must not depend on it.
    AttributedString roundTrip(const AttributedString &text)
    {
        const auto document = converter.createTextDocument(text);
        return converter.attributedString(*document);
    }
};

} // namespace

TEST_F(TextDocumentConverterTest, RoundTripIsIdentity)
{
    const AttributedString rich = richNote();
    // Besides the rich note, the table covers the shapes where paragraph handling tends to lose
    // something: no text at all, a lone separator, runs of blank paragraphs and a trailing
    // newline. The string without attributes mixes "\r\n" with a lone "\r", and contains U+FDD0, a
    // code point that QTextDocument uses internally to mark the start of a frame.
    const struct {
        const char *name;
        AttributedString text;
    } cases[] = {
        {"empty", AttributedString()},
        {"one newline", AttributedString(QStringLiteral("\n"), withFont(font(QStringLiteral("Helvetica"), 12)))},
        {"blank paragraphs",
         make({{QStringLiteral("a\n\n\nb\n\n"), withFont(font(QStringLiteral("Times-Roman"), 14))}})},
        {"no attributes", AttributedString(QStringLiteral("plain\r\nwindows\rmac\uFDD0frame"))},
        {"rich note", rich},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(sameText(c.text, roundTrip(c.text)));
        // Comparing attributes character by character cannot show that one run has become two
        // equal neighbours. The run counts catch that: a single run returning as two would pass
        // the line above and fail here.
        EXPECT_EQ(c.text.runs().size(), roundTrip(c.text).runs().size());
    }
}

TEST_F(TextDocumentConverterTest, NotesAsReadRoundTrip)
{
    // What the reader makes of real files, other programs' RTF included, survives the editor.
    QDirIterator fixtures(skptest::fixturePath(QStringLiteral("text")),
                          {QStringLiteral("*.rtf"), QStringLiteral("*.rtfd")},
                          QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    // Counts the documents that were read, so that a missing or empty fixture directory fails at
    // the end instead of passing without having tested anything. Directories are listed along with
    // files because an .rtfd document is a directory.
    int read = 0;
    while (fixtures.hasNext()) {
        const QString path = fixtures.next();
        SCOPED_TRACE(path.toStdString());
        const auto document = readRichTextFile(path);
        ASSERT_TRUE(document);
        ++read;
        EXPECT_TRUE(sameText(document->text, roundTrip(document->text)));
    }
    EXPECT_GT(read, 0);
}

TEST_F(TextDocumentConverterTest, DocumentShowsTheAttributes)
{
    const auto document = converter.createTextDocument(richNote());
    ASSERT_EQ(document->blockCount(), 8); // "\r\n", "\r", U+2029 and "\n" are one break each
    // Document lengths are in pixels and the note's lengths in points. The expected values below
    // are multiplied by the default scale, so they stay right if that default changes.
    const double ppp = TextDocumentConverter::Options{}.pixelsPerPoint;

    QTextCursor cursor(document.get());
    // A cursor's charFormat() describes the character before it, so the cursor is placed one past
    // the wanted position. Reading position 25 means standing at 26. Within this test the lambda
    // hides the function of the same name, which looks at the fragments instead.
    const auto formatAt = [&](int position) {
        cursor.setPosition(position + 1);
        return cursor.charFormat();
    };
    // The two pieces before the bold one have 12 and 13 characters, so bold text starts at 25. Two
    // places earlier, at 23, is the last letter of "font", which is still in the run with the
    // missing font.
    const int boldAt = int(QStringLiteral("Plain start\tmissing font ").size());
    const QTextCharFormat b = formatAt(boldAt);
    EXPECT_EQ(b.fontWeight(), QFont::Bold);
    EXPECT_EQ(b.foreground().color(), Color::calibratedRGB(0.2, 0.4, 0.6, 0.9).toQColor());
    EXPECT_EQ(b.background().color(), Color::calibratedWhite(0.5).toQColor());

    const QTextCharFormat m = formatAt(boldAt - 2);
    EXPECT_DOUBLE_EQ(m.fontPointSize(), 13.5);
    ASSERT_FALSE(m.fontFamilies().toStringList().isEmpty());
    EXPECT_TRUE(QFontDatabase::families().contains(m.fontFamilies().toStringList().first()))
        << "a missing font is shown with an installed family";

    const QTextBlock centred = document->findBlockByNumber(1);
    EXPECT_EQ(centred.blockFormat().alignment(), Qt::AlignHCenter);
    // The head indent of 10 becomes the left margin, and the text indent is the difference between
    // the first line's 20 and that 10. Both happen to be 10 points here, but they come from
    // different fields.
    EXPECT_DOUBLE_EQ(centred.blockFormat().leftMargin(), 10 * ppp);
    EXPECT_DOUBLE_EQ(centred.blockFormat().textIndent(), 10 * ppp);
    EXPECT_EQ(centred.blockFormat().lineHeightType(), int(QTextBlockFormat::ProportionalHeight));
    const QTextCharFormat fancy = formatAt(centred.position());
    EXPECT_TRUE(fancy.fontItalic());
    // Qt expresses the baseline offset as a percentage of the font size, whereas the note gives it
    // in points. A shift of 4 in an 11 point font is therefore about 36.4 percent.
    EXPECT_DOUBLE_EQ(fancy.baselineOffset(), 4.0 / 11 * 100);
    EXPECT_EQ(fancy.textOutline().style(), Qt::SolidLine);
    // "fancy" takes the first five positions of the paragraph, so the raised "x" is at offset 5
    // and the lowered "2" at offset 6.
    EXPECT_EQ(formatAt(centred.position() + 5).verticalAlignment(), QTextCharFormat::AlignSuperScript);
    EXPECT_EQ(formatAt(centred.position() + 6).verticalAlignment(), QTextCharFormat::AlignSubScript);

    const QTextBlock listed = document->findBlockByNumber(2);
    const auto tabs = document->findBlockByNumber(0).blockFormat().tabPositions();
    ASSERT_EQ(tabs.size(), 4);
    EXPECT_EQ(tabs[3].type, QTextOption::DelimiterTab);
    EXPECT_DOUBLE_EQ(tabs[1].position, 72 * ppp);
    // In Qt a plain AlignLeft is mirrored in right-to-left paragraphs. AlignAbsolute pins the text
    // to the physical left, which is what an explicit left alignment in the note means.
    EXPECT_EQ(listed.blockFormat().alignment(), Qt::AlignLeft | Qt::AlignAbsolute);
    EXPECT_DOUBLE_EQ(listed.blockFormat().rightMargin(), 12 * ppp);
    // The paragraph starts with a tab, "3." and another tab, which is four characters, so offset 4
    // is the "l" of "link".
    const QTextCharFormat link = formatAt(listed.position() + 4);
    EXPECT_TRUE(link.isAnchor());
    EXPECT_EQ(link.anchorHref(), QStringLiteral("https://example.org/a?b=c&d"));
    EXPECT_EQ(link.underlineStyle(), QTextCharFormat::DotLine);

    EXPECT_EQ(document->findBlockByNumber(3).blockFormat().layoutDirection(), Qt::RightToLeft);
}

TEST_F(TextDocumentConverterTest, AttachmentsBecomePicturesOrObjects)
{
    const AttributedString rich = richNote();
    const auto attachments = rich.attachments();
    ASSERT_EQ(attachments.size(), 2);
    const auto document = converter.createTextDocument(rich);
    const double ppp = TextDocumentConverter::Options{}.pixelsPerPoint;

    // Both attachments come after the note's "\r\n", so their text indexes are one greater than
    // their document positions. Using the index directly would look at the character after the
    // picture.
    const QTextCharFormat picture = formatAt(*document, documentPosition(rich, attachments[0].first));
    ASSERT_TRUE(picture.isImageFormat());
    const QTextImageFormat image = picture.toImageFormat();
    EXPECT_DOUBLE_EQ(image.width(), 40 * ppp);
    EXPECT_DOUBLE_EQ(image.height(), 30 * ppp);
    // The image resource keeps its own 8 by 6 pixels, and the scaling to 40 by 30 points is left
    // to the width and height of the format. Reading the resource by the format's name also proves
    // that the two are connected.
    const QImage shown = document->resource(QTextDocument::ImageResource, QUrl(image.name())).value<QImage>();
    EXPECT_EQ(shown.size(), QSize(8, 6));
    EXPECT_EQ(TextDocumentConverter::attachment(picture), attachments[0].second);

    const QTextCharFormat file = formatAt(*document, documentPosition(rich, attachments[1].first));
    EXPECT_EQ(file.objectType(), TextDocumentConverter::AttachmentObjectType);
    EXPECT_EQ(TextDocumentConverter::attachment(file), attachments[1].second);

    // The lone U+FFFC without an attachment stays a plain character.
    const qsizetype lone = rich.string().indexOf(QStringLiteral("lone \uFFFC")) + 5;
    EXPECT_EQ(formatAt(*document, documentPosition(rich, lone)).objectType(), QTextFormat::NoObject);
}

TEST_F(TextDocumentConverterTest, FontNamesFindTheirFamilies)
{
    // The expected families have to be installed for the lookup to find them. Without them a
    // fallback would be returned and the comparison would say nothing about how names are matched.
    if (!QFontDatabase::families().contains(QStringLiteral("DejaVu Sans"))
        || !QFontDatabase::families().contains(QStringLiteral("DejaVu Sans Mono")))
        GTEST_SKIP() << "needs the DejaVu fonts";
    // The names cover a plain family name, names without spaces that carry a style suffix, and one
    // with a leading dot. "DejaVuSansMono-Oblique" must lead to "DejaVu Sans Mono" and not stop at
    // the shorter "DejaVu Sans", which matches its beginning.
    const struct {
        const char *name;
        FontFamilyClass familyClass;
        const char *family;
    } cases[] = {
        {"DejaVu Sans", FontFamilyClass::Nil, "DejaVu Sans"},
        {"DejaVuSans-Bold", FontFamilyClass::Swiss, "DejaVu Sans"},
        {"DejaVuSansMono-Oblique", FontFamilyClass::Nil, "DejaVu Sans Mono"},
        {".DejaVuSans-Regular", FontFamilyClass::Nil, "DejaVu Sans"},
    };
    for (const auto &c : cases) {
        Font f = font(QString::fromUtf8(c.name), 12);
        f.familyClass = c.familyClass;
        EXPECT_EQ(TextDocumentConverter::displayFamily(f), QString::fromUtf8(c.family)) << c.name;
    }
    // A missing font is shown with an installed family of its kind.
    Font mono = font(QStringLiteral("NoSuchMonoFont-Regular"), 12);
    mono.familyClass = FontFamilyClass::Modern;
    const QString shown = TextDocumentConverter::displayFamily(mono);
    // Which fixed-pitch family is installed varies between machines, so no name is expected. Equal
    // widths for "i" and "M" show that the substitute is fixed-pitch, as the Modern class asks.
    const QFontMetricsF metrics(QFont(shown, 12));
    EXPECT_EQ(metrics.horizontalAdvance(u'i'), metrics.horizontalAdvance(u'M')) << shown.toStdString();
}

TEST_F(TextDocumentConverterTest, MissingFontNameSurvivesEdits)
{
    TextAttributes missing = withFont(font(QStringLiteral("NoSuchFontAnywhere-Regular"), 13));
    missing.font->familyClass = FontFamilyClass::Modern;
    const AttributedString text(QStringLiteral("one two three"), missing);
    const auto document = converter.createTextDocument(text);

    QTextCursor cursor(document.get());
    // Positions 4 to 7 are "two". Merging a format that holds just a size leaves the run's other
    // properties in place, among them whatever the converter stored to recover the missing font's
    // name.
    cursor.setPosition(4);
    cursor.setPosition(7, QTextCursor::KeepAnchor);
    QTextCharFormat bigger;
    bigger.setFontPointSize(20);
    cursor.mergeCharFormat(bigger);
    // Position 13 is the end of "one two three". The typed text takes the format before the
    // cursor, so it should also inherit the name of a font that the document does not display.
    cursor.setPosition(13);
    cursor.insertText(QStringLiteral(" four"));

    const AttributedString back = converter.attributedString(*document);
    ASSERT_EQ(back.string(), QStringLiteral("one two three four"));
    // The indexes sample the four stretches in turn: 0 in "one", 4 in the enlarged "two", 10 in
    // "three" and 15 in the typed " four". The string is asserted first, so they cannot run past
    // its end.
    for (qsizetype i : {0, 4, 10, 15}) {
        ASSERT_TRUE(back.attributesAt(i).font);
        EXPECT_EQ(back.attributesAt(i).font->name, QStringLiteral("NoSuchFontAnywhere-Regular")) << i;
        EXPECT_EQ(back.attributesAt(i).font->familyClass, FontFamilyClass::Modern) << i;
    }
    EXPECT_EQ(back.attributesAt(4).font->pointSize, 20);
    EXPECT_EQ(back.attributesAt(0), missing);
    EXPECT_EQ(back.attributesAt(15), missing) << "typed text takes its neighbour's attributes";
}

TEST_F(TextDocumentConverterTest, EditingOneWordKeepsTheOthers)
{
    const AttributedString rich = richNote();
    // "start" and "fancy" come before the "\r\n", so their text indexes can be used as cursor
    // positions directly. "right" comes after it, where the two differ by one.
    const qsizetype word = rich.string().indexOf(QStringLiteral("start"));
    const qsizetype fancy = rich.string().indexOf(QStringLiteral("fancy"));
    const qsizetype right = rich.string().indexOf(QStringLiteral("right"));

    // Each case states one change twice: as an edit to the document through a cursor, and as the
    // same change to the attributed string. The converted document must equal the second, so an
    // edit that disturbs attributes elsewhere in the note shows up as a difference.
    const struct {
        const char *name;
        std::function<void(QTextCursor &)> edit;
        std::function<void(AttributedString &)> expect;
    } cases[] = {
        {"bold a word",
         [&](QTextCursor &c) {
             c.setPosition(int(word));
             c.setPosition(int(word + 5), QTextCursor::KeepAnchor);
             QTextCharFormat f;
             f.setFontWeight(QFont::Bold);
             c.mergeCharFormat(f);
         },
         [&](AttributedString &s) {
             // Just the flag changes and the name stays "Helvetica", because that is a family name
             // without a style suffix to rewrite.
             s.modifyAttributes({word, 5}, [](TextAttributes &a) { a.font->bold = true; });
         }},
        {"type inside a word",
         [&](QTextCursor &c) {
             c.setPosition(int(fancy + 2));
             c.insertText(QStringLiteral("zz"));
         },
         [&](AttributedString &s) {
             // Replacing an empty range inserts text that takes the attributes around it, just as
             // typing does. The two letters land inside the "fancy" run, so they are expected to
             // get its stroke, shadow and kerning too.
             s.replaceCharacters({fancy + 2, 0}, QStringLiteral("zz"));
         }},
        {"split a paragraph as Enter does",
         [&](QTextCursor &c) {
             c.setPosition(int(word));
             c.insertBlock();
         },
         [&](AttributedString &s) {
             // A paragraph made in the editor comes back with "\n" as its separator, while the
             // note's existing "\r\n", "\r" and U+2029 have to stay as they were.
             s.replaceCharacters({word, 0}, QStringLiteral("\n"));
         }},
        {"delete a word",
         [&](QTextCursor &c) {
             c.setPosition(int(word));
             c.setPosition(int(word + 5), QTextCursor::KeepAnchor);
             c.removeSelectedText();
         },
         [&](AttributedString &s) {
             s.deleteCharacters({word, 5});
         }},
        {"recolour and underline",
         [&](QTextCursor &c) {
             c.setPosition(int(fancy));
             c.setPosition(int(fancy + 5), QTextCursor::KeepAnchor);
             QTextCharFormat f;
             f.setForeground(QColor(255, 0, 0));
             f.setFontUnderline(true);
             c.mergeCharFormat(f);
         },
         [&](AttributedString &s) {
             // Two attributes are replaced and the rest of this heavily formatted run must
             // survive, including the stroke, shadow and expansion.
             s.modifyAttributes({fancy, 5}, [](TextAttributes &a) {
                 a.foregroundColor = Color::fromQColor(QColor(255, 0, 0));
                 a.underlineStyle = LineStyle::Single;
             });
         }},
        {"centre a paragraph",
         [&](QTextCursor &c) {
             // The text index lies one position too far in the document, on the "i" instead of the
             // "r". That is harmless here, as a block format applies to the whole paragraph that
             // contains the cursor.
             c.setPosition(int(right));
             QTextBlockFormat f;
             f.setAlignment(Qt::AlignHCenter);
             c.mergeBlockFormat(f);
         },
         [&](AttributedString &s) {
             // The paragraph starts after the "\r" that ends the one before it. The range runs to
             // right + 6, which is five letters and the U+2029 separator, because a paragraph's
             // separator carries its style as well.
             const qsizetype start = rich.string().lastIndexOf(QChar(u'\r'), right) + 1;
             s.modifyAttributes({start, right + 6 - start}, [](TextAttributes &a) {
                 ParagraphStyle p = *a.paragraphStyle;
                 p.alignment = TextAlignment::Center; // direction and line height stay
                 a.setParagraphStyle(p);
             });
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new document made from the untouched note, so the edits cannot build on
        // one another and the positions computed above stay right.
        const auto document = converter.createTextDocument(rich);
        QTextCursor cursor(document.get());
        c.edit(cursor);
        AttributedString expected = rich;
        c.expect(expected);
        EXPECT_TRUE(sameText(expected, converter.attributedString(*document)));
    }
}

TEST_F(TextDocumentConverterTest, ChangedGroupsTakeTheEditorsValues)
{
    // An original attribute is kept as long as what the document shows still agrees with it. When
    // the editor changes one group, such as font or underline, that group is taken from the
    // format, and each case spells out what the result should be.
    const struct {
        const char *name;
        TextAttributes original;
        std::function<void(QTextCharFormat &)> change;
        std::function<void(TextAttributes &)> expect;
    } cases[] = {
        {"bold renames a styled PostScript name", withFont(font(QStringLiteral("Menlo-Regular"), 12)),
         [](QTextCharFormat &f) { f.setFontWeight(QFont::Bold); },
         [](TextAttributes &a) {
             a.font->bold = true;
             // The name already carried a style suffix, so the suffix has to follow the new
             // weight. "Menlo-Regular" with the bold flag would contradict itself.
             a.font->name = QStringLiteral("Menlo-Bold");
         }},
        {"unbold drops the style", withFont(font(QStringLiteral("Helvetica-Bold"), 12, true)),
         [](QTextCharFormat &f) { f.setFontWeight(QFont::Normal); },
         [](TextAttributes &a) {
             a.font->bold = false;
             // With neither trait left, the suffix is dropped completely, so the name becomes
             // "Helvetica" and not "Helvetica-Regular".
             a.font->name = QStringLiteral("Helvetica");
         }},
        {"italic keeps oblique naming", withFont(font(QStringLiteral("Helvetica-BoldOblique"), 12, true, true)),
         [](QTextCharFormat &f) { f.setFontItalic(false); },
         [](TextAttributes &a) {
             a.font->italic = false;
             // One trait is removed and the other stays, so "BoldOblique" becomes "Bold". The bold
             // flag is not touched and must still be set.
             a.font->name = QStringLiteral("Helvetica-Bold");
         }},
        {"traits of a family name are flags", withFont(font(QStringLiteral("Helvetica"), 12)),
         [](QTextCharFormat &f) { f.setFontItalic(true); }, [](TextAttributes &a) { a.font->italic = true; }},
        {"new family", withFont(font(QStringLiteral("Menlo-Regular"), 12)),
         [](QTextCharFormat &f) { f.setFontFamilies({QStringLiteral("DejaVu Serif")}); },
         [](TextAttributes &a) { a.font->name = QStringLiteral("DejaVu Serif"); }},
        {"font on text that had none", TextAttributes{}, [](QTextCharFormat &f) { f.setFontPointSize(18); },
         [](TextAttributes &a) {
             // Text without a font gains one as soon as a font property is set. The fields that
             // the editor did not set are expected to have the values of a default Font.
             a.font = Font{};
             a.font->pointSize = 18;
         }},
        {"strike", withFont(font(QStringLiteral("Helvetica"), 12)),
         [](QTextCharFormat &f) { f.setFontStrikeOut(true); },
         [](TextAttributes &a) { a.strikethroughStyle = LineStyle::Single; }},
        {"superscript", TextAttributes{},
         [](QTextCharFormat &f) { f.setVerticalAlignment(QTextCharFormat::AlignSuperScript); },
         [](TextAttributes &a) { a.superscript = 1; }},
        {"add a link", TextAttributes{},
         [](QTextCharFormat &f) {
             f.setAnchor(true);
             f.setAnchorHref(QStringLiteral("mailto:a@b.c"));
         },
         [](TextAttributes &a) { a.link = QStringLiteral("mailto:a@b.c"); }},
        {"remove a link and its underline",
         [] {
             TextAttributes a;
             a.link = QStringLiteral("https://x.y");
             a.underlineStyle = LineStyle::Double;
             a.underlineColor = Color::calibratedWhite(0);
             return a;
         }(),
         [](QTextCharFormat &f) {
             f.setAnchor(false);
             f.setAnchorHref(QString());
             f.setUnderlineStyle(QTextCharFormat::NoUnderline);
         },
         [](TextAttributes &a) {
             a.link.reset();
             a.underlineStyle.reset(); // the colour is kept, as the text system keeps it
         }},
        {"clear the background",
         [] {
             TextAttributes a;
             a.backgroundColor = Color::calibratedRGB(1, 1, 0);
             return a;
         }(),
         [](QTextCharFormat &f) { f.clearBackground(); }, [](TextAttributes &a) { a.backgroundColor.reset(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The middle one of three characters is changed. The "a" before it shares the original
        // run, so checking it afterwards shows whether the change leaked out of the selection.
        const auto document = converter.createTextDocument(AttributedString(QStringLiteral("abc"), c.original));
        QTextCursor cursor(document.get());
        cursor.setPosition(1);
        cursor.setPosition(2, QTextCursor::KeepAnchor);
        QTextCharFormat f = cursor.charFormat();
        c.change(f);
        // The format is replaced instead of merged because some cases remove a property. A merge
        // would leave a cleared background in place, since it just adds or overwrites what the new
        // format contains. Starting from the cursor's current format keeps the properties that a
        // case does not touch.
        cursor.setCharFormat(f);
        TextAttributes expected = c.original;
        c.expect(expected);
        const AttributedString back = converter.attributedString(*document);
        EXPECT_EQ(back.attributesAt(1), expected);
        EXPECT_EQ(back.attributesAt(0), c.original);
    }
}

TEST_F(TextDocumentConverterTest, ChangedParagraphGroupsTakeTheEditorsValues)
{
    // The original has a value in each group that the cases change, except the direction and the
    // spacing before. A group that is wrongly reset, or wrongly kept, therefore differs from what
    // is expected.
    ParagraphStyle original;
    original.alignment = TextAlignment::Justified;
    original.firstLineHeadIndent = 8;
    original.headIndent = 4;
    original.tailIndent = 200;
    original.tabStops = {{TextTab::Kind::Right, 50}};
    original.lineSpacing = 3;
    original.paragraphSpacing = 5;
    original.textLists = {TextList{}};
    // A scale other than the default, so that a length left in pixels shows.
    const double ppp = 2;
    const TextDocumentConverter scaled(TextDocumentConverter::Options{ppp});

    const struct {
        const char *name;
        std::function<void(QTextBlockFormat &)> change;
        std::function<void(ParagraphStyle &)> expect;
    } cases[] = {
        {"indents",
         [&](QTextBlockFormat &f) {
             // At two pixels per point the margins are 60 and 12 pixels and the text indent is
             // -20. Divided by the scale they give a head indent of 30, a first line at 30 - 10 =
             // 20, and a tail indent of -6.
             f.setLeftMargin(30 * ppp);
             f.setTextIndent(-10 * ppp);
             f.setRightMargin(6 * ppp);
         },
         [](ParagraphStyle &p) {
             p.headIndent = 30;
             p.firstLineHeadIndent = 20;
             // The original tail indent of 200 is measured from the leading margin and cannot be
             // shown as a right margin. Once the editor sets a right margin, the negative form
             // measured from the trailing edge replaces it.
             p.tailIndent = -6;
         }},
        {"tabs",
         [&](QTextBlockFormat &f) {
             f.setTabPositions({{12 * ppp, QTextOption::CenterTab}});
         },
         [](ParagraphStyle &p) {
             p.tabStops = {{TextTab::Kind::Center, 12}};
         }},
        {"line height", [](QTextBlockFormat &f) { f.setLineHeight(200, QTextBlockFormat::ProportionalHeight); },
         [](ParagraphStyle &p) {
             // Line spacing and line height share a single setting in Qt's block format. Choosing
             // 200 percent replaces both, so the old spacing of 3 must not remain beside the new
             // multiple of 2.
             p.lineSpacing = 0;
             p.lineHeightMultiple = 2;
         }},
        {"spacing",
         [&](QTextBlockFormat &f) {
             f.setTopMargin(7 * ppp);
             f.setBottomMargin(0);
         },
         [](ParagraphStyle &p) {
             p.paragraphSpacingBefore = 7;
             p.paragraphSpacing = 0;
         }},
        {"direction", [](QTextBlockFormat &f) { f.setLayoutDirection(Qt::RightToLeft); },
         [](ParagraphStyle &p) { p.baseWritingDirection = WritingDirection::RightToLeft; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TextAttributes a;
        a.setParagraphStyle(original);
        // In "one\ntwo" index 0 is in the first paragraph, 3 is its separator and 4 begins the
        // second. The new cursor stands at position 0, so the block format it changes belongs to
        // the first paragraph.
        const auto document = scaled.createTextDocument(AttributedString(QStringLiteral("one\ntwo"), a));
        QTextCursor cursor(document.get());
        QTextBlockFormat f = cursor.blockFormat();
        c.change(f);
        cursor.setBlockFormat(f);
        ParagraphStyle expected = original;
        c.expect(expected);
        const AttributedString back = scaled.attributedString(*document);
        ASSERT_TRUE(back.attributesAt(0).paragraphStyle);
        EXPECT_EQ(*back.attributesAt(0).paragraphStyle, expected);
        EXPECT_EQ(*back.attributesAt(3).paragraphStyle, expected) << "the separator is in the paragraph";
        EXPECT_EQ(*back.attributesAt(4).paragraphStyle, original) << "the next paragraph is left alone";
    }
}

TEST_F(TextDocumentConverterTest, PicturesSurviveResizeTypingAndForeignInsertion)
{
    TextAttributes picture;
    picture.attachment = std::make_shared<const TextAttachment>(
        FileWrapper::regularFile(pngBytes(5, 5), QStringLiteral("a.png")), Size{20, 20});
    const AttributedString text = make({{QStringLiteral("ab"), {}}, {QString(QChar(0xFFFC)), picture}});
    const auto document = converter.createTextDocument(text);
    const double ppp = TextDocumentConverter::Options{}.pixelsPerPoint;

    // Typing right after the picture must not copy the attachment onto the typed text.
    QTextCursor cursor(document.get());
    // The steps build the text from the left: the picture is at 2, the typed letters at 3 and 4,
    // and the second picture at 5. The resize selects by position and the checks at the end index
    // the result, so changing the order of the insertions would move them.
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral("cd"));
    // Resizing gives a new attachment on the same file.
    cursor.setPosition(2);
    cursor.setPosition(3, QTextCursor::KeepAnchor);
    // The format of the selected picture is altered and set again, so it still carries the
    // converter's own data. A newly made image format would look like a picture from elsewhere.
    QTextImageFormat resized = cursor.charFormat().toImageFormat();
    resized.setWidth(10 * ppp);
    resized.setHeight(8 * ppp);
    cursor.setCharFormat(resized);
    // A picture inserted by other code is kept as a PNG file.
    QImage foreign(3, 2, QImage::Format_RGB32);
    foreign.fill(Qt::red);
    // The inserted image format holds just a name, so the pixels must be registered under that
    // name. This is where the converter can find them, as the format has no attachment to offer.
    document->addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("other:pic")), foreign);
    cursor.movePosition(QTextCursor::End);
    QTextImageFormat other;
    other.setName(QStringLiteral("other:pic"));
    cursor.insertImage(other);

    const AttributedString back = converter.attributedString(*document);
    ASSERT_EQ(back.string(), QStringLiteral("ab\uFFFCcd\uFFFC"));
    EXPECT_FALSE(back.attributesAt(3).attachment);
    EXPECT_FALSE(back.attributesAt(4).attachment);
    const AttachmentPtr kept = back.attributesAt(2).attachment;
    ASSERT_TRUE(kept);
    // The bounds change with the resize but the file must not: its contents are the original ones,
    // not a new encoding of the scaled picture.
    EXPECT_TRUE(kept->fileWrapper().contentsEqual(picture.attachment->fileWrapper()));
    ASSERT_TRUE(kept->bounds());
    // The format was set to 10 and 8 times the scale, and bounds are stored in points, so the
    // scale has to be divided out again.
    EXPECT_DOUBLE_EQ(kept->bounds()->width, 10);
    EXPECT_DOUBLE_EQ(kept->bounds()->height, 8);
    const AttachmentPtr made = back.attributesAt(5).attachment;
    ASSERT_TRUE(made);
    // Decoding the attachment's file and finding 3 by 2 pixels proves that it holds a readable
    // image, which a non-null attachment alone would not.
    EXPECT_EQ(QImage::fromData(made->fileWrapper().regularFileContents()).size(), QSize(3, 2));
}

TEST_F(TextDocumentConverterTest, RangesAndInsertion)
{
    const AttributedString rich = richNote();
    const auto document = converter.createTextDocument(rich);
    // Before the "\r\n", document positions and text indexes agree.
    const qsizetype crlf = rich.string().indexOf(QStringLiteral("\r\n"));
    // The ranges cover a piece of one run, a stretch that begins and ends inside runs, one that
    // starts late and crosses a paragraph break, and the whole text up to the "\r\n". The
    // converter takes a start and an end, whereas a TextRange holds a start and a length.
    for (const TextRange range : {TextRange{0, 5}, TextRange{3, 30}, TextRange{20, crlf - 20}, TextRange{0, crlf}}) {
        SCOPED_TRACE(range.location);
        EXPECT_TRUE(sameText(rich.attributedSubstring(range),
                             converter.attributedString(*document, int(range.location), int(range.end()))));
    }
    EXPECT_TRUE(converter.attributedString(*document, 10, 10).isEmpty());

    // Inserting is one undo step and keeps the inserted text's attributes; its first paragraph joins
    // the paragraph it is inserted into, and takes that paragraph's style.
    const auto target = converter.createTextDocument(AttributedString(QStringLiteral("[]")));
    // The piece ends just after the "\r\n", so it contains two complete paragraphs. The "]" that
    // follows the insertion point ends up in a third paragraph of its own.
    const AttributedString piece = rich.attributedSubstring({0, crlf + 2});
    QTextCursor cursor(target.get());
    cursor.setPosition(1);
    // Undo has to be recording before the insertion, since the end of the test takes the insertion
    // back with a single undo().
    target->setUndoRedoEnabled(true);
    converter.insertAttributedString(cursor, piece);
    const AttributedString back = converter.attributedString(*target);
    ASSERT_EQ(back.string(), QStringLiteral("[") + piece.string() + QStringLiteral("]"));
    // The first "\n" in the piece ends its first paragraph, so this is where the second begins. In
    // the result everything is one place further on because of the "[" in front.
    const qsizetype second = piece.string().indexOf(u'\n') + 1;
    EXPECT_TRUE(sameText(piece.attributedSubstring({second, piece.length() - second}),
                         back.attributedSubstring({second + 1, piece.length() - second})));
    AttributedString firstParagraph = piece.attributedSubstring({0, second});
    // The target paragraph has no style, so the inserted first paragraph is expected to lose its
    // own, including on its separator. Its fonts, colours and other character attributes are still
    // compared in full.
    firstParagraph.removeAttribute(AttributeKey::ParagraphStyle, {0, second});
    EXPECT_TRUE(sameText(firstParagraph, back.attributedSubstring({1, second})));
    target->undo();
    EXPECT_EQ(target->toPlainText(), QStringLiteral("[]"));
}

TEST_F(TextDocumentConverterTest, DocumentsFromElsewhereGiveTheirAttributes)
{
    // HTML pasted into the editor carries no kept originals: everything comes from the formats.
    QTextDocument document;
    document.setHtml(QStringLiteral("<p align=center><b>bold</b> <a href=\"https://x.y/\">link</a> "
                                    "<span style=\"color:#ff0000; font-size:20pt\">red</span></p>"));
    const AttributedString back = converter.attributedString(document);
    // The indexes used below depend on this exact text: "bold" is at 0, "link" at 5 and "red" at
    // 10. It is asserted so that a change in how the HTML is read is reported here first.
    ASSERT_EQ(back.string(), QStringLiteral("bold link red"));
    ASSERT_TRUE(back.attributesAt(0).font);
    EXPECT_TRUE(back.attributesAt(0).font->bold);
    EXPECT_EQ(back.attributesAt(5).link, QStringLiteral("https://x.y/"));
    EXPECT_EQ(back.attributesAt(10).foregroundColor, Color::fromQColor(QColor(255, 0, 0)));
    EXPECT_EQ(back.attributesAt(10).font->pointSize, 20);
    ASSERT_TRUE(back.attributesAt(0).paragraphStyle);
    EXPECT_EQ(back.attributesAt(0).paragraphStyle->alignment, TextAlignment::Center);
}

TEST_F(TextDocumentConverterTest, ParagraphTakesItsFirstCharactersStyle)
{
    // A paragraph shows one style; like the RTF writer, the converter takes its first character's.
    TextAttributes left;
    left.setParagraphStyle(ParagraphStyle{});
    TextAttributes centred;
    ParagraphStyle c;
    c.alignment = TextAlignment::Center;
    centred.setParagraphStyle(c);
    // The text is "abcd\nef" and the style changes after "ab". Index 3 is the "d", which was given
    // the centred style and comes back with the left one. Index 5 begins the next paragraph, whose
    // first character is centred.
    const AttributedString mixed = make({{QStringLiteral("ab"), left}, {QStringLiteral("cd\nef"), centred}});
    const AttributedString back = roundTrip(mixed);
    EXPECT_EQ(back.attributesAt(3), left);
    EXPECT_EQ(back.attributesAt(4), left) << "the separator belongs to the paragraph it ends";
    EXPECT_EQ(back.attributesAt(5), centred);
}

namespace {

/// The marker formats of the lists the paragraph holding `word` belongs to, outermost first.
QStringList listsAt(const AttributedString &text, const QString &word)
{
    const qsizetype at = text.string().indexOf(word);
    EXPECT_GE(at, 0) << word.toStdString();
    // A word that is not found has been reported by the check above, but that check does not stop
    // the function. Limiting the index to 0 keeps the lookup in range, so the test can go on to
    // its other comparisons.
    const auto &style = text.attributesAt(int(std::max<qsizetype>(at, 0))).paragraphStyle;
    QStringList formats;
    if (style)
        for (const TextList &list : style->textLists)
            formats.append(list.markerFormat);
    return formats;
}

AttributedString listNote()
{
    // An outer bulleted list with a numbered one inside, a hyphen list Qt has no style for, and a
    // list counting from 3.
    const auto level = [](std::initializer_list<TextList> lists) {
        return paragraph([&](ParagraphStyle &p) {
            p.textLists = lists;
            p.headIndent = 36.0 * double(lists.size());
            p.firstLineHeadIndent = p.headIndent - 36;
        });
    };
    // A default TextList has the disc marker. The roman list starts at 3, a number that the
    // document does not display, so the note tests that the start number is kept and not derived
    // from what is shown.
    const TextList disc, decimal{QStringLiteral("{decimal}."), 1}, hyphen{QStringLiteral("{hyphen}"), 1},
        roman{QStringLiteral("({upper-roman})"), 3};
    TextAttributes outer, inner, dash, counted;
    outer.paragraphStyle = level({disc});
    inner.paragraphStyle = level({disc, decimal});
    dash.paragraphStyle = level({hyphen});
    counted.paragraphStyle = level({roman});
    // "vegetables" uses the same outer list again after a nested one, and "leeks" the same inner
    // list under a new item. The last paragraph has no newline, so no empty item follows it.
    return make({{QStringLiteral("fruit\n"), outer},
                 {QStringLiteral("apples\npears\n"), inner},
                 {QStringLiteral("vegetables\n"), outer},
                 {QStringLiteral("leeks\n"), inner},
                 {QStringLiteral("plain\n"), TextAttributes{}},
                 {QStringLiteral("dash\n"), dash},
                 {QStringLiteral("third\nfourth"), counted}});
}

QTextBlock blockWith(const QTextDocument &document, const QString &word)
{
    // The search starts at the beginning and finds the first match, even within a longer word. A
    // word that is absent gives an invalid block, and one that occurs twice gives the earlier
    // paragraph.
    return document.find(word).block();
}

} // namespace

// HTML pasted from a browser or an office program keeps its lists as text lists, nested levels
// under the items they belong to, with the hanging indent of the notes' own lists.
TEST_F(TextDocumentConverterTest, HtmlListsBecomeTextLists)
{
    // The words are looked up in the converted text and the lists are given outermost first. The
    // last case nests three levels in mixed kinds, so both the order and the indent of each level
    // count.
    const struct {
        const char *html;
        const char *word;
        QStringList lists;
    } cases[] = {
        {"<ul><li>one</li><li>two</li></ul>", "two", {"{disc}"}},
        {"<ol><li>one</li></ol>", "one", {"{decimal}."}},
        {"<ul style=\"list-style-type:circle\"><li>one</li></ul>", "one", {"{circle}"}},
        {"<ul type=square><li>one</li></ul>", "one", {"{square}"}},
        {"<ol type=a><li>one</li></ol>", "one", {"{lower-alpha}."}},
        {"<ol type=I><li>one</li></ol>", "one", {"{upper-roman}."}},
        {"<ul><li>fruit<ol><li>apples</li><li>pears<ul type=circle><li>ripe</li></ul></li></ol></li>"
         "<li>veg</li></ul><p>after</p>",
         "ripe", {"{disc}", "{decimal}.", "{circle}"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.html);
        QTextDocument document;
        document.setHtml(QString::fromUtf8(c.html));
        const AttributedString text = converter.attributedString(document);
        const QStringList lists = listsAt(text, QString::fromUtf8(c.word));
        EXPECT_EQ(lists, c.lists);
        const auto &style = text.attributesAt(int(text.string().indexOf(QString::fromUtf8(c.word)))).paragraphStyle;
        ASSERT_TRUE(style);
        // The indent depends on the depth alone: an item in one list has 36, and "ripe", three
        // levels down, has 108 with its first line at 72.
        EXPECT_EQ(style->headIndent, 36.0 * double(c.lists.size()));
        EXPECT_EQ(style->firstLineHeadIndent, style->headIndent - 36);
    }

    QTextDocument nested;
    // Index 6 is the nested example at the end of the table, and it moves if a case is added
    // before it. Here the other depths of that example are checked, including the return to the
    // outer list at "veg" and the plain paragraph after it.
    nested.setHtml(QString::fromUtf8(cases[6].html));
    const AttributedString text = converter.attributedString(nested);
    EXPECT_EQ(listsAt(text, QStringLiteral("fruit")), QStringList{"{disc}"});
    EXPECT_EQ(listsAt(text, QStringLiteral("pears")), (QStringList{"{disc}", "{decimal}."}));
    EXPECT_EQ(listsAt(text, QStringLiteral("veg")), QStringList{"{disc}"});
    EXPECT_EQ(listsAt(text, QStringLiteral("after")), QStringList{});
}

// The editor shows text lists as Qt lists: each item in its list, its marker before its text, and
// the text comes back exactly as it went in.
TEST_F(TextDocumentConverterTest, TextListsShowAsQtListsAndComeBack)
{
    const AttributedString note = listNote();
    const auto document = converter.createTextDocument(note);
    // An empty marker means that just the list style is compared, which is used for the bulleted
    // items. For numbered items the marker text also shows the count, so it tells whether an item
    // joined the right list.
    const struct {
        const char *word;
        QTextListFormat::Style style;
        QString marker;
    } cases[] = {
        {"fruit", QTextListFormat::ListDisc, QString()},
        {"apples", QTextListFormat::ListDecimal, QStringLiteral("1.")},
        {"pears", QTextListFormat::ListDecimal, QStringLiteral("2.")},
        {"vegetables", QTextListFormat::ListDisc, QString()},
        {"leeks", QTextListFormat::ListDecimal, QStringLiteral("1.")}, // starts again under a new item
        {"dash", QTextListFormat::ListDisc, QString()},                 // no hyphen style in Qt
        {"third", QTextListFormat::ListUpperRoman, QStringLiteral("(I)")},
        {"fourth", QTextListFormat::ListUpperRoman, QStringLiteral("(II)")}, // Qt 6.4 counts from 1
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.word);
        const QTextBlock block = blockWith(*document, QString::fromUtf8(c.word));
        ASSERT_TRUE(block.textList());
        EXPECT_EQ(block.textList()->format().style(), c.style);
        if (!c.marker.isEmpty()) {
            EXPECT_EQ(block.textList()->itemText(block), c.marker);
        }
    }
    // The two outer items must be in the same Qt list although nested items stand between them. In
    // a numbered list, a second list object would begin counting again.
    EXPECT_EQ(blockWith(*document, QStringLiteral("fruit")).textList(),
              blockWith(*document, QStringLiteral("vegetables")).textList());
    EXPECT_EQ(blockWith(*document, QStringLiteral("plain")).textList(), nullptr);

    // The marker has its room: the text starts at the head indent, not at the hanging first line.
    document->setTextWidth(400);
    const QTextBlock apples = blockWith(*document, QStringLiteral("apples"));
    const double ppp = TextDocumentConverter::Options{}.pixelsPerPoint;
    // "apples" is two levels deep, so its text should start 72 points from the document's margin.
    // The line's x is relative to its block, so the block's left edge is added, and a tolerance of
    // one pixel allows for rounding in the layout.
    EXPECT_NEAR(document->documentLayout()->blockBoundingRect(apples).left()
                    + apples.layout()->lineAt(0).x(),
                72 * ppp + document->documentMargin(), 1.0);

    EXPECT_TRUE(sameText(note, converter.attributedString(*document)));
    // Converts the result once more. Anything that was lost without a visible effect the first
    // time, such as the roman list's start number, would be missing in this second pass.
    EXPECT_TRUE(sameText(note, roundTrip(converter.attributedString(*document))));
}

// Long lists: every item of a long bulleted list is shown as an item (in several Qt lists, which
// count nothing), and a long numbered list counts on to its last item.
TEST_F(TextDocumentConverterTest, LongListsShowEveryItem)
{
    for (const QString &marker : {QStringLiteral("{disc}"), QStringLiteral("{decimal}.")}) {
        SCOPED_TRACE(marker.toStdString());
        TextAttributes item;
        item.paragraphStyle = paragraph([&](ParagraphStyle &p) { p.textLists = {TextList{marker, 1}}; });
        AttributedString note;
        // Each of the 700 items ends in a newline, which leaves an empty paragraph after the last
        // one. That makes 701 blocks, and the converter is expected to list the empty one as well.
        for (int i = 0; i < 700; ++i)
            note.append(QStringLiteral("item\n"), item);
        const auto document = converter.createTextDocument(note);
        int listed = 0;
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
            listed += block.textList() != nullptr;
        EXPECT_EQ(listed, 701) << "the empty last paragraph is an item too";
        // The block before the last is the 700th item, the last one with text. Its marker can read
        // "700." just if the numbered items are in one Qt list, because each list counts by
        // itself.
        const QTextBlock last = document->lastBlock().previous();
        if (marker != u"{disc}") {
            EXPECT_EQ(last.textList()->itemText(last), QStringLiteral("700."));
        }
        EXPECT_TRUE(sameText(note, converter.attributedString(*document)));
    }
}

// Editing a list in the editor: a new item made with Return joins its list, an item taken out of
// the list is a plain paragraph again, text inserted into a list continues its numbering.
TEST_F(TextDocumentConverterTest, EditedListsSayWhatTheEditorShows)
{
    const AttributedString note = listNote();
    const auto document = converter.createTextDocument(note);
    QTextCursor cursor = document->find(QStringLiteral("pears"));
    // The search leaves the word selected, and inserting then would replace it. Clearing the
    // selection leaves the cursor after "pears", so the new block starts there and takes over the
    // item's block format, its list included.
    cursor.clearSelection();
    cursor.insertBlock();
    cursor.insertText(QStringLiteral("plums"));
    QTextBlock leeks = blockWith(*document, QStringLiteral("leeks"));
    // Takes the paragraph out through Qt's own list, as an editor command would, so the converter
    // has to notice that the block no longer belongs to a list even though its original style
    // names two.
    leeks.textList()->remove(leeks);
    AttributedString back = converter.attributedString(*document);
    EXPECT_EQ(listsAt(back, QStringLiteral("plums")), (QStringList{"{disc}", "{decimal}."}));
    EXPECT_EQ(blockWith(*document, QStringLiteral("plums")).textList()->itemText(
                  blockWith(*document, QStringLiteral("plums"))),
              QStringLiteral("3."));
    EXPECT_EQ(listsAt(back, QStringLiteral("leeks")), QStringList{});
    const auto &leeksStyle = back.attributesAt(int(back.string().indexOf(u"leeks"))).paragraphStyle;
    ASSERT_TRUE(leeksStyle);
    // Without a marker there is nothing for the first line to make room for, so the hanging indent
    // has to go and both indents are equal.
    EXPECT_EQ(leeksStyle->firstLineHeadIndent, leeksStyle->headIndent) << "its first line stays where it was";
    EXPECT_EQ(listsAt(back, QStringLiteral("apples")), (QStringList{"{disc}", "{decimal}."}));

    // Two more numbered items pasted after "plums" join its list and go on counting; undo takes
    // them out again.
    const qsizetype from = note.string().indexOf(u"apples");
    const AttributedString items = note.attributedSubstring({from, qsizetype(QStringLiteral("apples\npears\n").size())});
    cursor = document->find(QStringLiteral("plums"));
    cursor.clearSelection();
    cursor.insertBlock();
    converter.insertAttributedString(cursor, items);
    // After the insertion the paragraphs from the first "apples" on are apples, pears, plums,
    // apples, pears, so four steps lead to the second "pears". Searching for the word would find
    // the earlier one.
    const QTextBlock pasted = blockWith(*document, QStringLiteral("apples")).next().next().next().next();
    ASSERT_TRUE(pasted.textList());
    EXPECT_EQ(pasted.text(), QStringLiteral("pears"));
    EXPECT_EQ(pasted.textList(), blockWith(*document, QStringLiteral("apples")).textList());
    EXPECT_EQ(pasted.textList()->itemText(pasted), QStringLiteral("5."));
    // A single undo must remove the whole insertion. Counting "apples" shows this, since the
    // pasted text contained the word a second time.
    document->undo();
    back = converter.attributedString(*document);
    EXPECT_EQ(back.string().count(u"apples"), 1);
}

// Inserted text whose first paragraph makes up the start of the paragraph it lands in keeps its
// own paragraph style (a pasted list item stays one); inserted inside a paragraph it joins it.
TEST_F(TextDocumentConverterTest, InsertedParagraphKeepsItsStyleWhereItStartsTheParagraph)
{
    TextAttributes item;
    item.paragraphStyle = paragraph([](ParagraphStyle &p) {
        p.textLists = {TextList{}};
        p.headIndent = 36;
    });
    const AttributedString oneItem(QStringLiteral("milk"), item);
    const AttributedString twoItems(QStringLiteral("milk\neggs"), item);
    // The position is where the insertion starts. At 2, "a\n\nb" has its empty paragraph and
    // "a\nbread" the start of "bread"; at 4 the cursor is between "br" and "ead". With two items
    // the break inside the inserted text separates "milk" from what follows, whereas a single item
    // at the start of "bread" gives "milkbread", which stays a plain paragraph.
    const struct {
        const char *name;
        const char *target;
        int at;
        AttributedString inserted;
        bool listed;
    } cases[] = {
        {"into an empty paragraph", "a\n\nb", 2, oneItem, true},
        {"at a paragraph's start, breaking it", "a\nbread", 2, twoItems, true},
        {"at a paragraph's start, without a break", "a\nbread", 2, oneItem, false},
        {"inside a paragraph", "a\nbread", 4, twoItems, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto document = converter.createTextDocument(AttributedString(QString::fromUtf8(c.target)));
        QTextCursor cursor(document.get());
        cursor.setPosition(c.at);
        converter.insertAttributedString(cursor, c.inserted);
        // The inserted text begins at this position, so the block found here is the one that
        // contains "milk", whether it stands alone or was joined to existing text.
        const QTextBlock block = document->findBlock(c.at);
        EXPECT_EQ(block.textList() != nullptr, c.listed);
        const AttributedString back = converter.attributedString(*document);
        // The Qt list shows what the editor displays and this check shows what would be stored.
        // The two have to agree, or a pasted item would look different once the text is converted
        // back.
        EXPECT_EQ(listsAt(back, QStringLiteral("milk")).size(), c.listed ? 1 : 0);
    }
}
