// SPDX-License-Identifier: GPL-3.0-or-later
#include "framework/ktattachmentcell.h"
#include "framework/ktcheckboxattachmentcell.h"

#include "framework/corvalocalizable.h"
#include "framework/ktcelltextobject.h"
#include "platform/graphics/graphicscontext.h"
#include "platform/data/keyedarchive.h"
#include "platform/base/undomanager.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <gtest/gtest.h>

using platform::ArchivedObject;
using platform::Rect;

namespace {

/// The cell's coded form through a real archive and back.
std::shared_ptr<KTAttachmentCell> roundTrip(const KTAttachmentCell &cell)
{
    // The coded object passes through real archive bytes, so a field that survives only in memory
    // would show up here. The checks are EXPECT, not ASSERT, because ASSERT returns void and this
    // function returns a pointer; after a failure the code goes on with an empty byte array.
    const auto data = platform::archivedData(QVariant::fromValue(cell.encode()));
    EXPECT_TRUE(data);
    platform::UnarchiveOptions options;
    // The reader is limited to the class names that KTAttachmentCell itself lists, the same list a
    // cell subclass has to be on to pass through this helper.
    options.allowedClasses = KTAttachmentCell::cellClassNames();
    const auto value = platform::unarchivedValue(data.value_or(QByteArray()), options);
    EXPECT_TRUE(value && value->canConvert<ArchivedObject>());
    // The result is null when nothing could be read or decoded, so callers test the pointer before
    // they use it.
    return value ? KTAttachmentCell::decode(value->value<ArchivedObject>()) : nullptr;
}

} // namespace

TEST(AttachmentCells, MetricsFramesAndTextForms)
{
    const auto base = std::make_shared<KTAttachmentCell>();
    EXPECT_EQ(base->cellSize(), (platform::Size{40, 20}));
    EXPECT_EQ(base->cellBaselineOffset(), (platform::Point{0, 0}));
    EXPECT_EQ(base->stringRepresentation(), " ");
    // The text agrees with the size above: ascent 20 plus descent 0 is the height of 20.
    EXPECT_EQ(base->description(), "ascent = 20.0, descent = 0.0, width = 40.0");
    EXPECT_EQ(base->filename(), base->uuidString() + ".KTAttachmentCell");
    // Comparing the text with its own upper-case form pins the letter case without knowing the
    // UUID.
    EXPECT_EQ(base->uuidString(), base->uuidString().toUpper());

    KTCheckboxAttachmentCell box;
    EXPECT_EQ(box.cellSize(), (platform::Size{30, 30}));
    // Two quite different line fragments, and an arbitrary point and index, must give the same
    // frame. Its y of -8 is the descent below the baseline, which leaves 30 - 8 = 22 above it.
    for (const Rect &fragment : {Rect(0, 0, 300, 20), Rect(50, 400, 10, 3)})
        EXPECT_EQ(box.cellFrame(fragment, {7, 9}, 12), Rect(0, -8, 30, 30));

    struct Case {
        int state;
        const char *key;
        bool checked;
    };
    // State 5 shares its wording with state 2, and only state 1 counts as checked.
    for (const Case &c : {Case{0, "KTCheckboxAttachmentCellUnchecked", false},
                          Case{1, "KTCheckboxAttachmentCellChecked", true}, Case{2, "KTCheckboxAttachmentCellMixed", false},
                          Case{5, "KTCheckboxAttachmentCellMixed", false}}) {
        box.setState(c.state);
        EXPECT_EQ(box.stringRepresentation(), CorvaLocalizable(c.key)) << c.state;
        EXPECT_EQ(box.checked(), c.checked) << c.state;
    }
    // If the lookup handed back the key itself, the comparisons above would pass without any
    // translation; this rules that out for the checked text.
    EXPECT_NE(CorvaLocalizable("KTCheckboxAttachmentCellChecked"), "KTCheckboxAttachmentCellChecked");
}

// A copy of a checkbox is a plain cell: it takes over the metrics (30 x 30, descent 8), but its
// point size is the default 18 rather than the 30 set here, and it does not compare equal to its
// source.
TEST(AttachmentCells, IdentityCopiesAndUUIDText)
{
    KTCheckboxAttachmentCell box;
    box.setState(1);
    box.setPointSize(30);
    const auto copy = box.copy();
    EXPECT_EQ(copy->cellClassName(), "KTAttachmentCell");
    EXPECT_EQ(copy->cellSize(), (platform::Size{30, 30}));
    EXPECT_EQ(copy->descent(), 8);
    EXPECT_EQ(copy->pointSize(), 18);
    EXPECT_FALSE(copy->isEqualToCell(box));

    KTAttachmentCell cell;
    const QString before = cell.uuidString();
    // Text that is no UUID is ignored without an error, and the cell keeps the identity it had.
    cell.setUUID("not a uuid");
    EXPECT_EQ(cell.uuidString(), before);
    // Lower-case input is accepted and read back in upper case.
    cell.setUUID("6ba7b810-9dad-11d1-80b4-00c04fd430c8");
    EXPECT_EQ(cell.uuidString(), "6BA7B810-9DAD-11D1-80B4-00C04FD430C8");
}

TEST(AttachmentCells, CodingKeepsIdentityStateAndMetrics)
{
    // The values differ from the defaults (ascent 20, width 40, point size 18), so a decoder that
    // fell back to the defaults would fail here.
    KTAttachmentCell base;
    base.setAscent(12.5);
    base.setWidth(61);
    base.setPointSize(24);
    const auto decodedBase = roundTrip(base);
    ASSERT_TRUE(decodedBase);
    EXPECT_EQ(decodedBase->cellClassName(), "KTAttachmentCell");
    EXPECT_TRUE(decodedBase->isEqualToCell(base));
    EXPECT_EQ(decodedBase->ascent(), 12.5);
    EXPECT_EQ(decodedBase->width(), 61);
    EXPECT_EQ(decodedBase->pointSize(), 24);

    for (int state : {0, 1, 2}) {
        KTCheckboxAttachmentCell box;
        box.setState(state);
        // decode() has to pick the subclass from the coded class name; for a plain base cell the
        // cast gives null and the assertion below stops the test.
        const auto decoded = std::dynamic_pointer_cast<KTCheckboxAttachmentCell>(roundTrip(box));
        ASSERT_TRUE(decoded) << state;
        EXPECT_TRUE(decoded->isEqualToCell(box));
        // A mixed box stays mixed: the state is coded beside "checked".
        EXPECT_EQ(decoded->state(), state);
        // The "checked" flag alone cannot tell state 0 from state 2, since it is false for both.
        EXPECT_EQ(box.encode().fields.value("checked").toBool(), state == 1);
    }
}

TEST(AttachmentCells, DecodingRefusesDamagedFields)
{
    KTCheckboxAttachmentCell box;
    const ArchivedObject good = box.encode();
    // The undamaged object must decode, otherwise the refusals below would prove nothing about the
    // damage.
    ASSERT_TRUE(KTAttachmentCell::decode(good));
    struct Case {
        const char *name;
        std::function<void(ArchivedObject &)> damage;
    };
    // Each case breaks one rule. The UUID must be a byte array of exactly 16 bytes, so 15, 17 and
    // a 16-character string all fail. Numbers are not converted from text, and 1e300 is refused
    // although it is finite. "checked" must be a real boolean. State 7 is refused here, while
    // setState() is called with 5 in other tests, so decoding is stricter than the setter.
    const Case cases[] = {
        {"short UUID", [](ArchivedObject &o) { o.fields["UUIDBytes"] = QByteArray(15, 'x'); }},
        {"long UUID", [](ArchivedObject &o) { o.fields["UUIDBytes"] = QByteArray(17, 'x'); }},
        {"no UUID", [](ArchivedObject &o) { o.fields.remove("UUIDBytes"); }},
        {"UUID as text", [](ArchivedObject &o) { o.fields["UUIDBytes"] = QString(16, 'x'); }},
        {"metric as text", [](ArchivedObject &o) { o.fields["ascent"] = QStringLiteral("22"); }},
        {"no width", [](ArchivedObject &o) { o.fields.remove("width"); }},
        {"endless metric", [](ArchivedObject &o) { o.fields["descent"] = qInf(); }},
        {"huge metric", [](ArchivedObject &o) { o.fields["pointSize"] = 1e300; }},
        {"checked as number", [](ArchivedObject &o) { o.fields["checked"] = qint64(1); }},
        {"state out of range", [](ArchivedObject &o) { o.fields["state"] = qint64(7); }},
        {"other class", [](ArchivedObject &o) { o.classes = {"NSTextAttachmentCell"}; }},
    };
    for (const Case &c : cases) {
        // A fresh copy for each case keeps one damage from adding to the next.
        ArchivedObject damaged = good;
        c.damage(damaged);
        EXPECT_FALSE(KTAttachmentCell::decode(damaged)) << c.name;
    }
}

TEST(AttachmentCells, CheckboxDrawingsAreCachedPerState)
{
    // The cache is shared by all cells, so drawings left by an earlier test would upset the counts
    // below.
    KTAttachmentCell::clearCache();
    platform::BitmapContext bitmap({100, 40}, 1.0, true);
    KTCheckboxAttachmentCell first, second;
    first.setState(1);
    second.setState(1);
    first.renderAtPoint({0, 22}, bitmap.context(), false, 1.0, false);
    EXPECT_EQ(KTAttachmentCell::displayCache().size(), 1);
    // The pointer serves only as an identity to compare with and is not used after the cache is
    // cleared.
    const QImage *image = KTAttachmentCell::displayCache().object(KTCheckboxAttachmentCell::cacheKey(1, 1.0));
    // Another cell at another place, but with the same state and scale, must find the first cell's
    // drawing.
    second.renderAtPoint({40, 22}, bitmap.context(), false, 1.0, false);
    EXPECT_EQ(KTAttachmentCell::displayCache().size(), 1);
    // The count alone would also be 1 if the entry had been replaced by an equal image; the same
    // address shows it was reused.
    EXPECT_EQ(KTAttachmentCell::displayCache().object(KTCheckboxAttachmentCell::cacheKey(1, 1.0)), image);
    KTAttachmentCell::clearCache();
    EXPECT_EQ(KTAttachmentCell::displayCache().size(), 0);
    second.renderAtPoint({40, 22}, bitmap.context(), false, 1.0, false);
    EXPECT_EQ(KTAttachmentCell::displayCache().size(), 1);
}

TEST(AttachmentCells, FiguresShowMarkBarOrNeither)
{
    // Pixels of the cached images (top row first, as a text view shows them).
    auto imageOf = [](int state) {
        KTAttachmentCell::clearCache();
        KTCheckboxAttachmentCell box;
        box.setState(state);
        platform::BitmapContext target({30, 30}, 1.0, true);
        box.renderAtPoint({0, 22}, target.context(), false, 1.0, false);
        return target.finish();
    };
    // The alpha test is needed because a fully transparent pixel has colour 0 and would pass as
    // dark by its grey value alone.
    auto dark = [](const QImage &image, int x, int y) { return qGray(image.pixel(x, y)) < 60 && qAlpha(image.pixel(x, y)) > 200; };
    const QImage unchecked = imageOf(0), checked = imageOf(1), mixed = imageOf(2), odd = imageOf(5);
    // The mark's low vertex (15, 20) and the bar's middle (15, 15).
    EXPECT_TRUE(dark(checked, 15, 18));
    // The same pixel is clear in the unchecked box, so the dark spot belongs to the mark and not
    // to the frame.
    EXPECT_FALSE(dark(unchecked, 15, 18));
    EXPECT_TRUE(dark(mixed, 15, 15));
    EXPECT_FALSE(dark(unchecked, 15, 15));
    // State 5 is worded like a mixed box but drawn with neither bar nor mark.
    EXPECT_FALSE(dark(odd, 15, 15));
    EXPECT_FALSE(dark(odd, 15, 18));
    // The face of the box is opaque, so the "not dark" results above do not come from an image
    // left empty.
    EXPECT_GT(qAlpha(unchecked.pixel(15, 10)), 200);
}

TEST(AttachmentCells, ClicksGoToTheDelegateAndLeaveTheState)
{
    struct Delegate : KTTextViewCellDelegate {
        int calls = 0;
        // Starts at -1 so that a call with index 0 could not be mistaken for no call.
        qsizetype index = -1;
        KTAttachmentCell *cell = nullptr;
        void clickedOnCell(KTAttachmentCell &c, const Rect &, qsizetype i) override
        {
            ++calls;
            index = i;
            cell = &c;
        }
    } delegate;
    KTCheckboxAttachmentCell box;
    EXPECT_TRUE(box.wantsToTrackMouse());
    // The index is passed through to the delegate unchanged; the rectangle is the frame that
    // cellFrame() gives for a checkbox.
    EXPECT_TRUE(box.trackMouse(Rect(0, -8, 30, 30), &delegate, 17));
    EXPECT_EQ(delegate.calls, 1);
    EXPECT_EQ(delegate.index, 17);
    EXPECT_EQ(delegate.cell, &box);
    // A click only reports. The box does not toggle itself; changing the state is left to the
    // delegate.
    EXPECT_EQ(box.state(), 0);
    // A null delegate is allowed, and the click still counts as handled.
    EXPECT_TRUE(box.trackMouse(Rect(0, -8, 30, 30), nullptr, 17));
    KTAttachmentCell base;
    // The base cell does not take the click even when a delegate is there, so the call count stays
    // at 1.
    EXPECT_FALSE(base.trackMouse(Rect(), &delegate, 3));
    EXPECT_EQ(delegate.calls, 1);
}

TEST(AttachmentCells, PointSizeChangesUndoAndRedo)
{
    platform::UndoManager undo;
    auto cell = std::make_shared<KTAttachmentCell>();
    // This overload records the change with the undo manager: 18 becomes 24, undo() brings back
    // 18, and redo() gives 24 again, which needs the undo step to be recorded in its turn.
    cell->setPointSize(24, undo);
    EXPECT_EQ(cell->pointSize(), 24);
    undo.undo();
    EXPECT_EQ(cell->pointSize(), 18);
    undo.redo();
    EXPECT_EQ(cell->pointSize(), 24);
    // The attachment wraps the same cell every time, in a new attachment.
    const auto a = cell->attachment(), b = cell->attachment();
    EXPECT_NE(a, b);
    EXPECT_EQ(attachmentCellOf(a), cell);
}

TEST(AttachmentCells, TextViewsSizeDrawAndRouteClicksToCells)
{
    QTextEdit view;
    view.resize(400, 200);
    // The document needs the object handler before a cell goes in, so that its layout can ask for
    // the cell's size and drawing.
    KTCellTextObject::registerWith(view.document());
    auto box = std::make_shared<KTCheckboxAttachmentCell>();
    QTextCursor cursor(view.document());
    cursor.insertText(QStringLiteral("ab"));
    KTCellTextObject::insertCell(cursor, box);
    cursor.insertText(QStringLiteral("cd"));
    view.show();
    // The cell occupies one character, the object replacement character, at position 2 behind
    // "ab".
    EXPECT_EQ(view.document()->toPlainText().at(2), QChar(0xFFFC));
    EXPECT_EQ(KTCellTextObject::cellOf(KTCellTextObject::charFormat(box)), box);
    EXPECT_FALSE(KTCellTextObject::cellOf(QTextCharFormat()));

    // The cell takes its width in the line.
    QTextCursor at(view.document());
    at.setPosition(2);
    const QRect before = view.cursorRect(at);
    at.setPosition(3);
    // The caret positions before and after the cell lie one cell width apart; the tolerance of 1
    // covers rounding to whole pixels.
    EXPECT_NEAR(view.cursorRect(at).left() - before.left(), 30, 1);

    struct Delegate : KTTextViewCellDelegate {
        QList<qsizetype> indexes;
        void clickedOnCell(KTAttachmentCell &, const Rect &, qsizetype index) override { indexes.append(index); }
    } delegate;
    // 15 is half the cell's width of 30, so the click lands in its middle. cursorRect() gives
    // viewport coordinates, and the point is passed on in them.
    EXPECT_TRUE(KTCellTextObject::trackMouse(&view, QPoint(before.left() + 15, before.center().y()), &delegate));
    EXPECT_EQ(delegate.indexes, QList<qsizetype>{2});
    // One pixel from the left edge lies the text, not the cell: the click is not handled and the
    // delegate hears nothing.
    EXPECT_FALSE(KTCellTextObject::trackMouse(&view, QPoint(1, before.center().y()), &delegate));
    EXPECT_EQ(delegate.indexes.size(), 1);

    // Drawn in the view: the blue of a checked box shows.
    box->setState(1);
    KTAttachmentCell::clearCache();
    QImage image(view.viewport()->size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    view.viewport()->render(&image);
    bool blue = false;
    // Only the cell's 30 columns are searched, but every row, so the test does not depend on the
    // cell's height in the line. The red limit keeps the white background, where blue is 255 too,
    // from counting.
    for (int y = 0; y < image.height() && !blue; ++y)
        for (int x = before.left(); x < before.left() + 30 && !blue; ++x)
            blue = qBlue(image.pixel(x, y)) > 200 && qRed(image.pixel(x, y)) < 120;
    EXPECT_TRUE(blue);
}
