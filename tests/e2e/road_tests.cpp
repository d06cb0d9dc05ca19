// The user's whole road through the three windows, and the side paths off it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>

#include "tests/e2e/qt_world.h"
#include "tests/support/file_rights.h"
#include "tests/support/locales.h"
#include "tests/support/stand_in_programs.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::IsEmpty;

bool present(const QtWorld& w, const std::string& name) { return fs::exists(w.dir / name); }

TEST(Road, PairSearchListExtractionAndExitLeaveOnlyTheReport) {
  QtWorld w;
  w.laws();
  w.onOpen(shell::kMainWindow, [&](QWidget& main) { click(main, "B2"); click(main, "B5"); });
  w.onOpen(shell::kSectionListWindow, [&](QWidget& list) {
    EXPECT_GT(rowContaining(gridOf(list), "IPC-302:punishment for murder"), -1);
    EXPECT_GT(rowContaining(gridOf(list), "BNS-103:punishment for murder"), -1);
    QTest::keyClicks(child<QLineEdit>(list, "text1"), "murder");
    click(list, "B1");
    // Back from the results: the window as it was left, the word still in its box.
    EXPECT_TRUE(list.isVisible());
    EXPECT_EQ(child<QLineEdit>(list, "text1")->text(), "murder");
    click(list, "B3");
  });
  w.onOpen(shell::kResultsWindow, [&](QWidget& results) {
    QTableWidget* grid = gridOf(results);
    EXPECT_EQ(grid->item(0, 0)->text().left(14), "Rubrics from :") << "row 1 is the old act's header";
    click(results, "B1");  // Save List: the results stay visible meanwhile
    ASSERT_EQ(w.edited.size(), 1u);
    EXPECT_EQ(w.edited[0], "templist.txt");
    EXPECT_NE(w.editedBytes[0].find("punishment for murder"), std::string::npos);
    EXPECT_FALSE(present(w, "templist.txt"));

    int row = rowContaining(grid, "IPC-302:punishment for murder");
    ASSERT_GT(row, -1);
    doubleClickRow(grid, row);
    EXPECT_THAT(w.edited, ElementsAre("templist.txt", "Clawsect.prn", "Clawsect.prn"));
    // Save List leaves the results window up; the extraction hides it.
    EXPECT_THAT(w.editedWithWindowVisible, ElementsAre(true, false, false));
    EXPECT_THAT(w.messageTexts(), ElementsAre("Extracted Pages are Saved in this Directory"));
    EXPECT_TRUE(results.isVisible());
    EXPECT_EQ(w.state.SRNAME, "");
    click(results, "B2");
  });

  EXPECT_EQ(w.run(), 0);

  EXPECT_THAT(w.opened, ElementsAre(shell::kMainWindow, shell::kSectionListWindow, shell::kResultsWindow));
  ASSERT_EQ(w.messages.size(), 1u);
  EXPECT_FALSE(w.messages[0].windowVisible) << "a message stands alone";
  EXPECT_EQ(w.boxTitles[0], "");
  for (const char* table : shell::kWorkingTables) EXPECT_FALSE(present(w, table)) << table;
  EXPECT_TRUE(present(w, "Clawsect.prn"));
  EXPECT_FALSE(present(w, "templist.txt"));
  // Pair choice 4, search 2, the choice 1.
  EXPECT_EQ(w.progressRuns, 7);
  EXPECT_FALSE(w.windows.exists(shell::kMainWindow));
}

TEST(Road, DoubleClickInSectionListBeforeAnyChoiceShowsTheHint) {
  QtWorld w;
  w.laws();
  w.onOpen(shell::kMainWindow, [&](QWidget& main) { click(main, "B2"); click(main, "B5"); });
  w.onOpen(shell::kSectionListWindow, [&](QWidget& list) {
    QTableWidget* grid = gridOf(list);
    doubleClickRow(grid, 1);
    QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_TRUE(list.isVisible());
    click(list, "B3");
  });
  EXPECT_EQ(w.run(), 0);
  ASSERT_EQ(w.messages.size(), 2u);
  for (const auto& m : w.messages) {
    EXPECT_EQ(m.text, "Input Search Word above and Click Search Rubrics");
    EXPECT_FALSE(m.windowVisible);
  }
}

TEST(Road, HeaderRowStartsNoExtractionAndThenClosesTheSectionList) {
  QtWorld w;
  w.laws();
  w.onOpen(shell::kMainWindow, [&](QWidget& main) {
    click(main, "B2");
    EXPECT_TRUE(main.isVisible()) << "the double-click closed the section list";
    click(main, "B5");
  });
  w.onOpen(shell::kSectionListWindow, [&](QWidget& list) {
    QTest::keyClicks(child<QLineEdit>(list, "text1"), "theft");
    click(list, "B1");
    // The header row is now the selected entry: a double-click closes this window.
    doubleClickRow(gridOf(list), 0);
    EXPECT_FALSE(w.windows.exists(shell::kSectionListWindow));
  });
  w.onOpen(shell::kResultsWindow, [&](QWidget& results) {
    // Tab, Tab to the grid; Enter chooses the selected row 1, the old act's header.
    QTest::keyClick(results.focusWidget(), Qt::Key_Tab);
    QTest::keyClick(results.focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(results.focusWidget(), gridOf(results));
    QTest::keyClick(results.focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(results.isVisible());
    click(results, "B2");
  });
  EXPECT_EQ(w.run(), 0);
  EXPECT_THAT(w.edited, IsEmpty());
  EXPECT_THAT(w.messages, IsEmpty());
  EXPECT_EQ(w.state.SRNAME.rfind("Rubrics from :", 0), 0u) << w.state.SRNAME;
  EXPECT_FALSE(present(w, "Clawsect.prn"));
}

TEST(Road, ChoiceBelowTheRowsExtractsTheEmptyEntry) {
  QtWorld w;
  w.laws();
  w.onOpen(shell::kMainWindow, [&](QWidget& main) { click(main, "B2"); click(main, "B5"); });
  w.onOpen(shell::kSectionListWindow, [&](QWidget& list) {
    QTest::keyClicks(child<QLineEdit>(list, "text1"), "theft");
    click(list, "B1");
    click(list, "B3");
  });
  w.onOpen(shell::kResultsWindow, [&](QWidget& results) {
    QTableWidget* grid = gridOf(results);
    doubleClickBelowRows(grid);
    EXPECT_EQ(selectedText(grid), "<none>");
    click(results, "B2");
  });
  EXPECT_EQ(w.run(), 0);
  EXPECT_THAT(w.edited, ElementsAre("Clawsect.prn", "Clawsect.prn"));
  EXPECT_THAT(w.messageTexts(), ElementsAre("Extracted Pages are Saved in this Directory"));
}

// One act in Latin-1, the other in UTF-8: the grid shows each row in its own encoding, and a
// word typed as a row shows it finds that row, and only rows that show it.
TEST(Road, AWordTypedAsTheListShowsItFindsItInARowOfEitherEncoding) {
  QtWorld w;
  w.laws({"378. Th\xE9" "ft of movable property", "379. M\xC3\xBC" "rder of cattle, so it is? caf\xE9"},
         {"101. M\xC3\xBC" "rder except in the cases", "103. Punishment for murder.\xE2\x80\x94Whoever commits murder"});
  const std::string latin1Row = "IPC-378:th\xE9" "ft of movable property";
  const std::string shownAsLatin1 = "IPC-379:m\xC3\xBC" "rder of cattle, so it is? caf\xE9";  // "mÃ¼rder ... café"
  const std::string utf8Row = "BNS-101:m\xC3\xBC" "rder except in the cases";
  const std::string dashRow = "BNS-103:punishment for murder.\xE2\x80\x94whoever commits murder";
  const struct {
    QString typed;
    std::vector<std::string> hits;
  } cases[] = {
      {QString::fromUtf8("m\xC3\xBC" "rder"), {utf8Row}},
      {QString::fromUtf8("TH\xC3\xA9" "FT"), {latin1Row}},
      {QString::fromUtf8("\xE2\x80\x94"), {dashRow}},
      {QString::fromUtf8("r.\xE2\x80\x94W"), {dashRow}},
      {QString::fromUtf8("m\xC3\x83\xC2\xBC" "rder"), {shownAsLatin1}},
      {QString::fromUtf8("is? caf\xC3\xA9"), {shownAsLatin1}},
      {QString::fromUtf8("is\xE2\x80\x94 caf"), {}},  // not "is? caf"
  };
  std::vector<std::vector<std::string>> found;
  w.onOpen(shell::kMainWindow, [&](QWidget& main) { click(main, "B2"); click(main, "B5"); });
  w.onOpen(shell::kSectionListWindow, [&](QWidget& list) {
    for (const auto& c : cases) {
      child<QLineEdit>(list, "text1")->setText(c.typed);
      w.onOpen(shell::kResultsWindow, [&](QWidget& results) {
        QTableWidget* grid = gridOf(results);
        std::vector<std::string> hits;
        // Each row's bytes, as a choice hands them on.
        for (int r = 0; r < grid->rowCount(); ++r) {
          grid->selectRow(r);
          const std::string row = w.windows.selectedRowText(shell::kResultsWindow, "GridPL");
          if (row.rfind("IPC-", 0) == 0 || row.rfind("BNS-", 0) == 0) hits.push_back(row);
        }
        found.push_back(hits);
        click(results, "B2");
      });
      click(list, "B1");
    }
    click(list, "B3");
  });
  EXPECT_EQ(w.run(), 0);
  ASSERT_EQ(found.size(), std::size(cases));
  for (std::size_t i = 0; i < found.size(); ++i) EXPECT_EQ(found[i], cases[i].hits) << cases[i].typed.toStdString();
}

TEST(Road, MissingLawTableIsReportedAndTheMainWindowComesBack) {
  QtWorld w;
  testsupport::writeLawTable(w.store, "bract3", kOldAct);  // no dact3249
  w.onOpen(shell::kMainWindow, [&](QWidget& main) {
    click(main, "B2");
    EXPECT_TRUE(main.isVisible());
    click(main, "B5");
  });
  EXPECT_EQ(w.run(), 0);
  ASSERT_EQ(w.messages.size(), 1u);
  EXPECT_EQ(w.messages[0].text, "File not found!");
  EXPECT_FALSE(w.messages[0].windowVisible);
  EXPECT_THAT(w.opened, ElementsAre(shell::kMainWindow));
}

TEST(Road, ASecondStartInTheDirectorySaysTheProgramRunsThereAndEnds) {
  QtWorld w;
  w.laws();
  testsupport::writeBytes(w.dir / "printemp.dbf", "left by the running one");
  tables::TableStore running(w.dir.path(), w.clock);
  ASSERT_EQ(running.claimWorkdir(), tables::TableStore::Mark::Held);
  EXPECT_EQ(w.run(), 0);
  EXPECT_THAT(w.messageTexts(), ElementsAre("lawcompare is already running in this directory."));
  EXPECT_THAT(w.boxTitles, ElementsAre(""));
  EXPECT_THAT(w.opened, IsEmpty());
  EXPECT_EQ(testsupport::readBytes(w.dir / "printemp.dbf"), "left by the running one");
}

TEST(Road, HighlightsDocumentIsHandedToTheDesktopOrReportedMissing) {
  for (bool withDocument : {true, false}) {
    SCOPED_TRACE(withDocument);
    QtWorld w;
    if (withDocument) testsupport::writeBytes(w.dir / "HighKey.PDF", "%PDF-1.4\n");
    w.onOpen(shell::kMainWindow, [&](QWidget& main) {
      // Enter right after the start presses B1; then twice more by click.
      QTest::keyClick(main.focusWidget(), Qt::Key_Return);
      click(main, "B1");
      click(main, "B1");
      EXPECT_TRUE(main.isVisible());
      click(main, "B5");
    });
    EXPECT_EQ(w.run(), 0);
    if (withDocument) {
      EXPECT_THAT(w.messages, IsEmpty());
      ASSERT_EQ(w.documents.size(), 3u);
      EXPECT_EQ(fs::path(w.documents[0]), w.dir / "HighKey.PDF");
    } else {
      EXPECT_THAT(w.documents, IsEmpty());
      EXPECT_THAT(w.messageTexts(), ElementsAre("File not Found!", "File not Found!", "File not Found!"));
    }
  }
}

// The desktop's own open action with a launcher that finds no application (xdg-open's status
// 3): the main window is back at once, and the desktop's box comes over it.
TEST(Road, WhereNothingCanShowTheHighlightsTheDesktopSaysSo) {
  QtWorld w;
  testsupport::writeBytes(w.dir / "highkey.pdf", "%PDF-1.4\n");
  testsupport::StandInPrograms programs;
  programs.add("xdg-open", "exit 3\n");
  w.windows.setDocumentOpener({});
  w.onOpen(shell::kMainWindow, [&](QWidget& main) {
    click(main, "B1");
    EXPECT_TRUE(main.isVisible());
    EXPECT_THAT(w.messages, IsEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.messages.empty(); }, 20000));
    click(main, "B5");
  });
  EXPECT_EQ(w.run(), 0);
  ASSERT_EQ(w.messages.size(), 1u);
  EXPECT_EQ(w.messages[0].text, "No application on this computer opens PDF documents, so highkey.pdf cannot be shown.");
  EXPECT_TRUE(w.messages[0].windowVisible);
  EXPECT_THAT(w.boxTitles, ElementsAre(""));
}

TEST(Road, CloseRequestActsAsTheWindowsExitButton) {
  QtWorld w;
  w.laws();
  w.onOpen(shell::kMainWindow, [&](QWidget& main) {
    click(main, "B2");
    EXPECT_TRUE(main.isVisible());
    main.close();
  });
  w.onOpen(shell::kSectionListWindow, [&](QWidget& list) {
    click(list, "B1");  // the blank in the box: "No Search Rubric Selected!"
    QTest::keyClicks(child<QLineEdit>(list, "text1"), "murder");
    click(list, "B1");
    EXPECT_TRUE(list.isVisible());
    list.close();
  });
  w.onOpen(shell::kResultsWindow, [&](QWidget& results) {
    QTest::keyClick(results.focusWidget(), Qt::Key_Escape);  // does nothing
    EXPECT_TRUE(w.windows.exists(shell::kResultsWindow));
    results.close();
    EXPECT_FALSE(w.windows.exists(shell::kResultsWindow));
  });
  EXPECT_EQ(w.run(), 0);
  EXPECT_THAT(w.messageTexts(), ElementsAre("No Search Rubric Selected!"));
  EXPECT_FALSE(w.windows.exists(shell::kMainWindow));
  for (const char* table : shell::kWorkingTables) EXPECT_FALSE(present(w, table)) << table;
}

TEST(Road, FatalFailureThreeWindowsDeepTakesTheFailurePath) {
  QtWorld w;
  w.laws();
  bool mainWentOn = false, listWentOn = false;
  w.onOpen(shell::kMainWindow, [&](QWidget& main) {
    click(main, "B2");
    mainWentOn = !w.windows.failurePending();
  });
  w.onOpen(shell::kSectionListWindow, [&](QWidget& list) {
    QTest::keyClicks(child<QLineEdit>(list, "text1"), "murder");
    click(list, "B1");
    listWentOn = !w.windows.failurePending();
  });
  w.onOpen(shell::kResultsWindow, [&](QWidget& results) {
    // The old act's law table vanishes: the extraction cannot open it.
    std::filesystem::remove(w.dir / "bract3.dbf");
    doubleClickRow(gridOf(results), rowContaining(gridOf(results), "IPC-302"));
    // The failure leaves through our own loops, never through Qt's event handling.
    EXPECT_TRUE(w.windows.failurePending());
    click(results, "B2");  // nothing runs any more
  });
  EXPECT_EQ(w.run(), 0);
  EXPECT_FALSE(mainWentOn);
  EXPECT_FALSE(listWentOn);
  ASSERT_EQ(w.messages.size(), 1u) << w.messages[0].text;
  EXPECT_EQ(w.boxTitles[0], "Program Error");
  EXPECT_NE(w.messages[0].text.find("Called from"), std::string::npos) << w.messages[0].text;
  EXPECT_FALSE(w.messages[0].windowVisible);
  EXPECT_TRUE(present(w, "ErrorLog.Htm"));
  EXPECT_TRUE(present(w, "barsymdb.dbf")) << "no working table is erased";
  for (const char* name : {shell::kMainWindow, shell::kSectionListWindow, shell::kResultsWindow})
    EXPECT_FALSE(w.windows.exists(name)) << name;
}

// Another program makes printemp a second name of the old act's law table once the pair is
// chosen (ln -f bract3.dbf printemp.dbf): the extraction ends in the Program Error box and the
// log with a reason the user can look up, and the act keeps every byte.
TEST(Road, ALawTablePlantedUnderPrintempBeforeTheSearchIsNeverWritten) {
  QtWorld w;
  w.laws();
  const std::string law = testsupport::readBytes(w.dir / "bract3.dbf");
  w.onOpen(shell::kMainWindow, [&](QWidget& main) { click(main, "B2"); });
  w.onOpen(shell::kSectionListWindow, [&](QWidget& list) {
    fs::remove(w.dir / "printemp.dbf");
    fs::create_hard_link(w.dir / "bract3.dbf", w.dir / "printemp.dbf");
    QTest::keyClicks(child<QLineEdit>(list, "text1"), "murder");
    click(list, "B1");
  });
  w.onOpen(shell::kResultsWindow, [&](QWidget& results) {
    doubleClickRow(gridOf(results), rowContaining(gridOf(results), "IPC-302"));
    click(results, "B2");
  });
  EXPECT_EQ(w.run(), 0);
  ASSERT_EQ(w.messages.size(), 1u);
  EXPECT_EQ(w.boxTitles[0], "Program Error");
  const std::string said = "Write error: printemp.dbf (DOS Error " + std::to_string(EMLINK) + ")";
  EXPECT_NE(w.messages[0].text.find(said), std::string::npos) << w.messages[0].text;
  EXPECT_NE(testsupport::readBytes(w.dir / "ErrorLog.Htm").find(said), std::string::npos);
  EXPECT_TRUE(testsupport::readBytes(w.dir / "bract3.dbf") == law) << "the law table changed";
}

TEST(Road, FatalFailureWhileTheResultsShowLeavesThemStandingUnderTheErrorBox) {
  QtWorld w;
  w.laws();
  // Save List cannot create its report: a directory holds the name.
  fs::create_directory(w.dir / "templist.txt");
  QString under;
  bool underVisible = false;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QObject::connect(&w.windows, &platform::QtWindowSystem::messageShown, [&](QMessageBox* box, const QString&) {
    icon = box->icon();
    if (QWidget* parent = box->parentWidget()) {
      under = parent->objectName();
      underVisible = parent->isVisible();
    }
  });
  w.onOpen(shell::kMainWindow, [&](QWidget& main) { click(main, "B2"); });
  w.onOpen(shell::kSectionListWindow, [&](QWidget& list) {
    QTest::keyClicks(child<QLineEdit>(list, "text1"), "murder");
    click(list, "B1");
  });
  w.onOpen(shell::kResultsWindow, [&](QWidget& results) { click(results, "B1"); });
  EXPECT_EQ(w.run(), 0);
  ASSERT_EQ(w.boxTitles.size(), 1u);
  EXPECT_EQ(w.boxTitles[0], "Program Error");
  EXPECT_EQ(icon, QMessageBox::Critical);
  EXPECT_EQ(under, shell::kResultsWindow);
  EXPECT_TRUE(underVisible);
  EXPECT_TRUE(present(w, "ErrorLog.Htm"));
  EXPECT_TRUE(present(w, "temp4.dbf")) << "no working table is erased";
  for (const char* name : {shell::kMainWindow, shell::kSectionListWindow, shell::kResultsWindow})
    EXPECT_FALSE(w.windows.exists(name)) << name;
}

TEST(Road, TheConsoleTakesInputWhileBoxesAndTheEditorAreUpButTheResultsDoNot) {
  QtWorld w;
  w.laws();
  w.console.setFocus();
  // A key as the window system delivers it, through Qt's modal blocking.
  auto keyToConsole = [&] { QTest::keyClick(w.console.windowHandle(), Qt::Key_A); };
  std::vector<std::size_t> keysSeen;
  QObject::connect(&w.windows, &platform::QtWindowSystem::messageShown, [&](QMessageBox*, const QString&) {
    keyToConsole();
    keysSeen.push_back(w.console.pendingKeys());
  });
  w.inEditor = [&](platform::EditorWindow&) {
    keyToConsole();
    keysSeen.push_back(w.console.pendingKeys());
    if (QWidget* results = w.windows.window(shell::kResultsWindow); results && results->isVisible()) {
      // Save List: the results window takes no input meanwhile; its Exit is not pressed.
      QPushButton* exit = child<QPushButton>(*results, "B2");
      QTest::mouseClick(results->windowHandle(), Qt::LeftButton, {}, exit->geometry().center());
      EXPECT_TRUE(w.windows.exists(shell::kResultsWindow));
    }
  };
  // The messageShown connection above runs before QtWorld's, which accepts the box.
  w.onOpen(shell::kMainWindow, [&](QWidget& main) { click(main, "B2"); click(main, "B5"); });
  w.onOpen(shell::kSectionListWindow, [&](QWidget& list) {
    QTest::keyClicks(child<QLineEdit>(list, "text1"), "murder");
    click(list, "B1");
    click(list, "B3");
  });
  w.onOpen(shell::kResultsWindow, [&](QWidget& results) {
    click(results, "B1");
    doubleClickRow(gridOf(results), rowContaining(gridOf(results), "IPC-302"));
    click(results, "B2");
  });
  EXPECT_EQ(w.run(), 0);
  EXPECT_THAT(keysSeen, ElementsAre(1u, 2u, 3u, 4u)) << "Save List, two extraction reports, the message";
}

// Everything the user sees of one whole road that is not a picture.
struct RoadTrace {
  std::string dateLabel, dayName;
  std::vector<std::string> shown;  // each report as the editor opened it
  std::string report;              // the extraction report left behind
  std::vector<std::string> steps;  // the percentage line of every progress step
  std::vector<std::string> console;
  std::vector<std::string> messages;
  std::vector<std::string> selected;  // the rows chosen in the grids
  std::vector<std::string> files;     // the working directory afterwards
};

// appendOnly: in a directory whose names may be added but not replaced or removed.
RoadTrace walkTheRoad(bool appendOnly = false) {
  RoadTrace t;
  QtWorld w;
  w.laws();
  std::optional<testsupport::FileFlags> flags;
  if (appendOnly) {
    flags.emplace(w.dir.path(), FS_APPEND_FL);
    EXPECT_TRUE(flags->ok()) << "no attribute flags here";
  }
  w.onOpen(shell::kMainWindow, [&](QWidget& main) {
    t.dateLabel = child<QLabel>(main, "LABELREP2")->text().toStdString();
    t.dayName = child<QLabel>(main, "LABELREP2")->toolTip().toStdString();
    click(main, "B2");
    click(main, "B5");
  });
  w.onOpen(shell::kSectionListWindow, [&](QWidget& list) {
    // Capitals with an I: the Turkish locale lower-cases that to a dotless i.
    QTest::keyClicks(child<QLineEdit>(list, "text1"), "PUNISHMENT For Murder");
    click(list, "B1");
    click(list, "B3");
  });
  w.onOpen(shell::kResultsWindow, [&](QWidget& results) {
    click(results, "B1");
    const int row = rowContaining(gridOf(results), "IPC-302");
    ASSERT_GT(row, -1);
    doubleClickRow(gridOf(results), row);
    t.selected.push_back(selectedText(gridOf(results)));
    click(results, "B2");
  });
  EXPECT_EQ(w.run(), 0);
  t.shown = w.editedBytes;
  t.report = testsupport::readBytes(w.dir / "Clawsect.prn");
  t.steps = w.steps.lines;
  for (int r = 0; r < w.grid.rows(); ++r) t.console.push_back(w.grid.rowText(r));
  t.messages = w.messageTexts();
  for (const auto& e : fs::directory_iterator(w.dir.path())) t.files.push_back(e.path().filename());
  std::sort(t.files.begin(), t.files.end());
  return t;
}

TEST(Road, InADirectoryThatLetsNoNameBeReplacedTheReportsAreWrittenInPlace) {
  const RoadTrace ordinary = walkTheRoad();
  const RoadTrace t = walkTheRoad(true);
  EXPECT_EQ(t.messages, ordinary.messages) << "no Program Error";
  EXPECT_EQ(t.shown, ordinary.shown);
  EXPECT_EQ(t.report, ordinary.report);
  // No temporary files of the reports; the list report and the working tables stay, as the directory
  // lets nothing go.
  for (const auto& f : t.files) EXPECT_NE(f.front(), '.') << f;
  EXPECT_TRUE(std::find(t.files.begin(), t.files.end(), "templist.txt") != t.files.end());
}

TEST(Road, RunsTheSameUnderLocalesThatWriteDecimalCommas) {
  const RoadTrace inC = walkTheRoad();
  ASSERT_EQ(inC.shown.size(), 3u);
  ASSERT_EQ(inC.steps.size(), 7u * 35u);
  EXPECT_EQ(inC.steps[0].substr(50, 16), "10 % Completed..");

  testsupport::underEachCommaLocale([&] {
    const RoadTrace t = walkTheRoad();
    EXPECT_EQ(t.dateLabel, inC.dateLabel);
    EXPECT_EQ(t.dayName, inC.dayName);
    EXPECT_EQ(t.shown, inC.shown);
    EXPECT_EQ(t.report, inC.report);
    EXPECT_EQ(t.steps, inC.steps);
    EXPECT_EQ(t.console, inC.console);
    EXPECT_EQ(t.messages, inC.messages);
    EXPECT_EQ(t.selected, inC.selected);
  });
}

}  // namespace
}  // namespace e2e
