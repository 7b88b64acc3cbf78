// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The settings every subsystem reads (window level inputs, transparency, tab size, icon size),
// each with its one rule, over injected user defaults. The preferences window changes them; edge
// windows, the editor and the folder popup read them here without linking that window.

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace platform {
class UserDefaults;
}

class Settings : public QObject
{
    Q_OBJECT

public:
    /// Settings over `defaults`, which must outlive this object.
    explicit Settings(platform::UserDefaults &defaults, QObject *parent = nullptr);
    ~Settings() override;

    /// The registered settings. Asking before any are registered is a programming error and ends
    /// the process with a message saying so.
    [[nodiscard]] static Settings &shared();
    /// Registers `settings` (not owned; nullptr unregisters) as the shared ones.
    static void setShared(Settings *settings);

    [[nodiscard]] platform::UserDefaults &defaults() const { return m_defaults; }

    /// Copies every key of `seed` that the defaults lack, in one write. False when it did not reach
    /// the disk (the values are kept in memory and written with the next change).
    bool seedMissing(const QVariantMap &seed);

    /// "HeaderWindowSize", 0 to 100: a stored value outside that range reads as 100.
    [[nodiscard]] qint64 headerWindowSize() const;
    /// Writes 100 back when the stored tab size is out of range, and answers the size read.
    qint64 settleHeaderWindowSize();

    /// "KTFloatOnTop": tabs and notes float over other windows.
    [[nodiscard]] bool floatOnTop() const;
    /// "KTEdgeBelowMenuBar": floating tabs stay below the menu bar.
    [[nodiscard]] bool edgeBelowMenuBar() const;
    /// The alpha of folded tabs when `collapsed`, else that of unfolded notes (0 to 1).
    [[nodiscard]] double transparency(bool collapsed = false) const;
    /// Stores the alpha of folded tabs when `collapsed`, else that of unfolded notes, kept in 0 to 1.
    bool setTransparency(bool collapsed, double alpha);
    /// "KTClickDelay": seconds a click on an edge waits before it makes a note.
    [[nodiscard]] double clickDelay() const;
    bool setClickDelay(double seconds);
    /// "SKPIconSize", the folder popup's icon size (60 to 256).
    [[nodiscard]] qint64 iconSize() const;
    /// Stores `size` kept in the icon size's range.
    bool setIconSize(qint64 size);
    /// "SKPIconSpacing", the folder popup's room between icons (0 to 100).
    [[nodiscard]] qint64 iconSpacing() const;
    /// "KTSKPGridFontSize" and "KTSKPListFontSize": 3 to 16, another value reads as 13 (14 in lists).
    [[nodiscard]] qint64 gridFontSize() const;
    [[nodiscard]] qint64 listFontSize() const;
    /// "KTGetOriginalIcon": a link shows its target's picture.
    [[nodiscard]] bool getOriginalIcon() const;
    /// "KTOpenFolderAliasInFinder": a link to a folder opens in the file manager, not as a level.
    [[nodiscard]] bool openFolderAliasInFinder() const;
    /// "KTIncludeRevealInFinder": a level ends with the entry that shows its folder.
    [[nodiscard]] bool includeRevealInFinder() const;
    /// "KTDimSmartFolderIcon": entries a saved search cannot reach are dimmed.
    [[nodiscard]] bool dimSmartFolderIcon() const;
    /// "SKPListSize", the folder popup's row size in list mode.
    [[nodiscard]] qint64 listSize() const;
    bool setListSize(qint64 size);
    /// "KTHideAnimationSpeed" and "KTFoldAnimationSpeed", in seconds (0 to 0.5).
    [[nodiscard]] double hideAnimationSpeed() const;
    bool setHideAnimationSpeed(double seconds);
    [[nodiscard]] double foldAnimationSpeed() const;
    bool setFoldAnimationSpeed(double seconds);

    // How tabs behave.
    /// "KTAutoHide": tabs hide until the pointer nears their edge.
    [[nodiscard]] bool autoHide() const;
    /// "KTCanJoinAllSpaces": tabs show on every workspace.
    [[nodiscard]] bool canJoinAllSpaces() const;
    /// "KTFoldingEffect": notes fold and unfold with the paper animation.
    [[nodiscard]] bool foldingEffect() const;
    /// "KTExpandWithMouseOver": resting on a tab unfolds its note.
    [[nodiscard]] bool expandWithMouseOver() const;
    /// "KTBubblePreview": resting on a tab previews its note.
    [[nodiscard]] bool bubblePreview() const;
    /// "KTCloseWhenInactive": unfolded notes fold when another program becomes active.
    [[nodiscard]] bool closeWhenInactive() const;
    /// "KTDisableNotes": clicking an edge makes no new note.
    [[nodiscard]] bool notesDisabled() const;
    /// "KTMiniSKP": folder items wear the small title tab.
    [[nodiscard]] bool miniFolderTitle() const;
    /// "KTSKPThemeSelectedTag": the title tab chosen for folder items.
    [[nodiscard]] qint64 folderTitleThemeTag() const;
    /// "KTDefaultBackgroundColor": the index of the colour new notes take.
    [[nodiscard]] qint64 defaultBackgroundColor() const;
    bool setDefaultBackgroundColor(qint64 index);
    /// "KTDefaultNewNoteAnchor": the edge a new note goes to (0 to 3; another value reads as 0).
    [[nodiscard]] qint64 defaultNewNoteAnchor() const;

    // What the application remembers of its starts.
    /// "KTAppLastVersion": the version that started last; null before the first start.
    [[nodiscard]] QString appLastVersion() const;
    bool setAppLastVersion(const QString &version);
    /// "KTAppLaunchCountForVersion": how often this version became active.
    [[nodiscard]] qint64 appLaunchCountForVersion() const;
    bool setAppLaunchCountForVersion(qint64 count);
    /// "KTAppRatingDisplayed": the review request was shown for this version.
    [[nodiscard]] bool appRatingDisplayed() const;
    bool setAppRatingDisplayed(bool displayed);
    /// "FirstRun": the welcome window came once; every later start skips it.
    [[nodiscard]] bool firstRunDone() const;
    bool setFirstRunDone(bool done);
    /// "DoubleClickWarning": the user asked not to be told again where the menu is.
    [[nodiscard]] bool doubleClickWarningDismissed() const;
    bool setDoubleClickWarningDismissed(bool dismissed);
    /// "DownloadedIOSVersion": the phone edition's page was opened to download it.
    bool setDownloadedIOSVersion(bool downloaded);

    /// "KTMiniMenuIcon": the tray shows the small icon.
    [[nodiscard]] bool miniMenuIcon() const;
    /// "KTDefaultUsesICloud": the notes live in the synced folder.
    [[nodiscard]] bool usesICloud() const;
    bool setUsesICloud(bool uses);
    /// Whether "KTDefaultUsesICloud" is stored at all: the user answered the first-run question.
    [[nodiscard]] bool usesICloudChosen() const;
    /// "KTDocumentControllerDocumentsFolderPath": the bookmark of the notes' folder; empty when none.
    [[nodiscard]] QByteArray documentsFolderBookmark() const;
    bool setDocumentsFolderBookmark(const QByteArray &bookmark);
    /// "forcePlainText": text the editor takes in loses its formatting.
    [[nodiscard]] bool forcePlainText() const;

    // The font of new text. A reader answers nothing when the key is absent or holds another type.
    /// "KTDefaultFontName": the PostScript-style name ("DejaVuSans-Bold").
    [[nodiscard]] std::optional<QString> defaultFontName() const;
    /// "KTDefaultFontFamilyName".
    [[nodiscard]] std::optional<QString> defaultFontFamilyName() const;
    /// "KTDefaultFontPointSize", as stored; 0 or less means the user's standard size.
    [[nodiscard]] qint64 defaultFontPointSize() const;
    /// Stores the three font keys, strings and an integer.
    bool setDefaultFont(const QString &familyName, const QString &name, qint64 pointSize);
    /// "KTDefaultFontColor": the colour's hex form.
    [[nodiscard]] std::optional<QString> defaultFontColor() const;
    bool setDefaultFontColor(const QString &hex);

    // How folder items sort their contents.
    /// "KTSortKey": the sort descriptor's key; null when none is stored.
    [[nodiscard]] QString sortKey() const;
    /// A null `key` removes the stored one.
    bool setSortKey(const QString &key);
    /// "KTSortInAscending".
    [[nodiscard]] bool sortInAscending() const;
    bool setSortInAscending(bool ascending);
    /// "KTFolderStackType": how a folder item stacks its levels.
    [[nodiscard]] qint64 folderStackType() const;
    bool setFolderStackType(qint64 type);

    /// "DataModelWindowSizeRTFDocumentType" for text notes (`rtf`), else "DataModelWindowSize": the
    /// size new notes of that kind start at, as a size string; empty when none is stored.
    [[nodiscard]] QString newNoteWindowSize(bool rtf) const;
    bool setNewNoteWindowSize(bool rtf, const QString &size);
    /// "KTShortcut-<index>" as stored, for the shortcut codec to read; null when absent.
    [[nodiscard]] QVariant storedShortcut(int index) const;

    // The theme library's choices.
    /// "ThemeIdentifierOrder": the keys of the character collections in the order shown.
    [[nodiscard]] QStringList themeIdentifierOrder() const;
    bool setThemeIdentifierOrder(const QStringList &keys);
    /// "disabledCollectionPaths": the keys of the collections switched off.
    [[nodiscard]] QStringList disabledCollectionPaths() const;
    bool setDisabledCollectionPaths(const QStringList &keys);
    /// "ThemeManagerRecents": the identifiers of the characters used last, newest first.
    [[nodiscard]] QStringList themeManagerRecents() const;
    bool setThemeManagerRecents(const QStringList &identifiers);
    /// "KTDefaultThemeIdentifier": the character new notes wear; empty for the first one loaded.
    [[nodiscard]] QString defaultThemeIdentifier() const;
    bool setDefaultThemeIdentifier(const QString &identifier);
    /// "RemoteFolderModificationDate": when the synced themes folder last changed, as last synced;
    /// invalid when none is stored (or the value is no date).
    [[nodiscard]] QDateTime remoteFolderModificationDate() const;
    bool setRemoteFolderModificationDate(const QDateTime &date);
    /// "KTEdgeClickWindow-<screen>": the edges of screen `index` where a click makes a note.
    [[nodiscard]] qint64 edgeClickWindow(qint64 screenIndex) const;
    bool setEdgeClickWindow(qint64 screenIndex, qint64 edges);

    // The note editor's text checking. A reader answers nothing when the switch was never stored.
    enum class TextCheck {
        ContinuousSpellChecking,
        AutomaticSpellingCorrection,
        GrammarChecking,
        AutomaticLinkDetection,
        AutomaticQuoteSubstitution,
        AutomaticDashSubstitution,
        AutomaticDataDetection,
        AutomaticTextReplacement,
        SmartInsertDelete,
    };
    static constexpr int textCheckCount = 9;
    /// "KTTextViewWindow-<name>Enabled": a switch as the last note editor saved it.
    [[nodiscard]] std::optional<bool> textCheck(TextCheck check) const;
    bool setTextCheck(TextCheck check, bool enabled);
    /// "isContinuousSpellChecking": the spelling switch as last flipped in a note's menu.
    [[nodiscard]] std::optional<bool> spellCheckingSwitch() const;
    bool setSpellCheckingSwitch(bool enabled);
    /// "ZoomTextView_DefaultZoomFactor": the zoom notes open at; 0 when none is stored.
    [[nodiscard]] double defaultZoomFactor() const;
    /// Stores `factor` narrowed to single precision.
    bool setDefaultZoomFactor(double factor);

    /// "BGColorSet<index>" and "BGColorSetTitle<index>": this machine's copy of a note colour's hex
    /// form and title; nothing when absent or stored as another type.
    [[nodiscard]] std::optional<QString> backgroundColorSet(int index) const;
    bool setBackgroundColorSet(int index, const QString &hex);
    [[nodiscard]] std::optional<QString> backgroundColorSetTitle(int index) const;
    bool setBackgroundColorSetTitle(int index, const QString &title);

    /// "PreferenceAlert_<noticeKey>": the user asked not to see that notice again.
    [[nodiscard]] bool preferenceAlertDismissed(const QString &noticeKey) const;
    bool setPreferenceAlertDismissed(const QString &noticeKey, bool dismissed);
    /// "KTLaunchOnStartup" as stored (null when absent), so that a failed change can be undone
    /// with setStoredLaunchOnStartup.
    [[nodiscard]] QVariant storedLaunchOnStartup() const;
    bool setLaunchOnStartup(bool launch);
    /// A null `stored` removes the key.
    bool setStoredLaunchOnStartup(const QVariant &stored);
    /// The file manager's files the tags are read from: its tag list and its preferences.
    enum class FileManagerFile { TagList, Preferences };
    /// "FinderTagBookmark" and "FinderPreferences": the bookmark of that file; nothing removes it.
    bool setFileManagerBookmark(FileManagerFile file, const std::optional<QByteArray> &bookmark);

    /// "KTAliasSolverWindowControllerBookmarks": the folder grants as stored (null when absent),
    /// for their owner to check; written as one property list of bookmark data.
    [[nodiscard]] QVariant storedFolderGrants() const;
    bool setFolderGrants(const QByteArray &propertyList);
    /// Sets aside grants that could not be read under "KTAliasSolverWindowControllerBookmarks-damaged".
    bool setDamagedFolderGrants(const QVariant &stored);

    // Any key of the catalogue, read with its fallback and range. The preference panes read and
    // write only through these.
    [[nodiscard]] bool boolValue(const QString &key) const;
    [[nodiscard]] qint64 integerValue(const QString &key) const;
    /// Single precision, as floats are stored.
    [[nodiscard]] double floatValue(const QString &key) const;
    /// The stored value as it is; null when absent.
    [[nodiscard]] QVariant value(const QString &key) const;
    // Each setter writes only a real change (so nobody is told of a value that stayed) and
    // answers whether the stored value changed.
    bool setBool(const QString &key, bool value);
    bool setInteger(const QString &key, qint64 value);
    /// Stores `value` narrowed to single precision.
    bool setFloat(const QString &key, double value);
    /// A null `value` removes the key.
    bool setValue(const QString &key, const QVariant &value);

signals:
    /// A key's value changed through these settings' defaults.
    void valueChanged(const QString &key);

private:
    // Store `value` as the generic setters do, first brought into the key's range.
    bool setRangedInteger(const QString &key, qint64 value);
    bool setRangedFloat(const QString &key, double value);
    /// The stored string of `key`; nothing when absent or stored as another type.
    [[nodiscard]] std::optional<QString> storedString(const QString &key) const;
    /// The stored boolean of `key`; nothing when absent.
    [[nodiscard]] std::optional<bool> storedBool(const QString &key) const;

    platform::UserDefaults &m_defaults;
};
