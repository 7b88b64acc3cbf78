// Lies outside the planted tree; low/escape.h reaches it.
#pragma once
