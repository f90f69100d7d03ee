#pragma once

#include "base/StoredEnum.h"

// Tab of the left document panel.
enum class LeftSidebarTab { files, search, outline };

template <>
struct StoredEnumCases<LeftSidebarTab> {
  static constexpr std::array<std::pair<LeftSidebarTab, std::string_view>, 3> cases{{
      {LeftSidebarTab::files, "files"},
      {LeftSidebarTab::search, "search"},
      {LeftSidebarTab::outline, "outline"},
  }};
};
