// SPDX-License-Identifier: GPL-3.0-or-later
// bench-unfold [--runs R] [--program PATH] [--shots DIR] [--frames]: the note editor in the real
// program, timed from the X server's events. Each run starts the program in a fresh HOME with two notes on the
// bottom edge: a 1 MB note with 20 pictures (an RTFD package, 400 x 500 points) and a note of
// 10,000 words whose first words are misspelled. The benchmark clicks and types through XTEST and
// watches every window of the program with DAMAGE (each painted rectangle, as it reaches the
// server), their maps, sizes and opacity; it prints the median of the runs (default 3) and half
// their spread for:
//   - the pointer coming onto the 1 MB note's folded tab to its hover preview painted;
//   - the unfold's frames (what the window mapped first after the click paints): the click to its
//     first and to its last frame, which shows the content as the fold's picture, and the longest
//     gap between two frames (goal: none over 20 ms);
//   - click on the tab to the live content painted (its window opaque and drawn; the window takes
//     the picture's place 0.15 s after the last frame), against the fold animation's time (0.3 s,
//     set in the settings) + 50 ms;
//   - the first ten keys typed right after the content shows, each from its key press to the
//     repaint of the text (goal: each < 16 ms, the first as fast as the later ones);
//   - Insert Checkbox (Ctrl+Shift+I) to its repaint, and the ten keys typed after it;
//   - a right click on a misspelled word of the 10,000-word note to its context menu painted, with
//     Hunspell's suggestions in it (goal < 50 ms).
// A caret blink paints a strip a few pixels wide: only a wider repaint counts as a key's. Every wait
// is bounded; a program still running at the end is killed and reaped. With --shots the screen is
// saved after the note opens and while the context menu shows (for a look at what was timed);
// --frames prints the time of each of the unfold's frames in every run.
// Needs an X display with the XTEST and DAMAGE extensions: run it inside tests/e2e/xsession.sh.

#include "bench/editor/notetext.h"
#include "platform/text/documentattributes.h"
#include "platform/text/rtfd.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRect>
#include <QTemporaryDir>

#include <xcb/damage.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <vector>

namespace {

constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
constexpr int kScreenWidth = 1600;
// The repaint of a typed character is the line's width; a caret blink is a strip.
constexpr int kCaretWidth = 8;

QElapsedTimer &benchClock()
{
    static QElapsedTimer timer;
    return timer;
}

double now() { return double(benchClock().nsecsElapsed()) / 1e6; }

QByteArray record(int width, int height, double locationX)
{
    return QStringLiteral("{\"anchor\":0,\"windowWidth\":%1,\"windowHeight\":%2,\"detached\":false,\"expanded\":false,"
                          "\"vertical\":true,\"headerPositionX\":0,\"headerPositionY\":0,\"locationX\":\"%3\","
                          "\"locationY\":\"0\",\"screenIndex\":0}")
        .arg(width)
        .arg(height)
        .arg(locationX)
        .toUtf8();
}

// 10,000 words in paragraphs of 100; the first thirty are one misspelled word, so that a click
// anywhere on the first lines lands on one.
bool writeWordsNote(const QString &path, const QByteArray &json)
{
    static const char *words[] = {"morning", "window", "paper", "garden", "letter", "market", "river", "station",
                                  "yellow", "number", "before", "almost", "picture", "travel", "summer", "answer"};
    QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1252\\cocoartf2822\n{\\fonttbl\\f0\\fswiss\\fcharset0 Helvetica;}\n"
                     "{\\colortbl;\\red255\\green255\\blue255;}\n{\\info{\\doccomm ";
    rtf += QByteArray(json).replace("{", "\\{").replace("}", "\\}");
    rtf += "}}\\f0\\fs24 \\cf0 ";
    for (int i = 0; i < 10000; ++i) {
        rtf += i < 30 ? "recieve" : words[(i * 7 + i / 16) % 16];
        rtf += (i + 1) % 100 == 0 ? "\\\n" : " ";
    }
    rtf += "}\n";
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(rtf) == rtf.size();
}

struct Event
{
    enum Kind { Damage, Map, Opaque };
    double at = 0;
    Kind kind = Damage;
    xcb_window_t window = 0;
    QRect rect;
};

// Every window of the display, watched from its creation: painted rectangles, maps, sizes and the
// compositor's opacity property, each stamped with the time it arrived.
class Watcher
{
public:
    explicit Watcher(xcb_connection_t *c) : m_c(c)
    {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        const xcb_query_extension_reply_t *damage = xcb_get_extension_data(c, &xcb_damage_id);
        const xcb_query_extension_reply_t *test = xcb_get_extension_data(c, &xcb_test_id);
        m_ok = damage && damage->present && test && test->present;
        if (!m_ok)
            return;
        m_damageEvent = damage->first_event + XCB_DAMAGE_NOTIFY;
        std::free(xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr));
        xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 22, "_NET_WM_WINDOW_OPACITY"), nullptr);
        m_opacity = atom ? atom->atom : XCB_NONE;
        std::free(atom);
        watchTree(m_root);
        readKeyboard();
    }
    [[nodiscard]] bool ok() const { return m_ok; }

    struct Window
    {
        QRect frame; // as the server last said, relative to its parent
        bool mapped = false;
        bool opaque = true;
    };
    [[nodiscard]] const QHash<xcb_window_t, Window> &windows() const { return m_windows; }
    [[nodiscard]] xcb_window_t root() const { return m_root; }

    /// Reads events until `done` answers true for the latest one or `limitMs` pass; answers the
    /// events read.
    std::vector<Event> pump(double limitMs, const std::function<bool(const Event &)> &done = {})
    {
        std::vector<Event> out;
        const double end = now() + limitMs;
        xcb_flush(m_c);
        while (true) {
            while (xcb_generic_event_t *e = xcb_poll_for_event(m_c)) {
                std::optional<Event> ev = handle(e);
                std::free(e);
                if (ev) {
                    out.push_back(*ev);
                    if (done && done(*ev))
                        return out;
                }
            }
            const double left = end - now();
            if (left <= 0 || xcb_connection_has_error(m_c))
                return out;
            pollfd fd{xcb_get_file_descriptor(m_c), POLLIN, 0};
            ::poll(&fd, 1, std::max(1, int(std::ceil(left))));
        }
    }

    void move(int x, int y) { fake(XCB_MOTION_NOTIFY, 0, x, y); }
    void button(int which, bool press) { fake(press ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, xcb_button_t(which)); }
    /// Presses (and releases, in reverse) the keys of the keysyms given, as a chord.
    void chord(std::initializer_list<xcb_keysym_t> keysyms)
    {
        std::vector<xcb_keycode_t> codes;
        for (const xcb_keysym_t sym : keysyms)
            codes.push_back(keycode(sym));
        for (const xcb_keycode_t code : codes)
            fake(XCB_KEY_PRESS, code);
        for (auto it = codes.rbegin(); it != codes.rend(); ++it)
            fake(XCB_KEY_RELEASE, *it);
        xcb_flush(m_c);
    }

    /// The absolute place of a window.
    [[nodiscard]] QRect absolute(xcb_window_t w) const
    {
        xcb_translate_coordinates_reply_t *t =
            xcb_translate_coordinates_reply(m_c, xcb_translate_coordinates(m_c, w, m_root, 0, 0), nullptr);
        const QRect frame = m_windows.value(w).frame;
        const QRect r(t ? t->dst_x : 0, t ? t->dst_y : 0, frame.width(), frame.height());
        std::free(t);
        return r;
    }

private:
    void fake(uint8_t type, uint8_t detail, int x = 0, int y = 0)
    {
        xcb_test_fake_input(m_c, type, detail, XCB_CURRENT_TIME, type == XCB_MOTION_NOTIFY ? m_root : XCB_NONE,
                            int16_t(x), int16_t(y), 0);
        xcb_flush(m_c);
    }

    void watch(xcb_window_t w, QRect frame, bool mapped)
    {
        if (m_windows.contains(w))
            return;
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY |
                              XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(m_c, w, XCB_CW_EVENT_MASK, &mask);
        if (w != m_root) {
            const xcb_damage_damage_t damage = xcb_generate_id(m_c);
            xcb_damage_create(m_c, damage, w, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
        }
        m_windows.insert(w, {frame, mapped, readOpaque(w)});
    }

    void watchTree(xcb_window_t w)
    {
        watch(w, {}, true);
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(m_c, xcb_query_tree(m_c, w), nullptr);
        if (!tree)
            return;
        const xcb_window_t *ids = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            xcb_get_geometry_reply_t *g = xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, ids[i]), nullptr);
            xcb_get_window_attributes_reply_t *a =
                xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, ids[i]), nullptr);
            if (g && a) {
                watch(ids[i], QRect(g->x, g->y, g->width, g->height), a->map_state != XCB_MAP_STATE_UNMAPPED);
                watchTree(ids[i]);
            }
            std::free(g);
            std::free(a);
        }
        std::free(tree);
    }

    bool readOpaque(xcb_window_t w)
    {
        if (m_opacity == XCB_NONE)
            return true;
        xcb_get_property_reply_t *p =
            xcb_get_property_reply(m_c, xcb_get_property(m_c, 0, w, m_opacity, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        const bool opaque = !p || xcb_get_property_value_length(p) < 4 ||
                            *static_cast<const uint32_t *>(xcb_get_property_value(p)) != 0;
        std::free(p);
        return opaque;
    }

    std::optional<Event> handle(xcb_generic_event_t *e)
    {
        const double at = now();
        const uint8_t type = e->response_type & 0x7f;
        if (type == m_damageEvent) {
            const auto *d = reinterpret_cast<xcb_damage_notify_event_t *>(e);
            return Event{at, Event::Damage, d->drawable, QRect(d->area.x, d->area.y, d->area.width, d->area.height)};
        }
        switch (type) {
        case XCB_CREATE_NOTIFY: {
            const auto *c = reinterpret_cast<xcb_create_notify_event_t *>(e);
            watch(c->window, QRect(c->x, c->y, c->width, c->height), false);
            return std::nullopt;
        }
        case XCB_CONFIGURE_NOTIFY: {
            const auto *c = reinterpret_cast<xcb_configure_notify_event_t *>(e);
            if (m_windows.contains(c->window))
                m_windows[c->window].frame = QRect(c->x, c->y, c->width, c->height);
            return std::nullopt;
        }
        case XCB_MAP_NOTIFY: {
            const auto *m = reinterpret_cast<xcb_map_notify_event_t *>(e);
            if (!m_windows.contains(m->window))
                return std::nullopt;
            m_windows[m->window].mapped = true;
            return Event{at, Event::Map, m->window, {}};
        }
        case XCB_UNMAP_NOTIFY: {
            const auto *u = reinterpret_cast<xcb_unmap_notify_event_t *>(e);
            if (m_windows.contains(u->window))
                m_windows[u->window].mapped = false;
            return std::nullopt;
        }
        case XCB_PROPERTY_NOTIFY: {
            const auto *p = reinterpret_cast<xcb_property_notify_event_t *>(e);
            if (p->atom != m_opacity || !m_windows.contains(p->window))
                return std::nullopt;
            const bool opaque = readOpaque(p->window);
            const bool was = std::exchange(m_windows[p->window].opaque, opaque);
            if (opaque && !was)
                return Event{at, Event::Opaque, p->window, {}};
            return std::nullopt;
        }
        default:
            return std::nullopt;
        }
    }

    void readKeyboard()
    {
        const xcb_setup_t *setup = xcb_get_setup(m_c);
        m_minKeycode = setup->min_keycode;
        const int count = setup->max_keycode - setup->min_keycode + 1;
        xcb_get_keyboard_mapping_reply_t *map = xcb_get_keyboard_mapping_reply(
            m_c, xcb_get_keyboard_mapping(m_c, setup->min_keycode, uint8_t(count)), nullptr);
        if (!map)
            return;
        const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(map);
        m_keysymsPerCode = map->keysyms_per_keycode;
        m_keysyms.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(map));
        std::free(map);
    }

    [[nodiscard]] xcb_keycode_t keycode(xcb_keysym_t sym) const
    {
        for (size_t i = 0; i < m_keysyms.size(); ++i) {
            if (m_keysyms[i] == sym)
                return xcb_keycode_t(m_minKeycode + int(i) / std::max(1, m_keysymsPerCode));
        }
        return 0;
    }

    xcb_connection_t *m_c;
    xcb_window_t m_root = 0;
    bool m_ok = false;
    uint8_t m_damageEvent = 0;
    xcb_atom_t m_opacity = XCB_NONE;
    QHash<xcb_window_t, Window> m_windows;
    std::vector<xcb_keysym_t> m_keysyms;
    int m_keysymsPerCode = 1;
    int m_minKeycode = 8;
};

struct Run
{
    double contentMs = kNone;
    double firstFrameMs = kNone;
    double lastFrameMs = kNone;
    double worstGapMs = kNone;
    int frames = 0;
    double firstKeyMs = kNone;
    double laterKeysWorstMs = kNone;
    double laterKeysMedianMs = kNone;
    double checkboxMs = kNone;
    double afterCheckboxWorstMs = kNone;
    double afterCheckboxMedianMs = kNone;
    double menuMs = kNone;
    double previewMs = kNone;
};

double median(std::vector<double> v)
{
    if (v.empty() || std::any_of(v.begin(), v.end(), [](double x) { return std::isnan(x); }))
        return kNone;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double worst(const std::vector<double> &v)
{
    if (v.empty() || std::any_of(v.begin(), v.end(), [](double x) { return std::isnan(x); }))
        return kNone;
    return *std::max_element(v.begin(), v.end());
}

// The first of our windows with the content size (the note's size and its 10-point margin).
xcb_window_t contentWindow(const Watcher &x, QSize size)
{
    for (auto it = x.windows().cbegin(); it != x.windows().cend(); ++it) {
        if (it->frame.size() == size && it->mapped)
            return it.key();
    }
    return 0;
}

// The folded tab of a note `width` points wide on the bottom edge: the widest-matching low window.
std::optional<QRect> tabOf(const Watcher &x, int width)
{
    for (auto it = x.windows().cbegin(); it != x.windows().cend(); ++it) {
        if (it->mapped && it->frame.width() == width && it->frame.height() > 0 && it->frame.height() < 60) {
            const QRect r = x.absolute(it.key());
            if (r.top() > 800)
                return r;
        }
    }
    return std::nullopt;
}

// Clicks the tab of a note and waits for its content: answers the click's time, the events up to
// the content painted, and the content window.
struct Opened
{
    double clickAt = kNone;
    double shownAt = kNone;
    xcb_window_t content = 0;
    std::vector<Event> events;
};

Opened unfold(Watcher &x, int width, QSize contentSize)
{
    Opened o;
    const std::optional<QRect> tab = tabOf(x, width);
    if (!tab)
        return o;
    x.move(tab->center().x(), tab->center().y());
    x.pump(300);
    o.clickAt = now();
    x.button(1, true);
    x.button(1, false);
    bool drawn = false;
    bool opaque = false;
    o.events = x.pump(10000, [&](const Event &e) {
        if (!o.content)
            o.content = contentWindow(x, contentSize);
        if (!o.content || e.window != o.content)
            return false;
        opaque = opaque || x.windows().value(o.content).opaque;
        drawn = drawn || (e.kind == Event::Damage && e.rect.width() > kCaretWidth);
        return drawn && opaque;
    });
    if (drawn && opaque)
        o.shownAt = o.events.back().at;
    return o;
}

// Rests the pointer on the folded tab of a note `width` points wide whose content is
// `contentSize`: the time from the pointer's arrival to the hover preview's bubble painted (its
// window the content's size, the padding and the arrow; the pointer rests kRestDelay first). The
// pointer then leaves (after `whileShown`), which takes the bubble down.
double restToPreview(Watcher &x, int width, QSize contentSize, const std::function<void()> &whileShown)
{
    const std::optional<QRect> tab = tabOf(x, width);
    if (!tab)
        return kNone;
    const QSize bubble(contentSize.width() + 12, contentSize.height() + 12 + 9);
    x.move(tab->center().x(), tab->top() - 200);
    x.pump(500);
    const double sent = now();
    x.move(tab->center().x(), tab->center().y());
    const std::vector<Event> events = x.pump(10000, [&](const Event &e) {
        const Watcher::Window w = x.windows().value(e.window);
        return e.kind == Event::Damage && w.mapped && w.frame.size() == bubble && e.rect.width() > bubble.width() / 2 &&
               e.rect.height() > bubble.height() / 2;
    });
    const bool shown = !events.empty() && events.back().kind == Event::Damage &&
                       x.windows().value(events.back().window).frame.size() == bubble;
    if (shown) {
        x.pump(100);
        whileShown();
    }
    x.move(tab->center().x(), tab->top() - 200);
    x.pump(500);
    return shown ? events.back().at - sent : kNone;
}

// The time from sending the keys to the text's repaint (a rectangle wider than the caret).
double keyToRepaint(Watcher &x, xcb_window_t content, std::initializer_list<xcb_keysym_t> keys)
{
    const double sent = now();
    x.chord(keys);
    const std::vector<Event> events = x.pump(5000, [&](const Event &e) {
        return e.window == content && e.kind == Event::Damage && e.rect.width() > kCaretWidth;
    });
    if (events.empty() || events.back().window != content || events.back().rect.width() <= kCaretWidth)
        return kNone;
    const double at = events.back().at - sent;
    x.pump(30); // the rest of that repaint, and a typist's pause
    return at;
}

std::vector<double> typeTen(Watcher &x, xcb_window_t content)
{
    std::vector<double> keys;
    for (int i = 0; i < 10; ++i)
        keys.push_back(keyToRepaint(x, content, {xcb_keysym_t("abcdefghij"[i])}));
    return keys;
}

void screenshot(const QString &dir, const QString &name)
{
    if (dir.isEmpty() || qEnvironmentVariableIsEmpty("SKP_XSESSION"))
        return;
    QProcess::execute(qEnvironmentVariable("SKP_XSESSION"), {QStringLiteral("--screenshot"), QDir(dir).filePath(name)});
}

Run measure(const QString &program, const QString &shots, int index, xcb_connection_t *c, bool printFrames)
{
    Run run;
    QTemporaryDir home;
    const QString notes = home.filePath(QStringLiteral(".local/share/Skiffpane"));
    QDir().mkpath(notes);
    QDir().mkpath(home.filePath(QStringLiteral("run")));
    QFile::setPermissions(home.filePath(QStringLiteral("run")), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QDir().mkpath(home.filePath(QStringLiteral(".config")));
    QFile settings(home.filePath(QStringLiteral(".config/app.skiffpane.Skiffpane.plist")));
    if (settings.open(QIODevice::WriteOnly))
        settings.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>FirstRun</key><true/>"
                       "<key>KTFoldAnimationSpeed</key><real>0.3</real></dict></plist>\n");
    settings.close();
    platform::DocumentAttributes attributes;
    attributes.documentType = platform::DocumentType::RTFD;
    attributes.comment = QString::fromUtf8(record(400, 500, 0.3));
    if (!platform::writeRtfd(QDir(notes).filePath(QStringLiteral("Big.rtfd")), benchStyledText(1024 * 1024, 20), attributes) ||
        !writeWordsNote(QDir(notes).filePath(QStringLiteral("Words.rtf")), record(300, 200, 0.8))) {
        std::fprintf(stderr, "cannot write the notes\n");
        return run;
    }

    QProcess skiffpane;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local/share")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral(".cache")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
    for (const char *name : {"QT_QPA_PLATFORM", "QT_SCREEN_SCALE_FACTORS", "QT_SCALE_FACTOR"})
        env.remove(QString::fromLatin1(name));
    skiffpane.setProcessEnvironment(env);
    skiffpane.setProcessChannelMode(QProcess::MergedChannels);
    skiffpane.setStandardOutputFile(home.filePath(QStringLiteral("log")));

    Watcher x(c);
    skiffpane.start(program, {});
    if (!skiffpane.waitForStarted(5000)) {
        std::fprintf(stderr, "cannot start %s\n", qPrintable(program));
        return run;
    }
    // Both tabs mapped, and the start's work done (its tab pictures drawn).
    const double started = now();
    while (now() - started < 30000 && !(tabOf(x, 400) && tabOf(x, 300)))
        x.pump(100);
    x.pump(2000);

    const QSize bigContent(420, 520);
    run.previewMs = restToPreview(x, 400, QSize(400, 500), [&] {
        if (index == 0)
            screenshot(shots, QStringLiteral("preview.png"));
    });
    Opened big = unfold(x, 400, bigContent);
    if (!std::isnan(big.shownAt)) {
        run.contentMs = big.shownAt - big.clickAt;
        // The unfold's frames are what the window mapped first after the click paints, up to the
        // live content: runs of rectangles less than 3 ms apart. The fold's last frame already
        // shows the content (as a picture); the live window takes its place a moment later.
        xcb_window_t fold = 0;
        std::vector<double> starts;
        double last = -1e9;
        for (const Event &e : big.events) {
            if (!fold && e.kind == Event::Map && e.window != big.content)
                fold = e.window;
            if (e.kind != Event::Damage || !fold || e.window != fold || e.at > big.shownAt)
                continue;
            if (e.at - last > 3)
                starts.push_back(e.at);
            last = e.at;
        }
        run.frames = int(starts.size());
        if (printFrames) {
            QString line;
            for (const double t : starts)
                line += QStringLiteral(" %1").arg(t - big.clickAt, 0, 'f', 1);
            std::printf("run %d, the unfold's frames after the click (ms):%s\n", index + 1, qPrintable(line));
        }
        if (!starts.empty()) {
            run.firstFrameMs = starts.front() - big.clickAt;
            run.lastFrameMs = starts.back() - big.clickAt;
        }
        double gap = 0;
        for (size_t i = 1; i < starts.size(); ++i)
            gap = std::max(gap, starts[i] - starts[i - 1]);
        run.worstGapMs = starts.size() > 1 ? gap : kNone;

        // Typed at once, as a user who opened the note to write in it.
        x.pump(50);
        if (index == 0)
            screenshot(shots, QStringLiteral("opened.png"));
        std::vector<double> keys = typeTen(x, big.content);
        run.firstKeyMs = keys.front();
        const std::vector<double> later(keys.begin() + 1, keys.end());
        run.laterKeysWorstMs = worst(later);
        run.laterKeysMedianMs = median(later);
        run.checkboxMs = keyToRepaint(x, big.content, {0xffe3 /* Control_L */, 0xffe1 /* Shift_L */, 'i'});
        keys = typeTen(x, big.content);
        run.afterCheckboxWorstMs = worst(keys);
        run.afterCheckboxMedianMs = median(keys);
    }

    Opened words = unfold(x, 300, QSize(320, 220));
    if (!std::isnan(words.shownAt)) {
        // Settled (laid out and checked) before the right click, which times the menu alone.
        x.pump(2000);
        const QRect r = x.absolute(words.content);
        x.move(r.left() + 60, r.top() + 22);
        x.pump(300);
        const QList<xcb_window_t> before = x.windows().keys();
        const double sent = now();
        x.button(3, true);
        const std::vector<Event> events = x.pump(5000, [&](const Event &e) {
            return e.kind == Event::Damage && e.rect.width() > kCaretWidth && e.window != words.content &&
                   !before.contains(e.window) && x.windows().value(e.window).mapped;
        });
        if (!events.empty() && events.back().kind == Event::Damage && !before.contains(events.back().window))
            run.menuMs = events.back().at - sent;
        x.pump(200);
        if (index == 0)
            screenshot(shots, QStringLiteral("menu.png"));
        x.button(3, false);
        x.chord({0xff1b /* Escape */});
        x.pump(200);
    }

    ::kill(static_cast<pid_t>(skiffpane.processId()), SIGTERM);
    if (!skiffpane.waitForFinished(15000)) {
        std::fprintf(stderr, "the program did not quit within 15 s of SIGTERM; killed\n");
        skiffpane.kill();
        skiffpane.waitForFinished(5000);
    }
    return run;
}

QString figure(const std::vector<Run> &runs, double Run::*field)
{
    std::vector<double> values;
    for (const Run &r : runs)
        values.push_back(r.*field);
    if (std::any_of(values.begin(), values.end(), [](double v) { return std::isnan(v); }))
        return QStringLiteral("-");
    std::sort(values.begin(), values.end());
    const QString m = QString::number(values[values.size() / 2], 'f', 1);
    return values.size() == 1 ? m : QStringLiteral("%1 ±%2").arg(m, QString::number((values.back() - values.front()) / 2, 'f', 1));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchClock().start();
    int runs = 3;
    QString program = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("skiffpane"));
    QString shots;
    bool printFrames = false;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--runs") && i + 1 < args.size())
            runs = std::max(1, args.at(++i).toInt());
        else if (args.at(i) == QLatin1String("--program") && i + 1 < args.size())
            program = args.at(++i);
        else if (args.at(i) == QLatin1String("--shots") && i + 1 < args.size())
            shots = args.at(++i);
        else if (args.at(i) == QLatin1String("--frames"))
            printFrames = true;
    }
    xcb_connection_t *c = qEnvironmentVariableIsEmpty("DISPLAY") ? nullptr : xcb_connect(nullptr, nullptr);
    if (!c || xcb_connection_has_error(c)) {
        std::fprintf(stderr, "bench-unfold needs an X display (run it inside tests/e2e/xsession.sh)\n");
        return 2;
    }
    if (xcb_setup_roots_iterator(xcb_get_setup(c)).data->width_in_pixels < kScreenWidth)
        std::printf("the screen is narrower than %d pixels: the notes may not lie where they should\n", kScreenWidth);
    if (!Watcher(c).ok()) {
        std::fprintf(stderr, "bench-unfold needs the XTEST and DAMAGE extensions\n");
        return 2;
    }
    std::vector<Run> results;
    for (int r = 0; r < runs; ++r)
        results.push_back(measure(program, shots, r, c, printFrames));

    std::printf("%d run(s), medians ± half the spread, in ms (goals in brackets)\n", runs);
    std::printf("1 MB note with 20 pictures, 400 x 500 points, fold animation 300 ms:\n");
    std::printf("  pointer on its tab to the hover preview painted %s  [the pointer rests 200 ms first]\n",
                qPrintable(figure(results, &Run::previewMs)));
    std::printf("  click to the unfold's first frame %14s\n", qPrintable(figure(results, &Run::firstFrameMs)));
    std::printf("  click to its last frame           %14s  [< 350]\n", qPrintable(figure(results, &Run::lastFrameMs)));
    std::printf("  longest gap between its frames    %14s  [< 20]\n", qPrintable(figure(results, &Run::worstGapMs)));
    std::printf("  click to the live content painted %14s  [< 350; shown 150 ms after the last frame]\n",
                qPrintable(figure(results, &Run::contentMs)));
    std::vector<double> frames;
    for (const Run &r : results)
        frames.push_back(r.frames);
    std::printf("  frames up to the content          %14.0f\n", median(frames));
    std::printf("  first key, key to repaint         %14s  [< 16]\n", qPrintable(figure(results, &Run::firstKeyMs)));
    std::printf("  keys 2-10: worst                  %14s  [< 16]\n", qPrintable(figure(results, &Run::laterKeysWorstMs)));
    std::printf("  keys 2-10: median                 %14s\n", qPrintable(figure(results, &Run::laterKeysMedianMs)));
    std::printf("  Insert Checkbox to repaint        %14s\n", qPrintable(figure(results, &Run::checkboxMs)));
    std::printf("  ten keys after it: worst          %14s  [< 16]\n", qPrintable(figure(results, &Run::afterCheckboxWorstMs)));
    std::printf("  ten keys after it: median         %14s\n", qPrintable(figure(results, &Run::afterCheckboxMedianMs)));
    std::printf("10,000-word note:\n");
    std::printf("  right click on a misspelled word to its menu painted %s  [< 50]\n", qPrintable(figure(results, &Run::menuMs)));
    xcb_disconnect(c);
    return 0;
}
