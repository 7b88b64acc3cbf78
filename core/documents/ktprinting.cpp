// SPDX-License-Identifier: GPL-3.0-or-later
// Printing a note: the page setup, the laid-out text and the print panel.
#include "core/documents/documentslog.h"
#include "core/documents/ktdocument.h"
#include "platform/text/textdocumentconverter.h"

#include <QAbstractTextDocumentLayout>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QTextDocument>

#include <algorithm>

namespace {

constexpr double kMargin = 72.0;

} // namespace

KTPrintOperation::KTPrintOperation(std::unique_ptr<QPrinter> printer, std::unique_ptr<QTextDocument> text,
                                   double layoutWidth)
    : m_printer(std::move(printer)), m_text(std::move(text)), m_layoutWidth(layoutWidth)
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
    if (!m_printer->isValid()) {
        qCWarning(lcDocuments) << "cannot print: no valid printer";
        return false;
    }
    if (m_rewrap || m_layoutWidth <= 0) {
        // With no page size of its own the document is paginated to the printer's page (the text
        // wrapped to its width) and numbered at the foot of each page.
        m_text->setPageSize(QSizeF());
    } else {
        // Pages of the on-screen width and the paper's shape, which printing scales onto the paper.
        const QRectF page = m_printer->pageLayout().paintRectPoints();
        m_text->setPageSize(QSizeF(m_layoutWidth, m_layoutWidth * page.height() / std::max(1.0, page.width())));
    }
    m_text->print(m_printer.get());
    return true;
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
    return std::make_unique<KTPrintOperation>(std::move(printer), std::move(view), m_model->windowSize().width);
}
