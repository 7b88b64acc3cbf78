// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Inline attachment cells: objects that sit in the text in place of one U+FFFC character and take a
// box on the line (ascent above the baseline, descent below it, width).
//
// A cell has a 16-byte UUID as its identity, a point size, a coded form for archives, a text form
// and a drawing entry point. Cells are shared by reference: attachment() wraps the same cell in a new
// text attachment each time, so that an attributed string can hold it. Subclasses give the look.
// Main thread only.

#include "platform/base/geometry.h"
#include "platform/data/keyedarchive.h"
#include "platform/text/textattributes.h"

#include <QCache>
#include <QImage>
#include <QString>

#include <array>
#include <memory>

namespace platform {
class GraphicsContext;
class UndoManager;
}

class KTAttachmentCell;

/// A text attachment that carries a cell.
class KTCellAttachment : public platform::TextAttachment
{
public:
    explicit KTCellAttachment(std::shared_ptr<KTAttachmentCell> cell) : m_cell(std::move(cell)) {}
    [[nodiscard]] const std::shared_ptr<KTAttachmentCell> &cell() const { return m_cell; }

private:
    std::shared_ptr<KTAttachmentCell> m_cell;
};

/// What a text view offers its cells: where clicks on a cell go.
class KTTextViewCellDelegate
{
public:
    virtual ~KTTextViewCellDelegate() = default;
    /// A click on `cell`, shown in `cellFrame`, at character `index` of the text.
    virtual void clickedOnCell(KTAttachmentCell &cell, const platform::Rect &cellFrame, qsizetype index) = 0;
};

class KTAttachmentCell : public std::enable_shared_from_this<KTAttachmentCell>
{
public:
    using UUIDBytes = std::array<quint8, 16>;

    /// Ascent 20, descent 0, width 40, point size 18 and a new UUID.
    KTAttachmentCell();
    virtual ~KTAttachmentCell() = default;

    /// The class names cells are archived and read under.
    static const QString className;
    [[nodiscard]] virtual QString cellClassName() const { return className; }

    [[nodiscard]] virtual double ascent() const { return m_ascent; }
    [[nodiscard]] virtual double descent() const { return m_descent; }
    [[nodiscard]] virtual double width() const { return m_width; }
    void setAscent(double ascent) { m_ascent = ascent; }
    void setDescent(double descent) { m_descent = descent; }
    void setWidth(double width) { m_width = width; }
    [[nodiscard]] double pointSize() const { return m_pointSize; }
    void setPointSize(double size) { m_pointSize = size; }
    /// Stores the size and registers the reverse call with `undoManager` (no action name).
    void setPointSize(double size, platform::UndoManager &undoManager);

    [[nodiscard]] static double basePointSize() { return 18.0; }
    [[nodiscard]] static double leading() { return 0.0; }

    [[nodiscard]] const UUIDBytes &uuidBytes() const { return m_uuid; }
    void setNewUUID();
    /// Takes the UUID from its standard text form; a string that is no UUID changes nothing.
    void setUUID(const QString &uuid);
    /// The UUID in its standard text form, upper case.
    [[nodiscard]] QString uuidString() const;
    /// Same UUID; nothing else is compared.
    [[nodiscard]] bool isEqualToCell(const KTAttachmentCell &other) const { return m_uuid == other.m_uuid; }

    /// A plain cell with this cell's metrics, point size 18 and a new UUID (also for a subclass).
    [[nodiscard]] std::shared_ptr<KTAttachmentCell> copy() const;

    /// The coded form: ascent, descent, width and point size as floats, the 16 UUID bytes.
    [[nodiscard]] virtual platform::ArchivedObject encode() const;
    /// A cell of an allowed class read from its coded form; null when the class is not a cell class,
    /// a field has the wrong type, a metric is not a finite number or the UUID is not 16 bytes.
    [[nodiscard]] static std::shared_ptr<KTAttachmentCell> decode(const platform::ArchivedObject &coded);
    /// The class names decode() makes.
    [[nodiscard]] static QSet<QString> cellClassNames();

    /// "\uFFFC", the character that stands for a cell in the text.
    [[nodiscard]] static QString controlCharacter();
    /// The cell's text form: " " here.
    [[nodiscard]] virtual QString stringRepresentation() const;
    /// "ascent = 20.0, descent = 0.0, width = 40.0".
    [[nodiscard]] QString description() const;
    /// "<UUID>.<class name>".
    [[nodiscard]] QString filename() const;
    /// Picture data of the cell; none here.
    [[nodiscard]] virtual QByteArray imageRepresentation() const { return {}; }
    [[nodiscard]] virtual QByteArray md5Hash() const { return {}; }

    /// Draws the cell with its baseline origin at `point`. The vertical flag is not used here.
    virtual void renderAtPoint(platform::Point point, platform::GraphicsContext &context, bool printingResolution,
                               double documentScaling, bool vertical);
    /// Base look: a 1-point outline of width x ascent from `point` (the line width stays 1).
    virtual void renderAtPoint(platform::Point point, platform::GraphicsContext &context, bool printingResolution,
                               double documentScaling);

    virtual void touchedRect(const platform::Rect &, qsizetype) {}
    virtual void willTouchInRect(const platform::Rect &, qsizetype) {}

    // Layout and drawing in a text view.
    /// (width, ascent + descent).
    [[nodiscard]] platform::Size cellSize() const;
    /// (0, -descent).
    [[nodiscard]] platform::Point cellBaselineOffset() const;
    /// cellBaselineOffset() and cellSize(), whatever line fragment is proposed.
    [[nodiscard]] platform::Rect cellFrame(const platform::Rect &proposedLineFragment, platform::Point glyphPosition,
                                           qsizetype characterIndex) const;
    /// A new text attachment holding this cell.
    [[nodiscard]] std::shared_ptr<KTCellAttachment> attachment();
    /// Draws the cell in `frame` (top-left origin): renderAtPoint at (x, y + ascent), not printing,
    /// scaling 1.
    void drawWithFrame(const platform::Rect &frame, platform::GraphicsContext &context, qsizetype characterIndex);
    [[nodiscard]] virtual bool wantsToTrackMouse() const { return false; }
    /// A click in a text view; answers whether the cell took it.
    virtual bool trackMouse(const platform::Rect &cellFrame, KTTextViewCellDelegate *delegate, qsizetype characterIndex);

    // The display cache shared by every cell: key to finished drawing. Subclasses choose the keys.
    [[nodiscard]] static QCache<QString, QImage> &displayCache();
    static void clearCache();
    /// Removes the entry stored under this cell's own key (its filename()).
    void updateCache();

protected:
    /// The base fields from a coded form; false when one is missing or wrong.
    bool decodeBase(const platform::ArchivedObject &coded);
    [[nodiscard]] platform::ArchivedObject encodeBase(const QStringList &classes) const;

private:
    double m_ascent = 20.0;
    double m_descent = 0.0;
    double m_width = 40.0;
    double m_pointSize = 18.0;
    UUIDBytes m_uuid{};
};

/// The cell of a text attachment when it is one of ours.
[[nodiscard]] std::shared_ptr<KTAttachmentCell> attachmentCellOf(const platform::AttachmentPtr &attachment);
