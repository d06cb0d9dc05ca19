// Builds the sample working directory: the six law tables from our sample acts, the two
// pictures of the main window and the highlights document.
//
//   make_sample_workdir OUTPUT_DIR ACTS_DIR
//
// Writes only into OUTPUT_DIR. Runs without a display (offscreen platform).

#include <QBuffer>
#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QPen>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <cstdio>
#include <stdexcept>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/failure.h"
#include "tables/table_store.h"

namespace {

namespace fs = std::filesystem;

// One act: the text file read from ACTS_DIR, the table it becomes in OUTPUT_DIR, and the value
// that every row of that table gets in its ORGAN field.
struct Act {
  const char* textFile;
  const char* table;
  const char* organ;  // the act's name as the extraction report prints it
};

// Acts are written in this order, each to its own table; a text file that cannot be read stops the
// run at that act, with the earlier tables already written.
constexpr Act kActs[] = {
    {"ipc.txt", "bract3", "INDIAN PENAL CODE, 1860"},
    {"bns.txt", "dact3249", "BHARATIYA NYAYA SANHITA, 2023"},
    {"crpc.txt", "bract4", "CODE OF CRIMINAL PROCEDURE, 1973"},
    {"bnss.txt", "dact3248", "BHARATIYA NAGARIK SURAKSHA SANHITA, 2023"},
    {"iea.txt", "bract5", "INDIAN EVIDENCE ACT, 1872"},
    {"bsa.txt", "dact3250", "BHARATIYA SAKSHYA ADHINIYAM, 2023"},
};

// One element per printed line; a final line break does not start another line.
std::vector<std::string> readLines(const fs::path& file) {
  // Read as raw bytes so the text comes through unchanged; a CR before a line break is taken off
  // by hand below.
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<std::string> lines;
  std::string::size_type start = 0;
  // For the bytes a, CR, LF, b, LF this yields "a" and "b": after the last LF, start equals the
  // size and the loop ends, so no empty third line appears; two LFs in a row give an empty line
  // between, and an empty file gives no lines at all.
  while (start < bytes.size()) {
    auto end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(start, end - start);
    // Only one trailing CR is removed, so CRLF and LF files give the same lines.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    // With no line break left, end is the size, so start passes it and the loop stops.
    start = end + 1;
  }
  return lines;
}

void writeLawTables(const fs::path& out, const fs::path& actsDir) {
  base::SystemClock clock;
  tables::TableStore store(out, clock);
  // Every table gets the same two character fields, 254 and 100 wide.
  const std::vector<tables::FieldDef> layout = {{"SYMPTOMS", 'C', 254, 0}, {"ORGAN", 'C', 100, 0}};
  for (const Act& act : kActs) {
    const auto lines = readLines(actsDir / act.textFile);
    // The table is made and then selected before any row is appended; each text line becomes one
    // row holding the line and the act's name.
    store.MAKETABLE(act.table, layout);
    store.USETABLE(act.table);
    for (const auto& line : lines) {
      store.APPENDROW();
      store.WRITEFIELD("SYMPTOMS", line);
      store.WRITEFIELD("ORGAN", act.organ);
    }
    // Closed after each act, before the next table is made; the printed count is the number of
    // rows appended.
    store.CLOSEALLTABLES();
    std::printf("%s.dbf: %zu lines of %s\n", act.table, lines.size(), act.textFile);
  }
}

// Files are written by their bytes: Qt cannot name a path whose bytes are not UTF-8.
void writeBytes(const fs::path& file, const QByteArray& data) {
  // Truncates any existing file. The stream state is checked only after close, so a failed open,
  // write or flush all end in the same error.
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(data.constData(), data.size());
  out.close();
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

// Pure black is the window's see-through colour, so the backgrounds are exactly (0,0,0).
// Quality 100 keeps flat black blocks black after compression.
void saveJpeg(const QImage& image, const fs::path& file) {
  // Encoded into memory first, so the file itself is written through writeBytes with its path kept
  // as bytes.
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  // A failed encode is reported under the file's name before any file is touched.
  if (!image.save(&buffer, "JPG", 100)) throw std::runtime_error("cannot write " + file.string());
  writeBytes(file, data);
}

// The scales of justice on a roundel, 300 x 150.
QImage drawMaster() {
  QImage img(300, 150, QImage::Format_RGB32);
  img.fill(QColor(0, 0, 0));
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);

  p.setPen(QPen(QColor(250, 214, 110), 4));
  p.setBrush(QColor(120, 20, 30));
  // A roundel of radius 68 centred at (150, 75) spans y = 7 to 143, inside the 150-pixel height,
  // so the black edges stay untouched.
  p.drawEllipse(QPointF(150, 75), 68, 68);

  const QColor gold(255, 222, 120);
  p.setPen(QPen(gold, 5, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(150, 30), QPointF(150, 118));  // pillar
  p.drawLine(QPointF(104, 44), QPointF(196, 44));   // beam
  p.drawLine(QPointF(128, 120), QPointF(172, 120));  // foot
  p.setBrush(gold);
  // A knob capping the pillar, whose top end is at y = 30.
  p.drawEllipse(QPointF(150, 28), 5, 5);

  // Two pans, each hanging on two cords.
  p.setPen(QPen(gold, 2));
  // Pans hang at x = 110 and 190, inside the beam's ends at 104 and 196. Each pan is the lower
  // half of a 40 x 24 ellipse centred at (x, 84), closed by its top chord, and the cords meet its
  // rim at x - 16 and x + 16.
  for (const double x : {110.0, 190.0}) {
    p.drawLine(QPointF(x, 44), QPointF(x - 16, 84));
    p.drawLine(QPointF(x, 44), QPointF(x + 16, 84));
    QPainterPath pan;
    pan.moveTo(x - 20, 84);
    pan.arcTo(QRectF(x - 20, 72, 40, 24), 180, 180);
    pan.closeSubpath();
    p.drawPath(pan);
  }
  p.end();
  return img;
}

// A bound statute book, 360 x 360.
QImage drawP58() {
  QImage img(360, 360, QImage::Format_RGB32);
  img.fill(QColor(0, 0, 0));
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);

  // Pages seen from the fore-edge, then the cover over them.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(245, 238, 220));
  // The page block is drawn first and the cover over it: the cover ends at x = 280 while the pages
  // reach 292, so only their right edge and the lines at x = 284 to 290 stay visible.
  p.drawRoundedRect(QRectF(92, 58, 200, 250), 6, 6);
  p.setPen(QPen(QColor(200, 190, 170), 1));
  for (int y = 66; y < 300; y += 6) p.drawLine(QPointF(284, y), QPointF(290, y));

  p.setPen(QPen(QColor(60, 10, 10), 2));
  p.setBrush(QColor(128, 24, 28));
  p.drawRoundedRect(QRectF(70, 46, 210, 262), 8, 8);
  p.setBrush(QColor(96, 16, 20));
  // A darker strip 30 pixels wide over the cover's left edge.
  p.drawRect(QRectF(70, 46, 30, 262));  // spine

  const QColor gold(236, 196, 90);
  p.setPen(QPen(gold, 3));
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRectF(114, 70, 148, 214));
  // Rules at y = 96 and 258 sit above the title, which starts at 110, and below the years, which
  // end at 244.
  for (const double y : {96.0, 258.0}) p.drawLine(QPointF(124, y), QPointF(252, y));

  // Pixel sizes here are image pixels; the family is asked for by name and Qt substitutes another
  // if it is absent.
  QFont title(QStringLiteral("DejaVu Serif"));
  title.setPixelSize(26);
  title.setBold(true);
  p.setFont(title);
  p.setPen(gold);
  p.drawText(QRectF(114, 110, 148, 40), Qt::AlignCenter, QStringLiteral("LAW"));
  title.setPixelSize(15);
  p.setFont(title);
  p.drawText(QRectF(114, 150, 148, 60), Qt::AlignCenter, QStringLiteral("CRIMINAL\nSTATUTES"));
  p.drawText(QRectF(114, 214, 148, 30), Qt::AlignCenter, QStringLiteral("1860 - 2023"));
  p.end();
  return img;
}

// One A4 page of the main changes, in our own words.
void writeHighlights(const fs::path& file) {
  // The PDF is built in memory and reaches the file only after the painter has ended without
  // error.
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  QPdfWriter pdf(&buffer);
  pdf.setPageSize(QPageSize(QPageSize::A4));
  pdf.setPageMargins(QMarginsF(18, 18, 18, 18), QPageLayout::Millimeter);
  pdf.setResolution(300);
  pdf.setTitle(QStringLiteral("Highlights of Major Changes in Laws"));
  pdf.setCreator(QStringLiteral("make_sample_workdir"));

  QPainter p;
  if (!p.begin(&pdf)) throw std::runtime_error("cannot write " + file.string());
  // The page rectangle is in device units at the writer's resolution, inside the margins.
  const QRectF page(QPointF(0, 0), QSizeF(pdf.width(), pdf.height()));
  // Device units per point: 300 / 72 is about 4.17, so the 10.5-point body becomes 43 pixels, the
  // 18-point heading 75 and the 9-point note 37.
  const double pt = pdf.resolution() / 72.0;

  QFont heading(QStringLiteral("DejaVu Serif"));
  heading.setPixelSize(static_cast<int>(18 * pt));
  heading.setBold(true);
  QFont body(QStringLiteral("DejaVu Sans"));
  body.setPixelSize(static_cast<int>(10.5 * pt));
  QFont bodyBold = body;
  bodyBold.setBold(true);

  double y = 0;
  // Each paragraph is wrapped into the rest of the page below y, then y moves down by its measured
  // height plus the gap in points (a gap of 10 is about 42 units); nothing starts a second page.
  auto paragraph = [&](const QFont& font, const QString& text, double gapAfterPt) {
    p.setFont(font);
    const QRectF box(0, y, page.width(), page.height() - y);
    const QRectF used = p.boundingRect(box, Qt::TextWordWrap, text);
    p.drawText(box, Qt::TextWordWrap, text);
    y += used.height() + gapAfterPt * pt;
  };

  paragraph(heading, QStringLiteral("Highlights of Major Changes in the Criminal Laws"), 10);
  paragraph(body,
            QStringLiteral("Three new laws came into force on 1 July 2024 and took the place of the "
                           "old criminal laws:"),
            6);
  // The leading spaces indent each entry, and the line breaks in the text are kept as breaks.
  paragraph(body,
            QStringLiteral("    IPC 1860 replaced by the Bharatiya Nyaya Sanhita 2023 (BNS)\n"
                           "    CrPC 1973 replaced by the Bharatiya Nagarik Suraksha Sanhita 2023 (BNSS)\n"
                           "    Indian Evidence Act 1872 replaced by the Bharatiya Sakshya Adhiniyam "
                           "2023 (BSA)"),
            12);

  paragraph(bodyBold, QStringLiteral("Bharatiya Nyaya Sanhita"), 3);
  paragraph(body,
            QStringLiteral("- The sections are renumbered and regrouped: 358 sections instead of 511. "
                           "Murder is now section 101 and its punishment section 103 (formerly 300 and "
                           "302); theft is 303 (formerly 378); cheating is 318 (formerly 415 to 420).\n"
                           "- Offences against women and children are brought together in one chapter.\n"
                           "- New offences: organised crime, petty organised crime, terrorist act, "
                           "snatching, and murder by a mob on grounds such as caste or community.\n"
                           "- Sedition gives way to acts endangering the sovereignty, unity and "
                           "integrity of India.\n"
                           "- Community service becomes a punishment for some minor offences."),
            10);

  paragraph(bodyBold, QStringLiteral("Bharatiya Nagarik Suraksha Sanhita"), 3);
  paragraph(body,
            QStringLiteral("- Information of a cognizable offence may be given electronically and at "
                           "any police station, wherever the offence took place.\n"
                           "- A forensic expert visits the scene of offences punishable with seven "
                           "years or more; searches and seizures are recorded on video.\n"
                           "- Summons, evidence and hearings may use electronic means.\n"
                           "- A proclaimed offender who has fled may be tried in his absence.\n"
                           "- Time limits are set for many steps of investigation, trial and judgment."),
            10);

  paragraph(bodyBold, QStringLiteral("Bharatiya Sakshya Adhiniyam"), 3);
  paragraph(body,
            QStringLiteral("- Electronic and digital records are documents and may be primary "
                           "evidence.\n"
                           "- The certificate for electronic records follows a form in the Schedule; "
                           "old section 65B is now section 63.\n"
                           "- The rules on confessions to the police are gathered in section 23."),
            16);

  // The note keeps the body family but is italic and smaller.
  QFont note = body;
  note.setItalic(true);
  note.setPixelSize(static_cast<int>(9 * pt));
  paragraph(note,
            QStringLiteral("A short overview for the sample working directory. It is no statement "
                           "of the law; read the Acts themselves."),
            0);
  // Ending the painter finishes the PDF into the buffer; only then are the bytes written out.
  if (!p.end()) throw std::runtime_error("cannot write " + file.string());
  writeBytes(file, data);
}

}  // namespace

// Exits with 2 on wrong usage, 1 on any failure caught below, and 0 once every file is written.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s OUTPUT_DIR ACTS_DIR\n", argc > 0 ? argv[0] : "make_sample_workdir");
    return 2;
  }
  // Set before the application exists, so it runs with no display; the application object is
  // needed for fonts, painting and image encoding.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);

  try {
    const fs::path out = argv[1];
    const fs::path acts = argv[2];
    // Creates OUTPUT_DIR and any missing parents; the files follow in this order, so a failure
    // leaves those written before it in place.
    fs::create_directories(out);
    writeLawTables(out, acts);
    saveJpeg(drawMaster(), out / "Master.JPG");
    saveJpeg(drawP58(), out / "P58.jpg");
    writeHighlights(out / "highkey.pdf");
  } catch (const base::FatalError& e) {
    std::fprintf(stderr, "%s\n", e.message().c_str());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
