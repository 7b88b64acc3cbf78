// SPDX-License-Identifier: GPL-3.0-or-later
#include "framework/cgcoloradditions.h"

#include <algorithm>
#include <cmath>

namespace CGColorAdditions {

using platform::Color;
using platform::ColorSpace;

namespace {

// The largest single-precision value below 256: 1.0 maps to 255 and 0.5 to 127, as stored
// settings expect.
constexpr double kHexScale = static_cast<double>(256.0f - 1.0f / 65536.0f);

// Settings written before may hold components outside 0..1 (extended-range colours); those would
// format as "1ff" or "ffffffff" and give a string the reader rejects.
int hexByte(double component)
{
    const double c = std::isfinite(component) ? std::clamp(component, 0.0, 1.0) : 0.0;
    return static_cast<int>(c * kHexScale);
}

int hexDigitValue(QChar ch)
{
    const char16_t u = ch.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// Reads an unsigned hex number the way the platform's scanner does: white space skipped, an
// optional "0x" prefix, digits up to the first non-digit. Nothing when no digit is read.
std::optional<std::uint32_t> scanHexInt(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    if (i + 2 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')
        && hexDigitValue(text[i + 2]) >= 0)
        i += 2;
    std::uint64_t value = 0;
    bool any = false;
    for (; i < text.size(); ++i) {
        const int d = hexDigitValue(text[i]);
        if (d < 0)
            break;
        value = std::min<std::uint64_t>(value * 16 + static_cast<std::uint64_t>(d), UINT32_MAX);
        any = true;
    }
    if (!any)
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

} // namespace

Color CGColor(const Color &color)
{
    const std::optional<Color> rgb = color.converted(ColorSpace::CalibratedRGB);
    if (!rgb)
        return Color::genericRGB(0, 0, 0, 1);
    return Color::genericRGB(rgb->component(0), rgb->component(1), rgb->component(2), rgb->component(3));
}

Color colorWithCGColor(const Color &cgColor)
{
    if (cgColor.componentCount() >= 4)
        return Color::deviceRGB(cgColor.component(0), cgColor.component(1), cgColor.component(2),
                                cgColor.component(3));
    const auto [r, g, b, a] = cgColor.rgba();
    return Color::deviceRGB(r, g, b, a);
}

std::optional<QString> hexadecimalValueOfAnNSColor(const Color &color)
{
    const std::optional<Color> rgb = color.converted(ColorSpace::CalibratedRGB);
    if (!rgb)
        return std::nullopt;
    QString out = QStringLiteral("#");
    for (int i = 0; i < 3; ++i)
        out += QStringLiteral("%1").arg(hexByte(rgb->component(i)), 2, 16, QLatin1Char('0'));
    return out;
}

std::optional<Color> colorWithHexString(const QString &string)
{
    if (string.size() != 7)
        return std::nullopt;
    const std::optional<std::uint32_t> value = scanHexInt(QStringView(string).mid(1));
    if (!value)
        return std::nullopt;
    return colorWithRGBHex(*value);
}

Color colorWithRGBHex(std::uint32_t hex)
{
    auto channel = [hex](int shift) {
        return static_cast<double>(static_cast<float>((hex >> shift) & 0xffu) / 255.0f);
    };
    return Color::calibratedRGB(channel(16), channel(8), channel(0), 1.0);
}

} // namespace CGColorAdditions
