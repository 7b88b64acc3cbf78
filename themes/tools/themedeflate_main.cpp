// SPDX-License-Identifier: GPL-3.0-or-later
// Build tool: deflates a folder of plain theme art into a theme bundle.
//   skiffpane-themedeflate <source folder> [<output bundle>]

#include "themes/themedeflater.h"

#include <QGuiApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2 || args.size() > 3 || args.at(1) == QLatin1String("--help")) {
        std::fprintf(stderr, "usage: skiffpane-themedeflate <source folder> [<output bundle>]\n");
        return 2;
    }
    return ThemeDeflater::deflateFolder(args.at(1), args.value(2)) ? 0 : 1;
}
