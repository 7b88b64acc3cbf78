// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// How core speaks to the user. Core has no windows of its own: the application registers the
// prompts that show these as dialogs, and tests register a recording stand-in.

#include <QString>
#include <QStringList>

class QWidget;

/// A question or notice core puts to the user: its texts and buttons.
struct KTAlert {
    QString message;
    QString informativeText;
    /// The button titles, the default one first and the one Escape stands for second; empty: "OK".
    QStringList buttons;
    /// Shown as a sheet on this window; null: modal for the whole application.
    QWidget *window = nullptr;
};

class UserPrompts
{
public:
    virtual ~UserPrompts();

    /// Asks and waits: the index of the button chosen.
    virtual int ask(const KTAlert &alert) = 0;
    /// A notice that does not wait and leaves the keyboard where it is; a text already shown is
    /// raised, not shown twice.
    virtual void notify(const QString &message, const QString &informativeText) = 0;
    /// The failure of a command the user chose: shown at once above every window, without
    /// blocking the one the command came from.
    virtual void showError(const QString &message, const QString &informativeText) = 0;
    /// The folder-access window; with a `path`, it also asks for the items to grant, starting there.
    virtual void openFolderAccess(const QString &path) = 0;

    /// The registered prompts. With none registered (tools, tests that never ask), each prompt is
    /// written to the log and answered with the button Escape stands for, so nothing is done
    /// that the user did not choose.
    [[nodiscard]] static UserPrompts &shared();
    /// Registers `prompts` (not owned; nullptr unregisters).
    static void setShared(UserPrompts *prompts);

    /// The answer that declines `alert`: its Escape button, or its only one.
    [[nodiscard]] static int declined(const KTAlert &alert);
};
