// SPDX-License-Identifier: GPL-3.0-or-later
// Printing a note: the page setup, the laid-out text and the print panel.
#include "core/documents/documentslog.h"
#include "core/documents/ktdocument.h"
#include "platform/data/bundle.h"
#include "platform/text/textdocumentconverter.h"

#include <QAbstractTextDocumentLayout>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QRawFont>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextList>

#include <algorithm>
#include <limits>
#include <map>
#include <tuple>

namespace {

constexpr double kMargin = 72.0;
/// Size of the header's and footer's type, in points.
constexpr double kHeaderFontSize = 9.0;

QString localized(const QString &key)
{
    return platform::Bundle::main().localizedString(key);
}

// Calls `visit` with every line of `text`, its top and its block's background.
template<typename Visit>
void forEachLine(QTextDocument &text, Visit visit)
{
    for (QTextBlock block = text.begin(); block.isValid(); block = block.next()) {
        const QTextLayout &lines = *block.layout();
        for (int i = 0; i < lines.lineCount(); ++i) {
            const QTextLine line = lines.lineAt(i);
            visit(block, lines, line, lines.position().y() + line.y());
        }
    }
}

// Where each page begins in the laid-out text: a line that would cross the foot of a page begins
// the next one, so every line is printed whole, on exactly one page.
QList<double> pageTops(QTextDocument &text, double pageHeight)
{
    QList<double> tops{0.0};
    forEachLine(text, [&](const QTextBlock &, const QTextLayout &, const QTextLine &line, double top) {
        if (top + line.height() > tops.last() + pageHeight && top > tops.last())
            tops.append(top);
    });
    return tops;
}

// Multiplies the paragraphs' side margins and first-line indents by `factor`. The layout scales
// fonts, pictures, list indents, tab stops, line heights and the space above and below a paragraph
// to its paint device by itself, but takes these as they are, in the screen pixels the text was
// made in.
void scaleParagraphLengths(QTextDocument &text, double factor)
{
    for (QTextBlock block = text.begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        format.setLeftMargin(format.leftMargin() * factor);
        format.setRightMargin(format.rightMargin() * factor);
        format.setTextIndent(format.textIndent() * factor);
        QTextCursor(block).setBlockFormat(format);
    }
}

// The marker of a list item before the first line of its block, in the paragraph's indent: the
// number as text, a bullet as the shape the editor draws.
void drawListMarker(QPainter &painter, const QTextBlock &block, const QTextLayout &lines, const QTextLine &first)
{
    QTextList *list = block.textList();
    if (!list)
        return;
    QFont font = block.charFormat().font();
    QPaintDevice *device = block.document()->documentLayout()->paintDevice();
    if (device)
        font = QFont(font, device);
    const QFontMetricsF metrics(font);
    const QTextListFormat::Style style = list->format().style();
    const bool bullet = style == QTextListFormat::ListDisc || style == QTextListFormat::ListCircle
                        || style == QTextListFormat::ListSquare;
    const QString number = bullet ? QString() : list->itemText(block);
    const QSizeF size = bullet ? QSizeF(metrics.lineSpacing() / 3, metrics.lineSpacing() / 3)
                               : QSizeF(metrics.horizontalAdvance(number), metrics.height());
    const QRectF textRect = first.naturalTextRect().translated(lines.position());
    const bool rightToLeft = block.textDirection() == Qt::RightToLeft;
    const double gap = metrics.horizontalAdvance(u' ');
    const double x = rightToLeft ? textRect.right() + gap : textRect.left() - gap - size.width();
    const QRectF marker(QPointF(x, textRect.top() + (metrics.height() - size.height()) / 2), size);
    const QBrush ink = block.charFormat().foreground().style() == Qt::NoBrush ? QBrush(Qt::black)
                                                                              : block.charFormat().foreground();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    switch (style) {
    case QTextListFormat::ListDisc:
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink);
        painter.drawEllipse(marker);
        break;
    case QTextListFormat::ListCircle:
        painter.setPen(QPen(ink, metrics.lineWidth()));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(marker);
        break;
    case QTextListFormat::ListSquare:
        painter.fillRect(marker, ink);
        break;
    default:
        painter.setFont(font);
        painter.setPen(QPen(ink, 0));
        painter.drawText(QPointF(marker.left(), textRect.top() + first.ascent()), number);
        break;
    }
    painter.restore();
}

// Pictures of the glyphs of colour fonts (emoji: a checklist's boxes). The PDF output embeds such a
// font but draws none of its bitmap glyphs, so each is painted as an image at the printer's
// resolution over the (invisible, still searchable) text. One image per glyph and size, so a
// checklist's boxes share one picture in the file.
class ColourGlyphs
{
public:
    void draw(QPainter &painter, const QTextLine &line, QPointF position)
    {
        for (const QGlyphRun &run : line.glyphRuns()) {
            const QRawFont font = run.rawFont();
            if (!isColour(font))
                continue;
            const QList<quint32> indexes = run.glyphIndexes();
            const QList<QPointF> positions = run.positions();
            for (qsizetype i = 0; i < indexes.size() && i < positions.size(); ++i) {
                const QImage &picture = image(font, indexes[i]);
                if (picture.isNull())
                    continue;
                const QRectF bounds = font.boundingRect(indexes[i]);
                painter.drawImage(QRectF(position + positions[i] + bounds.topLeft(), QSizeF(picture.size()) / kOversampling),
                                  picture);
            }
        }
    }

private:
    using Key = std::tuple<QString, QString, double, quint32>;

    bool isColour(const QRawFont &font)
    {
        const QString key = font.familyName() + u'\n' + font.styleName();
        auto found = m_colour.find(key);
        if (found == m_colour.end()) {
            const bool colour = !font.fontTable("CBDT").isEmpty() || !font.fontTable("sbix").isEmpty()
                                || !font.fontTable("COLR").isEmpty();
            found = m_colour.emplace(key, colour).first;
        }
        return found->second;
    }

    // The glyph drawn into a transparent image at twice the layout's resolution (a printer pixel
    // is a layout unit), so the bitmap's scaling stays finer than the printer's dots.
    const QImage &image(const QRawFont &font, quint32 index)
    {
        const Key key{font.familyName(), font.styleName(), font.pixelSize(), index};
        auto found = m_images.find(key);
        if (found != m_images.end())
            return found->second;
        QRawFont own = font;
        own.setPixelSize(font.pixelSize() * kOversampling);
        const QRect pixels = own.boundingRect(index).toAlignedRect();
        QImage picture;
        if (!pixels.isEmpty()) {
            picture = QImage(pixels.size(), QImage::Format_ARGB32_Premultiplied);
            picture.fill(Qt::transparent);
            QGlyphRun glyph;
            glyph.setRawFont(own);
            glyph.setGlyphIndexes({index});
            glyph.setPositions({-QPointF(pixels.topLeft())});
            QPainter painter(&picture);
            painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
            painter.setPen(Qt::black);
            painter.drawGlyphRun(QPointF(), glyph);
        }
        return m_images.emplace(key, std::move(picture)).first->second;
    }

    static constexpr double kOversampling = 2.0;
    std::map<QString, bool> m_colour;
    std::map<Key, QImage> m_images;
};

// Draws the lines that begin in [top, bottom). The document layout's own drawing would also
// emit the lines around the page, clipped but still in the file, where a reader finds them twice.
void drawLines(QPainter &painter, QTextDocument &text, double top, double bottom, ColourGlyphs &colourGlyphs)
{
    painter.setPen(Qt::black);
    QAbstractTextDocumentLayout &layout = *text.documentLayout();
    forEachLine(text, [&](const QTextBlock &block, const QTextLayout &lines, const QTextLine &line, double lineTop) {
        if (lineTop < top || lineTop >= bottom)
            return;
        const QBrush background = block.blockFormat().background();
        if (background.style() != Qt::NoBrush) {
            const QRectF bounds = layout.blockBoundingRect(block);
            painter.fillRect(QRectF(bounds.left(), lineTop, bounds.width(), line.height()), background);
        }
        if (line.lineNumber() == 0)
            drawListMarker(painter, block, lines, line);
        line.draw(&painter, lines.position());
        colourGlyphs.draw(painter, line, lines.position());
    });
}

} // namespace

KTPrintOperation::KTPrintOperation(std::unique_ptr<QPrinter> printer, std::unique_ptr<QTextDocument> text,
                                   double layoutWidth, QString title)
    : m_printer(std::move(printer)), m_text(std::move(text)), m_layoutWidth(layoutWidth), m_title(std::move(title)),
      m_date(QDateTime::currentDateTime())
{
}

KTPrintOperation::~KTPrintOperation() = default;

void KTPrintOperation::setPrintPanel(PrintPanel panel)
{
    printPanel() = std::move(panel);
}

KTPrintOperation::PrintPanel &KTPrintOperation::printPanel()
{
    static PrintPanel panel;
    return panel;
}

bool KTPrintOperation::run(bool showPanel)
{
    if (showPanel) {
        if (const PrintPanel &panel = printPanel()) {
            if (!panel(*this))
                return false;
        } else {
            qCDebug(lcDocuments) << "no print panel; printing as set up";
        }
    }
    return print();
}

bool KTPrintOperation::print()
{
    QPrinter &printer = *m_printer;
    if (!printer.isValid()) {
        qCWarning(lcDocuments) << "cannot print: no valid printer";
        return false;
    }
    // The pages are laid out here, margins included: the printer's own paint rectangle would add
    // whatever the driver thinks a margin is.
    const QPageLayout page = printer.pageLayout();
    const int dpi = printer.resolution();
    const QRectF paper = page.fullRectPixels(dpi);
    const QMargins margins = page.marginsPixels(dpi);
    const QRectF body = paper.adjusted(margins.left(), margins.top(), -margins.right(), -margins.bottom());
    if (body.width() <= 0 || body.height() <= 0) {
        qCWarning(lcDocuments) << "cannot print: the margins leave no room on the page";
        return false;
    }
    printer.setFullPage(true);

    // Laid out for the printer, in its pixels: fonts, pictures and indents keep their size in points.
    QTextDocument &text = *m_text;
    text.setDocumentMargin(0);
    text.documentLayout()->setPaintDevice(&printer);
    // The converter's lengths are in pixels of 96 an inch.
    const double lengthScale = dpi / 96.0;
    if (lengthScale != m_lengthScale) {
        scaleParagraphLengths(text, lengthScale / m_lengthScale);
        m_lengthScale = lengthScale;
    }
    const double screenWidth = m_layoutWidth * dpi / 72.0;
    const bool rewrap = m_rewrap || screenWidth <= 0;
    // The on-screen lines keep their breaks; lines wider than the page are made smaller to fit it.
    const double scale = rewrap ? 1.0 : std::min(1.0, body.width() / screenWidth);
    const QSizeF pageSize(rewrap ? body.width() : screenWidth, body.height() / scale);
    // Not paginated by the layout, which lets a paragraph's first line cross the foot of a page.
    text.setTextWidth(pageSize.width());
    (void)text.documentLayout()->documentSize(); // lays the whole text out now
    const QList<double> tops = pageTops(text, pageSize.height());
    m_pageCount = int(tops.size());

    int first = 1;
    int last = m_pageCount;
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        first = std::max(1, printer.fromPage());
        last = std::min(m_pageCount, printer.toPage() > 0 ? printer.toPage() : m_pageCount);
    }
    if (first > last) {
        qCWarning(lcDocuments) << "nothing to print: the note has" << m_pageCount << "pages";
        return false;
    }
    const int copies = printer.supportsMultipleCopies() ? 1 : std::max(1, printer.copyCount());

    QPainter painter;
    if (!painter.begin(&printer)) {
        qCWarning(lcDocuments) << "cannot print: the printer did not start";
        return false;
    }
    QFont small = text.defaultFont();
    small.setPointSizeF(kHeaderFontSize);
    const QFontMetricsF metrics(small, &printer);
    const QString date = QLocale().toString(m_date, QLocale::ShortFormat);

    ColourGlyphs colourGlyphs;
    bool firstSheet = true;
    for (int copy = 0; copy < copies; ++copy) {
        for (int number = first; number <= last; ++number) {
            if (!firstSheet && !printer.newPage()) {
                qCWarning(lcDocuments) << "printing stopped: the printer took no further page";
                painter.end();
                return false;
            }
            firstSheet = false;

            painter.save();
            painter.translate(body.topLeft());
            painter.scale(scale, scale);
            const double top = tops[number - 1];
            painter.translate(0, -top);
            drawLines(painter, text, top, number < m_pageCount ? tops[number] : std::numeric_limits<double>::infinity(),
                      colourGlyphs);
            painter.restore();

            if (m_headerAndFooter) {
                painter.setFont(small);
                painter.setPen(Qt::black);
                const QRectF top(body.left(), paper.top(), body.width(), margins.top());
                const double dateWidth = metrics.horizontalAdvance(date);
                const double nameWidth = std::max(0.0, body.width() - dateWidth - metrics.averageCharWidth() * 4);
                painter.drawText(top, Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(m_title, Qt::ElideMiddle, nameWidth));
                painter.drawText(top, Qt::AlignRight | Qt::AlignVCenter, date);
                const QRectF foot(body.left(), body.bottom(), body.width(), margins.bottom());
                painter.drawText(foot, Qt::AlignHCenter | Qt::AlignVCenter,
                                 localized(QStringLiteral("Page %1 of %2")).arg(number).arg(m_pageCount));
            }
        }
    }
    return painter.end();
}

QPrinter &KTDocument::printInfo()
{
    if (!m_printInfo) {
        m_printInfo = std::make_unique<QPrinter>(QPrinter::HighResolution);
        m_printInfo->setPageMargins(QMarginsF(kMargin, kMargin, kMargin, kMargin), QPageLayout::Point);
    }
    return *m_printInfo;
}

std::unique_ptr<KTPrintOperation> KTDocument::printOperationWithSettings(const QVariantMap &settings,
                                                                          platform::DocumentError *error)
{
    if (!m_model) {
        if (error)
            *error = {platform::NSCocoaErrorDomain, platform::NSFileWriteUnknownError, QStringLiteral("nothing to print")};
        return nullptr;
    }
    const QPrinter &info = printInfo();
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setPageLayout(info.pageLayout());
    printer->setCopyCount(info.copyCount());
    if (settings.contains(QStringLiteral("copies")))
        printer->setCopyCount(std::max(1, settings.value(QStringLiteral("copies")).toInt()));
    if (settings.contains(QStringLiteral("orientation")))
        printer->setPageOrientation(settings.value(QStringLiteral("orientation")).toString() == QLatin1String("landscape")
                                        ? QPageLayout::Landscape
                                        : QPageLayout::Portrait);
    if (settings.contains(QStringLiteral("paperSize")))
        printer->setPageSize(QPageSize(QPageSize::PageSizeId(settings.value(QStringLiteral("paperSize")).toInt())));
    if (settings.contains(QStringLiteral("outputFileName"))) {
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(settings.value(QStringLiteral("outputFileName")).toString());
    }
    QString path = fileURL().toLocalFile();
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    printer->setDocName(QFileInfo(path).fileName());

    const platform::AttributedString text = m_model->attributedString().value_or(platform::AttributedString());
    // The job paginates its own copy to the page width; the document keeps the text as laid out on
    // screen, at the note's width, as its last print view.
    std::unique_ptr<QTextDocument> view = platform::TextDocumentConverter().createTextDocument(text);
    m_printView = platform::TextDocumentConverter().createTextDocument(text);
    m_printView->setTextWidth(m_model->windowSize().width);
    return std::make_unique<KTPrintOperation>(std::move(printer), std::move(view), m_model->windowSize().width,
                                              displayName());
}
