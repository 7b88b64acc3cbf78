// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The bubble that shows an entry's whole name when the grid had to shorten it: a three-slice
// picture ("FilenameTooltip", or "WhiteFilenameTooltip" in the light theme) with an 8-point
// middle tile repeated, and the title 16 points from its left edge.

#include <QFont>
#include <QColor>
#include <QString>
#include <QWidget>

class SKPTooltipView : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(double opacity READ opacity WRITE setOpacity)

public:
    explicit SKPTooltipView(QWidget *parent = nullptr);

    /// The distance from the bubble's left edge to the text.
    static constexpr int titleOffset() { return 16; }
    /// The title's font and colour in the current colour theme.
    struct TitleAttributes {
        QFont font;
        QColor color;
    };
    [[nodiscard]] static TitleAttributes titleAttributes();
    /// The bubble's width for `title`.
    [[nodiscard]] static int widthForTitle(const QString &title);

    [[nodiscard]] QString title() const { return m_title; }
    void setTitle(const QString &title);

    /// The opacity the bubble draws with (its layer opacity).
    [[nodiscard]] double opacity() const { return m_opacity; }
    void setOpacity(double opacity);

    void draw(QPainter &painter) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_title;
    double m_opacity = 1.0;
};
