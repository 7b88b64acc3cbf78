// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/documents/ktwindowcontroller.h"

#include "core/documents/ktdocument.h"

// Ties a controller to its document through a weak pointer and passes layout and tab updates on to
// its host; without a host they do nothing.
KTWindowController::KTWindowController(KTDocument *document) : m_document(document) {}

KTWindowController::~KTWindowController() = default;

KTDocument *KTWindowController::document() const
{
    return m_document.data();
}

void KTWindowController::updateLayout()
{
    if (m_host)
        m_host->updateLayout();
}

void KTWindowController::updateHeaderWindow()
{
    if (m_host)
        m_host->updateHeaderWindow();
}
