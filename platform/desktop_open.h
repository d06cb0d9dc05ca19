#pragma once
// The desktop's open action: the document goes to xdg-open, the freedesktop.org launcher, which
// hands it to the application the user's desktop has for its kind. The launcher is started
// through a double fork, in a session of its own: it is no child of ours, so neither it nor the
// viewer it starts is waited for or ends with us (not by a hang-up, nor by a signal to our
// process group). A watcher beside it sends back its exit status through a pipe, which the event
// loop reads once it is written.

#include <QObject>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

class QSocketNotifier;

namespace platform {

class DesktopOpen : public QObject {
 public:
  // `shown` is false where nothing could be given the document: no launcher on PATH, one that
  // could not be started, or one that ended with a non-zero status.
  using Answer = std::function<void(const std::filesystem::path& file, bool shown)>;
  explicit DesktopOpen(Answer answer, QObject* parent = nullptr);
  ~DesktopOpen() override;

  // Starts the launcher on the file, which should be an absolute path, and returns at once; the
  // answer comes later, from the event loop. A launcher still running when we go is left alone.
  void open(const std::filesystem::path& file);

 private:
  struct Watch;
  void read(Watch* watch);
  void answer(Watch* watch, bool shown);

  Answer answer_;
  std::vector<std::unique_ptr<Watch>> watches_;
};

}  // namespace platform
