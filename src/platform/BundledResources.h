#pragma once

// Makes the resources compiled into the core library (prompt templates, web scripts, icons)
// reachable under ":/". The library is static, so nothing else keeps them linked in; call this
// before the first ":/" lookup. Cheap after the first call.
void ensureBundledResources();
