// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/ktrenameviewcontroller.h"

#include "platform/data/bundle.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>

#include <utility>

void MyTextField::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && returnButton) {
        returnButton->click();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Escape && cancelButton) {
        cancelButton->click();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

KTRenameViewController::KTRenameViewController(QWidget *parent)
    : QWidget(parent)
    , m_field(new MyTextField(this))
    , m_rename(new QPushButton(this))
    , m_cancel(new QPushButton(this))
{
    const platform::Bundle &bundle = platform::Bundle::main();
    auto *header = new QLabel(bundle.localizedString(QStringLiteral("renameHeader"), QStringLiteral("Rename")), this);
    m_rename->setText(bundle.localizedString(QStringLiteral("Rename Button Title"), QStringLiteral("Rename")));
    m_cancel->setText(bundle.localizedString(QStringLiteral("Cancel")));
    m_rename->setDefault(true);
    m_field->returnButton = m_rename;
    m_field->cancelButton = m_cancel;
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_rename);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(header);
    layout->addWidget(m_field);
    layout->addLayout(buttons);
    connect(m_rename, &QPushButton::clicked, this, &KTRenameViewController::rename);
    connect(m_cancel, &QPushButton::clicked, this, &KTRenameViewController::cancel);
}

void KTRenameViewController::setFilename(const QString &filename)
{
    m_filename = filename;
    m_field->setText(filename);
    m_field->selectAll();
}

void KTRenameViewController::popoverDidShow()
{
    // Only a widget of ours that has the keyboard now gets it back: a rename started from a tab's
    // menu while another program has it takes nothing from that program.
    QWidget *focused = QApplication::focusWidget();
    m_returnFocusTo = focused && !isAncestorOf(focused) && focused->window() != window() ? focused : nullptr;
    if (QWidget *w = window())
        w->activateWindow();
    m_field->setFocus(Qt::PopupFocusReason);
}

void KTRenameViewController::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    QWidget *back = std::exchange(m_returnFocusTo, nullptr);
    if (!back || !back->isVisible())
        return;
    // Before the popover goes, or the window manager hands the keyboard to whatever it picks. The
    // note's own windows are not focused by the window manager: asked for by name.
    if (QWidget *top = back->window(); top->windowHandle() && QGuiApplication::focusWindow() != top->windowHandle())
        top->activateWindow();
    back->setFocus(Qt::OtherFocusReason);
}

bool KTRenameViewController::isAcceptableName(const QString &name, const QString &current)
{
    return !name.trimmed().isEmpty() && name != current;
}

void KTRenameViewController::rename()
{
    const QString name = m_field->text();
    m_field->clearFocus();
    if (name.trimmed().isEmpty()) {
        // Nothing to name the note with: the popover stays for another try.
        QApplication::beep();
        m_field->setFocus();
        return;
    }
    if (name == m_filename) {
        cancel();
        return;
    }
    if (m_delegate)
        m_delegate->renameTo(name);
}

void KTRenameViewController::cancel()
{
    if (m_delegate)
        m_delegate->renameCancelled();
}
