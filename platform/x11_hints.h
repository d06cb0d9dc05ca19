#pragma once
// What Qt cannot say to an X11 window manager is written to the window directly. Each call
// does nothing off X11, and should come before the window is mapped, once its native window
// exists (a widget's show event is such a moment): the manager reads the hints when it frames
// the window.

class QWidget;

namespace platform {

// An empty title: Qt would put the application's name in an empty one.
void clearTitleBar(QWidget* window);

// A title bar with the caption and a thin border, nothing else (no menu, no minimise,
// maximise or close box, no sizing handle), and moving as the only thing the manager offers.
// Qt's own window flags cannot ask for exactly that: with a title and no buttons it leaves the
// decorations to the manager.
void askForTitleAndBorderOnly(QWidget* window);

}  // namespace platform
