// SPDX-License-Identifier: GPL-3.0-or-later
#include "themes/ui/fontwell.h"

#include "themes/ui/sharedpanels.h"

#include <QEvent>
#include <QFontInfo>
#include <QPointer>

#include <cmath>

namespace {

// Every well made, for turning the others off when one turns on.
QList<QPointer<FontWell>> &wells()
{
    static QList<QPointer<FontWell>> list;
    return list;
}

double sizeInPoints(const QFont &font)
{
    // A font sized in pixels reports -1 here, so the size is then taken from the resolved font.
    if (font.pointSizeF() > 0)
        return font.pointSizeF();
    return QFontInfo(font).pointSizeF();
}

} // namespace

FontWell::FontWell(QWidget *parent) : QPushButton(parent)
{
    wells().append(this);
    setCheckable(true);
    // toggled also fires when code checks the button, so activate() and deactivate() block signals
    // around setChecked() to avoid calling themselves again.
    connect(this, &QPushButton::toggled, this, &FontWell::pushed);
    updateTitle();
}

FontWell::~FontWell()
{
    // The panels outlive the well, and the actions they hold capture it.
    FontPanel::shared().clearTarget(this);
    ColorPanel::shared().clearTarget(this);
    wells().removeAll(QPointer<FontWell>(this));
    // Also drops entries whose wells are already gone.
    wells().removeAll(QPointer<FontWell>());
}

void FontWell::setFont(const QFont &font)
{
    QPushButton::setFont(font);
    updateTitle();
}

void FontWell::setColor(const QColor &color)
{
    m_color = color;
    updateTitle();
}

int FontWell::pointSize() const
{
    // Rounds as titleFor() does, so 12.5 points is both shown and reported as 13.
    return int(std::lround(sizeInPoints(font())));
}

QString FontWell::displayName(const QFont &font)
{
    const QFontInfo info(font);
    QString name = info.family();
    if (name.isEmpty())
        name = font.family();
    const QString style = info.styleName();
    static const QStringList regular{QStringLiteral("Regular"), QStringLiteral("Book"), QStringLiteral("Normal"),
                                     QStringLiteral("Roman")};
    // A bold face reads as "Family Bold", while a style such as "regular" in any letter case adds
    // nothing.
    if (!style.isEmpty() && !regular.contains(style, Qt::CaseInsensitive))
        name += QLatin1Char(' ') + style;
    return name;
}

QString FontWell::titleFor(const QFont &font)
{
    return QStringLiteral(" %1 %2pt ").arg(displayName(font)).arg(std::lround(sizeInPoints(font)));
}

void FontWell::updateTitle()
{
    setText(titleFor(font()));
    QPalette p = palette();
    const QColor text = m_color.isValid() ? m_color : QColor(Qt::black);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::WindowText, text);
    setPalette(p);
}

void FontWell::pushed(bool on)
{
    if (on)
        activate();
    else
        deactivate();
}

void FontWell::activate()
{
    // The others go first: turning off an active well hides the panels and would undo the setup
    // below. The loop runs over a copy, so changes to the list cannot disturb it.
    for (const QPointer<FontWell> &other : QList<QPointer<FontWell>>(wells())) {
        if (other && other != this)
            other->deactivate();
    }
    if (!isChecked()) {
        const QSignalBlocker block(this);
        setChecked(true);
    }
    FontPanel &fonts = FontPanel::shared();
    // Both panels get this well as target, but only the font panel is opened here.
    fonts.setTarget(this, [this](const QFont &f) { changeFont(f); });
    fonts.setSelectedFont(font());
    fonts.orderFront();
    ColorPanel::shared().setTarget(this, [this](const QColor &c) { changeColor(c); });
    // Activating twice must not leave two connections to deactivate().
    disconnect(m_panelClose);
    m_panelClose = connect(&fonts, &FontPanel::willClose, this, &FontWell::deactivate);
    // A well that is itself the window has no other window to watch.
    if (QWidget *w = window(); w && w != this) {
        m_watchedWindow = w;
        w->installEventFilter(this);
    }
    setFocus(Qt::OtherFocusReason);
}

void FontWell::deactivate()
{
    FontPanel &fonts = FontPanel::shared();
    ColorPanel &colors = ColorPanel::shared();
    // Read before anything is cleared. When the user clicks the well off, isChecked() is already
    // false, and only the panel's target still shows that it was active.
    const bool wasActive = isChecked() || fonts.target() == this;
    // Hiding the font panel below emits willClose, which would otherwise call this method again.
    disconnect(m_panelClose);
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
    m_watchedWindow = nullptr;
    if (isChecked()) {
        const QSignalBlocker block(this);
        setChecked(false);
    }
    fonts.clearTarget(this);
    colors.clearTarget(this);
    // A well that was not on leaves the panels to whoever uses them.
    if (!wasActive)
        return;
    clearFocus();
    if (colors.isVisible())
        colors.orderOut();
    if (fonts.isVisible())
        fonts.orderOut();
}

bool FontWell::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watchedWindow && event->type() == QEvent::Close)
        deactivate();
    // The event is only observed; the window goes on closing as usual.
    return QPushButton::eventFilter(watched, event);
}

void FontWell::changeFont(const QFont &font)
{
    // Applied before the delegate is told, so the delegate reads the new font from the well.
    setFont(font);
    didChange();
}

void FontWell::changeColor(const QColor &color)
{
    setColor(color);
    didChange();
}

void FontWell::didChange()
{
    if (m_delegate)
        m_delegate->fontWellDidChange(this);
}
