// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A checkbox inline in the text: unchecked (0), checked (1) or mixed (2), a 30 x 30 point square 22
// points above and 8 below the baseline. Its drawings are made once per state and shared through the
// display cache; printing draws the figure itself. Clicks go to the text view's delegate: the cell
// never changes its own state.

#include "framework/ktattachmentcell.h"

class KTCheckboxAttachmentCell : public KTAttachmentCell
{
public:
    static const QString className;
    [[nodiscard]] QString cellClassName() const override { return className; }

    [[nodiscard]] double ascent() const override { return 22.0; }
    [[nodiscard]] double descent() const override { return 8.0; }
    [[nodiscard]] double width() const override { return 30.0; }

    [[nodiscard]] int state() const { return m_state; }
    void setState(int state) { m_state = state; }
    [[nodiscard]] bool checked() const { return m_state == 1; }
    void setChecked(bool checked) { m_state = checked ? 1 : 0; }

    /// The table text for the state ("KTCheckboxAttachmentCellMixed" for anything but 0 and 1).
    [[nodiscard]] QString stringRepresentation() const override;
    /// The base coding plus "checked" and "state" (so that a mixed box stays mixed).
    [[nodiscard]] platform::ArchivedObject encode() const override;
    bool decodeFields(const platform::ArchivedObject &coded);

    /// The cached drawing of the state with its top-left at (round(x), round(y - ascent)); when
    /// printing, the figure itself.
    void renderAtPoint(platform::Point point, platform::GraphicsContext &context, bool printingResolution,
                       double documentScaling, bool vertical) override;
    /// Draws the figure for the baseline point; mirrored within the cell unless `forPrinting`.
    void renderCheckboxAtPoint(platform::Point point, platform::GraphicsContext &context, bool forPrinting) const;

    [[nodiscard]] bool wantsToTrackMouse() const override { return true; }
    bool trackMouse(const platform::Rect &cellFrame, KTTextViewCellDelegate *delegate,
                    qsizetype characterIndex) override;

    /// The display-cache key of the state at `scale` pixels per point.
    [[nodiscard]] static QString cacheKey(int state, double scale);

private:
    int m_state = 0;
};
