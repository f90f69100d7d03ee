#pragma once

// Internal to platform/pdf: the bridge between MuPDF's setjmp-based exceptions and our
// Result values. Include only from .cpp files of this folder.

#include "base/Error.h"

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include <QString>

// Runs `body` inside fz_try. A MuPDF error unwinds with longjmp straight back here, past
// every frame in between, so `body` must hold no object with a destructor: it calls MuPDF
// and stores plain values into variables declared outside. Build Qt values after the call.
template <typename Body>
Result<void> pdfGuard(fz_context* ctx, Body&& body) {
  fz_try(ctx) { body(); }
  fz_catch(ctx) { return fail(QString::fromUtf8(fz_caught_message(ctx))); }
  return {};
}
