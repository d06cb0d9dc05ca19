#include "platform/fonts.h"

#include <QFontDatabase>
#include <QStringList>

namespace platform {

namespace {

bool installed(const QString& family) {
  // The family list is read once, on the first call, and kept for the program's life, so fonts
  // installed later are not seen.
  static const QStringList families = QFontDatabase::families();
  return families.contains(family, Qt::CaseInsensitive);
}

}  // namespace

QFont fontFor(const shell::FontSpec& spec, const QFont& inherited) {
  if (spec.family.empty()) return inherited;
  const QString family = QString::fromStdString(spec.family);
  QFont f(family);
  f.setPointSize(spec.points);
  f.setBold(spec.bold);
  if (installed(family)) return f;
  struct Substitute {
    const char* family;
    const char* with;
    QFont::StyleHint hint;
    int stretch;
    bool heavy;
  };
  static const Substitute substitutes[] = {
      {"Consolas", "DejaVu Sans Mono", QFont::Monospace, 91, false},
      {"Cooper Black", "DejaVu Serif", QFont::Serif, 100, true},
      {"Agency FB", "DejaVu Sans", QFont::SansSerif, 72, false},
      {"Wide Latin", "DejaVu Serif", QFont::Serif, 150, true},
  };
  for (const Substitute& s : substitutes) {
    if (family.compare(QLatin1String(s.family), Qt::CaseInsensitive) != 0) continue;
    f.setFamily(QString::fromLatin1(s.with));
    f.setStyleHint(s.hint);
    f.setStretch(s.stretch);
    if (s.heavy) f.setWeight(QFont::Black);
    break;
  }
  return f;
}

}  // namespace platform
