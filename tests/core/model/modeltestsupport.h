// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A theme of fixed tab size and descenders, so that geometry can be checked by hand.

#include "themes/theme.h"

#include <array>

class FixedTheme : public Theme
{
public:
    explicit FixedTheme(platform::Size tab = {40, 20}, std::array<double, 4> descenders = {0, 0, 0, 0},
                        const QString &identifier = {})
        : Theme(themeScaleForHeaderSize(0)), m_tab(tab), m_fixedDescenders(descenders)
    {
        setIdentifierDirectly(identifier);
    }

    [[nodiscard]] std::unique_ptr<Theme> copy() const override
    {
        auto theme = std::make_unique<FixedTheme>(m_tab, m_fixedDescenders, identifier());
        theme->setTitle(title());
        theme->setUserInfo(userInfo());
        return theme;
    }
    // A bottom tab is wide and low; on a side edge it stands upright.
    [[nodiscard]] platform::Size sizeForAnchor(KTAnchor anchor) override
    {
        return KTIsVerticalAnchor(anchor) ? m_tab : platform::Size{m_tab.height, m_tab.width};
    }
    [[nodiscard]] double descenderFor(KTAnchor anchor) const override
    {
        return anchor >= 0 && anchor < 4 ? m_fixedDescenders[size_t(anchor)] : 0;
    }
    void setIdentifier(const QString &identifier) override { setIdentifierDirectly(identifier); }

private:
    platform::Size m_tab;
    std::array<double, 4> m_fixedDescenders;
};
