// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The folder grid's one highlight: a rounded mark behind a grid entry, a filled list row, or a
// frame around the whole visible area when a drop would go into the level's own folder. It lies
// behind the cells, so entries draw over it. Its opacity (0.8, or 0 and 1 while blinking) applies
// to all of it.

#include <QWidget>

class SKPHighlightView : public QWidget
{
    Q_OBJECT

public:
    explicit SKPHighlightView(const QRect &frame, QWidget *parent = nullptr);

    [[nodiscard]] bool fullscreenMode() const { return m_fullscreenMode; }
    void setFullscreenMode(bool fullscreen) { m_fullscreenMode = fullscreen; }
    [[nodiscard]] bool listMode() const { return m_listMode; }
    void setListMode(bool listMode) { m_listMode = listMode; }

    /// The opacity the mark draws with (0.8 after creation).
    [[nodiscard]] double alphaValue() const { return m_alpha; }
    void setAlphaValue(double alpha);

    /// Moves to `frame`, in 0.1 s when `animated`.
    void moveToFrame(const QRect &frame, bool animated);

    /// Draws the mark over the bounds.
    void draw(QPainter &painter) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_fullscreenMode = false;
    bool m_listMode = false;
    double m_alpha = 0.8;
};
