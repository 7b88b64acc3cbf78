// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/files/filelabels.h"

#include <QLoggingCategory>

namespace platform {

namespace {

// Keeps a label number in three bits of one byte of a 32-byte attribute, and supplies the names
// and colours that go with the numbers. Reading and writing both start from getXattr(), whose
// Absent kind separates a file without a record from a failed read. Writing changes the record it
// has just read, so that the other bits survive. The two lists run in parallel and must keep the
// same order.
Q_LOGGING_CATEGORY(lcLabels, "skiffpane.platform.labels")

const QString kFinderInfo = QStringLiteral("com.apple.FinderInfo");
constexpr qsizetype kFinderInfoSize = 32;
constexpr int kFlagsLowByte = 9;
// Bits 1 to 3: label 6 is stored as 0x0C and read back as 0x0C >> 1 = 6.
constexpr char kColorMask = 0x0E;

} // namespace

std::optional<int> labelNumber(const QString &path, XattrError *error)
{
    XattrError err;
    const std::optional<QByteArray> info = getXattr(path, kFinderInfo, &err);
    // Copied before the result is judged, so a file without a record gives label 0 together with
    // the kind Absent.
    if (error)
        *error = err;
    if (!info)
        return err.kind == XattrError::Absent ? std::optional<int>(0) : std::nullopt;
    if (info->size() != kFinderInfoSize) {
        qCWarning(lcLabels) << "Ignoring a damaged" << kFinderInfo << "of" << path << "(" << info->size() << "bytes)";
        return std::nullopt;
    }
    return (info->at(kFlagsLowByte) & kColorMask) >> 1;
}

bool setLabelNumber(const QString &path, int label, XattrError *error)
{
    if (label < 0 || label > 7) {
        if (error)
            *error = {XattrError::Other, 0, QStringLiteral("label number %1 out of range").arg(label)};
        return false;
    }
    XattrError err;
    std::optional<QByteArray> info = getXattr(path, kFinderInfo, &err);
    if (!info) {
        if (err.kind != XattrError::Absent) {
            if (error)
                *error = err;
            return false;
        }
        // There is nothing to clear; removeXattr() accepts an absent attribute and resets `error`.
        if (label == 0)
            return removeXattr(path, kFinderInfo, error);
        // A first label starts from a zeroed record of full size, so the size check below passes.
        info = QByteArray(kFinderInfoSize, '\0');
    }
    if (info->size() != kFinderInfoSize) {
        if (error)
            *error = {XattrError::Other, 0,
                      QStringLiteral("%1 of %2 is damaged; left unchanged").arg(kFinderInfo, path)};
        qCWarning(lcLabels) << "Not overwriting a damaged" << kFinderInfo << "of" << path;
        return false;
    }
    char &flags = (*info)[kFlagsLowByte];
    // Only the label bits change: 0x47 set to label 5 keeps 0x41, adds 0x0A and becomes 0x4B.
    flags = char((flags & ~kColorMask) | ((label << 1) & kColorMask));
    // An all-zero record means "no information"; drop it rather than store zeros.
    if (info->count('\0') == kFinderInfoSize)
        return removeXattr(path, kFinderInfo, error);
    return setXattr(path, kFinderInfo, *info, error);
}

QStringList fileLabels()
{
    return {QStringLiteral("None"),   QStringLiteral("Gray"), QStringLiteral("Green"), QStringLiteral("Purple"),
            QStringLiteral("Blue"),   QStringLiteral("Yellow"), QStringLiteral("Red"),  QStringLiteral("Orange")};
}

QList<Color> fileLabelColors()
{
    return {
        Color::calibratedWhite(1.0),
        Color::calibratedRGB(0.659, 0.659, 0.659),
        Color::calibratedRGB(0.702, 0.855, 0.302),
        Color::calibratedRGB(0.780, 0.580, 0.890),
        Color::calibratedRGB(0.337, 0.690, 1.000),
        Color::calibratedRGB(1.000, 0.902, 0.302),
        Color::calibratedRGB(1.000, 0.400, 0.400),
        Color::calibratedRGB(1.000, 0.702, 0.302),
    };
}

} // namespace platform
