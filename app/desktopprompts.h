// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Core's questions and notices as the desktop shows them: message boxes, and the folder-access
// window.

#include "core/userprompts.h"

#include <QHash>
#include <QPointer>

class QMessageBox;
class KTAliasSolverWindowController;

/// Sets a message box above the preferences, the folded tabs and the unfolded notes, which stand
/// above normal windows: at the normal level it would open unseen behind them (and, when modal,
/// leave the program waiting on a box no one can see). The keyboard focus is left as it is.
void placeAbovePreferences(QMessageBox &box);

class DesktopPrompts final : public UserPrompts
{
public:
    DesktopPrompts();
    ~DesktopPrompts() override;
    DesktopPrompts(const DesktopPrompts &) = delete;
    DesktopPrompts &operator=(const DesktopPrompts &) = delete;

    /// A modal message box; window-modal on the alert's window when it has one.
    int ask(const KTAlert &alert) override;
    /// A box that does not take the keyboard from the note being typed in; one per text.
    void notify(const QString &message, const QString &informativeText) override;
    /// A box above the preferences and the notes, not modal, so the menu or window it came from
    /// stays usable.
    void showError(const QString &message, const QString &informativeText) override;
    /// The window over the shared grants, made on first use.
    void openFolderAccess(const QString &path) override;

private:
    QHash<QString, QPointer<QMessageBox>> m_notices;
    QPointer<KTAliasSolverWindowController> m_accessWindow;
};
