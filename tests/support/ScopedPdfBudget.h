#pragma once

#include "platform/pdf/PdfWorkBudget.h"

#include <chrono>

// A share of the PDF engine's budgets set for one test, and put back to its default when the
// object goes: limits apply to the runs under way too, so a test makes a page heavy or light at
// the moment it chooses.
class ScopedPdfBudget {
 public:
  ScopedPdfBudget(PdfWorkBudget::Share share, PdfWorkBudget::Limits limits) : share_(share) { set(limits); }
  ~ScopedPdfBudget() { set(PdfWorkBudget::defaultLimits(share_)); }
  ScopedPdfBudget(const ScopedPdfBudget&) = delete;
  ScopedPdfBudget& operator=(const ScopedPdfBudget&) = delete;

  void set(PdfWorkBudget::Limits limits) const { PdfWorkBudget::setLimits(share_, limits); }
  // Time enough that only the test ends the run, with the default memory.
  static PdfWorkBudget::Limits endless(PdfWorkBudget::Share share) {
    return {std::chrono::hours(1), PdfWorkBudget::defaultLimits(share).memoryBytes};
  }
  // Past its time at once.
  static PdfWorkBudget::Limits noTime(PdfWorkBudget::Share share) {
    return {std::chrono::milliseconds(0), PdfWorkBudget::defaultLimits(share).memoryBytes};
  }

 private:
  PdfWorkBudget::Share share_;
};
