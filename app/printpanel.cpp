// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/printpanel.h"

#include "core/documents/ktdocument.h"

#include <QCheckBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QVBoxLayout>

bool runPrintPanel(KTPrintOperation &operation)
{
    QPrintDialog panel(&operation.printer());
    panel.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintPageRange
                     | QAbstractPrintDialog::PrintShowPageSize | QAbstractPrintDialog::PrintCollateCopies);
    panel.setWindowTitle(operation.printer().docName());
    auto *accessory = new QWidget;
    accessory->setWindowTitle(QObject::tr("Text"));
    auto *rewrap = new QCheckBox(QObject::tr("Rewrap contents to fit page"), accessory);
    rewrap->setChecked(operation.rewrapsContents());
    auto *layout = new QVBoxLayout(accessory);
    layout->addWidget(rewrap);
    layout->addStretch();
    // The panel owns the tab.
    panel.setOptionTabs({accessory});
    if (panel.exec() != QDialog::Accepted)
        return false;
    operation.setRewrapsContents(rewrap->isChecked());
    return true;
}
