#pragma once
// The desktop's open action: the document goes to xdg-open, the freedesktop.org launcher, which
// hands it to the application the user's desktop has for its kind. The launcher is started with
// posix_spawn in a session of its own, so a hang-up or a signal to our process group does not
// reach it or the viewer it starts; it gets default signal dispositions, an empty signal mask
// and no descriptor of ours but 0 to 2. Its end comes through a pidfd, which the event loop
// watches; nothing waits for it.

#include <QObject>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

class QSocketNotifier;

namespace platform {

class DesktopOpen : public QObject {
 public:
  // `shown` is false only where no application opens the document: no launcher found, one that
  // could not be started, or one that says it found none (xdg-open's status 3). Any other end,
  // a kill included, is true: a viewer may have shown the document, so nothing is to be said.
  using Answer = std::function<void(const std::filesystem::path& file, bool shown)>;
  explicit DesktopOpen(Answer answer, QObject* parent = nullptr);
  ~DesktopOpen() override;

  // Starts the launcher on the file, which should be an absolute path, and returns at once; the
  // answer comes later, from the event loop. A launcher still running when we go is left alone.
  void open(const std::filesystem::path& file);

 private:
  struct Watch;
  void ended(Watch* watch);
  void answer(Watch* watch, bool shown);

  Answer answer_;
  std::vector<std::unique_ptr<Watch>> watches_;
};

}  // namespace platform
