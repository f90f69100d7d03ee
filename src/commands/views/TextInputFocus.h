#pragma once

class KeymapRegistry;
class QWidget;

// The one test of whether typed keys belong to a text field: the keymap registry, the reading keys
// and the menus' bare-key shortcuts all ask it. Main thread only.
namespace TextInputFocus {

// Whether key input to `widget` goes to a text field: the widget or one of at most seven parents
// is a line edit, a spin box, an editable text edit, plain-text edit or combo box, or a widget with
// input methods on (a web page's view turns them on exactly while an editable element has the
// focus).
bool isTextInputResponder(const QWidget* widget);

// The same for the application's focus widget.
bool focusTakesText();

// Makes the registry ask `focusTakesText`.
void install(KeymapRegistry& registry);

}  // namespace TextInputFocus
