// SPDX-License-Identifier: GPL-3.0-or-later
// Printing a note to PDF and reading the pages back with pdftotext: where the words stand, which
// header and footer lines are printed, and how many pages the text takes.
#include "tests/core/documents/documenttestsupport.h"

#include "platform/text/rtfwriter.h"

#include <QHash>
#include <QImage>
#include <QPageLayout>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextDocument>

namespace {

using platform::AttributedString;

struct Word {
    QString text;
    QRectF box; // points, y down from the top of the page
};
struct Page {
    QSizeF size;
    QList<Word> words;
    [[nodiscard]] QStringList texts() const
    {
        QStringList list;
        for (const Word &word : words)
            list << word.text;
        return list;
    }
};

// The words of every page, as pdftotext places them.
QList<Page> readPdf(const QString &pdf)
{
    QProcess tool;
    tool.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    if (!tool.waitForFinished(30000) || tool.exitCode() != 0)
        return {};
    const QString html = QString::fromUtf8(tool.readAllStandardOutput());
    static const QRegularExpression tag(
        QStringLiteral(R"re(<page width="([\d.]+)" height="([\d.]+)">|<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
    QList<Page> pages;
    for (const QRegularExpressionMatch &m : tag.globalMatch(html)) {
        if (!m.captured(1).isEmpty()) {
            pages.append({QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()), {}});
        } else if (!pages.isEmpty()) {
            const QPointF topLeft(m.captured(3).toDouble(), m.captured(4).toDouble());
            const QPointF bottomRight(m.captured(5).toDouble(), m.captured(6).toDouble());
            pages.last().words.append({m.captured(7), QRectF(topLeft, bottomRight)});
        }
    }
    return pages;
}

// Paragraphs of numbered words, so that every word printed can be told from the header's.
QString longText(int paragraphs)
{
    QStringList lines;
    for (int p = 0; p < paragraphs; ++p) {
        QStringList words;
        for (int w = 0; w < 24; ++w)
            words << QStringLiteral("w%1x%2").arg(p).arg(w);
        lines << words.join(u' ');
    }
    return lines.join(u'\n');
}

bool isBodyWord(const Word &word)
{
    static const QRegularExpression body(QStringLiteral(R"(^w\d+x\d+$)"));
    return body.match(word.text).hasMatch();
}

// The first page of a PDF as pdftoppm draws it, a pixel a point.
QImage pageImage(const QString &pdf)
{
    QProcess tool;
    const QString out = pdf + QStringLiteral("-page");
    tool.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-png"),
                                            QStringLiteral("-singlefile"), pdf, out});
    if (!tool.waitForFinished(30000) || tool.exitCode() != 0)
        return {};
    return QImage(out + QStringLiteral(".png"));
}

// The pixels inside `box` (points) darker than `lighter`, bounded; empty when there are none.
QRect inkBounds(const QImage &page, const QRectF &box, int lighter = 128)
{
    const QRect pixels = box.toAlignedRect().intersected(page.rect());
    QRect ink;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x)
            if (qGray(page.pixel(x, y)) < lighter)
                ink |= QRect(x, y, 1, 1);
    return ink;
}

// True when some pixel inside `box` (points) is dark.
bool inkIn(const QImage &page, const QRectF &box)
{
    return !inkBounds(page, box).isEmpty();
}

class NotePrinting : public DocumentTest
{
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    }
    // "Shopping list.rtf" holding `text`, its note `noteWidth` points wide.
    std::unique_ptr<KTDocument> openNote(const QString &text, double noteWidth)
    {
        skptest::writeFile(path(QStringLiteral("Shopping list.rtf")), platform::writeRtf(AttributedString(text)));
        std::unique_ptr<KTDocument> document = open(QStringLiteral("Shopping list.rtf"));
        if (document)
            document->model()->setWindowSize({noteWidth, 400});
        return document;
    }
    // Prints the note to a PDF in the chosen modes and reads it back.
    QList<Page> print(KTDocument &document, bool rewrap, bool headerAndFooter, int *pageCount = nullptr)
    {
        const QString pdf = path(QStringLiteral("out-%1-%2.pdf").arg(rewrap).arg(headerAndFooter));
        std::unique_ptr<KTPrintOperation> operation =
            document.printOperationWithSettings({{QStringLiteral("outputFileName"), pdf}});
        if (!operation)
            return {};
        operation->setRewrapsContents(rewrap);
        operation->setPrintsHeaderAndFooter(headerAndFooter);
        if (!operation->run(false))
            return {};
        if (pageCount)
            *pageCount = operation->pageCount();
        return readPdf(pdf);
    }
};

TEST_F(NotePrinting, TheJobIsNamedAfterTheFileAndUsesThePageSetup)
{
    auto document = openNote(QStringLiteral("Print me"), 300);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->printInfo().pageLayout().margins(QPageLayout::Point), QMarginsF(72, 72, 72, 72));

    std::unique_ptr<KTPrintOperation> operation = document->printOperationWithSettings(
        {{QStringLiteral("outputFileName"), path(QStringLiteral("out.pdf"))},
         {QStringLiteral("orientation"), QStringLiteral("landscape")}});
    ASSERT_NE(operation, nullptr);
    EXPECT_EQ(operation->printer().docName(), QStringLiteral("Shopping list.rtf"));
    EXPECT_EQ(operation->title(), QStringLiteral("Shopping list"));
    EXPECT_EQ(operation->printer().pageLayout().orientation(), QPageLayout::Landscape);
    EXPECT_EQ(operation->textDocument().toPlainText(), QStringLiteral("Print me"));
    EXPECT_TRUE(operation->rewrapsContents());
    EXPECT_FALSE(operation->printsHeaderAndFooter());
    ASSERT_TRUE(operation->run(false));

    const QList<Page> pages = readPdf(path(QStringLiteral("out.pdf")));
    ASSERT_EQ(pages.size(), 1);
    EXPECT_GT(pages[0].size.width(), pages[0].size.height()); // landscape
    EXPECT_EQ(pages[0].texts(), (QStringList{QStringLiteral("Print"), QStringLiteral("me")}));
}

// Every mode keeps 72-point margins around the text, and prints the header and footer exactly
// when asked.
TEST_F(NotePrinting, MarginsAndPageNumbersInEveryMode)
{
    auto document = openNote(longText(60), 300);
    ASSERT_NE(document, nullptr);
    for (const bool rewrap : {true, false}) {
        for (const bool headerAndFooter : {false, true}) {
            SCOPED_TRACE(testing::Message() << "rewrap " << rewrap << ", header and footer " << headerAndFooter);
            int pageCount = 0;
            const QList<Page> pages = print(*document, rewrap, headerAndFooter, &pageCount);
            ASSERT_GE(pages.size(), 2);
            EXPECT_EQ(pages.size(), pageCount);

            // The first word stands at the corner of the margins.
            const Word &first = *std::find_if(pages[0].words.begin(), pages[0].words.end(), isBodyWord);
            EXPECT_EQ(first.text, QStringLiteral("w0x0"));
            EXPECT_NEAR(first.box.left(), 72.0, 0.5);
            EXPECT_NEAR(first.box.top(), 72.0, 4.0); // the line's leading above the letters
            EXPECT_GE(first.box.top(), 72.0);

            int pageNumber = 0;
            for (const Page &page : pages) {
                ++pageNumber;
                const QRectF body(72, 72, page.size.width() - 144, page.size.height() - 144);
                QStringList outside;
                for (const Word &word : page.words) {
                    if (isBodyWord(word)) {
                        EXPECT_TRUE(body.adjusted(-0.5, -0.5, 0.5, 0.5).contains(word.box))
                            << word.text.toStdString() << " on page " << pageNumber << " at " << word.box.left() << ","
                            << word.box.top() << " " << word.box.right() << "," << word.box.bottom();
                        if (!rewrap) { // the on-screen lines: no wider than the 300-point note
                            EXPECT_LE(word.box.right(), 72 + 300 + 0.5) << word.text.toStdString();
                        }
                    } else {
                        outside << word.text;
                        EXPECT_FALSE(body.intersects(word.box)) << word.text.toStdString();
                    }
                }
                if (!headerAndFooter) {
                    EXPECT_TRUE(outside.isEmpty()) << outside.join(u' ').toStdString();
                    continue;
                }
                // The name at the top left, the page's number at its foot.
                ASSERT_GE(outside.size(), 6);
                EXPECT_EQ(outside.mid(0, 2), (QStringList{QStringLiteral("Shopping"), QStringLiteral("list")}));
                const QStringList footer{QStringLiteral("Page"), QString::number(pageNumber), QStringLiteral("of"),
                                         QString::number(pages.size())};
                EXPECT_EQ(outside.mid(outside.size() - 4), footer);
                for (const Word &word : page.words) {
                    if (word.text == QLatin1String("Shopping")) {
                        EXPECT_LT(word.box.bottom(), 72.0);
                    }
                    if (word.text == QLatin1String("Page")) {
                        EXPECT_GT(word.box.top(), page.size.height() - 72.0);
                    }
                }
            }
        }
    }
}

// Re-wrapped lines fill the page's width; kept lines stay as narrow as the note, so the same text
// takes more pages. A note wider than the page is made smaller to fit between the margins.
TEST_F(NotePrinting, RewrapDecidesTheLinesAndSoThePages)
{
    auto document = openNote(longText(60), 300);
    ASSERT_NE(document, nullptr);
    const QList<Page> rewrapped = print(*document, true, false);
    const QList<Page> kept = print(*document, false, false);
    ASSERT_FALSE(rewrapped.isEmpty());
    ASSERT_FALSE(kept.isEmpty());
    EXPECT_GT(kept.size(), rewrapped.size()) << "re-wrapped " << rewrapped.size() << " pages, kept " << kept.size();
    double widest = 0;
    for (const Word &word : rewrapped[0].words)
        widest = std::max(widest, word.box.right());
    EXPECT_GT(widest, 72 + 300 + 50); // past the note's width, up to the right margin

    document->model()->setWindowSize({2000, 400});
    const QList<Page> wide = print(*document, false, false);
    ASSERT_FALSE(wide.isEmpty());
    // The first line of the note holds all 24 words of its paragraph, within the margins.
    const Page &page = wide[0];
    int onFirstLine = 0;
    for (const Word &word : page.words) {
        EXPECT_LE(word.box.right(), page.size.width() - 72 + 0.5) << word.text.toStdString();
        if (std::abs(word.box.top() - page.words[0].box.top()) < 1)
            ++onFirstLine;
    }
    EXPECT_EQ(onFirstLine, 24);
}

// A list prints as the editor shows it: each item's marker before it, the items indented from
// the text around them by the paragraph's indent, in points on the page whatever the printer's
// resolution; so does an indented paragraph.
TEST_F(NotePrinting, ListMarkersAndIndentsKeepTheirPlaceInPoints)
{
    const QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl\\f0\\fswiss Helvetica;}"
                           "{\\*\\listtable{\\list\\listtemplateid1\\listhybrid{\\listlevel\\levelnfc23\\levelnfcn23"
                           "\\leveljc0\\leveljcn0\\levelfollow0\\levelstartat1\\levelspace360\\levelindent0"
                           "{\\*\\levelmarker \\{disc\\}}{\\leveltext\\leveltemplateid1\\'01\\uc0\\u8226 ;}{\\levelnumbers;}"
                           "\\fi-360\\li720\\lin720 }{\\listname ;}\\listid1}"
                           "{\\list\\listtemplateid2\\listhybrid{\\listlevel\\levelnfc0\\levelnfcn0\\leveljc0\\leveljcn0"
                           "\\levelfollow0\\levelstartat1\\levelspace360\\levelindent0{\\*\\levelmarker \\{decimal\\}.}"
                           "{\\leveltext\\leveltemplateid2\\'02\\'00.;}{\\levelnumbers\\'01;}\\fi-360\\li720\\lin720 }"
                           "{\\listname ;}\\listid2}}"
                           "{\\*\\listoverridetable{\\listoverride\\listid1\\listoverridecount0\\ls1}"
                           "{\\listoverride\\listid2\\listoverridecount0\\ls2}}"
                           "\\pard\\f0\\fs24 Plain\\\n"
                           "\\pard\\li720\\fi-720\\ls1\\ilvl0{\\listtext\t\\uc0\\u8226 \t}alpha\\\n"
                           "{\\listtext\t\\uc0\\u8226 \t}beta\\\n"
                           "\\pard\\li720\\fi-720\\ls2\\ilvl0{\\listtext\t1.\t}gamma\\\n"
                           "{\\listtext\t2.\t}delta\\\n"
                           "\\pard\\li1440 Indented\\\n"
                           "\\pard\\fi720 Firstline\\\n"
                           "\\pard\\tx2880 tab\\tab stop\\\n"
                           "\\pard\\sb1440 Spaced}";
    skptest::writeFile(path(QStringLiteral("Shopping list.rtf")), rtf);
    std::unique_ptr<KTDocument> document = open(QStringLiteral("Shopping list.rtf"));
    ASSERT_NE(document, nullptr);
    document->model()->setWindowSize({300, 400});
    for (const bool rewrap : {true, false}) {
        SCOPED_TRACE(rewrap ? "re-wrapped" : "kept lines");
        const QList<Page> pages = print(*document, rewrap, false);
        ASSERT_EQ(pages.size(), 1);
        QHash<QString, QRectF> at;
        for (const Word &word : pages[0].words)
            at.insert(word.text, word.box);
        for (const char *word : {"Plain", "alpha", "beta", "gamma", "delta", "Indented", "1.", "2.", "Firstline", "tab", "stop", "Spaced"})
            ASSERT_TRUE(at.contains(QString::fromLatin1(word))) << word << " is not printed: "
                                                                << pages[0].texts().join(u' ').toStdString();
        const double plain = at[QStringLiteral("Plain")].left();
        EXPECT_NEAR(plain, 72, 1);
        // 36 points in from the text beside them (kept lines are printed no smaller: the note fits).
        EXPECT_NEAR(at[QStringLiteral("alpha")].left() - plain, 36, 2);
        EXPECT_NEAR(at[QStringLiteral("gamma")].left() - plain, 36, 2);
        EXPECT_NEAR(at[QStringLiteral("Indented")].left() - plain, 72, 2);
        EXPECT_NEAR(at[QStringLiteral("Firstline")].left() - plain, 36, 2);
        EXPECT_NEAR(at[QStringLiteral("stop")].left() - plain, 144, 2);
        // 72 points of space before the paragraph, on top of its line.
        EXPECT_NEAR(at[QStringLiteral("Spaced")].top() - at[QStringLiteral("tab")].top(), 72 + at[QStringLiteral("tab")].height(), 4);
        // The numbers stand before their items, in the indent.
        for (const auto &[number, item] : {std::pair{"1.", "gamma"}, std::pair{"2.", "delta"}}) {
            const QRectF marker = at[QString::fromLatin1(number)];
            const QRectF text = at[QString::fromLatin1(item)];
            EXPECT_LT(marker.right(), text.left()) << number;
            EXPECT_GT(marker.left(), plain - 1) << number;
            EXPECT_NEAR(marker.top(), text.top(), 2) << number;
        }
        // The bullets are drawn shapes, not words: ink in the indent before each bulleted item.
        const QImage page = pageImage(path(QStringLiteral("out-%1-0.pdf").arg(rewrap)));
        ASSERT_FALSE(page.isNull());
        for (const char *item : {"alpha", "beta"}) {
            const QRectF text = at[QString::fromLatin1(item)];
            EXPECT_TRUE(inkIn(page, QRectF(QPointF(plain, text.top()), QPointF(text.left() - 2, text.bottom())))) << item;
        }
    }
}

// A checklist's boxes come from the colour emoji font, whose glyphs the PDF output does not draw:
// each box is printed as a picture where it stands, as large as the text beside it.
void expectChecklistBoxesInked(const QList<Page> &pages, const QImage &page)
{
    ASSERT_EQ(pages.size(), 1);
    ASSERT_FALSE(page.isNull());
    QHash<QString, QRectF> at;
    for (const Word &word : pages[0].words)
        at.insert(word.text, word.box);
    for (const char *word : {"done", "todo", "plain"})
        ASSERT_TRUE(at.contains(QString::fromLatin1(word))) << word << ": " << pages[0].texts().join(u' ').toStdString();
    const double lineHeight = at[QStringLiteral("done")].height();
    for (const char *item : {"done", "todo"}) {
        SCOPED_TRACE(item);
        const QRectF text = at[QString::fromLatin1(item)];
        // The unchecked box is a pale square: any mark short of white counts.
        const QRect box = inkBounds(page, QRectF(QPointF(60, text.top()), QPointF(text.left() - 1, text.bottom())), 235);
        ASSERT_FALSE(box.isEmpty());
        EXPECT_GE(box.left(), 71);
        EXPECT_GT(box.height(), lineHeight * 0.6) << box.height();
        EXPECT_GT(box.width(), lineHeight * 0.6) << box.width();
        EXPECT_NEAR(box.center().y(), text.center().y(), lineHeight / 3);
        // Clear of the word after it.
        EXPECT_TRUE(inkBounds(page, QRectF(QPointF(text.left() - 1.5, text.top()), QPointF(text.left() - 0.5, text.bottom())), 235).isEmpty());
    }
    // Nothing is drawn before a line without a box.
    const QRectF plain = at[QStringLiteral("plain")];
    EXPECT_NEAR(plain.left(), 72, 1);
    EXPECT_TRUE(inkBounds(page, QRectF(QPointF(60, plain.top()), QPointF(plain.left() - 1, plain.bottom())), 235).isEmpty());
}

// One print a test: after a first PDF in the process, later layouts give the emoji font's glyphs a
// narrower advance (a font-engine fault of its own, outside these pictures).
TEST_F(NotePrinting, ChecklistBoxesAreInkedWhereTheyStandInReWrappedLines)
{
    auto document = openNote(QStringLiteral("\u2705 done\n\u2B1C todo\nplain"), 300);
    ASSERT_NE(document, nullptr);
    const QList<Page> pages = print(*document, true, false);
    expectChecklistBoxesInked(pages, pageImage(path(QStringLiteral("out-1-0.pdf"))));
}

TEST_F(NotePrinting, ChecklistBoxesAreInkedWhereTheyStandInKeptLines)
{
    auto document = openNote(QStringLiteral("\u2705 done\n\u2B1C todo\nplain"), 300);
    ASSERT_NE(document, nullptr);
    const QList<Page> pages = print(*document, false, false);
    expectChecklistBoxesInked(pages, pageImage(path(QStringLiteral("out-0-0.pdf"))));
}

} // namespace
