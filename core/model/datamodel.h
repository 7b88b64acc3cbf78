// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The state of one note or folder item: what travels in its JSON record, the note text and the
// document type, and the tab geometry derived from them. Coordinates are global and y-up; locations
// are fractions of the note screen's edge frame.
//
// Copies are explicit (copy()): the copy keeps only the geometry, text, theme and type, which is
// what a drag snapshot and a freshly opened note need.

#include "edges/ktanchor.h"
#include "platform/base/geometry.h"
#include "platform/screens/screen.h"
#include "platform/text/attributedstring.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Theme;

inline const QString RTFDocumentType = QStringLiteral("RTFDocumentType");
inline const QString RTFDDocumentType = QStringLiteral("RTFDDocumentType");
inline const QString FolderDocumentType = QStringLiteral("FolderDocumentType");

class DataModel
{
public:
    /// Every field zero, false or empty.
    DataModel();
    ~DataModel();
    DataModel(const DataModel &) = delete;
    DataModel &operator=(const DataModel &) = delete;

    /// A new model with the geometry, text, theme (copied again) and file type of this one; the
    /// rest starts empty.
    [[nodiscard]] std::unique_ptr<DataModel> copy() const;

    [[nodiscard]] static constexpr double minimumWidth() { return 160.0; }
    [[nodiscard]] static constexpr double minimumHeight() { return 160.0; }
    [[nodiscard]] static constexpr double maximumSide() { return 2000.0; }

    // Stored state.
    [[nodiscard]] platform::Size windowSize() const { return m_windowSize; }
    /// Clamps each side to a whole number of 160 to 2000 points (NaN and infinities included), then
    /// tells the window-size observers.
    void setWindowSize(platform::Size size);
    [[nodiscard]] bool isDetached() const { return m_detached; }
    void setDetached(bool detached) { m_detached = detached; }
    [[nodiscard]] bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded) { m_expanded = expanded; }
    [[nodiscard]] bool isVertical() const { return m_vertical; }
    void setVertical(bool vertical) { m_vertical = vertical; }
    /// Centre of the tab while it floats, in global coordinates.
    [[nodiscard]] platform::Point headerPosition() const { return m_headerPosition; }
    void setHeaderPosition(platform::Point position) { m_headerPosition = position; }
    /// Position on the edge frame of the note's screen, as fractions of its width and height.
    [[nodiscard]] platform::Point location() const { return m_location; }
    void setLocation(platform::Point location) { m_location = location; }
    [[nodiscard]] quint64 screenIndex() const { return m_screenIndex; }
    void setScreenIndex(quint64 index) { m_screenIndex = index; }
    [[nodiscard]] bool isDirty() const { return m_dirty; }
    void setDirty(bool dirty) { m_dirty = dirty; }
    /// The note text; nothing for a folder item.
    [[nodiscard]] const std::optional<platform::AttributedString> &attributedString() const
    {
        if (!m_storedRTF.isNull())
            readStoredRTF();
        return m_text;
    }
    void setAttributedString(std::optional<platform::AttributedString> text)
    {
        m_storedRTF.clear();
        m_text = std::move(text);
    }
    /// The text as RTF that is known to read without fault: kept as it is and read when the text
    /// is first asked for. A folder of notes mostly shows tabs, and the bytes of a note take far
    /// less memory than its text does.
    void setAttributedStringFromRTF(const QByteArray &rtf);
    /// The model's own theme; null when it has none.
    [[nodiscard]] Theme *theme() const { return m_theme.get(); }
    /// Stores a copy of `theme` (nothing for null).
    void setTheme(const Theme *theme);
    [[nodiscard]] QString fileType() const { return m_fileType; }
    void setFileType(const QString &type) { m_fileType = type; }
    /// Whether the last expandedHeaderOrigin() had to move the tab to keep the note on screen.
    [[nodiscard]] bool expandedHeaderOriginAdjusted() const { return m_expandedHeaderOriginAdjusted; }
    [[nodiscard]] QByteArray bookmarkData() const { return m_bookmarkData; }
    void setBookmarkData(const QByteArray &data)
    {
        m_bookmarkData = data;
        m_unresolved = false;
    }

    // Folder-item settings, mirrored into the user defaults on every set.
    /// "name", "creationDate", "modDate" or "filetype"; a null string when there is none.
    [[nodiscard]] QString sortKey() const { return m_sortKey; }
    /// Stores the key and writes it under "KTSortKey" (a null key removes it).
    void setSortKey(const QString &key);
    [[nodiscard]] bool isAscending() const { return m_ascending; }
    /// Stores the flag and writes it under "KTSortInAscending".
    void setAscending(bool ascending);
    /// 0 grid, 1 list.
    [[nodiscard]] qint64 folderStackType() const { return m_folderStackType; }
    /// Stores the style and writes it under "KTFolderStackType".
    void setFolderStackType(qint64 type);

    /// The bookmarked item, resolved afresh on every call; empty when there is none or it cannot be found.
    /// Data that found the item moved or replaced is renewed (a folder item's model turns dirty).
    [[nodiscard]] QUrl folderURL() const;
    /// Stores a bookmark of `url` (empty data when none can be made).
    void setFolderURL(const QUrl &url);
    /// Replaces the theme's user info with the bookmarked item's icon and tag colours.
    void updateThemeUserInfo();

    // Geometry.
    [[nodiscard]] KTAnchor anchor() const;
    /// The screen at screenIndex(), else the first screen (invalid when there is none).
    [[nodiscard]] platform::Screen screen() const;
    /// Thickness of the tab for the current edge.
    [[nodiscard]] double headerHeight() const;
    [[nodiscard]] platform::EdgeInsets windowContentInset() const { return {}; }
    /// The window size as shown: windowSize() made small enough to fit the model's screen, along its
    /// edge within the unfolded tab's margins and across it with the tab still on the screen. The
    /// stored size is kept, so the note regains it on a larger screen.
    [[nodiscard]] platform::Size shownWindowSize() const;
    /// The shown window size less the content insets.
    [[nodiscard]] platform::Size contentSize() const;
    [[nodiscard]] platform::EdgeInsets windowContentInsetForAnimationWindow() const;
    /// Stores the location nearest to `point` on `screen`'s edge named by `preferredAnchor` (left for
    /// any anchor but the four edges) and the screen's index.
    void setNearestLocationTo(platform::Point point, const platform::Screen &screen, KTAnchor preferredAnchor);
    [[nodiscard]] platform::Point headerOriginWhenCollapsed() const;
    [[nodiscard]] platform::Point floatingHeaderOriginFromHeaderPosition() const;
    [[nodiscard]] platform::Point headerPositionFromHeaderOrigin(platform::Point origin) const;
    /// The floating origin when detached or expanded, else the folded one.
    [[nodiscard]] platform::Point headerOrigin() const;
    /// The unfolded tab origin against the edge; also sets expandedHeaderOriginAdjusted().
    [[nodiscard]] platform::Point expandedHeaderOrigin();
    [[nodiscard]] platform::Point expandedHeaderOriginForShrinking() const;

    // The JSON record.
    [[nodiscard]] QJsonObject dictionaryRepresentation() const;
    /// Compact UTF-8 JSON of dictionaryRepresentation().
    [[nodiscard]] QByteArray jsonData() const;
    void loadFromDictionary(const QJsonObject &dictionary);
    /// Loads the record in `text`; text that is no JSON object leaves the model unchanged.
    void loadFromJsonString(const QString &text);
    /// The object in UTF-8 JSON `data`; nothing when it is no JSON or not an object.
    [[nodiscard]] static std::optional<QJsonObject> dictionaryFromJsonData(const QByteArray &data);
    /// Loads the record in `data`; every member counts as absent when it is no JSON object.
    void loadFromJsonData(const QByteArray &data);
    /// The state of a new note or folder item of `type`, from the built-in values and user defaults.
    [[nodiscard]] static std::unique_ptr<DataModel> defaultModelForType(const QString &type);
    /// The same as defaultModelForType(type)->copy(), without making the model and its theme twice:
    /// what a copy leaves out (the sort settings) stays at its initial value.
    [[nodiscard]] static std::unique_ptr<DataModel> copyOfDefaultModelForType(const QString &type);

    // Observing the window size.
    using WindowSizeObserver = std::function<void(platform::Size oldSize, platform::Size newSize)>;
    /// Calls `observer` after every setWindowSize(); answers a token for removal.
    int addWindowSizeObserver(WindowSizeObserver observer);
    void removeWindowSizeObserver(int token);

private:
    [[nodiscard]] platform::Rect edgeFrame() const;
    /// `o` shifted toward edge `a` by the theme's overhang there.
    [[nodiscard]] platform::Point movedOutByDescender(platform::Point o, KTAnchor a) const;
    void readStoredRTF() const;

    platform::Size m_windowSize;
    bool m_detached = false;
    bool m_expanded = false;
    bool m_vertical = false;
    platform::Point m_headerPosition;
    platform::Point m_location;
    quint64 m_screenIndex = 0;
    // Mutable: a lookup that finds the item moved renews its bookmark, and the item must be saved.
    mutable bool m_dirty = false;
    // Mutable for the text read on first use (the model lives on the main thread).
    mutable std::optional<platform::AttributedString> m_text;
    mutable QByteArray m_storedRTF;
    std::unique_ptr<Theme> m_theme;
    QString m_fileType;
    bool m_expandedHeaderOriginAdjusted = false;
    mutable QByteArray m_bookmarkData;
    // The bookmark failed to resolve at the last lookup: a folder that stays gone is logged once.
    mutable bool m_unresolved = false;
    QString m_sortKey;
    bool m_ascending = false;
    qint64 m_folderStackType = 0;
    std::vector<std::pair<int, WindowSizeObserver>> m_windowSizeObservers;
    int m_nextObserverToken = 1;
};
