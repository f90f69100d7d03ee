#pragma once

#include "speed_reader/SpeedReaderRuntime.h"

#include <QString>

#include <optional>

class DocumentViewportController;

// Starts speed-reading sessions: on a page range of the open document (the ":speedreader"
// command and the actions that open the reader on pages) or on a given text (a selection or a
// recognised region). A start fills the speed-reader store, shows the reader and reports how
// many units are ready; a failed start reports why and changes nothing else. Main thread only.
class SpeedReaderController {
 public:
  static constexpr const char* usageMessage = "Usage: :speedreader [p|page|a|all|start-end] [--wpm N]";

  // What an argument text asks for: 1-based pages and the rate.
  struct Arguments {
    int firstPage = 1;
    int lastPage = 1;
    int wpm = 320;

    bool operator==(const Arguments&) const = default;
  };

  // The current page comes from `viewport` (the application's one by default).
  explicit SpeedReaderController(DocumentViewportController* viewport = nullptr);

  // `arguments`: the command's text after its name, possibly empty (the current page).
  void start(const QString& arguments, const SpeedReaderRuntime& runtime) const;
  // `page`: the 1-based page the text comes from, if known. The rate is kept within 120...900.
  void start(const QString& text, const QString& label, std::optional<int> page, int wpm,
             const SpeedReaderRuntime& runtime) const;

  // "[p|page|a|all|N|N-M] [--wpm N|--wpm=N]" in any order, pieces separated by spaces: one range
  // at most, and one is required unless the text is empty (the current page at 320). Rates are
  // kept within 120...900 and pages within 1...pageCount. None when the text does not read.
  static std::optional<Arguments> parseArguments(const QString& text, int pageCount, int currentPage);

 private:
  DocumentViewportController& viewport_;
};
