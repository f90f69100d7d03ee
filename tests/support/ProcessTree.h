#pragma once

#include <QtGlobal>

// Whether a renderer of the web engine runs below `pid` (a child of a child, and so on): a process
// one of the engine's zygotes forked, which happens once a page is shown. The renderers keep their
// zygote's command line, so they are told by their parent.
bool webEngineRendererRunsBelow(qint64 pid);
// How many of them run below `pid`.
int webEngineRenderersBelow(qint64 pid);
