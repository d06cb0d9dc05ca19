#pragma once
// The application state: the named values through which the procedures hand results on.
// Plain data without a toolkit: the engine reads and writes it, the shell fills and shows it.

#include <string>
#include <vector>

#include "base/clock.h"

namespace engine {

enum class DateOrder { MonthFirst, DayFirst };

// A number as two digits, as dates and times are written: 7 -> "07", 2025 -> "25".
inline std::string twoDigits(int v) {
  std::string s = std::to_string(v % 100);
  return s.size() < 2 ? "0" + s : s;
}

// Grid rows: one text per row, since every grid has a single column.
using GridRows = std::vector<std::string>;

struct AppState {
  // The statute pair, set by a selector.
  std::string DBNAM1, DBNAM2, NAMEDB, NAMEDC, NAMEDD, FILENAM1, FILENAM2;
  // The chosen entry of the results window.
  std::string SRNAME;
  // Base name of each window's `patcas` picture; never changed.
  std::string PATIMAGE;

  // Run-wide settings.
  DateOrder dateOrder = DateOrder::MonthFirst;
  bool fourDigitYears = false;

  // Shorter-lived values: present only while their owner runs (see Scoped below).
  std::string* CSEARCH = nullptr;
  GridRows* AROWSPL = nullptr;

  // A date in the order in force: "mm/dd/yyyy" or "dd/mm/yyyy" (two-digit years when off).
  std::string formatDate(const base::DateTime& d) const {
    std::string year = fourDigitYears ? std::to_string(d.year) : twoDigits(d.year);
    std::string dd = twoDigits(d.day), mm = twoDigits(d.month);
    return dateOrder == DateOrder::DayFirst ? dd + "/" + mm + "/" + year : mm + "/" + dd + "/" + year;
  }
};

// Owns a shorter-lived value for the length of its owner procedure: it comes into being on
// entry, hides an outer value of the same name meanwhile, and is discarded on return.
template <typename T>
class Scoped {
 public:
  Scoped(T*& slot, T initial = T{}) : slot_(slot), value_(std::move(initial)), outer_(slot) { slot_ = &value_; }
  ~Scoped() { slot_ = outer_; }
  Scoped(const Scoped&) = delete;
  Scoped& operator=(const Scoped&) = delete;
  T& operator*() { return value_; }
  T* operator->() { return &value_; }

 private:
  T*& slot_;
  T value_;
  T* outer_;
};

}  // namespace engine
