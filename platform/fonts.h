#pragma once
// Fonts are asked for by name. Where the system lacks one, a font of the same kind stands in,
// stretched to about the original's width so texts fill their labels as they were laid out.

#include <QFont>

#include "shell/window_system.h"

namespace platform {

// The font a control asks for; an empty family keeps `inherited`.
QFont fontFor(const shell::FontSpec& spec, const QFont& inherited);

}  // namespace platform
