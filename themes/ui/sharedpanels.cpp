// SPDX-License-Identifier: GPL-3.0-or-later
#include "themes/ui/sharedpanels.h"

#include "platform/windows/windowlevel.h"

#include <QColorDialog>
#include <QFontDialog>

namespace {

// Creates each panel's dialog on first need and forwards its changes to whichever target is set at
// that moment. dialog() both builds and connects, while isVisible() and orderOut() only look at a
// dialog that already exists. The colour panel is simply hidden, but the font panel is rejected so
// that its closing is announced.
void bringToFront(QDialog &dialog)
{
    // One above normal, as the preferences whose wells open the panels: a normal window would
    // open unseen behind them.
    platform::setWindowLevel(dialog, platform::CGWindowLevelForKey(platform::WindowLevelKey::Normal) + 1);
    dialog.show();
    dialog.raise();
    dialog.activateWindow();
}

} // namespace

ColorPanel &ColorPanel::shared()
{
    // Never deleted, so no destructor runs during static teardown, when the application object may
    // be gone.
    static ColorPanel *panel = new ColorPanel;
    return *panel;
}

QColorDialog &ColorPanel::dialog()
{
    // Null before first use and again if the dialog was destroyed, in which case a new one is made
    // and connected.
    if (!m_dialog) {
        m_dialog = new QColorDialog;
        m_dialog->setOptions(QColorDialog::NoButtons | QColorDialog::ShowAlphaChannel | QColorDialog::DontUseNativeDialog);
        m_dialog->setModal(false);
        connect(m_dialog, &QColorDialog::currentColorChanged, this, [this](const QColor &color) { m_target.send(color); });
    }
    return *m_dialog;
}

bool ColorPanel::isVisible() const
{
    return m_dialog && m_dialog->isVisible();
}

void ColorPanel::orderFront()
{
    bringToFront(dialog());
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
            if (!m_settingFont)
                m_target.send(font);
        });
        // finished follows reject() as well as the user's closing, but not a plain hide().
        connect(m_dialog, &QDialog::finished, this, &FontPanel::willClose);
    }
    return *m_dialog;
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
    bringToFront(dialog());
}

void FontPanel::orderOut()
{
    // The visibility check keeps willClose from being emitted for a panel that is already closed.
    if (m_dialog && m_dialog->isVisible())
        m_dialog->reject();
}
