/*
 * Tests the engine's section-list search by scripting its windows. Each test writes an old and a
 * new law table, then registers handlers that type a word and press buttons in the section-list
 * window. Those handlers capture the results window's grid, the temp4 table and the stored search
 * word, and choosePair then runs the whole flow. searchList builds the temp4 layout the search is
 * expected to write. The tests cover trimming and letter case, per-row encodings, entries that
 * fall in both blocks, the order of window calls and the lifetime of the search state, the table
 * byte layouts, blank words, deleted list rows and lists without rows.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "tests/engine/list_fixture.h"

namespace {

using testsupport::choosePair;
using testsupport::column;
using testsupport::readBytes;
using testsupport::ScriptedWindows;
using testsupport::World;
using testsupport::writePair;
using Texts = std::vector<std::string>;

// The last heading holds the byte \xC9, which the list keeps as it is while lowering the ASCII
// letters around it, so the cases below can show that only ASCII letters fold.
const Texts kOldAct{"378. Theft", "379. Punishment for theft", "302. Punishment for murder",
                    "420. Cheating and dishonestly", "9. Th\xC9" "ft of goods"};
// The dash form keeps its letter case, and because its text holds the old act's prefix, a search
// for that prefix also copies the entry into the old block.
const Texts kNewAct{"303. Theft", "5-Offence defined in IPC-378", "101. Murder"};

const std::string kOldHeader = "Rubrics from :Indian Penal Code 1860";
const std::string kNewHeader = "Rubrics from :The Bharatiya Nyaya Sanhita 2023";
// Each dot line is as long as its header: the 14 characters of the label plus 22 for the old title
// give 36, and plus 32 for the new title give 46.
const std::string kOldDots(36, '.');
const std::string kNewDots(46, '.');

// temp4 as the search writes it, from the two acts' hits.
Texts searchList(const Texts& oldHits, const Texts& newHits) {
  // Four leading rows, the old hits, five separator rows, the new hits and one closing blank. With
  // two old hits and one new hit that makes 4+2+5+1+1 = 13 rows, the count checked in
  // Temp4AndTemp5Layouts.
  Texts t{"", kOldHeader, kOldDots, ""};
  t.insert(t.end(), oldHits.begin(), oldHits.end());
  t.insert(t.end(), {"", "", kNewHeader, kNewDots, ""});
  t.insert(t.end(), newHits.begin(), newHits.end());
  t.push_back("");
  return t;
}

// Holds what one search left behind at the moment its results window opened: that window's grid,
// the temp4 column, and the stored search word.
struct Seen {
  Texts grid;
  Texts temp4;
  std::string word;
};

// Builds the pair's list, then searches for each word in turn from the one section-list window.
std::vector<Seen> search(World& w, const Texts& words) {
  writePair(w, kOldAct, kNewAct);
  std::vector<Seen> seen;
  // The results handler is registered again before each B1, and pressing B2 in it leaves the
  // results window so the loop can type the next word. B3 after the last word leaves the section
  // list.
  w.windows.onOpen(shell::kSectionListWindow, [&](ScriptedWindows& s) {
    for (const auto& word : words) {
      w.windows.onOpen(shell::kResultsWindow, [&](ScriptedWindows& r) {
        // This is read inside the results window while the search state is still set;
        // CallSequenceAndLifetimes shows that both pointers are null once the flow ends.
        seen.push_back({r.gridRows(), column(w.store, "temp4"), *w.state.CSEARCH});
        r.press("B2");
      });
      s.type(word);
      s.press("B1");
    }
    s.press("B3");
  });
  // choosePair builds the list and opens the section-list window, so every handler registered
  // above runs inside this call.
  choosePair(w);
  return seen;
}

// Together the cases show that the word is trimmed and matched without regard to ASCII case, and
// that inner blanks must match exactly ("for  theft" finds nothing). They also show that a section
// number is found as part of "IPC-302:" and that the bytes \xC9 and \xE9 are not treated as one
// letter.
TEST(Search, SearchListAndResultRows) {
  const struct {
    std::string word;
    Texts oldHits, newHits;
  } cases[] = {
      {"theft", {"IPC-378:theft", "IPC-379:punishment for theft"}, {"BNS-303:theft"}},
      {"  THEFT  ", {"IPC-378:theft", "IPC-379:punishment for theft"}, {"BNS-303:theft"}},
      {"zzz", {}, {}},
      {"for theft", {"IPC-379:punishment for theft"}, {}},
      {"for  theft", {}, {}},
      {"302", {"IPC-302:punishment for murder"}, {}},
      {"th\xC9" "ft", {"IPC-9:th\xC9" "ft of goods"}, {}},
      {"TH\xC9" "FT", {"IPC-9:th\xC9" "ft of goods"}, {}},
      {"th\xE9" "ft", {}, {}},
      {"Murder", {"IPC-302:punishment for murder"}, {"BNS-101:murder"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    World w;
    std::vector<Seen> seen = search(w, {c.word});
    // A search opens the results window even when it has no hits, as "zzz" shows, so each word
    // leaves exactly one capture.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].temp4, searchList(c.oldHits, c.newHits));
    // The grid is temp4 without its blank rows, keeping only the headers, the dot lines and the
    // hits of each block.
    Texts grid{kOldHeader, kOldDots};
    grid.insert(grid.end(), c.oldHits.begin(), c.oldHits.end());
    grid.insert(grid.end(), {kNewHeader, kNewDots});
    grid.insert(grid.end(), c.newHits.begin(), c.newHits.end());
    EXPECT_EQ(seen[0].grid, grid);
    // The stored word is trimmed but keeps its case as typed; for example, "Murder" stays
    // "Murder".
    EXPECT_EQ(seen[0].word, text::trim(c.word));
  }
}

// "ipc" matches every old entry and also the new act's dash entry, whose text holds "IPC-378".
// That entry is written to temp4 once in each block, but the grid drops the new block's copy as a
// repeat of an earlier row.
TEST(Search, EntryWithBothPrefixesIsCopiedTwiceAndShownOnce) {
  World w;
  std::vector<Seen> seen = search(w, {"ipc", "378"});
  ASSERT_EQ(seen.size(), 2u);
  const std::string both = "BNS-5:Offence defined in IPC-378";
  EXPECT_EQ(seen[0].temp4, searchList({"IPC-378:theft", "IPC-379:punishment for theft",
                                       "IPC-302:punishment for murder", "IPC-420:cheating and dishonestly",
                                       "IPC-9:th\xC9" "ft of goods", both},
                                      {both}));
  // "378" finds IPC-378 and the shared entry, while BNS-303 stays out.
  EXPECT_EQ(seen[1].temp4, searchList({"IPC-378:theft", both}, {both}));
  EXPECT_EQ(seen[1].grid, (Texts{kOldHeader, kOldDots, "IPC-378:theft", both, kNewHeader, kNewDots}));
}

TEST(Search, PrefixTestKeepsLetterCase) {
  World w;
  // The ". " form lowers the heading, so the listed entry ends in "ipc-378" in lower case.
  writePair(w, {"378. Theft"}, {"303. Theft as in ipc-378"});
  Texts temp4;
  w.windows.onOpen(shell::kSectionListWindow, [&](ScriptedWindows& s) {
    w.windows.onOpen(shell::kResultsWindow, [&](ScriptedWindows& r) {
      temp4 = column(w.store, "temp4");
      r.press("B2");
    });
    s.type("378");
    s.press("B1");
    s.press("B3");
  });
  choosePair(w);
  // "ipc-" written in lower case is no old-act prefix.
  EXPECT_EQ(temp4, searchList({"IPC-378:theft"}, {"BNS-303:theft as in ipc-378"}));
}

// One act in Latin-1, the other in UTF-8. A row is searched for the word in the encoding it is
// shown in; the word is kept for the report as the list shows itself as a whole, here Latin-1.
TEST(Search, EachRowIsSearchedForTheWordInTheEncodingItIsShownIn) {
  World w;
  writePair(w, {"378. Th\xE9" "ft of goods", "379. M\xC3\xBC" "rder of cattle, caf\xE9"},
            {"101. M\xC3\xBC" "rder except", "103. Murder.\xE2\x80\x94Whoever"});
  const std::string theft = "IPC-378:th\xE9" "ft of goods";
  const std::string shownAsLatin1 = "IPC-379:m\xC3\xBC" "rder of cattle, caf\xE9";
  const std::string murder = "BNS-101:m\xC3\xBC" "rder except";
  const std::string dash = "BNS-103:murder.\xE2\x80\x94whoever";
  // The first case finds the new act's row only through its UTF-8 form, even though an old row
  // holds the same two bytes shown as Latin-1. The third case has no Latin-1 form, so only UTF-8
  // rows can match it. In the fourth, the Latin-1 form equals the old row's raw bytes and finds
  // that row. The last case has neither form and finds nothing.
  const struct {
    engine::TypedText typed;  // as the search box gives it: kept, for UTF-8 rows, for Latin-1 rows
    Texts oldHits, newHits;
  } cases[] = {
      {{" M\xFC" "rder ", " M\xC3\xBC" "rder ", " M\xFC" "rder "}, {}, {murder}},
      {{"TH\xE9" "FT", "TH\xC3\xA9" "FT", "TH\xE9" "FT"}, {theft}, {}},
      {{"?", "\xE2\x80\x94", std::nullopt}, {}, {dash}},
      {{"m\xC3\xBC", "m\xC3\x83\xC2\xBC", "m\xC3\xBC"}, {shownAsLatin1}, {}},
      {{"?", std::nullopt, std::nullopt}, {}, {}},
  };
  std::vector<Texts> temp4;
  std::vector<std::string> words;
  w.windows.onOpen(shell::kSectionListWindow, [&](ScriptedWindows& s) {
    for (const auto& c : cases) {
      // Each case gets its own results handler before its B1.
      w.windows.onOpen(shell::kResultsWindow, [&](ScriptedWindows& r) {
        temp4.push_back(column(w.store, "temp4"));
        words.push_back(*w.state.CSEARCH);
        r.press("B2");
      });
      s.type(c.typed);
      s.press("B1");
    }
    s.press("B3");
  });
  choosePair(w);
  // Cases without hits still open the results window, so there is one capture per case.
  ASSERT_EQ(temp4.size(), std::size(cases));
  for (std::size_t i = 0; i < temp4.size(); ++i) {
    SCOPED_TRACE(cases[i].typed.bytes);
    EXPECT_EQ(temp4[i], searchList(cases[i].oldHits, cases[i].newHits));
    // The kept word comes from the typed bytes, so a word with no Latin-1 form is still stored as
    // "?".
    EXPECT_EQ(words[i], text::trim(cases[i].typed.bytes));
  }
}

// A typed word with a character the list's bytes cannot hold stands there as '?': it finds no
// entry, not those holding a '?' in its place, and is kept for the report as it stands.
TEST(Search, AWordTheListCannotHoldFindsNothing) {
  World w;
  writePair(w, {"378. Theft of cattle and goods?"}, {"303. Theft"});
  std::vector<Texts> temp4;
  std::vector<std::string> words;
  w.windows.onOpen(shell::kSectionListWindow, [&](ScriptedWindows& s) {
    // The same bytes are typed twice: once held by the list's encoding and once not.
    for (bool held : {true, false}) {
      w.windows.onOpen(shell::kResultsWindow, [&](ScriptedWindows& r) {
        temp4.push_back(column(w.store, "temp4"));
        words.push_back(*w.state.CSEARCH);
        r.press("B2");
      });
      // The second argument tells whether the list's bytes can hold the typed text. When it is
      // false, the "?" stands for a character that could not be held, so it does not match a real
      // "?".
      s.type(" goods? ", held);
      s.press("B1");
    }
    s.press("B3");
  });
  choosePair(w);
  ASSERT_EQ(temp4.size(), 2u);
  EXPECT_EQ(temp4[0], searchList({"IPC-378:theft of cattle and goods?"}, {})) << "a typed '?' is a '?'";
  EXPECT_EQ(temp4[1], searchList({}, {}));
  EXPECT_EQ(words, (std::vector<std::string>{"goods?", "goods?"}));
}

// Checks the window calls one search makes, and what AROWSPL and CSEARCH point to before, during
// and after it.
TEST(Search, CallSequenceAndLifetimes) {
  World w;
  writePair(w, kOldAct, kNewAct);
  Texts sectionRows, resultRows, rowsAfter;
  std::string wordBefore, wordInside, wordAfter;
  w.windows.onOpen(shell::kSectionListWindow, [&](ScriptedWindows& s) {
    sectionRows = *w.state.AROWSPL;
    wordBefore = *w.state.CSEARCH;
    w.windows.onOpen(shell::kResultsWindow, [&](ScriptedWindows& r) {
      resultRows = *w.state.AROWSPL;
      wordInside = *w.state.CSEARCH;
      r.press("B2");
    });
    s.type(" Theft\t");
    // The log is cleared here so that only B1 and what follows it are compared.
    w.windows.log.clear();
    s.press("B1");
    rowsAfter = *w.state.AROWSPL;
    wordAfter = *w.state.CSEARCH;
    s.press("B3");
  });
  choosePair(w);

  // B1 hides the section list with a progress step twice, opens and releases the results window,
  // and then shows the section list twice. B3 releases the section list, after which the main
  // window is shown three times.
  EXPECT_EQ(w.windows.log, (Texts{"hide WDOCLAWSYMLIS", "progress", "hide WDOCLAWSYMLIS", "progress",
                                  "open WDOHELPEDVIEWHD", "release WDOHELPEDVIEWHD", "show WDOCLAWSYMLIS",
                                  "show WDOCLAWSYMLIS", "release WDOCLAWSYMLIS", "show WDOCLAW", "show WDOCLAW",
                                  "show WDOCLAW"}));
  // CSEARCH starts empty. The stored word loses the leading blank but keeps the trailing tab, and
  // it stays set after the results window closes.
  EXPECT_EQ(wordBefore, "");
  EXPECT_EQ(wordInside, "Theft\t");
  EXPECT_EQ(wordAfter, "Theft\t");
  // AROWSPL points at the result rows only while the results window is open, and goes back to the
  // section rows afterwards.
  EXPECT_EQ(rowsAfter, sectionRows);
  EXPECT_EQ(resultRows.front(), kOldHeader);
  EXPECT_NE(resultRows, sectionRows);
  // Both state pointers are cleared once the section list is left.
  EXPECT_EQ(w.state.AROWSPL, nullptr);
  EXPECT_EQ(w.state.CSEARCH, nullptr);
}

TEST(Search, Temp4AndTemp5Layouts) {
  World w;
  // A search for "theft" gives two old hits and one new hit, so temp4 has the 13 rows counted in
  // searchList.
  search(w, {"theft"});
  std::string temp4 = readBytes(w.dir / "temp4.dbf");
  EXPECT_EQ(temp4.substr(4, 8), std::string("\x0D\x00\x00\x00\xA2\x00\xA5\x06", 8));
  // The file is a 162-byte header, 13 rows of 1701 bytes and one end byte.
  EXPECT_EQ(temp4.size(), 162u + 13u * 1701u + 1u);
  std::string temp5 = readBytes(w.dir / "temp5.dbf");
  ASSERT_EQ(temp5.size(), 163u);
  // temp5 repeats temp4's header except that bytes 4 to 7 are zeroed, and its 163 bytes leave room
  // only for the header and a final byte, with no rows.
  EXPECT_EQ(temp5.substr(0, 162), temp4.substr(0, 4) + std::string(4, '\0') + temp4.substr(8, 154));
  EXPECT_EQ(temp5.back(), '\x1A');
}

TEST(Search, EmptyWordShowsTheHintAndTouchesNoTable) {
  // Each blank word is searched after a real search. This shows that a blank search leaves temp4
  // as the first search wrote it and resets CSEARCH to empty.
  for (const std::string word : {" ", "", " \t\r\n "}) {
    SCOPED_TRACE(word);
    World w;
    writePair(w, kOldAct, kNewAct);
    std::string temp4Before;
    w.windows.onOpen(shell::kSectionListWindow, [&](ScriptedWindows& s) {
      w.windows.onOpen(shell::kResultsWindow, [](ScriptedWindows& r) { r.press("B2"); });
      s.type("theft");
      s.press("B1");
      temp4Before = readBytes(w.dir / "temp4.dbf");
      w.windows.log.clear();
      s.type(word);
      s.press("B1");
      EXPECT_EQ(*w.state.CSEARCH, "");
      s.press("B3");
    });
    choosePair(w);
    // The section list is hidden with one progress step, then the hint is shown and the list is
    // shown again; no results window opens.
    EXPECT_EQ(w.windows.log, (Texts{"hide WDOCLAWSYMLIS", "progress", "message No Search Rubric Selected!",
                                    "show WDOCLAWSYMLIS", "release WDOCLAWSYMLIS", "show WDOCLAW", "show WDOCLAW",
                                    "show WDOCLAW"}));
    EXPECT_EQ(readBytes(w.dir / "temp4.dbf"), temp4Before);
  }
  // Without any typing, no temp4 or temp5 file is ever created.
  World w;
  writePair(w, kOldAct, kNewAct);
  w.windows.onOpen(shell::kSectionListWindow, [](ScriptedWindows& s) {
    s.press("B1");  // the box still holds its one blank
    s.press("B3");
  });
  choosePair(w);
  EXPECT_EQ(w.windows.count("message No Search Rubric Selected!"), 1);
  EXPECT_FALSE(w.store.FILEPRESENT("temp4.dbf"));
  EXPECT_FALSE(w.store.FILEPRESENT("temp5.dbf"));
}

TEST(Search, DeletedListRowsAreSearched) {
  World w;
  writePair(w, kOldAct, kNewAct);
  Seen seen;
  w.windows.onOpen(shell::kSectionListWindow, [&](ScriptedWindows& s) {
    // Marks the list row for IPC-378 deleted and closes the tables before the search reads them.
    w.store.USETABLE("barsymdb");
    w.store.GOTOROW(4);  // IPC-378:theft
    w.store.DELETEROW();
    w.store.CLOSEALLTABLES();
    w.windows.onOpen(shell::kResultsWindow, [&](ScriptedWindows& r) {
      seen.grid = r.gridRows();
      r.press("B2");
    });
    s.type("378");
    s.press("B1");
    s.press("B3");
  });
  choosePair(w);
  // The new act's copy of the entry repeats an earlier row and is dropped.
  EXPECT_EQ(seen.grid, (Texts{kOldHeader, kOldDots, "IPC-378:theft", "BNS-5:Offence defined in IPC-378", kNewHeader,
                              kNewDots}));
  // Row 5 of temp4 is the first old hit after the four leading rows, and it carries over the
  // deleted mark of the list row it was copied from.
  w.store.USETABLE("temp4");
  w.store.GOTOROW(5);
  EXPECT_EQ(text::trim(w.store.READFIELD("SYMPTOMS")), "IPC-378:theft");
  EXPECT_TRUE(w.store.ROWDELETED());
}

// CLAWCLAWSYMLISHS opens the section list only when barsymdb yields rows. The three failing calls
// (no table, a table with no rows, a locked table) each log a progress step and nothing else.
TEST(Search, SectionListWithoutRowsOpensNoWindow) {
  World w;
  w.engine.CLAWCLAWSYMLISHS();  // no barsymdb at all
  w.store.MAKETABLE("barsymdb", {{"SYMPTOMS", 'C', 10, 0}});
  w.engine.CLAWCLAWSYMLISHS();  // no rows
  {
    // Held by another program: counts as no rows.
    w.store.CLOSEALLTABLES();
    testsupport::writeWideLawTable(w.store, "barsymdb", 10, {"IPC-1:x"});
    int fd = ::open((w.dir / "barsymdb.dbf").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    // The exclusive lock is taken on a separate descriptor and held through the engine call, and
    // it is released only at close.
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    w.engine.CLAWCLAWSYMLISHS();
    ::close(fd);
  }
  EXPECT_EQ(w.windows.log, (Texts{"progress", "progress", "progress"}));

  // Rows that are all blank still open the window, with an empty grid.
  w.store.CLOSEALLTABLES();
  // Two rows that are empty or only blanks.
  testsupport::writeWideLawTable(w.store, "barsymdb", 10, {"", "   "});
  Texts grid{"not seen"};
  w.windows.onOpen(shell::kSectionListWindow, [&](ScriptedWindows& s) {
    grid = s.gridRows();
    s.press("B3");
  });
  w.engine.CLAWCLAWSYMLISHS();
  EXPECT_TRUE(grid.empty());
}

}  // namespace
