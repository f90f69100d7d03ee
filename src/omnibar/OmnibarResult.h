#pragma once

#include "commands/CommandPaletteItem.h"
#include "live/records/LiveSessionSummary.h"
#include "narration/records/PersistedVoiceSession.h"
#include "xray/XRayEntry.h"

#include <QString>

#include <optional>
#include <variant>

// One row of the omnibar: what it shows and, in its payload, what choosing it does. Rows are
// rebuilt from the stores at every keystroke and replace the list as a whole; the id tells rows
// apart within one list (a kind prefix and a key: "file:" + path, "page-jump:" + n, ...).
struct OmnibarResult {
  // Runs the palette command: with an argument the text becomes ":" + key + " " and the field
  // stays for it, else ":" + key is submitted at once.
  struct Command {
    CommandPaletteItem item;
  };
  // Put into the command text the way a completion is applied; the field keeps the focus. A row
  // of a ":open" listing that names a file carries its path: Return opens that file.
  struct Parameter {
    CommandPaletteItem item;
    std::optional<QString> file = std::nullopt;
  };
  // An absolute path, a web address or an app URL, opened through the document controller.
  struct Target {
    QString target;
  };
  // A 0-based page index of the open document (the row for typed page 12 carries 11).
  struct Page {
    int index = 0;
  };
  // Shows the page of the entry's first mention and makes it the X-Ray store's active entry.
  struct Concept {
    XRayEntry entry;
  };
  // Loads the saved narration into the player.
  struct VoiceAudio {
    PersistedVoiceSession session;
  };
  // Opens the live session's folder for replay.
  struct LiveAudio {
    LiveSessionSummary session;
  };
  // Submits the typed text as a question.
  struct Ask {};
  // Status rows (a search running, no matches, a page outside the document): choosing one
  // changes nothing.
  struct Invalid {};

  using Payload = std::variant<Command, Parameter, Target, Page, Concept, VoiceAudio, LiveAudio, Ask, Invalid>;

  QString id;
  QString title;
  QString detail;
  // A symbol name, mapped to an icon by platform/Symbols.
  QString icon;
  // Upper-case words or a page label at the trailing edge; none when the row has none.
  std::optional<QString> badge;
  Payload payload = Invalid{};

  template <typename Case>
  bool is() const {
    return std::holds_alternative<Case>(payload);
  }
  template <typename Case>
  const Case* as() const {
    return std::get_if<Case>(&payload);
  }
};
