// SPDX-License-Identifier: GPL-3.0-or-later
// tab-render: writes a PNG of one tab, to look at the tabs of every theme by eye.

#include "appsupport/xattr.h"
#include "tests/fakes/testservices.h"
#include "themes/notetheme.h"
#include "themes/thememanager.h"
#include "edges/brinkersextension.h"
#include "themes/titletheme.h"

#include <QCommandLineParser>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    skptest::TestServices services;
    services.installBasics();
    services.installThemes();
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Writes a PNG of one tab."));
    parser.addHelpOption();
    const QCommandLineOption themeOption(QStringLiteral("theme"),
                                         QStringLiteral("Character identifier, or ktskp / miniktskp for folder title tabs "
                                                        "(default: the default character)."),
                                         QStringLiteral("KEY"));
    const QCommandLineOption anchorOption(QStringLiteral("anchor"), QStringLiteral("Edge: 0 bottom, 1 top, 2 left, 3 right (default 0)."),
                                          QStringLiteral("0..3"), QStringLiteral("0"));
    const QCommandLineOption sizeOption(QStringLiteral("size"), QStringLiteral("Tab size 0..100, as the preferences set it (default 70)."),
                                        QStringLiteral("N"), QStringLiteral("70"));
    const QCommandLineOption scaleOption(QStringLiteral("scale"), QStringLiteral("Screen scale factor (default 1)."),
                                         QStringLiteral("F"), QStringLiteral("1"));
    const QCommandLineOption colorOption(QStringLiteral("color"), QStringLiteral("Note colour (default #fef38b)."),
                                         QStringLiteral("#rrggbb"), QStringLiteral("#fef38b"));
    const QCommandLineOption titleOption(QStringLiteral("title"), QStringLiteral("Title of drawn tabs (default \"Note\")."),
                                         QStringLiteral("TEXT"), QStringLiteral("Note"));
    const QCommandLineOption tagsOption(QStringLiteral("tags"), QStringLiteral("Tag label numbers, e.g. 2,6 (default none)."),
                                        QStringLiteral("1,2,..."));
    const QCommandLineOption lightOption(QStringLiteral("light"), QStringLiteral("Light folder title tabs (default dark)."));
    const QCommandLineOption outputOption(QStringLiteral("output"), QStringLiteral("The PNG file to write."),
                                          QStringLiteral("FILE.png"));
    parser.addOptions({themeOption, anchorOption, sizeOption, scaleOption, colorOption, titleOption, tagsOption,
                       lightOption, outputOption});
    parser.process(app);
    if (!parser.isSet(outputOption)) {
        std::fprintf(stderr, "tab-render: --output FILE.png is required (see --help)\n");
        return 2;
    }
    bool ok = true;
    const int anchor = parser.value(anchorOption).toInt(&ok);
    if (!ok || anchor < 0 || anchor > 3) {
        std::fprintf(stderr, "tab-render: --anchor takes 0 to 3\n");
        return 2;
    }
    const int size = std::clamp(parser.value(sizeOption).toInt(), 0, 100);
    const double scale = parser.value(scaleOption).toDouble(&ok);
    if (!ok || scale < 1 || scale > 4) {
        std::fprintf(stderr, "tab-render: --scale takes 1 to 4\n");
        return 2;
    }
    const QColor colour = QColor::fromString(parser.value(colorOption));
    if (!colour.isValid()) {
        std::fprintf(stderr, "tab-render: --color takes #rrggbb\n");
        return 2;
    }
    QVariantList tags;
    for (const QString &t : parser.value(tagsOption).split(QLatin1Char(','), Qt::SkipEmptyParts))
        tags.append(t.trimmed().toInt());

    BrinkersExtension::setMaximumScaleFactorOverride(scale);
    TitleTheme::setSkpThemeSelectedTag(parser.isSet(lightOption) ? 1 : 0);
    ThemeManager &library = ThemeManager::sharedManager();
    Theme *prototype = parser.isSet(themeOption) ? library.themeForKey(parser.value(themeOption))
                                                 : library.defaultCharacterTheme();
    std::unique_ptr<Theme> theme = prototype->copy();
    if (theme->kind() == Theme::Kind::NoteTheme && !library.characterWithID(theme->identifier()))
        std::fprintf(stderr, "tab-render: no character \"%s\"; drawing the placeholder\n", qPrintable(theme->identifier()));
    theme->setTitle(parser.value(titleOption));
    QVariantMap info;
    info.insert(QStringLiteral("documentBackgroundColor"),
                QVariant::fromValue(platform::Color::calibratedRGB(colour.redF(), colour.greenF(), colour.blueF())));
    if (!tags.isEmpty())
        info.insert(QStringLiteral("labelColors"), tags);
    theme->setUserInfo(info);
    theme->setScale(themeScaleForHeaderSize(size));
    if (theme->kind() != Theme::Kind::TitleTheme)
        theme->updateThemeImage();
    const QImage image = theme->createScaledImageForAnchor(anchor, 0);
    if (image.isNull()) {
        std::fprintf(stderr, "tab-render: the theme draws nothing on that edge\n");
        return 1;
    }
    if (!image.save(parser.value(outputOption), "PNG")) {
        std::fprintf(stderr, "tab-render: cannot write %s\n", qPrintable(parser.value(outputOption)));
        return 1;
    }
    std::printf("%s: %dx%d pixels\n", qPrintable(parser.value(outputOption)), image.width(), image.height());
    return 0;
}
