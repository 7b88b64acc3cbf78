// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace platform::RawInput {
/// Selects the raw events of `kinds` (RawInput::Kind bits) on the root window and hears them
/// while any are selected; none selects nothing. Only where the X server has XInput 2.
void selectOnX11(unsigned kinds);
} // namespace platform::RawInput
