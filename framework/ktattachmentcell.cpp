// SPDX-License-Identifier: GPL-3.0-or-later
#include "framework/ktattachmentcell.h"

#include "framework/ktcheckboxattachmentcell.h"
#include "platform/graphics/graphicscontext.h"
#include "platform/data/propertylist.h"
#include "platform/base/undomanager.h"

#include <QUuid>

#include <cmath>
#include <cstring>

using platform::ArchivedObject;
using platform::Point;
using platform::Rect;
using platform::Size;

// Holds the base behaviour of inline cells: identity, metrics, archive form and a plain look.
// decode picks the concrete class by name, and decodeBase then replaces the random UUID and the
// metrics that the new cell started with. Layout and drawing rest on the same metrics: cellSize
// adds ascent and descent, while drawWithFrame goes down by the ascent to find the baseline and
// calls the virtual renderAtPoint. The image cache is one static object shared by all cells.
const QString KTAttachmentCell::className = QStringLiteral("KTAttachmentCell");

namespace {

/// Metrics beyond this are not a cell in a line of text but damage.
constexpr double kMaxMetric = 100000.0;

const QString kAscent = QStringLiteral("ascent");
const QString kDescent = QStringLiteral("descent");
const QString kWidth = QStringLiteral("width");
const QString kPointSize = QStringLiteral("pointSize");
const QString kUUIDBytes = QStringLiteral("UUIDBytes");

// Gives no value for a missing, infinite or NaN number, or one whose magnitude is above the limit.
// Negative numbers pass, as does exactly 100000.
std::optional<double> metric(const QVariantMap &fields, const QString &key)
{
    const auto value = platform::plistDouble(fields, key);
    if (!value || !std::isfinite(*value) || std::abs(*value) > kMaxMetric)
        return std::nullopt;
    return value;
}

} // namespace

KTAttachmentCell::KTAttachmentCell()
{
    setNewUUID();
}

void KTAttachmentCell::setPointSize(double size, platform::UndoManager &undoManager)
{
    // The undo step calls this same overload, so it registers its own reverse: going from 18 to 24
    // registers 18, and undoing that registers 24. The manager is captured by reference and must
    // outlive the step.
    const double old = m_pointSize;
    // A cell not held by a shared pointer cannot be reached safely later; its undo does nothing.
    undoManager.registerUndo([weak = weak_from_this(), old, &undoManager] {
        if (auto self = weak.lock())
            self->setPointSize(old, undoManager);
    });
    m_pointSize = size;
}

void KTAttachmentCell::setNewUUID()
{
    // The RFC 4122 form is 16 bytes, which is exactly the size of m_uuid.
    const QByteArray bytes = QUuid::createUuid().toRfc4122();
    std::memcpy(m_uuid.data(), bytes.constData(), m_uuid.size());
}

void KTAttachmentCell::setUUID(const QString &uuid)
{
    // A failed parse and the all-zero UUID both come back as null, so the text itself decides: the
    // all-zero form without braces is accepted, and other text that gives null leaves the cell as
    // it was.
    const QUuid parsed = QUuid::fromString(uuid);
    if (parsed.isNull() && uuid.trimmed() != QUuid().toString(QUuid::WithoutBraces))
        return;
    const QByteArray bytes = parsed.toRfc4122();
    std::memcpy(m_uuid.data(), bytes.constData(), m_uuid.size());
}

QString KTAttachmentCell::uuidString() const
{
    const QByteArray bytes(reinterpret_cast<const char *>(m_uuid.data()), qsizetype(m_uuid.size()));
    return QUuid::fromRfc4122(bytes).toString(QUuid::WithoutBraces).toUpper();
}

std::shared_ptr<KTAttachmentCell> KTAttachmentCell::copy() const
{
    // The metrics are read through the virtual getters, so values from an overriding subclass are
    // carried over. Point size and UUID come from the constructor.
    auto result = std::make_shared<KTAttachmentCell>();
    result->m_ascent = ascent();
    result->m_descent = descent();
    result->m_width = width();
    return result;
}

// Subclasses pass their own class name first, then this one, and add their fields to the result.
// The keys and the UUID length must match what decodeBase asks for.
ArchivedObject KTAttachmentCell::encodeBase(const QStringList &classes) const
{
    ArchivedObject coded;
    coded.classes = classes;
    coded.fields.insert(kAscent, float(ascent()));
    coded.fields.insert(kDescent, float(descent()));
    coded.fields.insert(kWidth, float(width()));
    coded.fields.insert(kPointSize, float(pointSize()));
    coded.fields.insert(kUUIDBytes,
                        QByteArray(reinterpret_cast<const char *>(m_uuid.data()), qsizetype(m_uuid.size())));
    return coded;
}

ArchivedObject KTAttachmentCell::encode() const
{
    return encodeBase({className});
}

bool KTAttachmentCell::decodeBase(const ArchivedObject &coded)
{
    const auto ascent = metric(coded.fields, kAscent);
    const auto descent = metric(coded.fields, kDescent);
    const auto width = metric(coded.fields, kWidth);
    const auto size = metric(coded.fields, kPointSize);
    const auto uuid = platform::plistData(coded.fields, kUUIDBytes);
    if (!ascent || !descent || !width || !size || !uuid || uuid->size() != qsizetype(m_uuid.size()))
        return false;
    // Nothing is written until every field has passed, so a failed read leaves the cell unchanged.
    // The trip through float gives the precision that encodeBase stores: 0.1 becomes about
    // 0.1000000015, and coding it again yields the same float.
    m_ascent = double(float(*ascent));
    m_descent = double(float(*descent));
    m_width = double(float(*width));
    m_pointSize = double(float(*size));
    std::memcpy(m_uuid.data(), uuid->constData(), m_uuid.size());
    return true;
}

std::shared_ptr<KTAttachmentCell> KTAttachmentCell::decode(const ArchivedObject &coded)
{
    if (coded.className() == className) {
        auto cell = std::make_shared<KTAttachmentCell>();
        return cell->decodeBase(coded) ? cell : nullptr;
    }
    if (coded.className() == KTCheckboxAttachmentCell::className) {
        auto cell = std::make_shared<KTCheckboxAttachmentCell>();
        // Both steps must succeed; a cell whose own fields fail is dropped even though its base
        // fields were already set.
        return cell->decodeBase(coded) && cell->decodeFields(coded) ? cell : nullptr;
    }
    return nullptr;
}

QSet<QString> KTAttachmentCell::cellClassNames()
{
    // Keep this set in step with the branches of decode: a class added to one needs the other.
    return {className, KTCheckboxAttachmentCell::className};
}

QString KTAttachmentCell::controlCharacter()
{
    return QString(QChar(platform::AttachmentCharacter));
}

QString KTAttachmentCell::stringRepresentation() const
{
    return QStringLiteral(" ");
}

QString KTAttachmentCell::description() const
{
    return QStringLiteral("ascent = %1, descent = %2, width = %3")
        .arg(QString::number(ascent(), 'f', 1), QString::number(descent(), 'f', 1), QString::number(width(), 'f', 1));
}

QString KTAttachmentCell::filename() const
{
    return uuidString() + QLatin1Char('.') + cellClassName();
}

void KTAttachmentCell::renderAtPoint(Point point, platform::GraphicsContext &context, bool printingResolution,
                                     double documentScaling, bool)
{
    // drawWithFrame comes in through the five-argument form, so a subclass can change the look by
    // overriding either form.
    renderAtPoint(point, context, printingResolution, documentScaling);
}

void KTAttachmentCell::renderAtPoint(Point point, platform::GraphicsContext &context, bool, double)
{
    context.setLineWidth(1.0);
    // The box starts at the given point and is as high as the ascent alone; the descent is not
    // outlined.
    context.strokeRect(Rect(point.x, point.y, width(), ascent()));
}

Size KTAttachmentCell::cellSize() const
{
    return {width(), ascent() + descent()};
}

Point KTAttachmentCell::cellBaselineOffset() const
{
    return {0, -descent()};
}

Rect KTAttachmentCell::cellFrame(const Rect &, Point, qsizetype) const
{
    // With ascent 20, descent 5 and width 40 the frame is (0, -5, 40, 25).
    const Point origin = cellBaselineOffset();
    const Size size = cellSize();
    return Rect(origin.x, origin.y, size.width, size.height);
}

std::shared_ptr<KTCellAttachment> KTAttachmentCell::attachment()
{
    // The cell must already be owned by a shared pointer, otherwise shared_from_this throws.
    return std::make_shared<KTCellAttachment>(shared_from_this());
}

void KTAttachmentCell::drawWithFrame(const Rect &frame, platform::GraphicsContext &context, qsizetype)
{
    // The frame's y grows downwards, so a frame with its top at 100 and an ascent of 20 puts the
    // baseline at 120.
    renderAtPoint({frame.minX(), frame.minY() + ascent()}, context, false, 1.0, false);
}

bool KTAttachmentCell::trackMouse(const Rect &, KTTextViewCellDelegate *, qsizetype)
{
    return false;
}

QCache<QString, QImage> &KTAttachmentCell::displayCache()
{
    // The cache owns its images. With Qt's default limit of 100 and a cost of 1 per entry it holds
    // up to 100 of them and drops the least recently used first.
    static QCache<QString, QImage> cache;
    return cache;
}

void KTAttachmentCell::clearCache()
{
    displayCache().clear();
}

void KTAttachmentCell::updateCache()
{
    // Entries that a subclass stores under other keys are not touched.
    displayCache().remove(filename());
}

std::shared_ptr<KTAttachmentCell> attachmentCellOf(const platform::AttachmentPtr &attachment)
{
    // The cast gives null both for a null attachment and for one of another type, so callers need
    // no check of their own beforehand.
    const auto *cellAttachment = dynamic_cast<const KTCellAttachment *>(attachment.get());
    return cellAttachment ? cellAttachment->cell() : nullptr;
}
