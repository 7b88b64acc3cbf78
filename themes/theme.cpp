// SPDX-License-Identifier: GPL-3.0-or-later
#include "themes/theme.h"

#include "platform/graphics/graphicscontext.h"
#include "platform/data/userdefaults.h"
#include "themes/svgcolor.h"
#include "themes/tabdrawing.h"
#include "themes/tabpicturecache.h"
#include "themes/themelibrary.h"
#include "themes/themepictures.h"
#include "edges/brinkersextension.h"

#include <QPainter>

#include <cmath>

namespace {

// Turns a character's edge pictures into shadowed tab bitmaps, then measures and draws them and
// supplies hover animation frames. Taking an identifier loads four raw pictures and descenders
// from the current library. An edge's bitmap is made on first request, from its own picture or
// from another edge's, and is held both by the theme and by a cache shared between themes.
// Changing the scale or a picture drops the theme's own hold, so the next request looks the bitmap
// up again. These two pointers are process-wide, and the first wins over the second.
ThemeLibrary *g_library = nullptr;
ThemeLibrary *g_sharedLibrary = nullptr;

// Answers every query with nothing found, which lets library() return a reference that callers
// need not test.
class EmptyThemeLibrary final : public ThemeLibrary
{
public:
    std::optional<KTThemeCharacter> characterWithID(const QString &) override { return std::nullopt; }
    CharacterThemeEntry *characterThemeThatContainsCharacterWithID(const QString &) override { return nullptr; }
    QImage imageForThemeID(const QString &, KTAnchor, double *descender) override
    {
        if (descender)
            *descender = 0;
        return {};
    }
    void clearSVGCache() override {}
};

bool isEdge(KTAnchor anchor)
{
    // The unsigned cast turns a negative anchor into a huge number, so one comparison rejects both
    // sides: -1 fails just as 4 does.
    return static_cast<quint64>(anchor) < 4;
}

// Does no range check: callers test isEdge() first or pass a known edge, since the result indexes
// arrays of four.
size_t edgeIndex(KTAnchor anchor)
{
    return static_cast<size_t>(anchor);
}

// A y-up transform built from its six components, as a bitmap context's transform is written.
QTransform affine(double a, double b, double c, double d, double tx = 0, double ty = 0)
{
    return QTransform(a, b, c, d, tx, ty);
}

// `t` applied to a point before `transform`: the point p maps to transform(p + t).
QTransform translated(const QTransform &transform, double tx, double ty)
{
    // Qt applies the left factor first. With tx = -60 and a mirroring transform, x = 10 becomes
    // -50 and then 50.
    return QTransform::fromTranslate(tx, ty) * transform;
}

} // namespace

QImage KTCreateScaledShadowImage(const QImage &image, const QTransform &transform, float scale)
{
    if (image.isNull())
        return {};
    // Truncates in float, and makeHeaderImage() repeats this exact sum to place its mirror image,
    // so the two must change together.
    const int w = int(float(image.width()) * scale);
    const int h = int(float(image.height()) * scale);
    // The exact comparison holds because the turns are built from literal 0 and 1, and a
    // translation leaves those parts alone. A 100 x 40 picture at scale 0.5 gives w = 50 and h =
    // 20, so a quarter turn needs a 20 x 50 bitmap.
    const bool quarterTurn = std::abs(transform.m12()) == 1.0;
    const int bw = quarterTurn ? h : w;
    const int bh = quarterTurn ? w : h;
    // Truncation can leave a side of 0, as for a one-pixel side at scale 0.2.
    if (bw <= 0 || bh <= 0 || bw > ThemePictures::kMaxPixelSide || bh > ThemePictures::kMaxPixelSide)
        return {};
    QImage layer(bw, bh, QImage::Format_ARGB32_Premultiplied);
    if (layer.isNull())
        return {};
    layer.fill(Qt::transparent);
    {
        QPainter p(&layer);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setRenderHint(QPainter::Antialiasing);
        // Image rows (y down) into the rectangle (0, 0, w, h) of y-up space, through the transform,
        // into the bitmap's rows.
        const QTransform upright = affine(1, 0, 0, -1, 0, h);
        // Flips about the height of the finished bitmap, which after a quarter turn is the old
        // width, whereas the first flip uses the height of the untouched picture.
        const QTransform flip = affine(1, 0, 0, -1, 0, bh);
        p.setTransform(upright * transform * flip);
        QImage source = image;
        source.setDevicePixelRatio(1.0);
        p.drawImage(QRectF(0, 0, w, h), source);
    }
    // Shadow offset (0, -1) and blur 5 in the bitmap's own space: one pixel down on every edge.
    QImage result = TabDrawing::shadowOf(layer, 2.5, TabDrawing::defaultShadowColor());
    {
        // Moves the shadow down within its own image. The rows are copied out first because the
        // painter writes to the image they come from, and Source mode replaces pixels where
        // blending would add to the unshifted shadow. The top row receives nothing and still holds
        // old pixels, so it is cleared.
        QPainter p(&result);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(0, 1, result.copy(0, 0, bw, bh - 1 > 0 ? bh - 1 : 0));
        p.fillRect(0, 0, bw, 1, Qt::transparent);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.drawImage(0, 0, layer);
    }
    return result;
}

Theme::Theme(double scale) : m_scale(scale) {}

Theme::~Theme() = default;

std::unique_ptr<Theme> Theme::copy() const
{
    auto theme = std::make_unique<Theme>(m_scale);
    copyCharacterInto(*theme);
    return theme;
}

void Theme::copyCharacterInto(Theme &target) const
{
    target.setScale(m_scale);
    target.setTitle(m_title);
    target.setUserInfo(m_userInfo);
    // Assigned directly because setIdentifier() would query the library and load pictures that the
    // loop below replaces.
    target.m_identifier = m_identifier;
    for (KTAnchor a = 0; a < 4; ++a)
        target.setImage(m_images[edgeIndex(a)], m_descenders[edgeIndex(a)], a);
}

// The raw pictures do not depend on the scale, so only the bitmaps are dropped and the library is
// not asked again.
void Theme::setScale(double scale)
{
    m_scale = scale;
    releaseImages();
}

// An empty identifier changes nothing. Set the user info first: its background colour is read
// during the reload here, and setUserInfo() does not reload.
void Theme::setIdentifier(const QString &identifier)
{
    if (identifier.isEmpty())
        return;
    // Kept even when no collection has it: the note must save its character back unchanged.
    m_identifier = identifier;
    updateThemeImage();
}

void Theme::updateThemeImage()
{
    ThemeLibrary &lib = library();
    // No cache clearing here: rendered pictures are kept by colour and scale, so the colour set
    // below always gets its own picture, and notes of one character share theirs.
    releaseImages();
    // The colour is process-wide state that must be set before the library is asked for pictures,
    // white when the user info names none. It is reset after the loop, so an early return in
    // between would leave this theme's tint in force for others.
    setThemeSVGBackgroundColor(documentBackgroundColor(m_userInfo).value_or(platform::Color::calibratedWhite(1, 1)));
    double d = 0;
    for (KTAnchor a : {KTAnchorBottom, KTAnchorTop, KTAnchorRight, KTAnchorLeft}) {
        const QImage image = lib.imageForThemeID(m_identifier, a, &d);
        setImage(image, d, a);
    }
    setThemeSVGBackgroundColor(std::nullopt);
}

void Theme::setImage(const QImage &image, double descender, KTAnchor anchor)
{
    if (!isEdge(anchor))
        return;
    m_images[edgeIndex(anchor)] = image;
    m_descenders[edgeIndex(anchor)] = descender;
    m_headerImages[edgeIndex(anchor)] = QImage();
}

QImage Theme::imageForAnchor(KTAnchor anchor) const
{
    return isEdge(anchor) ? m_images[edgeIndex(anchor)] : QImage();
}

double Theme::rawDescenderForAnchor(KTAnchor anchor) const
{
    return isEdge(anchor) ? m_descenders[edgeIndex(anchor)] : 0.0;
}

// Lets go of this theme's references only; the shared cache may still hold the same pixels.
void Theme::releaseImages()
{
    for (QImage &image : m_headerImages)
        image = QImage();
}

double Theme::descenderFor(KTAnchor anchor) const
{
    // A raw descender of 20 at scale 0.6 overhangs by 12 points.
    return rawDescenderForAnchor(anchor) * scale();
}

QImage Theme::headerImageForAnchor(KTAnchor anchor)
{
    if (!isEdge(anchor))
        return {};
    QImage &cached = m_headerImages[edgeIndex(anchor)];
    if (cached.isNull()) {
        // All four pictures go into the key, not just this edge's, because a missing edge is
        // derived from the bottom or left one. A null result is kept neither here nor in the
        // shared cache, so it is tried again on the next call.
        TabPictureCache::Key key{anchor, m_scale, {}};
        for (size_t i = 0; i < m_images.size(); ++i)
            key.pictures[i] = m_images[i].cacheKey();
        cached = TabPictureCache::picture(key, [&] { return makeHeaderImage(anchor); });
    }
    return cached;
}

// The edge's own picture comes first. Without one, the right edge mirrors the left picture if
// there is one, and otherwise the bottom picture is turned. A missing bottom has no source to
// derive from and stays null.
QImage Theme::makeHeaderImage(KTAnchor anchor) const
{
    const auto s = float(m_scale);
    const QImage &own = m_images[edgeIndex(anchor)];
    if (!own.isNull())
        return KTCreateScaledShadowImage(own, QTransform(), s);
    const QImage &bottom = m_images[edgeIndex(KTAnchorBottom)];
    if (anchor == KTAnchorRight) {
        const QImage &left = m_images[edgeIndex(KTAnchorLeft)];
        if (!left.isNull()) {
            // Mirrored about the width it is drawn at (pixels times scale), whatever its point size.
            const double drawnWidth = int(float(left.width()) * s);
            // Maps x to drawnWidth - x: a left picture 101 pixels wide at scale 0.6 is drawn 60
            // wide, so x = 0 lands on 60 and x = 60 on 0.
            return KTCreateScaledShadowImage(left, translated(affine(-1, 0, 0, 1), -drawnWidth, 0), s);
        }
    }
    if (anchor == KTAnchorBottom)
        return {};
    return generateImageForAnchor(anchor, bottom);
}

QImage Theme::generateImageForAnchor(KTAnchor anchor, const QImage &bottom) const
{
    if (bottom.isNull())
        return {};
    const QSizeF points = bottom.deviceIndependentSize();
    if (points.height() <= 0)
        return {};
    // Pixels per point, so k times the point size gives pixels again: 200 pixels at ratio 2 are
    // 100 points, and k = 2 leads back to 200.
    const double k = bottom.height() / points.height();
    const double s = m_scale;
    QTransform t;
    // Each turn is about the origin and would throw the picture into negative coordinates, so it
    // is shifted first. For the right edge with a drawn height of 40, (10, 0) moves to (10, -40)
    // and turns to (40, 10): the bottom side lies on the right.
    switch (anchor) {
    case KTAnchorRight: // a quarter turn counter-clockwise: the bottom side comes to the right
        t = translated(affine(0, 1, -1, 0), 0, -k * points.height() * s);
        break;
    case KTAnchorLeft: // a quarter turn clockwise: the bottom side comes to the left
        t = translated(affine(0, -1, 1, 0), -k * points.width() * s, 0);
        break;
    case KTAnchorTop: // a half turn, not a mirror image
        t = translated(affine(-1, 0, 0, -1), -k * points.width() * s, -k * points.height() * s);
        break;
    default:
        return {};
    }
    return KTCreateScaledShadowImage(bottom, t, float(s));
}

// Both sizeForAnchor() and drawForAnchor() of this class fetch their bitmap here, so an override
// changes what is measured and what is drawn together.
QImage Theme::createScaledImageForAnchor(KTAnchor anchor, double /*width*/)
{
    return headerImageForAnchor(anchor);
}

platform::Size Theme::sizeForAnchor(KTAnchor anchor)
{
    const QImage image = createScaledImageForAnchor(anchor, 0);
    if (image.isNull())
        return {};
    // Bitmaps are made for the largest screen scale: 120 x 60 pixels at a factor of 2 measure 60 x
    // 30 points.
    const double m = BrinkersExtension::maximumScaleFactor();
    return {image.width() / m, image.height() / m};
}

void Theme::drawForAnchor(KTAnchor anchor, const platform::Rect &rect, platform::GraphicsContext &context)
{
    const QImage image = createScaledImageForAnchor(anchor, rect.width());
    if (image.isNull())
        return;
    const double m = BrinkersExtension::maximumScaleFactor();
    // From here one unit is one bitmap pixel, so the picture is drawn at its full pixel size. A
    // rectangle exactly as wide as the tab gives a horizontal offset of 0.
    context.scaleCTM(1.0 / m, 1.0 / m);
    TabDrawing::drawImageUpright(
        context, platform::Rect((rect.width() - image.width() / m) * 0.5, 0, image.width(), image.height()), image);
}

void Theme::drawForAnchor(KTAnchor anchor, const platform::Rect &rect)
{
    if (platform::GraphicsContext *context = platform::GraphicsContext::current())
        drawForAnchor(anchor, rect, *context);
}

std::optional<QList<ThemeAnimationFrame>> Theme::animatedGIFForAnchor(KTAnchor anchor)
{
    ThemeLibrary &lib = library();
    const auto character = lib.characterWithID(m_identifier);
    CharacterThemeEntry *collection = lib.characterThemeThatContainsCharacterWithID(m_identifier);
    if (!character || !collection)
        return std::nullopt;
    // The edge index picks the key, so this order must follow the anchor numbers.
    static const char *const keys[] = {"animationBottom", "animationTop", "animationLeft", "animationRight"};
    QVariant list;
    bool derive = false;
    if (isEdge(anchor))
        list = character->value(QLatin1String(keys[edgeIndex(anchor)]));
    // Only a missing entry falls back to the bottom animation, whose frames are then turned one by
    // one. An entry of the wrong type ends the search with no animation.
    if (!list.isValid()) {
        list = character->value(QStringLiteral("animationBottom"));
        derive = true;
    }
    if (list.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    // Unusable frames are skipped singly, so the result can be an empty list, which differs from
    // nullopt.
    QList<ThemeAnimationFrame> frames;
    for (const QVariant &entry : list.toList()) {
        if (entry.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap frame = entry.toMap();
        const QVariant file = frame.value(QStringLiteral("filename"));
        if (file.typeId() != QMetaType::QString)
            continue;
        QImage image = collection->imageForName(file.toString(), collection->path());
        if (derive)
            image = generateImageForAnchor(anchor, image);
        if (image.isNull())
            continue;
        // A frame without a usable time is shown for a tenth of a second.
        const QVariant time = frame.value(QStringLiteral("time"));
        bool ok = false;
        double seconds = time.toDouble(&ok);
        // The type test also turns down text that would convert: "0.5" as a string gives 0.1
        // seconds, while the whole number 1 gives 1 and a time of 0 stays 0.
        if (!ok || !std::isfinite(seconds) || seconds < 0
            || (time.typeId() != QMetaType::Double && time.typeId() != QMetaType::LongLong))
            seconds = 0.1;
        frames.append({image, seconds});
    }
    return frames;
}

std::optional<platform::Color> Theme::documentBackgroundColor(const QVariantMap &userInfo)
{
    const QVariant v = userInfo.value(QStringLiteral("documentBackgroundColor"));
    // Compares the exact type, so a variant that could merely be converted to a colour is not
    // taken.
    if (v.metaType() == QMetaType::fromType<platform::Color>())
        return v.value<platform::Color>();
    if (v.typeId() == QMetaType::QColor && v.value<QColor>().isValid())
        return platform::Color::fromQColor(v.value<QColor>());
    return std::nullopt;
}

void Theme::setSVGBackgroundColor(const std::optional<platform::Color> &color)
{
    setThemeSVGBackgroundColor(color);
}

ThemeLibrary &Theme::library()
{
    if (g_library)
        return *g_library;
    if (g_sharedLibrary)
        return *g_sharedLibrary;
    // Before the application made its theme library: every character is unknown.
    static EmptyThemeLibrary empty;
    return empty;
}

// Themes already loaded keep their pictures until updateThemeImage() runs again. The pointer is
// used as long as it is set, so pass nullptr before the library is destroyed.
void Theme::setSharedLibrary(ThemeLibrary *library)
{
    g_sharedLibrary = library;
}

void Theme::setLibrary(ThemeLibrary *library)
{
    g_library = library;
}

// Calls the virtual sizeForAnchor() and drawForAnchor(). A subclass that builds
// createScaledImageForAnchor() on this must override both, because the versions here call
// createScaledImageForAnchor() and would recurse without end.
QImage Theme::renderDrawnTab(KTAnchor anchor, double width)
{
    if (static_cast<quint64>(anchor) >= 4)
        return {};
    platform::Size size = sizeForAnchor(anchor);
    if (width != 0) {
        if (KTIsVerticalAnchor(anchor))
            size.width = width;
        else
            size.height = width;
    }
    return TabDrawing::renderBitmap(size.width, size.height, BrinkersExtension::maximumScaleFactor(),
                                    [&](platform::GraphicsContext &context, const platform::Rect &rect) {
                                        drawForAnchor(anchor, rect, context);
                                    });
}
