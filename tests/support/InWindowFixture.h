#pragma once

#include "app/AppState.h"
#include "app/ProactiveShellAdapter.h"
#include "app/XRayShellAdapter.h"
#include "app/views/AppMenuCommands.h"
#include "app/views/MainWindow.h"
#include "platform/pdf/views/PdfView.h"
#include "shell/views/RootView.h"
#include "shell/views/ViewSlots.h"
#include "support/ManualClockFixture.h"
#include "support/ScopedEnvironment.h"
#include "viewer/DocumentViewportController.h"
#include "viewer/DocumentViewportWebLink.h"
#include "viewer/views/DocumentStackView.h"

#include <QSize>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QAction;
class QWindow;

// What of the window a test composes; everything else is as the application composes it.
struct WindowParts {
  // What the document area holds: the document stack with its editor slot and its PDFs' links
  // followed, as in the application; the same showing web documents in the web engine and saved
  // places put back (without, a web document shows nothing and the engine is never started); a lone PDF view that
  // shows a PDF the moment it is opened; or nothing.
  enum class DocumentArea { stack, stackWithWebPages, pdfView, empty };

  QSize size{1200, 800};
  DocumentArea documentArea = DocumentArea::stack;
  // The question chips follow the page: each page turn has the page read for them.
  bool chips = false;
  // Waits until the window is active, which the menus' keys need; else until it is on screen (a
  // bare X server without a window manager activates no window).
  bool active = true;
  // Set (or, without a value, unset) before the state is made: the provider and the settings the
  // state reads from its environment.
  std::vector<std::pair<QString, std::optional<QString>>> environment;
  // Opened in this order once the window shows.
  QStringList documents;
};

// The window as the application composes it, over the real application state on the manual clock:
// the document area, the root view with every panel (the side column, the margin threads, the
// entity panel, the live pill, the assistant's modes, the selection strip and the window's events),
// the key routing and the menus. Dark, as it starts. A test names what it needs otherwise in
// parts(); its files go in its own home (write()), which every test has afresh.
class InWindowTest : public ManualClockTest {
 protected:
  virtual WindowParts parts() const { return {}; }

  void SetUp() override;
  void TearDown() override;

  // The window and the state under it, made again or taken down, as a new run of the application
  // finds them: the home, the clock and the environment stay.
  void openWindow();
  void closeWindow();

  // Opens the document and waits until it is the one shown.
  void open(const QString& path);
  // The document (or none) in the lone PDF view, in the one tab open, the state reading none of it.
  void show(const std::optional<PdfDocument>& document);
  // The manual, opened; false when octave-doc is not installed.
  bool openManual();
  static inline const QString octaveManual = QStringLiteral("/usr/share/doc/octave/octave.pdf");
  // Writes the file into the test's home and gives its path.
  static QString write(const QString& name, const QByteArray& bytes);
  // What the file holds now; nothing when it cannot be read.
  static QByteArray contents(const QString& path);
  // The Edit action that ":edit" runs, and the editor the stack then shows.
  QWidget* beginEditing();

  QWindow* handle() const;
  // One key, as the keyboard sends it to the window.
  void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const;
  // Printable text, a key for each character.
  void type(const QString& text) const;
  // The widget with the keyboard, once `done` says the focus is where it should be.
  QWidget* focusWhen(const std::function<bool(QWidget*)>& done) const;
  // The entry of that title in the named menu, or null.
  QAction* menuEntry(const QString& menuTitle, const QString& entry) const;

  // The window as drawn, saved when the gallery asks for it: TARNWICK_GALLERY_SCREENSHOT names
  // "x.png", the picture goes to "x-<name>-<light|dark>.png".
  void picture(const char* name) const;
  // The same in both appearances, the current one first.
  void pictures(const char* name) const;

  ScopedEnvironment environment;
  // What the state traced.
  QStringList traced;
  std::unique_ptr<AppState> state;
  // Outlives the window and the web views in it, which detach through it when they go.
  DocumentViewportWebLink webLink{DocumentViewportController::shared()};
  ViewSlots viewSlots;
  std::unique_ptr<XRayShellAdapter> xrayShell;
  std::unique_ptr<ProactiveShellAdapter> proactiveShell;
  std::unique_ptr<MainWindow> window;
  // The document area's: the stack, or the lone PDF view.
  DocumentStackView* stack = nullptr;
  PdfView* pdfView = nullptr;
  RootView* root = nullptr;
  std::unique_ptr<AppMenuCommands> menus;

 private:
  WindowParts parts_;
};
