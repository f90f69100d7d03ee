#pragma once

#include "base/StoredEnum.h"

// Tab of the study panel; the order of the cases is the order tab cycling follows.
enum class SidePanelTab { quiz, audio, threads, progress };

template <>
struct StoredEnumCases<SidePanelTab> {
  static constexpr std::array<std::pair<SidePanelTab, std::string_view>, 4> cases{{
      {SidePanelTab::quiz, "quiz"},
      {SidePanelTab::audio, "audio"},
      {SidePanelTab::threads, "threads"},
      {SidePanelTab::progress, "progress"},
  }};
};
