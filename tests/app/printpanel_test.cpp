// SPDX-License-Identifier: GPL-3.0-or-later
// The print panel's Text tab: the header and footer and the re-wrapping are chosen apart, and
// Cancel changes nothing.
#include "app/printpanel.h"

#include "core/documents/ktdocument.h"

#include <QApplication>
#include <QCheckBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Puts a print job through the modal panel and reads its two flags back: one fresh job for each
// pairing of the check boxes, then one that is cancelled. The answer has to be queued before
// runPrintPanel is called, since that call returns only once the panel is closed.
std::unique_ptr<KTPrintOperation> operationTo(const QString &pdf)
{
    auto printer = std::make_unique<QPrinter>();
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(pdf);
    // This name has an extension and the last argument below has none, so the title check in
    // answerPanel can tell them apart.
    printer->setDocName(QStringLiteral("Groceries.rtfd"));
    return std::make_unique<KTPrintOperation>(std::move(printer), std::make_unique<QTextDocument>(QStringLiteral("text")),
                                              300, QStringLiteral("Groceries"));
}

// Once the panel is up, sets its two choices and presses OK (or Cancel).
void answerPanel(bool headerAndFooter, bool rewrap, bool accept)
{
    // The zero timer fires from the panel's own event loop, after this function has returned, so
    // the choices are captured by copy.
    QTimer::singleShot(0, [=] {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            auto *panel = qobject_cast<QPrintDialog *>(window);
            if (!panel || !panel->isVisible())
                continue;
            // The note's name, never its file's extension.
            EXPECT_EQ(panel->windowTitle(), QStringLiteral("Groceries"));
            auto *header = panel->findChild<QCheckBox *>(QStringLiteral("headerAndFooter"));
            auto *wrap = panel->findChild<QCheckBox *>(QStringLiteral("rewrap"));
            // Not an ASSERT, which would leave the lambda with the panel still open and
            // runPrintPanel waiting.
            EXPECT_TRUE(header && wrap);
            if (header && wrap) {
                header->setChecked(headerAndFooter);
                wrap->setChecked(rewrap);
            }
            accept ? panel->accept() : panel->reject();
            return;
        }
        ADD_FAILURE() << "no print panel shown";
    });
}

} // namespace

TEST(PrintPanel, TheTextTabChoosesTheHeaderAndFooterAndTheRewrappingApart)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The two mixed pairs would expose check boxes wired to each other's flag.
    for (const auto &[header, rewrap] : {std::pair{true, false}, std::pair{false, true}, std::pair{true, true},
                                         std::pair{false, false}}) {
        SCOPED_TRACE(testing::Message() << "header " << header << ", rewrap " << rewrap);
        std::unique_ptr<KTPrintOperation> operation = operationTo(dir.filePath(QStringLiteral("out.pdf")));
        EXPECT_FALSE(operation->printsHeaderAndFooter());
        EXPECT_TRUE(operation->rewrapsContents());
        answerPanel(header, rewrap, true);
        EXPECT_TRUE(runPrintPanel(*operation));
        EXPECT_EQ(operation->printsHeaderAndFooter(), header);
        EXPECT_EQ(operation->rewrapsContents(), rewrap);
    }

    std::unique_ptr<KTPrintOperation> operation = operationTo(dir.filePath(QStringLiteral("out.pdf")));
    // Both choices differ from the starting values false and true, so a change kept after Cancel
    // would show.
    answerPanel(true, false, false);
    EXPECT_FALSE(runPrintPanel(*operation));
    EXPECT_FALSE(operation->printsHeaderAndFooter());
    EXPECT_TRUE(operation->rewrapsContents());
}
