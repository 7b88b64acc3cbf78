// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/model/datamodel.h"

#include "core/model/modellog.h"
#include "core/model/numbers.h"
#include "edges/brinkersextension.h"
#include "platform/text/rtfreader.h"
#include "platform/data/userdefaults.h"
#include "settings/settings.h"
#include "themes/theme.h"

#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcModel, "skiffpane.core.model")

using platform::EdgeInsets;
using platform::Point;
using platform::Rect;
using platform::Size;
using DataModelNumbers::roundedFloat;

namespace {

constexpr double kMenuBarHeight = 22.0;
// Gap between the unfolded content and either end of its edge. shownWindowSize() takes it off
// twice, once for each end, so that the clamping in expandedHeaderOrigin() has room for both.
constexpr double kEdgeMargin = 10.0;

// One side of the window: at most 2000, at least 160 beyond the insets, then a whole float. NaN
// takes the upper bound, as the comparison the limit was written with gives it.
double clampedSide(double v, double insets)
{
    v = (v < DataModel::maximumSide()) ? v : DataModel::maximumSide();
    // The lower limit is for the content, so the insets come on top, and minimumWidth() serves for
    // heights too. With insets of 90, a side of 100 would leave 10 and becomes 250.
    if (v - insets < DataModel::minimumWidth())
        v = DataModel::minimumWidth() + insets;
    return std::ceil(DataModelNumbers::toFloat(v));
}

// A fraction along an edge, kept off both ends.
double alongEdge(double offset, double length)
{
    const double fraction = offset / length;
    // No screen or a screen of no size: the middle rather than NaN in the file.
    if (!std::isfinite(fraction))
        return 0.5;
    // anchor() reads an exact 0 or 1 as "on that edge", so a fraction along an edge must never
    // reach either. A top note with x = 0 would otherwise turn into a left one. An offset of 500
    // on a length of 2000 gives 0.25, an offset of 0 gives 0.001.
    return std::max(std::min(fraction, 0.999), 0.001);
}

// The edge frame the unfolded tab keeps its margins in: less the menu bar on the main screen.
Rect expandedFrameOf(const platform::Screen &s)
{
    if (!s.isValid())
        return {};
    Rect f = BrinkersExtension::edgyFrame(s);
    // The menu bar is taken off only when the edge frame is still the whole screen; a frame that
    // is already smaller stays as it is. y grows upwards, so a smaller height lowers the top and
    // leaves the origin alone.
    if (f == s.frame() && BrinkersExtension::isMainScreen(s))
        f.size.height -= kMenuBarHeight;
    return f;
}

} // namespace

DataModel::DataModel() = default;

DataModel::~DataModel() = default;

// Goes through the setters, so the size is clamped again. Observers stay with the original. The
// sort and stack values are left out: their setters would write to the shared settings.
std::unique_ptr<DataModel> DataModel::copy() const
{
    auto model = std::make_unique<DataModel>();
    model->setWindowSize(m_windowSize);
    model->setDetached(m_detached);
    model->setExpanded(m_expanded);
    model->setHeaderPosition(m_headerPosition);
    model->setLocation(m_location);
    model->setScreenIndex(m_screenIndex);
    // Text still waiting as RTF is handed on as bytes, so copying a note does not force it to be
    // parsed.
    if (m_storedRTF.isNull())
        model->setAttributedString(m_text);
    else
        model->setAttributedStringFromRTF(m_storedRTF);
    model->setTheme(m_theme.get());
    model->setFileType(m_fileType);
    return model;
}

// Puts the parsing off: the text is held either in m_text or as bytes in m_storedRTF, and
// readStoredRTF() moves it from the second to the first. Spare room is given back above 64 bytes
// or a sixteenth of the size, whichever is more: 16000 bytes of text may keep 1000 spare.
void DataModel::setAttributedStringFromRTF(const QByteArray &rtf)
{
    m_text.reset();
    // Never null: a null array means that no text is waiting to be read.
    m_storedRTF = rtf.isNull() ? QByteArray("") : rtf;
    // Kept for as long as the note is open: room to spare in a buffer sized by a guess is given
    // back. A file read sized by the file has a byte or so over, not worth a copy of the note.
    if (m_storedRTF.capacity() - m_storedRTF.size() > std::max<qsizetype>(64, m_storedRTF.size() / 16))
        m_storedRTF.squeeze();
}

// Const for callers, yet it writes m_text and m_storedRTF, so two threads must not run it on one
// model at the same time.
void DataModel::readStoredRTF() const
{
    QString error;
    std::optional<platform::RichTextDocument> document = platform::readRtf(m_storedRTF, {}, &error);
    if (document) {
        m_text = std::move(document->text);
    } else {
        // Only bytes that read before are kept, so this is a fault of ours, not of the file.
        qCWarning(lcModel).noquote() << QStringLiteral("stored note text no longer reads: %1").arg(error);
        m_text = platform::AttributedString();
    }
    // Null again, which tells copy() that m_text now holds the text. This happens after a failed
    // read too, so the parse is not repeated.
    m_storedRTF = QByteArray();
}

// The new size is stored before anyone is told, so an observer that asks the model gets the new
// value. Observers are called even when the clamped size equals the old one.
void DataModel::setWindowSize(Size size)
{
    const EdgeInsets insets = windowContentInset();
    const Size clamped{clampedSide(size.width, insets.left + insets.right),
                       clampedSide(size.height, insets.top + insets.bottom)};
    const Size old = m_windowSize;
    m_windowSize = clamped;
    // Observers may remove themselves while being told.
    const auto observers = m_windowSizeObservers;
    // Because the loop runs over the copy, an observer removed during the round may still get this
    // call, and one added during it waits for the next change.
    for (const auto &[token, observer] : observers)
        observer(old, clamped);
}

// The model owns a copy, so the caller keeps its theme. The copy is made before the old theme is
// released, which keeps passing the model's own theme valid.
void DataModel::setTheme(const Theme *theme)
{
    m_theme = theme ? theme->copy() : nullptr;
}

// This setter and the next two also write to the shared settings, so a call reaches further than
// this one model.
void DataModel::setSortKey(const QString &key)
{
    m_sortKey = key;
    Settings::shared().setSortKey(key);
}

void DataModel::setAscending(bool ascending)
{
    m_ascending = ascending;
    Settings::shared().setSortInAscending(ascending);
}

void DataModel::setFolderStackType(qint64 type)
{
    m_folderStackType = type;
    Settings::shared().setFolderStackType(type);
}

// The edge is not stored but read from m_location, with x tested first: (0.25, 1) is top, (0, 0)
// is left, (0.5, 0.5) is none. Exact comparison works because setNearestLocationTo() writes a
// literal 0 or 1 across the edge.
KTAnchor DataModel::anchor() const
{
    if (m_location.x == 0)
        return KTAnchorLeft;
    if (m_location.x == 1)
        return KTAnchorRight;
    if (m_location.y == 0)
        return KTAnchorBottom;
    if (m_location.y == 1)
        return KTAnchorTop;
    return KTAnchorNone;
}

platform::Screen DataModel::screen() const
{
    const QList<platform::Screen> screens = platform::Screen::screens();
    if (screens.isEmpty())
        return {};
    if (m_screenIndex < quint64(screens.size()))
        return screens.at(qsizetype(m_screenIndex));
    // An index past the end, as after a screen is unplugged, falls back to the first screen.
    // m_screenIndex keeps its value, so the note returns when that screen does.
    return screens.first();
}

Rect DataModel::edgeFrame() const
{
    const platform::Screen s = screen();
    return s.isValid() ? BrinkersExtension::edgyFrame(s) : Rect();
}

// The thickness of the tab measured away from its edge: the height at top and bottom, the width at
// left and right, 0 without a theme.
double DataModel::headerHeight() const
{
    if (!m_theme)
        return 0;
    const KTAnchor a = anchor();
    const Size size = m_theme->sizeForAnchor(a);
    return KTIsVerticalAnchor(a) ? size.height : size.width;
}

// Limits the size for display only. m_windowSize is untouched, so a note squeezed on a small
// screen has its full size again on a larger one.
Size DataModel::shownWindowSize() const
{
    const KTAnchor a = anchor();
    const platform::Screen s = screen();
    if (a > KTAnchorRight || !s.isValid())
        return m_windowSize;
    // The two can differ only in height, so the menu bar shortens the room of left and right notes
    // but not that of top and bottom ones.
    const Rect along = expandedFrameOf(s);
    const Rect across = BrinkersExtension::edgyFrame(s);
    const EdgeInsets insets = windowContentInset();
    // Across the edge the content reaches from the edge to the tab, which the descender overlaps.
    const double tabOutside = headerHeight() - (m_theme ? m_theme->descenderFor(a) : 0.0);
    Size room;
    if (KTIsVerticalAnchor(a))
        room = {along.width() - 2 * kEdgeMargin, across.height() - tabOutside};
    else
        room = {across.width() - tabOutside, along.height() - 2 * kEdgeMargin};
    // A screen smaller than the smallest note keeps the smallest note.
    const auto fitted = [](double stored, double roomForContent, double inset) {
        // `room` is for the content while the stored size includes the insets, so they are added
        // back. With room for 1900 and insets of 40, a stored 2000 shows as 1940 and a stored 500
        // stays 500.
        return std::min(stored, std::floor(std::max(roomForContent, DataModel::minimumWidth()) + inset));
    };
    return {fitted(m_windowSize.width, room.width, insets.left + insets.right),
            fitted(m_windowSize.height, room.height, insets.top + insets.bottom)};
}

// Based on the shown size, not the stored one, so the header positions computed below fit what is
// on the screen.
Size DataModel::contentSize() const
{
    const EdgeInsets insets = windowContentInset();
    const Size shown = shownWindowSize();
    return {shown.width - insets.left - insets.right, shown.height - insets.top - insets.bottom};
}

EdgeInsets DataModel::windowContentInsetForAnimationWindow() const
{
    const double hh = headerHeight();
    switch (anchor()) {
    case KTAnchorTop:
        return {70, 20, hh, 20};
    case KTAnchorBottom:
        return {hh, 20, 70, 20};
    case KTAnchorLeft:
        return {20, 70, 20, hh};
    // The right edge; a note on no edge gets the same insets.
    default:
        return {20, hh, 20, 70};
    }
}

// `preferredAnchor` alone picks the edge, however far `point` is from it; the point only sets the
// place along it. At the top of a frame that starts at 0 and is 1600 wide, x = 400 gives (0.25,
// 1).
void DataModel::setNearestLocationTo(Point point, const platform::Screen &screen, KTAnchor preferredAnchor)
{
    const Rect f = screen.isValid() ? BrinkersExtension::edgyFrame(screen) : Rect();
    Point location;
    if (KTIsVerticalAnchor(preferredAnchor)) {
        location.x = alongEdge(point.x - f.x(), f.width());
        location.y = preferredAnchor == KTAnchorTop ? 1 : 0;
    } else {
        location.y = alongEdge(point.y - f.y(), f.height());
        location.x = preferredAnchor == KTAnchorRight ? 1 : 0;
    }
    m_location = location;
    const QList<platform::Screen> screens = platform::Screen::screens();
    const qsizetype index = screens.indexOf(screen);
    // indexOf() gives -1 for a screen not in the list, which would become a huge unsigned number;
    // the first screen is stored instead.
    m_screenIndex = index < 0 ? 0 : quint64(index);
}

// m_location marks the middle of the tab on its edge, hence half the content size is taken off
// along it. Across it, the descender is pushed past the edge: with the top at 1000, a tab 30 high
// and a descender of 5, the origin is 975 and the tab ends at 1005.
Point DataModel::headerOriginWhenCollapsed() const
{
    const Rect f = edgeFrame();
    const Point p{f.x() + m_location.x * f.width(), f.y() + m_location.y * f.height()};
    const Size cs = contentSize();
    Point origin = p;
    switch (anchor()) {
    case KTAnchorBottom:
        origin = {p.x - cs.width / 2, p.y - (m_theme ? m_theme->descenderForBottom() : 0)};
        break;
    case KTAnchorTop:
        origin = {p.x - cs.width / 2, p.y - headerHeight() + (m_theme ? m_theme->descenderForTop() : 0)};
        break;
    case KTAnchorLeft:
        origin = {p.x - (m_theme ? m_theme->descenderForLeft() : 0), p.y - cs.height / 2};
        break;
    case KTAnchorRight:
        origin = {p.x - headerHeight() + (m_theme ? m_theme->descenderForRight() : 0), p.y - cs.height / 2};
        break;
    default:
        break;
    }
    return {roundedFloat(origin.x), roundedFloat(origin.y)};
}

// m_headerPosition is the centre of the header without its descender, so half the size comes off
// before the descender shift.
Point DataModel::floatingHeaderOriginFromHeaderPosition() const
{
    const KTAnchor a = anchor();
    const Size cs = contentSize();
    const double hh = headerHeight();
    const Point c = m_headerPosition;
    Point o = KTIsVerticalAnchor(a) ? Point{c.x - cs.width / 2, c.y - hh / 2} : Point{c.x - hh / 2, c.y - cs.height / 2};
    o = movedOutByDescender(o, a);
    return {roundedFloat(o.x), roundedFloat(o.y)};
}

// Undoes floatingHeaderOriginFromHeaderPosition(), apart from its rounding, so the signs here must
// stay opposite to those in movedOutByDescender(). At the bottom, with a header of 30 and a
// descender of 4, centre 100 gives origin 81, and 81 + 15 + 4 is 100 again.
Point DataModel::headerPositionFromHeaderOrigin(Point o) const
{
    const KTAnchor a = anchor();
    const Size cs = contentSize();
    const double hh = headerHeight();
    Point c = KTIsVerticalAnchor(a) ? Point{o.x + cs.width / 2, o.y + hh / 2} : Point{o.x + hh / 2, o.y + cs.height / 2};
    if (m_theme) {
        switch (a) {
        case KTAnchorBottom: c.y += m_theme->descenderForBottom(); break;
        case KTAnchorTop: c.y -= m_theme->descenderForTop(); break;
        case KTAnchorLeft: c.x += m_theme->descenderForLeft(); break;
        case KTAnchorRight: c.x -= m_theme->descenderForRight(); break;
        default: break;
        }
    }
    return c;
}

Point DataModel::headerOrigin() const
{
    return (m_detached || m_expanded) ? floatingHeaderOriginFromHeaderPosition() : headerOriginWhenCollapsed();
}

// Starts from the collapsed origin, moves the tab away from its edge by the content's extent and
// keeps it inside the margins along the edge. Not const: it also records whether the margins moved
// it.
Point DataModel::expandedHeaderOrigin()
{
    const Rect f = expandedFrameOf(screen());
    const Point c = headerOriginWhenCollapsed();
    const Size cs = contentSize();
    const auto clampX = [&](double v) {
        // In a frame from 0 to 1000, content 300 wide at 800 is moved back to 690. The outer min
        // makes the far margin win when the content does not fit between both.
        return std::min(f.x() + f.width() - cs.width - kEdgeMargin, std::max(v, f.x() + kEdgeMargin));
    };
    const auto clampY = [&](double v) {
        return std::min(f.y() + f.height() - cs.height - kEdgeMargin, std::max(v, f.y() + kEdgeMargin));
    };
    const auto differs = [](double a, double b) { return std::isnan(a) || std::isnan(b) || a != b; };
    Point result;
    bool adjusted = false;
    switch (anchor()) {
    case KTAnchorBottom:
    case KTAnchorTop: {
        const double x = clampX(c.x);
        adjusted = differs(x, c.x);
        result = {x, anchor() == KTAnchorBottom ? c.y + cs.height : c.y - cs.height};
        break;
    }
    case KTAnchorLeft:
    case KTAnchorRight: {
        const double y = clampY(c.y);
        adjusted = differs(y, c.y);
        result = {anchor() == KTAnchorLeft ? c.x + cs.width : c.x - cs.width, y};
        break;
    }
    default:
        break;
    }
    m_expandedHeaderOriginAdjusted = adjusted;
    return result;
}

// Unlike expandedHeaderOrigin(), this starts from m_headerPosition, clamps to the edge frame with
// no menu bar taken off, does not round and leaves the adjusted flag alone.
Point DataModel::expandedHeaderOriginForShrinking() const
{
    const Rect f = edgeFrame();
    const Size cs = contentSize();
    const double hh = headerHeight();
    const Point c = m_headerPosition;
    const KTAnchor a = anchor();
    Point o;
    if (KTIsVerticalAnchor(a)) {
        o.x = std::min(f.x() + f.width() - cs.width - kEdgeMargin, std::max(c.x - cs.width / 2, f.x() + kEdgeMargin));
        o.y = c.y - hh / 2;
    } else {
        o.x = c.x - hh / 2;
        o.y = std::min(f.y() + f.height() - cs.height - kEdgeMargin, std::max(c.y - cs.height / 2, f.y() + kEdgeMargin));
    }
    o = movedOutByDescender(o, a);
    return o;
}

int DataModel::addWindowSizeObserver(WindowSizeObserver observer)
{
    // Tokens count up and are not handed out again after a removal, so an old token cannot remove
    // a newer observer.
    const int token = m_nextObserverToken++;
    m_windowSizeObservers.emplace_back(token, std::move(observer));
    return token;
}

void DataModel::removeWindowSizeObserver(int token)
{
    std::erase_if(m_windowSizeObservers, [token](const auto &entry) { return entry.first == token; });
}

// Shifts the origin towards the anchored edge by the theme's descender: at the left, a descender
// of 5 turns x = 0 into -5. Without a theme or an edge the point comes back unchanged.
Point DataModel::movedOutByDescender(Point o, KTAnchor a) const
{
    if (!m_theme)
        return o;
    switch (a) {
    case KTAnchorBottom: o.y -= m_theme->descenderForBottom(); break;
    case KTAnchorTop: o.y += m_theme->descenderForTop(); break;
    case KTAnchorLeft: o.x -= m_theme->descenderForLeft(); break;
    case KTAnchorRight: o.x += m_theme->descenderForRight(); break;
    default: break;
    }
    return o;
}
