// SPDX-License-Identifier: GPL-3.0-or-later
#include "themes/ui/sharedpanels.h"

#include <QColorDialog>
#include <QFontDialog>

ColorPanel &ColorPanel::shared()
{
    static ColorPanel *panel = new ColorPanel;
    return *panel;
}

QColorDialog &ColorPanel::dialog()
{
    if (!m_dialog) {
        m_dialog = new QColorDialog;
        m_dialog->setOptions(QColorDialog::NoButtons | QColorDialog::ShowAlphaChannel | QColorDialog::DontUseNativeDialog);
        m_dialog->setModal(false);
        m_dialog->setAttribute(Qt::WA_DeleteOnClose, false);
        connect(m_dialog, &QColorDialog::currentColorChanged, this, [this](const QColor &color) {
            if (m_target && m_action)
                m_action(color);
        });
    }
    return *m_dialog;
}

void ColorPanel::setTarget(QObject *target, Action action)
{
    m_target = target;
    m_action = target ? std::move(action) : Action();
}

void ColorPanel::clearTarget(QObject *target)
{
    if (m_target == target) {
        m_target = nullptr;
        m_action = {};
    }
}

bool ColorPanel::isVisible() const
{
    return m_dialog && m_dialog->isVisible();
}

void ColorPanel::orderFront()
{
    dialog().show();
    m_dialog->raise();
    m_dialog->activateWindow();
}

void ColorPanel::orderOut()
{
    if (m_dialog)
        m_dialog->hide();
}

FontPanel &FontPanel::shared()
{
    static FontPanel *panel = new FontPanel;
    return *panel;
}

QFontDialog &FontPanel::dialog()
{
    if (!m_dialog) {
        m_dialog = new QFontDialog;
        m_dialog->setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
        m_dialog->setModal(false);
        connect(m_dialog, &QFontDialog::currentFontChanged, this, [this](const QFont &font) {
            if (!m_settingFont && m_target && m_action)
                m_action(font);
        });
        connect(m_dialog, &QDialog::finished, this, &FontPanel::willClose);
    }
    return *m_dialog;
}

void FontPanel::setTarget(QObject *target, Action action)
{
    m_target = target;
    m_action = target ? std::move(action) : Action();
}

void FontPanel::clearTarget(QObject *target)
{
    if (m_target == target) {
        m_target = nullptr;
        m_action = {};
    }
}

void FontPanel::setSelectedFont(const QFont &font)
{
    // Showing the target's font is not a change made by the user.
    m_settingFont = true;
    dialog().setCurrentFont(font);
    m_settingFont = false;
}

bool FontPanel::isVisible() const
{
    return m_dialog && m_dialog->isVisible();
}

void FontPanel::orderFront()
{
    dialog().show();
    m_dialog->raise();
    m_dialog->activateWindow();
}

void FontPanel::orderOut()
{
    if (m_dialog && m_dialog->isVisible())
        m_dialog->reject();
}
