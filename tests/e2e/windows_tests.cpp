// Each window on its own: geometry, labels, pictures, focus and keys.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImage>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <cmath>

#include "base/text.h"
#include "platform/qt_text.h"
#include "shell/window_layouts.h"
#include "tests/e2e/qt_world.h"
#include "tests/support/stand_in_programs.h"

namespace e2e {
namespace {

using shell::kMainWindow;
using shell::kResultsWindow;
using shell::kSectionListWindow;

// Opens one window from its WindowSpec, plays the script in it, then releases it.
void openAndPlay(QtWorld& w, const shell::WindowSpec& spec, QtWorld::Script script) {
  // The script is copied into the callback, while w and spec are taken by reference. Releasing the
  // window inside the callback is what lets run return with the window gone, as the check after it
  // expects.
  w.onOpen(spec.name, [&, script](QWidget& window) {
    script(window);
    w.windows.release(spec.name);
  });
  w.windows.run(spec);
  EXPECT_FALSE(w.windows.exists(spec.name));
}

// Each test gets a fresh QtWorld whose state points at rows, so rows added before a window opens
// appear in its grid.
struct Windows : ::testing::Test {
  QtWorld w;
  engine::GridRows rows{"Rubrics from :Indian Penal Code 1860", "....", "IPC-302:punishment for murder"};
  Windows() {
    w.state.fourDigitYears = true;
    w.state.NAMEDB = "Indian Penal Code (IPC)   Vs   Bharatiya Nyaya Sanhita (BNS)";
    w.state.AROWSPL = &rows;
  }
  // The main window's spec is built before dateOrder is set to DayFirst and the other two after,
  // and the setting stays in state. So the main window shows 12/25/2025 and the list and results
  // windows show 25/12/2025.
  shell::WindowSpec spec(const std::string& name) {
    if (name == kMainWindow) return shell::mainWindowSpec(w.state, christmas());
    w.state.dateOrder = engine::DateOrder::DayFirst;
    if (name == kSectionListWindow) return shell::sectionListWindowSpec(w.state, christmas());
    return shell::resultsWindowSpec(w.state, christmas());
  }
};

// Centring uses integer halves: on a 1920x1080 screen the 800x540 main window is expected at (560,
// 270).
TEST_F(Windows, AreCentredOnThePrimaryScreenWithTheirCaption) {
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  struct Case {
    const char* name;
    const char* caption;
    int width, height;
  } cases[] = {{kMainWindow, "Tavrolin System", 800, 540},
               {kSectionListWindow, "Legal  Expert System", 800, 520},
               {kResultsWindow, "Legal Quellmark System", 800, 520}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    openAndPlay(w, spec(c.name), [&](QWidget& window) {
      EXPECT_EQ(window.windowTitle(), c.caption);
      EXPECT_EQ(window.frameGeometry(), QRect((screen.width() - c.width) / 2, (screen.height() - c.height) / 2,
                                               c.width, c.height));
      EXPECT_FALSE(window.windowFlags() & Qt::WindowCloseButtonHint);
      EXPECT_EQ(window.palette().color(QPalette::Window), QColor(100, 149, 237));
    });
  }
}

TEST_F(Windows, DateLabelsShowTheOrderInForceAndTheDayName) {
  openAndPlay(w, spec(kMainWindow), [&](QWidget& main) {
    QLabel* date = child<QLabel>(main, "LABELREP2");
    EXPECT_EQ(date->text(), " Date: 12/25/2025");
    EXPECT_EQ(date->toolTip(), "Thursday");
    EXPECT_EQ(date->geometry(), QRect(75, 10, 125, 23));
    EXPECT_EQ(date->palette().color(QPalette::Window), QColor(245, 235, 176));
    EXPECT_EQ(date->font().pointSize(), 10);
    EXPECT_TRUE(date->font().bold());
    EXPECT_EQ(child<QLabel>(main, "LABELREP4")->text(), " Version: 10");
    EXPECT_TRUE(child<QLabel>(main, "CCL1")->alignment() & Qt::AlignHCenter);
  });
  openAndPlay(w, spec(kSectionListWindow), [&](QWidget& list) {
    EXPECT_EQ(child<QLabel>(list, "PAINLAB1")->text(), " Date: 25/12/2025");
    EXPECT_EQ(child<QLabel>(list, "PAINLAB1")->toolTip(), "Thursday");
    EXPECT_EQ(child<QLabel>(list, "PAINLAB2")->text(), "   Legal  Expert System");
    EXPECT_EQ(child<QLabel>(list, "LABELPL1")->text(), " Indian Penal Code (IPC)   Vs   Bharatiya Nyaya Sanhita (BNS)");
  });
  openAndPlay(w, spec(kResultsWindow), [&](QWidget& results) {
    EXPECT_EQ(child<QLabel>(results, "L1")->text(), " Date: 25/12/2025");
    EXPECT_EQ(child<QLabel>(results, "L4")->text(), "Indian Penal Code (IPC)   Vs   Bharatiya Nyaya Sanhita (BNS)");
  });
}

// Whether any pixel of the image's row differs from the colour.
bool inked(const QImage& image, int row, QColor back) {
  for (int x = 0; x < image.width(); ++x)
    if (QColor(image.pixel(x, row)) != back) return true;
  return false;
}

TEST_F(Windows, LabelsShowNoPartOfALineThatDoesNotFitWhole) {
  // The pair titles wrap in the results window's title label, which is one line high.
  for (const char* title : {"Indian Penal Code 1860 (IPC)   Vs   The Bharatiya Nyaya Sanhita 2023 (BNS)",
                            "Code of Criminal Procedure 1973 (CrPC)   Vs   The Bharatiya Nagarik Suraksha Sanhita 2023 (BNSS)",
                            "Indian Evidence Act 1872 (IEA)   Vs   The Bharatiya Sakshya Adhiniyam 2023 (BSA)"}) {
    SCOPED_TRACE(title);
    w.state.NAMEDB = title;
    openAndPlay(w, spec(kResultsWindow), [&](QWidget& results) {
      QLabel* label = child<QLabel>(results, "L4");
      const QImage shown = label->grab().toImage();
      ASSERT_EQ(shown.height(), 22);
      const int lineHeight = static_cast<int>(std::ceil(QFontMetricsF(label->font()).height()));
      ASSERT_LT(lineHeight, shown.height());
      bool firstLine = false;
      // Yellow is taken as the title label's background, so any other colour in the top lineHeight
      // rows is text.
      for (int y = 0; y < lineHeight; ++y) firstLine = firstLine || inked(shown, y, QColor(255, 255, 0));
      EXPECT_TRUE(firstLine);
      // Every row from lineHeight down to 21 must be bare background; with a line height of 17,
      // rows 17 to 21 may hold no ink from a wrapped second line.
      for (int y = lineHeight; y < shown.height(); ++y) EXPECT_FALSE(inked(shown, y, QColor(255, 255, 0))) << "row " << y;
    });
  }
  // A font taller than its label still shows the label's first line, as far as it goes.
  w.state.NAMEDB = "Code of Criminal Procedure 1973 (CrPC)   Vs   The Bharatiya Nagarik Suraksha Sanhita 2023 (BNSS)";
  // Here the label is checked against the window colour, and one inked row anywhere is enough.
  openAndPlay(w, spec(kSectionListWindow), [&](QWidget& list) {
    QLabel* label = child<QLabel>(list, "LABELPL1");
    const QImage shown = label->grab().toImage();
    bool any = false;
    for (int y = 0; y < shown.height(); ++y) any = any || inked(shown, y, QColor(100, 149, 237));
    EXPECT_TRUE(any);
  });
}

TEST_F(Windows, TheWholeGridColumnCanBeScrolledIntoView) {
  // Forty more rows on top of the fixture's three make the grid taller than its viewport, which
  // the vertical scroll bar assertion relies on.
  for (int i = 0; i < 40; ++i) rows.push_back("IPC-" + std::to_string(i) + ":a heading");
  for (const char* name : {kSectionListWindow, kResultsWindow}) {
    SCOPED_TRACE(name);
    openAndPlay(w, spec(name), [&](QWidget& window) {
      QTableWidget* grid = gridOf(window);
      ASSERT_TRUE(grid->verticalScrollBar()->isVisible());
      // At the rightmost scroll the column's right edge must fit inside the viewport, and at zero
      // its left edge must sit at the viewport's left.
      grid->horizontalScrollBar()->setValue(grid->horizontalScrollBar()->maximum());
      EXPECT_LE(grid->columnViewportPosition(0) + grid->columnWidth(0), grid->viewport()->width());
      grid->horizontalScrollBar()->setValue(0);
      EXPECT_EQ(grid->columnViewportPosition(0), 0);
    });
  }
}

// Encodes the image in memory in the given format and writes the bytes, so a file's name need not
// match its content, as with PNG data in master.jpg.
void writeImage(const std::filesystem::path& file, int width, int height, QColor fill, const char* format) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(fill);
  QByteArray data;
  QBuffer buffer(&data);
  ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
  ASSERT_TRUE(image.save(&buffer, format));
  testsupport::writeBytes(file, data.toStdString());
}

TEST_F(Windows, PicturesAreFittedIntoTheirBoxesWithBlackShownInTheBackColour) {
  writeImage(w.dir / "P58.jpg", 400, 300, QColor(200, 30, 30), "JPG");
  writeImage(w.dir / "master.jpg", 300, 200, Qt::black, "PNG");  // found whatever its case
  openAndPlay(w, spec(kMainWindow), [&](QWidget& main) {
    QLabel* p58 = child<QLabel>(main, "P58");
    // 180x135 keeps the 4:3 shape of the 400x300 picture, the same size fittedSize gives for it in
    // a 180 by 180 box.
    EXPECT_EQ(p58->geometry(), QRect(600, 70, 180, 135));
    EXPECT_EQ(p58->toolTip(), "Tavrolin Software");
    QLabel* master = child<QLabel>(main, "Master");
    EXPECT_EQ(master->geometry(), QRect(15, 10, 75, 50));
    const QImage shown = master->pixmap().toImage();
    // Both corners of the black picture read back as pure blue, the back colour that black is
    // shown in.
    EXPECT_EQ(QColor(shown.pixel(0, 0)), QColor(0, 0, 255));
    EXPECT_EQ(QColor(shown.pixel(74, 49)), QColor(0, 0, 255));
    // No ".JPG" in the directory: patcas is empty and of no size.
    EXPECT_EQ(child<QLabel>(main, "patcas")->size(), QSize(0, 0));
  });
}

TEST(NotUtf8Directory, PicturesShowAndTheDocumentGoesToTheDesktopByItsBytes) {
  QtWorld w(testsupport::kNotUtf8);
  // The directory's path is not valid UTF-8, which the rest of the test depends on.
  ASSERT_FALSE(text::isValidUtf8(w.dir.path().native()));
  writeImage(w.dir / "P58.jpg", 400, 300, QColor(200, 30, 30), "JPG");
  writeImage(w.dir / "Master.JPG", 300, 200, QColor(30, 200, 30), "PNG");
  openAndPlay(w, shell::mainWindowSpec(w.state, christmas()), [&](QWidget& main) {
    EXPECT_EQ(child<QLabel>(main, "P58")->geometry(), QRect(600, 70, 180, 135));
    EXPECT_EQ(child<QLabel>(main, "Master")->geometry(), QRect(15, 10, 75, 50));
  });

  // The desktop's own open action, not the test's recorder, with a launcher that hands the
  // document on and ends well.
  testsupport::StandInPrograms programs;
  const auto launcher = programs.add("xdg-open", "printf '%s' \"$1\" > \"$0.args\"\n");
  w.windows.setDocumentOpener({});
  QSignalSpy answered(&w.windows, &platform::QtWindowSystem::documentAnswered);
  w.windows.openDocument(w.dir / "highkey.pdf");
  // Waits up to 20 seconds for the answer; the second argument of the first emission is read as
  // the success flag.
  ASSERT_TRUE(answered.wait(20000));
  EXPECT_TRUE(answered[0][1].toBool());
  EXPECT_THAT(w.messages, testing::IsEmpty());
  const std::string args = testsupport::readBytes(launcher.string() + ".args");
  EXPECT_EQ(args, (w.dir / "highkey.pdf").native());
  // The raw byte 0xE9 must survive in the argument, so the path was passed as bytes and not
  // re-encoded.
  EXPECT_NE(args.find("caf\xe9-"), std::string::npos);
}

TEST(PictureRule, FitsByTheBoxHeightUnlessTooWide) {
  struct Case {
    int boxW, boxH, w, h;
    QSize expected;
  } cases[] = {
      {180, 180, 400, 300, {180, 135}},  // too wide: full box width
      {100, 50, 300, 200, {75, 50}},     // full box height
      {180, 180, 500, 500, {180, 180}},  // square fills a square box
      {150, 80, 7, 3, {150, 64}},        // 80*7/3 = 186 > 150: 150*3/7 = 64, remainder dropped
      {150, 100, 3, 7, {42, 100}},       // 100*3/7 = 42
      {150, 100, 0, 0, {0, 0}},          // unreadable
  };
  // By these cases, the picture is scaled to the box height unless the resulting width exceeds the
  // box, and then to the box width, with integer division dropping any remainder.
  for (const Case& c : cases)
    EXPECT_EQ(platform::QtWindowSystem::fittedSize(c.boxW, c.boxH, c.w, c.h), c.expected)
        << c.boxW << "x" << c.boxH << " " << c.w << "x" << c.h;
}

TEST_F(Windows, MissingOrUnreadablePicturesLeaveEmptyControls) {
  // P58.jpg holds bytes that no image format reads; the other two pictures are not written at all.
  testsupport::writeBytes(w.dir / "P58.jpg", "not a picture");
  openAndPlay(w, spec(kMainWindow), [&](QWidget& main) {
    for (const char* name : {"Master", "P58", "patcas"}) {
      EXPECT_EQ(child<QLabel>(main, name)->size(), QSize(0, 0)) << name;
      EXPECT_EQ(child<QLabel>(main, name)->focusPolicy(), Qt::NoFocus) << name;
    }
  });
  // A bad or missing picture raises no message to the user.
  EXPECT_TRUE(w.messages.empty());
}

// The focus chain from the first focusable control, by Tab and by Shift+Tab.
std::vector<std::string> chain(QWidget& window, Qt::Key key, int steps) {
  std::vector<std::string> out;
  for (int i = 0; i < steps; ++i) {
    QWidget* focus = window.focusWidget();
    out.push_back(focus ? focus->objectName().toStdString() : "<none>");
    QTest::keyClick(focus ? focus : &window, key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
  }
  return out;
}

TEST_F(Windows, FocusStartsOnTheFirstFocusableControlAndTabWraps) {
  using testing::ElementsAre;
  openAndPlay(w, spec(kMainWindow), [&](QWidget& main) {
    EXPECT_THAT(chain(main, Qt::Key_Tab, 6), ElementsAre("B1", "B2", "B3", "B4", "B5", "B1"));
    // The Tab chain ended with one more press from B1, which left focus on B2. So Shift+Tab goes
    // to B2, then B1, and wraps to B5.
    EXPECT_THAT(chain(main, Qt::Key_Backtab, 3), ElementsAre("B2", "B1", "B5"));
  });
  openAndPlay(w, spec(kSectionListWindow), [&](QWidget& list) {
    auto* box = child<QLineEdit>(list, "text1");
    EXPECT_EQ(list.focusWidget(), box);
    // The box opens holding one blank, already selected, so the first typed key replaces it.
    EXPECT_EQ(box->selectedText(), " ");
    EXPECT_THAT(chain(list, Qt::Key_Tab, 6), ElementsAre("text1", "B1", "B3", "B5", "GridPL", "text1"));
  });
  openAndPlay(w, spec(kResultsWindow), [&](QWidget& results) {
    EXPECT_THAT(chain(results, Qt::Key_Tab, 4), ElementsAre("B1", "B2", "GridPL", "B1"));
  });
}

TEST_F(Windows, TypingReplacesTheSelectedBlankAndEnterInTheBoxDoesNothing) {
  openAndPlay(w, spec(kSectionListWindow), [&](QWidget& list) {
    auto* box = child<QLineEdit>(list, "text1");
    QTest::keyClicks(box, "Murder ");
    QTest::keyClick(box, Qt::Key_Return);
    // TEXT1 here and text1 below both find the box, so the lookup does not depend on letter case;
    // pressing Enter started no progress run.
    EXPECT_EQ(w.windows.textBoxText(kSectionListWindow, "TEXT1").bytes, "Murder ");
    EXPECT_EQ(w.progressRuns, 0);
    // QLineEdit's default maximum length is 32767, so 40000 characters show that the box has no
    // cap.
    const std::string longWord(40000, 'x');
    box->setText(QString::fromStdString(longWord));
    EXPECT_EQ(w.windows.textBoxText(kSectionListWindow, "text1").bytes, longWord) << "no length limit";
  });
}

TEST_F(Windows, GridSelectsRowOneKeepsBytesAndClearsOnAClickBelowTheRows) {
  // This row lands at index 3, after the fixture's three rows; 0xE9 is é in Latin-1 and is not
  // valid UTF-8.
  rows.push_back("IPC-1:caf\xe9 (Latin-1)");  // not UTF-8: shown as Latin-1, handed back unchanged
  openAndPlay(w, spec(kResultsWindow), [&](QWidget& results) {
    QTableWidget* grid = gridOf(results);
    EXPECT_EQ(grid->horizontalHeaderItem(0)->text(), "Retrieved Rubrics");
    EXPECT_EQ(grid->columnWidth(0), 700);
    // The grid opens with row 0 selected.
    EXPECT_EQ(w.windows.selectedRowText(kResultsWindow, "GridPL"), rows[0]);
    EXPECT_EQ(grid->item(3, 0)->text(), QString::fromUtf8("IPC-1:caf\u00e9 (Latin-1)"));
    grid->selectRow(3);
    // The text handed back is the original bytes, not the Latin-1 display string.
    EXPECT_EQ(w.windows.selectedRowText(kResultsWindow, "GridPL"), rows[3]);
    // Clicking the header changes nothing.
    QTest::mouseClick(grid->horizontalHeader()->viewport(), Qt::LeftButton, {}, QPoint(10, 5));
    EXPECT_EQ(w.windows.selectedRowText(kResultsWindow, "GridPL"), rows[3]);
    // Five pixels above the viewport's bottom lies below the four rows, and clicking there clears
    // the selection to an empty string.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, QPoint(20, grid->viewport()->height() - 5));
    EXPECT_EQ(w.windows.selectedRowText(kResultsWindow, "GridPL"), "");
  });
}

}  // namespace
}  // namespace e2e
