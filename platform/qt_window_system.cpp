/*
 * Implements the shell's window system on Qt. Each window spec is built into a WindowFrame with
 * child widgets, and run() waits on its own nested QEventLoop, so open windows form a stack in
 * loops_ and open_. Buttons, grids and the close box go through trigger(), which runs dispatch
 * and, on any exception, keeps it in pending_ and exits the innermost loop. run(), show(),
 * message() and editFile() each rethrow it once their own wait ends.
 */
#include "platform/qt_window_system.h"

#include <QApplication>
#include <QEventLoop>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTimer>
#include <QUrl>
#include <limits>

#include "platform/editor_window.h"
#include "platform/fonts.h"
#include "platform/grid_widget.h"
#include "platform/local_files.h"
#include "platform/message_box.h"
#include "platform/qt_text.h"
#include "platform/window_frame.h"
#include "platform/wrapping_label.h"
#include "platform/x11_hints.h"
#include "base/text.h"

namespace platform {

using shell::Action;
using shell::ControlKind;
using shell::ControlSpec;
using shell::Rgb;
using shell::WindowSpec;

namespace {

// open_ is keyed by the upper-cased name, so lookups ignore letter case as control() does.
std::string key(const std::string& name) { return text::upper(name); }

QColor colour(const Rgb& c) { return QColor(c.r, c.g, c.b); }

// A control of the window by name, letter case ignored as everywhere else (A to Z only).
QWidget* control(QWidget* window, const std::string& name) {
  // A null window yields no control, so callers can pass a lookup's result straight through.
  if (!window) return nullptr;
  for (QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (text::equalNoCase(child->objectName().toStdString(), name)) return child;
  return nullptr;
}

// Labels show plain text with no markup, wrap at words, sit at the top of their box, and paint
// their own background so a back colour shows over the frame's.
QLabel* makeLabel(QWidget* parent, const ControlSpec& c) {
  auto* label = new WrappingLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setText(fromBytes(c.text));
  label->setFont(fontFor(c.font, parent->font()));
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignTop | (c.centred ? Qt::AlignHCenter : Qt::AlignLeft));
  label->setAutoFillBackground(true);
  QPalette p = label->palette();
  if (c.back) p.setColor(QPalette::Window, colour(*c.back));
  if (c.fore) p.setColor(QPalette::WindowText, colour(*c.fore));
  label->setPalette(p);
  label->setFocusPolicy(Qt::NoFocus);
  if (!c.tooltip.empty()) label->setToolTip(fromBytes(c.tooltip));
  label->setGeometry(c.left, c.top, c.width, c.height);
  return label;
}

}  // namespace

// desktop_ reports whether a document was shown; when nothing could show it, the user gets a
// notice before documentAnswered is sent.
QtWindowSystem::QtWindowSystem(std::function<std::filesystem::path(const std::string&)> resolve, QObject* parent)
    : QObject(parent),
      resolve_(std::move(resolve)),
      desktop_([this](const std::filesystem::path& file, bool shown) {
        if (!shown) nothingShows(file);
        Q_EMIT documentAnswered(displayPath(file), shown);
      }) {
  setDocumentOpener({});
}

QtWindowSystem::~QtWindowSystem() {
  // Desktop notices have no parent and delete themselves on close; those still open are deleted
  // here, and a QPointer whose notice is already gone gives null.
  for (const QPointer<QWidget>& box : desktopBoxes_) delete box.data();
}

void QtWindowSystem::setDocumentOpener(std::function<void(const std::filesystem::path&)> opener) {
  if (!opener) opener = [this](const std::filesystem::path& file) { desktop_.open(file); };
  openDocument_ = std::move(opener);
}

QtWindowSystem::Open* QtWindowSystem::find(const std::string& name) {
  auto it = open_.find(key(name));
  return it == open_.end() ? nullptr : &it->second;
}

const QtWindowSystem::Open* QtWindowSystem::find(const std::string& name) const {
  auto it = open_.find(key(name));
  return it == open_.end() ? nullptr : &it->second;
}

bool QtWindowSystem::exists(const std::string& name) const { return find(name) != nullptr; }

QWidget* QtWindowSystem::window(const std::string& name) const {
  const Open* o = find(name);
  return o ? o->widget.data() : nullptr;
}

// Largest size with the image's aspect ratio that fits the box, computed in long long. Box 200x100
// with image 400x100: g = 100*400/100 = 400, and 200 < 400 gives 200 x 50. Image 100x200: g = 50,
// giving 50x100. A zero or negative image size gives 0x0.
QSize QtWindowSystem::fittedSize(int boxWidth, int boxHeight, int width, int height) {
  if (width <= 0 || height <= 0) return {0, 0};
  const long long g = static_cast<long long>(boxHeight) * width / height;
  if (boxWidth < g) return {boxWidth, static_cast<int>(static_cast<long long>(boxWidth) * height / width)};
  return {static_cast<int>(g), boxHeight};
}

void QtWindowSystem::trigger(const std::string& window, Action action) {
  // After a failure nothing more runs: the loops are on their way out to the failure path, and
  // the windows left standing under its box are no longer open.
  if (pending_ || !exists(window)) return;
  try {
    dispatch(window, action);
  } catch (...) {
    pending_ = std::current_exception();
    if (!loops_.empty()) loops_.back()->exit();
  }
}

void QtWindowSystem::closeRequested(const std::string& window) {
  // The close box triggers the same action as the window's exit button, which run() records.
  if (const Open* o = find(window)) trigger(o->name, o->exitAction);
}

void QtWindowSystem::rethrowPending() {
  // std::exchange clears pending_ before the rethrow, so the same failure is thrown only once.
  if (pending_) std::rethrow_exception(std::exchange(pending_, nullptr));
}

QWidget* QtWindowSystem::build(const WindowSpec& spec) {
  const std::string name = spec.name;
  // The close box calls back by name, not by pointer, so a press after the window has left open_
  // does nothing.
  auto* frame = new WindowFrame(QSize(spec.width, spec.height), [this, name] { closeRequested(name); });
  frame->setObjectName(QString::fromStdString(spec.name));
  frame->setWindowTitle(fromBytes(spec.caption));
  frame->setAutoFillBackground(true);
  QPalette palette = frame->palette();
  palette.setColor(QPalette::Window, colour(spec.background));
  frame->setPalette(palette);
  frame->setFont(fontFor(spec.defaultFont, frame->font()));

  for (const ControlSpec& c : spec.controls) {
    QWidget* widget = nullptr;
    switch (c.kind) {
      case ControlKind::Label:
        widget = makeLabel(frame, c);
        break;

      case ControlKind::Picture: {
        auto* picture = new QLabel(frame);
        picture->setFocusPolicy(Qt::NoFocus);
        // Read by its bytes: Qt cannot name a file under a directory whose name is not UTF-8.
        QImage image;
        std::string bytes;
        // No resolver, an unreadable file, or data QImage cannot decode all leave the image null.
        if (resolve_ && readLocalFile(resolve_(c.pictureFile), bytes))
          image.loadFromData(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
        const QSize size = image.isNull() ? QSize(0, 0) : fittedSize(c.width, c.height, image.width(), image.height());
        if (!size.isEmpty()) {
          QImage shown =
              image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB32);
          // Pure black shows the picture's back colour.
          const QRgb back = c.back ? colour(*c.back).rgb() : qRgb(0, 0, 0);
          for (int y = 0; y < shown.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(shown.scanLine(y));
            for (int x = 0; x < shown.width(); ++x)
              if ((line[x] & 0x00FFFFFF) == 0) line[x] = back;
          }
          picture->setPixmap(QPixmap::fromImage(shown));
          if (!c.tooltip.empty()) picture->setToolTip(fromBytes(c.tooltip));
          picture->setGeometry(c.left, c.top, size.width(), size.height());
        } else {
          // Missing or unreadable: an empty control of no size.
          picture->setGeometry(c.left, c.top, 0, 0);
        }
        widget = picture;
        break;
      }

      case ControlKind::Button: {
        // Each & is doubled so it shows as itself instead of marking a shortcut letter.
        auto* button = new QPushButton(fromBytes(c.text).replace('&', QStringLiteral("&&")), frame);
        button->setFont(fontFor(c.font, frame->font()));
        button->setFocusPolicy(Qt::StrongFocus);
        // Enter presses the focused button, as Space does.
        button->setAutoDefault(true);
        button->setGeometry(c.left, c.top, c.width, c.height);
        const Action action = c.action;
        QObject::connect(button, &QPushButton::clicked, this, [this, button, name, action] {
          // The button takes focus on every click, including clicks not made with the mouse; with
          // Action::None that is all it does.
          button->setFocus(Qt::MouseFocusReason);
          if (action != Action::None) trigger(name, action);
        });
        widget = button;
        break;
      }

      case ControlKind::TextBox: {
        auto* box = new QLineEdit(fromBytes(c.text), frame);
        box->setFont(fontFor(c.font, frame->font()));
        // The cap is raised to int's maximum, far above QLineEdit's default of 32767 characters.
        box->setMaxLength(std::numeric_limits<int>::max());
        box->setFocusPolicy(Qt::StrongFocus);
        box->setGeometry(c.left, c.top, c.width, c.height);
        widget = box;
        break;
      }

      case ControlKind::Grid: {
        const Action action = c.action;
        auto* grid = new GridWidget(frame, [this, name, action] { trigger(name, action); });
        grid->setFont(fontFor(c.font, frame->font()));
        grid->setColumnCount(1);
        grid->setHorizontalHeaderLabels({fromBytes(c.text)});
        grid->verticalHeader()->hide();
        grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        QHeaderView* header = grid->horizontalHeader();
        header->setSectionResizeMode(QHeaderView::Fixed);
        header->setSectionsClickable(false);
        header->setHighlightSections(false);
        header->setStretchLastSection(false);
        header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        grid->setColumnWidth(0, 700);
        // The column is wider than the list area beside the scroll bar; scrolling by pixels
        // brings all of it into view (by items there is nothing to scroll to).
        grid->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        grid->setShowGrid(true);
        grid->setSelectionBehavior(QAbstractItemView::SelectRows);
        grid->setSelectionMode(QAbstractItemView::SingleSelection);
        grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
        grid->setSortingEnabled(false);
        grid->setWordWrap(false);
        grid->setTabKeyNavigation(false);
        grid->setFocusPolicy(Qt::StrongFocus);
        QPalette p = grid->palette();
        if (c.back) p.setColor(QPalette::Base, colour(*c.back));
        // The selected row stays marked while the grid has no focus.
        p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Active, QPalette::Highlight));
        p.setColor(QPalette::Inactive, QPalette::HighlightedText, p.color(QPalette::Active, QPalette::HighlightedText));
        grid->setPalette(p);
        grid->setRowCount(static_cast<int>(c.rows.size()));
        for (int r = 0; r < static_cast<int>(c.rows.size()); ++r) {
          const std::string& bytes = c.rows[static_cast<std::size_t>(r)];
          auto* item = new QTableWidgetItem(fromBytes(bytes));
          item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
          // The row's own bytes, so the chosen row comes back exactly as it was built.
          item->setData(Qt::UserRole, QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
          grid->setItem(r, 0, item);
        }
        // An empty grid gets no current cell; otherwise the first row is made current.
        if (!c.rows.empty()) grid->setCurrentCell(0, 0);
        grid->setGeometry(c.left, c.top, c.width, c.height);
        widget = grid;
        break;
      }
    }
    // Each control carries its spec's name so control() can find it later.
    widget->setObjectName(QString::fromStdString(c.name));
  }
  return frame;
}

// A window already open under this name, in any letter case, is not opened twice.
void QtWindowSystem::run(const WindowSpec& spec) {
  const std::string k = key(spec.name);
  if (open_.count(k)) return;

  // Each window waits in its own nested event loop; run() returns only after release() or a
  // failure exits it.
  QEventLoop loop;
  QWidget* frame = build(spec);
  Open entry;
  entry.name = spec.name;
  entry.widget = frame;
  entry.loop = &loop;
  // The first button whose action closes the window becomes the close box's action.
  for (const ControlSpec& c : spec.controls)
    if (c.kind == ControlKind::Button && (c.action == Action::RELEASETHISWINDOW || c.action == Action::PLQUIT)) {
      entry.exitAction = c.action;
      break;
    }
  // One grid with a row that is not UTF-8 makes text typed in this window go to the engine with
  // Latin-1 as its shown form.
  for (const ControlSpec& c : spec.controls)
    if (c.kind == ControlKind::Grid && encodingOf(c.rows) == Encoding::Latin1) entry.typedAs = Encoding::Latin1;
  open_[k] = entry;
  loops_.push_back(&loop);

  // Centred on the whole primary screen, frame included.
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  static_cast<WindowFrame*>(frame)->placeAt(
      QPoint(screen.x() + (screen.width() - spec.width) / 2, screen.y() + (screen.height() - spec.height) / 2));
  frame->show();
  frame->raise();
  frame->activateWindow();
  // Focus goes to the first button, text box or grid in spec order; only that one is tried.
  for (const ControlSpec& c : spec.controls) {
    if (c.kind != ControlKind::Button && c.kind != ControlKind::TextBox && c.kind != ControlKind::Grid) continue;
    if (QWidget* first = control(frame, c.name)) {
      first->setFocus(Qt::ActiveWindowFocusReason);
      if (auto* box = qobject_cast<QLineEdit*>(first)) box->selectAll();
    }
    break;
  }

  const QString name = QString::fromStdString(spec.name);
  // The zero-delay timer fires windowOpened from inside the loop, once it is running.
  QTimer::singleShot(0, frame, [this, name] { Q_EMIT windowOpened(name); });
  loop.exec();

  loops_.pop_back();
  // The entry is erased only if it still holds this frame, because release() may have removed it
  // and a later window of the same name may own the key.
  if (auto it = open_.find(k); it != open_.end() && it->second.widget == frame) open_.erase(it);
  // On the failure path the window stays as it was, under the error box, until that is dismissed.
  if (pending_)
    failed_.emplace_back(frame);
  else
    delete frame;
  rethrowPending();
}

void QtWindowSystem::hide(const std::string& name) {
  if (Open* o = find(name); o && o->widget) o->widget->hide();
}

void QtWindowSystem::show(const std::string& name) {
  if (Open* o = find(name); o && o->widget) {
    // Only a window that is not visible goes through waitUntilWithdrawn first; a visible one is
    // just raised and activated.
    if (!o->widget->isVisible()) waitUntilWithdrawn(o->widget.data());
    o->widget->show();
    o->widget->raise();
    o->widget->activateWindow();
  }
  // Pending events are handled now, and any failure they raise is rethrown here.
  QCoreApplication::processEvents();
  rethrowPending();
}

void QtWindowSystem::release(const std::string& name) {
  auto it = open_.find(key(name));
  if (it == open_.end()) return;
  if (it->second.widget) it->second.widget->hide();
  // The loop ends once the running handler has returned; run() then destroys the window.
  it->second.loop->exit();
  // Erasing at once lets the same name be run again and stops trigger() from dispatching to it.
  open_.erase(it);
}

QWidget* QtWindowSystem::owner() const {
  // The window whose handler is running, while it is visible: boxes and the editor belong to
  // it and it takes no input meanwhile.
  QWidget* w = window(current());
  return w && w->isVisible() ? w : nullptr;
}

void QtWindowSystem::message(const std::string& text) {
  // The box belongs to the window whose handler is running, or to no window when none is visible.
  MessageBox box(QMessageBox::Information, QString(), fromBytes(text), owner());
  const QString shown = box.text();
  QTimer::singleShot(0, &box, [this, &box, shown] { Q_EMIT messageShown(&box, shown); });
  box.exec();
  // A failure raised by a handler that ran while the box was up is rethrown once the box closes.
  rethrowPending();
}

void QtWindowSystem::errorBox(const std::string& title, const std::string& text) {
  {
    // Over the window that was visible when the failure struck, if any.
    QWidget* over = owner();
    for (const auto& w : failed_)
      if (!over && w->isVisible()) over = w.get();
    MessageBox box(QMessageBox::Critical, fromBytes(title), fromBytes(text), over);
    const QString shown = box.text();
    QTimer::singleShot(0, &box, [this, &box, shown] { Q_EMIT messageShown(&box, shown); });
    box.exec();
  }
  // The windows kept for the failure are dropped only after the box is dismissed.
  failed_.clear();
}

engine::TypedText QtWindowSystem::textBoxText(const std::string& window, const std::string& controlName) {
  const Open* o = find(window);
  // A missing window or control, or a control that is not a QLineEdit, gives an empty TypedText.
  auto* box = qobject_cast<QLineEdit*>(control(o ? o->widget.data() : nullptr, controlName));
  return box ? typedText(box->text(), o->typedAs) : engine::TypedText();
}

std::string QtWindowSystem::selectedRowText(const std::string& window, const std::string& gridName) {
  const Open* o = find(window);
  auto* grid = qobject_cast<QTableWidget*>(control(o ? o->widget.data() : nullptr, gridName));
  if (!grid) return {};
  // The row's stored bytes are returned, not its shown text, so rows that are not UTF-8 come back
  // unchanged; no selection gives an empty string.
  const QModelIndexList rows = grid->selectionModel()->selectedRows();
  if (rows.isEmpty()) return {};
  const QTableWidgetItem* item = grid->item(rows.first().row(), 0);
  if (!item) return {};
  const QByteArray bytes = item->data(Qt::UserRole).toByteArray();
  return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

void QtWindowSystem::editFile(const std::filesystem::path& file) {
  EditorWindow editor(file, owner());
  const QString path = displayPath(file);
  QTimer::singleShot(0, &editor, [this, &editor, path] { Q_EMIT editorShown(&editor, path); });
  editor.exec();
  rethrowPending();
}

void QtWindowSystem::nothingShows(const std::filesystem::path& file) {
  // "highkey.pdf" => "... opens PDF documents, so highkey.pdf cannot be shown."
  const QString name = displayPath(file.filename());
  // "notes.tar.gz" has the extension ".gz", so kind is "GZ documents"; with no extension, or just
  // ".", the file's own name stands in.
  const std::string extension = file.extension().string();
  const QString kind = extension.size() > 1 ? fromBytes(text::upper(extension.substr(1))) + " documents" : name;
  const QString text =
      QStringLiteral("No application on this computer opens %1, so %2 cannot be shown.").arg(kind, name);
  // The desktop's own box: it holds up none of our windows and comes whatever runs meanwhile.
  auto* box = new MessageBox(QMessageBox::Information, QString(), text, nullptr, Qt::NonModal);
  box->setAttribute(Qt::WA_DeleteOnClose);
  // Notices already closed, and so deleted, are dropped from the list before the new one is added.
  std::erase_if(desktopBoxes_, [](const QPointer<QWidget>& b) { return b.isNull(); });
  desktopBoxes_.emplace_back(box);
  box->show();
  QTimer::singleShot(0, box, [this, box, text] { Q_EMIT messageShown(box, text); });
}

void QtWindowSystem::openDocument(const std::filesystem::path& file) {
  std::error_code ec;
  // A relative path is made absolute against the current directory; if that fails, the path is
  // used as given.
  std::filesystem::path absolute = std::filesystem::absolute(file, ec);
  if (ec) absolute = file;
  if (openDocument_) openDocument_(absolute);
  Q_EMIT documentOpened(displayPath(absolute));
}

}  // namespace platform
