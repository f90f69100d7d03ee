#pragma once

// The program: the application object, the delegate and the one application state (built before
// the window's content and kept to the end), one main window titled "Tarnwick" with the menu bar,
// the top bar over the root view, and the channel through which a later start hands over what it
// was asked to open.
class TarnwickApp {
 public:
  // Runs the program to its end; the process's exit code. A start that handed its target to the
  // running program returns 0 at once, as do --help and --version (which print `version`); a
  // command line it cannot read returns 2.
  static int run(int argc, char* argv[], const char* version);
};
