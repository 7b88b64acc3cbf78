// SPDX-License-Identifier: GPL-3.0-or-later
// render-art SOURCE_DIR OUT_DIR: draws every SVG of SOURCE_DIR as OUT_DIR/NAME.png at its own size
// and as NAME@2x.png at twice that, the pictures the windows name from the application's resources.
// The project keeps the drawn pictures in resources/; run this after changing a source in art/ui/.

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTextStream>

#include <cmath>

namespace {

QImage render(QSvgRenderer &svg, int scale)
{
    const QSize size = svg.defaultSize() * scale;
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    svg.render(&painter, QRectF(QPointF(), QSizeF(size)));
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3) {
        err << "usage: render-art SOURCE_DIR OUT_DIR\n";
        return 2;
    }
    const QDir source(args[1]);
    const QDir out(args[2]);
    const QFileInfoList sources = source.entryInfoList({QStringLiteral("*.svg")}, QDir::Files, QDir::Name);
    if (sources.isEmpty()) {
        err << "no SVG files in " << source.path() << '\n';
        return 1;
    }
    int failures = 0;
    for (const QFileInfo &file : sources) {
        QSvgRenderer svg(file.filePath());
        if (!svg.isValid() || svg.defaultSize().isEmpty()) {
            err << "cannot read " << file.filePath() << '\n';
            ++failures;
            continue;
        }
        for (const int scale : {1, 2}) {
            const QString name = file.completeBaseName() + (scale == 2 ? QStringLiteral("@2x.png") : QStringLiteral(".png"));
            if (!render(svg, scale).save(out.filePath(name))) {
                err << "cannot write " << out.filePath(name) << '\n';
                ++failures;
            }
        }
    }
    return failures ? 1 : 0;
}
