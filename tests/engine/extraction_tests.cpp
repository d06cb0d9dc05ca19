#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/engine/report_rig.h"
#include "tests/support/file_limit.h"
#include "tests/tables/store_fixture.h"

namespace {

using namespace reporttest;
using testsupport::readBytes;
using testsupport::writeBytes;

const std::string kOldOrgan = "Indian Penal Code, 1860";
const std::string kNewOrgan = "Bharatiya Nyaya Sanhita, 2023";
const std::string kFirstEdit = "notepad \"Clawsect.prn\"";
const std::string kFinalEdit = "notepad  Clawsect.prn";
const std::string kSaved = "message Extracted Pages are Saved in this Directory";

std::vector<std::string> searchList(const std::string& oldHit, const std::string& newHit) {
  return {"", "Rubrics from :Indian Penal Code 1860", dots(36), "", oldHit, "", "",
          "Rubrics from :The Bharatiya Nyaya Sanhita 2023", dots(46), "", newHit, ""};
}

// Numbered lines "<prefix>1".."<prefix>n", with given rows (1-based) replaced.
std::vector<std::string> numbered(const std::string& prefix, int n, std::vector<std::pair<int, std::string>> set = {}) {
  std::vector<std::string> v;
  for (int i = 1; i <= n; ++i) v.push_back(prefix + std::to_string(i));
  for (auto& [row, text] : set) v[row - 1] = text;
  return v;
}

class ExtractionTest : public ::testing::Test {
 protected:
  Rig rig;
  std::string firstShown, finalShown;
  std::function<void(const std::filesystem::path&)> userEdit;  // the user's change in the first showing

  ExtractionTest() {
    rig.state.DBNAM1 = "bract3";
    rig.state.DBNAM2 = "dact3249";
    rig.user.onEdit = [this](const std::string& cmd) {
      auto file = rig.store.resolve("Clawsect.prn");
      if (cmd == kFirstEdit) {
        firstShown = readBytes(file);
        if (userEdit) userEdit(file);
      } else {
        finalShown = readBytes(file);
      }
    };
  }

  void laws(const std::vector<std::string>& oldRows, const std::vector<std::string>& newRows) {
    testsupport::writeLawTable(rig.store, "bract3", oldRows, &kOldOrgan);
    testsupport::writeLawTable(rig.store, "dact3249", newRows, &kNewOrgan);
    choosePair();
  }
  // What choosing the pair does to printemp: made anew, empty, from the old act's layout.
  void choosePair() {
    rig.store.USETABLE("bract3");
    rig.store.COPYSTRUCTURE("printemp");
    rig.store.CLOSEALLTABLES();
  }
  void extract(const std::string& entry, const std::vector<std::string>& temp4) {
    writeLayoutB(rig.store, "temp4", temp4);
    rig.state.SRNAME = entry;
    rig.engine.CLAWEXTRACT();
  }
  // The text lines of each block: what follows each header block's closing dots, up to the rule of 33.
  std::vector<std::vector<std::string>> blocks() {
    auto rows = symptomsOf(rig.store, "quizdb");
    std::vector<std::vector<std::string>> out;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (rows[i] != "Extracted Pages Containing the Selected Search RUBRIC") continue;
      std::vector<std::string> b;
      for (std::size_t j = i + 6; j < rows.size() && rows[j] != dots(33); ++j) b.push_back(rows[j]);
      out.push_back(b);
    }
    return out;
  }
};

const std::vector<std::string> kHeading = {
    "           Date: 12/25/2025    Time: 10:11:12",
    "           " + dashes(34),
    "",
    "                    Extracted Rubrics",
    "                    " + dashes(17),
    "",
};
const std::vector<std::string> kClosing = {"", "              End of Extracted Pages of Criminal Laws", ""};

std::vector<std::string> header(const std::string& organ, const std::string& entry, const std::string& heading) {
  return {"Extracted Pages Containing the Selected Search RUBRIC",
          dots(53),
          "Selected Legislation     : " + organ,
          "Selected Search Rubrics  : " + entry,
          "Selected Section/Article : " + heading,
          dots(53)};
}

std::vector<std::string> cat(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> v;
  for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
  return v;
}

std::vector<std::string> listedAll(const std::vector<std::string>& rows) {
  std::vector<std::string> v;
  for (const auto& r : rows) v.push_back(listed(r));
  return v;
}

// The search-list and title blocks that each extraction adds to printemp ahead of its first version.
std::vector<std::string> addedBlocks(const std::vector<std::string>& temp4, const std::string& upperEntry) {
  std::string search = "Search  :" + upperEntry;
  return cat({{"", "Extracted List from Both Criminal Laws", dashes(38)},
              temp4,
              {"", "", "COMPARISON OF CRIMINAL LAWS 2023", dashes(32), "", search, dashes(search.size()), ""}});
}

// The lines of a report file.
std::vector<std::string> linesOf(const std::string& file) {
  std::vector<std::string> v;
  std::string body = file.substr(0, file.size() - 1);  // without 0x1A
  for (std::size_t pos = 0; pos < body.size();) {
    std::size_t next = body.find("\r\n", pos + 2);
    v.push_back(body.substr(pos + 2, (next == std::string::npos ? body.size() : next) - pos - 2));
    pos = next == std::string::npos ? body.size() : next;
  }
  return v;
}

// The first version read back: a blank row first, then each line up to the closing line, trimmed.
std::vector<std::string> readBack(const std::vector<std::string>& firstLines) {
  std::vector<std::string> v{""};
  for (std::size_t i = 0; i + 1 < firstLines.size(); ++i) v.push_back(text::trim(firstLines[i]));
  return v;
}

TEST_F(ExtractionTest, BothVersionsToTheByteAndTheUsersEditReachesTheFinalVersion) {
  // The old act's match is row 1 of 59, so the new act's first row is 59 rows on: a block of its own.
  std::vector<std::string> oldRows(59, "");
  oldRows[0] = "302. Punishment for murder.";
  laws(oldRows, {"103. Punishment for murder.-(1) Whoever commits murder", "shall be punished with death."});
  userEdit = [](const std::filesystem::path& f) {
    std::string s = readBytes(f);
    s.replace(s.find("302. Punishment"), 3, "302 (edited)");
    writeBytes(f, s);
  };
  const auto temp4 = searchList("IPC-302:punishment for murder", "BNS-103:punishment for murder");
  extract("IPC-302:punishment for murder", temp4);

  const std::string entry = "IPC-302:PUNISHMENT FOR MURDER";
  const auto quiz = cat({header("INDIAN PENAL CODE, 1860", entry, "PUNISHMENT FOR MURDER"),
                         {"302. Punishment for murder.", "", dots(33)},
                         header("BHARATIYA NYAYA SANHITA, 2023", entry, "PUNISHMENT FOR MURDER"),
                         {"103. Punishment for murder.-(1) Whoever commits murder", "shall be punished with death.",
                          "", dots(33), ""}});
  const auto firstLines = cat({kHeading, listedAll(quiz), kClosing});
  EXPECT_EQ(firstShown, reportFile(firstLines));

  auto edited = firstLines;
  edited[12] = listed("302 (edited). Punishment for murder.");
  const auto printemp = cat({addedBlocks(temp4, entry), readBack(edited)});
  EXPECT_EQ(finalShown, reportFile(listedAll(printemp)));
  EXPECT_EQ(readBytes(rig.dir / "Clawsect.prn"), finalShown);
  EXPECT_EQ(symptomsOf(rig.store, "printemp"), printemp);

  // Every report byte is echoed, framed by the two 0x12 lines around the first version.
  std::string first = reportFile(firstLines), last = finalShown;
  EXPECT_EQ(rig.console.bytes(), "\r\n\x12" + first.substr(0, first.size() - 1) + "\r\n\x12" +
                                     last.substr(0, last.size() - 1));
  EXPECT_EQ(rig.user.log, (std::vector<std::string>{"edit " + kFirstEdit, "edit " + kFinalEdit, kSaved}));
  EXPECT_EQ(rig.state.SRNAME, "");
  EXPECT_EQ(rig.state.dateOrder, engine::DateOrder::DayFirst);
}

TEST_F(ExtractionTest, LeavesTemp4OpenAndDbnam12HoldingBothActs) {
  laws({"a", "b murder"}, {"c"});
  extract("IPC-1:murder", searchList("IPC-1:murder", "BNS-1:x"));
  EXPECT_TRUE(rig.store.isOpen());
  EXPECT_EQ(rig.store.ROWCOUNT(), 12);
  EXPECT_EQ(rig.store.fields().size(), 4u);  // temp4's layout, not a law table's
  rig.store.USETABLE("dbnam12");
  ASSERT_EQ(rig.store.ROWCOUNT(), 3);
  rig.store.GOTOROW(3);
  EXPECT_EQ(text::trim(rig.store.READFIELD("ORGAN")), kNewOrgan);
  EXPECT_EQ(text::trim(rig.store.READFIELD("SYMPTOMS")), "c");
}

TEST_F(ExtractionTest, NothingSelectedGivesTheFrameAndOneBlankLine) {
  laws({"murder"}, {"murder"});
  const auto temp4 = searchList("IPC-1:murder", "BNS-1:murder");
  extract("", temp4);
  const auto firstLines = cat({kHeading, {listed("")}, kClosing});
  EXPECT_EQ(firstShown, reportFile(firstLines));
  EXPECT_EQ(finalShown, reportFile(listedAll(cat({addedBlocks(temp4, ""), readBack(firstLines)}))));
  EXPECT_NE(finalShown.find("\r\n Search  : \r\n " + dashes(9) + " "), std::string::npos);
  EXPECT_EQ(symptomsOf(rig.store, "quizdb"), std::vector<std::string>{""});
}

TEST_F(ExtractionTest, BlockBoundaries) {
  struct Case {
    const char* name;
    std::vector<std::string> oldRows, newRows;
    std::vector<std::vector<std::string>> blocks;  // text lines of each block, compacted
  };
  auto slice = [](const std::vector<std::string>& v, int from, int n) {
    return std::vector<std::string>(v.begin() + from - 1, v.begin() + from - 1 + n);
  };
  const auto o80 = numbered("o", 80, {{3, "o3 KEY"}, {13, "o13 key"}, {62, "o62 Key"}});
  const auto n80 = numbered("n", 80);
  const auto o70 = numbered("o", 70, {{66, "o66 key"}});
  const auto n5 = numbered("n", 5, {{5, "n5 key"}});
  const auto o40 = numbered("o", 40, {{2, "o2 " + dots(40)}, {4, "o4 " + dots(10)}});
  const std::vector<Case> cases{
      // A match 10 rows on shows inside the block; one 59 rows on gets its own.
      {"59 rows apart", o80, n80, {slice(o80, 3, 59), cat({slice(o80, 62, 19), slice(n80, 1, 40)})}},
      // The fifth-last row of the old act runs on into the new act's first 54 rows.
      {"fifth-last old row", o70, n80, {cat({slice(o70, 66, 5), slice(n80, 1, 54)})}},
      // The very last row: its text, then empty lines (squeezed to one) and the search ends.
      {"last row", numbered("o", 3), n5, {{"n5 key", ""}}},
      // A dot run has no colon: the whole run is the heading text.
      {"dot run", o40, n5, {cat({slice(o40, 2, 39), slice(n5, 1, 4), {"n5 key", ""}})}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    laws(c.oldRows, c.newRows);
    std::string entry = std::string(c.name) == "dot run" ? dots(36) : "IPC-9:key";
    extract(entry, searchList("IPC-9:key", "BNS-9:other"));
    EXPECT_EQ(blocks(), c.blocks);
  }
}

TEST_F(ExtractionTest, HeadingTextIsWhatFollowsTheFirstColonOfTheFirstRowHoldingTheEntry) {
  laws({"x: Theft of cattle here", "theft of cattle", "theft by servant"}, {"y"});
  // A designation with a colon of its own: the heading text begins with the rest of it.
  auto temp4 = searchList("IPC-7:x: theft OF CATTLE", "BNS-2:z");
  extract("ipc-7:X: Theft of Cattle", temp4);
  auto rows = symptomsOf(rig.store, "quizdb");
  ASSERT_GE(rows.size(), 7u);
  EXPECT_EQ(rows[3], "Selected Search Rubrics  : IPC-7:X: THEFT OF CATTLE");
  EXPECT_EQ(rows[4], "Selected Section/Article : X: THEFT OF CATTLE");
  EXPECT_EQ(rows[6], "x: Theft of cattle here");  // captured in its own letter case
  EXPECT_EQ(blocks().size(), 1u);

  // An earlier, longer row that holds the chosen entry supplies the heading text.
  temp4 = searchList("IPC-381:theft by servant", "BNS-2:z");
  temp4.insert(temp4.begin() + 5, "IPC-381:theft");
  extract("IPC-381:theft", temp4);
  rows = symptomsOf(rig.store, "quizdb");
  ASSERT_GE(rows.size(), 7u);
  EXPECT_EQ(rows[4], "Selected Section/Article : THEFT BY SERVANT");
  EXPECT_EQ(rows[6], "theft by servant");
}

TEST_F(ExtractionTest, ALawTableWithTwoFieldsOfOneNameIsReadByTheFirst) {
  // Another tool's table: the act's lines in the first SYMPTOMS, a second SYMPTOMS left blank.
  for (const char* table : {"bract3", "dact3249"}) {
    rig.store.MAKETABLE(table, {{"SYMPTOMS", 'C', 254, 0}, {"ORGAN", 'C', 100, 0}, {"SYMPTOMS", 'C', 254, 0}});
    rig.store.USETABLE(table);
    for (const char* line : {"301. Culpable homicide", "302. Punishment for murder.--Whoever commits murder"}) {
      rig.store.APPENDROW();
      rig.store.WRITEFIELD("SYMPTOMS", line);
    }
  }
  rig.store.CLOSEALLTABLES();
  choosePair();
  extract("IPC-302:punishment for murder", searchList("IPC-302:punishment for murder", "BNS-302:punishment for murder"));
  const auto found = blocks();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].front(), "302. Punishment for murder.--Whoever commits murder");
}

TEST_F(ExtractionTest, ActWithoutOrganLeavesTheLegislationBlank) {
  testsupport::writeLawTable(rig.store, "bract3", {"murder"}, &kOldOrgan);
  testsupport::writeLawTable(rig.store, "dact3249", numbered("n", 60, {{60, "Murder"}}));
  choosePair();
  extract("IPC-1:murder", searchList("IPC-1:murder", "BNS-1:murder"));
  auto rows = symptomsOf(rig.store, "quizdb");
  std::vector<std::string> legislation;
  for (const auto& r : rows)
    if (r.rfind("Selected Legislation", 0) == 0) legislation.push_back(r);
  EXPECT_EQ(legislation, (std::vector<std::string>{"Selected Legislation     : INDIAN PENAL CODE, 1860",
                                                   "Selected Legislation     :"}));
}

TEST_F(ExtractionTest, FinalVersionGathersEveryExtractionUntilThePairIsChosenAgain) {
  laws({"murder", "theft"}, {"robbery"});
  const auto t1 = searchList("IPC-1:murder", "BNS-1:robbery");
  extract("IPC-1:murder", t1);
  const auto firstExtraction = cat({addedBlocks(t1, "IPC-1:MURDER"), readBack(linesOf(firstShown))});
  ASSERT_EQ(finalShown, reportFile(listedAll(firstExtraction)));

  const auto t2 = searchList("IPC-2:theft", "BNS-1:robbery");
  extract("IPC-2:theft", t2);
  // The first version shows only its own extraction; the final one both, oldest first.
  EXPECT_EQ(firstShown.find("MURDER"), std::string::npos);
  const auto secondExtraction = cat({addedBlocks(t2, "IPC-2:THEFT"), readBack(linesOf(firstShown))});
  EXPECT_EQ(finalShown, reportFile(listedAll(cat({firstExtraction, secondExtraction}))));

  choosePair();
  extract("IPC-2:theft", t2);
  EXPECT_EQ(finalShown, reportFile(listedAll(secondExtraction)));
}

// The first version is read back by field widths, not line by line into SYMPTOMS: with a narrow
// ORGAN ahead of a narrow SYMPTOMS each line loses its first 4 characters and everything past 24.
TEST_F(ExtractionTest, FirstVersionIsReadBackByFieldWidths) {
  const std::vector<tables::FieldDef> narrow{{"ORGAN", 'C', 4, 0}, {"SYMPTOMS", 'C', 20, 0}};
  for (const char* name : {"bract3", "dact3249"}) {
    rig.store.MAKETABLE(name, narrow);
    rig.store.USETABLE(name);
    rig.store.APPENDROW();
    rig.store.WRITEFIELD("ORGAN", "IPC");
    rig.store.WRITEFIELD("SYMPTOMS", std::string(name) == "bract3" ? "murder" : "x");
  }
  choosePair();
  extract("IPC-1:murder", {"IPC-1:murder"});

  const std::vector<std::string> printemp{
      // search list and title blocks, cut to SYMPTOMS' 20 characters
      "", "Extracted List from", dashes(20), "IPC-1:murder", "",
      "", "COMPARISON OF CRIMIN", dashes(20), "", "Search  :IPC-1:MURDE", dashes(20), "",
      // the first version's lines, characters 5 to 24 of each
      "", "Date: 12/25/2", dashes(13), "", "Extr", dashes(4), "",
      "racted Pages Contain", dots(20), "ected Legislation", "ected Search Rubrics", "ected Section/Articl",
      dots(20), "der", "", "", dots(20), "", "", "End of Ext"};
  EXPECT_EQ(symptomsOf(rig.store, "printemp"), printemp);
  EXPECT_EQ(finalShown, reportFile(listedAll(printemp)));
}

// A console that removes the report as soon as the final version starts coming out, as another
// program might between the writing and the existence test.
class VanishingConsole : public engine::ConsoleSink {
 public:
  explicit VanishingConsole(std::filesystem::path file) : file_(std::move(file)) {}
  void write(std::string_view bytes) override {
    if (bytes.find("COMPARISON OF CRIMINAL LAWS 2023") != std::string_view::npos) std::filesystem::remove(file_);
  }

 private:
  std::filesystem::path file_;
};

// The final version is written to a temporary file and put in place whole, so a report that another
// program removes meanwhile is saved all the same.
TEST_F(ExtractionTest, AReportRemovedWhileTheFinalVersionIsWrittenIsSavedWholeAllTheSame) {
  laws({"murder"}, {"x"});
  VanishingConsole console(rig.dir / "Clawsect.prn");
  engine::Comparison engine(rig.store, rig.state, rig.user, console, rig.clock);
  writeLayoutB(rig.store, "temp4", searchList("IPC-1:murder", "BNS-1:x"));
  rig.state.SRNAME = "IPC-1:murder";
  engine.CLAWEXTRACT();
  EXPECT_EQ(rig.user.log, (std::vector<std::string>{"edit " + kFirstEdit, "edit " + kFinalEdit, kSaved}));
  EXPECT_EQ(readBytes(rig.dir / "Clawsect.prn"), finalShown);
  EXPECT_EQ(rig.state.SRNAME, "");
}

// A console that fills the disk as soon as a text comes out, just before the report file gets it.
class FillingConsole : public engine::ConsoleSink {
 public:
  explicit FillingConsole(std::string marker) : marker_(std::move(marker)) {}
  void write(std::string_view bytes) override {
    if (!full && bytes.find(marker_) != std::string_view::npos) full.emplace(1);
  }
  std::optional<testsupport::FileSizeLimit> full;

 private:
  std::string marker_;
};

TEST_F(ExtractionTest, AFailedReportWriteIsAWriteErrorAndLeavesTheLastWholeReport) {
  laws({"murder", "theft"}, {"x"});
  struct Case {
    const char* name;
    const char* marker;  // the disk is full from this line on
    bool earlierReport;  // an extraction saved its report before
  } cases[] = {
      {"final version", "COMPARISON OF CRIMINAL LAWS 2023", false},
      {"first version", "Extracted Rubrics", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(rig.dir / "Clawsect.prn");
    choosePair();
    std::string before;
    if (c.earlierReport) {
      extract("IPC-2:theft", searchList("IPC-2:theft", "BNS-1:x"));
      before = readBytes(rig.dir / "Clawsect.prn");
      ASSERT_EQ(before, finalShown);
    }
    rig.user.log.clear();
    firstShown.clear();
    FillingConsole console(c.marker);
    engine::Comparison engine(rig.store, rig.state, rig.user, console, rig.clock);
    writeLayoutB(rig.store, "temp4", searchList("IPC-1:murder", "BNS-1:x"));
    rig.state.SRNAME = "IPC-1:murder";
    const base::FatalError e = tabletest::failureOf([&] { engine.CLAWEXTRACT(); });
    console.full.reset();
    EXPECT_EQ(e.description(), "Write error");
    EXPECT_EQ(e.subject(), "Clawsect.prn");
    EXPECT_EQ(e.osError(), EFBIG);
    // The name holds the last whole version: the first version the editor showed, or the
    // earlier extraction's report; success is never shown.
    if (c.earlierReport) {
      EXPECT_EQ(rig.user.log, std::vector<std::string>{});
      EXPECT_EQ(readBytes(rig.dir / "Clawsect.prn"), before);
    } else {
      EXPECT_EQ(rig.user.log, std::vector<std::string>{"edit " + kFirstEdit});
      EXPECT_EQ(readBytes(rig.dir / "Clawsect.prn"), firstShown);
    }
    // Nothing of the failed version is left in the directory.
    std::vector<std::string> reports;
    for (const auto& entry : std::filesystem::directory_iterator(rig.dir.path()))
      if (entry.path().filename().string().find("Clawsect") != std::string::npos) reports.push_back(entry.path().filename());
    EXPECT_EQ(reports, std::vector<std::string>{"Clawsect.prn"});
    rig.store.CLOSEALLTABLES();
  }
}

// Another program puts the old act's law table under printemp's name between two extractions
// (ln -f bract3.dbf printemp.dbf, or ln -sf): the second extraction stops at its first write to
// printemp with a reason that says what stands there, and the law table keeps every byte.
TEST_F(ExtractionTest, ALawTablePlantedUnderPrintempBetweenTwoExtractionsIsNeverWritten) {
  struct Case {
    const char* name;
    int reason;
    void (*plant)(const std::filesystem::path& law, const std::filesystem::path& at);
  } cases[] = {
      {"second name", EMLINK, [](const auto& l, const auto& at) { std::filesystem::create_hard_link(l, at); }},
      {"symbolic link", ELOOP, [](const auto& l, const auto& at) { std::filesystem::create_symlink(l, at); }},
  };
  laws({"murder", "theft"}, {"x"});
  const std::string law = readBytes(rig.dir / "bract3.dbf");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    choosePair();
    rig.user.log.clear();
    extract("IPC-1:murder", searchList("IPC-1:murder", "BNS-1:x"));
    ASSERT_EQ(rig.user.log.back(), kSaved);
    const std::filesystem::path printemp = rig.store.resolve("printemp.dbf");
    std::filesystem::remove(printemp);
    c.plant(rig.dir / "bract3.dbf", printemp);

    rig.user.log.clear();
    const base::FatalError e = tabletest::failureOf([&] { extract("IPC-2:theft", searchList("IPC-2:theft", "BNS-1:x")); });
    EXPECT_EQ(e.message(), "Error DBFCDX/1011  Write error: printemp.dbf (DOS Error " + std::to_string(c.reason) + ")");
    EXPECT_EQ(rig.user.log, std::vector<std::string>{"edit " + kFirstEdit}) << "success is never shown";
    EXPECT_TRUE(readBytes(rig.dir / "bract3.dbf") == law) << "the law table changed";
    // The row the refused write left pending is refused again.
    EXPECT_THROW(rig.store.CLOSEALLTABLES(), base::FatalError);
    EXPECT_TRUE(readBytes(rig.dir / "bract3.dbf") == law) << "the law table changed";
    std::filesystem::remove(printemp);
  }
}

TEST_F(ExtractionTest, CompactionOfBlankRuns) {
  struct Case {
    const char* name;
    std::vector<std::string> in, out;
  };
  const std::vector<Case> cases{
      {"two stay two", {"a", "", "", "b"}, {"a", "", "", "b", ""}},
      {"three become one", {"a", "", "", "", "b"}, {"a", "", "b", ""}},
      {"seven become one", {"a", "", "", "", "", "", "", "", "b"}, {"a", "", "b", ""}},
      {"three at the top stay", {"", "", "", "a"}, {"", "", "", "a", ""}},
      {"trailing run after the last text", {"a", "", "", ""}, {"a", ""}},
      {"nothing but the appended row", {}, {""}},
  };
  testsupport::writeLawTable(rig.store, "bract3", {"x"}, &kOldOrgan);
  choosePair();
  writeLayoutB(rig.store, "temp4", {"x"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeLayoutB(rig.store, "quizdb", c.in);
    rig.store.USETABLE("quizdb");
    rig.engine.PRINTERFINALHSCLAW();
    EXPECT_EQ(symptomsOf(rig.store, "quizdb"), c.out);
    EXPECT_EQ(firstShown, reportFile(cat({kHeading, listedAll(c.out), kClosing})));
  }
}

TEST(ExtractionThroughTheShell, EditsBothVersionsAndSaysWhereTheyAre) {
  testsupport::World world;
  const std::string organ = "IPC";
  testsupport::writeLawTable(world.store, "bract3", {"murder"}, &organ);
  testsupport::writeLawTable(world.store, "dact3249", {"x"}, &organ);
  world.store.USETABLE("bract3");
  world.store.COPYSTRUCTURE("printemp");
  writeLayoutB(world.store, "temp4", searchList("IPC-1:murder", "BNS-1:x"));
  world.state.DBNAM1 = "bract3";
  world.state.DBNAM2 = "dact3249";
  world.state.SRNAME = "IPC-1:murder";
  world.engine.CLAWEXTRACT();
  EXPECT_EQ(world.windows.count("edit Clawsect.prn"), 2);
  EXPECT_EQ(world.windows.count("message Extracted Pages are Saved in this Directory"), 1);
  EXPECT_TRUE(std::filesystem::exists(world.dir / "Clawsect.prn"));
}

}  // namespace
