// SPDX-License-Identifier: GPL-3.0-or-later
#include "folderpopup/grid/gridcollectionviewcell.h"

#include "appsupport/xattr.h"
#include "itemlabels/truncate.h"
#include "folderpopup/grid/gridcollectionview.h"
#include "platform/files/filelabels.h"
#include "platform/graphics/graphicscontext.h"
#include "settings/settings.h"
#include "themes/tabdrawing.h"
#include "themes/titletheme.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

#include <algorithm>
#include <cmath>

namespace {

// Draws one grid cell: hover and selection backgrounds, icon, pressed overlay, title and label
// colours. Setters store state and call update(); the next paint event goes through draw(), which
// composes everything but the title in an off-screen layer and then calls drawTitle() on the real
// painter. Painting also writes state: drawTitle() records the title as shown and whether it was
// cut, so both reflect the last paint. Cell and icon sizes are computed from the shared settings
// at each call, and nothing here caches them.
QColor white(double w, double a = 1.0) { return QColor::fromRgbF(float(w), float(w), float(w), float(a)); }

QPainterPath roundedRect(const QRectF &rect, double radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

/// The label colour of a number; numbers outside 0 ... 7 (from other programs' attributes) are none.
QColor labelColor(qint64 number)
{
    const QList<platform::Color> colors = platform::fileLabelColors();
    // The bound is the list's real size, so at() stays in range whatever number an attribute
    // holds; -1 gives white, which makes the title's pill plain white.
    if (number < 0 || number >= colors.size())
        return QColor(Qt::white);
    return colors.at(number).toQColor();
}

} // namespace

GridCollectionViewCell::GridCollectionViewCell(const QString &reuseIdentifier, QWidget *parent)
    : QWidget(parent), m_cellIdentifier(reuseIdentifier)
{
    // The grid hit-tests the pointer and tells the cell; clicks and drops go to the grid.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Qt then paints no background before paintEvent(), so the parent shows through wherever the
    // cell draws nothing.
    setAttribute(Qt::WA_NoSystemBackground);
    // The cell starts empty, and draw() returns at once for empty bounds until it is given a size.
    resize(0, 0);
}

GridCollectionViewCell::~GridCollectionViewCell() = default;

void GridCollectionViewCell::setImage(const QImage &image)
{
    m_image = image;
    update();
}

void GridCollectionViewCell::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

void GridCollectionViewCell::setHovering(bool hovering)
{
    m_hovering = hovering;
    update();
}

void GridCollectionViewCell::setHighlighted(bool highlighted)
{
    m_highlighted = highlighted;
    update();
}

// Clears what belonged to the previous index. The text and the list and tag modes are not touched
// here, so whoever reuses the cell has to set them for the new index.
void GridCollectionViewCell::prepareForReuse()
{
    m_selected = false;
    m_drawSelection = true;
    m_hovering = false;
    m_image = QImage();
    m_labelColors.clear();
    m_shortensAtWords = false;
    update();
}

void GridCollectionViewCell::mouseEntered()
{
    // The grid must be the direct parent; with another parent or none the cast gives nullptr and
    // the message is dropped.
    if (auto *grid = qobject_cast<GridCollectionView *>(parentWidget()))
        grid->cellPointerEntered(*this);
}

void GridCollectionViewCell::mouseExited()
{
    if (auto *grid = qobject_cast<GridCollectionView *>(parentWidget()))
        grid->cellPointerExited(*this);
}

// An absent icon size reads as 0, which the cell takes as its smallest size.
int GridCollectionViewCell::viewHeight() { return int(std::clamp<qint64>(Settings::shared().iconSize(), 60, 256)); }

// The spacing widens the cell but not its height: icon size 128 and spacing 20 give a cell 148
// wide and 128 high.
int GridCollectionViewCell::viewWidth()
{
    return viewHeight() + int(std::clamp<qint64>(Settings::shared().iconSpacing(), 0, 100));
}

int GridCollectionViewCell::iconWidth() { return viewHeight() - 25; }

// In grid mode the icon is 25 less than the cell height, which leaves 20 below it for the title
// and 5 above. A 148 x 128 cell has a 103 icon; half the spare width is 22.5, rounded up to 23
// plus 1, so the frame starts at x 24, y 5.
QRectF GridCollectionViewCell::iconFrameForBounds(const QRectF &bounds, bool listMode)
{
    if (listMode)
        return QRectF(bounds.x() + 10, bounds.bottom() - 2 - 16, 16, 16);
    const double icon = iconWidth();
    const double inset = std::ceil(float(bounds.width() - icon) * 0.5f) + 1;
    return QRectF(bounds.x() + inset, bounds.bottom() - 20 - icon, icon, icon);
}

int GridCollectionViewCell::gridFontSize()
{
    return int(Settings::shared().gridFontSize());
}

int GridCollectionViewCell::listFontSize()
{
    return int(Settings::shared().listFontSize());
}

QRectF GridCollectionViewCell::iconRect() const
{
    const QRectF bounds = rect();
    // A null text means no title at all and gives the icon the whole cell; an empty but non-null
    // text still keeps the title strip free.
    if (!m_listMode && m_text.isNull())
        return bounds;
    return iconFrameForBounds(bounds, m_listMode);
}

void GridCollectionViewCell::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    draw(painter);
}

void GridCollectionViewCell::draw(QPainter &painter)
{
    const QRectF bounds = rect();
    if (bounds.isEmpty())
        return;
    // The backgrounds, icon and pressed overlay go into a layer of the cell's own, so that the
    // overlay darkens only what the cell drew.
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // The layer has device pixels, and the ratio set on it lets the code below use cell
    // coordinates: 148 x 128 at ratio 2 becomes 296 x 256 pixels.
    QImage layer((bounds.size() * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(dpr);
    // A new QImage has uninitialised pixels, so it must be cleared before anything is blended into
    // it.
    layer.fill(Qt::transparent);
    {
        QPainter p(&layer);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        if (m_hovering) {
            if (m_listMode)
                p.fillRect(bounds, QGuiApplication::palette().color(QPalette::Highlight));
            else
                p.fillPath(roundedRect(bounds, 4), QColor::fromRgbF(0, 0, 0, 0.1f));
        }
        // This fill is opaque and comes after the hover tint, so on a selected cell it covers the
        // tint.
        if (m_selected && m_drawSelection) {
            p.fillPath(roundedRect(bounds, 4), QColor::fromRgbF(0.76f, 0.78f, 0.82f));
            p.setPen(QPen(white(0.6), 1));
            p.setBrush(Qt::NoBrush);
            // The half-pixel inset centres the 1-wide pen inside the edge pixels, so the border
            // isn't cut at the bounds.
            p.drawPath(roundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), 4));
        }
        const QRectF frame = iconRect();
        if (!m_image.isNull()) {
            const QSizeF imageSize = m_image.deviceIndependentSize();
            p.setOpacity(m_inaccessible ? 0.5 : 1.0);
            if (m_listMode) {
                p.drawImage(frame, m_image);
            } else if (imageSize.width() > 0 && imageSize.height() > 0) {
                // The smaller ratio keeps the proportions and also enlarges small pictures. A 200
                // x 100 picture in a 103 frame gets min(0.515, 1.03) and is drawn 103 x 51.5.
                const double scale = std::min(frame.width() / imageSize.width(), frame.height() / imageSize.height());
                const QSizeF drawn = imageSize * scale;
                const double x = std::round(float(bounds.width() - drawn.width()) / 2.0f);
                // Bottom-aligned in the icon frame: a wide picture sits on the frame's bottom edge.
                p.drawImage(QRectF(QPointF(x, frame.bottom() - drawn.height()), drawn), m_image);
            }
            p.setOpacity(1.0);
        }
        if (m_highlighted) {
            // SourceAtop keeps the layer's alpha, so transparent pixels around the icon stay
            // transparent.
            p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
            p.fillRect(frame, QColor::fromRgbF(0, 0, 0, 0.33f));
        }
    }
    painter.drawImage(bounds.topLeft(), layer);
    // The title is drawn after the layer, straight on the cell's painter, so the pressed overlay
    // doesn't darken it.
    drawTitle(painter);
}

// Returns the title to draw and may replace `font` with a smaller one, so callers must measure and
// draw with the font as it is afterwards. If no smaller size fits, `font` keeps its size for the
// later steps.
QString GridCollectionViewCell::shortenedTitle(QFont &font, double available) const
{
    if (m_shortensAtWords && QFontMetricsF(font).horizontalAdvance(m_text) > available) {
        // First a slightly smaller font, down to the smallest size the settings allow for titles.
        QFont smaller = font;
        // Needs a font sized in pixels: pixelSize() is -1 for one sized in points, and the loop
        // would not run.
        for (double size = font.pixelSize() - 1; size >= kMinimumShrunkFontSize; --size) {
            smaller.setPixelSize(int(size));
            if (QFontMetricsF(smaller).horizontalAdvance(m_text) <= available) {
                font = smaller;
                return m_text;
            }
        }
    }
    const QFontMetricsF metrics(font);
    if (m_shortensAtWords && metrics.horizontalAdvance(m_text) > available) {
        const QStringList words = m_text.split(u' ', Qt::SkipEmptyParts);
        // The first and last words stay; middle words go, from the end of the middle first.
        for (qsizetype kept = words.size() - 1; kept >= 2; --kept) {
            const QString head = words.mid(0, kept - 1).join(u' ');
            const QString candidate = head + QChar(0x2026) + words.last();
            if (metrics.horizontalAdvance(candidate) <= available)
                return candidate;
        }
    }
    return Truncate::truncateWithAttributes(m_text, font, available, Truncate::TruncatingMiddle);
}

void GridCollectionViewCell::drawTitle(QPainter &painter)
{
    const QRectF bounds = rect();
    const bool hasLabels = !m_labelColors.isEmpty();
    QColor color;
    if (m_tagMode)
        color = m_yosemiteMode ? white(0.1) : white(1.0);
    else
        color = hasLabels ? QColor(Qt::black) : QColor(Qt::white);
    QFont font;
    double available = 0;
    if (m_listMode) {
        font = TabDrawing::systemFont(listFontSize(), false);
        available = bounds.width() - 37;
    } else {
        const bool regular = m_tagMode && TitleTheme::skpThemeSelectedTag() == 1;
        font = TabDrawing::systemFont(gridFontSize(), !regular);
        available = bounds.width();
    }
    // Room for the labels. For a centred title with a pill it matches the pill's 10 extra on each
    // side, so the pill still fits the cell's width.
    if (hasLabels)
        available -= 20;
    const QString title = shortenedTitle(font, available);
    // A title that fits in full at a smaller font doesn't count as truncated.
    m_titleTruncated = title != m_text;
    m_shownTitle = title;
    if (m_text.isNull())
        return;
    const QFontMetricsF metrics(font);
    const double textWidth = metrics.horizontalAdvance(title);
    const double lineHeight = metrics.height();
    const double h = lineHeight - 1;
    // Positions were laid out from the cell's bottom edge: y is the distance of the line's bottom
    // from it.
    const auto drawText = [&](double x, double y) {
        painter.setFont(font);
        painter.setPen(color);
        // Turns the distance from the bottom into a baseline: height 128, y 5, line height 16 and
        // ascent 12 give 119.
        painter.drawText(QPointF(x, bounds.height() - y - lineHeight + metrics.ascent()), title);
    };
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_tagMode) {
        if (m_listMode) {
            drawText(37, 3);
            platform::GraphicsContext context(&painter, bounds.height());
            Xattr::drawTags(context, m_labelColors, platform::Point{bounds.width() - 20, 3});
        } else {
            const double tagsWidth = Xattr::widthForTags(m_labelColors);
            // Tags and title are centred as one group: in a width of 148, tags of 20 and text of
            // 80 start at 24, and the text follows at 44.
            const double x = (bounds.width() - (textWidth + tagsWidth)) / 2;
            {
                platform::GraphicsContext context(&painter, bounds.height());
                Xattr::drawTags(context, m_labelColors, platform::Point{x, 5});
            }
            drawText(x + tagsWidth, 5);
        }
    } else {
        const QPointF point = m_listMode ? QPointF(37, 3) : QPointF((bounds.width() - textWidth) / 2, 5);
        if (hasLabels) {
            // The pill: the label colour at its bottom, fading toward white 20 points above its top.
            const QRectF pill(point.x() - 10, bounds.height() - point.y() - h, textWidth + 20, h);
            // The clip stays on for the title as well, until restore() removes it.
            painter.setClipPath(roundedRect(pill, h / 2));
            // With h 15 the gradient runs over 35, so the pill's top edge is about 43% of the way
            // to white.
            QLinearGradient gradient(QPointF(0, pill.bottom()), QPointF(0, pill.bottom() - h - 20));
            gradient.setColorAt(0, labelColor(m_labelColors.first()));
            gradient.setColorAt(1, Qt::white);
            painter.fillRect(pill, gradient);
        }
        drawText(point.x(), point.y());
    }
    painter.restore();
}
