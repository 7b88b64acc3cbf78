// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The view of one entry of a GridCollectionView: a hover background, a selection background, the
// entry's icon, a pressed overlay and a one-line title with the entry's tag dots (or a label pill).
// The folder popup's grid and list and the theme pickers' image-only cells use it. The class also
// fixes the folder popup's grid geometry from "SKPIconSize" and "SKPIconSpacing".
//
// Geometry is in Qt's y-down coordinates of the cell (the drawing was laid out from the bottom
// edge: the icon sits 20 points above the bottom, the title 5 points above it). Cells take no
// mouse events themselves: the grid hit-tests and tells the cell the pointer entered or left.

#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>
#include <QWidget>

class QPainter;

class GridCollectionViewCell : public QWidget
{
    Q_OBJECT

public:
    /// The smallest pixel size a phrase title shrinks to before it is shortened.
    static constexpr int kMinimumShrunkFontSize = 11;
    /// A cell with a zero frame and `reuseIdentifier`, drawing its selection, in tag mode.
    explicit GridCollectionViewCell(const QString &reuseIdentifier, QWidget *parent = nullptr);
    ~GridCollectionViewCell() override;

    [[nodiscard]] const QString &cellIdentifier() const { return m_cellIdentifier; }

    [[nodiscard]] QImage image() const { return m_image; }
    void setImage(const QImage &image);
    [[nodiscard]] bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    [[nodiscard]] bool isHovering() const { return m_hovering; }
    void setHovering(bool hovering);
    /// The pressed mark.
    [[nodiscard]] bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted);

    /// The index shown; -1 while queued for reuse.
    [[nodiscard]] qsizetype index() const { return m_index; }
    void setIndex(qsizetype index) { m_index = index; }

    // Set by the data source before the cell shows; they do not redraw by themselves.
    [[nodiscard]] bool drawSelection() const { return m_drawSelection; }
    void setDrawSelection(bool draw) { m_drawSelection = draw; }
    [[nodiscard]] bool listMode() const { return m_listMode; }
    void setListMode(bool listMode) { m_listMode = listMode; }
    /// Tag dots beside the title (true) instead of a label pill behind it.
    [[nodiscard]] bool tagMode() const { return m_tagMode; }
    void setTagMode(bool tagMode) { m_tagMode = tagMode; }
    /// The entry cannot be opened: the icon draws at half opacity.
    [[nodiscard]] bool inaccessible() const { return m_inaccessible; }
    void setInaccessible(bool inaccessible) { m_inaccessible = inaccessible; }
    /// Dark title text, for the folder popup's light colour theme.
    [[nodiscard]] bool yosemiteMode() const { return m_yosemiteMode; }
    void setYosemiteMode(bool yosemiteMode) { m_yosemiteMode = yosemiteMode; }
    /// The title; a null string for image-only cells (the icon then takes the whole cell).
    [[nodiscard]] QString text() const { return m_text; }
    void setText(const QString &text) { m_text = text; }
    /// Label colour numbers (0 to 7; others draw as no colour); empty for none.
    [[nodiscard]] QList<qint64> labelColors() const { return m_labelColors; }
    void setLabelColors(const QList<qint64> &colors) { m_labelColors = colors; }

    /// The title drawn last was shortened.
    [[nodiscard]] bool titleTruncated() const { return m_titleTruncated; }
    /// The title as last drawn, shortened to the cell.
    [[nodiscard]] QString shownTitle() const { return m_shownTitle; }
    /// A title too wide for the cell is drawn a little smaller (down to 11 pixels), then loses
    /// whole words from its middle ("Show…Folder") before it is cut inside a word: for a phrase,
    /// where every word counts. Off after reuse.
    void setShortensAtWords(bool atWords) { m_shortensAtWords = atWords; }

    /// Clears the selection, hover, image and label colours; draws the selection again. The title,
    /// the modes and the pressed mark stay until the data source sets them.
    virtual void prepareForReuse();

    /// The pointer entered or left the cell: the grid is told, for its tooltip.
    virtual void mouseEntered();
    virtual void mouseExited();

    /// "SKPIconSize" kept in 60 ... 256 (a missing key gives 60).
    [[nodiscard]] static int viewHeight();
    /// viewHeight() plus "SKPIconSpacing" kept in 0 ... 100.
    [[nodiscard]] static int viewWidth();
    [[nodiscard]] static int iconWidth();
    /// The icon's rectangle inside `bounds` (y-down): a 16-point square 10 from the left and 2
    /// above the bottom for a list row; a square of iconWidth() centred (rounded up, plus 1) with
    /// its bottom 20 above the bounds' bottom for a grid cell.
    [[nodiscard]] static QRectF iconFrameForBounds(const QRectF &bounds, bool listMode);
    /// The grid font size ("KTSKPGridFontSize" in 3 ... 16, else 13) and the list one (14).
    [[nodiscard]] static int gridFontSize();
    [[nodiscard]] static int listFontSize();

    /// Draws the cell into `painter` over the cell's bounds (the paint event does this).
    void draw(QPainter &painter);
    /// Draws the title (and sets titleTruncated()).
    void drawTitle(QPainter &painter);
    /// The title fitted to `available`: a phrase (see setShortensAtWords()) may first take a
    /// smaller `font`, then lose middle words; anything else is cut in the middle.
    [[nodiscard]] QString shortenedTitle(QFont &font, double available) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    [[nodiscard]] QRectF iconRect() const;

    QImage m_image;
    bool m_selected = false;
    bool m_hovering = false;
    qsizetype m_index = -1;
    QString m_cellIdentifier;
    bool m_drawSelection = true;
    bool m_titleTruncated = false;
    bool m_shortensAtWords = false;
    QString m_shownTitle;
    bool m_highlighted = false;
    bool m_listMode = false;
    bool m_tagMode = true;
    bool m_inaccessible = false;
    bool m_yosemiteMode = false;
    QString m_text;
    QList<qint64> m_labelColors;
};
