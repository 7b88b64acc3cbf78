// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A menu item's view with a row of coloured circles (one per label), a header above them and the
// hovered label's name below. Choosing a circle sends `chosen` with the index of the circle hit
// and closes the menu. The note editor uses it for the note colour, the folder grid for labels.
//
// Geometry is specified y-up from the bottom of the view, as the item's drawing is; the view maps
// it to Qt's y-down coordinates in one place (rectForColorViewAtIndex).

#include <QColor>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <limits>
#include <optional>

class ColorLabelMenuItemView;
class QAbstractButton;

class ColorLabelMenuItemViewDelegate
{
public:
    virtual ~ColorLabelMenuItemViewDelegate() = default;
    /// The labels to draw as already chosen; nothing or empty for none.
    virtual std::optional<QList<int>> currentlySelectedLabels(const ColorLabelMenuItemView &view) const = 0;
    virtual void mavericksTagHelp() {}
};

class ColorLabelMenuItemView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int MaxLabels = 8;
    static constexpr int NotFound = std::numeric_limits<int>::max();

    /// A view of `size` (the note menu's is 180 x 55, the folder grid's 190 x 45 or 55) showing the
    /// desktop's file labels.
    explicit ColorLabelMenuItemView(const QSize &size = QSize(180, 55), QWidget *parent = nullptr);

    void setColors(const QList<QColor> &colors);
    [[nodiscard]] QList<QColor> colors() const { return m_colors; }
    void setLabelTitles(const QStringList &titles) { m_labelTitles = titles; }
    [[nodiscard]] QStringList labelTitles() const { return m_labelTitles; }
    void setLabelTitle(const QString &title) { m_labelTitle = title; }
    [[nodiscard]] QString labelTitle() const { return m_labelTitle; }
    void setDelegate(ColorLabelMenuItemViewDelegate *delegate) { m_delegate = delegate; }
    /// Hides the header line (files here always carry tags, so the flag is always honoured).
    void setDisableHeader(bool disable) { m_disableHeader = disable; }
    [[nodiscard]] bool disableHeader() const { return m_disableHeader; }
    /// Adds the Info button at the top right (clients send it once, with true); a click on it asks
    /// the delegate for its tag help.
    void setShowMavericksTagHelp(bool show);
    [[nodiscard]] bool showMavericksTagHelp() const { return m_showMavericksTagHelp; }
    [[nodiscard]] QAbstractButton *infoButton() const { return m_infoButton; }

    /// The hovered circle: -1 for none, NotFound right after a choice.
    [[nodiscard]] int selectedLabel() const { return m_selectedLabel; }
    [[nodiscard]] bool isTrackEntered() const { return m_trackEntered; }
    /// Circle `index` in widget coordinates.
    [[nodiscard]] QRect rectForColorViewAtIndex(int index) const;
    [[nodiscard]] QString colorNameForIndex(int index) const { return m_labelTitles.value(index); }
    /// The labels drawn as chosen (taken from the delegate at the first drawing that has some).
    [[nodiscard]] QList<int> selectedLabels();
    /// The centre x of the hovered name, in points from the left.
    [[nodiscard]] double nameCentreX() const { return (19.0 * double(m_colors.size()) + 45.0) / 2.0; }

Q_SIGNALS:
    /// A circle was chosen.
    void chosen(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    [[nodiscard]] int circleAt(const QPoint &point) const;

    ColorLabelMenuItemViewDelegate *m_delegate = nullptr;
    std::optional<QList<int>> m_selectedLabels;
    bool m_trackEntered = false;
    bool m_disableHeader = false;
    bool m_showMavericksTagHelp = false;
    QAbstractButton *m_infoButton = nullptr;
    int m_selectedLabel = -1;
    QList<QColor> m_colors;
    QStringList m_labelTitles;
    QString m_labelTitle;
};
