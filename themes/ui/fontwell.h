// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A push-on push-off button that shows a font's name and size in that font and a colour, and edits
// both through the shared font and colour panels. At most one well is active at a time.

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QPushButton>

class FontWell;

class FontWellDelegate
{
public:
    virtual ~FontWellDelegate() = default;
    virtual void fontWellDidChange(FontWell *well) = 0;
};

class FontWell : public QPushButton
{
    Q_OBJECT
public:
    explicit FontWell(QWidget *parent = nullptr);
    ~FontWell() override;

    /// The font shown and edited (the button's own font).
    void setFont(const QFont &font);
    /// The text colour shown and edited; an invalid colour shows black.
    [[nodiscard]] QColor color() const { return m_color; }
    void setColor(const QColor &color);
    [[nodiscard]] FontWellDelegate *delegate() const { return m_delegate; }
    /// Not owned.
    void setDelegate(FontWellDelegate *delegate) { m_delegate = delegate; }

    /// The size in whole points, as the title shows it: what a delegate stores.
    [[nodiscard]] int pointSize() const;
    /// " <display name> <size>pt ".
    [[nodiscard]] static QString titleFor(const QFont &font);
    /// The font's family with its style, the regular style left out.
    [[nodiscard]] static QString displayName(const QFont &font);

    void activate();
    void deactivate();
    [[nodiscard]] bool isActive() const { return isChecked(); }

    /// The font panel's change, applied to the well's font.
    void changeFont(const QFont &font);
    /// The colour panel's change.
    void changeColor(const QColor &color);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void pushed(bool on);
    void updateTitle();
    void didChange();

    QColor m_color;
    FontWellDelegate *m_delegate = nullptr;
    QMetaObject::Connection m_panelClose;
    QPointer<QWidget> m_watchedWindow;
};
