#pragma once

#include "base/StoredEnum.h"

// Where search is shown: a floating find bar over the document, or inside the left sidebar.
enum class SearchPresentation { overlay, sidebar };

template <>
struct StoredEnumCases<SearchPresentation> {
  static constexpr std::array<std::pair<SearchPresentation, std::string_view>, 2> cases{{
      {SearchPresentation::overlay, "overlay"},
      {SearchPresentation::sidebar, "sidebar"},
  }};
};
