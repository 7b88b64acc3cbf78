// SPDX-License-Identifier: GPL-3.0-or-later
#include "themes/themedeflater.h"

#include "platform/base/fileio.h"
#include "platform/base/standardpaths.h"
#include "platform/data/atomicfile.h"
#include "themes/themeslog.h"
#include "themes/themedata.h"
#include "themes/themepictures.h"

#include <QBuffer>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageWriter>

namespace ThemeDeflater {

namespace {

// Builds a theme bundle out of a plain folder, one top-level item at a time. deflateFolder lists
// the source, makes the output folder and then picks a path for each item: pictures are stored as
// zlib streams, description lists go through deflateDescription, which also draws missing samples,
// and the rest goes to copyItem. File contents reach the disk through the local
// writeFileAtomically, which logs the reason for a failure and answers a plain bool. An item that
// fails does not stop the run, so a true result does not promise that each item arrived.
const QString kDeflatedSuffix = QStringLiteral("_deflated.bundle");
constexpr qsizetype kMaxCopiedFileBytes = 256 * 1024 * 1024;

bool writeFileAtomically(const QString &path, const QByteArray &data)
{
    QString error;
    if (!platform::writeFileAtomically(path, data, &error)) {
        qCWarning(lcThemes).noquote() << "Failed to write:" << error;
        return false;
    }
    return true;
}

// Copies a file, a folder with its contents, or a symbolic link as a link (never its target, so a
// link cannot pull files from elsewhere into a bundle). An existing destination is left alone.
bool copyItem(const QFileInfo &from, const QString &to)
{
    // exists() follows links and answers false for a dangling one, so the second test is needed to
    // see a broken link already standing at the destination.
    if (QFileInfo::exists(to) || QFileInfo(to).isSymLink())
        return false;
    // Tested before isDir(), which follows links: a link to a folder would otherwise be walked and
    // its contents copied.
    if (from.isSymLink())
        return QFile::link(from.symLinkTarget(), to);
    if (from.isDir()) {
        if (!QDir().mkdir(to))
            return false;
        bool ok = true;
        // Hidden and System bring in dot files and broken links. NoDotAndDotDot keeps the
        // recursion from entering the folder itself or its parent.
        const QFileInfoList children =
            QDir(from.filePath()).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        // The call stands left of && so that it runs for each child even after one has failed; ok
        // stays false from the first failure on.
        for (const QFileInfo &child : children)
            ok = copyItem(child, QDir(to).filePath(child.fileName())) && ok;
        return ok;
    }
    // Only a regular file is copied: a FIFO or device would block or never end.
    const std::optional<QByteArray> bytes = platform::readRegularFile(from.filePath(), kMaxCopiedFileBytes);
    return bytes && writeFileAtomically(to, *bytes);
}

// The picture a sample is drawn from: the plain PNG when there is one, else the SVG at `scale`.
QImage samplePicture(const QString &source, const QString &pngName, const QString &svgName, double scale)
{
    // A PNG that is found settles the matter: when it cannot be read or decoded the answer is a
    // null image, without a second try with the SVG.
    if (const auto png = ThemePictures::fileInFolder(source, pngName + QStringLiteral(".png"))) {
        if (const auto bytes = ThemeData::readFileCapped(*png, ThemeData::kMaxPictureFileBytes))
            return ThemePictures::decodeImage(*bytes, "png");
        return {};
    }
    if (const auto svg = ThemePictures::fileInFolder(source, svgName + QStringLiteral(".svg"))) {
        if (const auto bytes = ThemeData::readFileCapped(*svg, ThemeData::kMaxPictureFileBytes))
            return ThemePictures::renderSVG(*bytes, scale, std::nullopt);
    }
    return {};
}

// Writes one sample as a zlib-compressed PNG, as the reader expects every PNG of a bundle.
bool writeSample(const QImage &picture, int side, const QString &path)
{
    const QImage bitmap = ThemePictures::createImageForSize(picture, QSize(side, side));
    if (bitmap.isNull() || !QDir().mkpath(QFileInfo(path).path()) || !KTWritePNGImage(bitmap, path))
        return false;
    // The plain PNG just written is read back and replaced, at the same path, by its zlib stream.
    const auto png = ThemeData::readFileCapped(path, ThemeData::kMaxPictureFileBytes);
    return png && writeFileAtomically(path, ThemeData::deflate(*png));
}

// Writes one description to the output as XML after giving characters without a sample one drawn
// from their bottom picture. A character that gets none stays in the list unchanged, so the array
// keeps its length and order.
void deflateDescription(const QFileInfo &item, const QString &source, const QString &output)
{
    const QString target = QDir(output).filePath(item.fileName());
    QString error;
    const auto plist = ThemeData::readPropertyListFile(item.filePath(), &error);
    if (!plist || plist->typeId() != QMetaType::QVariantList) {
        qCWarning(lcThemes) << "Copying" << item.filePath() << "unchanged: it is no array of characters" << error;
        copyItem(item, target);
        return;
    }
    QVariantList characters = plist->toList();
    // Taken by reference: assigning to element changes the list that is written at the end.
    for (QVariant &element : characters) {
        if (element.typeId() != QMetaType::QVariantMap)
            continue;
        QVariantMap character = element.toMap();
        // The presence of the key is enough, whatever its value: a sample named by the author is
        // not replaced.
        if (character.contains(QStringLiteral("imageSample")))
            continue;
        // The type is checked first because toString() would also turn a number into a
        // usable-looking name.
        const QVariant bottom = character.value(QStringLiteral("imageBottom"));
        const QString b = bottom.typeId() == QMetaType::QString ? bottom.toString() : QString();
        // The sample names are made from b, so b must stay inside the source and output folders.
        if (!ThemePictures::isSafeImageName(b)) {
            qCWarning(lcThemes) << "No sample for a character without a usable imageBottom in" << item.filePath();
            continue;
        }
        const QImage small = samplePicture(source, b, b, 1.0);
        const QImage large = samplePicture(source, b + QStringLiteral("@2x"), b, 2.0);
        if (small.isNull() || large.isNull()) {
            qCWarning(lcThemes) << "No sample for" << b << ": its picture is neither a PNG nor an SVG that renders";
            continue;
        }
        const bool ok = writeSample(small, 40, QDir(output).filePath(b + QStringLiteral("_sample.png")))
            && writeSample(large, 80, QDir(output).filePath(b + QStringLiteral("_sample@2x.png")));
        if (!ok)
            continue;
        // Set only once both files are written, so the description does not name a sample that
        // failed. toMap() gave a copy, which has to be assigned back to the list.
        character.insert(QStringLiteral("imageSample"), b + QStringLiteral("_sample"));
        element = character;
    }
    if (const auto xml = ThemeData::xmlPropertyList(characters))
        writeFileAtomically(target, *xml);
    else
        qCWarning(lcThemes) << "Cannot write" << target << "as a property list";
}

} // namespace

QString defaultOutputPath(const QString &source)
{
    // cleanPath drops a trailing slash, which would leave the base name empty. "/art/Cats.theme/"
    // gives "/art/Cats.theme/Cats_deflated.bundle".
    const QFileInfo info(QDir::cleanPath(source));
    return QDir(info.filePath()).filePath(info.completeBaseName() + kDeflatedSuffix);
}

bool deflateFolder(const QString &sourcePath, const QString &outputPath)
{
    const QString source = QDir::cleanPath(sourcePath);
    if (!QFileInfo(source).isDir()) {
        qCWarning(lcThemes) << "Cannot deflate" << source << ": no folder";
        return false;
    }
    const QString output = outputPath.isEmpty() ? defaultOutputPath(source) : QDir::cleanPath(outputPath);
    // Listed before anything is written.
    const QFileInfoList items =
        QDir(source).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    // mkdir makes the last level only, so the parent of the output folder must exist.
    if (!QFileInfo(output).isDir() && !QDir().mkdir(output)) {
        qCWarning(lcThemes) << "Cannot make the output folder" << output;
        return false;
    }
    // Taken after the folder is made, because the canonical path of a missing folder is empty and
    // would match nothing useful below.
    const QString outputCanonical = QFileInfo(output).canonicalFilePath();
    for (const QFileInfo &item : items) {
        // An earlier run's output is never copied into itself.
        if (item.canonicalFilePath() == outputCanonical
            || (item.isDir() && item.fileName().endsWith(kDeflatedSuffix)))
            continue;
        const QString target = QDir(output).filePath(item.fileName());
        const QString suffix = item.suffix();
        // isFile() follows links, so links are ruled out by name and reach copyItem, which keeps
        // them as links. The suffix test is case sensitive: "a.PNG" is copied as it is.
        if (item.isFile() && !item.isSymLink() && (suffix == QLatin1String("png") || suffix == QLatin1String("svg"))) {
            const auto bytes = ThemeData::readFileCapped(item.filePath(), ThemeData::kMaxPictureFileBytes);
            if (bytes)
                writeFileAtomically(target, ThemeData::deflate(*bytes));
            else
                qCWarning(lcThemes) << "Cannot read" << item.filePath();
        } else if (item.isFile() && !item.isSymLink() && item.fileName().endsWith(QLatin1String(".plist"))) {
            deflateDescription(item, source, output);
        } else if (!copyItem(item, target)) {
            // copyItem refuses an existing destination, so on a second run into the same folder
            // this is the usual outcome for copied items, while pictures and descriptions are
            // written anew.
            qCDebug(lcThemes) << "Not copied (it may be there already):" << item.filePath();
        }
    }
    return true;
}

bool KTWritePNGImage(const QImage &image, const QString &path)
{
    // The PNG is encoded in memory first, so a picture that cannot be encoded leaves a file
    // already at the path untouched.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image)) {
        qCWarning(lcThemes) << "Failed to write image to" << path;
        return false;
    }
    if (!writeFileAtomically(path, buffer.data())) {
        qCWarning(lcThemes) << "Failed to write image to" << path;
        return false;
    }
    return true;
}

void deflateWithOpenPanel(QWidget *parent)
{
    const QString folder = QFileDialog::getExistingDirectory(parent, QString(), platform::StandardPaths::dialogStartFolder(),
                                                             QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    if (folder.isEmpty())
        return;
    // absolutePath() is the parent of the chosen folder: picking "/art/Cats" remembers "/art", so
    // the next dialog can start beside it.
    platform::StandardPaths::rememberDialogChoice(QFileInfo(folder).absolutePath());
    deflateFolder(folder);
}

} // namespace ThemeDeflater
