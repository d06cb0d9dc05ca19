// The real windows under a real window manager: the frames it draws around them, where it
// puts them after each hide and show, and how it stacks the message boxes against the console.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtGui/qguiapplication_platform.h>
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/qt_world.h"
#include "tests/support/stand_in_programs.h"
#include "tests/x11/x_session.h"

void PrintTo(const QRect& r, std::ostream* os) {
  *os << r.width() << "x" << r.height() << " at " << r.x() << "," << r.y();
}

namespace x11test {
namespace {

using e2e::child;
using e2e::click;
using e2e::gridOf;
using e2e::rowContaining;
using shell::kMainWindow;
using shell::kResultsWindow;
using shell::kSectionListWindow;

// Notes a close request that reaches the widget, and keeps the widget from acting on it.
class CloseCatcher : public QObject {
 public:
  explicit CloseCatcher(QWidget* widget) : widget_(widget) { widget_->installEventFilter(this); }
  ~CloseCatcher() override { widget_->removeEventFilter(this); }
  bool caught = false;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != widget_ || event->type() != QEvent::Close) return false;
    caught = true;
    event->ignore();
    return true;
  }

 private:
  QWidget* widget_;
};

// The screen is 1280 x 1024: each window centred with its outer size.
const QRect kMainFrame(240, 242, 800, 540);
const QRect kListFrame(240, 252, 800, 520);

struct Desktop : ::testing::Test {
  e2e::QtWorld w;
  XProbe x{qEnvironmentVariable("DISPLAY").toStdString()};

  Desktop() { w.laws(); }

  // Lets the program, the server and the window manager answer one another until what the
  // manager shows stays the same.
  void settle() {
    ASSERT_TRUE(x.connected());
    auto* native = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    ASSERT_NE(native, nullptr) << "not on xcb";
    xcb_connection_t* qt = native->connection();
    std::vector<std::pair<xcb_window_t, std::optional<QRect>>> last;
    int same = 0;
    for (int round = 0; round < 500 && same < 3; ++round) {
      QCoreApplication::processEvents();
      // Whatever the program asked of the server is done ...
      std::free(xcb_get_input_focus_reply(qt, xcb_get_input_focus(qt), nullptr));
      // ... and the manager has seen it.
      ASSERT_TRUE(x.pingWindowManager(5000)) << "the window manager does not answer";
      QCoreApplication::processEvents();
      std::vector<std::pair<xcb_window_t, std::optional<QRect>>> now;
      for (xcb_window_t id : x.stacking()) now.emplace_back(id, x.frame(id));
      same = now == last ? same + 1 : 0;
      last = std::move(now);
    }
  }

  void expectFrame(QWidget& window, const QRect& expected, const std::string& when) {
    settle();
    EXPECT_EQ(x.frame(static_cast<xcb_window_t>(window.winId())), expected)
        << window.objectName().toStdString() << ", " << when;
  }

  // Whether `upper` stands above `lower` among the managed windows.
  bool above(xcb_window_t upper, xcb_window_t lower) {
    const std::vector<xcb_window_t> stack = x.stacking();
    auto u = std::find(stack.begin(), stack.end(), upper), l = std::find(stack.begin(), stack.end(), lower);
    return u != stack.end() && l != stack.end() && u > l;
  }

  xcb_window_t console() { return static_cast<xcb_window_t>(w.console.winId()); }

  // The user clicks the console away from the box (or the editor), then a pager raises it: the
  // box stays on top through both, above the window it stands over too, if any.
  void expectOnTopOfTheConsole(QWidget& box, QWidget* over) {
    settle();
    const auto boxId = static_cast<xcb_window_t>(box.winId());
    const std::optional<QRect> boxFrame = x.frame(boxId), consoleFrame = x.frame(console());
    ASSERT_TRUE(boxFrame && consoleFrame);
    const QPoint spot(consoleFrame->left() + 20, consoleFrame->bottom() - 20);
    ASSERT_FALSE(boxFrame->contains(spot));
    x.click(spot.x(), spot.y());
    settle();
    EXPECT_EQ(x.activeWindow(), console()) << "the click reached the console";
    EXPECT_TRUE(above(boxId, console())) << "after a click on the console";
    x.requestActivate(console());
    settle();
    EXPECT_TRUE(above(boxId, console())) << "after the console was raised";
    if (over) {
      ASSERT_TRUE(x.frame(static_cast<xcb_window_t>(over->winId())));
      EXPECT_TRUE(above(boxId, static_cast<xcb_window_t>(over->winId())));
    }
  }
};

TEST_F(Desktop, WindowsKeepTheirFrameAndPlaceThroughHidingAndShowing) {
  testsupport::writeBytes(w.dir / "highkey.pdf", "%PDF-1.4\n");
  w.onOpen(kMainWindow, [&](QWidget& main) {
    expectFrame(main, kMainFrame, "first shown");
    for (int i = 0; i < 3; ++i) {
      click(main, "B1");  // Highlights: hidden and shown at once
      expectFrame(main, kMainFrame, "after Highlights " + std::to_string(i + 1));
    }
    for (int i = 0; i < 2; ++i) {
      click(main, "B2");
      expectFrame(main, kMainFrame, "after the section list " + std::to_string(i + 1));
    }
    click(main, "B5");
  });
  for (int opening = 0; opening < 2; ++opening)
    w.onOpen(kSectionListWindow, [&](QWidget& list) {
      expectFrame(list, kListFrame, "first shown");
      QTest::keyClicks(child<QLineEdit>(list, "text1"), "theft");
      for (int i = 0; i < 3; ++i) {
        click(list, "B1");
        expectFrame(list, kListFrame, "after the results " + std::to_string(i + 1));
      }
      click(list, "B3");
    });
  for (int opening = 0; opening < 6; ++opening)
    w.onOpen(kResultsWindow, [&, opening](QWidget& results) {
      expectFrame(results, kListFrame, "first shown");
      if (opening < 2) {
        e2e::doubleClickRow(gridOf(results), rowContaining(gridOf(results), "IPC-378"));
        expectFrame(results, kListFrame, "after an extraction");
      }
      click(results, "B2");
    });
  EXPECT_EQ(w.run(), 0);
  EXPECT_EQ(w.documents.size(), 3u);
  EXPECT_EQ(w.edited.size(), 4u);
}

TEST_F(Desktop, WindowsAskForATitleAndBorderOnlyAndCanOnlyBeMoved) {
  testsupport::writeBytes(w.dir / "highkey.pdf", "%PDF-1.4\n");
  // Read back from the server, and what the manager makes of them.
  auto expectTitleOnly = [&](QWidget& window, const std::string& when) {
    settle();
    SCOPED_TRACE(window.objectName().toStdString() + ", " + when);
    const auto id = static_cast<xcb_window_t>(window.winId());
    // Functions and decorations given; moving only; a border and a title only.
    EXPECT_THAT(x.motifHints(id), testing::ElementsAre(0x3u, 0x4u, 0xAu, 0u, 0u));
    // openbox keeps its close and minimise boxes whatever the hint says; it honours the title,
    // and the fixed size keeps it from offering to resize or maximise.
    const std::vector<std::string> allowed = x.allowedActions(id);
    EXPECT_THAT(allowed, testing::Contains("_NET_WM_ACTION_MOVE"));
    for (const char* refused : {"_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT"})
      EXPECT_THAT(allowed, testing::Not(testing::Contains(refused)));
  };
  // A close request that reaches a window all the same (here sent to it directly) is its exit
  // button: the results and section-list windows give way to their opener, the main window
  // ends the run.
  auto closeByRequest = [&](QWidget& window) {
    settle();
    x.sendDelete(static_cast<xcb_window_t>(window.winId()));
    settle();
  };
  int mainShown = 0;
  w.onOpen(kMainWindow, [&](QWidget& main) {
    expectTitleOnly(main, "first shown");
    click(main, "B1");  // Highlights: hidden and shown at once
    expectTitleOnly(main, "after Highlights");
    click(main, "B2");
    expectTitleOnly(main, "after the section list");
    mainShown = 1;
    closeByRequest(main);
  });
  w.onOpen(kSectionListWindow, [&](QWidget& list) {
    expectTitleOnly(list, "first shown");
    QTest::keyClicks(child<QLineEdit>(list, "text1"), "theft");
    click(list, "B1");
    expectTitleOnly(list, "after the results");
    closeByRequest(list);
  });
  w.onOpen(kResultsWindow, [&](QWidget& results) {
    expectTitleOnly(results, "first shown");
    e2e::doubleClickRow(gridOf(results), rowContaining(gridOf(results), "IPC-378"));
    expectTitleOnly(results, "after an extraction");
    closeByRequest(results);
  });
  EXPECT_EQ(w.run(), 0);
  EXPECT_EQ(mainShown, 1);
  EXPECT_THAT(w.opened, testing::ElementsAre(kMainWindow, kSectionListWindow, kResultsWindow));
  EXPECT_EQ(w.edited.size(), 2u);
}

TEST_F(Desktop, AWindowTheUserMovedShowsAgainWhereTheUserLeftIt) {
  w.onOpen(kMainWindow, [&](QWidget& main) { click(main, "B2"); click(main, "B5"); });
  w.onOpen(kSectionListWindow, [&](QWidget& list) {
    settle();
    const auto id = static_cast<xcb_window_t>(list.winId());
    // By its title bar, 60 to the left and 40 down.
    x.drag(kListFrame.x() + 200, kListFrame.y() + 8, kListFrame.x() + 140, kListFrame.y() + 48);
    settle();
    const QRect moved = kListFrame.translated(-60, 40);
    ASSERT_EQ(x.frame(id), moved) << "the drag moved the window";
    QTest::keyClicks(child<QLineEdit>(list, "text1"), "theft");
    for (int i = 0; i < 2; ++i) {
      click(list, "B1");
      expectFrame(list, moved, "after the results " + std::to_string(i + 1));
    }
    click(list, "B3");
  });
  w.onOpen(kResultsWindow, [&](QWidget& results) { click(results, "B2"); });
  w.onOpen(kResultsWindow, [&](QWidget& results) { click(results, "B2"); });
  EXPECT_EQ(w.run(), 0);
}

TEST_F(Desktop, MessageBoxesStayAboveTheConsoleWithNothingInTheirTitleBar) {
  std::vector<std::string> checked;
  bool consoleClosed = false;
  w.inMessage = [&](QMessageBox& box) {
    SCOPED_TRACE(box.text().toStdString());
    expectOnTopOfTheConsole(box, nullptr);
    EXPECT_EQ(x.title(static_cast<xcb_window_t>(box.winId())), "");
    // The console's close box still reaches it while a box is up (it would end the process;
    // here the close is only noted).
    if (checked.empty()) {
      CloseCatcher catcher(&w.console);
      x.requestClose(console());
      settle();
      consoleClosed = catcher.caught;
    }
    checked.push_back(box.text().toStdString());
  };
  w.onOpen(kMainWindow, [&](QWidget& main) { click(main, "B2"); click(main, "B5"); });
  w.onOpen(kSectionListWindow, [&](QWidget& list) {
    click(list, "B1");  // the search box holds only its blank
    QTest::keyClicks(child<QLineEdit>(list, "text1"), "theft");
    click(list, "B1");
    click(list, "B3");
  });
  w.onOpen(kResultsWindow, [&](QWidget& results) {
    e2e::doubleClickRow(gridOf(results), rowContaining(gridOf(results), "IPC-378"));
    click(results, "B2");
  });
  EXPECT_EQ(w.run(), 0);
  EXPECT_THAT(checked, testing::ElementsAre("No Search Rubric Selected!", "Extracted Pages are Saved in this Directory"));
  EXPECT_TRUE(consoleClosed);
}

// The box the desktop's open action shows where nothing can show the document belongs to none of
// our windows, yet stays above them as our own boxes do. Starting the launcher takes a moment
// between hiding the main window and showing it again, long enough for the window manager to be
// halfway through taking it back: it is back in its frame all the same. The launcher ends only
// then, so that the box stands over it.
TEST_F(Desktop, TheDesktopsBoxStaysAboveTheConsoleAndTheMainWindowWithNothingInItsTitleBar) {
  testsupport::writeBytes(w.dir / "highkey.pdf", "%PDF-1.4\n");
  testsupport::StandInPrograms programs;
  // Held open for reading and writing, so the launcher's open does not block; closed, it lets
  // the launcher go whatever way the test ends.
  const std::filesystem::path go = programs.dir() / "go";
  ASSERT_EQ(::mkfifo(go.c_str(), 0600), 0);
  struct Latch {
    int fd;
    ~Latch() { ::close(fd); }
  } latch{::open(go.c_str(), O_RDWR | O_CLOEXEC)};
  ASSERT_GE(latch.fd, 0);
  programs.add("xdg-open", "read line < '" + go.string() + "'\nexit 3\n");
  w.windows.setDocumentOpener({});
  QWidget* mainWindow = nullptr;
  bool checked = false;
  w.inMessage = [&](QMessageBox& box) {
    expectOnTopOfTheConsole(box, mainWindow);
    EXPECT_EQ(x.title(static_cast<xcb_window_t>(box.winId())), "");
    checked = true;
  };
  w.onOpen(kMainWindow, [&](QWidget& main) {
    mainWindow = &main;
    click(main, "B1");
    expectFrame(main, kMainFrame, "after Highlights");
    EXPECT_EQ(::write(latch.fd, "\n", 1), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return checked; }, 20000));
    click(main, "B5");
  });
  EXPECT_EQ(w.run(), 0);
  EXPECT_TRUE(checked);
}

TEST_F(Desktop, TheEditorAndItsQuestionStayAboveTheConsole) {
  std::vector<std::string> checked;
  bool consoleClosed = false, asked = false, closedDuringQuestion = false;
  w.inEditor = [&](platform::EditorWindow& editor) {
    SCOPED_TRACE(editor.file().filename().string());
    // Save List leaves the results window up under the editor; an extraction hides it.
    QWidget* over = editor.parentWidget();
    EXPECT_EQ(over != nullptr, checked.empty());
    expectOnTopOfTheConsole(editor, over);
    // The console's close box still reaches it while the editor is up.
    if (checked.empty()) {
      CloseCatcher catcher(&w.console);
      x.requestClose(console());
      settle();
      consoleClosed = catcher.caught;
      // The editor's own question on closing stands above both, and leaves the console free too.
      QObject::connect(&editor, &platform::EditorWindow::boxShown, &editor, [&](QMessageBox* box, const QString&) {
        asked = true;
        expectOnTopOfTheConsole(*box, &editor);
        CloseCatcher questionCatcher(&w.console);
        x.requestClose(console());
        settle();
        closedDuringQuestion = questionCatcher.caught;
        box->button(QMessageBox::Discard)->click();
      });
      QTest::keyClicks(editor.editor(), "x");
    }
    checked.push_back(editor.file().filename().string());
  };
  w.onOpen(kMainWindow, [&](QWidget& main) { click(main, "B2"); click(main, "B5"); });
  w.onOpen(kSectionListWindow, [&](QWidget& list) {
    QTest::keyClicks(child<QLineEdit>(list, "text1"), "theft");
    click(list, "B1");
    click(list, "B3");
  });
  w.onOpen(kResultsWindow, [&](QWidget& results) {
    click(results, "B1");  // Save List
    e2e::doubleClickRow(gridOf(results), rowContaining(gridOf(results), "IPC-378"));
    click(results, "B2");
  });
  EXPECT_EQ(w.run(), 0);
  EXPECT_THAT(checked, testing::ElementsAre("templist.txt", "Clawsect.prn", "Clawsect.prn"));
  EXPECT_TRUE(consoleClosed);
  EXPECT_TRUE(asked);
  EXPECT_TRUE(closedDuringQuestion);
}

TEST_F(Desktop, FailureBoxStaysAboveTheConsoleAndTheWindowUnderItWithItsTitle) {
  // Save List cannot create its report: a directory holds the name.
  std::filesystem::create_directory(w.dir / "templist.txt");
  int boxes = 0;
  w.inMessage = [&](QMessageBox& box) {
    ++boxes;
    QWidget* results = box.parentWidget();
    ASSERT_NE(results, nullptr);
    EXPECT_EQ(results->objectName(), kResultsWindow);
    expectOnTopOfTheConsole(box, results);
    EXPECT_EQ(x.title(static_cast<xcb_window_t>(box.winId())), "Program Error");
  };
  w.onOpen(kMainWindow, [&](QWidget& main) { click(main, "B2"); });
  w.onOpen(kSectionListWindow, [&](QWidget& list) {
    QTest::keyClicks(child<QLineEdit>(list, "text1"), "theft");
    click(list, "B1");
  });
  w.onOpen(kResultsWindow, [&](QWidget& results) { click(results, "B1"); });
  EXPECT_EQ(w.run(), 0);
  EXPECT_EQ(boxes, 1);
}

// A word typed with real keys as the list shows it: in acts whose text is Latin-1 and in acts
// whose text is UTF-8, "é" stands for the act's own bytes, in the search and in the report.
struct TypedWord : Desktop, ::testing::WithParamInterface<std::string> {};

TEST_P(TypedWord, IsFoundAsTheListShowsItAndAWordTheActsCannotHoldFindsNothing) {
  const std::string e = GetParam();
  std::vector<std::string> oldAct = e2e::kOldAct;
  oldAct.push_back("379. Punishment for th" + e + "ft.--Whoever commits th" + e + "ft shall be punished");
  oldAct.push_back("380. Theft in dwelling house.--Whoever commits theft? in any building");
  w.laws(oldAct, e2e::kNewAct);

  // Replaces the search box's text by the keys' text, as the user does with the focus in it.
  auto typeInto = [&](QWidget& list, const QString& word) {
    auto* box = child<QLineEdit>(list, "text1");
    box->setFocus();
    box->selectAll();
    settle();
    ASSERT_EQ(x.activeWindow(), static_cast<xcb_window_t>(list.winId()));
    x.type(word);
    settle();
    ASSERT_EQ(box->text(), word) << "the keys reached the box";
  };
  std::vector<std::vector<std::string>> found;  // the results' rows, per search
  w.onOpen(kMainWindow, [&](QWidget& main) {
    click(main, "B2");
    click(main, "B5");
  });
  w.onOpen(kSectionListWindow, [&](QWidget& list) {
    EXPECT_GE(rowContaining(gridOf(list), QStringLiteral("punishment for th\u00E9ft")), 0) << "the list shows the word";
    typeInto(list, QStringLiteral("th\u00E9ft"));
    click(list, "B1");
    // The Euro sign has no byte in Latin-1: it must not stand for another (such as '?').
    typeInto(list, QStringLiteral("theft\u20AC"));
    click(list, "B1");
    click(list, "B3");
  });
  auto results = [&](bool saveList) {
    return [&, saveList](QWidget& window) {
      std::vector<std::string> rows;
      QTableWidget* grid = gridOf(window);
      for (int r = 0; r < grid->rowCount(); ++r) rows.push_back(grid->item(r, 0)->text().toStdString());
      found.push_back(rows);
      if (saveList) click(window, "B1");
      click(window, "B2");
    };
  };
  w.onOpen(kResultsWindow, results(true));
  w.onOpen(kResultsWindow, results(false));
  EXPECT_EQ(w.run(), 0);

  ASSERT_EQ(found.size(), 2u);
  EXPECT_THAT(found[0], testing::Contains(testing::HasSubstr("IPC-379:punishment for th\u00E9ft")));
  EXPECT_EQ(found[1].size(), 4u) << "headers and dots only: " << testing::PrintToString(found[1]);
  ASSERT_EQ(w.editedBytes.size(), 1u);
  EXPECT_THAT(w.editedBytes[0], testing::HasSubstr("\r\nSearch Rubrics : th" + e + "ft\r\n"));
}

INSTANTIATE_TEST_SUITE_P(Acts, TypedWord, ::testing::Values("\xE9", "\xC3\xA9"),
                         [](const auto& info) { return info.param == "\xE9" ? "Latin1" : "Utf8"; });

}  // namespace
}  // namespace x11test
