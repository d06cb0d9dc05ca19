/*
 * Builds the descriptions of the program's three windows from the application state and the moment
 * passed in. Small helpers fill one ControlSpec each for pictures, labels, buttons and the grid,
 * and each window function lists its controls in creation and focus order. Dates, picture file
 * names, the table name and the grid's rows are copied into the spec when it is built. A spec
 * therefore shows only the values it was built with, and a window must be built again to show
 * newer ones.
 */
#include "shell/window_layouts.h"

#include "base/clock.h"

namespace shell {

namespace {

// The same colour as WindowSpec's default background; pictures and the table-name label use it as
// their back colour.
constexpr Rgb kBackground{100, 149, 237};
// The back colour labels get unless a caller gives another.
constexpr Rgb kLabelBack{245, 235, 176};
constexpr Rgb kBlack{0, 0, 0};
// The back colour of the "Master" picture in all three windows.
constexpr Rgb kPureBlue{0, 0, 255};

// For pictures, this box is the one the picture is fitted into.
void place(ControlSpec& c, int left, int top, int w, int h) {
  c.left = left;
  c.top = top;
  c.width = w;
  c.height = h;
}

// A picture sets no text, font or fore colour; the file name is kept as given, relative to the
// working directory.
ControlSpec picture(std::string name, int left, int top, int w, int h, std::string file, Rgb back,
                    std::string tooltip) {
  ControlSpec c;
  c.name = std::move(name);
  c.kind = ControlKind::Picture;
  place(c, left, top, w, h);
  c.pictureFile = std::move(file);
  c.back = back;
  c.tooltip = std::move(tooltip);
  return c;
}

// Every label is drawn in black. Its empty tooltip and the kLabelBack back colour are the
// defaults.
ControlSpec label(std::string name, int left, int top, int w, int h, std::string text, FontSpec font,
                  Rgb back = kLabelBack, bool centred = false, std::string tooltip = {}) {
  ControlSpec c;
  c.name = std::move(name);
  c.kind = ControlKind::Label;
  place(c, left, top, w, h);
  c.text = std::move(text);
  c.font = std::move(font);
  c.back = back;
  c.fore = kBlack;
  c.centred = centred;
  c.tooltip = std::move(tooltip);
  return c;
}

// A button leaves back and fore unset, so it takes the system's colours. An empty font family
// falls back to the window's default font.
ControlSpec button(std::string name, int left, int top, int w, int h, std::string text, FontSpec font,
                   Action action) {
  ControlSpec c;
  c.name = std::move(name);
  c.kind = ControlKind::Button;
  place(c, left, top, w, h);
  c.text = std::move(text);
  c.font = std::move(font);
  c.action = action;
  return c;
}

// The grid is always named "GridPL" and sits at 50,135, 700 wide; only its height differs. A null
// rows pointer leaves the grid empty. Otherwise the rows are copied, so later changes to the
// state's rows do not reach this spec.
ControlSpec grid(int height, std::string header, Rgb back, const engine::GridRows* rows, Action action) {
  ControlSpec c;
  c.name = "GridPL";
  c.kind = ControlKind::Grid;
  place(c, 50, 135, 700, height);
  c.text = std::move(header);
  c.font = {"CONSOLAS", 12, true};
  c.back = back;
  if (rows) c.rows = *rows;
  c.action = action;
  return c;
}

// A leading blank, then the date as the state formats it; the weekday goes into the label's
// tooltip.
std::string dateLabel(const engine::AppState& state, const base::DateTime& now) {
  return " Date: " + state.formatDate(now);
}

}  // namespace

// The main window's comparison buttons each carry their own action, and its Exit button carries
// RELEASETHISWINDOW.
WindowSpec mainWindowSpec(const engine::AppState& state, const base::DateTime& now) {
  WindowSpec w;
  w.name = kMainWindow;
  w.caption = "Tavrolin System";
  w.width = 800;
  w.height = 540;
  w.defaultFont = {"COOPER BLACK", 11, false};
  const FontSpec consolas10{"CONSOLAS", 10, true};
  const FontSpec consolas13{"CONSOLAS", 13, true};
  w.controls = {
      picture("Master", 15, 10, 100, 50, "Master.JPG", kPureBlue, "Dr.Orvath"),
      label("LABELREP2", 75, 10, 125, 23, dateLabel(state, now), consolas10, kLabelBack, false,
            base::weekdayName(now)),
      label("LABELREP3", 240, 10, 340, 23, "Tavrolin System", {"COOPER BLACK", 14, true}, kLabelBack, true),
      label("LABELREP4", 650, 10, 100, 23, " Version: 10", consolas10),
      picture("patcas", 620, 45, 150, 100, state.PATIMAGE + ".JPG", kBackground, "Tavrolin System"),
      picture("P58", 600, 70, 180, 180, "P58.jpg", kBackground, "Tavrolin Software"),
      label("CCL1", 240, 80, 340, 60, "Comparison Of Sections New and Previous Criminal Laws",
            {"Agency FB", 18, true}, kLabelBack, true),
      button("B1", 100, 175, 600, 40, "Highlights of Major Changes in Laws", consolas13, Action::PDFSHOW),
      button("B2", 100, 235, 600, 40, "IPC 1860 Vs. The Bharatiya Nyaya Sanhita 2023", consolas13, Action::IPCBNS),
      button("B3", 100, 305, 600, 40, "CrPC 1973 Vs. The Bharatiya Nagarik Suraksha Sanhita 2023", consolas13,
             Action::CRPCBNSS),
      button("B4", 100, 375, 600, 40, "IEA 1872 Vs. The Bharatiya Sakshya Adhiniyam 2023", consolas13,
             Action::IEABSA),
      button("B5", 300, 450, 200, 30, "Exit", {"CONSOLAS", 14, true}, Action::RELEASETHISWINDOW),
  };
  return w;
}

// In the section list window, the search word is typed into the text box, Search Rubrics reads it,
// and the grid lists what was found.
WindowSpec sectionListWindowSpec(const engine::AppState& state, const base::DateTime& now) {
  WindowSpec w;
  w.name = kSectionListWindow;
  w.caption = "Legal  Expert System";
  w.width = 800;
  w.height = 520;
  w.defaultFont = {"CONSOLAS", 11, false};
  const FontSpec consolas10{"CONSOLAS", 10, true};
  const FontSpec consolas12{"CONSOLAS", 12, true};
  // No helper makes text boxes, so this one is filled by hand. Its empty font family gives it the
  // window's default font.
  ControlSpec search;
  search.name = "text1";
  search.kind = ControlKind::TextBox;
  place(search, 300, 45, 210, 24);
  search.text = " ";
  w.controls = {
      picture("Master", 15, 10, 100, 50, "Master.JPG", kPureBlue, "India, That is Bharat"),
      label("PAINLAB1", 75, 10, 125, 23, dateLabel(state, now), consolas10, kLabelBack, false,
            base::weekdayName(now)),
      label("PAINLAB2", 240, 10, 340, 23, "   Legal  Expert System", {"WIDE LATIN", 12, false}),
      label("PAINLAB3", 650, 10, 100, 23, "  Version: 10 ", consolas10),
      label("LABELPL1", 150, 105, 500, 22, " " + state.NAMEDB, {"AGENCY FB", 16, true}, kBackground, true),
      picture("patcas", 640, 45, 150, 80, state.PATIMAGE + ".JPG", kBackground, "Symptoms Select"),
      search,
      button("B1", 300, 75, 210, 22, "Search Rubrics", consolas12, Action::SEARCHCLAWVIEWHEADHS),
      button("B3", 600, 460, 100, 22, " Exit ", consolas12, Action::PLQUIT),
      button("B5", 100, 460, 150, 22, " Dictionaries", consolas12, Action::None),
      grid(320, "Sections-Articles-Input Search Word above and Click Search Rubrics", {240, 255, 240}, state.AROWSPL,
           Action::CLAWSYMLISTSHOWHS),
  };
  return w;
}

// The results window shows the same state rows as the section list window under another header,
// with its own actions for Save List and the grid.
WindowSpec resultsWindowSpec(const engine::AppState& state, const base::DateTime& now) {
  WindowSpec w;
  w.name = kResultsWindow;
  w.caption = "Legal Quellmark System";
  w.width = 800;
  w.height = 520;
  w.defaultFont = {"CONSOLAS", 11, false};
  const FontSpec consolas10{"CONSOLAS", 10, true};
  const FontSpec consolas12{"CONSOLAS", 12, true};
  w.controls = {
      picture("Master", 15, 10, 100, 50, "Master.JPG", kPureBlue, "India, That is Bharat"),
      label("L1", 75, 10, 125, 23, dateLabel(state, now), consolas10, kLabelBack, false, base::weekdayName(now)),
      label("L2", 240, 10, 340, 23, "   Legal Quellmark System", consolas12),
      label("L3", 650, 10, 100, 23, " Version: 10", consolas10),
      label("L4", 50, 85, 700, 22, state.NAMEDB, {"COOPER BLACK", 12, false}, {255, 255, 0}, true),
      picture("patcas", 640, 45, 150, 80, state.PATIMAGE + ".JPG", kBackground, "Rubrics Select"),
      button("B1", 100, 460, 180, 22, "Save List", consolas12, Action::SAVECRLAWS),
      button("B2", 500, 460, 180, 22, "Exit", consolas12, Action::PLQUIT),
      grid(310, "Retrieved Rubrics", {145, 235, 176}, state.AROWSPL, Action::HELPEDLISTSHOWHEADHSCLAWS),
  };
  return w;
}

}  // namespace shell
