/*
 * Supplies the rows of the keyboard reference as one constant list built on first use. The rows
 * are typed with one set of modifier names, then a copy is made in which the key text has gone
 * through ShortcutNotation, and that copy is what callers get. Nothing here binds a key: a
 * shortcut changed elsewhere leaves its row as it was, so the text has to be changed by hand too.
 */
#include "commands/HotkeyItems.h"

#include "platform/desktop/ShortcutNotation.h"

// The function-local static is initialised by the lambda on the first call, once even if threads
// race there; later calls return the same object. The reference stays valid until static objects
// are destroyed at exit, so callers may keep it without copying.
const QList<HotkeyItem>& hotkeyItems() {
  // Written as designed, with the design's modifier names; shown as Linux writes the chords.
  static const QList<HotkeyItem> items = [] {
    // Each row gives id, key and description in the member order of HotkeyItem; all three are
    // strings, so swapped values would still compile. A chord may stand in two rows, as
    // Cmd+Shift+S does, since nothing here looks rows up by key.
    const QList<HotkeyItem> designed = {
        {"focus_cmd", ":", "Focus command bar"},
        {"esc", "Esc", "Close modal / blur command bar"},
        {"toggle_panel", "p", "Toggle side panel"},
        {"toggle_left_sidebar", "o", "Toggle left activity panel"},
        // The panel tabs cycle with Cmd+[ and Cmd+]; with Shift the keys move between documents.
        {"cycle_tabs", "Cmd+[ / ]", "Cycle panel tabs"},
        {"page_hl", "h / l / <- / ->", "Previous / next page"},
        {"scroll_jk", "j / k", "Scroll down / up"},
        {"scroll_du", "d / u", "Scroll down / up (large)"},
        {"panel_scroll", "n / m", "Scroll side panel down / up"},
        {"space", "Space / Shift+Space", "Page down / up"},
        {"fit", "w / e / r", "Read (fit width) / Read + Notes (leave rail room) / Research (fit page)"},
        {"zoom", "Cmd+= / - / 0", "Zoom in / out / reset"},
        {"top", "gg", "Jump to top"},
        {"jump", ":30", "Jump directly to page 30"},
        {"speedreader", ":speedreader", "Speed reader (current page default)"},
        {"voice_sync_sr", "Cmd+Shift+Option+S", "Voice-synced speed reader (narration drives the words)"},
        {"autoscroll", ":autoscroll 1.2", "Open auto-scroll in pages/min"},
        {"autoscroll_keys", "j / k / Space", "Auto-scroll slower, faster, play/pause"},
        {"quiz", ":quiz", "Quiz (current page default)"},
        {"practice", ":practice", "Continuous practice (same options as quiz)"},
        {"quiz_keys", "1-4 / Enter / b / y / Space / h / r / x",
         "Quiz answer, next, previous, retry, live voice, hint, source, exit"},
        {"agent_voice", "Option+Shift", "Toggle live voice for quiz or agent"},
        {"agent_push_to_talk", "Control+Option", "Hold to talk to the agent, release to submit"},
        {"voice", ":v", "Voice (current page default)"},
        {"voice_play", "v", "Open / close voice panel for selection or page"},
        {"region_select", "Cmd+Shift+R / :region", "Select a PDF region"},
        {"tab_rename", "Cmd+Option+R", "Rename current tab"},
        {"region_copy", "Cmd+Shift+C", "Copy selected region image"},
        {"region_ocr", "Cmd+Shift+O / :ocr", "OCR selected region and copy text"},
        {"region_ask", "Cmd+Shift+A", "Attach selected region to the command bar"},
        {"region_speak", "Cmd+Shift+S", "Speak selected region (OCR)"},
        {"region_read", "Cmd+Shift+E", "Speed-read selected region"},
        {"region_mark", "Cmd+M", "Mark selected region as an annotation"},
        {"voice_speak_now", "Cmd+Shift+S", "Speak selected text, selected region OCR, or current page"},
        {"voice_panel", "Space / g / - / + / Esc", "Voice play, use cached or generate, speed, close"},
        {"close_tab", "x", "Close current tab"},
        {"flashcards", "c", "Toggle flashcards"},
        {"add_thread", "Cmd+Shift+T", "Add a passage thread from the current text selection"},
        {"chips", "q", "Toggle question chips (a tap opens the question as a passage thread)"},
        {"thread_card", "Esc / Cmd+J / Cmd+D / Cmd+Shift+Delete",
         "Thread card: close, jump to passage, resolve thread, clear messages"},
    };
    QList<HotkeyItem> shown;
    // Only the key text is converted; id and description pass unchanged, and appending in turn
    // keeps the row order.
    for (const HotkeyItem& item : designed) {
      shown.append({item.id, ShortcutNotation::linuxLabel(item.key), item.description});
    }
    return shown;
  }();
  return items;
}
