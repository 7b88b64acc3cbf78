// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The tab of a note or folder item on each screen edge, drawn from a theme character: one picture
// per edge, missing edges turned from the bottom picture or mirrored from the left one, each scaled
// by the tab size, given a soft shadow and cached as a bitmap.
//
// Tab bitmaps are QImages measured in pixels (device pixel ratio 1), made at the largest screen
// scale; sizes in points are their pixel sizes divided by that scale.

#include "edges/ktanchor.h"
#include "platform/base/color.h"
#include "platform/base/geometry.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QTransform>
#include <QVariantMap>

#include <array>
#include <memory>
#include <optional>

class ThemeLibrary;

namespace platform {
class GraphicsContext;
}

/// One frame of a tab's hover animation.
struct ThemeAnimationFrame {
    QImage image;
    double duration = 0; ///< seconds
};

/// The theme scale, 0.2 to 1.0, for a "HeaderWindowSize" value of 0 to 100.
[[nodiscard]] constexpr double themeScaleForHeaderSize(qint64 size)
{
    return double(size) * 0.008 + 0.2;
}

/// The image `image` drawn through `transform` (y-up, as a bitmap context takes it) into a new bitmap
/// of its pixel size times `scale` (sides swapped for a quarter turn), over a soft shadow that falls
/// one pixel down. Null when the bitmap cannot be made.
[[nodiscard]] QImage KTCreateScaledShadowImage(const QImage &image, const QTransform &transform, float scale);

class Theme
{
public:
    /// A theme drawn at `scale` (see themeScaleForHeaderSize()); no pictures; title, user info and
    /// identifier empty.
    explicit Theme(double scale);
    virtual ~Theme();
    Theme(const Theme &) = delete;
    Theme &operator=(const Theme &) = delete;

    enum class Kind { Theme, NoteTheme, TitleTheme };
    /// The exact class, as the library's key lookup compares it.
    [[nodiscard]] virtual Kind kind() const { return Kind::Theme; }

    /// An independent copy sharing the pictures; its bitmaps are made anew.
    [[nodiscard]] virtual std::unique_ptr<Theme> copy() const;

    [[nodiscard]] double scale() const { return m_scale; }
    /// Stores the scale and drops the cached bitmaps.
    void setScale(double scale);
    [[nodiscard]] QString title() const { return m_title; }
    void setTitle(const QString &title) { m_title = title; }
    /// "documentBackgroundColor" (platform::Color), "labelColors" (list of numbers), "icon" (QImage).
    [[nodiscard]] QVariantMap userInfo() const { return m_userInfo; }
    void setUserInfo(const QVariantMap &userInfo) { m_userInfo = userInfo; }
    [[nodiscard]] QString identifier() const { return m_identifier; }
    /// Takes the identifier and loads its pictures. An identifier that no collection holds (yet) is
    /// kept, so that a note saves it back unchanged, and shows the placeholder.
    virtual void setIdentifier(const QString &identifier);

    /// Reloads the four pictures and descenders, tinted with "documentBackgroundColor".
    void updateThemeImage();
    /// Sets one edge's picture and raw descender (anchors 0 to 3) and drops its bitmap.
    void setImage(const QImage &image, double descender, KTAnchor anchor);
    [[nodiscard]] QImage imageForAnchor(KTAnchor anchor) const;
    [[nodiscard]] double rawDescenderForAnchor(KTAnchor anchor) const;
    /// Drops the four cached bitmaps.
    void releaseImages();

    /// How far the tab overhangs its window on that edge, in points (raw descender times scale).
    [[nodiscard]] double descenderForBottom() const { return descenderFor(KTAnchorBottom); }
    [[nodiscard]] double descenderForTop() const { return descenderFor(KTAnchorTop); }
    [[nodiscard]] double descenderForLeft() const { return descenderFor(KTAnchorLeft); }
    [[nodiscard]] double descenderForRight() const { return descenderFor(KTAnchorRight); }
    [[nodiscard]] virtual double descenderFor(KTAnchor anchor) const;

    /// A new bitmap of the tab for anchors 0 to 3; null otherwise. Character tabs ignore `width`.
    [[nodiscard]] virtual QImage createScaledImageForAnchor(KTAnchor anchor, double width);
    /// The tab's size in points; (0, 0) when it has no bitmap.
    [[nodiscard]] virtual platform::Size sizeForAnchor(KTAnchor anchor);
    /// Draws the tab into `context` (may change its transform: callers save and restore around it).
    virtual void drawForAnchor(KTAnchor anchor, const platform::Rect &rect, platform::GraphicsContext &context);
    /// Draws into the current graphics context; nothing without one.
    void drawForAnchor(KTAnchor anchor, const platform::Rect &rect);
    /// The hover animation's frames for the edge; nothing when the character has none.
    [[nodiscard]] std::optional<QList<ThemeAnimationFrame>> animatedGIFForAnchor(KTAnchor anchor);

    /// The edge's cached bitmap, made on first use.
    [[nodiscard]] QImage headerImageForAnchor(KTAnchor anchor);
    [[nodiscard]] QImage headerImageForBottom() { return headerImageForAnchor(KTAnchorBottom); }
    [[nodiscard]] QImage headerImageForTop() { return headerImageForAnchor(KTAnchorTop); }
    [[nodiscard]] QImage headerImageForLeft() { return headerImageForAnchor(KTAnchorLeft); }
    [[nodiscard]] QImage headerImageForRight() { return headerImageForAnchor(KTAnchorRight); }
    /// `bottom` turned to another edge, scaled and shadowed; null for anchors other than 1 to 3.
    [[nodiscard]] QImage generateImageForAnchor(KTAnchor anchor, const QImage &bottom) const;

    /// The "documentBackgroundColor" of `userInfo` (a platform::Color, or a QColor), else nothing.
    [[nodiscard]] static std::optional<platform::Color> documentBackgroundColor(const QVariantMap &userInfo);

    /// Sets the process-wide SVG colour (nothing clears it).
    static void setSVGBackgroundColor(const std::optional<platform::Color> &color);

    /// The library themes ask: one installed with setLibrary(), else the shared one, else a library
    /// that knows no character.
    [[nodiscard]] static ThemeLibrary &library();
    /// Installs a library (not owned) over the shared one; nullptr goes back to the shared one.
    static void setLibrary(ThemeLibrary *library);
    /// The application's library (not owned), which the shared ThemeManager registers.
    static void setSharedLibrary(ThemeLibrary *library);

protected:
    /// A bitmap of a tab drawn by drawForAnchor at sizeForAnchor, `width` (when not 0) replacing its
    /// thickness; null for anchors other than 0 to 3.
    [[nodiscard]] QImage renderDrawnTab(KTAnchor anchor, double width);
    /// Copies scale, title, user info, identifier (directly, without a reload) and the pictures.
    void copyCharacterInto(Theme &target) const;
    void setIdentifierDirectly(const QString &identifier) { m_identifier = identifier; }

private:
    [[nodiscard]] QImage makeHeaderImage(KTAnchor anchor) const;

    std::array<QImage, 4> m_images;
    std::array<QImage, 4> m_headerImages;
    std::array<double, 4> m_descenders{0, 0, 0, 0};
    double m_scale = 1.0;
    QString m_title;
    QVariantMap m_userInfo;
    QString m_identifier;
};
