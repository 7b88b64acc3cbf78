// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/printpanel.h"

#include "core/documents/ktdocument.h"

#include <QCheckBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QVBoxLayout>

// Runs a modal print dialog on the operation's own printer and adds a tab with two check boxes for
// the note's options. The boxes start from the operation's current values. They are written back
// only after the dialog is accepted, so cancelling leaves both options as they were.
bool runPrintPanel(KTPrintOperation &operation)
{
    QPrintDialog panel(&operation.printer());
    panel.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintPageRange
                     | QAbstractPrintDialog::PrintShowPageSize | QAbstractPrintDialog::PrintCollateCopies);
    // The job keeps the file's name; the panel names the note as the rest of the program does.
    panel.setWindowTitle(operation.title());
    auto *accessory = new QWidget;
    // The print dialog labels an option tab with the window title of its widget.
    accessory->setWindowTitle(QObject::tr("Text"));
    auto *headerAndFooter = new QCheckBox(QObject::tr("Print header and footer"), accessory);
    headerAndFooter->setObjectName(QStringLiteral("headerAndFooter"));
    headerAndFooter->setToolTip(QObject::tr("The note's name and the date at the top of each page, the page number at its foot"));
    headerAndFooter->setChecked(operation.printsHeaderAndFooter());
    auto *rewrap = new QCheckBox(QObject::tr("Rewrap contents to fit page"), accessory);
    rewrap->setObjectName(QStringLiteral("rewrap"));
    rewrap->setChecked(operation.rewrapsContents());
    auto *layout = new QVBoxLayout(accessory);
    layout->addWidget(headerAndFooter);
    layout->addWidget(rewrap);
    layout->addStretch();
    // The panel owns the tab.
    panel.setOptionTabs({accessory});
    // exec() returns when the dialog closes, but `panel` lives until the function ends, so its
    // check boxes can still be read below.
    if (panel.exec() != QDialog::Accepted)
        return false;
    operation.setPrintsHeaderAndFooter(headerAndFooter->isChecked());
    operation.setRewrapsContents(rewrap->isChecked());
    return true;
}
