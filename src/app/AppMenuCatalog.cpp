#include "app/AppMenuCatalog.h"

namespace {
using Target = AppMenuTarget;
constexpr Qt::KeyboardModifiers command = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers option = Qt::AltModifier;
constexpr Qt::KeyboardModifiers shift = Qt::ShiftModifier;
// The arrow keys' characters as the key layer writes them.
constexpr QChar leftArrow(0xF702);
constexpr QChar rightArrow(0xF703);

AppMenuItem action(const char* title, std::optional<AppMenuShortcut> shortcut, std::function<void(Target&)> perform) {
  return {AppMenuItem::Action{QString::fromUtf8(title), shortcut, std::move(perform)}};
}

AppMenuItem commandTemplate(const char* title, const char* text) {
  return {AppMenuItem::CommandTemplate{QString::fromUtf8(title), QString::fromUtf8(text), std::nullopt}};
}

AppMenuItem divider() { return {AppMenuItem::Divider{}}; }

AppMenuShortcut keys(char key, Qt::KeyboardModifiers modifiers) { return {QChar::fromLatin1(key), modifiers}; }
}  // namespace

QKeySequence AppMenuShortcut::keySequence() const {
  if (key == leftArrow) return QKeySequence(QKeyCombination(modifiers, Qt::Key_Left));
  if (key == rightArrow) return QKeySequence(QKeyCombination(modifiers, Qt::Key_Right));
  // A letter's key code is its upper case; Shift is carried by the modifiers alone.
  return QKeySequence(QKeyCombination(modifiers, Qt::Key(key.toUpper().unicode())));
}

QString AppMenuItem::title() const {
  return std::visit(
      [](const auto& item) -> QString {
        if constexpr (requires { item.title; }) {
          return item.title;
        } else {
          return {};
        }
      },
      kind);
}

const AppMenuSection& AppMenuSection::documents() {
  static const AppMenuSection section{
      QStringLiteral("file"),
      QStringLiteral("Documents"),
      {
          action("New Tab", keys('n', command), [](Target& t) { t.newTab(); }),
          action("Open…", keys('o', command), [](Target& t) { t.presentOpenPanel(); }),
          action("Save", keys('s', command), [](Target& t) { t.saveCurrentDocument(); }),
          action("Save PDF As…", std::nullopt, [](Target& t) { t.savePDFCopy(); }),
          action("Close Tab", keys('w', command), [](Target& t) { t.closeActiveTab(); }),
          action("Refresh Document", keys('r', command), [](Target& t) { t.refreshCurrentDocument(); }),
          action("Rename Current Tab…", keys('r', command | option), [](Target& t) { t.requestActiveTabRename(); }),
          divider(),
          {AppMenuItem::RecentDocuments{QStringLiteral("Open Recent"), 16}},
          divider(),
          action("Show Current Document in File Manager", std::nullopt,
                 [](Target& t) { t.revealCurrentDocumentInFinder(); }),
          commandTemplate("Open Target…", "open "),
          commandTemplate("Jump To Page…", "p "),
          divider(),
          action("Select Region…", keys('r', command | shift), [](Target& t) { t.startVisualRegionSelection(); }),
      }};
  return section;
}

const AppMenuSection& AppMenuSection::reading() {
  static const AppMenuSection section{
      QStringLiteral("view"),
      QStringLiteral("Reading"),
      {
          action("Speed Reader", std::nullopt, [](Target& t) { t.toggleSpeedReader(); }),
          action("Document Map", keys('m', command | shift), [](Target& t) { t.toggleDocumentMap(); }),
          action("Find", keys('f', command), [](Target& t) { t.openFind(); }),
          divider(),
          action("Toggle Theme", keys('t', command | option), [](Target& t) { t.toggleDarkMode(); }),
          action("Toggle Panel", keys('\\', command), [](Target& t) { t.toggleAgentPanel(); }),
          action("Previous Panel Tab", keys('[', command), [](Target& t) { t.cyclePanelTab(true); }),
          action("Next Panel Tab", keys(']', command), [](Target& t) { t.cyclePanelTab(false); }),
      }};
  return section;
}

const AppMenuSection& AppMenuSection::navigate() {
  static const AppMenuSection section{
      QStringLiteral("navigate"),
      QStringLiteral("Navigate"),
      {
          action("Next Tab", keys(']', command | shift), [](Target& t) { t.selectNextTab(); }),
          action("Previous Tab", keys('[', command | shift), [](Target& t) { t.selectPreviousTab(); }),
          divider(),
          action("Back", AppMenuShortcut{leftArrow, option}, [](Target& t) { t.goBack(); }),
          action("Forward", AppMenuShortcut{rightArrow, option}, [](Target& t) { t.goForward(); }),
          divider(),
          action("Next Page", keys(']', command | option), [](Target& t) { t.nextPage(); }),
          action("Previous Page", keys('[', command | option), [](Target& t) { t.previousPage(); }),
          commandTemplate("Go To Page…", "p "),
          divider(),
          action("Fit Width", std::nullopt, [](Target& t) { t.zoomToFitWidth(); }),
          action("Fit Page", std::nullopt, [](Target& t) { t.zoomToFitPage(); }),
          action("Zoom In", keys('=', command), [](Target& t) { t.zoomIn(); }),
          action("Zoom Out", keys('-', command), [](Target& t) { t.zoomOut(); }),
          action("Reset Zoom", keys('0', command), [](Target& t) { t.resetZoom(); }),
      }};
  return section;
}

const AppMenuSection& AppMenuSection::study() {
  static const AppMenuSection section{
      QStringLiteral("study"),
      QStringLiteral("Study"),
      {
          commandTemplate("Auto-scroll…", "autoscroll "),
          commandTemplate("Voice Narration…", "v "),
          commandTemplate("Quiz…", "quiz "),
          commandTemplate("Practice…", "practice "),
          commandTemplate("Fast Quiz…", "fastquiz "),
          action("Flashcards", std::nullopt, [](Target& t) { t.openFlashcardLibrary(); }),
          action("Flashcard Review", std::nullopt, [](Target& t) { t.startFlashcardReview(); }),
          action("Voice Panel", keys('v', Qt::NoModifier), [](Target& t) { t.playCurrentPageVoice(); }),
          action("Speak Selection or Page", keys('s', command | shift),
                 [](Target& t) {
                   // A selected page region is spoken from its recognised text, not the text selection.
                   if (t.hasSelectedRegion()) {
                     t.speakOCRTextForSelectedRegion();
                   } else {
                     t.speakSelectionOrPage();
                   }
                 }),
      }};
  return section;
}

const AppMenuSection& AppMenuSection::tools() {
  static const AppMenuSection section{
      QStringLiteral("tools"),
      QStringLiteral("Tools"),
      {
          commandTemplate("Export Markdown…", "markdown "),
          commandTemplate("Export PDF Slice…", "slice "),
          divider(),
          action("Select Region…", std::nullopt, [](Target& t) { t.startVisualRegionSelection(); }),
          action("Ask About Region (Ctrl+Shift+A)", std::nullopt,
                 [](Target& t) { t.attachSelectedRegionToCommandBar(); }),
          action("Copy Selected Region Image (Ctrl+Shift+C)", std::nullopt,
                 [](Target& t) { t.copySelectedRegionImage(); }),
          action("OCR Selected Region", keys('o', command | shift),
                 [](Target& t) { t.copyOCRTextForSelectedRegion(); }),
          // Its chord is the Study menu's Speak Selection or Page, which speaks a selected region.
          action("Speak OCR Region", std::nullopt, [](Target& t) { t.speakOCRTextForSelectedRegion(); }),
          action("Speed-Read Region (Ctrl+Shift+E)", std::nullopt,
                 [](Target& t) { t.readSelectedRegionWithSpeedReader(); }),
          divider(),
          commandTemplate("Add Comment…", "comment "),
          action("Export Comments", std::nullopt, [](Target& t) { t.copyComments(); }),
          divider(),
          // The key desktop applications open their settings with, as the activity bar's gear says.
          action("Settings", keys(',', command), [](Target& t) { t.openSettings(); }),
          action("Hotkeys", std::nullopt, [](Target& t) { t.toggleHotkeysSheet(); }),
          action("Clear State", std::nullopt, [](Target& t) { t.clearAllStateFromCommand(); }),
      }};
  return section;
}

QList<const AppMenuSection*> AppMenuSection::all() {
  return {&documents(), &reading(), &navigate(), &study(), &tools()};
}
