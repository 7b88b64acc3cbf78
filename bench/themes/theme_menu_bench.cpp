// SPDX-License-Identifier: GPL-3.0-or-later
// Building the theme section of a note menu over the built-in collections: with every sample
// picture rendered afresh (the first menu of a run) and with the library's pictures kept (every
// later menu).

#include "themes/theme.h"
#include "appsupport/xattr.h"
#include "themes/thememanager.h"
#include "edges/brinkersextension.h"
#include "themes/ui/themepickermenu.h"
#include "themes/ui/themepickerviews.h"
#include "tests/fakes/testservices.h"

#include <QApplication>
#include <QMenu>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

class Note : public QObject, public ThemePickerDelegate
{
    Q_OBJECT
    Q_INTERFACES(ThemePickerDelegate)
public:
    QString themeIdentifier() const override { return {}; }
    void setThemeIdentifier(const QString &) override {}
};

void BM_BuildThemeMenu(benchmark::State &state)
{
    const bool cold = state.range(0) == 0;
    BrinkersExtension::setMaximumScaleFactorOverride(double(state.range(1)));
    ThemeManager &library = ThemeManager::sharedManager();
    Theme::setLibrary(&library);
    int cells = 0;
    for (const CharacterThemeEntry *c : library.allCharacterThemes())
        cells += int(c->characters().size());
    Note note;
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            library.clearSVGCache();
            state.ResumeTiming();
        }
        QMenu menu;
        ThemePickerMenu::addThemeItems(menu, library, &note);
        benchmark::DoNotOptimize(menu.actions().size());
    }
    state.counters["cells"] = cells;
}
BENCHMARK(BM_BuildThemeMenu)
    ->ArgsProduct({{0, 1}, {1, 2}})
    ->ArgNames({"kept(0 no,1 yes)", "scale"})
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The user's own themes and settings stay out of the figures.
    QTemporaryDir home;
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME"})
        qputenv(name, (home.path() + QLatin1Char('/') + QLatin1String(name)).toUtf8());
    QApplication app(argc, argv);
    skptest::TestServices services;
    services.installBasics();
    services.installThemes();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

#include "theme_menu_bench.moc"
