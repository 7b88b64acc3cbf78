// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class KTPrintOperation;

/// The print panel of a note: paper, orientation and page range, with a "Text" tab that offers the
/// header and footer (name, date, page numbers) and rewrapping the contents to the page. False when
/// the user cancels.
bool runPrintPanel(KTPrintOperation &operation);
