#pragma once
// What Qt cannot say to an X11 window manager, or wait for from it, is done on the window
// directly. Each call does nothing off X11. The hints should come before the window is mapped,
// once its native window exists (a widget's show event is such a moment): the manager reads
// them when it frames the window.

class QWidget;

namespace platform {

// An empty title: Qt would put the application's name in an empty one.
void clearTitleBar(QWidget* window);

// A title bar with the caption and a thin border, nothing else (no menu, no minimise,
// maximise or close box, no sizing handle), and moving as the only thing the manager offers.
// Qt's own window flags cannot ask for exactly that: with a title and no buttons it leaves the
// decorations to the manager.
void askForTitleAndBorderOnly(QWidget* window);

// Returns once the window manager has let go of a window that was hidden (withdrawn), or after a
// short bound. A withdrawn window may be mapped again only then: mapped while the manager is
// still taking it back, it can stay unmapped for good, as under openbox. Qt's show does not wait.
void waitUntilWithdrawn(QWidget* window);

}  // namespace platform
