// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/desktopprompts.h"

#include "core/access/ktaliassolver.h"
#include "appsupport/ovmanager.h"
#include "core/ui/ktaliassolverwindowcontroller.h"
#include "platform/data/bundle.h"
#include "platform/windows/windowlevel.h"

#include <QMessageBox>
#include <QPushButton>

#include <algorithm>
#include <utility>

void placeAbovePreferences(QMessageBox &box)
{
    platform::setWindowLevel(box, platform::CGWindowLevelForKey(platform::WindowLevelKey::ModalPanel));
    platform::keepAboveRaisedWindows(box);
}

DesktopPrompts::DesktopPrompts() = default;

DesktopPrompts::~DesktopPrompts()
{
    // If the window has already gone with the grants, the pointer is null and deleting it does
    // nothing.
    delete m_accessWindow.data();
    // Emptied first: each box's end removes its entry.
    const QHash<QString, QPointer<QMessageBox>> notices = std::exchange(m_notices, {});
    // No box may outlive this object, since the handler that notify connects to each box's
    // destruction uses this.
    for (const QPointer<QMessageBox> &box : notices)
        delete box.data();
}

int DesktopPrompts::ask(const KTAlert &alert)
{
    QMessageBox box(QMessageBox::Warning, alert.message, alert.message, QMessageBox::NoButton, alert.window);
    box.setInformativeText(alert.informativeText);
    // An alert without buttons gets a single OK, so the list is never empty and first() below is
    // valid.
    const QStringList titles = alert.buttons.isEmpty()
                                   ? QStringList{platform::Bundle::main().localizedString(QStringLiteral("OK"))}
                                   : alert.buttons;
    QList<QAbstractButton *> buttons;
    // Roles go by position: of three titles the first accepts, the second rejects and the third is
    // a plain action.
    for (qsizetype i = 0; i < titles.size(); ++i)
        buttons << box.addButton(titles[i], i == 0 ? QMessageBox::AcceptRole : i == 1 ? QMessageBox::RejectRole : QMessageBox::ActionRole);
    box.setDefaultButton(qobject_cast<QPushButton *>(buttons.first()));
    if (alert.window)
        box.setWindowModality(Qt::WindowModal);
    placeAbovePreferences(box);
    box.exec();
    // When none of the listed buttons was clicked, indexOf gives -1, which is raised to 0, so the
    // caller gets the same answer as for the first button.
    return int(std::max<qsizetype>(0, buttons.indexOf(box.clickedButton())));
}

void DesktopPrompts::notify(const QString &message, const QString &informativeText)
{
    // One box per text: a failure that repeats is not stacked box on box.
    const QString key = message + u'\n' + informativeText;
    // An unknown text gives a null pointer, and so does a box that is already destroyed; either
    // way a new box is made.
    if (const QPointer<QMessageBox> shown = m_notices.value(key)) {
        shown->raise();
        return;
    }
    auto *box = new QMessageBox(QMessageBox::Warning, OVManager().displayName(), message, QMessageBox::Ok);
    box->setInformativeText(informativeText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Seen, without taking the keyboard from the note being typed in.
    box->setAttribute(Qt::WA_ShowWithoutActivating);
    box->setWindowModality(Qt::NonModal);
    placeAbovePreferences(*box);
    m_notices.insert(key, box);
    // Closing the box deletes it, which removes the entry here, so the same text can be shown
    // afresh later. The key is copied because the caller's strings may be gone by then.
    QObject::connect(box, &QObject::destroyed, [this, key] { m_notices.remove(key); });
    box->show();
}

// Unlike notify, each call opens a box of its own, takes the focus, and lets the text be selected
// with the mouse.
void DesktopPrompts::showError(const QString &message, const QString &informativeText)
{
    auto *box = new QMessageBox(QMessageBox::Warning, OVManager().displayName(), message, QMessageBox::Ok);
    box->setInformativeText(informativeText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    placeAbovePreferences(*box);
    box->show();
    box->raise();
    box->activateWindow();
}

void DesktopPrompts::openFolderAccess(const QString &path)
{
    // Made again if the earlier window has been destroyed, since the QPointer then reads as null.
    if (!m_accessWindow) {
        KTAliasSolver &grants = KTAliasSolver::shared();
        m_accessWindow = new KTAliasSolverWindowController(grants);
        // The window shows the grants: it goes with them.
        QObject::connect(&grants, &QObject::destroyed, m_accessWindow.data(), [window = m_accessWindow] { delete window.data(); });
    }
    // The window is opened first and the path is handed to it afterwards; an empty path just opens
    // the window.
    m_accessWindow->openWindow();
    if (!path.isEmpty())
        m_accessWindow->addFileAt(path);
}
