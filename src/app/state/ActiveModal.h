#pragma once

// The one modal shown over the window (no modal is an empty optional where it is held).
enum class ActiveModal {
  speedReader,
  autoScroll,
  documentMap,
  quiz,
  passageThread,
  settings,
  hotkeys,
  statusHistory,
  recentLibrary,
  xray,
};
