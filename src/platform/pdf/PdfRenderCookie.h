#pragma once

#include <memory>

// Stops a render under way: the thread that asked for it cancels, the drawing thread notices
// between two drawing steps and gives up. One cookie per render; share it between the two
// threads (for example through a shared_ptr).
class PdfRenderCookie {
 public:
  PdfRenderCookie();
  ~PdfRenderCookie();
  PdfRenderCookie(const PdfRenderCookie&) = delete;
  PdfRenderCookie& operator=(const PdfRenderCookie&) = delete;

  // Any thread. A render that has not started yet does not start.
  void cancel();
  bool isCancelled() const;

 private:
  friend class PdfPage;
  struct Engine;
  // The engine's own record, which it reads while drawing.
  Engine& engine() const { return *engine_; }

  std::unique_ptr<Engine> engine_;
};
